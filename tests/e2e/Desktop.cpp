/*
 * Drives the editor as a separate process on an X display: starts it, sends mouse and key input
 * through xdotool, reads the screen's pixels and asks the window to close. Start has to succeed
 * first, as it finds the window's id and position that resizing, closing and screenshots rely on.
 * Await ties the parts together by taking screenshots until a check passes, the editor ends or the
 * time runs out. Run starts the helper programs and turns their failures into empty output, which
 * callers treat as having no answer.
 */
#include "Desktop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>

#include <xcb/xcb.h>

#include <cstring>

namespace e2e {

// One object, made on first use and returned by reference, so a change made through it is seen by
// later callers.
Settings& Config()
{
    static Settings settings;
    return settings;
}

// A failed start, a timeout, a crash and a non-zero exit code all give empty bytes. A program that
// succeeds without printing does too, so the result alone cannot tell success from failure.
QByteArray Run(const QString& program, const QStringList& args, std::chrono::milliseconds limit)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(5000))
        return {};
    if (!p.waitForFinished(int(limit.count()))) {
        p.kill();
        // Waits for the killed process to be gone, so that the QProcess is not destroyed while it
        // still runs.
        p.waitForFinished(2000);
        return {};
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

namespace Mouse {

    namespace {

        // A press close to the last one and sooner than the double-click interval
        // would be taken as a double click; keep plain presses apart.
        void KeepPressesApart(QPoint at)
        {
            // Shared by Down, Click and DoubleClick, so a press by one is kept apart from a press
            // by another.
            static QElapsedTimer last;
            static QPoint lastAt;
            constexpr int interval = 500, distance = 8;
            // A press 3 pixels away and 200 ms after the last one waits another 300 ms; one 9
            // pixels away goes out at once. The clock is not valid before the first press, which
            // therefore does not wait.
            if (last.isValid() && (at - lastAt).manhattanLength() <= distance && last.elapsed() < interval)
                QThread::msleep(interval - last.elapsed());
            // Restarted after the sleep, so that the next interval counts from this press and not
            // from the call.
            last.start();
            lastAt = at;
        }

        // The result is dropped; input that did not arrive shows up later as a check that does not
        // pass.
        void Xdo(const QStringList& args) { Run("xdotool", args); }

        // Returns arguments instead of running them, so that a move and the button action after it
        // go out in one xdotool call.
        QStringList Move(QPoint p) { return { "mousemove", QString::number(p.x()), QString::number(p.y()) }; }

    } // namespace

    void MoveTo(QPoint screen) { Xdo(Move(screen)); }

    // The button stays down until Up, so MoveTo calls in between make a drag.
    void Down(QPoint screen)
    {
        KeepPressesApart(screen);
        Xdo(Move(screen) << "mousedown"
                         << "1");
    }

    // Releases wherever the pointer is now; move it first to drop elsewhere.
    void Up() { Xdo({ "mouseup", "1" }); }

    void Click(QPoint screen)
    {
        KeepPressesApart(screen);
        Xdo(Move(screen) << "click"
                         << "1");
    }

    void DoubleClick(QPoint screen)
    {
        // Keeps the pair apart from an earlier press, which could otherwise join its first click.
        // The two clicks themselves follow each other after 60 ms, well within the interval.
        KeepPressesApart(screen);
        Xdo(Move(screen) << "click"
                         << "--repeat"
                         << "2"
                         << "--delay"
                         << "60"
                         << "1");
    }

} // namespace Mouse

namespace Keyboard {

    void Press(const QString& window, const QString& keys)
    {
        // Waits until the window has the focus, since the keys that follow go to whichever window
        // holds it.
        Run("xdotool", { "windowfocus", "--sync", window });
        // Modifiers still held down are lifted while the keys are sent, so they do not change the
        // combination.
        Run("xdotool", { "key", "--clearmodifiers", keys });
    }

    void Type(const QString& window, const QString& text)
    {
        Run("xdotool", { "windowfocus", "--sync", window });
        Run("xdotool", { "type", "--delay", "20", "--clearmodifiers", text });
    }

} // namespace Keyboard

QString FindWindow(const QString& titlePattern, std::chrono::milliseconds limit)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // xdotool prints one window id per line, and the first match is taken.
        const QString found = QString::fromUtf8(Run("xdotool", { "search", "--onlyvisible", "--name", titlePattern })).section('\n', 0, 0);
        // The time is checked after the search, so even a limit of zero searches once. An empty
        // string means that nothing was found in time.
        if (!found.isEmpty() || clock.elapsed() > limit.count())
            return found;
        QThread::msleep(100);
    }
}

