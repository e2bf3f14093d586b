#include "raster/raster.h"

#include "../clip.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

namespace platform::detail {

namespace {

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
        if (pattern.empty())
            return true;
        int total = 0;
        for (int n : pattern)
            total += n;
        int p = phase % total;
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            if (p < pattern[i])
                return i % 2 == 0;
            p -= pattern[i];
        }
        return true;
    }

    using i64 = std::int64_t;
    using i128 = __int128;

    // Every dash pattern's length divides this, so a phase kept modulo it stays
    // right when the pen changes between two joined lines.
    constexpr int DashCycle = 24;

    int PatternLength(const std::vector<int>& pattern)
    {
        int total = 0;
        for (int n : pattern)
            total += n;
        return total;
    }

    i128 FloorDiv(i128 a, i128 b) // b > 0
    {
        i128 q = a / b;
        if (a % b != 0 && a < 0)
            --q;
        return q;
    }

    i128 CeilDiv(i128 a, i128 b) { return -FloorDiv(-a, b); }

    // A point of a run in 64-bit pixels. The runs come from integer points, so
    // this only rounds values that are whole already; anything absurd is held
    // far beyond every target instead of overflowing.
    i64 ToPixel(double v)
    {
        constexpr double far = 1e15;
        if (!(v == v))
            return 0;
        return static_cast<i64>(std::floor(std::clamp(v, -far, far) + 0.5));
    }

    struct Span {
        i64 x0, y0, x1, y1;
    };

    // The bounding box of pixels visited, cheap to grow one pixel at a time.
    struct Touched {
        i64 left = 1, top = 1, right = 0, bottom = 0;
        void Add(i64 x, i64 y)
        {
            if (left > right) {
                left = right = x;
                top = bottom = y;
                return;
            }
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
        // Grown by m and cut to the image, which keeps it within int.
        QRect Rect(i64 m, const QRect& image) const
        {
            if (left > right)
                return QRect();
            const i64 l = std::max<i64>(left - m, image.left()), t = std::max<i64>(top - m, image.top());
            const i64 r = std::min<i64>(right + m, image.right()), b = std::min<i64>(bottom + m, image.bottom());
            if (l > r || t > b)
                return QRect();
            return QRect(QPoint(int(l), int(t)), QPoint(int(r), int(b)));
        }
    };

    // The pixels of the line s that lie inside the clip box (bounds included),
    // in drawing order with their index along the whole line. The walk of the
    // error terms steps the major axis at every pixel and the minor axis
    // (2·i·minor + major − 1) / (2·major) times by pixel i, so the first pixel
    // inside the box is found by arithmetic and the walk starts there.
    template <class Visit> void WalkClipped(const Span& s, i64 left, i64 top, i64 right, i64 bottom, Visit visit)
    {
        const i64 dx = s.x0 < s.x1 ? s.x1 - s.x0 : s.x0 - s.x1, dy = s.y0 < s.y1 ? s.y1 - s.y0 : s.y0 - s.y1;
        const bool xMajor = dx >= dy;
        const i64 major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
        if (major == 0)
            return;
        const i64 a0 = xMajor ? s.x0 : s.y0, b0 = xMajor ? s.y0 : s.x0;
        const int sa = (xMajor ? s.x0 < s.x1 : s.y0 < s.y1) ? 1 : -1;
        const int sb = (xMajor ? s.y0 < s.y1 : s.x0 < s.x1) ? 1 : -1;
        const i64 aLo = xMajor ? left : top, aHi = xMajor ? right : bottom;
        const i64 bLo = xMajor ? top : left, bHi = xMajor ? bottom : right;

        i128 iLo = 0, iHi = major - 1;
        if (sa > 0) {
            iLo = std::max<i128>(iLo, i128(aLo) - a0);
            iHi = std::min<i128>(iHi, i128(aHi) - a0);
        } else {
            iLo = std::max<i128>(iLo, i128(a0) - aHi);
            iHi = std::min<i128>(iHi, i128(a0) - aLo);
        }
        const i128 kLo = sb > 0 ? i128(bLo) - b0 : i128(b0) - bHi;
        const i128 kHi = sb > 0 ? i128(bHi) - b0 : i128(b0) - bLo;
        if (kHi < 0)
            return;
        if (kLo > 0) {
            if (minor == 0)
                return;
            iLo = std::max<i128>(iLo, CeilDiv(2 * kLo * major - major + 1, 2 * i128(minor)));
        }
        if (minor > 0)
            iHi = std::min<i128>(iHi, FloorDiv(2 * (kHi + 1) * major - major, 2 * i128(minor)));
        if (iLo > iHi)
            return;

        const i128 num = 2 * iLo * minor + major - 1;
        i64 k = static_cast<i64>(num / (2 * i128(major)));
        i64 rem = static_cast<i64>(num % (2 * i128(major)));
        const i64 first = static_cast<i64>(iLo), last = static_cast<i64>(iHi);
        for (i64 i = first; i <= last; ++i) {
            const i64 a = a0 + sa * i, b = b0 + sb * k;
            if (xMajor)
                visit(a, b, i);
            else
                visit(b, a, i);
            rem += 2 * minor;
            if (rem >= 2 * major) {
                rem -= 2 * major;
                ++k;
            }
        }
        Counters().pixelsWalked += static_cast<std::uint64_t>(last - first + 1);
    }

    // The pixels of s inside the box, clipped or, for the reference, walked
    // from end to end and sorted out one by one.
    template <class Visit> void WalkInside(const Span& s, i64 left, i64 top, i64 right, i64 bottom, Visit visit)
    {
        if (ClipToTarget) {
            WalkClipped(s, left, top, right, bottom, visit);
            return;
        }
        i64 n = 0;
        WalkWholeLine(s.x0, s.y0, s.x1, s.y1, [&](i64 x, i64 y, i64 i) {
            ++n;
            if (x >= left && x <= right && y >= top && y <= bottom)
                visit(x, y, i);
        });
        Counters().pixelsWalked += static_cast<std::uint64_t>(n);
    }

    i64 SpanLength(const Span& s) { return std::max(s.x0 < s.x1 ? s.x1 - s.x0 : s.x0 - s.x1, s.y0 < s.y1 ? s.y1 - s.y0 : s.y0 - s.y1); }

    // One-pixel line, leaving out its end, with the pen's dash pattern and raster
    // operation applied pixel by pixel; the phase runs on along the whole line,
    // also where it is off the image. With a gap colour the gaps between dashes
    // take it, through the same raster operation.
    void PlotLine(QImage& img, const Span& s, const PenParams& pen, std::optional<QRgb> gap, int& phase, Touched& touched)
    {
        const auto& pattern = DashPattern(pen.style);
        const int total = PatternLength(pattern);
        uchar* const bits = img.bits();
        const qsizetype stride = img.bytesPerLine();
        QRect box = img.rect();
        if (WriteLimit)
            box &= *WriteLimit;
        if (box.isEmpty()) {
            phase = static_cast<int>((phase + SpanLength(s) % DashCycle) % DashCycle);
            return;
        }
        WalkInside(s, box.left(), box.top(), box.right(), box.bottom(), [&](i64 x, i64 y, i64 i) {
            const bool on = !total || DashOn(pattern, static_cast<int>((phase + i % total) % total));
            if (!on && !gap)
                return;
            auto* line = reinterpret_cast<QRgb*>(bits + y * stride);
            line[x] = Rop(pen.mode, on ? pen.colour : *gap, line[x]);
            touched.Add(x, y);
        });
        phase = static_cast<int>((phase + SpanLength(s) % DashCycle) % DashCycle);
    }

    // The part of the segment a–b inside r, false when none.
    bool ClipSegment(QPointF& a, QPointF& b, const QRectF& r)
    {
        double ax = a.x(), ay = a.y(), bx = b.x(), by = b.y();
        if (!clip::SegmentToBox(ax, ay, bx, by, r.left(), r.top(), r.right(), r.bottom()))
            return false;
        a = QPointF(ax, ay);
        b = QPointF(bx, by);
        return true;
    }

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

bool ClipToTarget = true;
std::optional<QRect> WriteLimit;

RasterCounters& Counters()
{
    static RasterCounters counters;
    return counters;
}

int PhaseAfter(const FlatPath& path, int phase)
{
    // Each span moves the phase on by its length modulo the cycle, so the
    // whole run moves it on by the sum of those, modulo the cycle.
    if (path.phaseAdvance < 0) {
        int advance = 0;
        const std::vector<QPointF>& points = path.points;
        for (std::size_t i = 1; i < points.size(); ++i) {
            const Span s { ToPixel(points[i - 1].x()), ToPixel(points[i - 1].y()), ToPixel(points[i].x()), ToPixel(points[i].y()) };
            advance = static_cast<int>((advance + SpanLength(s) % DashCycle) % DashCycle);
        }
        path.phaseAdvance = advance;
    }
    return (phase + path.phaseAdvance) % DashCycle;
}

void AdvancePhase(const std::vector<QPointF>& points, int& phase)
{
    for (std::size_t i = 1; i < points.size(); ++i) {
        const Span s { ToPixel(points[i - 1].x()), ToPixel(points[i - 1].y()), ToPixel(points[i].x()), ToPixel(points[i].y()) };
        phase = static_cast<int>((phase + SpanLength(s) % DashCycle) % DashCycle);
    }
}

QRect StrokeRun(QImage& image, QPoint origin, const std::vector<QPointF>& points, const PenParams& pen, std::optional<QRgb> gap, int& phase)
{
    QImage* img = &image;
    std::vector<Span> spans;
    spans.reserve(points.size());
    // Work in the image's own pixels from here on.
    const i64 ox = origin.x(), oy = origin.y();
    for (std::size_t i = 1; i < points.size(); ++i)
        spans.push_back(
            { ToPixel(points[i - 1].x()) - ox, ToPixel(points[i - 1].y()) - oy, ToPixel(points[i].x()) - ox, ToPixel(points[i].y()) - oy });
    const QRect imageRect = img->rect();
    Touched touched;
    i64 grow = 0;
    if (pen.width <= 1) {
        for (const Span& s : spans)
            PlotLine(*img, s, pen, gap, phase, touched);
    } else if (pen.mode == pmCopy) {
        // Wide copy pens stamp a disc of the pen's width on every pixel of
        // the one-pixel path: round ends and joins, pure colour, and far
        // cheaper than stroking a path of many short segments. Only the
        // pixels whose disc reaches the image are walked.
        const int w = pen.width;
        const double rad = w / 2.0;
        std::vector<QPoint> disc;
        for (int dy = -w; dy <= w; ++dy)
            for (int dx = -w; dx <= w; ++dx) {
                const double fx = dx + 0.5 - (w % 2 ? 0.5 : 0.0), fy = dy + 0.5 - (w % 2 ? 0.5 : 0.0);
                if (fx * fx + fy * fy <= rad * rad)
                    disc.emplace_back(dx, dy);
            }
        const QRgb colour = 0xFF000000u | pen.colour;
        const int iw = img->width(), ih = img->height();
        uchar* const bits = img->bits();
        const qsizetype stride = img->bytesPerLine();
        auto stamp = [&](i64 x, i64 y, i64) {
            for (const QPoint& d : disc) {
                const i64 px = x + d.x(), py = y + d.y();
                if (px >= 0 && py >= 0 && px < iw && py < ih && (!WriteLimit || WriteLimit->contains(int(px), int(py))))
                    reinterpret_cast<QRgb*>(bits + py * stride)[px] = colour;
            }
            touched.Add(x, y);
        };
        for (const Span& s : spans)
            WalkInside(s, -w, -w, iw - 1 + w, ih - 1 + w, stamp);
        const Span& end = spans.back();
        if (end.x1 >= -w && end.y1 >= -w && end.x1 <= iw - 1 + w && end.y1 <= ih - 1 + w)
            stamp(end.x1, end.y1, 0);
        grow = w;
    } else {
        // Other wide pens: round ends and joins, no antialiasing, pixel
        // centres on the integer coordinates. Segments are cut to the image
        // grown by the pen first, where the cut ends are out of sight.
        const int m = pen.width + 2;
        const QRectF cut = QRectF(imageRect).adjusted(-m, -m, m, m);
        QPainterPath path;
        bool open = false;
        QPointF last;
        for (const Span& s : spans) {
            QPointF a(double(s.x0), double(s.y0)), b(double(s.x1), double(s.y1));
            if (!ClipSegment(a, b, cut)) {
                open = false;
                continue;
            }
            if (!open || a != last)
                path.moveTo(a + QPointF(0.5, 0.5));
            path.lineTo(b + QPointF(0.5, 0.5));
            last = b;
            open = true;
        }
        QPainter p(img);
        if (WriteLimit)
            p.setClipRect(*WriteLimit);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setCompositionMode(CompositionFor(pen.mode));
        QPen qp(QColor::fromRgb(pen.colour), pen.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(qp);
        p.setBrush(Qt::NoBrush);
        if (spans.size() == 1 && spans[0].x0 == spans[0].x1 && spans[0].y0 == spans[0].y1) {
            const Span& s = spans[0];
            if (cut.contains(QPointF(double(s.x0), double(s.y0))))
                p.drawPoint(QPointF(double(s.x0) + 0.5, double(s.y0) + 0.5));
        } else if (!path.isEmpty()) {
            p.drawPath(path);
        }
        p.end();
        const QRectF box = path.boundingRect();
        if (!path.isEmpty()) {
            touched.Add(ToPixel(box.left()), ToPixel(box.top()));
            touched.Add(ToPixel(box.right()), ToPixel(box.bottom()));
        } else if (spans.size() == 1) {
            touched.Add(spans[0].x0, spans[0].y0);
        }
        grow = pen.width / 2 + 2;
    }
    return touched.Rect(grow, imageRect);
}

namespace {

    struct Cubic {
        QPointF p0, p1, p2, p3;
        double HullLength() const { return QLineF(p0, p1).length() + QLineF(p1, p2).length() + QLineF(p2, p3).length(); }
        QRectF Hull() const
        {
            const double l = std::min({ p0.x(), p1.x(), p2.x(), p3.x() }), r = std::max({ p0.x(), p1.x(), p2.x(), p3.x() });
            const double t = std::min({ p0.y(), p1.y(), p2.y(), p3.y() }), b = std::max({ p0.y(), p1.y(), p2.y(), p3.y() });
            return QRectF(QPointF(l, t), QPointF(r, b));
        }
        // Even steps of t, each point rounded to the nearest pixel.
        void Steps(std::vector<QPointF>& out) const
        {
            const int steps = std::clamp(static_cast<int>(HullLength() / 2.0), 1, MaxSteps);
            for (int s = 1; s <= steps; ++s) {
                double t = double(s) / steps, u = 1 - t;
                QPointF q = u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
                out.push_back(QPointF(std::floor(q.x() + 0.5), std::floor(q.y() + 0.5)));
            }
        }
        static constexpr int MaxSteps = 1024;
    };

    // Halves a long piece until its halves are short enough for even steps,
    // dropping every piece whose control points lie wholly out of reach: the
    // curve lies inside its control points, so nothing of it would show.
    void FlattenPiece(const Cubic& c, const QRectF& reach, int depth, std::vector<QPointF>& out)
    {
        const QRectF hull = c.Hull();
        const bool outside
            = hull.right() < reach.left() || hull.left() > reach.right() || hull.bottom() < reach.top() || hull.top() > reach.bottom();
        if (outside) {
            out.push_back(QPointF(std::floor(c.p3.x() + 0.5), std::floor(c.p3.y() + 0.5)));
            return;
        }
        if (c.HullLength() / 2.0 <= Cubic::MaxSteps || depth >= 64) {
            c.Steps(out);
            return;
        }
        const QPointF a = (c.p0 + c.p1) / 2, b = (c.p1 + c.p2) / 2, d = (c.p2 + c.p3) / 2;
        const QPointF e = (a + b) / 2, f = (b + d) / 2, m = (e + f) / 2;
        FlattenPiece({ c.p0, a, e, m }, reach, depth + 1, out);
        FlattenPiece({ m, f, d, c.p3 }, reach, depth + 1, out);
    }

} // namespace

std::vector<QPointF> FlattenBeziers(QPointF start, const TPoint* points, int count, const std::optional<QRectF>& reach)
{
    std::vector<QPointF> out { start };
    QPointF p0 = start;
    for (int i = 0; i + 2 < count; i += 3) {
        const Cubic c { p0, QPointF(points[i].x, points[i].y), QPointF(points[i + 1].x, points[i + 1].y),
            QPointF(points[i + 2].x, points[i + 2].y) };
        // A segment short enough for even steps is flattened as it always
        // was; only longer ones are halved and cut to the reach.
        if (!reach || !ClipToTarget || c.HullLength() / 2.0 <= Cubic::MaxSteps)
            c.Steps(out);
        else
            FlattenPiece(c, *reach, 0, out);
        out.back() = c.p3;
        p0 = c.p3;
    }
    Counters().flatPoints += out.size();
    return out;
}

namespace {

    using LD = long double;
    constexpr LD TwoPi = 6.283185307179586476925286766559L;

    // The polar angle of a direction, exactly as std::atan2 gives it. Along the
    // axes atan2's answers are fixed constants, so they are returned without the
    // call: the pixels of a flat or thin ellipse often lie there by the hundred.
    LD Angle(LD dy, LD dx)
    {
        static const LD pi = std::atan2(0.0L, -1.0L), halfPi = std::atan2(1.0L, 0.0L);
        if (dy == 0)
            return std::signbit(dx) ? std::copysign(pi, dy) : dy;
        if (dx == 0)
            return std::copysign(halfPi, dy);
        return std::atan2(dy, dx);
    }

    // Where a direction lies round the circle, as a number in [0, 4) that grows
    // with its polar angle: one unit a quarter turn, and inside each quarter
    // the share of the direction's length that has turned away from the axis.
    // It takes a division where the angle takes a trigonometric call, keeps
    // every order of angles, and grows at between a half and the whole of the
    // angle's rate, so two turns that lie far enough apart prove the same of
    // the angles. Directions with no height are placed as Angle places them,
    // the centre itself at 0.
    LD Turn(LD dx, LD dy)
    {
        if (dy == 0)
            return std::signbit(dx) ? 2 : 0;
        const LD r = dx / (std::fabs(dx) + std::fabs(dy));
        return dy > 0 ? 1 - r : 3 + r;
    }

    i64 Nearest(LD v) { return static_cast<i64>(std::floor(v + 0.5L)); }
    i64 CeilOf(LD v) { return static_cast<i64>(std::ceil(v)); }
    i64 FloorOf(LD v) { return static_cast<i64>(std::floor(v)); }

} // namespace

ArcShape::ArcShape(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    const LD l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
    rx = std::max<LD>((r - l - 1) / 2, 0);
    ry = std::max<LD>((b - t - 1) / 2, 0);
    cx = l + (r - l - 1) / 2;
    cy = t + (b - t - 1) / 2;
    startX = x3 - cx;
    startY = -(y3 - cy);
    start = Angle(startY, startX);
    const LD end = Angle(-(y4 - cy), x4 - cx);
    sweep = end - start;
    while (sweep <= 0)
        sweep += TwoPi;
    while (sweep > TwoPi)
        sweep -= TwoPi;
    // Two rays that meet the ellipse in the same pixel draw all of it, as
    // two equal rays do, however little their directions differ.
    const LD endX = x4 - cx, endY = -(y4 - cy);
    if (rx > 0 && ry > 0 && (startX != 0 || startY != 0) && (endX != 0 || endY != 0)) {
        auto meets = [&](LD dx, LD dy) {
            const LD k = 1 / std::sqrt((dx / rx) * (dx / rx) + (dy / ry) * (dy / ry));
            return std::pair { Nearest(cx + k * dx), Nearest(cy - k * dy) };
        };
        if (meets(startX, startY) == meets(endX, endY))
            sweep = TwoPi;
    }
}

LD ArcShape::Along(LD x, LD y) const
{
    LD a = Angle(-(y - cy), x - cx) - start;
    while (a < 0)
        a += TwoPi;
    while (a >= TwoPi)
        a -= TwoPi;
    // A pixel exactly on the start ray belongs to the start, however the
    // rounding of the angles fell.
    return a > TwoPi - 1e-12L ? 0 : a;
}

// Where the ellipse is flatter than 45° each column takes the pixel nearest
// to it, where it is steeper each row does, as a midpoint walk would, so
// every pixel lies within half a pixel of the ideal curve. Only the columns
// and rows of the box are looked at.
//
// Each pixel is placed by its turn from the start ray rather than by its
// angle. The order and the choice are still those of Along and Covers, with
// their rounding and their tolerances: where a pixel's turn lies within
// Margin of an edge that Along or Covers draws, or of another pixel's turn,
// the angles of those pixels are worked out after all and decide. Margin is
// a thousand times what the rounding of the angles can move them, and the
// neighbouring pixels of an ellipse lie that close in angle only when they
// are millions of pixels from its centre.
std::vector<ArcPixel> ArcPixels(const ArcShape& e, i64 left, i64 top, i64 right, i64 bottom)
{
    constexpr LD Margin = 1e-14L;
    const LD from = Turn(e.startX, e.startY);
    auto turnOf = [&](LD dx, LD dy) {
        const LD t = Turn(dx, dy) - from;
        return t < 0 ? t + 4 : t;
    };
    // Along counts a pixel less than 1e-12 clockwise of the start as on the
    // start; that edge lies here, just short of a whole turn.
    const LD snapAt = turnOf(std::cos(e.start - 1e-12L), std::sin(e.start - 1e-12L));
    // Covers keeps what lies up to this far from the start.
    const LD reach = e.sweep + 1e-12L;
    const bool reachesRound = reach >= TwoPi - 1e-12L;
    const LD reachAt = reachesRound ? 4 : turnOf(std::cos(e.start + reach), std::sin(e.start + reach));

    struct Candidate {
        i64 x, y;
        LD turn, along;
        bool known; // along has been worked out
        bool joined; // too close to the one before for turns to order them
    };
    // Those that Along puts at or next to 0, those in turn order, and those
    // that come last, just short of the tolerance behind the start.
    std::vector<Candidate> first, middle, last;
    const LD diag = std::sqrt(e.rx * e.rx + e.ry * e.ry);
    const LD xb = diag > 0 ? e.rx * e.rx / diag : 0; // columns up to here are flat
    // Half the height of the ellipse at a column d from the centre, and half
    // its width at a row; factored so that it stays exact near the ends.
    auto heightAt = [&](LD d) { return e.rx > 0 ? e.ry * std::sqrt(std::max<LD>(0, (e.rx - d) * (e.rx + d))) / e.rx : e.ry; };
    auto widthAt = [&](LD d) { return e.ry > 0 ? e.rx * std::sqrt(std::max<LD>(0, (e.ry - d) * (e.ry + d))) / e.ry : e.rx; };
    auto add = [&](i64 x, i64 y) {
        if (x < left || x > right || y < top || y > bottom)
            return;
        const LD t = turnOf(x - e.cx, -(y - e.cy));
        const bool nearStart = t < Margin || t > 4 - Margin;
        if (nearStart || std::fabs(t - snapAt) < Margin) {
            const LD along = e.Along(static_cast<LD>(x), static_cast<LD>(y));
            if (e.Covers(along))
                (nearStart || along == 0 ? first : last).push_back({ x, y, t, along, true, false });
        } else if (t > snapAt) {
            first.push_back({ x, y, t, 0, true, false });
        } else if (reachesRound || t < reachAt - Margin) {
            middle.push_back({ x, y, t, 0, false, false });
        } else if (t <= reachAt + Margin) {
            const LD along = e.Along(static_cast<LD>(x), static_cast<LD>(y));
            if (e.Covers(along))
                middle.push_back({ x, y, t, along, true, false });
        }
    };
    std::uint64_t looked = 0;
    for (int sx : { -1, 1 })
        for (int sy : { -1, 1 }) {
            // The flat part of this quarter: one pixel per column.
            const i64 c0 = sx > 0 ? CeilOf(e.cx) : CeilOf(e.cx - xb);
            const i64 c1 = sx > 0 ? FloorOf(e.cx + xb) : FloorOf(e.cx);
            for (i64 x = std::max(c0, left); x <= std::min(c1, right); ++x, ++looked)
                add(x, Nearest(e.cy + sy * heightAt(std::fabs(x - e.cx))));
            // The steep part: one pixel per row, from the row before the
            // flat part's last pixel in toward the centre line.
            i64 r0, r1;
            if (c0 <= c1) {
                const i64 xe = sx > 0 ? c1 : c0;
                const i64 ye = Nearest(e.cy + sy * heightAt(std::fabs(xe - e.cx)));
                r0 = sy > 0 ? CeilOf(e.cy) : ye + 1;
                r1 = sy > 0 ? ye - 1 : FloorOf(e.cy);
            } else {
                r0 = sy > 0 ? CeilOf(e.cy) : CeilOf(e.cy - e.ry);
                r1 = sy > 0 ? FloorOf(e.cy + e.ry) : FloorOf(e.cy);
            }
            for (i64 y = std::max(r0, top); y <= std::min(r1, bottom); ++y, ++looked)
                add(Nearest(e.cx + sx * widthAt(std::fabs(y - e.cy))), y);
        }
    Counters().pixelsWalked += looked;

    // Turns order the middle. Everything at the start goes with the first
    // of the middle that lies within Margin of it, and everything at the end
    // with the last; any other two pixels within Margin of each other are
    // joined too, and each joined run is ordered by its angles.
    std::sort(middle.begin(), middle.end(), [](const Candidate& a, const Candidate& b) {
        return a.turn < b.turn || (a.turn == b.turn && (a.x < b.x || (a.x == b.x && a.y < b.y)));
    });
    LD firstTop = 0;
    for (const Candidate& c : first)
        if (c.turn < Margin)
            firstTop = std::max(firstTop, c.turn);
    std::vector<Candidate> all;
    all.reserve(first.size() + middle.size() + last.size());
    for (Candidate c : first) {
        c.joined = !all.empty();
        all.push_back(c);
    }
    for (std::size_t i = 0; i < middle.size(); ++i) {
        Candidate c = middle[i];
        c.joined = i > 0 ? c.turn - middle[i - 1].turn < Margin : !first.empty() && c.turn - firstTop < Margin;
        all.push_back(c);
    }
    LD lastLow = 4;
    for (const Candidate& c : last)
        lastLow = std::min(lastLow, c.turn);
    for (std::size_t i = 0; i < last.size(); ++i) {
        Candidate c = last[i];
        c.joined = i > 0 || (!middle.empty() && lastLow - middle.back().turn < Margin);
        all.push_back(c);
    }
    auto byAngle = [](const Candidate& a, const Candidate& b) {
        return a.along < b.along || (a.along == b.along && (a.x < b.x || (a.x == b.x && a.y < b.y)));
    };
    for (std::size_t i = 0; i < all.size();) {
        std::size_t j = i + 1;
        while (j < all.size() && all[j].joined)
            ++j;
        if (j - i > 1) {
            for (std::size_t k = i; k < j; ++k)
                if (!all[k].known)
                    all[k].along = e.Along(static_cast<LD>(all[k].x), static_cast<LD>(all[k].y));
            std::sort(all.begin() + static_cast<std::ptrdiff_t>(i), all.begin() + static_cast<std::ptrdiff_t>(j), byAngle);
        }
        i = j;
    }
    std::vector<ArcPixel> out;
    out.reserve(all.size());
    for (const Candidate& c : all)
        if (out.empty() || out.back().x != c.x || out.back().y != c.y)
            out.push_back({ c.x, c.y });
    return out;
}

QRect StrokeArc(QImage& image, QPoint origin, const std::vector<ArcPixel>& pixels, const PenParams& pen, std::optional<QRgb> gap)
{
    QImage* img = &image;
    const i64 ox = origin.x(), oy = origin.y();
    const int iw = img->width(), ih = img->height();
    uchar* const bits = img->bits();
    const qsizetype stride = img->bytesPerLine();
    auto pixel = [&](i64 x, i64 y) -> QRgb* {
        if (x < 0 || y < 0 || x >= iw || y >= ih || (WriteLimit && !WriteLimit->contains(int(x), int(y))))
            return nullptr;
        return reinterpret_cast<QRgb*>(bits + y * stride) + x;
    };
    Touched touched;
    i64 grow = 0;
    if (pen.width <= 1) {
        // The arc has its own dash phase, counted from its first pixel.
        const auto& pattern = DashPattern(pen.style);
        const int total = PatternLength(pattern);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            QRgb* p = pixel(pixels[i].x - ox, pixels[i].y - oy);
            if (!p)
                continue;
            const bool on = !total || DashOn(pattern, static_cast<int>(i % total));
            if (!on && !gap)
                continue;
            *p = Rop(pen.mode, on ? pen.colour : *gap, *p);
            touched.Add(pixels[i].x - ox, pixels[i].y - oy);
        }
    } else if (pen.mode == pmCopy) {
        const int w = pen.width;
        const double rad = w / 2.0;
        const QRgb colour = 0xFF000000u | pen.colour;
        for (const ArcPixel& a : pixels)
            for (int dy = -w; dy <= w; ++dy)
                for (int dx = -w; dx <= w; ++dx) {
                    const double fx = dx + 0.5 - (w % 2 ? 0.5 : 0.0), fy = dy + 0.5 - (w % 2 ? 0.5 : 0.0);
                    if (fx * fx + fy * fy > rad * rad)
                        continue;
                    if (QRgb* p = pixel(a.x - ox + dx, a.y - oy + dy)) {
                        *p = colour;
                        touched.Add(a.x - ox, a.y - oy);
                    }
                }
        grow = w;
    } else {
        // Other wide pens stroke the runs of touching pixels as one path.
        QPainterPath path;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const QPointF at(double(pixels[i].x - ox) + 0.5, double(pixels[i].y - oy) + 0.5);
            const bool joined = i > 0 && std::abs(pixels[i].x - pixels[i - 1].x) <= 1 && std::abs(pixels[i].y - pixels[i - 1].y) <= 1;
            if (joined)
                path.lineTo(at);
            else
                path.moveTo(at);
            touched.Add(pixels[i].x - ox, pixels[i].y - oy);
        }
        QPainter p(img);
        if (WriteLimit)
            p.setClipRect(*WriteLimit);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setCompositionMode(CompositionFor(pen.mode));
        p.setPen(QPen(QColor::fromRgb(pen.colour), pen.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        grow = pen.width / 2 + 2;
    }
    return touched.Rect(grow, img->rect());
}

std::vector<QPointF> FlattenArc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    // For paths: the ellipse's parameter at each end is the one whose point
    // lies on that end's ray.
    const ArcShape e(x1, y1, x2, y2, x3, y3, x4, y4);
    const LD t0 = std::atan2(e.rx * std::sin(e.start), e.ry * std::cos(e.start));
    const LD end = e.start + e.sweep;
    LD t1 = std::atan2(e.rx * std::sin(end), e.ry * std::cos(end));
    while (t1 <= t0)
        t1 += TwoPi;
    if (e.sweep >= TwoPi)
        t1 = t0 + TwoPi;
    const LD radius = std::max(e.rx, e.ry);
    const int steps = std::clamp(static_cast<int>((t1 - t0) * radius / 2), 4, 2048);
    std::vector<QPointF> out;
    out.reserve(static_cast<std::size_t>(steps) + 1);
    for (int s = 0; s <= steps; ++s) {
        const LD a = t0 + (t1 - t0) * s / steps;
        out.push_back(QPointF(double(std::floor(e.cx + e.rx * std::cos(a) + 0.5L)), double(std::floor(e.cy - e.ry * std::sin(a) + 0.5L))));
    }
    return out;
}

} // namespace platform::detail
