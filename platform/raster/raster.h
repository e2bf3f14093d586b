#pragma once

// The rasteriser: one-pixel lines with their dash patterns and raster
// operations, wide pens, and the flattening of Beziers and arcs into the
// runs of points that the lines walk. Only the layer's sources include this.
// It knows pixels only: it is handed an image, where the image's top-left
// pixel stands and the rectangle it may write in (WriteLimit), and it says
// which pixels it touched; device contexts and windows are gdi/'s and
// window/'s.
//
// Drawing is bounded: every line is clipped to its target before it is
// walked, so its cost follows the pixels it can reach, never how far off
// the target its ends lie. The clipped walk puts each pixel exactly where the
// plain walk from end to end would.

#include "vcl.h"
#include "winapi.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>

#include <cstdint>
#include <optional>
#include <vector>

namespace platform::detail {

// A pen as the drawing code sees it.
struct PenParams {
    QRgb colour;
    TPenStyle style;
    int width;
    TPenMode mode;
};

// A flattened line, arc or Bezier chain and the box of its points.
struct FlatPath {
    std::vector<QPointF> points;
    QRect bounds;
    // How far the dash phase runs along the points, once worked out.
    mutable int phaseAdvance = -1;
};

// The dash phase after a run of points drawn from the given phase, which is
// what drawing it leaves in the context, on a target or off it.
int PhaseAfter(const FlatPath& path, int phase);
// Moves the phase on along the run, drawing nothing: joined lines keep
// their dash phase where there is nothing to draw on.
void AdvancePhase(const std::vector<QPointF>& points, int& phase);
// Draws the run of points on image, whose top-left pixel stands at origin
// in the points' coordinates. An opaque background's colour fills the gaps
// of a styled one-pixel pen (gap); the phase runs on along the run. Returns
// the rectangle of the image that may have changed.
QRect StrokeRun(
    QImage& image, QPoint origin, const std::vector<QPointF>& points, const PenParams& pen, std::optional<QRgb> gap, int& phase);
// Flattens a poly-Bezier run into points for the line walk. Pieces whose
// control points lie wholly outside reach collapse to their end point, so
// the count of points does not grow with what is off the target.
std::vector<QPointF> FlattenBeziers(QPointF start, const TPoint* points, int count, const std::optional<QRectF>& reach);
// The arc of the ellipse in the rectangle (x1, y1)–(x2, y2) from the ray
// through (x3, y3) counter-clockwise to the ray through (x4, y4), as points,
// for paths.
std::vector<QPointF> FlattenArc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);

// The ellipse of an arc call and the part of it the arc covers: the ellipse
// fills the rectangle without its right and bottom edges, and the arc runs
// counter-clockwise from where the ray from the centre through the start
// point meets it to where the ray through the end point does. Angles are
// polar angles about the centre as the user sees them, y pointing up; a
// ray's angle is also the polar angle of the point where it meets the
// ellipse.
struct ArcShape {
    long double cx, cy, rx, ry;
    long double startX, startY; // the start ray's direction, y pointing up
    long double start, sweep; // sweep in (0, 2π]; 2π when both rays agree
    ArcShape(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    // How far counter-clockwise from the start a point lies, in [0, 2π).
    long double Along(long double x, long double y) const;
    bool Covers(long double along) const { return along <= sweep + 1e-12L; }
};

struct ArcPixel {
    std::int64_t x, y;
};

// The pixels of the ellipse inside the box, in the arc's order: sorted by
// Along, and by x and then y where two lie at the same angle.
std::vector<ArcPixel> ArcPixels(const ArcShape& e, std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom);
// Draws an arc's pixels on image, as StrokeRun draws a run; a one-pixel
// pen's dashes count from the arc's first pixel.
QRect StrokeArc(QImage& image, QPoint origin, const std::vector<ArcPixel>& pixels, const PenParams& pen, std::optional<QRgb> gap);

// The error-term walk of a line from a to b, a included and b left out, in
// 64-bit arithmetic, visiting (x, y, index) for every pixel from end to end.
// The drawing itself uses a clipped walk that must agree with this one.
template <class Visit> void WalkWholeLine(std::int64_t x, std::int64_t y, std::int64_t bx, std::int64_t by, Visit visit)
{
    const std::int64_t dx = x < bx ? bx - x : x - bx, dy = y < by ? by - y : y - by;
    const int sx = x < bx ? 1 : -1, sy = y < by ? 1 : -1;
    std::int64_t err = dx - dy;
    for (std::int64_t i = 0; x != bx || y != by; ++i) {
        visit(x, y, i);
        const std::int64_t e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            x += sx;
        }
        if (e2 < dx) {
            err += dx;
            y += sy;
        }
    }
}

// What the rasteriser did, for tests that prove its work is bounded.
struct RasterCounters {
    std::uint64_t pixelsWalked = 0; // line pixels visited, inside or not
    std::uint64_t flatPoints = 0; // points produced by flattening
    std::uint64_t retainedRepaints = 0; // refreshes that repainted only a part
};
RasterCounters& Counters();

// While set, drawing writes only inside this rectangle of the target: a
// retained surface redraws the part that changed.
extern std::optional<QRect> WriteLimit;

// Tests switch clipping off to draw the reference: every line walked from
// end to end and every curve flattened without regard to the target.
extern bool ClipToTarget;

} // namespace platform::detail
