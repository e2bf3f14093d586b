#pragma once

// The SVG reader's parts, shared by its units: numbers, lengths, transforms
// and path data (SvgPath.cpp); outlines to the editor's curves
// (SvgCurves.cpp); style sheets and the cascade (SvgStyle.cpp); compressed
// files (SvgGzip.cpp); and the document itself (SvgReader.cpp).

#include "document/DrawingFile.h"
#include "platform/vcl_xml.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace SvgFile::detail {

using Real = long double;
inline constexpr Real Pi = std::numbers::pi_v<Real>;
inline constexpr const char* SvgNamespace = "http://www.w3.org/2000/svg";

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

inline TMatrix Translate(Real x, Real y) { return { 1, 0, 0, 1, x, y }; }
inline TMatrix Scale(Real x, Real y) { return { x, 0, 0, y, 0, 0 }; }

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
    explicit TScanner(std::string_view text)
        : Text(text)
    {
    }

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
bool Numbers(std::string_view text, std::vector<Real>& out);
// A length in user units: a number with an absolute unit, at 96 pixels to
// the inch. A percentage, or anything else, has no value here.
std::optional<Real> Length(const std::string* text);
inline Real LengthOr(const std::string* text, Real fallback) { return Length(text).value_or(fallback); }
// The transform attribute: a list of matrix, translate, scale, rotate, skewX
// and skewY, applied from the right.
bool ParseTransform(std::string_view text, TMatrix& out);
// The map from a viewport's view box to the viewport of the given size,
// by preserveAspectRatio.
TMatrix ViewBoxMap(const std::string* viewBox, const std::string* aspect, std::optional<Real> width, std::optional<Real> height);

// More segments than this make more curves than a drawing holds, unless
// they have no length; reading stops there (overflow) instead of filling
// memory with a hostile file's nothing.
inline constexpr std::size_t MaxPathSegments = 3 * DrawingFile::MaxCurves + 3;
// Path data. It is read up to its first error, as SVG renderers draw it;
// bad tells that there was one.
std::vector<TSubpath> ParsePath(std::string_view d, bool& bad, bool& overflow);
std::vector<TSubpath> Polyline(const std::vector<Real>& v, bool closed);
// An ellipse as two half arcs, which the arc kind takes back as one whole.
std::vector<TSubpath> Ellipse(Real cx, Real cy, Real rx, Real ry);
std::vector<TSubpath> Rect(Real x, Real y, Real w, Real h, std::optional<Real> rxGiven, std::optional<Real> ryGiven);

// An arc as the panel's coordinates see it.
struct TDeviceArc {
    TVec Centre, Start, End;
    Real Rx = 0, Ry = 0;
    // Positive when the arc runs clockwise on the screen (y downward).
    Real Sweep = 0;
};

// Outlines to curves, in the panel's pixels. Problem tells the first limit
// of the drawing that was gone beyond; nothing is added after it.
class TBuilder {
public:
    std::vector<TCurveRecord> Curves;
    std::string Problem;

    void Add(const std::vector<TSubpath>& subpaths, const TMatrix& m);
    // The pixel whose square holds the point; a point of the drawing stands
    // for its pixel's centre.
    TPoint Pixel(TVec v);
    void Emit(BYTE kind, std::vector<TPoint> points);

private:
    struct TCubic {
        TPoint From, C1, C2, To;
    };
    std::vector<TCubic> Run;
    std::optional<TDeviceArc> Pending;

    void FlushRun();
    void FlushArc();
    void AddArc(const TSegment& s, const TMatrix& m);
    static bool SameEllipse(const TDeviceArc& a, const TDeviceArc& b);
};

// The bounding box of the pixels a curve record draws, found from points
// along it; for telling whether a record kept in a file still describes the
// path beside it.
struct TBox {
    Real Left = 0, Top = 0, Right = -1, Bottom = -1;
    bool Empty() const { return Right < Left; }
    void Take(Real x, Real y);
};
TBox CurveBox(const TCurveRecord& c);

// ---------------------------------------------------------------------------
// The document as a tree, and the properties of its style that decide what
// is drawn.

enum TProperty { Display, Visibility, Stroke, StrokeWidth, Fill, PropertyCount };
// Each property's value, or null when nothing sets it. The values are kept
// once each by the style sheet, so that a tree of a million elements holds
// only pointers.
using TProperties = std::array<const std::string*, PropertyCount>;

struct TElement {
    std::string Name;
    // Of the SVG vocabulary: in its namespace, or in none.
    bool Svg = false;
    std::vector<TXmlAttribute> Attributes;
    long long Line = 0;
    TElement* Parent = nullptr;
    std::vector<TElement*> Children;
    // The properties the cascade gives this element itself, before
    // inheritance; "inherit" stays as written.
    TProperties Specified {};

    const std::string* Attribute(std::string_view name) const;
    // An attribute of the given namespace.
    const std::string* Attribute(std::string_view ns, std::string_view name) const;
};

// The style sheets of a document, in the order of their <style> elements.
class TStyleSheet {
public:
    void Add(std::string_view css);
    // Sets each element's Specified from its presentation attributes, the
    // sheets and its style attribute. False when matching the selectors
    // would take longer than a file of this size may make the editor wait.
    bool Cascade(const std::vector<TElement*>& elements);

private:
    struct TCompound {
        std::string Type; // empty for any
        std::string Id;
        std::vector<std::string> Classes;
        bool Child = false; // joined to the compound before it by '>'
    };
    struct TRule {
        std::vector<TCompound> Selector;
        int Specificity = 0;
        int Order = 0;
        TProperty Property = Display;
        std::string Value;
        bool Important = false;
    };
    // The most compounds a selector may have; longer ones match nothing.
    static constexpr std::size_t MaxCompounds = 32;
    std::vector<TRule> Rules;
    long long Steps = 0;
    std::set<std::string, std::less<>> Values;

    const std::string* Value(std::string_view v) { return &*Values.emplace(v).first; }

    bool Matches(const std::vector<TCompound>& selector, std::size_t i, const TElement* e);
    bool MatchesOne(const TCompound& c, const TElement* e);
};

// Whether a property's value is this keyword, which CSS reads in any case;
// values are kept as written, since references in them are not.
inline bool Is(const std::string* value, std::string_view keyword)
{
    return value && value->size() == keyword.size() && std::equal(value->begin(), value->end(), keyword.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

// Declarations of a style attribute or rule, by the properties read here.
struct TDeclaration {
    TProperty Property;
    std::string Value;
    bool Important;
};
std::vector<TDeclaration> ParseDeclarations(std::string_view text);

// ---------------------------------------------------------------------------
// Compressed files.

inline bool Gzipped(std::string_view bytes) { return bytes.size() >= 2 && bytes[0] == '\x1f' && bytes[1] == '\x8b'; }
// The text of gzip-compressed bytes, up to maxBytes of it and at most
// MaxRatio times as long as the bytes; otherwise false, with the problem.
inline constexpr std::size_t MaxRatio = 200;
bool Gunzip(std::string_view bytes, std::size_t maxBytes, std::string& text, std::string& problem);

} // namespace SvgFile::detail
