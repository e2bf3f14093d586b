#include "editor/uDravel_Export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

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

std::string Colour(TColor c)
{
    const TColor rgb = ColorToRGB(c);
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", static_cast<unsigned>(rgb & 0xFF), static_cast<unsigned>((rgb >> 8) & 0xFF),
        static_cast<unsigned>((rgb >> 16) & 0xFF));
    return text;
}

// The arc as the panel draws it: the ellipse fills the rectangle of points 0
// and 1 without its right and bottom edges, and runs counter-clockwise on
// the screen from where the ray from its centre through point 2 meets it to
// where the ray through point 3 does.
std::string ArcPath(const std::vector<TPoint>& p)
{
    const long double l = std::min(p[0].x, p[1].x), r = std::max(p[0].x, p[1].x);
    const long double t = std::min(p[0].y, p[1].y), b = std::max(p[0].y, p[1].y);
    const long double rx = std::max<long double>((r - l - 1) / 2, 0), ry = std::max<long double>((b - t - 1) / 2, 0);
    const long double cx = l + (r - l - 1) / 2, cy = t + (b - t - 1) / 2;
    struct Where {
        long double x, y, angle;
    };
    auto meet = [&](TPoint q) {
        long double dx = q.x - cx, dy = q.y - cy;
        if (dx == 0 && dy == 0)
            dx = 1;
        const long double angle = std::atan2(-dy, dx);
        if (rx == 0 || ry == 0)
            return Where { cx + rx * std::cos(angle), cy - ry * std::sin(angle), angle };
        const long double k = 1 / std::sqrt((dx / rx) * (dx / rx) + (dy / ry) * (dy / ry));
        return Where { cx + k * dx, cy + k * dy, angle };
    };
    const Where from = meet(p[2]), to = meet(p[3]);
    long double sweep = to.angle - from.angle;
    while (sweep <= 0)
        sweep += 2 * std::numbers::pi_v<long double>;
    const std::string radii = "A " + Pair(rx, ry) + " 0 ";
    std::string d = "M " + Pair(from.x, from.y) + " ";
    // Start and end on one ray make the whole ellipse, which one arc command
    // cannot draw: it goes round in two halves.
    if (sweep >= 2 * std::numbers::pi_v<long double>) {
        d += radii + "0 0 " + Pair(2 * cx - from.x, 2 * cy - from.y) + " ";
        d += radii + "0 0 " + Pair(from.x, from.y);
        return d;
    }
    d += radii + (sweep > std::numbers::pi_v<long double> ? "1" : "0") + " 0 " + Pair(to.x, to.y);
    return d;
}

std::string BezierPath(const std::vector<TPoint>& p)
{
    // The pen starts at point 0, which is also the first control point of
    // the first segment; segment k has the control points 3k and 3k + 1 and
    // ends at 3k + 2.
    std::string d = "M " + Pair(p[0]);
    for (std::size_t i = 0; i + 2 < p.size(); i += 3)
        d += " C " + Pair(p[i]) + " " + Pair(p[i + 1]) + " " + Pair(p[i + 2]);
    return d;
}

} // namespace

std::string DrawingToSvg(const std::vector<TCurveRecord>& Curves, int Width, int Height, TColor Background)
{
    const std::string w = std::to_string(Width), h = std::to_string(Height);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\""
        + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h + "\">\n";
    out += "<rect x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + h + "\" fill=\"" + Colour(Background) + "\"/>\n";
    // Pixel (x, y) covers the square from x to x + 1; a point of the drawing
    // stands for the pixel's centre.
    out += "<g transform=\"translate(0.5 0.5)\" fill=\"none\" stroke=\"#00FF00\" stroke-width=\"1\">\n";
    for (const TCurveRecord& c : Curves) {
        std::string d;
        if (c.Kind == 0 && c.Points.size() == 2)
            d = "M " + Pair(c.Points[0]) + " L " + Pair(c.Points[1]);
        else if (c.Kind == 1 && c.Points.size() == 4)
            d = ArcPath(c.Points);
        else if (c.Kind == 2 && c.Points.size() >= 3)
            d = BezierPath(c.Points);
        if (!d.empty())
            out += "<path d=\"" + d + "\"/>\n";
    }
    out += "</g>\n</svg>\n";
    return out;
}
