#include "document/SvgWriter.h"

#include "platform/clip.h"

#include "document/SvgReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <utility>

namespace {

std::string Number(long double v)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.3Lf", v);
    std::string s = text;
    // Trailing zeros only make the file longer.
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s == "-0" ? "0" : s;
}

std::string Pair(long double x, long double y) { return Number(x) + " " + Number(y); }
std::string Pair(TPoint p) { return Pair(p.x, p.y); }

std::string Colour(COLORREF rgb)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", static_cast<unsigned>(rgb & 0xFF), static_cast<unsigned>((rgb >> 8) & 0xFF),
        static_cast<unsigned>((rgb >> 16) & 0xFF));
    return text;
}

using LD = long double;
constexpr LD Pi = std::numbers::pi_v<LD>;

// The region of the plane an image shows, a little larger: what lies beyond
// it is cut off, since renderers lose lines whose coordinates run to
// millions of pixels. Pieces that reach past Near but stay inside Far are
// written as they are.
struct TClip {
    LD Left, Top, Right, Bottom; // Near
    LD FarLeft, FarTop, FarRight, FarBottom;
    TClip(int w, int h)
    {
        const LD m = 8, far = std::max(w, h) + 16;
        Left = -m, Top = -m, Right = w + m, Bottom = h + m;
        FarLeft = -far, FarTop = -far, FarRight = w + far, FarBottom = h + far;
    }
    bool Inside(LD x, LD y) const { return x >= FarLeft && x <= FarRight && y >= FarTop && y <= FarBottom; }
    bool Misses(LD x0, LD y0, LD x1, LD y1) const { return x1 < Left || x0 > Right || y1 < Top || y0 > Bottom; }
};

struct TPointL {
    LD x, y;
};

// Writes a path piece by piece, starting a new subpath only where a piece
// does not begin where the last one ended.
struct TPathWriter {
    std::string d;
    bool open = false;
    TPointL at {};
    void MoveIfNeeded(TPointL p)
    {
        if (open && at.x == p.x && at.y == p.y)
            return;
        d += (d.empty() ? "M " : " M ") + Pair(p.x, p.y);
        open = true;
    }
    void Line(TPointL a, TPointL b)
    {
        MoveIfNeeded(a);
        d += " L " + Pair(b.x, b.y);
        at = b;
    }
    void Cubic(TPointL a, TPointL c1, TPointL c2, TPointL b)
    {
        MoveIfNeeded(a);
        d += " C " + Pair(c1.x, c1.y) + " " + Pair(c2.x, c2.y) + " " + Pair(b.x, b.y);
        at = b;
    }
};

// The segment cut to the near box (Liang and Barsky); false when nothing
// of it is inside.
bool ClipLine(const TClip& c, TPointL& a, TPointL& b) { return clip::SegmentToBox(a.x, a.y, b.x, b.y, c.Left, c.Top, c.Right, c.Bottom); }

// A cubic cut to the clip box: halves that miss it are dropped, halves that
// lie within the far box are written, the rest halved again.
void ClipCubic(const TClip& c, TPathWriter& w, const std::array<TPointL, 4>& p, int depth)
{
    LD x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    bool inside = true;
    for (const TPointL& q : p) {
        x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
        inside = inside && c.Inside(q.x, q.y);
    }
    if (c.Misses(x0, y0, x1, y1))
        return;
    if (inside) {
        w.Cubic(p[0], p[1], p[2], p[3]);
        return;
    }
    if (depth >= 80) {
        TPointL a = p[0], b = p[3];
        if (ClipLine(c, a, b))
            w.Line(a, b);
        return;
    }
    auto mid = [](TPointL a, TPointL b) { return TPointL { (a.x + b.x) / 2, (a.y + b.y) / 2 }; };
    const TPointL ab = mid(p[0], p[1]), bc = mid(p[1], p[2]), cd = mid(p[2], p[3]);
    const TPointL abc = mid(ab, bc), bcd = mid(bc, cd), m = mid(abc, bcd);
    ClipCubic(c, w, { p[0], ab, abc, m }, depth + 1);
    ClipCubic(c, w, { m, bcd, cd, p[3] }, depth + 1);
}

