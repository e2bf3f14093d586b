#include "document/SvgReader.h"

#include "platform/vcl_xml.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>

namespace SvgFile {

namespace {

using Real = long double;
constexpr Real Pi = std::numbers::pi_v<Real>;
const char* const SvgNamespace = "http://www.w3.org/2000/svg";

struct TVec {
    Real x = 0, y = 0;
    friend bool operator==(const TVec&, const TVec&) = default;
};

// x' = a x + c y + e, y' = b x + d y + f, as SVG writes its matrices.
struct TMatrix {
    Real a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    TVec Apply(TVec p) const { return { a * p.x + c * p.y + e, b * p.x + d * p.y + f }; }
    // This matrix after r: r applies first.
    TMatrix operator*(const TMatrix& r) const
    {
        return { a * r.a + c * r.b, b * r.a + d * r.b, a * r.c + c * r.d, b * r.c + d * r.d, a * r.e + c * r.f + e, b * r.e + d * r.f + f };
    }
};

TMatrix Translate(Real x, Real y) { return { 1, 0, 0, 1, x, y }; }
TMatrix Scale(Real x, Real y) { return { x, 0, 0, y, 0, 0 }; }

// One piece of an outline in the user space of its element.
struct TSegment {
    enum TKind { Line, Cubic, Arc } Kind = Line;
    TVec From, C1, C2, To;
    Real Rx = 0, Ry = 0, Angle = 0; // an arc's radii and the turn of its x axis, in degrees
    bool Large = false, Sweep = false;
};
using TSubpath = std::vector<TSegment>;

// ---------------------------------------------------------------------------
// Numbers and lists as SVG attributes write them.

class TScanner {
public:
    explicit TScanner(std::string_view text) : Text(text) {}

