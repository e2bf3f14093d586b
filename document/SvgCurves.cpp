// Outlines to the editor's curves, in the panel's pixels: straight segments
// lines, upright elliptical arcs arcs, everything else Bezier chains.

#include "document/SvgReaderDetail.h"

#include <algorithm>

namespace SvgFile::detail {

void TBuilder::Add(const std::vector<TSubpath>& subpaths, const TMatrix& m)
{
    for (const TSubpath& p : subpaths) {
        for (const TSegment& s : p) {
            if (!Problem.empty())
                return;
            switch (s.Kind) {
            case TSegment::Line:
                FlushArc();
                FlushRun();
                if (s.From != s.To)
                    Emit(0, { Pixel(m.Apply(s.From)), Pixel(m.Apply(s.To)) });
                break;
            case TSegment::Cubic:
                FlushArc();
                Run.push_back({ Pixel(m.Apply(s.From)), Pixel(m.Apply(s.C1)), Pixel(m.Apply(s.C2)), Pixel(m.Apply(s.To)) });
                break;
            case TSegment::Arc:
                AddArc(s, m);
                break;
            }
        }
        FlushArc();
        FlushRun();
    }
}

// The pixel whose square holds the point; a point of the drawing stands
// for its pixel's centre. A hair is added so that a coordinate worked
// out as a whisker below a whole number keeps that number.
TPoint TBuilder::Pixel(TVec v)
{
    const Real limit = static_cast<Real>(DrawingFile::MaxCoordinate);
    const Real x = std::floor(v.x + 1e-6L), y = std::floor(v.y + 1e-6L);
    if (!(std::abs(x) <= limit && std::abs(y) <= limit)) {
        if (Problem.empty())
            Problem = "a point lies outside -" + std::to_string(DrawingFile::MaxCoordinate) + " to "
                + std::to_string(DrawingFile::MaxCoordinate);
        return {};
    }
    return TPoint(static_cast<int>(x), static_cast<int>(y));
}

void TBuilder::Emit(BYTE kind, std::vector<TPoint> points)
{
    if (!Problem.empty())
        return;
    if (Curves.size() >= static_cast<std::size_t>(DrawingFile::MaxCurves)) {
        Problem = "the image makes more than " + std::to_string(DrawingFile::MaxCurves) + " curves";
        return;
    }
    Curves.push_back({ kind, std::move(points) });
}

// A chain's first segment has its first control point at the pen's
// start. A cubic that leaves its start another way gets a segment of
// no length before it, so that it keeps its shape exactly.
void TBuilder::FlushRun()
{
    std::size_t i = 0;
    while (i < Run.size()) {
        std::vector<TPoint> chain;
        if (Run[i].C1 == Run[i].From) {
            chain = { Run[i].From, Run[i].C2, Run[i].To };
            ++i;
        } else
            chain = { Run[i].From, Run[i].From, Run[i].From };
        for (; i < Run.size() && chain.size() < 3 * static_cast<std::size_t>(DrawingFile::MaxSegments); ++i)
            chain.insert(chain.end(), { Run[i].C1, Run[i].C2, Run[i].To });
        Emit(2, std::move(chain));
    }
    Run.clear();
}

void TBuilder::FlushArc()
{
    if (!Pending)
        return;
    const TDeviceArc a = *Pending;
    Pending.reset();
    const TPoint topLeft = Pixel({ a.Centre.x - a.Rx, a.Centre.y - a.Ry });
    const TPoint bottomRight = Pixel({ a.Centre.x + a.Rx, a.Centre.y + a.Ry });
    const TPoint corner(bottomRight.x + 1, bottomRight.y + 1);
    // The arc kind runs counter-clockwise on the screen from the ray
    // through its third point to the ray through its fourth.
    const bool whole = std::abs(a.Sweep) >= 2 * Pi - 1e-9L;
    const TPoint from = Pixel(whole || a.Sweep < 0 ? a.Start : a.End);
    const TPoint to = Pixel(whole ? a.Start : a.Sweep < 0 ? a.End : a.Start);
    Emit(1, { topLeft, corner, from, to });
}

void TBuilder::AddArc(const TSegment& s, const TMatrix& m)
{
    if (s.From == s.To)
        return;
    Real rx = std::abs(s.Rx), ry = std::abs(s.Ry);
    if (rx == 0 || ry == 0) {
        TSegment line = s;
        line.Kind = TSegment::Line;
        Add({ { line } }, m);
        return;
    }
    // The centre and angles of the arc, as the SVG recommendation works
    // them out from its end points.
    const Real phi = s.Angle * Pi / 180, cp = std::cos(phi), sp = std::sin(phi);
    const Real hx = (s.From.x - s.To.x) / 2, hy = (s.From.y - s.To.y) / 2;
    const Real x1 = cp * hx + sp * hy, y1 = -sp * hx + cp * hy;
    const Real lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const Real num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const Real den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    Real k = den > 0 ? std::sqrt(std::max<Real>(0, num / den)) : 0;
    // End points a few thousandths of a pixel short of a diameter, as a
    // file that writes its numbers to a thousandth gives a half ellipse,
    // would put the centre well off the chord: they are a half.
    if ((1 - std::sqrt(std::min<Real>(lambda, 1))) * 2 * std::max(rx, ry) <= 2e-3L)
        k = 0;
    if (s.Large == s.Sweep)
        k = -k;
    const Real cx1 = k * rx * y1 / ry, cy1 = -k * ry * x1 / rx;
    const TVec centre { cp * cx1 - sp * cy1 + (s.From.x + s.To.x) / 2, sp * cx1 + cp * cy1 + (s.From.y + s.To.y) / 2 };
    const Real theta = std::atan2((y1 - cy1) / ry, (x1 - cx1) / rx);
    Real delta = std::atan2((-y1 - cy1) / ry, (-x1 - cx1) / rx) - theta;
    if (s.Sweep && delta < 0)
        delta += 2 * Pi;
    if (!s.Sweep && delta > 0)
        delta -= 2 * Pi;

    // The unit circle to the panel: A maps (cos t, sin t) about the centre.
    const TMatrix unit = TMatrix { m.a, m.b, m.c, m.d, 0, 0 } * TMatrix { cp, sp, -sp, cp, 0, 0 } * Scale(rx, ry);
    const Real g00 = unit.a * unit.a + unit.c * unit.c, g11 = unit.b * unit.b + unit.d * unit.d;
    const Real g01 = unit.a * unit.b + unit.c * unit.d;
    const Real det = unit.a * unit.d - unit.b * unit.c;
    if (std::abs(g01) <= 1e-12L * (g00 + g11)) {
        TDeviceArc a { m.Apply(centre), m.Apply(s.From), m.Apply(s.To), std::sqrt(g00), std::sqrt(g11), det < 0 ? -delta : delta };
        FlushRun();
        // An arc that goes on along the same ellipse the same way is one
        // arc of the kind, up to the whole ellipse.
        if (Pending && SameEllipse(*Pending, a) && (Pending->Sweep > 0) == (a.Sweep > 0)
            && std::abs(Pending->Sweep + a.Sweep) <= 2 * Pi + 1e-9L) {
            Pending->End = a.End;
            Pending->Sweep += a.Sweep;
            return;
        }
        FlushArc();
        Pending = a;
        return;
    }
    // A turned or sheared ellipse: cubic pieces, as many as keep the
    // curve within a quarter of a pixel. The usual quarter-circle cubic
    // strays by 0.027% of the radius, and the stray grows with the sixth
    // power of the angle.
    FlushArc();
    const Real largest = std::sqrt((g00 + g11) / 2 + std::sqrt((g00 - g11) * (g00 - g11) / 4 + g01 * g01));
    int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(delta) / (Pi / 2) - 1e-9L)));
    while (pieces < 4096 && 2.7e-4L * largest * std::pow(std::abs(delta) / pieces / (Pi / 2), 6) > 0.2L)
        ++pieces;
    const TVec c = m.Apply(centre);
    auto point = [&](Real x, Real y) { return TVec { c.x + unit.a * x + unit.c * y, c.y + unit.b * x + unit.d * y }; };
    const Real step = delta / pieces, h = 4.0L / 3 * std::tan(step / 4);
    TPoint from = Pixel(m.Apply(s.From));
    for (int i = 0; i < pieces; ++i) {
        const Real t0 = theta + step * i, t1 = theta + step * (i + 1);
        const TVec c1 = point(std::cos(t0) - h * std::sin(t0), std::sin(t0) + h * std::cos(t0));
        const TVec c2 = point(std::cos(t1) + h * std::sin(t1), std::sin(t1) - h * std::cos(t1));
        const TPoint to = i + 1 == pieces ? Pixel(m.Apply(s.To)) : Pixel(point(std::cos(t1), std::sin(t1)));
        Run.push_back({ from, Pixel(c1), Pixel(c2), to });
        from = to;
    }
}

