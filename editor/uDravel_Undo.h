#pragma once

// The editor's undo history: one step per gesture or command that changed
// the drawing, with what is needed to take it back and to do it again.

#include "editor/uDravel_File.h"

#include <vector>

struct TUndoStep {
    enum TAction { Change, Add, Delete };
    TAction Action = Change;
    // The curve's place in the list: before an Add is undone or after a
    // Delete is undone, the curve stands there.
    int Index = 0;
    // Change: the points before and after. Add: After is the new curve.
    // Delete: Before is the curve that went.
    TCurveRecord Before;
    TCurveRecord After;
    unsigned Id = 0;
};

class TUndoHistory {
public:
    // Old steps are let go beyond this, so that a long session keeps a
    // bounded history.
    static constexpr std::size_t MaxSteps = 10000;

    void Push(TUndoStep step);
    void Clear();
    bool CanUndo() const { return !Done.empty(); }
    bool CanRedo() const { return !Undone.empty(); }
    // Names the drawing's state: equal values mean the same drawing.
    unsigned State() const { return Done.empty() ? 0 : Done.back().Id; }

    std::vector<TUndoStep> Done;
    std::vector<TUndoStep> Undone;
    // Set while a step is taken back or done again, so that the editor's
    // own commands used for it record nothing.
    bool Replaying = false;

private:
    unsigned NextId = 1;
};
