/*
 * Keeps the editor's undo history and records gestures and commands into it. The Note functions
 * build a step from a curve's state and push it. Undo and Redo move a step between Done and Undone
 * and let it replay itself through the editor's own curve functions, with Replaying set so that
 * the Note functions record nothing meanwhile. A step names its curve by list place, which fits
 * only while the steps after it are undone, so steps must run in strict stack order.
 */
#include "editor/uDravel.h"

#include "curve/uCurve.h"

#include <algorithm>

void TUndoHistory::Push(std::unique_ptr<TUndoStep> step)
{
    step->Id = NextId++;
    Done.push_back(std::move(step));
    // Once 10000 steps are held, the next push drops the oldest. If that one had id 1, Base
    // becomes 1, and undoing all the rest makes State() read 1, the state the dropped step led to.
    if (Done.size() > MaxSteps) {
        Base = Done.front()->Id;
        Done.erase(Done.begin());
    }
    Undone.clear();
}

// The replacement gets a fresh id through Push, so a state noted under the old id no longer
// matches. With nothing done yet this is a plain Push.
void TUndoHistory::ReplaceNewest(std::unique_ptr<TUndoStep> step)
{
    if (!Done.empty())
        Done.pop_back();
    Push(std::move(step));
}

void TUndoHistory::Clear()
{
    Done.clear();
    Undone.clear();
    // NextId is not reset, so later steps do not reuse the ids of the steps dropped here.
    Base = 0;
    Renamed.clear();
}

void TUndoHistory::Rename(const std::vector<HWND>& Old, const std::vector<HWND>& New)
{
    for (std::size_t i = 0; i < Old.size() && i < New.size(); ++i)
        Renamed[Old[i]] = New[i];
}

// Follows the renames to their end: after A became B and B became C, A gives C. A window that was
// not renamed comes back unchanged.
HWND TUndoHistory::Current(HWND Window) const
{
    // Handles are never used twice, so the chain ends.
    for (auto r = Renamed.find(Window); r != Renamed.end(); r = Renamed.find(Window))
        Window = r->second;
    return Window;
}

void TUndoStep::RestoreCurve(_Dravel& Editor, int Index, const TCurveState& State)
{
    Editor.RestoreCurve(Index, State.Record.Points, State.Frame, State.Windows);
}

void TUndoStep::RestorePile(_Dravel& Editor, int Index, const std::vector<TPilePlace>& Pile) { Editor.RestorePile(Index, Pile); }

void TUndoStep::MakeCurveAt(_Dravel& Editor, int Index, const TCurveRecord& Record) { Editor.MakeCurveAt(Index, Record); }

void TUndoStep::DeleteCurve(_Dravel& Editor, int Index) { Editor.DeleteCurve(Index); }

void TUndoStep::TakeNewWindows(_Dravel& Editor, int Index, std::vector<HWND>& Windows)
{
    std::vector<HWND> made = _Dravel::WindowHandlesOf(*Editor.CurveAt(Index));
    // Rename pairs old and new by position and needs the old names, so it runs before Windows is
    // overwritten.
    Editor.History.Rename(Windows, made);
    Windows = std::move(made);
}

void TChangeStep::Undo(_Dravel& Editor)
{
    RestoreCurve(Editor, Index, Before);
    RestorePile(Editor, Index, Before.Pile);
}

void TChangeStep::Redo(_Dravel& Editor)
{
    RestoreCurve(Editor, Index, After);
    RestorePile(Editor, Index, After.Pile);
}

void TAddStep::Undo(_Dravel& Editor) { DeleteCurve(Editor, Index); }

void TAddStep::Redo(_Dravel& Editor)
{
    // RestoreCurve only fills points and windows that exist, so the curve is made first.
    MakeCurveAt(Editor, Index, After.Record);
    RestoreCurve(Editor, Index, After);
    // Made at the end of the list, its windows are on top, as the Add made
    // them.
    TakeNewWindows(Editor, Index, CurveWindows);
}

void TDeleteStep::Undo(_Dravel& Editor)
{
    MakeCurveAt(Editor, Index, Before.Record);
    RestoreCurve(Editor, Index, Before);
    TakeNewWindows(Editor, Index, CurveWindows);
    RestorePile(Editor, Index, Before.Pile);
}

void TDeleteStep::Redo(_Dravel& Editor) { DeleteCurve(Editor, Index); }

void TCompoundStep::Undo(_Dravel& Editor)
{
    // A later step's list place counts on the earlier steps being done, hence the reverse order.
    for (auto s = Steps.rbegin(); s != Steps.rend(); ++s)
        (*s)->Undo(Editor);
}

void TCompoundStep::Redo(_Dravel& Editor)
{
    for (auto& s : Steps)
        s->Redo(Editor);
}

std::vector<int> TCompoundStep::Places() const
{
    std::vector<int> out;
    for (const auto& s : Steps)
        for (int i : s->Places())
            out.push_back(i);
    return out;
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

void _Dravel::NoteGestureEnd()
{
    if (History.Replaying || Hook.DragMode == dmNothing || HitCurve < 0 || HitCurve >= Curves->Count)
        return;
    // The snapshot taken at the button-down is the state before the gesture.
    const _Curve* c = CurveAt(HitCurve);
    // Only points are compared, so a drag that returns to its start leaves no step.
    if (std::equal(c->Points, c->Points + c->PointCount, c->SavedPoints))
        return;
    auto step = std::make_unique<TChangeStep>();
    step->Index = HitCurve;
    step->Before = StateOf(HitCurve, true);
    step->After = StateOf(HitCurve);
    History.Push(std::move(step));
    Changed();
}

void _Dravel::NotePressed(int CurveIndex)
{
    if (CurveIndex >= 0 && CurveIndex < Curves->Count)
        PressPile = PileOf(*CurveAt(CurveIndex));
}

void _Dravel::EndGesture()
{
    // Must come before the reset, because it reads the hit curve and the drag mode.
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
    auto step = std::make_unique<TAddStep>();
    step->Index = Curves->Count - 1;
    step->After = StateOf(step->Index);
    step->After.Pile.clear();
    step->CurveWindows = WindowHandlesOf(*CurveAt(step->Index));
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
    auto step = std::make_unique<TDeleteStep>();
    step->Index = 0;
    // Read before the curve goes; afterwards place 0 belongs to the next curve or to none.
    step->Before = StateOf(0);
    step->CurveWindows = WindowHandlesOf(*CurveAt(0));
    History.Push(std::move(step));
    Changed();
}

bool _Dravel::Dragging() const { return Hook.DragMode != dmNothing || HitCurve != -1; }

bool _Dravel::Undo()
{
    if (!History.CanUndo() || Dragging())
        return false;
    std::unique_ptr<TUndoStep> step = std::move(History.Done.back());
    History.Done.pop_back();
    History.Replaying = true;
    step->Undo(*this);
    History.Replaying = false;
    // Put back directly, since Push would clear Undone and change the id.
    History.Undone.push_back(std::move(step));
    RedrawAll(Curves);
    Changed();
    return true;
}

bool _Dravel::Redo()
{
    if (!History.CanRedo() || Dragging())
        return false;
    std::unique_ptr<TUndoStep> step = std::move(History.Undone.back());
    History.Undone.pop_back();
    History.Replaying = true;
    step->Redo(*this);
    History.Replaying = false;
    // The step keeps its id, so a drawing brought back to a saved state
    // reads as saved again.
    History.Done.push_back(std::move(step));
    RedrawAll(Curves);
    Changed();
    return true;
}
