// Ends of a session other than closing the window. A signal handler may do
// almost nothing safely, so it only writes the signal's number to a pipe
// that the event loop watches; the work is kept from there, on the main
// thread. Qt's X platform ends the process with exit(1) when its display
// connection breaks, so the exit handler registered here keeps the work
// first when that happens while a session runs. Qt's Wayland platform ends
// it with _exit(1), which runs no exit handler, right after its warning
// that the connection broke: the warning is the cue there.

#include "../testing.h"
#include "../vcl_session.h"
#include "app/app.h"
#include "vcl.h"
#include "winapi.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

int SignalPipe[2] = { -1, -1 };
// The first termination signal, taken by whichever thread it reached
// first; a lock-free atomic is safe to use in a handler.
std::atomic<int> Arrived { 0 };
// When it arrived, on the monotonic clock, in milliseconds.
std::atomic<long long> ArrivedAt { 0 };
// Set once the event loop has taken the signal, or the work is being kept
// on the way out: nothing may cut that short.
std::atomic<bool> Keeping { false };
std::function<std::string(std::string&)> Keep;
std::atomic<bool> Ending = false;
constexpr int EndSignals[] = { SIGTERM, SIGHUP, SIGINT };
// A repeated signal ends the process at once only when the first has not
// reached the event loop in this time: the program is stuck, and waiting
// longer would keep nothing either.
constexpr long long StuckMilliseconds = 5000;

long long MonotonicMilliseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void OnSignal(int signal)
{
    int none = 0;
    if (Arrived.compare_exchange_strong(none, signal)) {
        ArrivedAt = MonotonicMilliseconds();
        const int saved = errno;
        const unsigned char byte = static_cast<unsigned char>(signal);
        [[maybe_unused]] const ssize_t n = ::write(SignalPipe[1], &byte, 1);
        errno = saved;
        return;
    }
    // Signals often come in twos (a closed terminal sends SIGHUP after the
    // shell's SIGTERM, a service manager SIGTERM and SIGCONT, an impatient
    // user a second Ctrl+C): the first one's copy is written whatever
    // follows, and the process ends with the first one's status.
    const long long at = ArrivedAt;
    if (Keeping || at == 0 || MonotonicMilliseconds() - at < StuckMilliseconds)
        return;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

const char* SignalName(int signal)
{
    switch (signal) {
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    case SIGINT:
        return "SIGINT";
    default:
        return "a signal";
    }
}

[[noreturn]] void EndAfterKeeping(const std::string& why, int status)
{
    Keeping = true;
    Ending = true;
    std::string kept, problem;
    if (Keep) {
        const auto keep = std::move(Keep);
        Keep = nullptr;
        try {
            kept = keep(problem);
        } catch (...) {
            kept.clear();
        }
    }
    if (!kept.empty())
        std::fprintf(
            stderr, "curve-editor: %s; the unsaved drawing is kept in %s and the next start offers it\n", why.c_str(), kept.c_str());
    else if (!problem.empty())
        std::fprintf(stderr, "curve-editor: %s; the unsaved drawing could not be kept for recovery in %s\n", why.c_str(), problem.c_str());
    std::fflush(nullptr);
    ::_exit(status);
}

void AtExit()
{
    // exit() while a session runs is the X platform giving up on a broken
    // connection; a normal end has dropped Keep before it returns.
    if (Keep && !Ending)
        EndAfterKeeping("the connection to the display broke", ExitDisplayLost);
}

std::atomic<bool> DisplayLost = false;
QtMessageHandler QtHandler = nullptr;

void EndOnLostDisplay()
{
    if (Keep && !Ending)
        EndAfterKeeping("the connection to the display broke", ExitDisplayLost);
    // Without a session to keep this is the end Qt itself would have made.
    std::fflush(nullptr);
    ::_exit(1);
}

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtWarningMsg || !text.startsWith(QLatin1String("The Wayland connection"))) {
        QtHandler(type, context, text);
        return;
    }
    // Both of Qt's threads may find the broken connection: it is said once.
    if (!DisplayLost.exchange(true))
        QtHandler(type, context, text);
    if (QThread::currentThread() == qApp->thread())
        EndOnLostDisplay();
    // Said on Qt's reading thread: the drawing belongs to the main thread,
    // which keeps it and ends the process while this thread waits. A main
    // thread that does not come to it within 10 seconds is stuck, and Qt's
    // own end follows.
    const unsigned char byte = 0;
    [[maybe_unused]] const ssize_t n = ::write(SignalPipe[1], &byte, 1);
    for (int waited = 0; waited < 100 || Ending; ++waited)
        ::usleep(100'000);
}

