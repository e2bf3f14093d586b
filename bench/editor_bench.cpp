// What a drag step costs as the number of curves grows, in the two states a
// user meets, against two references measured in the same run: the floor
// (one fill and one presentation of the bare panel) and a peer that draws
// the same curves with cairo. Run on Qt's offscreen platform:
//   build/bench/editor_bench
// The closing table gives each step as ratios to both references. Compare
// the figures of one run with each other, not with another machine.

#include "app/Unit1.h"
#include "app/View.h"
#include "bench/BenchSupport.h"
#include "curve/uCurve.h"
#include "editor/uDravel.h"
#include "geometry/Urgn.h"
#include "handles/uPointerForm.h"
#include "platform/internal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using bench::OnScreen;
using bench::ResidentMiB;
using bench::Send;
using bench::TimedSteps;

// ----- the scene ------------------------------------------------------------

enum class Gesture { PointDrag, CurveDrag, Stretch, Turn };
enum class Worked { Never, Once };

const char* Name(Gesture g)
{
    switch (g) {
    case Gesture::PointDrag:
        return "point_drag";
    case Gesture::CurveDrag:
        return "curve_drag";
    case Gesture::Stretch:
        return "stretch";
    case Gesture::Turn:
        return "turn";
    }
    return "";
}

// Where point k of curve i lies: the curves spread over the panel.
TPoint ScenePoint(int i, int k) { return TPoint(20 + (i * 37) % 500 + k * 15, 30 + (i * 53) % 350 + (k % 3) * 25); }

constexpr int PanelWidth = 700, PanelHeight = 488;

// Sizes the main form so that its drawing panel is w by h.
void SizePanel(int w, int h)
{
    TPanel* panel = Form1->Panel1;
    const int dw = w - panel->Width, dh = h - panel->Height;
    if (dw != 0 || dh != 0)
        Form1->SetBounds(Form1->Left, Form1->Top, Form1->Width + dw, Form1->Height + dh);
    Application->ProcessMessages();
}

// Builds n shaped curves from nothing; worked, each has been pressed once
// and had its points dragged, so that its windows stand shown at its
// points, as after a user has worked on every curve.
void BuildScene(int n, Worked worked)
{
    Send(WM_LBUTTONUP, Editor->Panel->Handle, TPoint(0, 0), 0);
    while (Editor->Curves->Count > 0)
        Editor->DeleteCurve(Editor->Curves->Count - 1);
    Application->ProcessMessages();
    for (int i = 0; i < n; ++i) {
        Editor->AddBezier(3);
        _Curve* c = Editor->CurveAt(i);
        for (int k = 0; k < c->PointCount; ++k)
            c->SetPoint(k, ScenePoint(i, k));
        // As after a click: the event loop runs between commands (every
        // so often only, or making a thousand curves takes minutes).
        if (i % 25 == 24)
            Application->ProcessMessages();
    }
    if (worked == Worked::Once) {
        const TPoint offset = FrameOrigin(Editor->Panel->Handle);
        for (int i = 0; i < n; ++i) {
            _Curve* c = Editor->CurveAt(i);
            // What a press on a point window and a drag of each point leave.
            c->Snapshot();
            c->ShowPointWindows(true);
            c->ShowHandles(false);
            for (int k = 0; k < c->PointCount; ++k) {
                TPointerForm* w = c->PointWindow(k);
                w->Left = c->Points[k].x + offset.x - (w->GlyphBox.Right - w->GlyphBox.Left) / 2;
                w->Top = c->Points[k].y + offset.y - (w->GlyphBox.Bottom - w->GlyphBox.Top) / 2;
            }
        }
    }
    Editor->RedrawAll(Editor->Curves);
    Application->ProcessMessages();
}