    void SkipSpace()
    {
        while (Pos < Text.size() && IsSpace(Text[Pos]))
            ++Pos;
    }
    // White space with at most one comma in it.
    void SkipSeparator()
    {
        SkipSpace();
        if (Pos < Text.size() && Text[Pos] == ',') {
            ++Pos;
            SkipSpace();
        }
    }
    bool AtEnd()
    {
        SkipSpace();
        return Pos >= Text.size();
    }
    char Peek()
    {
        SkipSpace();
        return Pos < Text.size() ? Text[Pos] : '\0';
    }
    bool Take(char c)
    {
        if (Peek() != c)
            return false;
        ++Pos;
        return true;
    }
    bool StartsNumber()
    {
        const char c = Peek();
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
    }
    // A number: sign, digits, fraction and exponent; no "inf", "nan" or hex.
    bool Number(Real& value)
    {
        SkipSpace();
        std::size_t i = Pos;
        if (i < Text.size() && (Text[i] == '+' || Text[i] == '-'))
            ++i;
        const std::size_t digits = i;
        while (i < Text.size() && std::isdigit(static_cast<unsigned char>(Text[i])))
            ++i;
        bool any = i > digits;
        if (i < Text.size() && Text[i] == '.') {
            const std::size_t fraction = ++i;
            while (i < Text.size() && std::isdigit(static_cast<unsigned char>(Text[i])))
                ++i;
            any = any || i > fraction;
        }
        if (!any)
            return false;
        if (i < Text.size() && (Text[i] == 'e' || Text[i] == 'E')) {
            std::size_t j = i + 1;
            if (j < Text.size() && (Text[j] == '+' || Text[j] == '-'))
                ++j;
            const std::size_t exponent = j;
            while (j < Text.size() && std::isdigit(static_cast<unsigned char>(Text[j])))
                ++j;
            if (j > exponent)
                i = j;
        }
        // from_chars takes no plus sign.
        const std::size_t start = Text[Pos] == '+' ? Pos + 1 : Pos;
        double v = 0;
        const auto [end, ec] = std::from_chars(Text.data() + start, Text.data() + i, v);
        if (ec != std::errc() || end != Text.data() + i || !std::isfinite(v))
            return false;
        value = v;
        Pos = i;
        return true;
    }
    // An arc's flag, which may stand right before the next number.
    bool Flag(bool& value)
    {
        const char c = Peek();
        if (c != '0' && c != '1')
            return false;
        value = c == '1';
        ++Pos;
        return true;
    }
    bool Word(std::string_view word)
    {
        SkipSpace();
        if (Text.substr(Pos, word.size()) != word)
            return false;
        Pos += word.size();
        return true;
    }
    std::string_view Rest() const { return Text.substr(Pos); }

    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

private:
    std::string_view Text;
    std::size_t Pos = 0;
};

// A list of numbers; false when anything else is in it.
bool Numbers(std::string_view text, std::vector<Real>& out)
{
    TScanner s(text);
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
    if (!text)
        return std::nullopt;
    TScanner s(*text);
    Real v;
    if (!s.Number(v))
        return std::nullopt;
    std::string_view unit = s.Rest();
    while (!unit.empty() && TScanner::IsSpace(unit.back()))
        unit.remove_suffix(1);
    static const std::pair<std::string_view, Real> units[] = {
        { "", 1 }, { "px", 1 }, { "pt", 96.0L / 72 }, { "pc", 16 }, { "in", 96 }, { "cm", 96 / 2.54L }, { "mm", 96 / 25.4L }, { "em", 16 }, { "ex", 8 },
    };
    for (const auto& [name, factor] : units)
        if (unit == name)
            return v * factor;
    return std::nullopt;
}

Real LengthOr(const std::string* text, Real fallback) { return Length(text).value_or(fallback); }

// The transform attribute: a list of matrix, translate, scale, rotate, skewX
// and skewY, applied from the right.
bool ParseTransform(std::string_view text, TMatrix& out)
{
    TScanner s(text);
    TMatrix m;
    while (!s.AtEnd()) {
        static const char* const names[] = { "matrix", "translate", "scale", "rotate", "skewX", "skewY" };
        int which = -1;
        for (int i = 0; i < 6 && which < 0; ++i)
            if (s.Word(names[i]))
                which = i;
        if (which < 0 || !s.Take('('))
            return false;
        std::vector<Real> v;
        while (!s.Take(')')) {
            Real x;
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
        m = m * t;
        s.SkipSeparator();
    }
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
    const Real w = width.value_or(box[2]), h = height.value_or(box[3]);
    Real sx = w / box[2], sy = h / box[3];
    std::string_view a = aspect ? std::string_view(*aspect) : "xMidYMid meet";
    while (!a.empty() && TScanner::IsSpace(a.front()))
        a.remove_prefix(1);
    if (a.starts_with("none"))
        return Scale(sx, sy) * Translate(-box[0], -box[1]);
    const bool slice = a.find("slice") != std::string_view::npos;
    const Real s = slice ? std::max(sx, sy) : std::min(sx, sy);
    auto place = [&](std::string_view min, std::string_view max) -> Real {
        if (a.find(min) != std::string_view::npos)
            return 0;
        if (a.find(max) != std::string_view::npos)
            return 1;
        return 0.5L;
    };
    const Real tx = (w - box[2] * s) * place("xMin", "xMax"), ty = (h - box[3] * s) * place("YMin", "YMax");
    return Translate(tx, ty) * Scale(s, s) * Translate(-box[0], -box[1]);
}

// ---------------------------------------------------------------------------
// Outlines of the elements, in user space.

// Path data. It is read up to its first error, as SVG renderers draw it;
// bad tells that there was one.
// More segments than this make more curves than a drawing holds, unless
// they have no length; reading stops there (overflow) instead of filling
// memory with a hostile file's nothing.
constexpr std::size_t MaxPathSegments = 3 * DrawingFile::MaxCurves + 3;

std::vector<TSubpath> ParsePath(std::string_view d, bool& bad, bool& overflow)
{
    std::vector<TSubpath> out;
    std::size_t segments = 0;
    overflow = false;
    TScanner s(d);
    bad = false;
    TVec pen, start, lastCubic, lastQuad;
    char previous = 0;
    char command = 0;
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
        const TVec c2 { to.x + 2 * (q.x - to.x) / 3, to.y + 2 * (q.y - to.y) / 3 };
        cubic(c1, c2, to);
        lastQuad = q;
    };
    while (!s.AtEnd()) {
        if (++segments > MaxPathSegments) {
            overflow = true;
            break;
        }
        const char c = s.Peek();
        if (std::isalpha(static_cast<unsigned char>(c)) && c != 'e' && c != 'E') {
            command = c;
            s.Take(c);
        } else if (!command || command == 'z' || command == 'Z') {
            bad = true;
            break;
        }
        // A moveto's further pairs are linetos.
        const bool relative = std::islower(static_cast<unsigned char>(command));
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
                command = relative ? 'l' : 'L';
            }
            break;
        case 'Z':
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
                quad(follows ? TVec { 2 * pen.x - lastQuad.x, 2 * pen.y - lastQuad.y } : pen, at(0));
            }
            break;
        case 'A': {
            TSegment a;
            a.Kind = TSegment::Arc;
            v.assign(2, 0);
            ok = s.Number(a.Rx) && (s.SkipSeparator(), s.Number(a.Ry)) && (s.SkipSeparator(), s.Number(a.Angle)) && (s.SkipSeparator(), s.Flag(a.Large))
                && (s.SkipSeparator(), s.Flag(a.Sweep)) && (s.SkipSeparator(), s.Number(v[0])) && (s.SkipSeparator(), s.Number(v[1]));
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
    a.Sweep = true;
    return a;
}

// An ellipse as two half arcs, which the arc kind takes back as one whole.
std::vector<TSubpath> Ellipse(Real cx, Real cy, Real rx, Real ry)
{
    return { { ArcSegment({ cx + rx, cy }, { cx - rx, cy }, rx, ry), ArcSegment({ cx - rx, cy }, { cx + rx, cy }, rx, ry) } };
}

std::vector<TSubpath> Rect(Real x, Real y, Real w, Real h, std::optional<Real> rxGiven, std::optional<Real> ryGiven)
{
    Real rx = rxGiven.value_or(ryGiven.value_or(0)), ry = ryGiven.value_or(rxGiven.value_or(0));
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

// ---------------------------------------------------------------------------
// Outlines to curves, in the panel's pixels.

// An arc as the panel's coordinates see it.
struct TDeviceArc {
    TVec Centre, Start, End;
    Real Rx = 0, Ry = 0;
    // Positive when the arc runs clockwise on the screen (y downward).
    Real Sweep = 0;
};

class TBuilder {
public:
    std::vector<TCurveRecord> Curves;
    std::string Problem;

    void Add(const std::vector<TSubpath>& subpaths, const TMatrix& m)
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

private:
    struct TCubic {
        TPoint From, C1, C2, To;
    };
    std::vector<TCubic> Run;
    std::optional<TDeviceArc> Pending;

    // The pixel whose square holds the point; a point of the drawing stands
    // for its pixel's centre. A hair is added so that a coordinate worked
    // out as a whisker below a whole number keeps that number.
    TPoint Pixel(TVec v)
    {
        const Real limit = static_cast<Real>(DrawingFile::MaxCoordinate);
        const Real x = std::floor(v.x + 1e-6L), y = std::floor(v.y + 1e-6L);
        if (!(std::abs(x) <= limit && std::abs(y) <= limit)) {
            if (Problem.empty())
                Problem = "a point lies outside -" + std::to_string(DrawingFile::MaxCoordinate) + " to " + std::to_string(DrawingFile::MaxCoordinate);
            return {};
        }
        return TPoint(static_cast<int>(x), static_cast<int>(y));
    }

    void Emit(BYTE kind, std::vector<TPoint> points)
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
    void FlushRun()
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

    void FlushArc()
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

    void AddArc(const TSegment& s, const TMatrix& m)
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

    static bool SameEllipse(const TDeviceArc& a, const TDeviceArc& b)
    {
        // An exported whole ellipse gives its halves' ends to a thousandth.
        const Real tolerance = 0.01L + 1e-9L * std::max(a.Rx, a.Ry);
        return std::abs(a.Centre.x - b.Centre.x) <= tolerance && std::abs(a.Centre.y - b.Centre.y) <= tolerance && std::abs(a.Rx - b.Rx) <= tolerance
            && std::abs(a.Ry - b.Ry) <= tolerance && std::abs(a.End.x - b.Start.x) <= tolerance && std::abs(a.End.y - b.Start.y) <= tolerance;
    }
};

// ---------------------------------------------------------------------------
// The document.

// Elements that only describe the image; leaving them out loses nothing.
bool Descriptive(const std::string& name) { return name == "title" || name == "desc" || name == "metadata"; }
bool Grouping(const std::string& name) { return name == "g" || name == "a" || name == "switch" || name == "svg"; }

// What a skipped element is called in the report.
std::string Described(const std::string& name)
{
    if (name == "linearGradient" || name == "radialGradient")
        return "gradient";
    if (name == "clipPath" || name == "mask")
        return "clipping";
    if (name == "text" || name == "image")
        return name;
    return "<" + name + ">";
}

DrawingFile::TReadResult Fail(long long line, std::string problem)
{
    DrawingFile::TReadResult r;
    r.Line = static_cast<int>(std::min<long long>(line, 1 << 30));
    r.Problem = std::move(problem);
    return r;
}

} // namespace

bool LooksLikeSvg(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    while (!bytes.empty() && TScanner::IsSpace(bytes.front()))
        bytes.remove_prefix(1);
    return bytes.starts_with("<");
}

DrawingFile::TReadResult ReadDrawingOrSvg(std::string_view bytes, std::string& skippedReport, bool& svg)
{
    skippedReport.clear();
    svg = !bytes.starts_with(DrawingFile::FormatName) && LooksLikeSvg(bytes);
    return svg ? ReadSvg(bytes, skippedReport) : DrawingFile::Read(bytes);
}

DrawingFile::TReadResult ReadSvg(std::string_view bytes, std::string& skippedReport)
{
    skippedReport.clear();
    if (bytes.size() > DrawingFile::MaxBytes)
        return Fail(0, "the file is larger than " + std::to_string(DrawingFile::MaxBytes) + " bytes");
    TXmlReader xml(bytes);
    TBuilder builder;
    std::map<std::string, int> skipped;
    // The transform of every open element, the root's view box mapping
    // included; an element skipped with all it holds is counted once.
    std::vector<TMatrix> open;
    int skippedDepth = 0;
    // Inside <defs> nothing is drawn; what it holds that the editor could
    // not draw anyway is counted all the same.
    int definitionsDepth = 0;
    bool sawRoot = false;
    // The root viewport, in the panel's pixels.
    Real viewportWidth = 0, viewportHeight = 0;
    for (;;) {
        const TXmlReader::TToken token = xml.Next();
        if (token == TXmlReader::Error)
            return Fail(xml.Line(), xml.Problem());
        if (token == TXmlReader::EndDocument)
            break;
        if (token == TXmlReader::EndElement) {
            if (skippedDepth > 0)
                --skippedDepth;
            else if (definitionsDepth > 0)
                --definitionsDepth;
            else if (!open.empty())
                open.pop_back();
            continue;
        }
        if (skippedDepth > 0) {
            ++skippedDepth;
            continue;
        }
        const std::string& name = xml.Name();
        const bool svg = xml.Namespace() == SvgNamespace || xml.Namespace().empty();
        if (!sawRoot) {
            sawRoot = true;
            if (!svg || name != "svg")
                return Fail(xml.Line(), "this is neither a drawing nor an SVG image (its first element is \"" + name + "\")");
        }
        // An element of another vocabulary (an editor's notes), one that is
        // not shown, or one that only describes the image is passed over.
        const std::string* display = xml.Attribute("display");
        if (!svg || Descriptive(name) || (display && *display == "none")) {
            skippedDepth = 1;
            continue;
        }
        const bool shape = name == "path" || name == "line" || name == "polyline" || name == "polygon" || name == "rect" || name == "circle" || name == "ellipse";
        if (definitionsDepth > 0 || name == "defs") {
            if (shape || Grouping(name) || name == "defs")
                ++definitionsDepth;
            else {
                ++skipped[Described(name)];
                skippedDepth = 1;
            }
            continue;
        }
        if (!shape && !Grouping(name)) {
            ++skipped[Described(name)];
            skippedDepth = 1;
            continue;
        }
        TMatrix m = open.empty() ? TMatrix {} : open.back();
        if (const std::string* t = xml.Attribute("transform")) {
            TMatrix local;
            if (!ParseTransform(*t, local)) {
                ++skipped["unreadable transform"];
                skippedDepth = 1;
                continue;
            }
            m = m * local;
        }
        if (name == "svg") {
            const bool root = open.empty();
            const std::optional<Real> w = Length(xml.Attribute("width")), h = Length(xml.Attribute("height"));
            if (!root)
                m = m * Translate(LengthOr(xml.Attribute("x"), 0), LengthOr(xml.Attribute("y"), 0));
            m = m * ViewBoxMap(xml.Attribute("viewBox"), xml.Attribute("preserveAspectRatio"), w, h);
            if (root) {
                std::vector<Real> box;
                const std::string* viewBox = xml.Attribute("viewBox");
                const bool boxed = viewBox && Numbers(*viewBox, box) && box.size() == 4;
                viewportWidth = w.value_or(boxed ? box[2] : 0);
                viewportHeight = h.value_or(boxed ? box[3] : 0);
            }
        }
        if (xml.Attribute("clip-path") || xml.Attribute("mask"))
            ++skipped["clipping"];
        open.push_back(m);
        if (!shape)
            continue;

        std::vector<TSubpath> outline;
        auto attr = [&](const char* a, Real fallback = 0) { return LengthOr(xml.Attribute(a), fallback); };
        if (name == "path") {
            bool bad = false, overflow = false;
            if (const std::string* d = xml.Attribute("d"))
                outline = ParsePath(*d, bad, overflow);
            if (overflow)
                return Fail(xml.Line(), "the image makes more than " + std::to_string(DrawingFile::MaxCurves) + " curves");
            if (bad)
                ++skipped["path data after an error"];
        } else if (name == "line") {
            outline = { { { TSegment::Line, { attr("x1"), attr("y1") }, {}, {}, { attr("x2"), attr("y2") } } } };
        } else if (name == "polyline" || name == "polygon") {
            std::vector<Real> v;
            const std::string* points = xml.Attribute("points");
            if (points && !Numbers(*points, v))
                ++skipped["unreadable points"];
            else
                outline = Polyline(v, name == "polygon");
        } else if (name == "rect") {
            const Real w = attr("width"), h = attr("height");
            const std::string* stroke = xml.Attribute("stroke");
            const TVec from = m.Apply({ attr("x"), attr("y") }), to = m.Apply({ attr("x") + w, attr("y") + h });
            // A rectangle filled over the whole image is its background,
            // which the panel itself is; an exported drawing starts so.
            const bool background = viewportWidth > 0 && viewportHeight > 0 && (!stroke || *stroke == "none") && m.b == 0 && m.c == 0 && std::min(from.x, to.x) <= 0 && std::min(from.y, to.y) <= 0
                && std::max(from.x, to.x) >= viewportWidth && std::max(from.y, to.y) >= viewportHeight;
            if (w > 0 && h > 0 && !background)
                outline = Rect(attr("x"), attr("y"), w, h, Length(xml.Attribute("rx")), Length(xml.Attribute("ry")));
        } else if (name == "circle") {
            const Real r = attr("r");
            if (r > 0)
                outline = Ellipse(attr("cx"), attr("cy"), r, r);
        } else {
            const std::optional<Real> rx = Length(xml.Attribute("rx")), ry = Length(xml.Attribute("ry"));
            const Real x = rx.value_or(ry.value_or(0)), y = ry.value_or(rx.value_or(0));
            if (x > 0 && y > 0)
                outline = Ellipse(attr("cx"), attr("cy"), x, y);
        }
        builder.Add(outline, m);
        if (!builder.Problem.empty())
            return Fail(xml.Line(), builder.Problem);
    }
    if (builder.Curves.empty())
        return Fail(0, "the SVG image holds no line, curve or shape that the editor can draw");
    if (!skipped.empty()) {
        skippedReport = "Left out, as the editor cannot draw it:";
        bool first = true;
        for (const auto& [what, count] : skipped) {
            skippedReport += (first ? " " : ", ") + what + " (" + std::to_string(count) + ")";
            first = false;
        }
        skippedReport += ".";
    }
    DrawingFile::TReadResult r;
    r.Curves = std::move(builder.Curves);
    return r;
}

} // namespace SvgFile
