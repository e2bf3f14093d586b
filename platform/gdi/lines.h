#pragma once

// Lines and arcs drawn through a device context: the rasteriser's walk on
// the context's target (gdi/lines.cpp). Only the layer's sources include
// this.

#include "gdi/dc.h"

#include <optional>
#include <vector>

namespace platform::detail {

// The area a pen of this width can reach on the context's target, in the
// context's coordinates: the target grown by the width and a little more.
// Null when the context draws on nothing.
std::optional<QRectF> PenReach(DCObject& dc, int penWidth);
void DrawPolyline(DCObject& dc, const std::vector<QPointF>& points, const PenParams& pen, bool continueFromPen);
// Draws the arc of the ellipse in the rectangle (x1, y1)–(x2, y2) from the
// ray through (x3, y3) counter-clockwise to the ray through (x4, y4).
void DrawArc(DCObject& dc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, const PenParams& pen);

} // namespace platform::detail
