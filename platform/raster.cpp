/*
 * Draws runs of points into a context's target image and flattens Beziers and arcs into such runs.
 * The pen decides how a run is drawn: thin pens walk it pixel by pixel with dashes and raster
 * operation, wide copy pens stamp a disc along the same walk, and other wide pens are stroked by
 * QPainter. The points are shifted into the image's own pixels for drawing, and the touched area
 * is shifted back before it is reported. The context keeps the dash phase between calls, so that a
 * run can continue the one before.
 */
#include "raster.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace platform::detail {

namespace {

// Works on the 24 colour bits. The complements also set the top byte, so the result is masked and
// made opaque at the end: pmNotCopy with pen 0x0000FF gives 0xFFFFFF00. Drawing twice with pmXor
// restores the old colour.
inline QRgb Rop(TPenMode mode, QRgb pen, QRgb dst)
{
    QRgb p = pen & 0xFFFFFF, d = dst & 0xFFFFFF, r;
    switch (mode) {
    case pmBlack:
        r = 0;
        break;
    case pmWhite:
        r = 0xFFFFFF;
        break;
    case pmNop:
        r = d;
        break;
    case pmNot:
        r = ~d;
        break;
    case pmNotCopy:
        r = ~p;
        break;
    case pmMergePenNot:
        r = p | ~d;
        break;
    case pmMaskPenNot:
        r = p & ~d;
        break;
    case pmMergeNotPen:
        r = ~p | d;
        break;
    case pmMaskNotPen:
        r = ~p & d;
        break;
    case pmMerge:
        r = p | d;
        break;
    case pmNotMerge:
        r = ~(p | d);
        break;
    case pmMask:
        r = p & d;
        break;
    case pmNotMask:
        r = ~(p & d);
        break;
    case pmXor:
        r = p ^ d;
        break;
    case pmNotXor:
        r = ~(p ^ d);
        break;
    default:
        r = p;
        break;
    }
    return 0xFF000000u | (r & 0xFFFFFF);
}

// Dash patterns of one-pixel pens, in pixels: on, off, on, off...
const std::vector<int>& DashPattern(TPenStyle style)
{
    // The solid pattern is empty, which DashOn takes as always on.
    static const std::vector<int> solid {}, dash { 18, 6 }, dot { 3, 3 }, dashDot { 9, 6, 3, 6 }, dashDotDot { 9, 3, 3, 3, 3, 3 };
    switch (style) {
    case psDash:
        return dash;
    case psDot:
        return dot;
    case psDashDot:
        return dashDot;
    case psDashDotDot:
        return dashDotDot;
    default:
        return solid;
    }
}

bool DashOn(const std::vector<int>& pattern, int phase)
{
    // Also keeps the modulo below from dividing by a total of zero.
    if (pattern.empty())
        return true;
    int total = 0;
    for (int n : pattern)
        total += n;
    // Even entries are on and odd ones off. For dashDot the total is 24, so phase 40 becomes 16;
    // less 9 and then 6 that leaves 1, which falls in the third entry, so the pixel is on.
    int p = phase % total;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (p < pattern[i])
            return i % 2 == 0;
        p -= pattern[i];
    }
    return true;
}