// Presses where the gesture starts on curve 0 and returns the window the
// moves go to and the screen position they start from.
std::pair<HWND, TPoint> Press(Gesture g)
{
    _Curve* c = Editor->CurveAt(0);
    HWND wnd = Editor->Panel->Handle;
    TPoint at = OnScreen(c->Points[0]);
    switch (g) {
    case Gesture::PointDrag:
        wnd = c->PointWindow(1)->Handle;
        at = OnScreen(c->Points[1]);
        break;
    case Gesture::CurveDrag:
        break;
    case Gesture::Stretch:
        wnd = c->Handles[3]->Handle;
        break;
    case Gesture::Turn:
        wnd = c->Handles[8]->Handle;
        break;
    }
    Send(WM_LBUTTONDOWN, wnd, at, MK_LBUTTON);
    Application->ProcessMessages();
    return { wnd, at };
}

// One step: a move of the held button, then the event loop, which
// presents what the step changed.
void StepLoop(benchmark::State& state, Gesture g)
{
    const auto [wnd, at] = Press(g);
    // The first move after a press also settles the raises the press asked
    // for, once; the steps timed are the ones that follow.
    Send(WM_MOUSEMOVE, wnd, TPoint(at.x + 1, at.y), MK_LBUTTON);
    Application->ProcessMessages();
    TimedSteps(state, wnd, at);
}

void Step(benchmark::State& state, Gesture g, Worked worked, int n, int scale, unsigned optimisations)
{
    platform::SetOptimisations(optimisations);
    SizePanel(PanelWidth * scale, PanelHeight * scale);
    BuildScene(n, worked);
    StepLoop(state, g);
    platform::SetOptimisations(true);
}

// One step of the panel's view over n worked curves, and the event loop
// that presents it: a zoom by one level, in and out by turns, about the
// middle of the panel at 4x, or a scroll by a wheel's notch there.
void ViewStep(benchmark::State& state, bool zoom, int n)
{
    SizePanel(PanelWidth, PanelHeight);
    BuildScene(n, Worked::Once);
    TPanelView* view = Form1->View;
    view->Set(TViewMap().ZoomedAbout(4, TPoint(PanelWidth / 2, PanelHeight / 2)));
    Application->ProcessMessages();
    int turn = 0;
    for (auto _ : state) {
        const int way = turn++ % 2 == 0 ? 1 : -1;
        if (zoom)
            view->Zoom(way);
        else
            view->Scroll(0, 40 * way);
        Application->ProcessMessages();
    }
    view->Home();
    Application->ProcessMessages();
}

// ----- the references ---------------------------------------------------------

// One fill and one presentation of the bare panel, done plainly.
void Floor(benchmark::State& state, int scale)
{
    platform::SetOptimisations(false);
    SizePanel(PanelWidth * scale, PanelHeight * scale);
    BuildScene(0, Worked::Never);
    for (auto _ : state) {
        Editor->Panel->Refresh();
        Application->ProcessMessages();
    }
    platform::SetOptimisations(true);
}