bool TBuilder::SameEllipse(const TDeviceArc& a, const TDeviceArc& b)
{
    // An exported whole ellipse gives its halves' ends to a thousandth.
    const Real tolerance = 0.01L + 1e-9L * std::max(a.Rx, a.Ry);
    return std::abs(a.Centre.x - b.Centre.x) <= tolerance && std::abs(a.Centre.y - b.Centre.y) <= tolerance
        && std::abs(a.Rx - b.Rx) <= tolerance && std::abs(a.Ry - b.Ry) <= tolerance && std::abs(a.End.x - b.Start.x) <= tolerance
        && std::abs(a.End.y - b.Start.y) <= tolerance;
}

void TBox::Take(Real x, Real y)
{
    if (Empty()) {
        Left = Right = x;
        Top = Bottom = y;
        return;
    }
    Left = std::min(Left, x), Right = std::max(Right, x);
    Top = std::min(Top, y), Bottom = std::max(Bottom, y);
}

TBox CurveBox(const TCurveRecord& c)
{
    TBox box;
    const std::vector<TPoint>& p = c.Points;
    if (c.Kind == 0 && p.size() == 2) {
        box.Take(p[0].x, p[0].y);
        box.Take(p[1].x, p[1].y);
    } else if (c.Kind == 1 && p.size() == 4) {
        // The ellipse fills the rectangle of points 0 and 1 without its right
        // and bottom edges; the arc runs counter-clockwise on the screen from
        // the ray through point 2 to the ray through point 3.
        const Real l = std::min(p[0].x, p[1].x), r = std::max(p[0].x, p[1].x);
        const Real t = std::min(p[0].y, p[1].y), b = std::max(p[0].y, p[1].y);
        const Real rx = std::max<Real>((r - l - 1) / 2, 0), ry = std::max<Real>((b - t - 1) / 2, 0);
        const Real cx = l + (r - l - 1) / 2, cy = t + (b - t - 1) / 2;
        auto ray = [&](TPoint q) {
            const Real dx = q.x - cx, dy = q.y - cy;
            return dx == 0 && dy == 0 ? Real(0) : std::atan2(-dy, dx);
        };
        const Real from = ray(p[2]);
        Real sweep = ray(p[3]) - from;
        while (sweep <= 0)
            sweep += 2 * Pi;
        constexpr int samples = 256;
        for (int i = 0; i <= samples; ++i) {
            const Real angle = from + sweep * i / samples, dx = std::cos(angle), dy = -std::sin(angle);
            // Where the ray at this angle meets the ellipse; a flat one is
            // its one row or column, which the rays cover about as far.
            if (rx == 0 || ry == 0) {
                box.Take(cx + rx * dx, cy + ry * dy);
                continue;
            }
            const Real k = 1 / std::sqrt((dx / rx) * (dx / rx) + (dy / ry) * (dy / ry));
            box.Take(cx + k * dx, cy + k * dy);
        }
    } else if (c.Kind == 2 && p.size() >= 3 && p.size() % 3 == 0) {
        TVec pen { static_cast<Real>(p[0].x), static_cast<Real>(p[0].y) };
        box.Take(pen.x, pen.y);
        for (std::size_t i = 0; i + 2 < p.size(); i += 3) {
            const TVec c1 { static_cast<Real>(p[i].x), static_cast<Real>(p[i].y) },
                c2 { static_cast<Real>(p[i + 1].x), static_cast<Real>(p[i + 1].y) };
            const TVec to { static_cast<Real>(p[i + 2].x), static_cast<Real>(p[i + 2].y) };
            constexpr int samples = 64;
            for (int k = 1; k <= samples; ++k) {
                const Real s = static_cast<Real>(k) / samples, u = 1 - s;
                box.Take(u * u * u * pen.x + 3 * u * u * s * c1.x + 3 * u * s * s * c2.x + s * s * s * to.x,
                    u * u * u * pen.y + 3 * u * u * s * c1.y + 3 * u * s * s * c2.y + s * s * s * to.y);
            }
            pen = to;
        }
    }
    return box;
}

} // namespace SvgFile::detail