// The arc as the panel draws it: the ellipse fills the rectangle of points 0
// and 1 without its right and bottom edges, and a pixel of it is drawn when
// the ray from the centre through it lies between the ray through point 2
// and the ray through point 3, counter-clockwise on the screen.
struct TArc {
    LD cx, cy, rx, ry, start, sweep;
    explicit TArc(const std::vector<TPoint>& p)
    {
        const LD l = std::min(p[0].x, p[1].x), r = std::max(p[0].x, p[1].x);
        const LD t = std::min(p[0].y, p[1].y), b = std::max(p[0].y, p[1].y);
        rx = std::max<LD>((r - l - 1) / 2, 0), ry = std::max<LD>((b - t - 1) / 2, 0);
        cx = l + (r - l - 1) / 2, cy = t + (b - t - 1) / 2;
        start = RayAngle(p[2].x, p[2].y);
        sweep = RayAngle(p[3].x, p[3].y) - start;
        while (sweep <= 0)
            sweep += 2 * Pi;
        while (sweep > 2 * Pi)
            sweep -= 2 * Pi;
        // Two rays that meet the ellipse in the same pixel draw all of it
        // on the panel, as two equal rays do.
        if (rx > 0 && ry > 0 && !AtCentre(p[2]) && !AtCentre(p[3]) && MeetsAt(p[2]) == MeetsAt(p[3]))
            sweep = 2 * Pi;
    }
    bool AtCentre(TPoint q) const { return q.x == cx && q.y == cy; }
    // The pixel nearest to where the ray through q, not the centre, meets
    // the ellipse.
    std::pair<long long, long long> MeetsAt(TPoint q) const
    {
        const LD dx = q.x - cx, dy = q.y - cy;
        const LD k = 1 / std::sqrt((dx / rx) * (dx / rx) + (dy / ry) * (dy / ry));
        return { static_cast<long long>(std::floor(cx + k * dx + 0.5L)), static_cast<long long>(std::floor(cy + k * dy + 0.5L)) };
    }
    LD RayAngle(LD x, LD y) const
    {
        const LD a = std::atan2(-(y - cy), x - cx);
        return a < 0 ? a + 2 * Pi : a;
    }
    bool Covers(LD x, LD y) const
    {
        LD a = RayAngle(x, y) - start;
        while (a < 0)
            a += 2 * Pi;
        return a <= sweep + 1e-12L || a > 2 * Pi - 1e-12L;
    }
    // The point of the ellipse at parameter t, and where the ray through q
    // meets it, as a parameter.
    TPointL At(LD t) const { return { cx + rx * std::cos(t), cy - ry * std::sin(t) }; }
    LD ParameterOf(LD x, LD y) const
    {
        LD dx = x - cx, dy = y - cy;
        if (dx == 0 && dy == 0)
            dx = 1;
        return std::atan2(-dy / ry, dx / rx);
    }
};

// An ellipse flattened to a line: the panel draws the pixels of its one
// column (or row) whose rays the arc covers; runs of them become segments
// that cover exactly those pixels. Only the rows (or columns) in the clip
// box are looked at.
void DegenerateArc(const TArc& e, const TClip& c, TPathWriter& w)
{
    const bool column = e.rx == 0;
    const LD along = column ? std::floor(e.cx + 0.5L) : std::floor(e.cy + 0.5L);
    const LD centre = column ? e.cy : e.cx, half = column ? e.ry : e.rx;
    const LD lo = std::max(std::ceil(centre - half), std::floor(column ? c.Top : c.Left));
    const LD hi = std::min(std::floor(centre + half), std::ceil(column ? c.Bottom : c.Right));
    auto segment = [&](LD from, LD to) {
        if (column)
            w.Line({ along, from - 0.5L }, { along, to + 0.5L });
        else
            w.Line({ from - 0.5L, along }, { to + 0.5L, along });
    };
    bool inRun = false;
    LD runFrom = 0;
    for (LD v = lo; v <= hi; ++v) {
        const bool covered = column ? e.Covers(along, v) : e.Covers(v, along);
        if (covered && !inRun)
            runFrom = v, inRun = true;
        if (!covered && inRun)
            segment(runFrom, v - 1), inRun = false;
    }
    if (inRun)
        segment(runFrom, hi);
}