void Install()
{
    static bool installed = false;
    if (installed || !qApp)
        return;
    installed = true;
    if (::pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        unsigned char byte = 0;
        while (::read(SignalPipe[0], &byte, 1) == 1) { }
        if (DisplayLost)
            EndOnLostDisplay();
        const int signal = Arrived;
        // The event loop has the signal: from here on the copy is written
        // whatever follows.
        Keeping = true;
        // A long job half way through is cancelled first, so that what is
        // kept is the drawing as it was before the job.
        platform::detail::CancelLongJob();
        platform::detail::AfterLongJob(
            [signal] { EndAfterKeeping(std::string("ended by ") + SignalName(signal), ExitSignalBase + signal); });
    });
    struct sigaction action { };
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : EndSignals)
        ::sigaction(s, &action, nullptr);
    std::atexit(AtExit);
    QtHandler = qInstallMessageHandler(OnQtMessage);
}

QTimer* Repeater = nullptr;

// Set aside at start, freed to make room for a report of running out of
// memory.
void* Reserve = nullptr;
constexpr std::size_t ReserveBytes = 8 << 20;

} // namespace

void KeepWorkOnEnd(std::function<std::string(std::string&)> keep)
{
    Keep = std::move(keep);
    Install();
}

void RepeatEvery(unsigned milliseconds, std::function<void()> tick)
{
    if (!qApp)
        return;
    if (!Repeater)
        Repeater = new QTimer(qApp);
    Repeater->stop();
    QObject::disconnect(Repeater, nullptr, nullptr, nullptr);
    if (milliseconds == 0 || !tick)
        return;
    // A tick that falls in a long job is skipped: the next one comes.
    QObject::connect(Repeater, &QTimer::timeout, [tick = std::move(tick)] {
        if (!platform::detail::LongJobRunning())
            SafeCall(tick);
    });
    Repeater->start(static_cast<int>(std::min(milliseconds, 0x7FFFFFFFu)));
}

void ReserveMemoryForReports()
{
    // A mapping of its own, never touched: what runs out under a limit on
    // the address space is the room to map, which the mapping holds from
    // the start and gives back whole when it is unmapped, whatever the
    // allocator does with the blocks it frees. Touching every page, as a
    // reserve in the allocator's heap would need, cost start-up 40 ms.
    if (!Reserve) {
        void* kept = ::mmap(nullptr, ReserveBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        Reserve = kept == MAP_FAILED ? nullptr : kept;
    }
}

void ReportOutOfMemory(const char* text) noexcept
{
    if (Reserve)
        ::munmap(Reserve, ReserveBytes);
    Reserve = nullptr;
    // Said on standard error first, with no allocation at all, in case the
    // box cannot be shown either.
    [[maybe_unused]] ssize_t n = ::write(2, "curve-editor: ", 14);
    n = ::write(2, text, std::char_traits<char>::length(text));
    n = ::write(2, "\n", 1);
    try {
        if (Application)
            Application->MessageBox(text, Application->Title, MB_OK | MB_ICONSTOP);
    } catch (...) {
    }
    try {
        ReserveMemoryForReports();
    } catch (...) {
    }
}

int ChooseButton(const std::string& text, const std::string& caption, const std::vector<std::string>& buttons)
{
    const int last = buttons.empty() ? 0 : static_cast<int>(buttons.size()) - 1;
    if (Application && MessageBoxHook) {
        switch (MessageBoxHook(text, caption, MB_YESNOCANCEL | MB_ICONQUESTION)) {
        case IDYES:
            return 0;
        case IDNO:
            return std::min(1, last);
        default:
            return last;
        }
    }
    auto* gui = qobject_cast<QApplication*>(QApplication::instance());
    if (!gui || QGuiApplication::platformName() == "offscreen" || QGuiApplication::platformName() == "minimal") {
        std::fprintf(stderr, "%s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ", text.c_str());
        return last;
    }
    const platform::detail::KeepActiveWindow keep;
    QMessageBox box;
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(text));
    box.setWindowTitle(QString::fromStdString(caption));
    box.setIcon(QMessageBox::Question);
    std::vector<QPushButton*> made;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const auto role = i == 0 ? QMessageBox::AcceptRole : int(i) == last ? QMessageBox::RejectRole : QMessageBox::DestructiveRole;
        made.push_back(box.addButton(QString::fromStdString(buttons[i]), role));
    }
    if (!made.empty()) {
        box.setDefaultButton(made.front());
        box.setEscapeButton(made.back());
    }
    box.exec();
    for (std::size_t i = 0; i < made.size(); ++i)
        if (box.clickedButton() == made[i])
            return static_cast<int>(i);
    return last;
}
