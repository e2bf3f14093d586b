// Numbers, lengths, transforms, view boxes and path data as SVG writes them,
// and the outlines of the basic shapes, in the user space of their element.

#include "document/SvgReaderDetail.h"

#include <algorithm>

namespace SvgFile::detail {

// A list of numbers; false when anything else is in it.
bool Numbers(std::string_view text, std::vector<Real>& out)
{
    TScanner s(text);
    // After a failure the list still holds the numbers read before the fault, so callers must look
    // at the result first. The count is left to them, as ViewBoxMap does by asking for four.
    out.clear();
    while (!s.AtEnd()) {
        Real v;
        if (!s.Number(v))
            return false;
        out.push_back(v);
        s.SkipSeparator();
    }
    return true;
}

// A length in user units: a number with an absolute unit, at 96 pixels to
// the inch. A percentage, or anything else, has no value here.
std::optional<Real> Length(const std::string* text)
{
    // A null pointer stands for an attribute that is not there.
    if (!text)
        return std::nullopt;
    TScanner s(*text);
    Real v;
    if (!s.Number(v))
        return std::nullopt;
    std::string_view unit = s.Rest();
    while (!unit.empty() && TScanner::IsSpace(unit.back()))
        unit.remove_suffix(1);
    // The empty name is a plain number. The factors give 96 for 1in, 72pt, 2.54cm and 25.4mm
    // alike; em and ex are fixed sizes and do not follow the element's font. Names are compared
    // exactly, so "PX" has no value.
    static const std::pair<std::string_view, Real> units[] = {
        { "", 1 },
        { "px", 1 },
        { "pt", 96.0L / 72 },
        { "pc", 16 },
        { "in", 96 },
        { "cm", 96 / 2.54L },
        { "mm", 96 / 25.4L },
        { "em", 16 },
        { "ex", 8 },
    };
    for (const auto& [name, factor] : units)
        if (unit == name)
            return v * factor;
    return std::nullopt;
}

// The transform attribute: a list of matrix, translate, scale, rotate, skewX
// and skewY, applied from the right.
bool ParseTransform(std::string_view text, TMatrix& out)
{
    TScanner s(text);
    // The product starts from a default TMatrix, which therefore has to be the identity; the skew
    // cases below rely on that too, since they set a single member.
    TMatrix m;
    while (!s.AtEnd()) {
        static const char* const names[] = { "matrix", "translate", "scale", "rotate", "skewX", "skewY" };
        int which = -1;
        // The search stops at the first match, whose index picks the case below. A new name needs
        // its place in the list, the bound of this loop and a case.
        for (int i = 0; i < 6 && which < 0; ++i)
            if (s.Word(names[i]))
                which = i;
        if (which < 0 || !s.Take('('))
            return false;
        std::vector<Real> v;
        while (!s.Take(')')) {
            Real x;
            // The seventh number is refused as it is read, so a long list cannot grow the vector;
            // each case then checks its own count.
            if (!s.Number(x) || v.size() >= 6)
                return false;
            v.push_back(x);
            s.SkipSeparator();
        }
        const std::size_t n = v.size();
        TMatrix t;
        switch (which) {
        case 0:
            if (n != 6)
                return false;
            t = { v[0], v[1], v[2], v[3], v[4], v[5] };
            break;
        case 1:
            if (n != 1 && n != 2)
                return false;
            t = Translate(v[0], n == 2 ? v[1] : 0);
            break;
        case 2:
            if (n != 1 && n != 2)
                return false;
            t = Scale(v[0], n == 2 ? v[1] : v[0]);
            break;
        case 3: {
            if (n != 1 && n != 3)
                return false;
            const Real r = v[0] * Pi / 180;
            t = { std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0 };
            // The rightmost factor acts first: the centre goes to the origin, the turn is made,
            // and the centre goes back. With rotate(90 10 0) the point (11, 0) becomes (1, 0),
            // then (0, 1), then (10, 1).
            if (n == 3)
                t = Translate(v[1], v[2]) * t * Translate(-v[1], -v[2]);
            break;
        }
        default:
            if (n != 1)
                return false;
            if (which == 4)
                t.c = std::tan(v[0] * Pi / 180);
            else
                t.b = std::tan(v[0] * Pi / 180);
            break;
        }
        // Multiplying on the right makes the last transform in the list act first on a point:
        // "translate(10) scale(2)" takes x = 1 to 2 and then to 12.
        m = m * t;
        s.SkipSeparator();
    }
    // The result is written only here, so a malformed list leaves the caller's matrix as it was.
    out = m;
    return true;
}

// The map from a viewport's view box to the viewport of the given size,
// by preserveAspectRatio.
TMatrix ViewBoxMap(const std::string* viewBox, const std::string* aspect, std::optional<Real> width, std::optional<Real> height)
{
    std::vector<Real> box;
    if (!viewBox || !Numbers(*viewBox, box) || box.size() != 4 || box[2] <= 0 || box[3] <= 0)
        return {};
    // A size that is not given falls back to the view box's own, which makes that direction's
    // scale 1.
    const Real w = width.value_or(box[2]), h = height.value_or(box[3]);
    Real sx = w / box[2], sy = h / box[3];
    std::string_view a = aspect ? std::string_view(*aspect) : "xMidYMid meet";
    while (!a.empty() && TScanner::IsSpace(a.front()))
        a.remove_prefix(1);
    if (a.starts_with("none"))
        return Scale(sx, sy) * Translate(-box[0], -box[1]);
    const bool slice = a.find("slice") != std::string_view::npos;
    // The smaller scale shows the whole box inside the viewport; the larger one covers the
    // viewport and lets the box run over.
    const Real s = slice ? std::max(sx, sy) : std::min(sx, sy);
    // Gives the share of the spare room that goes before the box: none, all, or half when neither
    // word is found. With slice the spare room is zero or negative, and the same share shifts the
    // overrun.
    auto place = [&](std::string_view min, std::string_view max) -> Real {
        if (a.find(min) != std::string_view::npos)
            return 0;
        if (a.find(max) != std::string_view::npos)
            return 1;
        return 0.5L;
    };
    const Real tx = (w - box[2] * s) * place("xMin", "xMax"), ty = (h - box[3] * s) * place("YMin", "YMax");
    // For the box "0 0 100 50" in a 200 by 200 viewport, the default gives s = 2, tx = 0 and ty =
    // 50, so the box's origin lands at (0, 50).
    return Translate(tx, ty) * Scale(s, s) * Translate(-box[0], -box[1]);
}

// ---------------------------------------------------------------------------
// Outlines of the elements, in user space.

std::vector<TSubpath> ParsePath(std::string_view d, bool& bad, bool& overflow)
{
    // Reading stops at the first fault or at the segment limit, and what was read until then is
    // still returned, with bad or overflow telling why it ended.
    std::vector<TSubpath> out;
    std::size_t segments = 0;
    overflow = false;
    TScanner s(d);
    bad = false;
    TVec pen, start, lastCubic, lastQuad;
    // This is the last command carried out, in upper case, which S and T consult; the variable
    // below is the letter in force, kept so that further numbers can repeat it.
    char previous = 0;
    char command = 0;
    // True while the last subpath in the list is still being drawn. Subpaths are created by their
    // first segment, so a moveto that draws nothing leaves no empty one.
    bool open = false;
    auto line = [&](TVec to) {
        if (!open) {
            out.emplace_back();
            open = true;
        }
        out.back().push_back({ TSegment::Line, pen, {}, {}, to });
        pen = to;
    };
    auto cubic = [&](TVec c1, TVec c2, TVec to) {
        if (!open) {
            out.emplace_back();
            open = true;
        }
        out.back().push_back({ TSegment::Cubic, pen, c1, c2, to });
        lastCubic = c2;
        pen = to;
    };
    auto quad = [&](TVec q, TVec to) {
        // A quadratic is the cubic whose controls lie two thirds of the way
        // from each end to its one control.
        const TVec c1 { pen.x + 2 * (q.x - pen.x) / 3, pen.y + 2 * (q.y - pen.y) / 3 };
        // Both controls are worked out before cubic is called, because that moves the pen.
        const TVec c2 { to.x + 2 * (q.x - to.x) / 3, to.y + 2 * (q.y - to.y) / 3 };
        cubic(c1, c2, to);
        lastQuad = q;
    };
    while (!s.AtEnd()) {
        // Each pass counts, movetos and closings included, which bounds the loop as well as the
        // output.
        if (++segments > MaxPathSegments) {
            overflow = true;
            break;
        }
        const char c = s.Peek();
        // The letter "e" belongs to a number's exponent and is not taken as a command.
        if (std::isalpha(static_cast<unsigned char>(c)) && c != 'e' && c != 'E') {
            command = c;
            s.Take(c);
        } else if (!command || command == 'z' || command == 'Z') {
            // Numbers need a command in force, and a closepath takes none. Repeating it here would
            // consume nothing, and the loop would not move forward.
            bad = true;
            break;
        }
        // A moveto's further pairs are linetos.
        const bool relative = std::islower(static_cast<unsigned char>(command));
        // Fixed once per pass, so all three points of a relative curve count from the pen's place
        // at its start, not from one another.
        const TVec origin = relative ? pen : TVec {};
        std::vector<Real> v;
        auto numbers = [&](std::size_t n) {
            v.assign(n, 0);
            for (std::size_t i = 0; i < n; ++i) {
                if (!s.Number(v[i]))
                    return false;
                s.SkipSeparator();
            }
            return true;
        };
        auto at = [&](std::size_t i) { return TVec { origin.x + v[i], origin.y + v[i + 1] }; };
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(command)));
        bool ok = true;
        switch (upper) {
        case 'M':
            if ((ok = numbers(2))) {
                pen = start = at(0);
                open = false;
                // In "M 0 0 10 0 10 10" the first pair moves the pen and the other two draw lines.
                command = relative ? 'l' : 'L';
            }
            break;
        case 'Z':
            // No segment of zero length is added when the outline has already come back to its
            // start.
            if (pen != start)
                line(start);
            pen = start;
            open = false;
            break;
        case 'L':
            if ((ok = numbers(2)))
                line(at(0));
            break;
        case 'H':
            if ((ok = numbers(1)))
                line({ origin.x + v[0], pen.y });
            break;
        case 'V':
            if ((ok = numbers(1)))
                line({ pen.x, (relative ? pen.y : 0) + v[0] });
            break;
        case 'C':
            if ((ok = numbers(6)))
                cubic(at(0), at(2), at(4));
            break;
        case 'S':
            if ((ok = numbers(4))) {
                const bool follows = previous == 'C' || previous == 'S';
                // The first control mirrors the last one through the pen: with the pen at (10, 0)
                // and the last control at (8, 4) it is (12, -4). After any other command it is the
                // pen itself.
                const TVec c1 = follows ? TVec { 2 * pen.x - lastCubic.x, 2 * pen.y - lastCubic.y } : pen;
                cubic(c1, at(0), at(2));
            }
            break;
        case 'Q':
            if ((ok = numbers(4)))
                quad(at(0), at(2));
            break;
        case 'T':
            if ((ok = numbers(2))) {
                const bool follows = previous == 'Q' || previous == 'T';
                // The mirrored control is stored by quad in its turn, so a row of T commands keeps
                // mirroring from one to the next.
                quad(follows ? TVec { 2 * pen.x - lastQuad.x, 2 * pen.y - lastQuad.y } : pen, at(0));
            }
            break;
        case 'A': {
            TSegment a;
            a.Kind = TSegment::Arc;
            v.assign(2, 0);
            // The flags have their own reader because path data may run them together with the
            // number that follows, as in "0110": flags 0 and 1, then 10. The chain stops at the
            // first value that fails.
            ok = s.Number(a.Rx) && (s.SkipSeparator(), s.Number(a.Ry)) && (s.SkipSeparator(), s.Number(a.Angle))
                && (s.SkipSeparator(), s.Flag(a.Large)) && (s.SkipSeparator(), s.Flag(a.Sweep)) && (s.SkipSeparator(), s.Number(v[0]))
                && (s.SkipSeparator(), s.Number(v[1]));
            s.SkipSeparator();
            if (ok) {
                a.From = pen;
                a.To = at(0);
                if (!open) {
                    out.emplace_back();
                    open = true;
                }
                out.back().push_back(a);
                pen = a.To;
            }
            break;
        }
        default:
            ok = false;
            break;
        }
        if (!ok) {
            bad = true;
            break;
        }
        previous = upper;
    }
    return out;
}

