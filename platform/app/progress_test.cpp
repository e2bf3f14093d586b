// A long job: the busy pointer at once, the dialog only past a second with
// much still to do, Cancel, and nothing but the dialog taking input while
// it is up.

#include "platform/testing.h"
#include "platform/vcl.h"
#include "platform/vcl_progress.h"
#include "platform/vcl_session.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

namespace {

std::optional<Qt::CursorShape> Pointer()
{
    if (const QCursor* c = QGuiApplication::overrideCursor())
        return c->shape();
    return std::nullopt;
}

// The dialog of the job under way, if it is up.
QDialog* JobDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->findChild<QPushButton*>("LongJobCancel"))
            return d;
    return nullptr;
}

// Runs a job of Steps steps, each lasting Pause; Answer plays the user at
// each look the dialog takes. Returns the steps done when it stopped.
long long RunJob(long long steps, std::chrono::microseconds pause, const std::function<bool(long long)>& answer = {})
{
    platform::LongJobHook = [&](long long done, long long) { return answer && answer(done); };
    TLongJob job("Working", "Working\u2026", steps);
    long long done = 0;
    while (done < steps) {
        std::this_thread::sleep_for(pause);
        if (!job.Step(++done))
            break;
    }
    platform::LongJobHook = nullptr;
    return done;
}

TEST(LongJob, TheDialogShowsOnlyPastASecondWithMuchStillToDo)
{
    // Each step ends at its share of the job's length, so that a busy
    // machine stretches no job.
    struct Case {
        const char* What;
        long long Steps;
        std::chrono::milliseconds Length;
        bool Dialog;
    };
    const Case cases[] = {
        { "many quick steps", 20000, 0ms, false },
        { "0.6 s", 60, 600ms, false },
        { "1.15 s, nearly done at the second", 115, 1150ms, false },
        { "2 s", 200, 2000ms, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const int before = platform::LongJobDialogsShown();
        bool pointerBusy = true;
        std::optional<Qt::CursorShape> during;
        platform::LongJobHook = nullptr;
        {
            const auto start = std::chrono::steady_clock::now();
            TLongJob job("Working", "Working\u2026", c.Steps);
            during = Pointer();
            for (long long i = 1; i <= c.Steps; ++i) {
                std::this_thread::sleep_until(start + c.Length * i / c.Steps);
                EXPECT_TRUE(job.Step(i));
                if (!JobDialog())
                    pointerBusy = pointerBusy && Pointer() == Qt::WaitCursor;
            }
        }
        EXPECT_EQ(during, Qt::WaitCursor) << "the pointer is busy at once";
        EXPECT_TRUE(pointerBusy);
        EXPECT_EQ(platform::LongJobDialogsShown() - before, c.Dialog ? 1 : 0);
        EXPECT_EQ(Pointer(), std::nullopt) << "the pointer is as it was";
        EXPECT_EQ(JobDialog(), nullptr);
    }
}

TEST(LongJob, CancelStopsTheJobUntilItIsCommitted)
{
    // Cancelled at the dialog's first look: the step after says so.
    const long long steps = 400;
    long long asked = 0;
    const long long stopped = RunJob(steps, 5ms, [&](long long done) {
        asked = done;
        return true;
    });
    EXPECT_GT(asked, 0);
    EXPECT_EQ(stopped, asked) << "the step the dialog answered is the last";
    EXPECT_EQ(Pointer(), std::nullopt);
    EXPECT_EQ(JobDialog(), nullptr);

    // Once committed, Cancel is disabled and the job runs to its end.
    bool disabled = false;
    bool committed = false;
    platform::LongJobHook = [&](long long, long long) {
        if (QDialog* d = JobDialog())
            disabled = !d->findChild<QPushButton*>("LongJobCancel")->isEnabled();
        return committed;
    };
    {
        TLongJob job("Working", "Working\u2026", steps);
        for (long long i = 1; i <= steps; ++i) {
            std::this_thread::sleep_for(5ms);
            if (!committed && JobDialog()) {
                job.Committed();
                committed = true;
            }
            ASSERT_TRUE(job.Step(i) || !committed) << i;
        }
        EXPECT_TRUE(committed);
        EXPECT_FALSE(job.Cancelled());
    }
    platform::LongJobHook = nullptr;
    EXPECT_TRUE(disabled);
}

TEST(LongJob, AnExceptionThroughTheJobRestoresThePointerAndTakesTheDialogAway)
{
    try {
        TLongJob job("Working", "Working\u2026", 300);
        for (long long i = 1; i <= 300; ++i) {
            std::this_thread::sleep_for(5ms);
            job.Step(i);
            if (JobDialog())
                throw std::runtime_error("stop");
        }
        ADD_FAILURE() << "the dialog never showed";
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(Pointer(), std::nullopt);
    EXPECT_EQ(JobDialog(), nullptr);
}

// A form that counts what reaches the program.
struct Listener {
    int Messages = 0, CloseQueries = 0, Resizes = 0, Ticks = 0;
    void Message(TMsg& msg, bool&)
    {
        if (msg.message != WM_PAINT)
            ++Messages;
    }
    void CloseQuery(TObject*, bool&) { ++CloseQueries; }
    void Resized(TObject*) { ++Resizes; }
};

TEST(LongJob, WhileTheDialogIsUpNoInputCloseTimerOrResizeReachesTheProgram)
{
    Listener heard;
    auto* form = new TForm(Application);
    form->Width = 300;
    form->Height = 200;
    form->OnCloseQuery = MakeMethod(&heard, &Listener::CloseQuery);
    form->OnResize = MakeMethod(&heard, &Listener::Resized);
    form->Show();
    Application->ProcessMessages();
    QWidget* widget = platform::WidgetOf(form);
    ASSERT_NE(widget, nullptr);
    Application->OnMessage = MakeMethod(&heard, &Listener::Message);
    RepeatEvery(1, [&] { ++heard.Ticks; });
    heard = {};

    int looks = 0;
    bool sent = false;
    RunJob(400, 5ms, [&](long long) {
        ++looks;
        if (!sent) {
            sent = true;
            QWindow* window = widget->windowHandle();
            QTest::mousePress(window, Qt::LeftButton, {}, QPoint(20, 20));
            QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(20, 20));
            QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
            QCloseEvent close;
            QCoreApplication::sendEvent(window, &close);
            widget->resize(320, 220);
            std::this_thread::sleep_for(20ms);
        }
        return looks > 3;
    });
    EXPECT_GT(looks, 3) << "the dialog took several looks";
    EXPECT_EQ(heard.Messages, 0);
    EXPECT_EQ(heard.CloseQueries, 0);
    EXPECT_EQ(heard.Resizes, 0);
    EXPECT_EQ(heard.Ticks, 0);
    EXPECT_TRUE(widget->isVisible()) << "the close was refused";

    // What waited is heard once the job has ended and the loop runs.
    for (int i = 0; i < 20 && (heard.Resizes == 0 || heard.Ticks == 0); ++i) {
        QTest::qWait(5);
    }
    EXPECT_GE(heard.Resizes, 1);
    EXPECT_GT(heard.Ticks, 0);
    EXPECT_EQ(heard.CloseQueries, 0);
    RepeatEvery(0, nullptr);
    Application->OnMessage = nullptr;
    DestroyComponent(form);
}

} // namespace
