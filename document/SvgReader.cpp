// The SVG document: read into a tree, its style sheets applied, and walked
// from the root, each <use> drawn as a copy of what it refers to.

#include "document/SvgReader.h"

#include "document/SvgReaderDetail.h"

#include <algorithm>
#include <deque>
#include <set>

namespace SvgFile {

using namespace detail;

namespace {

    const char* const XlinkNamespace = "http://www.w3.org/1999/xlink";

    // Uses within uses deeper than this are refused: real files nest a few.
    constexpr int MaxUseDepth = 32;
    // The elements and path segments that <use> elements may repeat, about what
    // a file of the largest size holds itself; each repeat costs the reader
    // time even when it draws nothing.
    constexpr long long MaxRepeated = 1000000;

    // Elements that only describe the image; leaving them out loses nothing.
    bool Descriptive(const std::string& name) { return name == "title" || name == "desc" || name == "metadata"; }
    bool Grouping(const std::string& name) { return name == "g" || name == "a" || name == "switch" || name == "svg"; }
    bool Shape(const std::string& name)
    {
        return name == "path" || name == "line" || name == "polyline" || name == "polygon" || name == "rect" || name == "circle"
            || name == "ellipse";
    }
    // Elements that are never drawn where they stand: definitions, templates
    // for <use>, and what other elements refer to (paints, clips, markers).
    bool NotDrawnInPlace(const std::string& name)
    {
        static const char* const names[]
            = { "defs", "symbol", "style", "linearGradient", "radialGradient", "pattern", "clipPath", "mask", "marker", "filter" };
        return std::find(std::begin(names), std::end(names), name) != std::end(names);
    }

    // What a skipped element is called in the report.
    std::string Described(const std::string& name)
    {
        if (name == "linearGradient" || name == "radialGradient")
            return "gradient";
        if (name == "clipPath" || name == "mask")
            return "clipping";
        if (name == "text" || name == "image" || name == "pattern")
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

    // The document's elements, in document order; the first is the root.
    struct TDocument {
        std::deque<TElement> Storage;
        std::vector<TElement*> All;
        std::map<std::string, TElement*> Ids;
    };

    // Reads the XML into a tree; the problem and its line when it is not
    // well-formed or not SVG.
    std::optional<DrawingFile::TReadResult> ReadTree(std::string_view bytes, TDocument& doc, TStyleSheet& sheet)
    {
        TXmlReader xml(bytes);
        TElement* current = nullptr;
        for (;;) {
            const TXmlReader::TToken token = xml.Next();
            if (token == TXmlReader::Error)
                return Fail(xml.Line(), xml.Problem());
            if (token == TXmlReader::EndDocument)
                break;
            if (token == TXmlReader::EndElement) {
                if (current && current->Svg && current->Name == "style") {
                    const std::string* type = current->Attribute("type");
                    if (!type || type->empty() || *type == "text/css")
                        sheet.Add(xml.Text());
                }
                current = current ? current->Parent : nullptr;
                continue;
            }
            TElement& e = doc.Storage.emplace_back();
            e.Name = xml.Name();
            e.Svg = xml.Namespace() == SvgNamespace || xml.Namespace().empty();
            e.Attributes = xml.Attributes();
            e.Line = xml.Line();
            e.Parent = current;
            if (current)
                current->Children.push_back(&e);
            else if (!e.Svg || e.Name != "svg")
                return Fail(e.Line, "this is neither a drawing nor an SVG image (its first element is \"" + e.Name + "\")");
            if (const std::string* id = e.Attribute("id"))
                doc.Ids.emplace(*id, &e);
            doc.All.push_back(&e);
            current = &e;
        }
        return std::nullopt;
    }

} // namespace

const std::string* detail::TElement::Attribute(std::string_view name) const
{
    for (const TXmlAttribute& a : Attributes)
        if (a.Namespace.empty() && a.Name == name)
            return &a.Value;
    return nullptr;
}

const std::string* detail::TElement::Attribute(std::string_view ns, std::string_view name) const
{
    for (const TXmlAttribute& a : Attributes)
        if (a.Namespace == ns && a.Name == name)
            return &a.Value;
    return nullptr;
}

namespace {

    // What the walk keeps for each element whose children it is visiting.
    struct TFrame {
        const TElement* Element = nullptr;
        std::size_t Next = 0;
        TMatrix M;
        // The inherited properties' values, for the children.
        TProperties Computed {};
        // A <use> visits only what it refers to.
        const TElement* Target = nullptr;
        int Uses = 0;
    };

