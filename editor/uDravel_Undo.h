#pragma once

// The editor's undo history: one step per gesture or command that changed
// the drawing, with what is needed to take it back and to do it again.

#include "document/DrawingFile.h"

#include <map>
#include <memory>
#include <vector>

// What a curve's frame looks like while its handles are shown: the box, and
// the turned quadrilateral that the centre handle, when it was the last one
// dragged, draws as well.
struct TCurveFrame {
    TRect Box;
    TPoint Quad[4];
    BYTE ActiveHandle = 255;
};

// Where a window stands and whether it shows.
struct TWindowPlace {
    TPoint At;
    bool Visible = false;
    friend bool operator==(const TWindowPlace&, const TWindowPlace&) = default;
};

// A curve's windows and its shown flags. The drags read the windows' places
// back, a new curve's windows are not centred on its points, and a new
// curve's windows show while its flag says they do not; so a step taken back
// puts each window exactly as it was.
struct TCurveWindows {
    std::vector<TWindowPlace> Points;
    TWindowPlace Handles[9];
    bool PointsShown = false;
    bool HandlesShown = false;
    friend bool operator==(const TCurveWindows&, const TCurveWindows&) = default;
};

// A window of a curve in the panel's pile, and the window right above the
// run of that curve's windows it stands in (none: the run was on top).
struct TPilePlace {
    HWND Window = nullptr;
    HWND Above = nullptr;
};

// A curve as a step puts it back: its points, its frame, its windows and
// where those stand in the panel's pile. Points alone would leave the box
// and the turned outline of a stretch or a turn behind, and the windows
// where the gesture left them. A press raises the pressed curve's windows,
// and a curve made again has new ones on top; a drag off a pile of windows
// takes the one on top, so the pile is put back too.
struct TCurveState {
    TCurveRecord Record;
    TCurveFrame Frame;
    TCurveWindows Windows;
    std::vector<TPilePlace> Pile;
};

class _Dravel;

// One step of the history. Each kind of step knows how to take itself back
// and how to do itself again, so that a new kind of command adds a kind of
// step here and nothing in the editor's undo and redo.
class TUndoStep {
public:
    virtual ~TUndoStep() = default;
    virtual void Undo(_Dravel& Editor) = 0;
    virtual void Redo(_Dravel& Editor) = 0;
    // The list places of the curves the step names, as they stand while
    // the step is done.
    virtual std::vector<int> Places() const = 0;
    unsigned Id = 0;

protected:
    // The editor's own means of putting curves back, which only steps use.
    static void RestoreCurve(_Dravel& Editor, int Index, const TCurveState& State);
    static void RestorePile(_Dravel& Editor, int Index, const std::vector<TPilePlace>& Pile);
    static void MakeCurveAt(_Dravel& Editor, int Index, const TCurveRecord& Record);
    static void DeleteCurve(_Dravel& Editor, int Index);
    // The curve at Index was made again: the history learns its new
    // windows' names in place of the old ones, which Windows then holds.
    static void TakeNewWindows(_Dravel& Editor, int Index, std::vector<HWND>& Windows);
};

// A curve's points, frame and windows changed by a gesture or a command.
class TChangeStep : public TUndoStep {
public:
    int Index = 0;
    TCurveState Before;
    TCurveState After;
    void Undo(_Dravel& Editor) override;
    void Redo(_Dravel& Editor) override;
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
    void Undo(_Dravel& Editor) override;
    void Redo(_Dravel& Editor) override;
    std::vector<int> Places() const override { return { Index }; }
};

// A curve deleted from Index: the curves after it moved down by one.
class TDeleteStep : public TUndoStep {
public:
    int Index = 0;
    TCurveState Before;
    std::vector<HWND> CurveWindows;
    void Undo(_Dravel& Editor) override;
    void Redo(_Dravel& Editor) override;
    std::vector<int> Places() const override { return { Index }; }
};

// Several steps taken back and done again as one: a command that changes
// several curves. They are done in order and taken back in reverse.
class TCompoundStep : public TUndoStep {
public:
    std::vector<std::unique_ptr<TUndoStep>> Steps;
    void Undo(_Dravel& Editor) override;
    void Redo(_Dravel& Editor) override;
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
    // Set while a step is taken back or done again, so that the editor's
    // own commands used for it record nothing.
    bool Replaying = false;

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
