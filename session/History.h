#pragma once

// The session's undo history: one step per gesture or command that changed
// the drawing, with what is needed to take it back and to do it again. The
// steps put curves back through the editor's narrow interface: a curve's
// state taken and put back, a curve made or removed at a list place.

#include "editor/CurveState.h"

#include <map>
#include <memory>
#include <vector>

class _Dravel;
class TUndoHistory;

// One step of the history. Each kind of step knows how to take itself back
// and how to do itself again, so that a new kind of command adds a kind of
// step here and nothing in the editor's undo and redo.
class TUndoStep {
public:
    virtual ~TUndoStep() = default;
    virtual void Undo(_Dravel& Editor, TUndoHistory& History) = 0;
    virtual void Redo(_Dravel& Editor, TUndoHistory& History) = 0;
    // The list places of the curves the step names, as they stand while
    // the step is done.
    virtual std::vector<int> Places() const = 0;
    unsigned Id = 0;

protected:
    // Puts the curve at Index back as State holds it, its pile named by the
    // windows that stand there now.
    static void PutBack(_Dravel& Editor, const TUndoHistory& History, int Index, const TCurveState& State);
    // The curve at Index was made again: the history learns its new
    // windows' names in place of the old ones, which Windows then holds.
    static void TakeNewWindows(_Dravel& Editor, TUndoHistory& History, int Index, std::vector<HWND>& Windows);
};

// A curve's points, frame and windows changed by a gesture or a command.
class TChangeStep : public TUndoStep {
public:
    int Index = 0;
    TCurveState Before;
    TCurveState After;
    void Undo(_Dravel& Editor, TUndoHistory& History) override;
    void Redo(_Dravel& Editor, TUndoHistory& History) override;
    std::vector<int> Places() const override { return { Index }; }
};

// A curve made, standing at Index once made. Its pile is the one a new
// curve has, on top.
class TAddStep : public TUndoStep {
public:
    int Index = 0;
    TCurveState After;
    // The curve's windows, points then handles.
    std::vector<HWND> CurveWindows;
    void Undo(_Dravel& Editor, TUndoHistory& History) override;
    void Redo(_Dravel& Editor, TUndoHistory& History) override;
    std::vector<int> Places() const override { return { Index }; }
};

// A curve deleted from Index: the curves after it moved down by one.
class TDeleteStep : public TUndoStep {
public:
    int Index = 0;
    TCurveState Before;
    std::vector<HWND> CurveWindows;
    void Undo(_Dravel& Editor, TUndoHistory& History) override;
    void Redo(_Dravel& Editor, TUndoHistory& History) override;
    std::vector<int> Places() const override { return { Index }; }
};

// Several steps taken back and done again as one: a command that changes
// several curves. They are done in order and taken back in reverse.
class TCompoundStep : public TUndoStep {
public:
    std::vector<std::unique_ptr<TUndoStep>> Steps;
    void Undo(_Dravel& Editor, TUndoHistory& History) override;
    void Redo(_Dravel& Editor, TUndoHistory& History) override;
    std::vector<int> Places() const override;
};

class TUndoHistory {
public:
    // Old steps are let go beyond this, so that a long session keeps a
    // bounded history.
    static constexpr std::size_t MaxSteps = 10000;

    void Push(std::unique_ptr<TUndoStep> step);
    // Puts step in place of the newest one, under a new state: a command
    // that grows its own last step, such as a run of arrow moves.
    void ReplaceNewest(std::unique_ptr<TUndoStep> step);
    void Clear();
    bool CanUndo() const { return !Done.empty(); }
    bool CanRedo() const { return !Undone.empty(); }
    // Names the drawing's state: equal values mean the same drawing. With
    // every step undone the drawing is the one the oldest kept step started
    // from, which is no longer the first drawing once steps were let go.
    unsigned State() const { return Done.empty() ? Base : Done.back()->Id; }

    std::vector<std::unique_ptr<TUndoStep>> Done;
    std::vector<std::unique_ptr<TUndoStep>> Undone;

    // A curve made again has new windows; the steps still name the old
    // ones, so each name leads on to the window that took its place.
    void Rename(const std::vector<HWND>& Old, const std::vector<HWND>& New);
    HWND Current(HWND Window) const;

private:
    unsigned NextId = 1;
    // The state of the newest step let go; 0 while none was.
    unsigned Base = 0;
    std::map<HWND, HWND> Renamed;
};