QString WindowTitle(const QString& window) { return QString::fromUtf8(Run("xdotool", { "getwindowname", window })).trimmed(); }

QString FocusedWindow() { return QString::fromUtf8(Run("xdotool", { "getwindowfocus", "-f" })).trimmed(); }

// Client positions are in unscaled units: at a scale of 2, (10, 5) reads the pixel 20 right of and
// 10 below the window's corner.
QRgb Shot::At(QPoint client) const { return AtScreenPixel(client * FScale); }

QRgb Shot::AtScreenPixel(QPoint offset) const
{
    QPoint p = FWindow + offset;
    // The 0 for a point off the screen cannot be mistaken for black, which is 0xff000000 in an
    // RGB32 image.
    return FScreen.valid(p) ? FScreen.pixel(p) : 0;
}

std::vector<QPoint> Shot::PanelPixels(QRect area, QRgb colour) const
{
    std::vector<QPoint> found;
    // QRect's bottom and right are the last row and column inside it, hence <= in both loops.
    // Matches come out row by row, and the colour must have its alpha at 0xff to match.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (PanelAt({ x, y }) == colour)
                found.push_back({ x, y });
    return found;
}

::testing::AssertionResult EditorProcess::Start(
    const QStringList& args, const QString& title, const QProcessEnvironment& environment, bool keepOutput)
{
    // The editor's own diagnostics go to the test's log, and no pipe can
    // fill up and stall it.
    FProcess.setProcessChannelMode(keepOutput ? QProcess::MergedChannels : QProcess::ForwardedChannels);
    QProcessEnvironment own = environment;
    // A test that sets this folder itself keeps its choice; otherwise the editor gets FState's
    // folder and not the one of the user running the tests.
    if (!own.contains("XDG_STATE_HOME"))
        own.insert("XDG_STATE_HOME", FState.path());
    FProcess.setProcessEnvironment(own);
    // The launcher's first entry is the program and the rest are its own arguments, followed by
    // the editor and its arguments: a launcher of "a", "b" runs "a b editor ...".
    if (FLauncher.isEmpty())
        FProcess.start(Config().Editor, args);
    else
        FProcess.start(FLauncher.front(), FLauncher.mid(1) + QStringList { Config().Editor } + args);
    if (!FProcess.waitForStarted(5000))
        return ::testing::AssertionFailure() << "cannot start " << Config().Editor.toStdString();

    const QString pid = QString::number(FProcess.processId());
    QString window;
    QElapsedTimer clock;
    clock.start();
    while (window.isEmpty() && clock.elapsed() < 10000) {
        // Process id and title must both match, so another editor's window with the same title is
        // not picked up. With a launcher the id is the launcher's, which suits one that replaces
        // itself with the editor.
        window = QString::fromUtf8(Run("xdotool", { "search", "--all", "--pid", pid, "--name", title })).section('\n', 0, 0);
        if (window.isEmpty())
            QThread::msleep(100);
    }
    if (window.isEmpty())
        return ::testing::AssertionFailure() << "no window \"" << title.toStdString() << "\" of the editor appeared within 10 s";

    QPoint at(-1, -1);
    QSize size;
    // When xdotool gives no answer, the size keeps its invalid start value and the comparison
    // below fails.
    Geometry(window, at, size);
    const QSize want = ClientSize * Config().Scale;
    if (size != want)
        return ::testing::AssertionFailure() << "the main window's client area is " << size.width() << "x" << size.height() << ", not "
                                             << want.width() << "x" << want.height();
    // Stored after the checks above have passed, so a failed Start does not record the window it
    // found.
    FWindow = at;
    FWindowId = window;
    return ::testing::AssertionSuccess();
}

