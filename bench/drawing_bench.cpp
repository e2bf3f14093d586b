// What touches a whole drawing, at 100, 1000 and 10,000 curves: opening it
// to the first painted frame, saving and exporting it, Add, Delete, double
// click, undo and redo, a press on a line (the first after opening and
// later ones), an arrow key, Delete and their undo on every curve selected,
// a drag step after opening, the press on a pile of
// new windows and the first step off it (also after as many quick clicks of
// the Bz3 button), and resident memory. Opening is
// set against a peer that reads the same file with the editor's reader and
// paints every curve with QPainter into a window of the editor's size, and
// against the empty start. Each row runs with the layer's own windows and,
// up to 1000 curves, with the reference Qt widgets. On Qt's offscreen
// platform by default; opening also reads the drawing exported as an SVG
// image of one path a curve (open/svg). On X with QT_QPA_PLATFORM=xcb:
//   build/bench/drawing_bench
// Compare the figures of one run with each other, not across machines.

#include "app/Unit1.h"
#include "bench/BenchSupport.h"
#include "curve/uCurve.h"
#include "document/DrawingFile.h"
#include "document/SvgReader.h"
#include "document/SvgWriter.h"
#include "editor/uDravel.h"
#include "handles/uPointerForm.h"
#include "platform/internal.h"
#include "session/Session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPainterPath>
#include <QTest>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <time.h>
#include <unistd.h>

namespace {

using bench::OnScreen;
using bench::ResidentMiB;
using bench::Send;
using bench::TimedSteps;

using platform::WindowBackEnd;

constexpr int PanelWidth = 700, PanelHeight = 488;

// The drawings, images and saved files of one run, in a folder of its own
// that goes when the run ends.
const std::string& BenchFolder()
{
    static const std::string folder = [] {
        char name[] = "/tmp/drawing_bench_XXXXXX";
        if (!mkdtemp(name)) {
            std::perror("drawing_bench: a folder for its files");
            std::exit(1);
        }
        return std::string(name);
    }();
    return folder;
}

// A drawing of n curves spread over the panel, each within about 120
// pixels of its own centre, as a user draws them: arcs and chains of one to
// three Bezier segments in turn, from a fixed seed.
std::string DrawingFile(int n)
{
    static std::map<int, std::string> made;
    if (made.count(n))
        return made[n];
    const std::string path = BenchFolder() + "/" + std::to_string(n) + ".curves";
    std::vector<TCurveRecord> curves;
    unsigned seed = 12345;
    auto next = [&seed](int limit) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<LONG>((seed >> 8) % static_cast<unsigned>(limit));
    };
    for (int i = 0; i < n; ++i) {
        TCurveRecord r;
        r.Kind = i % 4 == 0 ? 1 : 2;
        const int count = r.Kind == 1 ? 4 : 3 * (1 + i % 3);
        const TPoint centre(60 + next(PanelWidth - 120), 60 + next(PanelHeight - 120));
        for (int k = 0; k < count; ++k)
            r.Points.push_back(TPoint(centre.x - 60 + next(120), centre.y - 60 + next(120)));
        curves.push_back(std::move(r));
    }
    std::ofstream(path) << DrawingFile::Write(curves);
    return made[n] = path;
}

// The same drawing as the editor exports it to SVG, one path a curve.
std::string SvgImage(int n)
{
    static std::map<int, std::string> made;
    if (made.count(n))
        return made[n];
    std::string bytes, error;
    ReadWholeFile(DrawingFile(n), std::size_t(1) << 30, bytes, error);
    const std::string path = BenchFolder() + "/" + std::to_string(n) + ".svg";
    std::ofstream(path) << DrawingToSvg(DrawingFile::Read(bytes).Curves, PanelWidth, PanelHeight, clMedGray);
    return made[n] = path;
}

// Read as Ctrl+O reads: a drawing or an SVG image, by what the file holds.
std::vector<TCurveRecord> ReadDrawing(const std::string& path)
{
    std::string bytes, error, skipped;
    ReadWholeFile(path, std::size_t(1) << 30, bytes, error);
    bool svg = false;
    return SvgFile::ReadDrawingOrSvg(bytes, skipped, svg).Curves;
}

