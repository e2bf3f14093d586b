#include "session/History.h"
#include "session/Session.h"

#include "editor/uDravel.h"

#include <algorithm>

void TUndoHistory::Push(std::unique_ptr<TUndoStep> step)
{
    step->Id = NextId++;
    Done.push_back(std::move(step));
    if (Done.size() > MaxSteps) {
        Base = Done.front()->Id;
        Done.erase(Done.begin());
    }
    Undone.clear();
}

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

void TUndoStep::PutBack(_Dravel& Editor, const TUndoHistory& History, int Index, const TCurveState& State)
{
    // Windows made again since the step was taken are found by the names of
    // those they replaced.
    TCurveState named = State;
    for (TPilePlace& place : named.Pile) {
        place.Window = History.Current(place.Window);
        place.Above = History.Current(place.Above);
    }
    Editor.PutCurveState(Index, named);
}

void TUndoStep::TakeNewWindows(_Dravel& Editor, TUndoHistory& History, int Index, std::vector<HWND>& Windows)
{
    std::vector<HWND> made = _Dravel::WindowHandlesOf(*Editor.CurveAt(Index));
    History.Rename(Windows, made);
    Windows = std::move(made);
}

void TChangeStep::Undo(_Dravel& Editor, TUndoHistory& History) { PutBack(Editor, History, Index, Before); }

void TChangeStep::Redo(_Dravel& Editor, TUndoHistory& History) { PutBack(Editor, History, Index, After); }

void TAddStep::Undo(_Dravel& Editor, TUndoHistory&) { Editor.DeleteCurve(Index); }

void TAddStep::Redo(_Dravel& Editor, TUndoHistory& History)
{
    Editor.InsertCurve(Index, After.Record);
    PutBack(Editor, History, Index, After);
    // Made at the end of the list, its windows are on top, as the Add made
    // them.
    TakeNewWindows(Editor, History, Index, CurveWindows);
}

void TDeleteStep::Undo(_Dravel& Editor, TUndoHistory& History)
{
    Editor.InsertCurve(Index, Before.Record);
    TakeNewWindows(Editor, History, Index, CurveWindows);
    PutBack(Editor, History, Index, Before);
}

void TDeleteStep::Redo(_Dravel& Editor, TUndoHistory&) { Editor.DeleteCurve(Index); }

void TCompoundStep::Undo(_Dravel& Editor, TUndoHistory& History)
{
    for (auto s = Steps.rbegin(); s != Steps.rend(); ++s)
        (*s)->Undo(Editor, History);
}

void TCompoundStep::Redo(_Dravel& Editor, TUndoHistory& History)
{
    for (auto& s : Steps)
        s->Redo(Editor, History);
}

std::vector<int> TCompoundStep::Places() const
{
    std::vector<int> out;
    for (const auto& s : Steps)
        for (int i : s->Places())
            out.push_back(i);
    return out;
}

bool TEditingSession::Undo()
{
    if (!History.CanUndo() || Editor->Dragging())
        return false;
    std::unique_ptr<TUndoStep> step = std::move(History.Done.back());
    History.Done.pop_back();
    step->Undo(*Editor, History);
    History.Undone.push_back(std::move(step));
    Editor->RedrawAll(Editor->Curves);
    Changed();
    return true;
}

bool TEditingSession::Redo()
{
    if (!History.CanRedo() || Editor->Dragging())
        return false;
    std::unique_ptr<TUndoStep> step = std::move(History.Undone.back());
    History.Undone.pop_back();
    step->Redo(*Editor, History);
    // The step keeps its id, so a drawing brought back to a saved state
    // reads as saved again.
    History.Done.push_back(std::move(step));
    Editor->RedrawAll(Editor->Curves);
    Changed();
    return true;
}

void TEditingSession::CurveChanged(int Index, const TCurveState* Before, const TCurveState* After)
{
    std::unique_ptr<TUndoStep> recorded;
    if (Before && After) {
        // A gesture: the editor's snapshot at the button-down is the state
        // before it.
        auto step = std::make_unique<TChangeStep>();
        step->Index = Index;
        step->Before = *Before;
        step->After = *After;
        recorded = std::move(step);
    } else if (After) {
        auto step = std::make_unique<TAddStep>();
        step->Index = Index;
        step->After = *After;
        step->After.Pile.clear();
        step->CurveWindows = _Dravel::WindowHandlesOf(*Editor->CurveAt(Index));
        recorded = std::move(step);
    } else if (Before) {
        // Told before the curve goes; a drag of it was told as a step of
        // its own first, taken back after the Delete is.
        auto step = std::make_unique<TDeleteStep>();
        step->Index = Index;
        step->Before = *Before;
        step->CurveWindows = _Dravel::WindowHandlesOf(*Editor->CurveAt(Index));
        recorded = std::move(step);
    } else
        return;
    History.Push(std::move(recorded));
    Changed();
}
