// The editing commands on the selected curves, those whose handles show:
// delete, move, select all, hide every window, and adding curves.

#include "session/Session.h"

#include "curve/uCurve.h"
#include "editor/uDravel.h"
#include "platform/vcl_progress.h"

std::vector<int> TEditingSession::Selected() const
{
    std::vector<int> out;
    for (int i = 0; i < Editor->Curves->Count; ++i)
        if (Editor->CurveAt(i)->HandlesShown)
            out.push_back(i);
    return out;
}

std::vector<TCurveRecord> TEditingSession::SelectedRecords() const
{
    std::vector<TCurveRecord> out;
    for (int i : Selected())
        out.push_back(Editor->RecordOf(i));
    return out;
}

bool TEditingSession::DeleteSelected()
{
    const std::vector<int> selected = Selected();
    if (selected.empty() || Editor->Dragging())
        return false;
    // From the last to the first, so that each index still names its curve;
    // taken back in reverse, each curve returns to the place it had.
    auto step = std::make_unique<TCompoundStep>();
    for (auto i = selected.rbegin(); i != selected.rend(); ++i) {
        auto gone = std::make_unique<TDeleteStep>();
        gone->Index = *i;
        gone->Before = Editor->CurveState(*i);
        gone->CurveWindows = _Dravel::WindowHandlesOf(*Editor->CurveAt(*i));
        Editor->DeleteCurve(*i);
        step->Steps.push_back(std::move(gone));
    }
    History.Push(std::move(step));
    Editor->RedrawAll(Editor->Curves);
    Changed();
    return true;
}

bool TEditingSession::MoveSelected(int dx, int dy)
{
    const std::vector<int> selected = Selected();
    if (selected.empty() || Editor->Dragging() || (dx == 0 && dy == 0))
        return false;
    // The run goes on while its step is the newest and the same curves are
    // selected; anything recorded or taken back since starts a new one.
    const bool goesOn = History.CanUndo() && History.State() == MoveRun.State && MoveRun.Curves == selected;
    std::vector<TCurveState> before;
    for (int i : selected)
        before.push_back(Editor->CurveState(i));
    for (int i : selected) {
        Editor->CurveAt(i)->Snapshot();
        Editor->OffsetFromSnapshot(i, dx, dy);
    }
    auto step = std::make_unique<TCompoundStep>();
    bool moved = false;
    for (std::size_t k = 0; k < selected.size(); ++k) {
        auto change = std::make_unique<TChangeStep>();
        change->Index = selected[k];
        change->Before = goesOn ? MoveRun.Before[k] : before[k];
        change->After = Editor->CurveState(selected[k]);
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
    Editor->RedrawAll(Editor->Curves);
    Changed();
    return true;
}

bool TEditingSession::HideAllWindows()
{
    bool shown = false;
    for (int i = 0; i < Editor->Curves->Count; ++i)
        shown = shown || Editor->CurveAt(i)->HandlesShown || Editor->CurveAt(i)->PointsShown;
    if (!shown)
        return false;
    for (int i = 0; i < Editor->Curves->Count; ++i) {
        Editor->CurveAt(i)->ShowPointWindows(false);
        Editor->CurveAt(i)->ShowHandles(false);
    }
    Editor->RedrawAll(Editor->Curves);
    return true;
}

bool TEditingSession::SelectAll()
{
    if (Editor->Curves->Count == 0)
        return false;
    for (int i = 0; i < Editor->Curves->Count; ++i) {
        _Curve* c = Editor->CurveAt(i);
        if (c->HandlesShown)
            continue;
        c->ShowHandles(true);
        // Hidden handles kept the places they had; shown, they stand on
        // the box as it is now.
        c->LayoutHandles();
    }
    Editor->RedrawAll(Editor->Curves);
    return true;
}

bool TEditingSession::AddRecords(const std::vector<TCurveRecord>& Records, TLongJob* Job)
{
    if (Records.empty() || Editor->Dragging())
        return false;
    // Made by the editor's own commands as a load makes them, with one step
    // for them all rather than one per curve. The curves already there are
    // touched only once every new one is made, so that a cancelled job
    // takes away what it made and leaves the rest as it was.
    const int old = Editor->Curves->Count;
    auto step = std::make_unique<TCompoundStep>();
    long long made = 0;
    for (const TCurveRecord& r : Records) {
        Editor->InsertCurve(Editor->Curves->Count, r);
        const int index = Editor->Curves->Count - 1;
        Editor->SetCurvePoints(index, r.Points);
        _Curve* c = Editor->CurveAt(index);
        c->ShowPointWindows(false);
        c->ShowHandles(true);
        c->LayoutHandles();
        auto added = std::make_unique<TAddStep>();
        added->Index = index;
        added->After = Editor->CurveState(index);
        added->After.Pile.clear();
        added->CurveWindows = _Dravel::WindowHandlesOf(*c);
        step->Steps.push_back(std::move(added));
        if (Job && !Job->Step(++made)) {
            Editor->DropCurvesFrom(old);
            return false;
        }
    }
    if (Job)
        Job->Committed();
    for (int i = 0; i < old; ++i) {
        Editor->CurveAt(i)->ShowPointWindows(false);
        Editor->CurveAt(i)->ShowHandles(false);
    }
    History.Push(std::move(step));
    Editor->RedrawAll(Editor->Curves);
    Changed();
    return true;
}