// Paints have reached the screen once a paint of the panel has run.
class PaintSeen : public QObject {
public:
    bool Painted = false;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            Painted = true;
        return false;
    }
};

void UntilPainted(QWidget* w)
{
    PaintSeen seen;
    w->installEventFilter(&seen);
    w->update();
    while (!seen.Painted)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::processEvents();
    w->removeEventFilter(&seen);
}

// A main form of the back end asked for, made afresh.
void FreshForm(WindowBackEnd windows)
{
    if (Form1)
        DestroyComponent(Form1);
    Form1 = nullptr;
    platform::SetWindowBackEnd(windows);
    Application->CreateForm(Form1);
    Form1->Show();
    Application->ProcessMessages();
}

void Open(const std::string& path)
{
    Form1->Session->LoadRecords(ReadDrawing(path));
    UntilPainted(platform::WidgetOf(Form1->Panel1));
}

const char* Way(WindowBackEnd w) { return w == WindowBackEnd::Composited ? "own" : "widgets"; }

// ----- the rows --------------------------------------------------------------

// Ctrl+O: the file read, every curve made, the first frame painted.
void OpenDrawing(benchmark::State& state, WindowBackEnd windows, int n)
{
    const std::string path = DrawingFile(n);
    for (auto _ : state) {
        state.PauseTiming();
        FreshForm(windows);
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        Open(path);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}

// Ctrl+O of the same drawing exported as an SVG image.
void OpenSvg(benchmark::State& state, int n)
{
    const std::string path = SvgImage(n);
    for (auto _ : state) {
        state.PauseTiming();
        FreshForm(WindowBackEnd::Composited);
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        Open(path);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}

// The peer: the same file read with the editor's reader and every curve
// painted with QPainter into a window of the editor's size.
void QPainterPeer(benchmark::State& state, int n)
{
    const std::string path = DrawingFile(n);
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const std::vector<TCurveRecord> curves = ReadDrawing(path);
        class Peer : public QWidget {
        public:
            const std::vector<TCurveRecord>* Curves = nullptr;
            void paintEvent(QPaintEvent*) override
            {
                QPainter p(this);
                p.fillRect(rect(), QColor(160, 160, 164));
                p.setPen(QColor(0, 255, 0));
                for (const TCurveRecord& c : *Curves) {
                    const auto& q = c.Points;
                    if (c.Kind == 1) {
                        p.drawArc(QRect(QPoint(q[0].x, q[0].y), QPoint(q[1].x, q[1].y)).normalized(), 0, 16 * 270);
                        continue;
                    }
                    QPainterPath path(QPointF(q[0].x, q[0].y));
                    for (std::size_t k = 0; k + 2 < q.size(); k += 3)
                        path.cubicTo(q[k].x, q[k].y, q[k + 1].x, q[k + 1].y, q[k + 2].x, q[k + 2].y);
                    p.drawPath(path);
                }
            }
        } peer;
        peer.Curves = &curves;
        peer.resize(PanelWidth, PanelHeight);
        peer.show();
        UntilPainted(&peer);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}

// The empty start: the main form made and painted first.
void EmptyStart(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        FreshForm(WindowBackEnd::Composited);
        UntilPainted(platform::WidgetOf(Form1));
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}

enum class Command { Save, ExportSvg, ExportPng, Add, Delete, DoubleClick, UndoRedoDrag, UndoRedoAdd, UndoRedoDelete };

const char* Name(Command c)
{
    switch (c) {
    case Command::Save:
        return "save";
    case Command::ExportSvg:
        return "export_svg";
    case Command::ExportPng:
        return "export_png";
    case Command::Add:
        return "add";
    case Command::Delete:
        return "delete";
    case Command::DoubleClick:
        return "double_click";
    case Command::UndoRedoDrag:
        return "undo_redo_drag";
    case Command::UndoRedoAdd:
        return "undo_redo_add";
    case Command::UndoRedoDelete:
        return "undo_redo_delete";
    }
    return "";
}

// A curve drag of curve 0 by a few pixels, pressed, moved and released.
void DragCurveZero()
{
    _Curve* c = Editor->CurveAt(0);
    const HWND panel = Editor->Panel->Handle;
    const TPoint at = OnScreen(c->Points[0]);
    Send(WM_LBUTTONDOWN, c->PointWindow(0)->Handle, at, MK_LBUTTON);
    Send(WM_MOUSEMOVE, c->PointWindow(0)->Handle, TPoint(at.x + 5, at.y + 3), MK_LBUTTON);
    Send(WM_LBUTTONUP, panel, TPoint(at.x + 5, at.y + 3), 0);
    Application->ProcessMessages();
}

// One command on an opened drawing of n curves, up to the frame that shows
// it; an Add is undone and a Delete redone afterwards, untimed, so that
// every run sees n curves.
void RunCommand(benchmark::State& state, WindowBackEnd windows, Command command, int n)
{
    FreshForm(windows);
    Open(DrawingFile(n));
    const std::string out = BenchFolder() + "/out";
    if (command == Command::UndoRedoDrag)
        DragCurveZero();
    QWidget* panel = platform::WidgetOf(Form1->Panel1);
    std::string error;
    for (auto _ : state) {
        switch (command) {
        case Command::Save:
            WriteFileAtomically(out + ".curves", DrawingFile::Write(Editor->Records()), error);
            break;
        case Command::ExportSvg:
            WriteFileAtomically(
                out + ".svg", DrawingToSvg(Editor->Records(), Form1->Panel1->Width, Form1->Panel1->Height, clMedGray), error);
            break;
        case Command::ExportPng:
            SaveWindowImage(Form1->Panel1->Handle, out + ".png", error);
            break;
        case Command::Add:
        case Command::Delete:
            (command == Command::Add ? Form1->Button5 : Form1->Button4)->Click();
            UntilPainted(panel);
            state.PauseTiming();
            Form1->Session->Undo();
            UntilPainted(panel);
            state.ResumeTiming();
            break;
        case Command::DoubleClick:
            Send(WM_LBUTTONDBLCLK, Editor->Panel->Handle, OnScreen(TPoint(1, 1)), MK_LBUTTON);
            UntilPainted(panel);
            break;
        case Command::UndoRedoDrag:
        case Command::UndoRedoAdd:
        case Command::UndoRedoDelete:
            state.PauseTiming();
            if (command == Command::UndoRedoAdd) {
                Form1->Button5->Click();
                UntilPainted(panel);
            } else if (command == Command::UndoRedoDelete) {
                Form1->Button4->Click();
                UntilPainted(panel);
            }
            state.ResumeTiming();
            Form1->Session->Undo();
            UntilPainted(panel);
            Form1->Session->Redo();
            UntilPainted(panel);
            state.PauseTiming();
            if (command == Command::UndoRedoAdd)
                Form1->Session->Undo();
            else if (command == Command::UndoRedoDelete)
                Form1->Session->Undo();
            UntilPainted(panel);
            state.ResumeTiming();
            break;
        }
    }
    std::remove((out + ".curves").c_str());
    std::remove((out + ".svg").c_str());
    std::remove((out + ".png").c_str());
}

// A drawing of n curves opened, and the press on the first point window of
// curve 0 that starts a drag; where the press was and on which window.
std::pair<HWND, TPoint> PressAfterOpening(WindowBackEnd windows, int n)
{
    FreshForm(windows);
    Open(DrawingFile(n));
    _Curve* c = Editor->CurveAt(0);
    const TPoint at = OnScreen(c->Points[0]);
    const HWND wnd = c->PointWindow(0)->Handle;
    Send(WM_LBUTTONDOWN, wnd, at, MK_LBUTTON);
    Application->ProcessMessages();
    return { wnd, at };
}

// Steps of a point drag on an opened drawing, after the first one, which
// is timed on its own (first_step).
void StepAfterOpening(benchmark::State& state, WindowBackEnd windows, int n)
{
    const auto [wnd, at] = PressAfterOpening(windows, n);
    Send(WM_MOUSEMOVE, wnd, TPoint(at.x + 1, at.y + 1), MK_LBUTTON);
    Application->ProcessMessages();
    TimedSteps(state, wnd, at);
}

// The first step after opening alone, which may also paint what opening
// left to the first frame that changes.
void FirstStepAfterOpening(benchmark::State& state, int n)
{
    for (auto _ : state) {
        state.PauseTiming();
        const auto [wnd, at] = PressAfterOpening(WindowBackEnd::Composited, n);
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        Send(WM_MOUSEMOVE, wnd, TPoint(at.x + 1, at.y + 1), MK_LBUTTON);
        Application->ProcessMessages();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        Send(WM_LBUTTONUP, wnd, at, 0);
        Application->ProcessMessages();
    }
}

// Processor time of this thread: a press or a command runs on it alone,
// and on a machine shared with other work its wall time says more about
// the others than about it.
class ThreadClock {
public:
    void start() { Started = Now(); }
    double seconds() const { return Now() - Started; }

private:
    static double Now()
    {
        timespec t {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec + t.tv_nsec / 1e9;
    }
    double Started = 0;
};

// A press on curve 1's line where it starts (curve 0 is an arc, whose
// points are its box's corners), up to the frame that shows its windows;
// warm: on a drawing pressed before, each press after the release of the
// one before; cold: the first press after opening, on a drawing opened
// afresh each time. Processor time, as for the commands below.
void PressLine(benchmark::State& state, int n, bool cold)
{
    QWidget* panel = nullptr;
    TPoint at;
    auto open = [&] {
        FreshForm(WindowBackEnd::Composited);
        Open(DrawingFile(n));
        panel = platform::WidgetOf(Form1->Panel1);
        at = OnScreen(Editor->CurveAt(1)->Points[0]);
    };
    if (!cold)
        open();
    for (auto _ : state) {
        if (cold)
            open();
        ThreadClock clock;
        clock.start();
        Send(WM_LBUTTONDOWN, Editor->Panel->Handle, at, MK_LBUTTON);
        UntilPainted(panel);
        state.SetIterationTime(clock.seconds());
        if (Editor->HitCurve != 1) {
            state.SkipWithError("the press did not find curve 1");
            return;
        }
        Send(WM_LBUTTONUP, Editor->Panel->Handle, at, 0);
        UntilPainted(panel);
    }
}

// The commands on every curve selected (Ctrl+A): an arrow key, Delete, and
// the undo of each, every one up to the frame that shows it. The drawing
// is put back, untimed, after each.
enum class OnSelection { Arrow, UndoArrow, Delete, UndoDelete };

const char* Name(OnSelection c)
{
    switch (c) {
    case OnSelection::Arrow:
        return "selected_all/arrow";
    case OnSelection::UndoArrow:
        return "selected_all/undo_arrow";
    case OnSelection::Delete:
        return "selected_all/delete";
    case OnSelection::UndoDelete:
        return "selected_all/undo_delete";
    }
    return "";
}

void CommandOnSelection(benchmark::State& state, OnSelection command, int n)
{
    FreshForm(WindowBackEnd::Composited);
    Open(DrawingFile(n));
    QWidget* panel = platform::WidgetOf(Form1->Panel1);
    Form1->Session->SelectAll();
    UntilPainted(panel);
    int dx = 1;
    for (auto _ : state) {
        ThreadClock clock;
        switch (command) {
        case OnSelection::Arrow:
            dx = -dx;
            clock.start();
            Form1->Session->MoveSelected(dx, 0);
            UntilPainted(panel);
            state.SetIterationTime(clock.seconds());
            break;
        case OnSelection::UndoArrow:
            Form1->Session->MoveSelected(1, 0);
            UntilPainted(panel);
            clock.start();
            Form1->Session->Undo();
            UntilPainted(panel);
            state.SetIterationTime(clock.seconds());
            break;
        case OnSelection::Delete:
            clock.start();
            Form1->Session->DeleteSelected();
            UntilPainted(panel);
            state.SetIterationTime(clock.seconds());
            Form1->Session->Undo();
            UntilPainted(panel);
            break;
        case OnSelection::UndoDelete:
            Form1->Session->DeleteSelected();
            UntilPainted(panel);
            clock.start();
            Form1->Session->Undo();
            UntilPainted(panel);
            state.SetIterationTime(clock.seconds());
            break;
        }
        if (Editor->Curves->Count != n || static_cast<int>(Form1->Session->Selected().size()) != n) {
            state.SkipWithError("the command did not leave every curve selected");
            return;
        }
    }
}

// How the Bz3 button is pressed n times before the pile is timed.
enum class Clicks { Direct, Quick };

// n quick clicks of the Bz3 button with the mouse: Qt reads every second
// press as a double click, which the button takes as a press. The event
// loop runs after each click, as between clicks that come one by one.
void QuickClicks(int n)
{
    QWidget* button = platform::WidgetOf(Form1->Button5);
    const QPoint centre = button->rect().center();
    for (int i = 0; i < n; ++i) {
        if (i % 2 == 0)
            QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, centre);
        else
            QTest::mouseDClick(button, Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, centre);
        Application->ProcessMessages();
    }
}

// The pile: n new Bz3 curves, then the press on the window on top of their
// pile and the first step that takes it off, up to the frame that shows it.
void Pile(benchmark::State& state, WindowBackEnd windows, int n, Clicks clicks)
{
    FreshForm(windows);
    if (clicks == Clicks::Quick) {
        QuickClicks(n);
        if (Editor->Curves->Count != n) {
            state.SkipWithError("the quick clicks did not make one curve each");
            return;
        }
    }
    for (int i = 0; clicks == Clicks::Direct && i < n; ++i) {
        Form1->Button5->Click();
        if (i % 100 == 99)
            Application->ProcessMessages();
    }
    QWidget* panel = platform::WidgetOf(Form1->Panel1);
    UntilPainted(panel);
    _Curve* top = Editor->CurveAt(n - 1);
    TPointerForm* w = top->PointWindow(top->PointCount - 1);
    TPoint at(w->GlyphBox.Width() / 2, w->GlyphBox.Height() / 2);
    ClientToScreen(w->Handle, &at);
    int d = 0;
    for (auto _ : state) {
        d = d % 20 + 5;
        Send(WM_LBUTTONDOWN, w->Handle, at, MK_LBUTTON);
        UntilPainted(panel);
        Send(WM_MOUSEMOVE, w->Handle, TPoint(at.x + d, at.y + d), MK_LBUTTON);
        UntilPainted(panel);
        state.PauseTiming();
        Send(WM_MOUSEMOVE, w->Handle, at, MK_LBUTTON);
        Send(WM_LBUTTONUP, w->Handle, at, 0);
        UntilPainted(panel);
        state.ResumeTiming();
    }
}

// --export of the drawing by the program in a process of its own, from the
// start to the exit, as the thumbnailer runs it; the process's peak memory
// is the counter beside it. CURVE_EDITOR_PROGRAM names another build of the
// program to compare with.
void ExportProcess(benchmark::State& state, std::string type, int n)
{
    const std::string in = DrawingFile(n), out = BenchFolder() + "/process." + type;
    const char* other = std::getenv("CURVE_EDITOR_PROGRAM");
    const std::string program = other && *other ? other : CURVE_EDITOR_PROGRAM;
    long peak = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        // Spawned without copying this process's pages, which a fork of a
        // process holding a drawing would time too.
        const char* argv[] = { "curve-editor", "--export", out.c_str(), in.c_str(), nullptr };
        pid_t pid = 0;
        if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
            state.SkipWithError("the program could not be started");
            break;
        }
        int status = 0;
        rusage usage {};
        ::wait4(pid, &status, 0, &usage);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        peak = std::max(peak, usage.ru_maxrss);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("the export failed");
    }
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
}

