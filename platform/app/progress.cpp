#include "app/app.h"
#include "testing.h"
#include "vcl_progress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// A job shorter than this never shows its dialog.
constexpr auto DialogAfter = 1s;
// Past the second, a job expected to end within this shows no dialog that
// would only flash.
constexpr auto NearlyDone = 250ms;
// How often the dialog gets to repaint and take a click, and how far apart
// the looks at the clock are kept.
constexpr auto PumpEvery = 30ms;
constexpr auto LookEvery = 10ms;

int DialogsShown = 0;
unsigned SlowSteps = 0;

} // namespace

namespace platform::detail {

// The dialog: a line of text, the progress bar and Cancel. Escape and the
// window's close button cancel too; none of them closes it, the job does.
class ProgressDialog : public QDialog {
public:
    ProgressDialog(const std::string& caption, const std::string& text, QWidget* parent)
        : QDialog(parent)
    {
        setWindowTitle(QString::fromStdString(caption));
        setWindowModality(Qt::ApplicationModal);
        auto* layout = new QVBoxLayout(this);
        auto* label = new QLabel(QString::fromStdString(text), this);
        label->setMinimumWidth(320);
        layout->addWidget(label);
        Bar = new QProgressBar(this);
        Bar->setRange(0, 1000);
        layout->addWidget(Bar);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
        Cancel = buttons->button(QDialogButtonBox::Cancel);
        Cancel->setObjectName("LongJobCancel");
        connect(buttons, &QDialogButtonBox::rejected, this, &ProgressDialog::reject);
        layout->addWidget(buttons);
    }

    bool CancelAsked = false;
    QProgressBar* Bar = nullptr;
    QPushButton* Cancel = nullptr;

    void reject() override
    {
        if (Cancel->isEnabled())
            CancelAsked = true;
    }

protected:
    void closeEvent(QCloseEvent* e) override
    {
        e->ignore();
        reject();
    }
};

} // namespace platform::detail

using platform::detail::ProgressDialog;

struct TLongJob::Impl {
    long long Steps = 0;
    std::string Caption, Text;
    Clock::time_point Start, LastLook, LastPump;
    long long LookInterval = 1;
    long long LastDone = 0;
    bool Committed = false;
    QPointer<ProgressDialog> Dialog;
    // The window that had the keyboard gets it back when the dialog goes.
    std::optional<platform::detail::KeepActiveWindow> Keep;
    // What waits for the job's end: see AfterLongJob.
    std::vector<std::function<void()>> After;
    bool CursorSet = false;
    // Asked by the layer itself: a termination signal cancels the job.
    bool CancelAsked = false;
};

namespace {

TLongJob::Impl* Running = nullptr;

} // namespace

std::function<bool(long long done, long long steps)> platform::LongJobHook;

TLongJob::TLongJob(const std::string& Caption, const std::string& Text, long long Steps)
    : FImpl(std::make_unique<Impl>())
{
    FImpl->Steps = Steps;
    FImpl->Caption = Caption;
    FImpl->Text = Text;
    FImpl->Start = FImpl->LastLook = FImpl->LastPump = Clock::now();
    // A job inside another (which no command does) shares the outer one's
    // dialog and pointer: only the outermost is the running one.
    if (Running || !qApp)
        return;
    Running = FImpl.get();
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    FImpl->CursorSet = true;
}

TLongJob::~TLongJob()
{
    Impl& j = *FImpl;
    if (j.Dialog) {
        j.Dialog->hide();
        delete j.Dialog.data();
    }
    j.Keep.reset();
    if (j.CursorSet)
        QGuiApplication::restoreOverrideCursor();
    if (Running != &j)
        return;
    Running = nullptr;
    // Held back until now, these run from the message loop, once the
    // command that ran the job has finished with the drawing.
    for (std::function<void()>& action : j.After)
        QMetaObject::invokeMethod(qApp, std::move(action), Qt::QueuedConnection);
}

void TLongJob::Committed()
{
    FImpl->Committed = true;
    if (FImpl->Dialog)
        FImpl->Dialog->Cancel->setEnabled(false);
}

bool TLongJob::Look(long long Done)
{
    Impl& j = *FImpl;
    if (SlowSteps > 0 && Done > j.LastDone)
        std::this_thread::sleep_for(std::chrono::microseconds(SlowSteps) * (Done - j.LastDone));
    j.LastDone = Done;
    const Clock::time_point now = Clock::now();
    // The looks are kept about LookEvery apart whatever a step costs.
    const auto sinceLook = now - j.LastLook;
    if (SlowSteps > 0)
        j.LookInterval = 1;
    else if (sinceLook < LookEvery / 2)
        j.LookInterval *= 2;
    else if (sinceLook > LookEvery * 2 && j.LookInterval > 1)
        j.LookInterval /= 2;
    j.LastLook = now;
    FNextLook = Done + j.LookInterval;
    if (Running != &j)
        return !FCancelled;
    // A job that lets events through of its own (the wait for the
    // clipboard) hears of a termination signal before any dialog shows.
    if (j.CancelAsked && !j.Committed)
        FCancelled = true;
    if (!j.Dialog) {
        const auto elapsed = now - j.Start;
        if (elapsed < DialogAfter || j.Committed)
            return !FCancelled;
        if (Done > 0 && Done < j.Steps && elapsed * (j.Steps - Done) / Done < NearlyDone)
            return !FCancelled;
        if (Done >= j.Steps)
            return !FCancelled;
        j.Keep.emplace();
        j.Dialog = new ProgressDialog(j.Caption, j.Text, QApplication::activeWindow());
        j.Dialog->Cancel->setEnabled(!j.Committed);
        j.Dialog->show();
        // The pointer over the dialog says that it takes a click.
        QGuiApplication::changeOverrideCursor(QCursor(Qt::BusyCursor));
        ++DialogsShown;
        j.LastPump = now - PumpEvery;
    }
    if (now - j.LastPump >= PumpEvery) {
        j.Dialog->Bar->setValue(j.Steps > 0 ? static_cast<int>(std::min(Done, j.Steps) * 1000 / j.Steps) : 0);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        j.LastPump = Clock::now();
        if (platform::LongJobHook && platform::LongJobHook(Done, j.Steps))
            j.Dialog->reject();
    }
    if (((j.Dialog && j.Dialog->CancelAsked) || j.CancelAsked) && !j.Committed)
        FCancelled = true;
    return !FCancelled;
}

namespace platform::detail {

bool LongJobRunning() { return Running != nullptr; }

void AfterLongJob(std::function<void()> Action)
{
    if (Running)
        Running->After.push_back(std::move(Action));
    else
        Action();
}

void CancelLongJob()
{
    if (Running)
        Running->CancelAsked = true;
}

bool HeldByLongJob(QObject* receiver, QEvent* e)
{
    if (!Running)
        return false;
    switch (e->type()) {
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        break;
    default:
        if (!IsInput(e->type()))
            return false;
    }
    if (const QWidget* dialog = Running->Dialog) {
        if (receiver->isWindowType() && static_cast<QWindow*>(receiver) == dialog->windowHandle())
            return false;
        if (receiver->isWidgetType()) {
            const auto* widget = static_cast<QWidget*>(receiver);
            if (widget == dialog || dialog->isAncestorOf(widget))
                return false;
        }
    }
    // A close refused is one not accepted: the window stays.
    e->ignore();
    return true;
}

} // namespace platform::detail

namespace platform {

int LongJobDialogsShown() { return DialogsShown; }
void SlowLongJobSteps(unsigned microseconds) { SlowSteps = microseconds; }

} // namespace platform
