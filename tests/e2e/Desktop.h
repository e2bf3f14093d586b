#pragma once

// The end-to-end suite's view of the X display: the editor as a real
// process, real pointer input through xdotool, and screenshots read from the
// X server (or taken with ImageMagick's import), read back pixel by pixel.

#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;

// Set once by main from the command line.
struct Settings {
    QString Editor; // the built curve-editor
    QString OutDir; // screenshots of failures and the README's picture
    int Scale = 1; // screen pixels per pixel of the editor (QT_SCALE_FACTOR)
};
Settings& Config();

// The main window's client area and its drawing panel, in pixels.
inline constexpr QSize ClientSize { 837, 488 };
inline constexpr QPoint PanelOffset { 137, 0 };
inline constexpr QSize PanelSize { 700, 488 };

inline constexpr QRgb Grey = 0xFFA0A0A4; // the panels' colour (160, 160, 164)
inline constexpr QRgb Red = 0xFFFF0000;
inline constexpr QRgb Lime = 0xFF00FF00;
inline constexpr QRgb Black = 0xFF000000;
inline constexpr QRgb White = 0xFFFFFFFF;

// Runs a helper program to its end and returns what it wrote; the result
// is empty if it failed to start, failed or overran.
QByteArray Run(const QString& program, const QStringList& args, std::chrono::milliseconds limit = 10s);

// Pointer input, in screen coordinates. Each call waits until xdotool has
// handed the events to the server, so events reach the editor in call order.
namespace Mouse {
    void MoveTo(QPoint screen);
    void Down(QPoint screen);
    void Up();
    void Click(QPoint screen);
    void DoubleClick(QPoint screen);
} // namespace Mouse

// Keys, typed into one window after giving it the keyboard focus (there is
// no window manager to do that).
namespace Keyboard {
    void Press(const QString& window, const QString& keys);
    void Type(const QString& window, const QString& text);
} // namespace Keyboard

// The first window whose title matches the pattern, or empty when none
// appears within the time.
QString FindWindow(const QString& titlePattern, std::chrono::milliseconds limit = 8s);
QString WindowTitle(const QString& window);
// The window that has the keyboard focus now.
QString FocusedWindow();

// One screenshot, addressed in the editor window's client coordinates or in
// the drawing panel's. On a scaled screen a pixel of the editor covers
// Scale x Scale screen pixels; these read the top-left one.
class Shot {
public:
    Shot() = default;
    Shot(QImage screen, QPoint window, int scale)
        : FScreen(std::move(screen))
        , FWindow(window)
        , FScale(scale)
    {
    }

    QRgb At(QPoint client) const;
    // One screen pixel, counted from the client area's top-left corner.
    QRgb AtScreenPixel(QPoint offset) const;
    int Scale() const { return FScale; }
    QRgb PanelAt(QPoint p) const { return At(p + PanelOffset); }
    // Panel points of exactly this colour inside the area (panel coordinates).
    std::vector<QPoint> PanelPixels(QRect area, QRgb colour) const;
    QImage Window() const { return FScreen.copy(QRect(FWindow, ClientSize * FScale)); }
    const QImage& Screen() const { return FScreen; }

private:
    QImage FScreen;
    QPoint FWindow;
    int FScale = 1;
};

using Check = std::function<::testing::AssertionResult(const Shot&)>;

// The editor, started fresh for one test and killed at its end.
class EditorProcess {
public:
    ~EditorProcess() { Stop(); }

    // Starts the program, with these arguments, and finds its main window
    // by its title ("Form1" unless a file is named). Its own output goes to
    // the test's log unless it is kept for Output(). Unless the environment
    // names one, its copies for recovery go to StateFolder(), which stays
    // the same for every start of this object and is removed with it.
    ::testing::AssertionResult Start(const QStringList& args = {}, const QString& title = "^Form1$",
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(), bool keepOutput = false);
    // Starts the editor through this command, with the editor's path and
    // arguments after it: one that exec()s it, such as setpriv, so that the
    // process is the editor's.
    void StartThrough(QStringList command) { FLauncher = std::move(command); }
    // Starts the editor in this folder instead of the suite's own.
    void StartIn(const QString& folder) { FProcess.setWorkingDirectory(folder); }
    const QString& WindowId() const { return FWindowId; }
    void Stop();
    // Asks the main window to close, as a window manager's close button
    // does, and waits for the program to end.
    ::testing::AssertionResult Close(int* exitCode);
    // Asks the main window to close without waiting: the program may ask
    // a question first.
    ::testing::AssertionResult AskToClose();
    // Waits for the program to end by itself; false when it still runs
    // after the time or did not exit normally.
    ::testing::AssertionResult AwaitEnd(int* exitCode, std::chrono::milliseconds limit = 10s);
    qint64 ProcessId() const { return FProcess.processId(); }
    // Whether the program still runs; an end is noticed at once.
    bool Running() { return FProcess.state() != QProcess::NotRunning && !FProcess.waitForFinished(0); }
    // What the program wrote on both streams, when kept.
    QByteArray Output() { return FProcess.readAll(); }

    QPoint ClientToScreen(QPoint client) const { return FWindow + client * Config().Scale; }
    QPoint PanelToScreen(QPoint p) const { return ClientToScreen(PanelOffset + p); }
    Shot Grab() const;
    // Resizes the main window from outside (xdotool windowsize) and waits
    // until its client area has the size, in the same place.
    ::testing::AssertionResult Resize(QSize client);

    // Takes screenshots until the check passes or the time is up. On a
    // timeout the last screenshot is saved and named in the failure.
    ::testing::AssertionResult Await(const char* what, const Check& check, Shot* passed = nullptr, std::chrono::milliseconds limit = 8s);

    // $XDG_STATE_HOME of the starts, and the recovery folder inside it.
    QString StateHome() const { return FState.path(); }
    QString RecoveryFolder() const { return FState.path() + "/curve-editor"; }

private:
    QTemporaryDir FState;
    QProcess FProcess;
    QStringList FLauncher;
    static void Geometry(const QString& window, QPoint& at, QSize& size);

    QPoint FWindow;
    QString FWindowId;
    int FFailures = 0;
};

} // namespace e2e