void Memory(benchmark::State& state, int n)
{
    FreshForm(WindowBackEnd::Composited);
    for (auto _ : state)
        Open(DrawingFile(n));
    state.counters["resident_MiB"] = ResidentMiB();
}

// ----- the closing table ---------------------------------------------------------

// Passes everything to the console, then writes one table: each row at 100,
// 1000 and 10,000 curves in wall milliseconds (an undo or a redo as half of
// the pair timed), beside what it is aimed at and whether it got there.
class TargetReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median")
                continue;
            const std::string name = r.run_name.function_name;
            if (r.counters.count("resident_MiB"))
                Times[name] = r.counters.at("resident_MiB");
            else
                Times[name] = r.GetAdjustedRealTime();
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::vector<std::string> rows;
        std::map<std::string, std::map<int, double>> cells;
        for (const auto& [name, value] : Times) {
            const std::size_t slash = name.rfind('/');
            const int n = slash == std::string::npos ? 0 : std::atoi(name.c_str() + slash + 1);
            const std::string row = n > 0 ? name.substr(0, slash) : name;
            if (!cells.count(row))
                rows.push_back(row);
            cells[row][n] = Halved(row) ? value / 2 : value;
        }
        std::printf("\n%-40s %24s %24s %24s\n", "row (wall ms; press_line, selected_all CPU ms; memory MiB)", "100 (50 for a pile)", "1000",
            "10,000");
        for (const std::string& row : rows) {
            std::printf("%-40s", row.c_str());
            for (int n : { 100, 1000, 10000 }) {
                const int size = row.rfind("pile", 0) == 0 && n == 100 ? 50 : n;
                auto at = cells[row].find(size);
                // A row without sizes, the empty start, stands in the first column.
                if (n == 100 && cells[row].count(0))
                    at = cells[row].find(0);
                if (at == cells[row].end()) {
                    std::printf(" %24s", "");
                    continue;
                }
                const double target = Target(row, size);
                char cell[64];
                if (target > 0)
                    std::snprintf(cell, sizeof cell, "%.2f (%s %.4g)", at->second, at->second <= target ? "<=" : "MISS >", target);
                else
                    std::snprintf(cell, sizeof cell, "%.2f", at->second);
                std::printf(" %24s", cell);
            }
            std::printf("\n");
        }
    }

