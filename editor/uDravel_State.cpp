#include "editor/uDravel.h"

#include "curve/uCurve.h"
#include "handles/uPointerForm.h"
#include <algorithm>
#include <set>

TCurveRecord _Dravel::RecordOf(int Index) const
{
    const _Curve* c = CurveAt(Index);
    TCurveRecord r;
    r.Kind = c->Kind;
    r.Points.assign(c->Points, c->Points + c->PointCount);
    return r;
}

std::vector<TCurveRecord> _Dravel::Records() const
{
    std::vector<TCurveRecord> out;
    for (int i = 0; i < Curves->Count; ++i)
        out.push_back(RecordOf(i));
    return out;
}

void _Dravel::SetCurvePoints(int Index, const std::vector<TPoint>& Points)
{
    _Curve* c = CurveAt(Index);
    for (int i = 0; i < c->PointCount && i < static_cast<int>(Points.size()); ++i) {
        // Each window is centred on its point the way a drag does it.
        CentreOnPoint(c->PointWindow(i), Points[i]);
        c->SetPoint(i, Points[i]);
    }
}

TCurveFrame _Dravel::FrameOf(const _Curve& c, bool AtSnapshot)
{
    TCurveFrame f;
    f.Box = AtSnapshot ? c.SavedBox : c.Box;
    for (int i = 0; i < 4; ++i)
        f.Quad[i] = AtSnapshot ? c.SavedQuad[i] : c.Quad[i];
    f.ActiveHandle = AtSnapshot ? c.SavedActiveHandle : c.ActiveHandle;
    return f;
}

TCurveWindows _Dravel::WindowsOf(const _Curve& c, bool AtSnapshot)
{
    auto place = [AtSnapshot](const TPointerForm* w) -> TWindowPlace {
        if (AtSnapshot)
            return { TPoint(w->SavedLeft, w->SavedTop), w->SavedVisible };
        return { TPoint(w->Left, w->Top), w->Visible };
    };
    TCurveWindows w;
    for (int i = 0; i < c.PointWindows->Count; ++i)
        w.Points.push_back(place(static_cast<const TPointerForm*>(c.PointWindows->Objects[i])));
    for (int k = 0; k < 9; ++k)
        w.Handles[k] = place(c.Handles[k]);
    w.PointsShown = AtSnapshot ? c.SavedPointsShown : c.PointsShown;
    w.HandlesShown = AtSnapshot ? c.SavedHandlesShown : c.HandlesShown;
    return w;
}

void _Dravel::RestoreCurve(int Index, const std::vector<TPoint>& Points, const TCurveFrame& Frame, const TCurveWindows& Windows)
{
    _Curve* c = CurveAt(Index);
    c->PointsShown = Windows.PointsShown;
    c->HandlesShown = Windows.HandlesShown;
    for (int i = 0; i < c->PointCount && i < static_cast<int>(Points.size()); ++i)
        c->SetPoint(i, Points[i]);
    c->Box = Frame.Box;
    for (int i = 0; i < 4; ++i)
        c->Quad[i] = Frame.Quad[i];
    c->ActiveHandle = Frame.ActiveHandle;
    c->LayoutHandles();
    // Shown handles stand on the box; hidden ones keep the places they had,
    // from which a later press shows them, and the point windows stand
    // wherever the drags left them. So every window is put back as it was.
    auto place = [](TPointerForm* w, const TWindowPlace& p) {
        w->Left = p.At.x;
        w->Top = p.At.y;
        w->Visible = p.Visible;
    };
    for (int i = 0; i < c->PointWindows->Count && i < static_cast<int>(Windows.Points.size()); ++i)
        place(c->PointWindow(i), Windows.Points[i]);
    for (int k = 0; k < 9; ++k)
        place(c->Handles[k], Windows.Handles[k]);
}

std::vector<HWND> _Dravel::WindowHandlesOf(const _Curve& c)
{
    std::vector<HWND> out;
    for (int i = 0; i < c.PointWindows->Count; ++i)
        out.push_back(static_cast<const TPointerForm*>(c.PointWindows->Objects[i])->Handle);
    for (const TPointerForm* h : c.Handles)
        out.push_back(h->Handle);
    return out;
}

std::vector<TPilePlace> _Dravel::PileOf(const _Curve& Curve) const
{
    // Only the curve's own windows and their neighbours are looked at, not
    // the whole pile, which holds every window of every curve.
    const std::vector<HWND> own = WindowHandlesOf(Curve);
    const std::set<HWND> mine(own.begin(), own.end());
    std::vector<TPilePlace> pile;
    for (HWND w : own) {
        const HWND above = GetWindow(w, GW_HWNDPREV);
        if (above && mine.count(above))
            continue;
        // w tops a run of the curve's windows: it and those right below it.
        for (HWND h = w; h && mine.count(h); h = GetWindow(h, GW_HWNDNEXT))
            pile.push_back({ h, above });
    }
    return pile;
}