std::vector<TSubpath> Polyline(const std::vector<Real>& v, bool closed)
{
    std::vector<TSubpath> out(1);
    // The index is the end point's x, so four numbers give one segment. Adding to it, rather than
    // subtracting from the size, keeps an empty list from wrapping round.
    for (std::size_t i = 2; i + 1 < v.size(); i += 2)
        out[0].push_back({ TSegment::Line, { v[i - 2], v[i - 1] }, {}, {}, { v[i], v[i + 1] } });
    if (closed && v.size() >= 4)
        out[0].push_back({ TSegment::Line, { v[v.size() - 2], v[v.size() - 1] }, {}, {}, { v[0], v[1] } });
    return out;
}

TSegment ArcSegment(TVec from, TVec to, Real rx, Real ry)
{
    TSegment a;
    a.Kind = TSegment::Arc;
    a.From = from;
    a.To = to;
    a.Rx = rx;
    a.Ry = ry;
    // Sweep is clockwise with y pointing down, the way Rect goes round its corners.
    a.Sweep = true;
    return a;
}

// An ellipse as two half arcs, which the arc kind takes back as one whole.
std::vector<TSubpath> Ellipse(Real cx, Real cy, Real rx, Real ry)
{
    // One arc from a point back to itself would be dropped by TBuilder::AddArc, hence the two
    // halves.
    return { { ArcSegment({ cx + rx, cy }, { cx - rx, cy }, rx, ry), ArcSegment({ cx - rx, cy }, { cx + rx, cy }, rx, ry) } };
}