    class TWalk {
    public:
        TBuilder Builder;
        std::map<std::string, int> Skipped;
        int Hidden = 0;
        std::optional<DrawingFile::TReadResult> Failure;

        TWalk(const TDocument& doc)
            : Doc(doc)
        {
        }

        void Run()
        {
            TFrame top;
            static const std::string visible = "visible", none = "none", black = "black";
            top.Computed[Visibility] = &visible;
            top.Computed[Stroke] = &none;
            top.Computed[Fill] = &black;
            Stack.push_back(top);
            Visit(Doc.All.front(), false);
            while (Stack.size() > 1 && !Failure) {
                TFrame& f = Stack.back();
                const TElement* next = nullptr;
                bool asTarget = false;
                if (f.Target) {
                    next = f.Target, asTarget = true;
                    f.Target = nullptr;
                } else if (f.Element && f.Next < f.Element->Children.size())
                    next = f.Element->Children[f.Next++];
                if (!next) {
                    Stack.pop_back();
                    continue;
                }
                Visit(next, asTarget);
            }
            for (const TElement* paint : Paints)
                ++Skipped[Described(paint->Name)];
        }

    private:
        const TDocument& Doc;
        std::vector<TFrame> Stack;
        // The root viewport, in the panel's pixels.
        Real ViewportWidth = 0, ViewportHeight = 0;
        long long Repeated = 0;
        // The gradients, patterns, markers and filters that drawn elements use.
        std::set<const TElement*> Paints;

        void Refuse(long long line, std::string problem)
        {
            if (!Failure)
                Failure = Fail(line, std::move(problem));
        }

        const TElement* Referenced(const std::string* link) const
        {
            if (!link)
                return nullptr;
            std::string_view ref = *link;
            while (!ref.empty() && TScanner::IsSpace(ref.front()))
                ref.remove_prefix(1);
            while (!ref.empty() && TScanner::IsSpace(ref.back()))
                ref.remove_suffix(1);
            // A paint may name a colour to fall back on after its reference, and
            // the reference may be quoted.
            if (ref.starts_with("url(")) {
                const std::size_t close = ref.find(')');
                ref = ref.substr(4, close == std::string_view::npos ? std::string_view::npos : close - 4);
                while (!ref.empty() && (TScanner::IsSpace(ref.front()) || ref.front() == '\'' || ref.front() == '"'))
                    ref.remove_prefix(1);
                while (!ref.empty() && (TScanner::IsSpace(ref.back()) || ref.back() == '\'' || ref.back() == '"'))
                    ref.remove_suffix(1);
            }
            if (!ref.starts_with("#"))
                return nullptr;
            const auto found = Doc.Ids.find(std::string(ref.substr(1)));
            return found == Doc.Ids.end() ? nullptr : found->second;
        }

        void Visit(const TElement* e, bool asTarget)
        {
            const TFrame& parent = Stack.back();
            if (parent.Uses > 0 && ++Repeated > MaxRepeated)
                return Refuse(0, "the image's <use> elements repeat more than " + std::to_string(MaxRepeated) + " elements");
            // An element of another vocabulary (an editor's notes), or one that
            // only describes the image, is passed over.
            if (!e->Svg || Descriptive(e->Name))
                return;
            TProperties computed = parent.Computed;
            for (int p = 0; p < PropertyCount; ++p) {
                const std::string* v = e->Specified[p];
                if (v && !Is(v, "inherit"))
                    computed[p] = v;
            }
            // display is not inherited, but an element not shown takes all it
            // holds with it.
            if (Is(e->Specified[Display], "none")) {
                ++Hidden;
                return;
            }
            const bool symbol = e->Name == "symbol" || (asTarget && e->Name == "svg");
            if (NotDrawnInPlace(e->Name) && !(asTarget && symbol))
                return;
            const bool visible = !Is(computed[Visibility], "hidden") && !Is(computed[Visibility], "collapse");
            const bool shape = Shape(e->Name);
            if (!shape && !Grouping(e->Name) && !symbol && e->Name != "use") {
                if (visible)
                    ++Skipped[Described(e->Name)];
                else
                    ++Hidden;
                return;
            }
            TMatrix m = parent.M;
            if (const std::string* t = e->Attribute("transform")) {
                TMatrix local;
                if (!ParseTransform(*t, local)) {
                    ++Skipped["unreadable transform"];
                    return;
                }
                m = m * local;
            }
            if (e->Name == "use")
                return Use(e, m, computed);
            if (symbol)
                m = m * Viewport(e, Stack.back().Element, false);
            else if (e->Name == "svg")
                m = m * Viewport(e, nullptr, Stack.size() == 1);
            if (e->Attribute("clip-path") || e->Attribute("mask"))
                ++Skipped["clipping"];
            // Definitions are told as left out once each, when something drawn
            // uses them.
            for (const char* a : { "filter", "marker-start", "marker-mid", "marker-end" })
                if (const TElement* used = Referenced(e->Attribute(a));
                    used && used->Svg && (used->Name == "filter" || used->Name == "marker"))
                    Paints.insert(used);
            if (!shape) {
                TFrame f;
                f.Element = e;
                f.M = m;
                f.Computed = computed;
                f.Uses = Stack.back().Uses;
                Stack.push_back(std::move(f));
                return;
            }
            if (!visible) {
                ++Hidden;
                return;
            }
            for (int p : { Stroke, Fill })
                if (const TElement* paint = Referenced(computed[p]);
                    paint && paint->Svg && (paint->Name == "linearGradient" || paint->Name == "radialGradient" || paint->Name == "pattern"))
                    Paints.insert(paint);
            Draw(e, m, computed);
        }

