// What a drag step costs as the number of curves grows, and what the hit
// bitmaps' partial clearing saves. Run on Qt's offscreen platform:
//   build/bench/editor_bench
// Compare the figures of one run with each other, not with another machine.

#include "app/Unit1.h"
#include "curve/uCurve.h"
#include "editor/uDravel.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// Keeps the editor at exactly n shaped curves spread over the panel.
void EnsureCurves(int n)
{
    while (Editor->Curves->Count > n)
        Editor->DeleteFirstCurve();
    while (Editor->Curves->Count < n) {
        const int i = Editor->Curves->Count;
        Editor->AddBezier(3);
        _Curve* c = Editor->CurveAt(i);
        for (int k = 0; k < c->PointCount; ++k)
            c->SetPoint(k, TPoint(20 + (i * 37) % 500 + k * 15, 30 + (i * 53) % 350 + (k % 3) * 25));
        // As after a click: the event loop runs between commands.
        Application->ProcessMessages();
    }
    Editor->RedrawAll(Editor->Curves);
    Application->ProcessMessages();
}

// One whole-curve drag step: every point set again, then a full redraw.
void BM_DragCurveStep(benchmark::State& state)
{
    EnsureCurves(static_cast<int>(state.range(0)));
    Editor->CurveAt(0)->Snapshot();
    int dx = 0;
    for (auto _ : state) {
        dx = (dx + 1) % 20;
        Editor->DragCurve(0, TPoint(dx, 0), TPoint(0, 0));
        Application->ProcessMessages();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DragCurveStep)->Arg(1)->Arg(10)->Arg(100)->Arg(400)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();

// The press that looks a curve up by its lime pixel, missing every curve.
void BM_FindCurveAtPixel(benchmark::State& state)
{
    EnsureCurves(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Editor->FindCurveAtPixel(clLime, TPoint(699, 487)));
}
BENCHMARK(BM_FindCurveAtPixel)->Arg(10)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);

// One curve's drawing: its hit bitmap holds only the curve's part, against
// a bitmap that was drawn on in its far corner too, so that its stored part
// spans nearly the whole panel.
void BM_CurveDraw(benchmark::State& state)
{
    EnsureCurves(1);
    _Curve* c = Editor->CurveAt(0);
    const bool whole = state.range(0) != 0;
    for (auto _ : state) {
        if (whole) {
            // A pixel in the far corner makes the next clear a whole one.
            c->HitBitmap->Canvas->Pixels[c->HitBitmap->Width - 1][c->HitBitmap->Height - 1] = clWhite;
        }
        c->Draw();
    }
    state.SetLabel(whole ? "panel-wide bitmap" : "curve-sized bitmap");
}
BENCHMARK(BM_CurveDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Making a curve: its windows, glyph regions and drawing surfaces.
void BM_AddAndDeleteCurve(benchmark::State& state)
{
    EnsureCurves(0);
    for (auto _ : state) {
        Editor->AddBezier(static_cast<int>(state.range(0)));
        Editor->DeleteFirstCurve();
        Application->ProcessMessages();
    }
}
BENCHMARK(BM_AddAndDeleteCurve)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Application->Initialize();
    Application->CreateForm(Form1);
    Form1->Show();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DestroyComponent(Form1);
    return 0;
}