// An arc whose ellipse reaches far beyond the image, as cubics for the
// stretches near it: each piece of at most a quarter turn is dropped when the
// triangle of its ends and the meeting point of their tangents misses the
// clip box, written when it lies within the far box and a cubic follows it
// to a small fraction of a pixel, and halved otherwise.
void ClipArcPiece(const TArc& e, const TClip& c, TPathWriter& w, LD a, LD b, int depth)
{
    const LD h = (b - a) / 2, m = (a + b) / 2;
    const TPointL pa = e.At(a), pb = e.At(b);
    const TPointL t { e.cx + e.rx * std::cos(m) / std::cos(h), e.cy - e.ry * std::sin(m) / std::cos(h) };
    const LD x0 = std::min({ pa.x, pb.x, t.x }), x1 = std::max({ pa.x, pb.x, t.x });
    const LD y0 = std::min({ pa.y, pb.y, t.y }), y1 = std::max({ pa.y, pb.y, t.y });
    if (c.Misses(x0, y0, x1, y1))
        return;
    // The error of a cubic for a circular arc of half-angle h is about
    // 2.7e-4 of the radius at a quarter turn, growing as h to the sixth.
    const LD error = std::max(e.rx, e.ry) * 2.7e-4L * std::pow(h / (Pi / 4), 6);
    if ((c.Inside(x0, y0) && c.Inside(x1, y1) && error < 0.05L) || depth >= 80) {
        const LD k = 4.0L / 3.0L * std::tan((b - a) / 4);
        const TPointL c1 { pa.x - k * e.rx * std::sin(a), pa.y - k * e.ry * std::cos(a) };
        const TPointL c2 { pb.x + k * e.rx * std::sin(b), pb.y + k * e.ry * std::cos(b) };
        w.Cubic(pa, c1, c2, pb);
        return;
    }
    ClipArcPiece(e, c, w, a, m, depth + 1);
    ClipArcPiece(e, c, w, m, b, depth + 1);
}

std::string ArcPath(const std::vector<TPoint>& p, const TClip& c)
{
    const TArc e(p);
    TPathWriter w;
    if (e.rx == 0 || e.ry == 0) {
        DegenerateArc(e, c, w);
        return w.d;
    }
    struct Where {
        LD x, y, angle;
    };
    auto meet = [&](TPoint q) {
        LD dx = q.x - e.cx, dy = q.y - e.cy;
        if (dx == 0 && dy == 0)
            dx = 1;
        const LD angle = std::atan2(-dy, dx);
        const LD k = 1 / std::sqrt((dx / e.rx) * (dx / e.rx) + (dy / e.ry) * (dy / e.ry));
        return Where { e.cx + k * dx, e.cy + k * dy, angle };
    };
    const Where from = meet(p[2]), to = meet(p[3]);
    if (!c.Inside(e.cx - e.rx, e.cy - e.ry) || !c.Inside(e.cx + e.rx, e.cy + e.ry)) {
        const LD a = e.ParameterOf(from.x, from.y);
        LD b = e.ParameterOf(to.x, to.y);
        while (b <= a)
            b += 2 * Pi;
        if (e.sweep >= 2 * Pi - 1e-12L)
            b = a + 2 * Pi;
        const int pieces = static_cast<int>(std::ceil((b - a) / (Pi / 2)));
        for (int i = 0; i < pieces; ++i)
            ClipArcPiece(e, c, w, a + (b - a) * i / pieces, a + (b - a) * (i + 1) / pieces, 0);
        return w.d;
    }
    LD sweep = to.angle - from.angle;
    while (sweep <= 0)
        sweep += 2 * Pi;
    const std::string radii = "A " + Pair(e.rx, e.ry) + " 0 ";
    std::string d = "M " + Pair(from.x, from.y) + " ";
    // Start and end on one ray make the whole ellipse, which one arc command
    // cannot draw: it goes round in two halves.
    if (sweep >= 2 * Pi || e.sweep >= 2 * Pi) {
        d += radii + "0 0 " + Pair(2 * e.cx - from.x, 2 * e.cy - from.y) + " ";
        d += radii + "0 0 " + Pair(from.x, from.y);
        return d;
    }
    d += radii + (sweep > Pi ? "1" : "0") + " 0 " + Pair(to.x, to.y);
    return d;
}