// The same curves drawn with cairo: every curve redrawn each step with the
// one-pixel panel pen and the four-pixel hit pen, each image cleared first.
void CairoPeer(benchmark::State& state, int n, int scale)
{
    const int w = PanelWidth * scale, h = PanelHeight * scale;
    cairo_surface_t* panel = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_surface_t* hit = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* pc = cairo_create(panel);
    cairo_t* hc = cairo_create(hit);
    for (cairo_t* c : { pc, hc }) {
        cairo_set_antialias(c, CAIRO_ANTIALIAS_NONE);
        cairo_set_line_cap(c, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(c, CAIRO_LINE_JOIN_ROUND);
    }
    cairo_set_line_width(pc, 1.0);
    cairo_set_line_width(hc, 4.0);
    auto path = [n](cairo_t* c) {
        for (int i = 0; i < n; ++i) {
            const TPoint p0 = ScenePoint(i, 0);
            cairo_move_to(c, p0.x + 0.5, p0.y + 0.5);
            for (int k = 0; k + 2 < 9; k += 3) {
                const TPoint a = ScenePoint(i, k), b = ScenePoint(i, k + 1), e = ScenePoint(i, k + 2);
                cairo_curve_to(c, a.x + 0.5, a.y + 0.5, b.x + 0.5, b.y + 0.5, e.x + 0.5, e.y + 0.5);
            }
            cairo_stroke(c);
        }
    };
    for (auto _ : state) {
        cairo_set_source_rgb(pc, 0.5, 0.5, 0.5);
        cairo_paint(pc);
        cairo_set_source_rgb(pc, 0, 1, 0);
        path(pc);
        cairo_set_source_rgb(hc, 0, 0, 0);
        cairo_paint(hc);
        cairo_set_source_rgb(hc, 0, 1, 0);
        path(hc);
        cairo_surface_flush(panel);
        cairo_surface_flush(hit);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(panel));
    }
    cairo_destroy(pc);
    cairo_destroy(hc);
    cairo_surface_destroy(panel);
    cairo_surface_destroy(hit);
}

// ----- memory and start-up ---------------------------------------------------

// Resident memory with n curves drawn and a few steps taken.
void Resident(benchmark::State& state, int n)
{
    SizePanel(PanelWidth, PanelHeight);
    BuildScene(n, Worked::Once);
    for (auto _ : state) {
        if (n > 0) {
            const auto [wnd, at] = Press(Gesture::CurveDrag);
            for (int d = 1; d <= 10; ++d) {
                Send(WM_MOUSEMOVE, wnd, TPoint(at.x + d, at.y), MK_LBUTTON);
                Application->ProcessMessages();
            }
            Send(WM_LBUTTONUP, wnd, at, 0);
        }
        Application->ProcessMessages();
    }
    state.counters["resident_MiB"] = ResidentMiB();
}

std::string Self;

// Runs this program as a child that starts up and reports the time from its
// entry to its first painted frame.
double ChildStartup(const char* which)
{
    const std::string command = "'" + Self + "' --startup-child=" + which;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return 0;
    double us = 0;
    if (std::fscanf(p, "%lf", &us) != 1)
        us = 0;
    pclose(p);
    return us;
}

void Startup(benchmark::State& state, const char* which)
{
    for (auto _ : state)
        state.SetIterationTime(ChildStartup(which) / 1e6);
}

class FirstPaint : public QObject {
public:
    bool Painted = false;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            Painted = true;
        return false;
    }
};

// The child's side: the editor's main window, or a bare Qt window of the
// same size, up to the end of its first paint.
int StartupChild(const std::string& which, int argc, char** argv)
{
    QElapsedTimer clock;
    clock.start();
    FirstPaint paint;
    QWidget* window = nullptr;
    if (which == "editor") {
        Application->Initialize();
        Application->CreateForm(Form1);
        window = platform::WidgetOf(Form1);
        window->installEventFilter(&paint);
        Form1->Show();
    } else {
        new QApplication(argc, argv);
        window = new QWidget;
        window->resize(845 - 8, 522 - 34);
        // A window with one line of text starts the font system, as every
        // window with a label or a button does.
        if (which == "labelled")
            (new QPushButton("Arc", window))->move(20, 20);
        window->installEventFilter(&paint);
        window->show();
    }
    while (!paint.Painted)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    // Painted is set as the paint event arrives; this run finishes it.
    QApplication::processEvents();
    std::printf("%.1f\n", clock.nsecsElapsed() / 1000.0);
    std::fflush(stdout);
    std::quick_exit(0);
}

// ----- the closing table ---------------------------------------------------------

