#pragma once

// The view a drawing panel shows its drawing through: how far it is zoomed
// and scrolled. The program starts at home (100 %, not scrolled), where the
// panel's pixels are the drawing's. Away from home the layer draws what is
// drawn on the panel through the view and hands the mouse positions back in
// the drawing's pixels, so that the code drawing and dragging never knows.

#include "winapi.h"

#include <functional>

class TControl;
class TWinControl;

// Maps the drawing's pixels to the panel's screen pixels and back. A drawing
// pixel covers a block of Scale screen pixels; a screen pixel shows the
// drawing pixel under its centre, and a drawing pixel is drawn at the
// screen pixel at its centre, so that the two maps undo each other when
// zoomed in and lines stay one screen pixel wide.
class TViewMap {
public:
    static constexpr double MinScale = 1.0 / 32;
    static constexpr double MaxScale = 32;

    TViewMap() = default;
    // The scale is held to the range above.
    TViewMap(double Scale, int ScrollX, int ScrollY);

    double Scale() const { return FScale; }
    // How far the panel's top-left corner lies from the drawing's origin,
    // in screen pixels.
    int ScrollX() const { return FScrollX; }
    int ScrollY() const { return FScrollY; }
    bool IsHome() const { return FScale == 1 && FScrollX == 0 && FScrollY == 0; }
    bool operator==(const TViewMap&) const = default;

    TPoint ToScreen(TPoint Drawing) const;
    TPoint ToDrawing(TPoint Screen) const;
    // The same maps on one axis, for coordinates that may lie far out.
    long long ScreenX(double X) const;
    long long ScreenY(double Y) const;

    // The view at another scale that keeps the drawing under the screen
    // pixel At where it is.
    TViewMap ZoomedAbout(double NewScale, TPoint At) const;
    TViewMap Scrolled(int Dx, int Dy) const;
    // The view that shows the drawing's rectangle (right and bottom
    // excluded) whole and centred in a panel of Width by Height pixels, with
    // Margin pixels free around it; home for an empty rectangle.
    static TViewMap Fitting(const TRect& Drawing, int Width, int Height, int Margin);
    // The zoom levels are the powers of the cube root of 2 (about 1.26x a
    // step) from MinScale to MaxScale, so that 2x, 4x and 1/4 are among
    // them. Steps levels up (or down, when negative) from Scale; a scale
    // between two levels goes to the next one in that direction.
    static double StepScale(double Scale, int Steps);

private:
    double FScale = 1;
    int FScrollX = 0;
    int FScrollY = 0;
};

// The panel's view; every panel starts at home. Setting it moves the
// windows the panel holds and leaves the panel's pixels to be drawn again
// (the caller redraws the drawing).
void SetPanelView(TWinControl* Panel, const TViewMap& View);
TViewMap PanelView(TWinControl* Panel);

// Which pixel of a window on the panel stands where the view shows the
// window's place (its centre when no function is set, or for a null one):
// zoomed, a window keeps its size, so the pixel that marks its place must
// be named.
void SetViewAnchors(TWinControl* Panel, std::function<TPoint(TControl* Window)> Anchor);

// While the panel is away from home it shows thin scroll bars over its
// right and bottom edges, which take no room from it; they span the
// drawing's extents (in its pixels, right and bottom excluded) and what
// the panel shows.
void SetViewExtents(TWinControl* Panel, const TRect& Extents);

// Turns of the wheel and drags with the middle button over the panel or a
// window on it, in the panel's screen pixels, for the program to zoom and
// scroll with. They reach the mouse hook as before as well.
struct TViewGesture {
    enum TKind { Wheel, PanStart, PanMove, PanEnd } Kind = Wheel;
    TPoint At;
    // The wheel's turn in eighths of a degree (120 a notch), each way.
    int WheelX = 0;
    int WheelY = 0;
    bool Ctrl = false;
    bool Shift = false;
};
// While a handler is set the pointer shows a hand during a middle-button
// drag over the panel.
void SetViewGestures(TWinControl* Panel, std::function<void(const TViewGesture&)> Handler);
