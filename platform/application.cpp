#include "internal.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMouseEvent>

#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace platform::detail;

namespace {

// On a scaled screen (QT_SCALE_FACTOR) the pointer can rest inside one of the
// editor's pixels, and Qt would round its position to the nearest pixel:
// half the time the neighbour of the one drawn under the pointer. So the
// position is taken down to the pixel it lies in before Qt picks the widget
// for it, and glyph shapes, curves, the readout and the hook all agree on
// that pixel. Whole positions, the only kind at scale 1, pass untouched.
class PointerToPixel : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* target, QEvent* e) override
    {
        const QEvent::Type type = e->type();
        if (!target->isWindowType()
            || (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease
                && type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove))
            return false;
        auto* m = static_cast<QMouseEvent*>(e);
        const QPointF exact = m->position();
        const QPointF pixel(std::floor(exact.x()), std::floor(exact.y()));
        if (pixel == exact)
            return false;
        const QPointF shift = pixel - exact;
        QMouseEvent snapped(type, pixel, m->scenePosition() + shift, m->globalPosition() + shift, m->button(), m->buttons(),
                            m->modifiers(), m->pointingDevice());
        snapped.setTimestamp(m->timestamp());
        QCoreApplication::sendEvent(target, &snapped);
        m->setAccepted(snapped.isAccepted());
        return true;
    }
};

} // namespace

TApplication* Application = new TApplication;

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() = default;

void TApplication::Initialize()
{
    if (QApplication::instance())
        return;
    // Sizes are pixels at 96 per inch whatever the screen says.
    if (qEnvironmentVariableIsEmpty("QT_ENABLE_HIGHDPI_SCALING"))
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    // Qt aborts the process when it cannot open its display; a library
    // exception can still be reported.
    if (const std::string problem = DisplayProblem(); !problem.empty())
        throw Exception(problem);
    ProvideRuntimeDirectory();
    static int argc = 1;
    static char name[] = "curve-editor";
    static char* argv[] = { name, nullptr };
    if (ArgCount > 0 && Args) {
        argc = ArgCount;
        new QApplication(argc, Args);
    } else {
        new QApplication(argc, argv);
    }
    ReleaseDisplayProbe();
    QApplication::setQuitOnLastWindowClosed(false);
    // Desktops match the window to its installed desktop entry and icon.
    QGuiApplication::setDesktopFileName("curve-editor");
    qApp->installEventFilter(new PointerToPixel(qApp));
}

void TApplication::Run()
{
    Initialize();
    FTerminated = false;
    if (FMainForm) {
        FMainForm->Show();
        if (QWidget* w = FMainForm->Impl()->widget) {
            w->raise();
            w->activateWindow();
        }
        if (!FTerminated)
            QApplication::exec();
    }
    // The forms go last created first, each with its OnDestroy before its
    // components are freed.
    while (ComponentCount() > 0)
        DestroyComponent(Components(ComponentCount() - 1));
    FMainForm = nullptr;
}

void TApplication::Terminate()
{
    FTerminated = true;
    if (QApplication::instance())
        QApplication::quit();
}

void TApplication::ProcessMessages()
{
    if (QApplication::instance())
        QApplication::processEvents();
}

void TApplication::ShowException(const std::exception* e)
{
    std::string text = e ? e->what() : "";
    MessageBox(text, Title, MB_OK | MB_ICONSTOP);
}

void TApplication::HandleException(TObject*)
{
    try {
        throw;
    } catch (const std::exception& e) {
        ShowException(&e);
    } catch (...) {
        Exception empty("");
        ShowException(&empty);
    }
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, UINT flags)
{
    if (MessageBoxHook)
        return MessageBoxHook(text, caption, flags);
    // Without a screen to show a dialog on, the report goes to the error
    // stream instead of blocking on a window nobody can see.
    auto* gui = qobject_cast<QApplication*>(QApplication::instance());
    if (!gui || QGuiApplication::platformName() == "offscreen" || QGuiApplication::platformName() == "minimal") {
        std::fprintf(stderr, "%s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ", text.c_str());
        // A question nobody can answer keeps things as they are.
        return (flags & 0x000F) == MB_YESNOCANCEL ? IDCANCEL : IDOK;
    }
    QMessageBox box;
    box.setText(QString::fromStdString(text));
    box.setWindowTitle(QString::fromStdString(caption));
    const UINT icon = flags & 0x00F0;
    box.setIcon(icon == MB_ICONSTOP       ? QMessageBox::Critical
            : icon == MB_ICONWARNING      ? QMessageBox::Warning
            : icon == MB_ICONQUESTION     ? QMessageBox::Question
                                          : QMessageBox::NoIcon);
    if ((flags & 0x000F) == MB_YESNOCANCEL) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::Cancel);
        switch (box.exec()) {
        case QMessageBox::Yes:
            return IDYES;
        case QMessageBox::No:
            return IDNO;
        default:
            return IDCANCEL;
        }
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return IDOK;
}

bool TApplication::DispatchMessage(TMsg& msg)
{
    if (!OnMessage)
        return false;
    bool handled = false;
    TMessageEvent hook = OnMessage;
    SafeCall([&] { hook(msg, handled); });
    return handled;
}

void SafeCall(const std::function<void()>& action)
{
    try {
        action();
    } catch (...) {
        if (Application)
            Application->HandleException(nullptr);
    }
}

namespace platform::detail {

bool HookMouse(TControl* control, QWidget* widget, QMouseEvent* e)
{
    if (!Application || !control->Impl()->handle)
        return false;
    TMsg msg;
    msg.hwnd = control->Impl()->handle;
    const Qt::MouseButton button = e->button();
    auto pick = [&](UINT left, UINT right, UINT middle) -> UINT {
        switch (button) {
        case Qt::LeftButton:
            return left;
        case Qt::RightButton:
            return right;
        case Qt::MiddleButton:
            return middle;
        default:
            return 0;
        }
    };
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        msg.message = pick(WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN);
        break;
    case QEvent::MouseButtonRelease:
        msg.message = pick(WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP);
        break;
    case QEvent::MouseButtonDblClick:
        msg.message = pick(WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK);
        break;
    case QEvent::MouseMove:
        msg.message = WM_MOUSEMOVE;
        break;
    default:
        return false;
    }
    if (msg.message == 0)
        return false;
    const Qt::MouseButtons buttons = e->buttons();
    const Qt::KeyboardModifiers mods = e->modifiers();
    WPARAM w = 0;
    if (buttons & Qt::LeftButton)
        w |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        w |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        w |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier)
        w |= MK_SHIFT;
    if (mods & Qt::ControlModifier)
        w |= MK_CONTROL;
    msg.wParam = w;
    const QPoint local = e->position().toPoint();
    msg.lParam = MAKELPARAM(local.x(), local.y());
    msg.time = static_cast<DWORD>(e->timestamp());
    const QPoint global = widget->mapToGlobal(local);
    msg.pt = TPoint(global.x(), global.y());
    return Application->DispatchMessage(msg);
}

} // namespace platform::detail