// Passes everything to the console and keeps each run's CPU time per
// iteration (the median when runs are repeated) for the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const std::string name = r.run_name.function_name;
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name != "median")
                    continue;
                Repeated[name] = true;
            } else if (Repeated.count(name)) {
                continue;
            }
            // Every run is in milliseconds; start-up is timed by hand.
            const bool manual = name.rfind("startup", 0) == 0;
            Times[name] = manual ? r.GetAdjustedRealTime() : r.GetAdjustedCPUTime();
            if (r.counters.count("resident_MiB"))
                Memory[name] = r.counters.at("resident_MiB");
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-52s %10s %9s %9s\n", "step (CPU ms, median)", "ms", "x floor", "x cairo");
        for (const auto& [name, ms] : Times) {
            if (name.rfind("step", 0) != 0 && name.rfind("levers", 0) != 0)
                continue;
            const bool twice = name.find("/2x/") != std::string::npos;
            const std::string n = name.substr(name.rfind('/') + 1);
            const double floor = Lookup(twice ? "floor/2x" : "floor/1x");
            const double peer = Lookup("cairo/" + std::string(twice ? "2x/" : "1x/") + n);
            std::printf("%-52s %10.3f %9.2f %9.2f\n", name.c_str(), ms, floor > 0 ? ms / floor : 0.0, peer > 0 ? ms / peer : 0.0);
        }
        for (const auto& [name, ms] : Times)
            if (name.rfind("floor", 0) == 0 || name.rfind("cairo", 0) == 0)
                std::printf("%-52s %10.3f\n", name.c_str(), ms);
        for (const auto& [name, mib] : Memory)
            std::printf("%-52s %10.1f MiB resident\n", name.c_str(), mib);
        const double editor = Lookup("startup/editor"), bare = Lookup("startup/bare"), labelled = Lookup("startup/labelled");
        if (editor > 0 && bare > 0)
            std::printf("%-52s %10.3f ms, bare Qt window %.3f ms: %.2fx\n", "startup to the first frame", editor, bare, editor / bare);
        if (editor > 0 && labelled > 0)
            std::printf("%-52s %10.3f ms, Qt window with a button %.3f ms: %.2fx\n", "startup to the first frame", editor, labelled,
                editor / labelled);
    }

private:
    double Lookup(const std::string& prefix) const
    {
        for (const auto& [name, ms] : Times)
            if (name.rfind(prefix, 0) == 0)
                return ms;
        return 0;
    }
    std::map<std::string, double> Times;
    std::map<std::string, double> Memory;
    std::map<std::string, bool> Repeated;
};

