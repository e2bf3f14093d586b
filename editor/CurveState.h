#pragma once

// A curve as the editor hands it to an editing session and takes it back:
// its points, its frame, its windows and where they stand in the panel's
// pile.

#include "platform/winapi.h"

#include "document/DrawingFile.h"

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
