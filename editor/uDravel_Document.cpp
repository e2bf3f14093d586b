#include "editor/uDravel.h"

#include "curve/uCurve.h"
#include "handles/uPointerForm.h"
#include "platform/vcl_progress.h"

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
    // behind the one of its own placed just before. Windows made again
    // since are found by the names of those they replaced.
    const std::vector<HWND> own = WindowHandlesOf(*CurveAt(Index));
    const std::set<HWND> mine(own.begin(), own.end());
    HWND previous = nullptr;
    HWND previousAbove = nullptr;
    for (const TPilePlace& place : Pile) {
        const HWND window = History.Current(place.Window);
        if (!mine.count(window))
            continue;
        const UINT flags = SWP_NOMOVE | SWP_NOSIZE;
        const bool sameRun = previous && place.Above == previousAbove;
        // SetWindowPos refuses a window above the run that has gone since;
        // the run then follows the one put back before it, or goes on top.
        if (sameRun || !place.Above || !SetWindowPos(window, History.Current(place.Above), 0, 0, 0, 0, flags))
            SetWindowPos(window, previous && (sameRun || place.Above) ? previous : HWND_TOP, 0, 0, 0, 0, flags);
        previous = window;
        previousAbove = place.Above;
    }
}

void _Dravel::MakeCurveAt(int Index, const TCurveRecord& Record)
{
    if (Record.Kind == 2)
        AddBezier(static_cast<int>(Record.Points.size()) / 3);
    else
        AddCurve(Record.Kind);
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

bool _Dravel::LoadRecords(const std::vector<TCurveRecord>& Records, TLongJob* Job)
{
    // A drag on a curve that is about to go ends here.
    ResetHitState();
    // The new curves are made after the old ones, which are not touched
    // until every new one is made: a load cancelled or out of memory half
    // way takes away only what it made.
    const int old = Curves->Count;
    History.Replaying = true;
    try {
        long long made = 0;
        for (const TCurveRecord& r : Records) {
            MakeCurveAt(Curves->Count, r);
            SetCurvePoints(Curves->Count - 1, r.Points);
            // The drawing is what the user opened it to see: every window
            // is hidden as after a double click, and a press on a curve's
            // line shows its own.
            CurveAt(Curves->Count - 1)->ShowPointWindows(false);
            CurveAt(Curves->Count - 1)->ShowHandles(false);
            if (Job && !Job->Step(++made)) {
                DropCurvesFrom(old);
                History.Replaying = false;
                return false;
            }
        }
    } catch (...) {
        DropCurvesFrom(old);
        History.Replaying = false;
        throw;
    }
    if (Job)
        Job->Committed();
    for (int i = 0; i < old; ++i)
        DeleteCurve(0);
    History.Replaying = false;
    History.Clear();
    RedrawAll(Curves);
    Changed();
    return true;
}

void _Dravel::Changed()
{
    if (OnChange)
        OnChange(this);
}