void Register()
{
    // Long enough for steady steps; longer runs for profiling.
    const char* t = std::getenv("BENCH_STEP_SECONDS");
    const double StepTime = t ? std::atof(t) : 0.3;
    using benchmark::RegisterBenchmark;
    for (int n : { 0, 100, 1000 })
        RegisterBenchmark(("memory/" + std::to_string(n)).c_str(), Resident, n)->Iterations(1)->Unit(benchmark::kMillisecond);
    for (int scale : { 1, 2 }) {
        const std::string s = scale == 1 ? "1x" : "2x";
        RegisterBenchmark(("floor/" + s).c_str(), Floor, scale)->Unit(benchmark::kMillisecond);
        for (int n : { 1, 10, 100, 1000 })
            if (scale == 1 || n == 100)
                RegisterBenchmark(("cairo/" + s + "/" + std::to_string(n)).c_str(), CairoPeer, n, scale)->Unit(benchmark::kMillisecond);
    }
    for (Worked worked : { Worked::Never, Worked::Once })
        for (int n : { 1, 10, 100, 1000 })
            for (Gesture g : { Gesture::PointDrag, Gesture::CurveDrag, Gesture::Stretch, Gesture::Turn })
                RegisterBenchmark(
                    (std::string("step/") + Name(g) + (worked == Worked::Once ? "/worked/" : "/never/") + std::to_string(n)).c_str(), Step,
                    g, worked, n, 1, unsigned(platform::AllOptimisations))
                    ->Unit(benchmark::kMillisecond)
                    ->MinTime(StepTime);
    // A panel twice as large each way, the curves the same.
    for (Worked worked : { Worked::Never, Worked::Once })
        for (Gesture g : { Gesture::PointDrag, Gesture::CurveDrag, Gesture::Stretch, Gesture::Turn })
            RegisterBenchmark((std::string("step/") + Name(g) + (worked == Worked::Once ? "/worked" : "/never") + "/2x/100").c_str(), Step,
                g, worked, 100, 2, unsigned(platform::AllOptimisations))
                ->Unit(benchmark::kMillisecond)
                ->MinTime(StepTime);
    // What each way of saving work buys: all of them off, each one off
    // alone, all on; the curve drag over 100 curves in both states.
    const std::pair<const char*, unsigned> levers[] = {
        { "none", 0u },
        { "all_but_partial_presentation", platform::AllOptimisations & ~platform::PartialPresentation },
        { "all_but_quiet_restack", platform::AllOptimisations & ~platform::QuietRestack },
        { "all_but_retained_drawing", platform::AllOptimisations & ~platform::RetainedDrawing },
        { "all_but_flatten_once", platform::AllOptimisations & ~platform::FlattenOnce },
        { "all_but_lazy_bitmaps", platform::AllOptimisations & ~platform::LazyBitmaps },
        { "all_but_skip_covered", platform::AllOptimisations & ~platform::SkipCoveredWindows },
        { "all", platform::AllOptimisations },
    };
    for (Worked worked : { Worked::Never, Worked::Once })
        for (const auto& [name, mask] : levers)
            RegisterBenchmark(
                (std::string("levers/") + name + "/curve_drag/" + (worked == Worked::Once ? "worked" : "never") + "/100").c_str(), Step,
                Gesture::CurveDrag, worked, 100, 1, mask)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(StepTime);
    // The savings of painting the panel's own windows matter at 1000
    // curves: the curve drag there with each of them off alone, and all on.
    const std::pair<const char*, unsigned> ownLevers[] = {
        { "all_but_quiet_own_windows", platform::AllOptimisations & ~platform::QuietOwnWindows },
        { "all_but_paint_by_region", platform::AllOptimisations & ~platform::PaintByRegion },
        { "all_but_piled_windows", platform::AllOptimisations & ~platform::PiledWindows },
        { "all_but_raises_in_place", platform::AllOptimisations & ~platform::RaisesInPlace },
        { "all_but_piles_by_shape", platform::AllOptimisations & ~platform::PilesByShape },
        { "all", platform::AllOptimisations },
    };
    for (Worked worked : { Worked::Never, Worked::Once })
        for (const auto& [name, mask] : ownLevers)
            RegisterBenchmark(
                (std::string("levers/") + name + "/curve_drag/" + (worked == Worked::Once ? "worked" : "never") + "/1000").c_str(), Step,
                Gesture::CurveDrag, worked, 1000, 1, mask)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(StepTime);
    for (int n : { 100, 1000 })
        for (bool zoom : { true, false })
            RegisterBenchmark(
                (std::string("view/") + (zoom ? "zoom_step/" : "scroll_step/") + std::to_string(n)).c_str(), ViewStep, zoom, n)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(StepTime);
    for (const char* which : { "bare", "labelled", "editor" })
        RegisterBenchmark((std::string("startup/") + which).c_str(), Startup, which)
            ->UseManualTime()
            ->Iterations(5)
            ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--startup-child=", 16) == 0)
            return StartupChild(argv[i] + 16, argc, argv);
    {
        char path[4096];
        const ssize_t len = readlink("/proc/self/exe", path, sizeof path - 1);
        Self = len > 0 ? std::string(path, static_cast<std::size_t>(len)) : std::string(argv[0]);
    }
    Application->Initialize();
    Application->CreateForm(Form1);
    Form1->Show();
    Application->ProcessMessages();
    Register();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    DestroyComponent(Form1);
    return 0;
}