        // The map from the viewport of an <svg> or a <symbol> (the latter sized
        // by the <use> that shows it) to its parent's user space.
        TMatrix Viewport(const TElement* e, const TElement* use, bool root)
        {
            std::optional<Real> w = Length(e->Attribute("width")), h = Length(e->Attribute("height"));
            if (use) {
                if (const std::optional<Real> uw = Length(use->Attribute("width")))
                    w = uw;
                if (const std::optional<Real> uh = Length(use->Attribute("height")))
                    h = uh;
            }
            std::vector<Real> box;
            const std::string* viewBox = e->Attribute("viewBox");
            const bool boxed = viewBox && Numbers(*viewBox, box) && box.size() == 4;
            if (root) {
                ViewportWidth = w.value_or(boxed ? box[2] : 0);
                ViewportHeight = h.value_or(boxed ? box[3] : 0);
                return ViewBoxMap(viewBox, e->Attribute("preserveAspectRatio"), w, h);
            }
            // A symbol without a size fills the viewport it stands in, which
            // here is the root's.
            if (use && !w && ViewportWidth > 0)
                w = ViewportWidth;
            if (use && !h && ViewportHeight > 0)
                h = ViewportHeight;
            TMatrix m;
            if (e->Name == "svg")
                m = Translate(LengthOr(e->Attribute("x"), 0), LengthOr(e->Attribute("y"), 0));
            return m * ViewBoxMap(viewBox, e->Attribute("preserveAspectRatio"), w, h);
        }

        void Use(const TElement* e, const TMatrix& m, const TProperties& computed)
        {
            const std::string* link = e->Attribute("href");
            if (!link)
                link = e->Attribute(XlinkNamespace, "href");
            const TElement* target = Referenced(link);
            if (!target) {
                ++Skipped["<use> of an element not in the file"];
                return;
            }
            long long looked = 0;
            for (const TFrame& f : Stack) {
                ++looked;
                if (f.Element == target || target == e)
                    return Refuse(e->Line, "the <use> refers to itself or to an element that holds it");
            }
            for (const TElement* a = e; a; a = a->Parent) {
                ++looked;
                if (a == target)
                    return Refuse(e->Line, "the <use> refers to itself or to an element that holds it");
            }
            // Each <use> looks up through everything that holds it; in a deep
            // tree those looks count against the same limit as the copies.
            Repeated += looked / 64;
            if (Repeated > MaxRepeated)
                return Refuse(0, "the image's <use> elements repeat more than " + std::to_string(MaxRepeated) + " elements");
            if (Stack.back().Uses >= MaxUseDepth)
                return Refuse(e->Line, "<use> elements are nested more than " + std::to_string(MaxUseDepth) + " deep");
            TFrame f;
            f.Element = e;
            f.M = m * Translate(LengthOr(e->Attribute("x"), 0), LengthOr(e->Attribute("y"), 0));
            f.Computed = computed;
            f.Target = target;
            f.Uses = Stack.back().Uses + 1;
            Stack.push_back(std::move(f));
        }