private:
    static bool Halved(const std::string& row) { return row.rfind("undo_redo", 0) == 0; }

    double Lookup(const std::string& name) const
    {
        auto at = Times.find(name);
        return at == Times.end() ? 0 : at->second;
    }

    // What each row is aimed at, in the row's unit; 0 where nothing is.
    double Target(const std::string& row, int n) const
    {
        const int i = n <= 100 ? 0 : n <= 1000 ? 1 : 2;
        if (row == "open/own") {
            if (i == 0)
                return 2 * Lookup("open/empty_start");
            if (i == 1)
                return 3 * Lookup("open/qpainter_peer/1000");
            return 1000;
        }
        if (row.rfind("export_process/", 0) == 0)
            return std::array { 50.0, 50.0, 200.0 }[i];
        for (const char* write : { "save/", "export_svg/", "export_png/" })
            if (row.rfind(write, 0) == 0)
                return std::array { 20.0, 100.0, 1000.0 }[i];
        for (const char* command : { "add/", "delete/", "double_click/", "undo_redo" })
            if (row.rfind(command, 0) == 0)
                return std::array { 2.0, 16.7, 100.0 }[i];
        // The rows of the work on many curves at once aim at one frame at
        // 10,000 curves.
        for (const char* command : { "press_line/", "selected_all/" })
            if (row.rfind(command, 0) == 0)
                return std::array { 2.0, 2.0, 16.7 }[i];
        if (row.rfind("step", 0) == 0)
            return std::array { 2.0, 8.0, 50.0 }[i];
        if (row.rfind("pile", 0) == 0)
            return std::array { 16.7, 16.7, 100.0 }[i];
        if (row == "memory")
            return std::array { 0.0, 100.0, 500.0 }[i];
        return 0;
    }

    std::map<std::string, double> Times;
};

