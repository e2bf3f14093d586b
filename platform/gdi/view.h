#pragma once

// The views that windows show their drawing through (gdi/view.cpp): a
// window away from home draws what its contexts draw through its view. Only
// the layer's sources include this.

#include "vcl_view.h"
#include "winapi.h"

#include <QPointF>
#include <QRect>

#include <functional>
#include <vector>

class TControl;

namespace platform::detail {

// The window's view, or null while it is at home (every window at first):
// then everything takes the plain path, at no cost.
const TViewMap* WindowView(HWND wnd);
// Whether any window is away from home.
bool AnyWindowView();
// A view at home is forgotten.
void SetWindowView(HWND wnd, const TViewMap& view);

// The pixel of a window placed on a window with a view that stands where
// the view shows the window's place: its centre unless the window's parent
// names another one.
using ViewAnchor = std::function<TPoint(TControl* window)>;
void SetViewAnchor(HWND parent, ViewAnchor anchor);
// Where a child window that was placed at placed (in the parent's drawing
// pixels) shows on the parent's screen pixels; it keeps its size.
QRect PlacedThroughView(const TViewMap& view, HWND parent, TControl* child, const QRect& placed);

// The width of a pen wider than a pixel drawn on a bitmap while a window
// shows its drawing through a view: a bitmap the size of a drawing
// (a curve's hit bitmap) keeps the drawing's pixels, and a wide pen on it
// stands for a band of the screen, so it keeps its width in screen pixels,
// up to MostViewedPen. Other pens keep their width.
constexpr int MostViewedPen = 32;
int BitmapPenWidth(int width);

// The points of a line drawn through the view.
std::vector<QPointF> ThroughView(const TViewMap& view, const std::vector<QPointF>& points);

} // namespace platform::detail
