#include "editor/uDravel.h"

#include "curve/uCurve.h"

#include <algorithm>

void TUndoHistory::Push(TUndoStep step)
{
    step.Id = NextId++;
    Done.push_back(std::move(step));
    if (Done.size() > MaxSteps) {
        Base = Done.front().Id;
        Done.erase(Done.begin());
    }
    Undone.clear();
}

void TUndoHistory::Clear()
{
    Done.clear();
    Undone.clear();
    Base = 0;
    Renamed.clear();
}

void TUndoHistory::Rename(const std::vector<HWND>& Old, const std::vector<HWND>& New)
{
    for (std::size_t i = 0; i < Old.size() && i < New.size(); ++i)
        Renamed[Old[i]] = New[i];
}

HWND TUndoHistory::Current(HWND Window) const
{
    // Handles are never used twice, so the chain ends.
    for (auto r = Renamed.find(Window); r != Renamed.end(); r = Renamed.find(Window))
        Window = r->second;
    return Window;
}

void _Dravel::NoteGestureEnd()
{
    if (History.Replaying || Hook.DragMode == dmNothing || HitCurve < 0 || HitCurve >= Curves->Count)
        return;
    // The snapshot taken at the button-down is the state before the gesture.
    const _Curve* c = CurveAt(HitCurve);
    TUndoStep step;
    step.Action = TUndoStep::Change;
    step.Index = HitCurve;
    step.After = RecordOf(HitCurve);
    step.Before = step.After;
    step.Before.Points.assign(c->SavedPoints, c->SavedPoints + c->PointCount);
    if (step.Before == step.After)
        return;
    step.FrameBefore = FrameOf(*c, true);
    step.FrameAfter = FrameOf(*c);
    step.WindowsBefore = WindowsOf(*c, true);
    step.WindowsAfter = WindowsOf(*c);
    step.PileBefore = PressPile;
    step.PileAfter = PileOf(*c);
    History.Push(std::move(step));
    Changed();
}

void _Dravel::TakeNewWindows(TUndoStep& Step)
{
    std::vector<HWND> made = WindowHandlesOf(*CurveAt(Step.Index));
    History.Rename(Step.CurveWindows, made);
    Step.CurveWindows = std::move(made);
}

void _Dravel::NotePressed(int CurveIndex)
{
    if (CurveIndex >= 0 && CurveIndex < Curves->Count)
        PressPile = PileOf(*CurveAt(CurveIndex));
}

void _Dravel::EndGesture()
{
    NoteGestureEnd();
    ResetHitState();
}

bool _Dravel::GestureChangedDrawing() const
{
    if (Hook.DragMode == dmNothing || HitCurve < 0 || HitCurve >= Curves->Count)
        return false;
    const _Curve* c = CurveAt(HitCurve);
    return !std::equal(c->Points, c->Points + c->PointCount, c->SavedPoints);
}

void _Dravel::NoteAdded()
{
    if (History.Replaying)
        return;
    TUndoStep step;
    step.Action = TUndoStep::Add;
    step.Index = Curves->Count - 1;
    step.After = RecordOf(step.Index);
    step.FrameAfter = FrameOf(*CurveAt(step.Index));
    step.WindowsAfter = WindowsOf(*CurveAt(step.Index));
    step.CurveWindows = WindowHandlesOf(*CurveAt(step.Index));
    History.Push(std::move(step));
    Changed();
}

void _Dravel::NoteDeleting()
{
    if (History.Replaying || Curves->Count == 0)
        return;
    // A drag of the curve that goes ends with it; what it did so far is a
    // step of its own, taken back after the Delete is.
    if (HitCurve == 0)
        NoteGestureEnd();
    TUndoStep step;
    step.Action = TUndoStep::Delete;
    step.Index = 0;
    step.Before = RecordOf(0);
    step.FrameBefore = FrameOf(*CurveAt(0));
    step.WindowsBefore = WindowsOf(*CurveAt(0));
    step.CurveWindows = WindowHandlesOf(*CurveAt(0));
    step.PileBefore = PileOf(*CurveAt(0));
    History.Push(std::move(step));
    Changed();
}

namespace {

// True while the left button holds a drag: a step taken back then would
// pull the curve from under it.
bool Dragging(const _Dravel& editor) { return editor.Hook.DragMode != dmNothing || editor.HitCurve != -1; }

} // namespace

bool _Dravel::Undo()
{
    if (!History.CanUndo() || Dragging(*this))
        return false;
    TUndoStep step = std::move(History.Done.back());
    History.Done.pop_back();
    History.Replaying = true;
    switch (step.Action) {
    case TUndoStep::Change:
        RestoreCurve(step.Index, step.Before.Points, step.FrameBefore, step.WindowsBefore);
        RestorePile(step.Index, step.PileBefore);
        break;
    case TUndoStep::Add:
        DeleteCurve(step.Index);
        break;
    case TUndoStep::Delete:
        MakeCurveAt(step.Index, step.Before);
        RestoreCurve(step.Index, step.Before.Points, step.FrameBefore, step.WindowsBefore);
        TakeNewWindows(step);
        RestorePile(step.Index, step.PileBefore);
        break;
    }
    History.Replaying = false;
    History.Undone.push_back(std::move(step));
    RedrawAll(Curves);
    Changed();
    return true;
}

bool _Dravel::Redo()
{
    if (!History.CanRedo() || Dragging(*this))
        return false;
    TUndoStep step = std::move(History.Undone.back());
    History.Undone.pop_back();
    History.Replaying = true;
    switch (step.Action) {
    case TUndoStep::Change:
        RestoreCurve(step.Index, step.After.Points, step.FrameAfter, step.WindowsAfter);
        RestorePile(step.Index, step.PileAfter);
        break;
    case TUndoStep::Add:
        MakeCurveAt(step.Index, step.After);
        RestoreCurve(step.Index, step.After.Points, step.FrameAfter, step.WindowsAfter);
        // Made at the end of the list, its windows are on top, as the Add
        // made them.
        TakeNewWindows(step);
        break;
    case TUndoStep::Delete:
        DeleteCurve(step.Index);
        break;
    }
    History.Replaying = false;
    // The step keeps its id, so a drawing brought back to a saved state
    // reads as saved again.
    History.Done.push_back(std::move(step));
    RedrawAll(Curves);
    Changed();
    return true;
}