void Register()
{
    using benchmark::RegisterBenchmark;
    const int sizes[] = { 100, 1000, 10000 };
    // First, while the process holds nothing else.
    for (int n : { 1000, 10000 })
        RegisterBenchmark(("memory/" + std::to_string(n)).c_str(), Memory, n)->Iterations(1)->Unit(benchmark::kMillisecond);
    RegisterBenchmark("open/empty_start", EmptyStart)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    for (int n : sizes) {
        RegisterBenchmark(("open/qpainter_peer/" + std::to_string(n)).c_str(), QPainterPeer, n)
            ->UseManualTime()
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
        for (WindowBackEnd w : { WindowBackEnd::Composited, WindowBackEnd::QtWidgets }) {
            if (w == WindowBackEnd::QtWidgets && n > 1000)
                continue;
            RegisterBenchmark((std::string("open/") + Way(w) + "/" + std::to_string(n)).c_str(), OpenDrawing, w, n)
                ->UseManualTime()
                ->Iterations(n > 1000 ? 1 : 3)
                ->Unit(benchmark::kMillisecond);
        }
        RegisterBenchmark(("open/svg/own/" + std::to_string(n)).c_str(), OpenSvg, n)
            ->UseManualTime()
            ->Iterations(n > 1000 ? 1 : 3)
            ->Unit(benchmark::kMillisecond);
    }
    for (int n : sizes)
        for (Command c : { Command::Save, Command::ExportSvg, Command::ExportPng, Command::Add, Command::Delete, Command::DoubleClick,
                 Command::UndoRedoDrag, Command::UndoRedoAdd, Command::UndoRedoDelete })
            RegisterBenchmark((std::string(Name(c)) + "/own/" + std::to_string(n)).c_str(), RunCommand, WindowBackEnd::Composited, c, n)
                ->MinTime(0.2)
                ->Unit(benchmark::kMillisecond);
    for (int n : sizes)
        for (const char* type : { "png", "svg" })
            RegisterBenchmark(
                (std::string("export_process/") + type + "/" + std::to_string(n)).c_str(), ExportProcess, std::string(type), n)
                ->UseManualTime()
                ->Iterations(3)
                ->Unit(benchmark::kMillisecond);
    for (int n : sizes)
        RegisterBenchmark(
            ("step_after_opening/point_drag/own/" + std::to_string(n)).c_str(), StepAfterOpening, WindowBackEnd::Composited, n)
            ->MinTime(0.2)
            ->Unit(benchmark::kMillisecond);
    for (int n : sizes)
        RegisterBenchmark(("step_after_opening/first_step/own/" + std::to_string(n)).c_str(), FirstStepAfterOpening, n)
            ->UseManualTime()
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    for (int n : { 1000, 10000 }) {
        for (bool cold : { false, true })
            RegisterBenchmark(
                (std::string("press_line/") + (cold ? "cold" : "warm") + "/own/" + std::to_string(n)).c_str(), PressLine, n, cold)
                ->UseManualTime()
                ->Iterations(cold || n > 1000 ? 3 : 20)
                ->Unit(benchmark::kMillisecond);
        for (OnSelection c : { OnSelection::Arrow, OnSelection::UndoArrow, OnSelection::Delete, OnSelection::UndoDelete })
            RegisterBenchmark((std::string(Name(c)) + "/own/" + std::to_string(n)).c_str(), CommandOnSelection, c, n)
                ->UseManualTime()
                ->Iterations(n > 1000 ? 1 : 3)
                ->Unit(benchmark::kMillisecond);
    }
    for (int n : { 50, 1000, 10000 })
        for (WindowBackEnd w : { WindowBackEnd::Composited, WindowBackEnd::QtWidgets }) {
            if (w == WindowBackEnd::QtWidgets && n > 50)
                continue;
            RegisterBenchmark((std::string("pile/") + Way(w) + "/" + std::to_string(n)).c_str(), Pile, w, n, Clicks::Direct)
                ->MinTime(0.2)
                ->Unit(benchmark::kMillisecond);
        }
    for (int n : { 50, 1000 })
        RegisterBenchmark(("pile/quick_clicks/own/" + std::to_string(n)).c_str(), Pile, WindowBackEnd::Composited, n, Clicks::Quick)
            ->MinTime(0.2)
            ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Application->Initialize();
    Register();
    benchmark::Initialize(&argc, argv);
    TargetReporter table;
    benchmark::RunSpecifiedBenchmarks(&table);
    benchmark::Shutdown();
    if (Form1)
        DestroyComponent(Form1);
    std::filesystem::remove_all(BenchFolder());
    return 0;
}
