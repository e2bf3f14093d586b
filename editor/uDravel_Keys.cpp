#include "editor/uDravel.h"

#include "curve/uCurve.h"
#include "platform/vcl_progress.h"

std::vector<int> _Dravel::Selected() const
{
    std::vector<int> out;
    for (int i = 0; i < Curves->Count; ++i)
        if (CurveAt(i)->HandlesShown)
            out.push_back(i);
    return out;
}

std::vector<TCurveRecord> _Dravel::SelectedRecords() const
{
    std::vector<TCurveRecord> out;
    for (int i : Selected())
        out.push_back(RecordOf(i));
    return out;
}

bool _Dravel::DeleteSelected()
{
    const std::vector<int> selected = Selected();
    if (selected.empty() || Dragging())
        return false;
    // From the last to the first, so that each index still names its curve;
    // taken back in reverse, each curve returns to the place it had.
    auto step = std::make_unique<TCompoundStep>();
    for (auto i = selected.rbegin(); i != selected.rend(); ++i) {
        auto gone = std::make_unique<TDeleteStep>();
        gone->Index = *i;
        gone->Before = StateOf(*i);
        gone->CurveWindows = WindowHandlesOf(*CurveAt(*i));
        DeleteCurve(*i);
        step->Steps.push_back(std::move(gone));
    }
    History.Push(std::move(step));
    RedrawAll(Curves);
    Changed();
    return true;
}

bool _Dravel::MoveSelected(int dx, int dy)
{
    const std::vector<int> selected = Selected();
    if (selected.empty() || Dragging() || (dx == 0 && dy == 0))
        return false;
    // The run goes on while its step is the newest and the same curves are
    // selected; anything recorded or taken back since starts a new one.
    const bool goesOn = History.CanUndo() && History.State() == MoveRun.State && MoveRun.Curves == selected;
    std::vector<TCurveState> before;
    for (int i : selected)
        before.push_back(StateOf(i));
    for (int i : selected) {
        CurveAt(i)->Snapshot();
        OffsetFromSnapshot(i, dx, dy);
    }
    auto step = std::make_unique<TCompoundStep>();
    bool moved = false;
    for (std::size_t k = 0; k < selected.size(); ++k) {
        auto change = std::make_unique<TChangeStep>();
        change->Index = selected[k];
        change->Before = goesOn ? MoveRun.Before[k] : before[k];
        change->After = StateOf(selected[k]);
        moved = moved || change->After.Record != before[k].Record;
        step->Steps.push_back(std::move(change));
    }
    // At the edge of the coordinate range nothing moves, and nothing is
    // recorded.
    if (!moved)
        return false;
    if (!goesOn) {
        MoveRun.Curves = selected;
        MoveRun.Before = std::move(before);
    }
    if (goesOn)
        History.ReplaceNewest(std::move(step));
    else
        History.Push(std::move(step));
    MoveRun.State = History.State();
    RedrawAll(Curves);
    Changed();
    return true;
}

bool _Dravel::HideAllWindows()
{
    bool shown = false;
    for (int i = 0; i < Curves->Count; ++i)
        shown = shown || CurveAt(i)->HandlesShown || CurveAt(i)->PointsShown;
    if (!shown)
        return false;
    for (int i = 0; i < Curves->Count; ++i) {
        CurveAt(i)->ShowPointWindows(false);
        CurveAt(i)->ShowHandles(false);
    }
    RedrawAll(Curves);
    return true;
}

bool _Dravel::SelectAll()
{
    if (Curves->Count == 0)
        return false;
    for (int i = 0; i < Curves->Count; ++i) {
        _Curve* c = CurveAt(i);
        if (c->HandlesShown)
            continue;
        c->ShowHandles(true);
        // Hidden handles kept the places they had; shown, they stand on
        // the box as it is now.
        c->LayoutHandles();
    }
    RedrawAll(Curves);
    return true;
}

bool _Dravel::AddRecords(const std::vector<TCurveRecord>& Records, TLongJob* Job)
{
    if (Records.empty() || Dragging())
        return false;
    // Made by the editor's own commands as a load makes them, with one step
    // for them all rather than one per curve. The curves already there are
    // touched only once every new one is made, so that a cancelled job
    // takes away what it made and leaves the rest as it was.
    const int old = Curves->Count;
    auto step = std::make_unique<TCompoundStep>();
    long long made = 0;
    for (const TCurveRecord& r : Records) {
        History.Replaying = true;
        MakeCurveAt(Curves->Count, r);
        History.Replaying = false;
        const int index = Curves->Count - 1;
        SetCurvePoints(index, r.Points);
        _Curve* c = CurveAt(index);
        c->ShowPointWindows(false);
        c->ShowHandles(true);
        c->LayoutHandles();
        auto added = std::make_unique<TAddStep>();
        added->Index = index;
        added->After = StateOf(index);
        added->After.Pile.clear();
        added->CurveWindows = WindowHandlesOf(*c);
        step->Steps.push_back(std::move(added));
        if (Job && !Job->Step(++made)) {
            DropCurvesFrom(old);
            return false;
        }
    }
    if (Job)
        Job->Committed();
    for (int i = 0; i < old; ++i) {
        CurveAt(i)->ShowPointWindows(false);
        CurveAt(i)->ShowHandles(false);
    }
    History.Push(std::move(step));
    RedrawAll(Curves);
    Changed();
    return true;
}
