#include "editor/uDravel.h"

#include "curve/uCurve.h"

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
}

void _Dravel::NoteGestureEnd()
{
    if (History.Replaying || DravelHook::DragMode == 0 || HitCurve < 0 || HitCurve >= Curves->Count)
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
    step.FrameBefore.Box = c->SavedBox;
    step.FrameAfter.Box = c->Box;
    for (int i = 0; i < 4; ++i) {
        step.FrameBefore.Quad[i] = c->SavedQuad[i];
        step.FrameAfter.Quad[i] = c->Quad[i];
    }
    step.FrameBefore.ActiveHandle = c->SavedActiveHandle;
    step.FrameAfter.ActiveHandle = c->ActiveHandle;
    History.Push(std::move(step));
    Changed();
}

void _Dravel::NoteAdded()
{
    if (History.Replaying)
        return;
    TUndoStep step;
    step.Action = TUndoStep::Add;
    step.Index = Curves->Count - 1;
    step.After = RecordOf(step.Index);
    History.Push(std::move(step));
    Changed();
}

void _Dravel::NoteDeleting()
{
    if (History.Replaying || Curves->Count == 0)
        return;
    TUndoStep step;
    step.Action = TUndoStep::Delete;
    step.Index = 0;
    step.Before = RecordOf(0);
    History.Push(std::move(step));
    Changed();
}

namespace {

// True while the left button holds a drag: a step taken back then would
// pull the curve from under it.
bool Dragging(const _Dravel& editor) { return DravelHook::DragMode != 0 || editor.HitCurve != -1; }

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
        SetCurvePoints(step.Index, step.Before.Points);
        SetCurveFrame(step.Index, step.FrameBefore);
        break;
    case TUndoStep::Add:
        delete CurveAt(step.Index);
        Curves->Delete(step.Index);
        break;
    case TUndoStep::Delete:
        InsertCurve(step.Index, step.Before);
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
        SetCurvePoints(step.Index, step.After.Points);
        SetCurveFrame(step.Index, step.FrameAfter);
        break;
    case TUndoStep::Add:
        InsertCurve(step.Index, step.After);
        break;
    case TUndoStep::Delete:
        delete CurveAt(step.Index);
        Curves->Delete(step.Index);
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