void _Dravel::RestorePile(int Index, const std::vector<TPilePlace>& Pile)
{
    // Run by run, from the top of each run down, each window of the curve
    // goes directly behind the window that stood right above its run, or
    // behind the one of its own placed just before.
    const std::vector<HWND> own = WindowHandlesOf(*CurveAt(Index));
    const std::set<HWND> mine(own.begin(), own.end());
    HWND previous = nullptr;
    HWND previousAbove = nullptr;
    for (const TPilePlace& place : Pile) {
        const HWND window = place.Window;
        if (!mine.count(window))
            continue;
        const UINT flags = SWP_NOMOVE | SWP_NOSIZE;
        const bool sameRun = previous && place.Above == previousAbove;
        // SetWindowPos refuses a window above the run that has gone since;
        // the run then follows the one put back before it, or goes on top.
        if (sameRun || !place.Above || !SetWindowPos(window, place.Above, 0, 0, 0, 0, flags))
            SetWindowPos(window, previous && (sameRun || place.Above) ? previous : HWND_TOP, 0, 0, 0, 0, flags);
        previous = window;
        previousAbove = place.Above;
    }
}

void _Dravel::InsertCurve(int Index, const TCurveRecord& Record)
{
    const bool quiet = Quiet;
    Quiet = true;
    try {
        if (Record.Kind == 2)
            AddBezier(static_cast<int>(Record.Points.size()) / 3);
        else
            AddCurve(Record.Kind);
    } catch (...) {
        Quiet = quiet;
        throw;
    }
    Quiet = quiet;
    const int last = Curves->Count - 1;
    if (Index < last) {
        const std::string name = Curves->Strings[last];
        TObject* curve = Curves->Objects[last];
        Curves->Delete(last);
        Curves->InsertObject(Index, name, curve);
        CurveIndexesKept = false;
    }
}

void _Dravel::DropCurvesFrom(int First)
{
    while (Curves->Count > First)
        DeleteCurve(Curves->Count - 1);
}

TCurveState _Dravel::StateOf(int Index, bool AtSnapshot) const
{
    const _Curve* c = CurveAt(Index);
    TCurveState s;
    s.Record = RecordOf(Index);
    if (AtSnapshot)
        s.Record.Points.assign(c->SavedPoints, c->SavedPoints + c->PointCount);
    s.Frame = FrameOf(*c, AtSnapshot);
    s.Windows = WindowsOf(*c, AtSnapshot);
    s.Pile = AtSnapshot ? PressPile : PileOf(*c);
    return s;
}

TCurveState _Dravel::CurveState(int Index) const { return StateOf(Index); }

void _Dravel::PutCurveState(int Index, const TCurveState& State)
{
    RestoreCurve(Index, State.Record.Points, State.Frame, State.Windows);
    RestorePile(Index, State.Pile);
}

void _Dravel::GestureEnded()
{
    if (!OnCurveChange || Hook.DragMode == dmNothing || HitCurve < 0 || HitCurve >= Curves->Count)
        return;
    // The snapshot taken at the button-down is the state before the gesture.
    const _Curve* c = CurveAt(HitCurve);
    if (std::equal(c->Points, c->Points + c->PointCount, c->SavedPoints))
        return;
    const TCurveState before = StateOf(HitCurve, true), after = StateOf(HitCurve);
    OnCurveChange(HitCurve, &before, &after);
}

void _Dravel::SnapshotPile(int CurveIndex)
{
    if (CurveIndex >= 0 && CurveIndex < Curves->Count)
        PressPile = PileOf(*CurveAt(CurveIndex));
}

void _Dravel::EndGesture()
{
    GestureEnded();
    ResetHitState();
}

bool _Dravel::GestureChangedDrawing() const
{
    if (Hook.DragMode == dmNothing || HitCurve < 0 || HitCurve >= Curves->Count)
        return false;
    const _Curve* c = CurveAt(HitCurve);
    return !std::equal(c->Points, c->Points + c->PointCount, c->SavedPoints);
}

void _Dravel::CurveAdded()
{
    if (!OnCurveChange || Quiet)
        return;
    const int index = Curves->Count - 1;
    const TCurveState after = StateOf(index);
    OnCurveChange(index, nullptr, &after);
}

void _Dravel::CurveDeleting(int Index)
{
    if (!OnCurveChange || Index < 0 || Index >= Curves->Count)
        return;
    // A drag of the curve that goes ends with it; what it did so far is
    // told first, as a change of its own.
    if (HitCurve == Index)
        GestureEnded();
    const TCurveState before = StateOf(Index);
    OnCurveChange(Index, &before, nullptr);
}

bool _Dravel::Dragging() const { return Hook.DragMode != dmNothing || HitCurve != -1; }
