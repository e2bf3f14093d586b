#pragma once

// The editor's undo history: one step per gesture or command that changed
// the drawing, with what is needed to take it back and to do it again.

#include "editor/uDravel_File.h"

#include <map>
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
    // The frame and the windows with Before and After: points alone would
    // leave the box and the turned outline of a stretch or a turn behind,
    // and the windows where the gesture left them.
    TCurveFrame FrameBefore;
    TCurveFrame FrameAfter;
    TCurveWindows WindowsBefore;
    TCurveWindows WindowsAfter;
    // Add and Delete: the curve's windows, points then handles.
    std::vector<HWND> CurveWindows;
    // Change and Delete: where each of the curve's windows stood in the
    // panel's pile. A press raises the pressed curve's windows, and a curve
    // made again has new ones on top; a drag off a pile of windows takes
    // the one on top, so the pile is put back too.
    std::vector<TPilePlace> PileBefore;
    std::vector<TPilePlace> PileAfter;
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
    // Names the drawing's state: equal values mean the same drawing. With
    // every step undone the drawing is the one the oldest kept step started
    // from, which is no longer the first drawing once steps were let go.
    unsigned State() const { return Done.empty() ? Base : Done.back().Id; }

    std::vector<TUndoStep> Done;
    std::vector<TUndoStep> Undone;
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