std::vector<TSubpath> Rect(Real x, Real y, Real w, Real h, std::optional<Real> rxGiven, std::optional<Real> ryGiven)
{
    // A radius that is not given takes the other's value, and with neither the corners are square.
    Real rx = rxGiven.value_or(ryGiven.value_or(0)), ry = ryGiven.value_or(rxGiven.value_or(0));
    // A radius stops at half the side: a width of 10 turns 8 into 5, and the straight piece
    // between the corners vanishes. The sides must not be negative, as std::clamp needs its bounds
    // in order.
    rx = std::clamp<Real>(rx, 0, w / 2);
    ry = std::clamp<Real>(ry, 0, h / 2);
    TSubpath p;
    auto line = [&](TVec a, TVec b) {
        if (a != b)
            p.push_back({ TSegment::Line, a, {}, {}, b });
    };
    auto corner = [&](TVec a, TVec b) {
        if (rx > 0 && ry > 0)
            p.push_back(ArcSegment(a, b, rx, ry));
    };
    // The outline runs clockwise from the end of the top left corner, each piece starting where
    // the one before it ends, and that corner closes it.
    line({ x + rx, y }, { x + w - rx, y });
    corner({ x + w - rx, y }, { x + w, y + ry });
    line({ x + w, y + ry }, { x + w, y + h - ry });
    corner({ x + w, y + h - ry }, { x + w - rx, y + h });
    line({ x + w - rx, y + h }, { x + rx, y + h });
    corner({ x + rx, y + h }, { x, y + h - ry });
    line({ x, y + h - ry }, { x, y + ry });
    corner({ x, y + ry }, { x + rx, y });
    return { p };
}

} // namespace SvgFile::detail