        void Draw(const TElement* e, const TMatrix& m, const TProperties& computed)
        {
            const std::string& name = e->Name;
            std::vector<TSubpath> outline;
            auto attr = [&](const char* a, Real fallback = 0) { return LengthOr(e->Attribute(a), fallback); };
            if (name == "path") {
                bool bad = false, overflow = false;
                if (const std::string* d = e->Attribute("d")) {
                    outline = ParsePath(*d, bad, overflow);
                    // A repeated path is read again each time: its text counts
                    // too, so that a long one cannot be repeated for hours.
                    if (Stack.back().Uses > 0) {
                        Repeated += static_cast<long long>(d->size() / 16);
                        for (const TSubpath& p : outline)
                            Repeated += static_cast<long long>(p.size());
                    }
                }
                if (overflow)
                    return Refuse(e->Line, "the image makes more than " + std::to_string(DrawingFile::MaxCurves) + " curves");
                if (bad)
                    ++Skipped["path data after an error"];
                if (Recorded(e, m, outline))
                    return;
            } else if (name == "line") {
                outline = { { { TSegment::Line, { attr("x1"), attr("y1") }, {}, {}, { attr("x2"), attr("y2") } } } };
            } else if (name == "polyline" || name == "polygon") {
                std::vector<Real> v;
                const std::string* points = e->Attribute("points");
                if (points && Stack.back().Uses > 0)
                    Repeated += static_cast<long long>(points->size() / 16);
                if (points && !Numbers(*points, v))
                    ++Skipped["unreadable points"];
                else
                    outline = Polyline(v, name == "polygon");
            } else if (name == "rect") {
                const Real w = attr("width"), h = attr("height");
                const TVec from = m.Apply({ attr("x"), attr("y") }), to = m.Apply({ attr("x") + w, attr("y") + h });
                // A rectangle filled over the whole image is its background,
                // which the panel itself is; an exported drawing starts so. A
                // hair inside the edge still covers it: editors round their
                // layers' offsets.
                constexpr Real hair = 0.05L;
                // A stroke thousands of times thinner than a pixel, as some
                // programs write for none, draws nothing.
                const Real strokeWidth
                    = (computed[StrokeWidth] ? LengthOr(computed[StrokeWidth], 1) : 1) * std::sqrt(std::abs(m.a * m.d - m.b * m.c));
                const bool stroked = computed[Stroke] && !Is(computed[Stroke], "none") && strokeWidth > 1e-3L;
                const bool background = ViewportWidth > 0 && ViewportHeight > 0 && !stroked && m.b == 0 && m.c == 0
                    && std::min(from.x, to.x) <= hair && std::min(from.y, to.y) <= hair && std::max(from.x, to.x) >= ViewportWidth - hair
                    && std::max(from.y, to.y) >= ViewportHeight - hair;
                if (w > 0 && h > 0 && !background)
                    outline = Rect(attr("x"), attr("y"), w, h, Length(e->Attribute("rx")), Length(e->Attribute("ry")));
            } else if (name == "circle") {
                const Real r = attr("r");
                if (r > 0)
                    outline = Ellipse(attr("cx"), attr("cy"), r, r);
            } else {
                const std::optional<Real> rx = Length(e->Attribute("rx")), ry = Length(e->Attribute("ry"));
                const Real x = rx.value_or(ry.value_or(0)), y = ry.value_or(rx.value_or(0));
                if (x > 0 && y > 0)
                    outline = Ellipse(attr("cx"), attr("cy"), x, y);
            }
            Builder.Add(outline, m);
            if (!Builder.Problem.empty())
                Refuse(e->Line, Builder.Problem);
        }

