#pragma once

// The rasteriser: one-pixel lines with their dash patterns and raster
// operations, wide pens, and the flattening of Beziers and arcs into the
// runs of points that the lines walk. Only the layer's sources include this.

#include "internal.h"

#include <vector>

namespace platform::detail {

struct PenParams {
    QRgb colour;
    TPenStyle style;
    int width;
    TPenMode mode;
};

void DrawPolyline(DCObject& dc, const std::vector<QPointF>& points, const PenParams& pen, bool continueFromPen);
std::vector<QPointF> FlattenBeziers(QPointF start, const TPoint* points, int count);
std::vector<QPointF> FlattenArc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);

} // namespace platform::detail