void EditorProcess::Geometry(const QString& window, QPoint& at, QSize& size)
{
    // The output is read as lines of KEY=number in whatever order they come. Lines with other keys
    // are passed over, and a value that is not printed leaves the caller's variable as it was.
    for (const QByteArray& line : Run("xdotool", { "getwindowgeometry", "--shell", window }).split('\n')) {
        auto value = [&](const char* key) { return line.startsWith(key) ? line.mid(int(strlen(key))).toInt() : -1; };
        if (line.startsWith("X="))
            at.setX(value("X="));
        else if (line.startsWith("Y="))
            at.setY(value("Y="));
        else if (line.startsWith("WIDTH="))
            size.setWidth(value("WIDTH="));
        else if (line.startsWith("HEIGHT="))
            size.setHeight(value("HEIGHT="));
    }
}

::testing::AssertionResult EditorProcess::Resize(QSize client)
{
    // The size is in screen pixels and is not multiplied by the scale as the one in Start is.
    Run("xdotool", { "windowsize", FWindowId, QString::number(client.width()), QString::number(client.height()) });
    QElapsedTimer clock;
    clock.start();
    QPoint at(-1, -1);
    QSize size;
    do {
        Geometry(FWindowId, at, size);
        // The position has to match as well: screenshots are read relative to FWindow, so a window
        // that moved while resizing would make later checks look at the wrong pixels.
        if (size == client && at == FWindow)
            return ::testing::AssertionSuccess();
        QThread::msleep(50);
    } while (clock.elapsed() < 5000);
    return ::testing::AssertionFailure() << "the main window is " << size.width() << "x" << size.height() << " at (" << at.x() << ","
                                         << at.y() << "), not " << client.width() << "x" << client.height() << " where it was";
}

::testing::AssertionResult EditorProcess::Close(int* exitCode)
{
    // Asking is not closing: an editor that stops to put a question to the user does not end, and
    // the wait below then fails after 10 seconds.
    if (auto asked = AskToClose(); !asked)
        return asked;
    if (!FProcess.waitForFinished(10000))
        return ::testing::AssertionFailure() << "the editor did not end within 10 s of its window's closing";
    if (FProcess.exitStatus() != QProcess::NormalExit)
        return ::testing::AssertionFailure() << "the editor crashed as its window closed";
    *exitCode = FProcess.exitCode();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult EditorProcess::AwaitEnd(int* exitCode, std::chrono::milliseconds limit)
{
    // waitForFinished also returns false for a process that has already ended, so the state is
    // looked at first.
    if (FProcess.state() != QProcess::NotRunning && !FProcess.waitForFinished(int(limit.count())))
        return ::testing::AssertionFailure() << "the editor still runs after " << limit.count() << " ms";
    if (FProcess.exitStatus() != QProcess::NormalExit)
        return ::testing::AssertionFailure() << "the editor crashed";
    *exitCode = FProcess.exitCode();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult EditorProcess::AskToClose()
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c || FWindowId.isEmpty())
        return ::testing::AssertionFailure() << "no X connection or no window to close";
    auto atom = [&](const char* name) {
        // The 0 asks the server to create the atom if it does not exist yet. The reply is
        // allocated by xcb and freed here; a null reply gives XCB_ATOM_NONE.
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return a;
    };
    // Zeroed first, so the data words not set below go out as 0.
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = FWindowId.toUInt();
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server hands the event to the client that made the window, so
    // the editor receives it as a window manager's close request and can still refuse.
    xcb_send_event(c, 0, FWindowId.toUInt(), XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    // xcb buffers requests; without the flush this one could stay unsent while the caller waits
    // for the editor to end.
    xcb_flush(c);
    return ::testing::AssertionSuccess();
}

void EditorProcess::Stop()
{
    if (FProcess.state() == QProcess::NotRunning)
        return;
    // Ends the process at once without a close request, so the editor gets no chance to ask about
    // unsaved work.
    FProcess.kill();
    FProcess.waitForFinished(5000);
}

namespace {

    // The root window's pixels, read straight from the X server as import reads
    // them, but without starting a program and coding a PNG for every look: the
    // suite looks many times a second while it waits. It reads only the layout a
    // virtual display of depth 24 has (32 bits a pixel, low byte first, which is
    // QImage's RGB32 on this machine); any other gives a null image.
    QImage GrabRoot()
    {
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* c = x11 ? x11->connection() : nullptr;
        if (!c)
            return {};
        const xcb_setup_t* setup = xcb_get_setup(c);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
        if (!screen || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || screen->root_depth != 24)
            return {};
        bool fourBytes = false;
        // The depth says nothing about how pixels are packed, so the format listed for depth 24 is
        // looked up: 32 bits a pixel and rows padded to 32 bits, which leaves no gaps between
        // rows.
        for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
            if (f.data->depth == 24)
                fourBytes = f.data->bits_per_pixel == 32 && f.data->scanline_pad == 32;
        if (!fourBytes)
            return {};
        const int width = screen->width_in_pixels, height = screen->height_in_pixels;
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, uint16_t(width), uint16_t(height), ~0u), nullptr);
        QImage image;
        // The length is compared before the data is used, so a short reply is not read past its
        // end. A 1024 by 768 screen needs 3145728 bytes.
        if (reply && xcb_get_image_data_length(reply) == width * height * 4) {
            // QImage only wraps the reply's memory here; copy() gives the image its own pixels
            // before the reply is freed.
            image = QImage(xcb_get_image_data(reply), width, height, width * 4, QImage::Format_RGB32).copy();
            // The server leaves the unused top byte as it likes; RGB32 holds 0xff there.
            for (int y = 0; y < height; ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < width; ++x)
                    line[x] |= 0xff000000u;
            }
        }
        free(reply);
        return image;
    }

} // namespace