// Visits every pixel of the line from a to b (Bresenham), a included and
// b left out, in the drawing direction.
template <class Visit>
void WalkLine(QPoint a, QPoint b, Visit visit)
{
    // From (0, 0) to (3, 1) this visits (0, 0), (1, 0) and (2, 1). When a equals b it visits
    // nothing.
    int x = a.x(), y = a.y();
    const int dx = std::abs(b.x() - x), dy = std::abs(b.y() - y);
    const int sx = x < b.x() ? 1 : -1, sy = y < b.y() ? 1 : -1;
    int err = dx - dy;
    while (x != b.x() || y != b.y()) {
        visit(x, y);
        // Both tests use the value from before either step, so one round can move in x and y
        // together, as a diagonal needs.
        const int e2 = 2 * err;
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

// One-pixel line from a to b, leaving out b, with the pen's dash pattern and
// raster operation applied pixel by pixel.
void PlotLine(QImage& img, QPoint a, QPoint b, const PenParams& pen, int& phase, QRect& touched)
{
    const auto& pattern = DashPattern(pen.style);
    const int w = img.width(), h = img.height();
    // Taken once before the walk, because bits() may copy an image whose data is shared. The
    // pixels are written as 32-bit QRgb values.
    uchar* const bits = img.bits();
    const qsizetype stride = img.bytesPerLine();
    WalkLine(a, b, [&](int x, int y) {
        if (DashOn(pattern, phase) && x >= 0 && y >= 0 && x < w && y < h) {
            auto* line = reinterpret_cast<QRgb*>(bits + y * stride);
            line[x] = Rop(pen.mode, pen.colour, line[x]);
            touched |= QRect(x, y, 1, 1);
        }
        // Pixels outside the image and in gaps count too, so the dashes stay in place however much
        // of the line is cut off.
        ++phase;
    });
}

// Serves only the strokes made with QPainter; for the modes listed here it gives the same
// combinations as Rop.
QPainter::CompositionMode CompositionFor(TPenMode mode)
{
    switch (mode) {
    case pmMask:
        return QPainter::RasterOp_SourceAndDestination;
    case pmMergePenNot:
        return QPainter::RasterOp_SourceOrNotDestination;
    case pmMerge:
        return QPainter::RasterOp_SourceOrDestination;
    case pmXor:
        return QPainter::RasterOp_SourceXorDestination;
    case pmNot:
        return QPainter::RasterOp_NotDestination;
    case pmNotCopy:
        return QPainter::RasterOp_NotSource;
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

} // namespace

void DrawPolyline(DCObject& dc, const std::vector<QPointF>& points, const PenParams& pen, bool continueFromPen)
{
    if (points.size() < 2 || pen.style == psClear)
        return;
    QRectF extent(points.front(), QSizeF(0, 0));
    // Each point counts as a whole pixel, because uniting with a rectangle of no size would add
    // nothing.
    for (const QPointF& p : points)
        extent |= QRectF(p, QSizeF(1, 1));
    const int margin = pen.width + 2;
    const Target target = TargetFor(dc, extent.toAlignedRect().adjusted(-margin, -margin, margin, margin));
    QImage* img = target.image;
    if (!img)
        return;
    // Work in the image's own pixels from here on.
    const QPointF shift(-target.origin.x(), -target.origin.y());
    // A continued run takes up the phase where the last one stopped, so dashes flow on across
    // calls.
    if (!continueFromPen)
        dc.dashPhase = 0;
    QRect touched;
    // The walk leaves out the last point, so a run that continues from there does not draw the
    // joint twice, which would undo it with pmXor.
    if (pen.width <= 1) {
        QPoint prev = (points.front() + shift).toPoint();
        for (std::size_t i = 1; i < points.size(); ++i) {
            QPoint next = (points[i] + shift).toPoint();
            if (next == prev)
                continue;
            PlotLine(*img, prev, next, pen, dc.dashPhase, touched);
            prev = next;
        }
    } else if (pen.mode == pmCopy) {
        // Wide copy pens stamp a disc of the pen's width on every pixel of
        // the one-pixel path: round ends and joins, pure colour, and far
        // cheaper than stroking a path of many short segments.
        const int w = pen.width;
        const double r = w / 2.0;
        std::vector<QPoint> disc;
        for (int dy = -w; dy <= w; ++dy)
            for (int dx = -w; dx <= w; ++dx) {
                // Odd widths are centred on the pixel and even ones on its top left corner. Width
                // 3 gives a 3 by 3 block around the pixel; width 2 gives the four pixels at
                // offsets -1 and 0.
                const double fx = dx + 0.5 - (w % 2 ? 0.5 : 0.0), fy = dy + 0.5 - (w % 2 ? 0.5 : 0.0);
                if (fx * fx + fy * fy <= r * r)
                    disc.emplace_back(dx, dy);
            }
        const QRgb colour = 0xFF000000u | pen.colour;
        const int iw = img->width(), ih = img->height();
        uchar* const bits = img->bits();
        const qsizetype stride = img->bytesPerLine();
        auto stamp = [&](int x, int y) {
            for (const QPoint& d : disc) {
                const int px = x + d.x(), py = y + d.y();
                if (px >= 0 && py >= 0 && px < iw && py < ih)
                    reinterpret_cast<QRgb*>(bits + py * stride)[px] = colour;
            }
        };
        QPoint prev = (points.front() + shift).toPoint();
        // The pixels between two points lie within the box of those points, so growing the box by
        // the width covers every disc.
        QRect box(prev, prev);
        for (std::size_t i = 1; i < points.size(); ++i) {
            const QPoint next = (points[i] + shift).toPoint();
            WalkLine(prev, next, stamp);
            box |= QRect(next, next);
            prev = next;
        }
        // WalkLine never visits the end of a line, so the last point is stamped here. When all
        // points fall on one pixel, this is the only stamp and leaves a single dot.
        stamp(prev.x(), prev.y());
        touched = box.adjusted(-w, -w, w, w) & img->rect();
    } else {
        // Other wide pens: round ends and joins, no antialiasing, pixel
        // centres on the integer coordinates.
        QPainterPath path(points.front() + shift + QPointF(0.5, 0.5));
        for (std::size_t i = 1; i < points.size(); ++i)
            path.lineTo(points[i] + shift + QPointF(0.5, 0.5));
        QPainter p(img);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setCompositionMode(CompositionFor(pen.mode));
        QPen qp(QColor::fromRgb(pen.colour), pen.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(qp);
        p.setBrush(Qt::NoBrush);
        if (path.elementCount() == 2 && points.front() == points.back())
            p.drawPoint(points.front() + shift + QPointF(0.5, 0.5));
        else
            p.drawPath(path);
        p.end();
        int m = pen.width / 2 + 2;
        touched = path.boundingRect().toAlignedRect().adjusted(-m, -m, m, m) & img->rect();
    }
    TargetChanged(dc, touched.translated(target.origin));
}

// Points come in threes, two controls and an end, and each curve starts at the end of the previous
// one. A remainder of fewer than three is ignored: a count of 7 gives two curves.
std::vector<QPointF> FlattenBeziers(QPointF start, const TPoint* points, int count)
{
    std::vector<QPointF> out { start };
    QPointF p0 = start;
    for (int i = 0; i + 2 < count; i += 3) {
        QPointF p1(points[i].x, points[i].y), p2(points[i + 1].x, points[i + 1].y), p3(points[i + 2].x, points[i + 2].y);
        double len = QLineF(p0, p1).length() + QLineF(p1, p2).length() + QLineF(p2, p3).length();
        // The control polygon is at least as long as the curve, so steps average two pixels or
        // less until the cap is reached. A length of 100 gives 50 steps.
        int steps = std::clamp(static_cast<int>(len / 2.0), 1, 1024);
        for (int s = 1; s <= steps; ++s) {
            double t = double(s) / steps, u = 1 - t;
            QPointF q = u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
            out.push_back(QPointF(std::floor(q.x() + 0.5), std::floor(q.y() + 0.5)));
        }
        out.back() = p3;
        p0 = p3;
    }
    return out;
}

std::vector<QPointF> FlattenArc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    double l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
    // The ellipse fills the rectangle without its right and bottom edges.
    double rx = (r - l - 1) / 2.0, ry = (b - t - 1) / 2.0;
    // For the rectangle (0, 0) to (11, 7) the radii are 5 and 3 and the centre is (5, 3), so the
    // points span columns 0 to 10 and rows 0 to 6.
    double cx = l + rx, cy = t + ry;
    // A rectangle without width gives -0.5 here. The centre, already computed half a pixel left of
    // the edge, then rounds to the edge's own column.
    if (rx < 0)
        rx = 0;
    if (ry < 0)
        ry = 0;
    // Angles as the user sees them: counter-clockwise on the screen is
    // increasing angle with y pointing up.
    double a0 = std::atan2(-(y3 - cy), x3 - cx), a1 = std::atan2(-(y4 - cy), x4 - cx);
    double sweep = a1 - a0;
    // Brings the sweep above zero and up to a full turn. From 90 to 0 degrees it is 270, and when
    // both rays have the same angle the whole ellipse is drawn.
    while (sweep <= 0)
        sweep += 2 * M_PI;
    double radius = std::max(rx, ry);
    // About one point for every two pixels of arc: a full circle of radius 100 gets 314 steps.
    // Small arcs still get 4.
    int steps = std::clamp(static_cast<int>(sweep * radius / 2.0), 4, 2048);
    std::vector<QPointF> out;
    out.reserve(static_cast<std::size_t>(steps) + 1);
    for (int s = 0; s <= steps; ++s) {
        double a = a0 + sweep * s / steps;
        // The sine is subtracted because y grows downwards in the image. Using floor after adding
        // a half rounds halves the same way on both sides of zero.
        out.push_back(QPointF(std::floor(cx + rx * std::cos(a) + 0.5), std::floor(cy - ry * std::sin(a) + 0.5)));
    }
    return out;
}

} // namespace platform::detail