TPointL L(TPoint p) { return { static_cast<LD>(p.x), static_cast<LD>(p.y) }; }

std::string LinePath(const std::vector<TPoint>& p, const TClip& c)
{
    TPointL a = L(p[0]), b = L(p[1]);
    if (c.Inside(a.x, a.y) && c.Inside(b.x, b.y))
        return "M " + Pair(p[0]) + " L " + Pair(p[1]);
    TPathWriter w;
    if (ClipLine(c, a, b))
        w.Line(a, b);
    return w.d;
}

std::string BezierPath(const std::vector<TPoint>& p, const TClip& c)
{
    bool inside = true;
    for (const TPoint& q : p)
        inside = inside && c.Inside(q.x, q.y);
    // The pen starts at point 0, which is also the first control point of
    // the first segment; segment k has the control points 3k and 3k + 1 and
    // ends at 3k + 2.
    if (inside) {
        std::string d = "M " + Pair(p[0]);
        for (std::size_t i = 0; i + 2 < p.size(); i += 3)
            d += " C " + Pair(p[i]) + " " + Pair(p[i + 1]) + " " + Pair(p[i + 2]);
        return d;
    }
    TPathWriter w;
    TPointL pen = L(p[0]);
    for (std::size_t i = 0; i + 2 < p.size(); i += 3) {
        ClipCubic(c, w, { pen, L(p[i]), L(p[i + 1]), L(p[i + 2]) }, 0);
        pen = L(p[i + 2]);
    }
    return w.d;
}

} // namespace

std::string DrawingToSvg(const std::vector<TCurveRecord>& Curves, int Width, int Height, COLORREF Background)
{
    const std::string w = std::to_string(Width), h = std::to_string(Height);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:ce=\""
        + std::string(SvgFile::DrawingNamespace) + "\" width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h + "\">\n";
    out += "<rect x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + h + "\" fill=\"" + Colour(Background) + "\"/>\n";
    // Pixel (x, y) covers the square from x to x + 1; a point of the drawing
    // stands for the pixel's centre.
    out += "<g transform=\"translate(0.5 0.5)\" fill=\"none\" stroke=\"#00FF00\" stroke-width=\"1\">\n";
    const TClip clip(Width, Height);
    for (const TCurveRecord& c : Curves) {
        std::string d;
        if (c.Kind == 0 && c.Points.size() == 2)
            d = LinePath(c.Points, clip);
        else if (c.Kind == 1 && c.Points.size() == 4)
            d = ArcPath(c.Points, clip);
        else if (c.Kind == 2 && c.Points.size() >= 3)
            d = BezierPath(c.Points, clip);
        // The curve's kind and control points go with its path, in a group
        // of the editor's own namespace: reading the image back takes them
        // exactly, where the path's numbers are rounded. Other programs
        // draw the path and keep the group.
        const char* kind = DrawingFile::KindName(c.Kind);
        if (!d.empty() && kind) {
            std::string points;
            for (const TPoint& p : c.Points)
                points += (points.empty() ? "" : " ") + Pair(p);
            out += "<g ce:kind=\"" + std::string(kind) + "\" ce:points=\"" + points + "\"><path d=\"" + d + "\"/></g>\n";
        } else if (!d.empty())
            out += "<path d=\"" + d + "\"/>\n";
    }
    out += "</g>\n</svg>\n";
    return out;
}