Shot EditorProcess::Grab() const
{
    QImage screen = GrabRoot();
    // Covers a missing X connection, an unexpected layout and a failed reply. If import fails too,
    // the image stays null, which Await reports.
    if (screen.isNull())
        screen = QImage::fromData(Run("import", { "-window", "root", "png:-" }), "PNG").convertToFormat(QImage::Format_RGB32);
    return Shot(std::move(screen), FWindow, Config().Scale);
}

::testing::AssertionResult EditorProcess::Await(const char* what, const Check& check, Shot* passed, std::chrono::milliseconds limit)
{
    QElapsedTimer clock;
    clock.start();
    Shot shot;
    ::testing::AssertionResult last = ::testing::AssertionFailure() << "no screenshot was taken";
    for (;;) {
        // Checked before each look, so an editor that has ended is reported at once and not after
        // the whole limit.
        if (FProcess.state() == QProcess::NotRunning)
            return ::testing::AssertionFailure() << "the editor ended (exit code " << FProcess.exitCode() << ") while waiting for " << what;
        shot = Grab();
        if (shot.Screen().isNull())
            last = ::testing::AssertionFailure() << "import gave no screenshot";
        else if ((last = check(shot)))
            break;
        // Tested after the look, so the check gets a screenshot even with a limit of zero, and a
        // pass on the last look still counts.
        if (clock.elapsed() >= limit.count())
            break;
        QThread::msleep(75);
    }
    if (last) {
        if (passed)
            *passed = shot;
        return last;
    }
    // The picture is named after the running test, so Await has to be called from inside one;
    // outside a test this pointer is null.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QDir().mkpath(Config().OutDir);
    // The counter keeps several failures of one test from overwriting each other: the first ends
    // in "-1.png", the next in "-2.png".
    QString file = QDir(Config().OutDir).filePath(QString("%1.%2-%3.png").arg(test->test_suite_name(), test->name()).arg(++FFailures));
    shot.Screen().save(file);
    return ::testing::AssertionFailure() << "waited " << limit.count() << " ms for " << what << ": " << last.message()
                                         << "\n  last screen: " << file.toStdString();
}

} // namespace e2e