        // A path the editor exported comes with its curve's kind and control
        // points in the editor's own namespace. They are taken instead of the
        // path's geometry, which rounds them, when they describe a curve of the
        // drawing format, the path has been moved at most, and the curve covers
        // the same stretch of the image as the path.
        bool Recorded(const TElement* e, const TMatrix& m, const std::vector<TSubpath>& outline)
        {
            // The record stands on the path, or on a group that holds the path
            // alone, as the editor writes it.
            const TElement* holder
                = e->Attribute(DrawingNamespace, "kind") || !e->Parent || e->Parent->Children.size() != 1 ? e : e->Parent;
            const std::string* kindName = holder->Attribute(DrawingNamespace, "kind");
            const std::string* pointList = holder->Attribute(DrawingNamespace, "points");
            if (!kindName || !pointList || m.a != 1 || m.d != 1 || m.b != 0 || m.c != 0)
                return false;
            int kind = -1;
            for (int k = 0; k <= 2; ++k)
                if (const char* known = DrawingFile::KindName(static_cast<BYTE>(k)); known && *kindName == known)
                    kind = k;
            std::vector<Real> v;
            if (kind < 0 || !Numbers(*pointList, v) || v.size() % 2 != 0)
                return false;
            const std::size_t n = v.size() / 2;
            if ((kind == 0 && n != 2) || (kind == 1 && n != 4)
                || (kind == 2 && (n % 3 != 0 || n == 0 || n > 3 * static_cast<std::size_t>(DrawingFile::MaxSegments))))
                return false;
            TBuilder scratch;
            TCurveRecord record { static_cast<BYTE>(kind), {} };
            for (std::size_t i = 0; i < n; ++i)
                record.Points.push_back(scratch.Pixel(m.Apply({ v[2 * i], v[2 * i + 1] })));
            scratch.Add(outline, m);
            if (!scratch.Problem.empty())
                return false;
            TBox path;
            for (const TCurveRecord& c : scratch.Curves) {
                const TBox b = CurveBox(c);
                if (!b.Empty())
                    path.Take(b.Left, b.Top), path.Take(b.Right, b.Bottom);
            }
            const TBox curve = CurveBox(record);
            const Real tolerance = 2;
            auto near = [&](Real a, Real b) { return std::abs(a - b) <= tolerance; };
            // The export cuts a curve short a few pixels outside the image; a
            // curve that reaches beyond that must at least hold its path. (The
            // export always gives the image a size.)
            const Real margin = 8;
            const bool whole = ViewportWidth <= 0 || ViewportHeight <= 0
                || (curve.Left >= -margin && curve.Top >= -margin && curve.Right <= ViewportWidth + margin
                    && curve.Bottom <= ViewportHeight + margin);
            bool same;
            if (path.Empty())
                // A curve of no size leaves a path of no length, which draws nothing.
                same = !whole || (curve.Right - curve.Left <= 1 && curve.Bottom - curve.Top <= 1);
            else if (whole)
                same = near(curve.Left, path.Left) && near(curve.Top, path.Top) && near(curve.Right, path.Right)
                    && near(curve.Bottom, path.Bottom);
            else
                same = path.Left >= curve.Left - tolerance && path.Top >= curve.Top - tolerance && path.Right <= curve.Right + tolerance
                    && path.Bottom <= curve.Bottom + tolerance;
            if (!same)
                return false;
            Builder.Emit(record.Kind, std::move(record.Points));
            if (!Builder.Problem.empty())
                Refuse(e->Line, Builder.Problem);
            return true;
        }
    };

    std::string List(const std::map<std::string, int>& counts)
    {
        std::string out;
        for (const auto& [what, count] : counts)
            out += (out.empty() ? "" : ", ") + what + " (" + std::to_string(count) + ")";
        return out;
    }

} // namespace

bool LooksLikeSvg(std::string_view bytes)
{
    if (Gzipped(bytes))
        return true;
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
    std::string text;
    if (Gzipped(bytes)) {
        std::string problem;
        if (!Gunzip(bytes, DrawingFile::MaxBytes, text, problem))
            return Fail(0, problem);
        bytes = text;
    }
    TDocument doc;
    TStyleSheet sheet;
    if (std::optional<DrawingFile::TReadResult> failed = ReadTree(bytes, doc, sheet))
        return *failed;
    if (doc.All.empty())
        return Fail(1, "the file is not well-formed XML");
    if (!sheet.Cascade(doc.All))
        return Fail(0, "the style sheet's selectors take too long to match against this many elements");
    TWalk walk(doc);
    walk.Run();
    if (walk.Failure)
        return *walk.Failure;
    if (walk.Builder.Curves.empty()) {
        std::map<std::string, int> skipped = walk.Skipped;
        if (walk.Hidden > 0)
            skipped["hidden elements"] = walk.Hidden;
        return Fail(
            0, "the SVG image holds no line, curve or shape that the editor can draw" + (skipped.empty() ? "" : ", only " + List(skipped)));
    }
    if (!walk.Skipped.empty())
        skippedReport = "Left out, as the editor cannot draw it: " + List(walk.Skipped) + ".";
    DrawingFile::TReadResult r;
    r.Curves = std::move(walk.Builder.Curves);
    return r;
}

} // namespace SvgFile
