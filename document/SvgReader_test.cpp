// SVG images read as drawings: each element kind, path command, transform
// and the view box on small hand-written files; the files that are refused;
// and the round trip through the editor's own SVG export.

#include "document/SvgReader.h"

#include "document/SvgWriter.h"
#include "tests/RealInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>
#include <zlib.h>

namespace {

using Records = std::vector<TCurveRecord>;

std::string Svg(const std::string& body, const std::string& root = "")
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\"" + root + ">" + body + "</svg>";
}

std::string Print(const Records& curves)
{
    std::string s;
    for (const TCurveRecord& c : curves) {
        s += DrawingFile::KindName(c.Kind);
        for (const TPoint& p : c.Points)
            s += " " + std::to_string(p.x) + "," + std::to_string(p.y);
        s += "\n";
    }
    return s;
}

// The bytes as gzip writes them.
std::string Gzip(const std::string& text, int level = Z_BEST_COMPRESSION)
{
    // The zeroed fields include the allocator hooks, which zlib reads in deflateInit2; null there
    // makes it use its own allocator.
    z_stream z {};
    // Adding 16 to the window bits asks zlib for a gzip header and trailer instead of its own
    // wrapper. Without it the bytes would not begin with 1f 8b, by which Gzipped tells a
    // compressed file.
    deflateInit2(&z, level, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    // The bound depends on the settings just made, so it is asked for after deflateInit2. With
    // that much room one call of deflate with Z_FINISH writes the whole stream, and no loop is
    // needed; the spare bytes are cut off by total_out afterwards.
    std::string out(deflateBound(&z, text.size()), '\0');
    // zlib declares its input pointer without const by default, though deflate only reads through
    // it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Each case is a whole file read from its text. Besides the curves, it checks that nothing was
// reported as left out, so a form that the reader passes over fails here even when the remaining
// curves happen to be right.
TEST(SvgImport, MapsEachElementAndPathCommandToTheEditorsKinds)
{
    struct Case {
        const char* What;
        std::string Text;
        // A record is a kind and its points. Kind 0 is a line with two ends. Kind 1 is an arc: the
        // left top and right bottom of its box, the latter one past the last pixel, then the
        // points its start and end rays go through, run counter-clockwise on the screen. Kind 2 is
        // a chain whose first point is also its first control point, with three points for the
        // first segment and three more for each further one.
        Records Expected;
    };
    // Worked numbers for the less obvious cases. The circle about 50.5 with radius 20 spans 30.5
    // to 70.5, that is pixels 30 to 70, so its box ends at 71. The arc with radius 1 between
    // points 20 apart has its radii raised to 10. In the nested groups, 0.25 is moved to 1.25,
    // doubled to 2.5 and moved to 102.5, pixel 102. The view box of 20 by 10 in a square of 200 is
    // scaled by 10 and leaves 100 rows, 50 above and 50 below.
    const Case cases[] = {
        // A point stands for the centre of its pixel: 10.5 is pixel 10.
        { "line", Svg("<line x1='10.5' y1='20.5' x2='100.5' y2='20.5'/>"), { { 0, { { 10, 20 }, { 100, 20 } } } } },
        { "whole coordinates fall in the pixel to their lower right", Svg("<line x1='10' y1='20' x2='-3' y2='-0.5'/>"),
            { { 0, { { 10, 20 }, { -3, -1 } } } } },
        { "polyline", Svg("<polyline points='0,0 10,0 10 10'/>"), { { 0, { { 0, 0 }, { 10, 0 } } }, { 0, { { 10, 0 }, { 10, 10 } } } } },
        { "polygon closes", Svg("<polygon points='0,0 10,0 10,10'/>"),
            { { 0, { { 0, 0 }, { 10, 0 } } }, { 0, { { 10, 0 }, { 10, 10 } } }, { 0, { { 10, 10 }, { 0, 0 } } } } },
        { "rectangle", Svg("<rect x='1' y='2' width='10' height='5' fill='red'/>"),
            { { 0, { { 1, 2 }, { 11, 2 } } }, { 0, { { 11, 2 }, { 11, 7 } } }, { 0, { { 11, 7 }, { 1, 7 } } },
                { 0, { { 1, 7 }, { 1, 2 } } } } },
        // The corner's quarter ellipse about (10, 10) with radius 10: its
        // box runs from pixel 0 to pixel 20 inclusive.
        // The corners' quarter ellipses go on along the same ellipse across
        // a side of no length: each pair is one half, the right one
        // counter-clockwise from its bottom to its top.
        { "rounded rectangle", Svg("<rect x='0' y='0' width='40' height='20' rx='10'/>"),
            { { 0, { { 10, 0 }, { 30, 0 } } }, { 1, { { 20, 0 }, { 41, 21 }, { 30, 20 }, { 30, 0 } } }, { 0, { { 30, 20 }, { 10, 20 } } },
                { 1, { { 0, 0 }, { 21, 21 }, { 10, 0 }, { 10, 20 } } } } },
        { "circle: the whole ellipse, both rays through its rightmost point", Svg("<circle cx='50.5' cy='50.5' r='20'/>"),
            { { 1, { { 30, 30 }, { 71, 71 }, { 70, 50 }, { 70, 50 } } } } },
        { "ellipse", Svg("<ellipse cx='100.5' cy='50.5' rx='40' ry='10'/>"),
            { { 1, { { 60, 40 }, { 141, 61 }, { 140, 50 }, { 140, 50 } } } } },
        { "relative moves, H, V and Z", Svg("<path d='m10.5 10.5 h20 v20 z M0 0 H 5'/>"),
            { { 0, { { 10, 10 }, { 30, 10 } } }, { 0, { { 30, 10 }, { 30, 30 } } }, { 0, { { 30, 30 }, { 10, 10 } } },
                { 0, { { 0, 0 }, { 5, 0 } } } } },
        { "numbers written tightly", Svg("<path d='M1-2L.5.5e1'/>"), { { 0, { { 1, -2 }, { 0, 5 } } } } },
        // The first control point at the start is the chain's own form.
        { "cubic leaving its start straight", Svg("<path d='M0 0 C0 0 10 20 30 0'/>"), { { 2, { { 0, 0 }, { 10, 20 }, { 30, 0 } } } } },
        // Any other cubic keeps its shape behind a segment of no length.
        { "cubic leaving its start another way", Svg("<path d='M0 0 C5 5 10 20 30 0'/>"),
            { { 2, { { 0, 0 }, { 0, 0 }, { 0, 0 }, { 5, 5 }, { 10, 20 }, { 30, 0 } } } } },
        { "four cubics: chains of at most three segments that share their end points",
            Svg("<path d='M0 0 C0 0 1 1 2 2 C3 3 4 4 5 5 C6 6 7 7 8 8 C9 9 10 10 11 11'/>"),
            { { 2, { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 }, { 5, 5 }, { 6, 6 }, { 7, 7 }, { 8, 8 } } },
                { 2, { { 8, 8 }, { 8, 8 }, { 8, 8 }, { 9, 9 }, { 10, 10 }, { 11, 11 } } } } },
        { "smooth cubic reflects the last control point", Svg("<path d='M0 0 C0 0 10 10 20 0 S 40 10 50 0'/>"),
            { { 2, { { 0, 0 }, { 10, 10 }, { 20, 0 }, { 30, -10 }, { 40, 10 }, { 50, 0 } } } } },
        // Controls two thirds of the way from each end to (30, 60).
        { "quadratic raised to a cubic", Svg("<path d='M0 0 Q30 60 60 0'/>"),
            { { 2, { { 0, 0 }, { 0, 0 }, { 0, 0 }, { 20, 40 }, { 40, 40 }, { 60, 0 } } } } },
        { "smooth quadratic", Svg("<path d='M0 0 Q30 60 60 0 T120 0'/>"),
            { { 2, { { 0, 0 }, { 0, 0 }, { 0, 0 }, { 20, 40 }, { 40, 40 }, { 60, 0 }, { 80, -40 }, { 100, -40 }, { 120, 0 } } } } },
        // A quarter of the ellipse about (60.5, 50.5), counter-clockwise on
        // the screen from its rightmost point up to its top.
        { "arc counter-clockwise", Svg("<path d='M110.5 50.5 A50 30 0 0 0 60.5 20.5'/>"),
            { { 1, { { 10, 20 }, { 111, 81 }, { 110, 50 }, { 60, 20 } } } } },
        // The other three quarters, clockwise: the arc kind runs the other
        // way, so its rays swap.
        { "arc clockwise, large", Svg("<path d='M110.5 50.5 A50 30 0 1 1 60.5 20.5'/>"),
            { { 1, { { 10, 20 }, { 111, 81 }, { 60, 20 }, { 110, 50 } } } } },
        { "arc with compact flags and radii too small", Svg("<path d='M0.5 0.5a1 1 0 0020 0'/>"),
            { { 1, { { 0, -10 }, { 21, 11 }, { 0, 0 }, { 20, 0 } } } } },
        { "arc with a radius of zero is a line", Svg("<path d='M0 0 A0 5 0 0 0 9 9'/>"), { { 0, { { 0, 0 }, { 9, 9 } } } } },
        // Turned by a quarter the ellipse is still upright.
        { "arc turned a right angle", Svg("<ellipse cx='0.5' cy='0.5' rx='20' ry='10' transform='rotate(90)'/>"),
            { { 1, { { -11, -20 }, { 10, 21 }, { -1, 20 }, { -1, 20 } } } } },
        { "nested groups and transforms",
            Svg("<g transform='translate(100 0)'><g transform='scale(2) translate(1,1)'><line x1='0.25' y1='0.25' x2='10.25' "
                "y2='0.25'/></g></g>"),
            { { 0, { { 102, 2 }, { 122, 2 } } } } },
        { "matrix and skew", Svg("<line x1='1' y1='1' x2='2' y2='2' transform='matrix(1 0 0 1 5 6) skewX(45)'/>"),
            { { 0, { { 7, 7 }, { 9, 8 } } } } },
        { "rotate about a point", Svg("<line x1='10' y1='0' x2='20' y2='0' transform='rotate(180 10 0)'/>"),
            { { 0, { { 10, 0 }, { 0, 0 } } } } },
        { "view box scaled to the size", Svg("<line x1='0' y1='0' x2='20' y2='10'/>", " width='200' height='100' viewBox='0 0 20 10'"),
            { { 0, { { 0, 0 }, { 200, 100 } } } } },
        { "view box centred in a taller size",
            Svg("<line x1='0' y1='0' x2='20' y2='10'/>", " width='200' height='200' viewBox='0 0 20 10'"),
            { { 0, { { 0, 50 }, { 200, 150 } } } } },
        { "view box stretched",
            Svg("<line x1='5' y1='0' x2='20' y2='10'/>", " width='1in' height='50' viewBox='5 0 15 10' preserveAspectRatio='none'"),
            { { 0, { { 0, 0 }, { 96, 50 } } } } },
        { "no namespace, a background, descriptions and an editor's notes",
            "<svg width='50' height='50' xmlns:ed='urn:editor'><title>t</title><rect width='50' height='50' fill='grey'/><ed:view/>"
            "<line x1='1' y1='1' x2='2' y2='2'/></svg>",
            { { 0, { { 1, 1 }, { 2, 2 } } } } },
        { "the entities XML itself defines, and character references",
            Svg("<title>&amp;&lt;&gt;</title><line x1='&#49;0' y1='0' x2='2' y2='2'/>"), { { 0, { { 10, 0 }, { 2, 2 } } } } },
        { "hidden elements are not taken",
            Svg("<g display='none'><line x1='5' y1='5' x2='6' y2='6'/></g><line x1='1' y1='1' x2='2' y2='2'/>"),
            { { 0, { { 1, 1 }, { 2, 2 } } } } },
    };
    for (const Case& k : cases) {
        std::string skipped;
        const DrawingFile::TReadResult r = SvgFile::ReadSvg(k.Text, skipped);
        // A refused file ends the whole test, since the cases after it would not be run; a wrong
        // curve below only marks its own case as failed and the loop goes on.
        ASSERT_TRUE(r.Ok()) << k.What << ": line " << r.Line << ": " << r.Problem;
        EXPECT_EQ(Print(r.Curves), Print(k.Expected)) << k.What;
        // Titles, another namespace's elements, the page's background and hidden elements are
        // dropped without a word when something else can be drawn, so the report has to stay empty
        // for them too.
        EXPECT_EQ(skipped, "") << k.What;
    }
}

// The lines of a file that came in, by their first x; each line of the test
// files has its own.
std::string Shown(const std::string& text)
{
    // Gives the x of each curve's first point in the order the curves came, such as "1 2" for two
    // of Line's lines. A rectangle gives one number for each side: the one of 100 by 50 at the
    // origin starts its sides at 0, 100, 100 and 0.
    std::string skipped;
    const DrawingFile::TReadResult r = SvgFile::ReadSvg(text, skipped);
    // The problem takes the place of the list, so that a refused file cannot pass for one whose
    // lines are all hidden, and the failure message says why it was refused.
    if (!r.Ok())
        return r.Problem;
    std::string s;
    for (const TCurveRecord& c : r.Curves)
        s += (s.empty() ? "" : " ") + std::to_string(c.Points[0].x);
    return s;
}

// An upright line from (x, 0) to (x, 9), which can be told from the others by its x alone. more is
// put inside the tag and has to begin with a space.
std::string Line(int x, const std::string& more = "")
{
    return "<line x1='" + std::to_string(x) + "' y1='0' x2='" + std::to_string(x) + "' y2='9'" + more + "/>";
}

// Each body holds lines numbered by their x, and Shown lists the ones that survive the style
// sheets, attributes and inheritance. At least one line is left in each case, because a file with
// nothing to draw is refused instead of giving an empty list.
TEST(SvgImport, TheCascadeDecidesWhatIsShown)
{
    struct Case {
        const char* What;
        std::string Body;
        const char* Shown;
    };
    const Case cases[] = {
        { "display:none in a style attribute hides a group and all it holds, in any case",
            "<g style='DISPLAY: None'>" + Line(1) + Line(2, " style='display:inline'") + "</g>" + Line(3), "3" },
        { "visibility is inherited and a child can undo it",
            "<g style='visibility: hidden'>" + Line(1) + Line(2, " visibility='visible'") + "</g><g visibility='collapse'>" + Line(3)
                + "</g>" + Line(4),
            "2 4" },
        { "a class in a sheet; the sheet may follow what it styles",
            "<g class='layer hidden'>" + Line(1) + "</g>" + Line(2, " class='layer'") + "<style>.hidden { display: none }</style>", "2" },
        { "an id, a type and the style attribute over the sheet",
            "<style type='text/css'>#gone{display:none} line{visibility:hidden}</style>" + Line(1, " id='gone' style='visibility:visible'")
                + Line(2) + Line(3, " style='visibility:visible'"),
            "3" },
        { "universal, with a class more specific; a sheet of another type is not read",
            "<style>* { visibility: hidden } .on { visibility: visible }</style><style type='text/less'>.on{display:none}</style>" + Line(1)
                + Line(2, " class='on'"),
            "2" },
        { "descendant and child selectors",
            "<style>g.layer line { display: none } svg > line { display: none }</style><g class='layer'><g>" + Line(1) + "</g></g><g>"
                + Line(2) + "</g>" + Line(3),
            "2" },
        { "a sheet beats a presentation attribute, !important beats the style attribute",
            "<style>.a { display: none } .b { display: none !important }</style>" + Line(1, " class='a' display='inline'")
                + Line(2, " class='b' style='display:inline'") + Line(3),
            "3" },
        { "selectors it cannot match, at-rules and comments are passed over",
            "<style>@import url(x.css); @media print { line { display: none } } /* line { display: none } */ line:hover, line[x] { "
            "display: none } "
            "line ~ line { display: none }</style>"
                + Line(1) + Line(2),
            "1 2" },
        { "a comma-separated list and inherit",
            "<style>.x, #y { visibility: hidden }</style><g class='x'>" + Line(1) + Line(2, " visibility='inherit'") + "</g>"
                + Line(3, " id='y'") + Line(4),
            "4" },
    };
    // The expectation does not stop the loop, so one run lists all the cases that fail.
    for (const Case& k : cases)
        EXPECT_EQ(Shown(Svg(k.Body)), k.Shown) << k.What;
}

// A rectangle over the whole page, not stroked, is the page itself; one that
// is stroked by any rule of the cascade, or stops clearly inside the page,
// is a frame.
TEST(SvgImport, ABackgroundIsAnUnstrokedRectangleThatCoversThePage)
{
    struct Case {
        const char* What;
        std::string Body;
        const char* Shown;
    };
    // No view box is given, so user units are pixels and the page runs from (0, 0) to (100, 50).
    // The cases hold against this size, and a rectangle's numbers have to be changed along with
    // it.
    const std::string page = " width='100' height='50'";
    // Line(7) stands in each body so that a file whose rectangle is dropped still has something to
    // draw and is not refused. An expected "7" thus means that the rectangle was taken for the
    // page, and four numbers before the 7 that it was kept as a frame. In the hair case the right
    // edge is at 3e-6 + 99.999994 = 99.999997, which still counts as covering the page; an edge at
    // 99 does not.
    const Case cases[] = {
        { "filled only", "<rect width='100' height='50' fill='white'/>" + Line(7), "7" },
        { "stroked in a style attribute", "<rect width='100' height='50' style='fill:white;stroke:black'/>" + Line(7), "0 100 100 0 7" },
        { "stroked by a class", "<style>.frame { stroke: #000 }</style><rect class='frame' width='100' height='50'/>" + Line(7),
            "0 100 100 0 7" },
        { "stroke inherited from a group", "<g stroke='red'><rect width='100' height='50'/></g>" + Line(7), "0 100 100 0 7" },
        { "a stroke far thinner than a pixel, as a diagram editor writes it",
            "<rect width='100' height='50' style='stroke:#000;stroke-width:2.35099e-37'/>" + Line(7), "7" },
        { "stroke none in a style over the attribute", "<rect width='100' height='50' stroke='red' style='stroke:none'/>" + Line(7), "7" },
        { "a hair inside the edge, as an editor's layer rounds it",
            "<rect x='3e-6' y='3e-6' width='99.999994' height='49.999994'/>" + Line(7), "7" },
        { "a pixel inside the edge", "<rect x='1' y='1' width='98' height='48'/>" + Line(7), "1 99 99 1 7" },
    };
    for (const Case& k : cases)
        EXPECT_EQ(Shown(Svg(k.Body, page)), k.Shown) << k.What;
}

// Checks where copies land, the order they come in and what style they take. A copy's curves come
// at the place of its <use> in the document, not at that of the element it refers to.
TEST(SvgImport, DrawsEachUseAsACopyOfWhatItRefersTo)
{
    struct Case {
        const char* What;
        std::string Body;
        Records Expected;
    };
    // Declared on the root for all the cases, since one of them writes xlink:href and a prefix
    // without a declaration is not well-formed. The others use the plain href.
    const std::string xlink = " xmlns:xlink='http://www.w3.org/1999/xlink'";
    // With scale(2) and x='1' the line's ends 0 and 10 become (0 + 1) * 2 = 2 and (10 + 1) * 2 =
    // 22; taking x and y after the transform would give 1 and 21. The symbol's view box of 10
    // units fills 50 pixels, so its line is scaled by 5 and then moved by 100. In the last case
    // the first copy is hidden through its <use>, while the second keeps one line only, as the
    // class still hides the other inside the copy.
    const Case cases[] = {
        { "an element, moved by x and y, and the element itself", "<line id='l' x1='0' y1='0' x2='10' y2='0'/><use href='#l' x='5' y='7'/>",
            { { 0, { { 0, 0 }, { 10, 0 } } }, { 0, { { 5, 7 }, { 15, 7 } } } } },
        { "the use's transform applies before x and y, and a reference may come first",
            "<use xlink:href='#l' transform='scale(2)' x='1'/><defs><line id='l' x1='0' y1='0' x2='10' y2='0'/></defs>",
            { { 0, { { 2, 0 }, { 22, 0 } } } } },
        { "a group with its own transform",
            "<defs><g id='g' transform='translate(0 3)'><line x1='0' y1='0' x2='1' y2='0'/><line x1='0' y1='0' x2='0' "
            "y2='1'/></g></defs><use href='#g'/>",
            { { 0, { { 0, 3 }, { 1, 3 } } }, { 0, { { 0, 3 }, { 0, 4 } } } } },
        { "a symbol's view box fills the use's size; a symbol is drawn only where used",
            "<symbol id='s' viewBox='0 0 10 10'><line x1='0' y1='0' x2='10' y2='10'/></symbol><use href='#s' x='100' width='50' "
            "height='50'/>",
            { { 0, { { 100, 0 }, { 150, 50 } } } } },
        { "nested uses",
            "<defs><line id='l' x1='0' y1='0' x2='1' y2='0'/><g id='two'><use href='#l'/><use href='#l' y='2'/></g></defs><use href='#two' "
            "x='10'/><use href='#two' x='20'/>",
            { { 0, { { 10, 0 }, { 11, 0 } } }, { 0, { { 10, 2 }, { 11, 2 } } }, { 0, { { 20, 0 }, { 21, 0 } } },
                { 0, { { 20, 2 }, { 21, 2 } } } } },
        { "the copy inherits from the use, and its own style stays",
            "<style>.off { display: none }</style><defs><g id='g'><line x1='0' y1='0' x2='1' y2='0'/><line class='off' x1='5' y1='0' "
            "x2='6' y2='0'/></g></defs>"
            "<use href='#g' visibility='hidden'/><use href='#g' y='4'/>",
            { { 0, { { 0, 4 }, { 1, 4 } } } } },
    };
    for (const Case& k : cases) {
        std::string skipped;
        const DrawingFile::TReadResult r = SvgFile::ReadSvg(Svg(k.Body, xlink), skipped);
        ASSERT_TRUE(r.Ok()) << k.What << ": line " << r.Line << ": " << r.Problem;
        EXPECT_EQ(Print(r.Curves), Print(k.Expected)) << k.What;
        EXPECT_EQ(skipped, "") << k.What;
    }
}

// A compressed image is read by its first bytes, whatever its name, and
// files joined one after another make one text.
TEST(SvgImport, ReadsGzipCompressedImages)
{
    const std::string plain = Svg("<line x1='1' y1='2' x2='3' y2='4'/>");
    // The cut at 30 characters falls inside the namespace's address in the root tag, so neither
    // half is well-formed XML alone. A reader that stopped after the first compressed part, or
    // read each part as a document, would fail.
    const std::string halves[] = { plain.substr(0, 30), plain.substr(30) };
    for (const std::string& bytes : { Gzip(plain), Gzip(halves[0]) + Gzip(halves[1]) }) {
        std::string skipped;
        // Starts as false, so that the check below shows that the reader set it from the bytes
        // themselves; no file name is handed over.
        bool svg = false;
        const DrawingFile::TReadResult r = SvgFile::ReadDrawingOrSvg(bytes, skipped, svg);
        ASSERT_TRUE(r.Ok()) << r.Problem;
        EXPECT_TRUE(svg);
        EXPECT_EQ(Print(r.Curves), "line 1,2 3,4\n");
    }
}

// Distance from p to the ellipse x^2/a^2 + y^2/b^2 = 1 turned by angle,
// about c; found by walking its outline finely.
double DistanceToEllipse(double px, double py, double cx, double cy, double a, double b, double angle)
{
    // The samples lie on the ellipse, so the result is never below the true distance and errs on
    // the strict side. With a radius of 120 neighbouring samples are at most 120 * 2 * pi / 20000,
    // about 0.04, apart, which makes the error about 0.02 at most. The angle is in radians and,
    // with y downward, turns clockwise on the screen as an SVG rotation does.
    double best = 1e9;
    for (int i = 0; i < 20000; ++i) {
        const double t = i * 2 * M_PI / 20000;
        const double x = a * std::cos(t), y = b * std::sin(t);
        const double ex = cx + x * std::cos(angle) - y * std::sin(angle), ey = cy + x * std::sin(angle) + y * std::cos(angle);
        best = std::min(best, std::hypot(px - ex, py - ey));
    }
    return best;
}

TEST(SvgImport, TurnedEllipsesAndArcsBecomeCubicsThatFollowThem)
{
    struct Case {
        const char* What;
        std::string Text;
    };
    // Both cases lie on the same ellipse, about (200, 150) with radii 120 and 40 turned by 30
    // degrees, and the checks below use these numbers for both. The arc's ends are the tips of the
    // long axis: 120 * cos 30 = 103.92 and 120 * sin 30 = 60 away from the centre, so (303.92,
    // 210) and (96.08, 90). A case with another ellipse would need its numbers carried in Case.
    const Case cases[] = {
        { "ellipse turned 30 degrees", Svg("<ellipse cx='200' cy='150' rx='120' ry='40' transform='rotate(30 200 150)'/>") },
        { "arc with a turned axis", Svg("<path d='M 303.92 210 A 120 40 30 1 0 96.08 90'/>") },
    };
    for (const Case& k : cases) {
        std::string skipped;
        const DrawingFile::TReadResult r = SvgFile::ReadSvg(k.Text, skipped);
        ASSERT_TRUE(r.Ok()) << k.What << ": " << r.Problem;
        ASSERT_FALSE(r.Curves.empty());
        // Starts as the first curve's own first point, so the check that chains follow on from
        // each other holds trivially for the first chain and says something from the second on.
        TPoint last = r.Curves.front().Points.front();
        for (const TCurveRecord& c : r.Curves) {
            ASSERT_EQ(c.Kind, 2) << k.What;
            // Nine points are three segments, the longest chain a record holds.
            ASSERT_LE(c.Points.size(), 9u);
            EXPECT_EQ(c.Points.front(), last) << k.What << ": chains follow on from each other";
            last = c.Points.back();
            // On every segment, the point halfway along the cubic lies on
            // the ellipse, give or take the rounding to whole pixels.
            TPoint from = c.Points[0];
            // Steps through the chain three points at a time: first control, second control, end.
            // The first point serves as both start and first control, so i == 0 takes from in
            // place of a point of its own. With nine points i is 0, 3 and 6, and the last end is
            // point 8.
            for (std::size_t i = 0; i + 2 < c.Points.size(); i += 3) {
                const TPoint c1 = i == 0 ? from : c.Points[i], c2 = c.Points[i + 1], to = c.Points[i + 2];
                // A cubic's point at one half is (P0 + 3 C1 + 3 C2 + P3) / 8. Pixels stand for
                // their centres, hence the added half.
                const double mx = (from.x + 3.0 * c1.x + 3.0 * c2.x + to.x) / 8 + 0.5,
                             my = (from.y + 3.0 * c1.y + 3.0 * c2.y + to.y) / 8 + 0.5;
                // A chain that has to keep a first control point away from its start begins with a
                // segment of no length. It follows no part of the ellipse, so only its end is
                // measured, below.
                if (!(from == to && c1 == from)) {
                    // A pixel's centre is at most half a diagonal, 0.71, from the point it stands
                    // for, and the halfway point averages four such errors with weights that add
                    // up to one, so it is no further off than that. With the quarter of a pixel
                    // allowed for the cubic itself this comes to 0.96, just inside the limit of 1.
                    EXPECT_LT(DistanceToEllipse(mx, my, 200, 150, 120, 40, M_PI / 6), 1.0) << k.What << " near " << mx << "," << my;
                }
                // An end point lies on the ellipse before it is rounded, so it carries the
                // rounding alone: 0.71 at most, against a limit of 0.75.
                EXPECT_LT(DistanceToEllipse(to.x + 0.5, to.y + 0.5, 200, 150, 120, 40, M_PI / 6), 0.75) << k.What;
                from = to;
            }
        }
    }
}

// Definitions are told only when a drawn element uses them: the gradient
// that a path fills with and its marker, not the gradient or the filter
// that nothing uses.
TEST(SvgImport, TellsOnceWithCountsWhatWasLeftOut)
{
    std::string skipped;
    // The references are written in awkward ways on purpose of the check: the gradient sits in a
    // group inside the definitions, its id has a capital, and the fill names it in quotes with a
    // fallback colour behind it. The last path breaks off at X, which is no command, after a line
    // that is still drawn.
    const DrawingFile::TReadResult r
        = SvgFile::ReadSvg(Svg("<defs><path id='p' d='M0 0 L 9 9'/><g><linearGradient id='Grad'><stop/></linearGradient></g>"
                               "<radialGradient id='unused'/><clipPath id='c'/><marker id='Marker'/><filter "
                               "id='f'/></defs><text>a</text><text>b<tspan>c</tspan></text>"
                               "<image href='x.png'/><path d='M0 0 L 5 5' clip-path='url(#c)'/><path d='M0 0 L1 1 X 9' style='fill: "
                               "url(\"#Grad\") red' marker-end='url(#Marker)'/>"),
            skipped);
    ASSERT_TRUE(r.Ok()) << r.Problem;
    // One line from each of the two drawn paths. The path in the definitions has an id but no
    // <use>, so it adds nothing.
    EXPECT_EQ(r.Curves.size(), 2u);
    // The names are in alphabetical order, with '<' before the letters. The <tspan> is not counted
    // apart from the <text> that holds it, nor the <stop> apart from its gradient.
    EXPECT_EQ(skipped,
        "Left out, as the editor cannot draw it: <marker> (1), clipping (1), gradient (1), image (1), path data after an error (1), text "
        "(2).");
}

TEST(SvgImport, RefusesBadAndHostileFilesNamingTheLine)
{
    std::string laughs = "<?xml version='1.0'?>\n<!DOCTYPE svg [\n<!ENTITY a 'ha'>\n";
    for (char e = 'b'; e <= 'j'; ++e) {
        const std::string previous = "&" + std::string(1, static_cast<char>(e - 1)) + ";";
        std::string ten;
        for (int i = 0; i < 10; ++i)
            ten += previous;
        laughs += "<!ENTITY " + std::string(1, e) + " '" + ten + "'>\n";
    }
    laughs += "]>\n<svg xmlns='http://www.w3.org/2000/svg'><text>&j;</text><line x1='0' y1='0' x2='1' y2='1'/></svg>\n";
    std::string many = "<svg xmlns='http://www.w3.org/2000/svg'>";
    // The loop includes the limit itself and so writes one line more than a drawing may hold.
    for (int i = 0; i <= DrawingFile::MaxCurves; ++i)
        many += "<line x1='0' y1='0' x2='1' y2='1'/>";
    many += "</svg>";
    std::string longPath = "<svg xmlns='http://www.w3.org/2000/svg'><path d='M0 0";
    // The segments have no length, so they need not become curves at all, and counting curves
    // alone might not stop them. 40000 of them exceed MaxPathSegments, which is 3 * 10000 + 3 =
    // 30003, where reading the path ends.
    for (int i = 0; i < 40000; ++i)
        longPath += "L0 0";
    longPath += "'/></svg>";
    std::string deep = "<svg xmlns='http://www.w3.org/2000/svg'><defs><g id='u0'><line x1='0' y1='0' x2='1' y2='1'/></g>";
    // Each group holds a single <use> of the one before, so the chain is 41 uses deep while few
    // elements are copied. That way the limit on depth refuses it, not the one on repeated
    // elements.
    for (int i = 1; i <= 40; ++i)
        deep += "<g id='u" + std::to_string(i) + "'><use href='#u" + std::to_string(i - 1) + "'/></g>";
    deep += "</defs><use href='#u40'/></svg>";
    // Ten uses of the level below on each of eight levels.
    auto laughingUses = [](bool line) {
        // Eight levels of ten make a hundred million copies of a0. When a0 is an empty group no
        // curve is ever added, and the count of repeated elements has to end the reading; when it
        // is a line, the limit on curves is reached first. The two cases therefore expect
        // different problems.
        std::string text = "<svg xmlns='http://www.w3.org/2000/svg'><defs>";
        text += line ? "<line id='a0' x1='0' y1='0' x2='1' y2='1'/>" : "<g id='a0'/>";
        for (int level = 1; level <= 8; ++level) {
            text += "<g id='a" + std::to_string(level) + "'>";
            for (int i = 0; i < 10; ++i)
                text += "<use href='#a" + std::to_string(level - 1) + "'/>";
            text += "</g>";
        }
        return text + "</defs><use href='#a8'/></svg>";
    };
    // A descendant chain over a deep tree tries every way of matching its
    // compounds to the ancestors of each element.
    std::string slowSheet = "<svg xmlns='http://www.w3.org/2000/svg'><style>";
    // No element has the class at the front, so a match fails only after all the choices of
    // ancestors have been tried. For the deepest of 3000 groups, choosing four of the 2999 groups
    // above it can be done in more than three million million ways, and there are fifty such
    // rules.
    for (int i = 0; i < 50; ++i)
        slowSheet += ".none" + std::to_string(i) + " g g g g g { display: none } ";
    slowSheet += "</style>";
    for (int i = 0; i < 3000; ++i)
        slowSheet += "<g>";
    slowSheet += "<line x1='0' y1='0' x2='1' y2='1'/>";
    for (int i = 0; i < 3000; ++i)
        slowSheet += "</g>";
    slowSheet += "</svg>";
    // A path of much text and few segments, repeated a thousand times.
    std::string longText = "<svg xmlns='http://www.w3.org/2000/svg'><defs><path id='a0' d='M0 0" + std::string(1 << 20, ' ') + "'/>";
    // Three levels of ten copy the path a thousand times, which is only a few thousand elements
    // but about a gigabyte of path text to read. The refusal therefore shows that the length of
    // the text counts towards the limit, not just the number of elements.
    for (int level = 1; level <= 3; ++level) {
        longText += "<g id='a" + std::to_string(level) + "'>";
        for (int i = 0; i < 10; ++i)
            longText += "<use href='#a" + std::to_string(level - 1) + "'/>";
        longText += "</g>";
    }
    longText += "</defs><use href='#a3'/></svg>";
    // Ten thousand uses, each deep inside a tree of twenty thousand groups.
    std::string deepFan = "<svg xmlns='http://www.w3.org/2000/svg'><defs><g id='a0'/>";
    // Four levels of ten come to some twenty thousand copied elements, far below the limit of a
    // million. The file is refused only if the depth at which they stand is counted as well.
    for (int level = 1; level <= 4; ++level) {
        deepFan += "<g id='a" + std::to_string(level) + "'>";
        for (int i = 0; i < 10; ++i)
            deepFan += "<use href='#a" + std::to_string(level - 1) + "'/>";
        deepFan += "</g>";
    }
    deepFan += "</defs>";
    for (int i = 0; i < 20000; ++i)
        deepFan += "<g>";
    deepFan += "<use href='#a4'/>";
    for (int i = 0; i < 20000; ++i)
        deepFan += "</g>";
    deepFan += "</svg>";
    // One class list of a megabyte, looked through by a thousand rules.
    std::string longClass = "<svg xmlns='http://www.w3.org/2000/svg'><style>";
    // Each rule names another class that the element does not have, so the list is searched to its
    // end each time: a thousand times a megabyte for one line. Steps have to grow with the length
    // of the list for this to be refused.
    for (int i = 0; i < 1000; ++i)
        longClass += ".c" + std::to_string(i) + " { stroke: red } ";
    longClass += "</style><line class='" + std::string(1 << 20, 'x') + "' x1='0' y1='0' x2='1' y2='1'/></svg>";
    // Text that compresses poorly.
    std::string noise;
    // The fixed seed gives the same text on each run. Random letters shrink to a little over half
    // their size, far from the ratio of 200, so it is the limit of size that refuses this file.
    // Letters alone also keep "--" out of the comment the text is put in.
    std::mt19937 random(1);
    while (noise.size() < DrawingFile::MaxBytes + 1000)
        noise += static_cast<char>('a' + random() % 26);
    struct Case {
        const char* What;
        std::string Text;
        // The line the reader has to name, or 0 where the problem is that of the file as a whole.
        int Line;
        // A part of the problem's text, enough to tell which check refused the file; many of these
        // would also be refused by another check if theirs were missing.
        const char* Says;
    };
    const Case cases[] = {
        { "not well-formed", "<svg xmlns='http://www.w3.org/2000/svg'>\n<line x1='0'>\n</svg>\n", 3, "not well-formed XML" },
        { "cut short", "<svg xmlns='http://www.w3.org/2000/svg'>\n<line x1='0' y1='0' x2='1' y2='1'/>\n", 3, "not well-formed XML" },
        { "empty", "", 1, "not well-formed XML" },
        { "entities declared: a billion laughs", laughs, 13, "declares entities" },
        { "an entity not declared", Svg("<text>&nbsp;</text>"), 1, "not well-formed XML" },
        { "another kind of document", "<html><body/></html>", 1, "neither a drawing nor an SVG image" },
        { "nothing to draw", Svg("<text>hello</text><rect width='0' height='5'/>"), 0, "holds no line, curve or shape" },
        { "a point beyond the range", Svg("\n<line x1='0' y1='0' x2='2e9' y2='1'/>"), 2, "outside -1000000000 to 1000000000" },
        { "more curves than a drawing holds", many, 1, "more than 10000 curves" },
        { "a path of more segments than a drawing holds", longPath, 1, "more than 10000 curves" },
        { "too large", Svg(std::string(DrawingFile::MaxBytes, ' ')), 0, "larger than" },
        { "nothing to draw but a <use> of what is not there", Svg("<use href='#nowhere'/><text>a</text>"), 0,
            "holds no line, curve or shape that the editor can draw, only <use> of an element not in the file (1), text (1)" },
        { "nothing to draw but hidden shapes", Svg("<line x1='0' y1='0' x2='1' y2='1' style='display:none'/>"), 0,
            "only hidden elements (1)" },
        { "a use of itself", Svg("\n<use id='u' href='#u'/>"), 2, "the <use> refers to itself or to an element that holds it" },
        { "a use of the group that holds it", Svg("\n<g id='g'>\n<use href='#g'/></g>"), 3,
            "refers to itself or to an element that holds it" },
        { "uses of each other", Svg("<defs><g id='a'><use href='#b'/></g><g id='b'>\n<use href='#a'/></g></defs><use href='#a'/>"), 2,
            "refers to itself" },
        { "uses nested too deep", deep, 1, "nested more than 32 deep" },
        { "a billion laughs made of uses of nothing", laughingUses(false), 0, "repeat more than 1000000 elements" },
        { "a billion laughs made of uses of a line", laughingUses(true), 1, "more than 10000 curves" },
        { "a style sheet whose selectors take hours", slowSheet, 0, "take too long to match" },
        { "a long path repeated through uses", longText, 0, "repeat more than 1000000 elements" },
        { "uses deep inside a deep tree", deepFan, 0, "repeat more than 1000000 elements" },
        { "a class list of a megabyte", longClass, 0, "take too long to match" },
        { "compressed, damaged", std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03\xff\xff\xff", 13), 0, "the compressed file is damaged" },
        { "compressed, cut short", Gzip(Svg("<line x1='0' y1='0' x2='1' y2='1'/>")).substr(0, 20), 0, "the compressed file is cut short" },
        { "compressed, a bomb", Gzip(Svg(std::string(1 << 20, ' '))), 0, "grows more than 200 times when uncompressed" },
        { "compressed, too large once uncompressed", Gzip(Svg("<!--" + noise + "-->"), Z_BEST_SPEED), 0,
            "larger than 4194304 bytes once uncompressed" },
    };
    for (const Case& k : cases) {
        std::string skipped;
        const DrawingFile::TReadResult r = SvgFile::ReadSvg(k.Text, skipped);
        EXPECT_FALSE(r.Ok()) << k.What;
        // A refusal hands over no curves, even where some were read before the limit was reached.
        EXPECT_TRUE(r.Curves.empty()) << k.What;
        EXPECT_EQ(r.Line, k.Line) << k.What << ": " << r.Problem;
        EXPECT_NE(r.Problem.find(k.Says), std::string::npos) << k.What << ": " << r.Problem;
    }
}

// A selector of a hundred thousand compounds over a tree as deep would
// match one compound per nested call; such a selector matches nothing.
TEST(SvgImport, ASelectorOfThousandsOfCompoundsMatchesNothing)
{
    // The text stays under a megabyte, within the limit of size, and the selector would match the
    // line if it were followed to its end. As it is longer than MaxCompounds, which is 32, the
    // line stays visible and one curve comes back. The tree of a hundred thousand nested groups
    // has to be read and released as well.
    const int depth = 100000;
    std::string text = "<svg xmlns='http://www.w3.org/2000/svg'><style>";
    for (int i = 0; i < depth; ++i)
        text += "g ";
    text += "line { display: none }</style>";
    for (int i = 0; i < depth; ++i)
        text += "<g>";
    text += "<line x1='0' y1='0' x2='1' y2='1'/>";
    for (int i = 0; i < depth; ++i)
        text += "</g>";
    text += "</svg>";
    std::string skipped;
    const DrawingFile::TReadResult r = SvgFile::ReadSvg(text, skipped);
    ASSERT_TRUE(r.Ok()) << r.Problem;
    EXPECT_EQ(r.Curves.size(), 1u);
}

// A drawing of each kind, exported and read back, has the same control
// points: arcs whose rays pass through the ellipse where it meets them,
// the whole ellipse, Bezier chains of one to three segments, a line.
TEST(SvgImport, AnExportedDrawingComesBackWithTheSameControlPoints)
{
    const Records drawing = {
        { 0, { { 10, 470 }, { 690, 300 } } },
        { 1, { { 100, 80 }, { 301, 221 }, { 300, 150 }, { 200, 80 } } },
        { 1, { { 400, 250 }, { 601, 331 }, { 500, 330 }, { 400, 290 } } },
        { 1, { { 550, 20 }, { 650, 120 }, { 649, 69 }, { 649, 69 } } },
        { 2, { { 20, 400 }, { 120, 300 }, { 220, 460 } } },
        { 2, { { 400, 50 }, { 450, 10 }, { 500, 90 }, { 550, 170 }, { 600, 60 }, { 650, 120 } } },
        { 2, { { 10, 10 }, { 60, 200 }, { 90, 20 }, { 130, 40 }, { 170, 250 }, { 210, 60 }, { 240, 30 }, { 280, 200 }, { 330, 40 } } },
        { 2, { { -5, -5 }, { -5, -5 }, { -5, -5 } } },
    };
    std::string skipped;
    const DrawingFile::TReadResult r = SvgFile::ReadSvg(DrawingToSvg(drawing, 700, 488, clMedGray), skipped);
    ASSERT_TRUE(r.Ok()) << r.Problem;
    EXPECT_EQ(Print(r.Curves), Print(drawing));
    // What the export writes besides its curves must neither come back as curves nor be told as
    // left out.
    EXPECT_EQ(skipped, "");
}

// Every kind, and the curves whose paths round away their control points:
// arcs whose rays meet the ellipse between pixels, arcs of one pixel and of
// one row, a line of no length, an arc of no width, and curves reaching far
// beyond the image, whose paths are cut short.
TEST(SvgImport, AnExportedDrawingComesBackExactlyThroughTheEditorsOwnRecords)
{
    const Records drawing = {
        { 1, { { 100, 80 }, { 301, 221 }, { 300, 150 }, { 200, 80 } } },
        { 1, { { 50, 50 }, { 351, 151 }, { 400, 0 }, { 0, 200 } } },
        { 1, { { 500, 20 }, { 640, 150 }, { 700, 10 }, { 520, 300 } } },
        { 1, { { 10, 10 }, { 11, 11 }, { 20, 10 }, { 20, 10 } } },
        { 1, { { 10, 30 }, { 80, 31 }, { 90, 30 }, { 0, 30 } } },
        { 1, { { 200, 300 }, { 200, 340 }, { 250, 320 }, { 150, 320 } } },
        { 0, { { 40, 40 }, { 40, 40 } } },
        { 0, { { -5000, 100 }, { 9000, 120 } } },
        { 1, { { -2650, 200 }, { 3351, 6201 }, { 3351, 3200 }, { -2650, 3200 } } },
        { 2, { { 10, 10 }, { 60, 200 }, { 90, 20 }, { 130, 40 }, { 170, 250 }, { 210, 60 }, { 240, 30 }, { 280, 200 }, { 330, 40 } } },
        { 2, { { 20, 400 }, { 120, 300 }, { 220, 460 } } },
        { 2, { { -5, -5 }, { -5, -5 }, { -5, -5 } } },
    };
    // The export keeps each curve's kind and control points beside its path, in attributes of the
    // editor's own namespace. They are the source for what the path alone cannot give back, such
    // as a ray's point that lies off the ellipse.
    const std::string svg = DrawingToSvg(drawing, 700, 488, clMedGray);
    std::string skipped;
    const DrawingFile::TReadResult r = SvgFile::ReadSvg(svg, skipped);
    ASSERT_TRUE(r.Ok()) << r.Problem;
    EXPECT_EQ(Print(r.Curves), Print(drawing));
    EXPECT_EQ(skipped, "");

    // Without the records, the paths' geometry still gives back every
    // curve whose rays meet its ellipse on whole pixels.
    const Records onPixels = {
        { 0, { { 10, 470 }, { 690, 300 } } },
        { 1, { { 100, 80 }, { 301, 221 }, { 300, 150 }, { 200, 80 } } },
        { 1, { { 550, 20 }, { 650, 120 }, { 649, 69 }, { 649, 69 } } },
        { 2, { { 400, 50 }, { 450, 10 }, { 500, 90 }, { 550, 170 }, { 600, 60 }, { 650, 120 } } },
    };
    std::string bare = DrawingToSvg(onPixels, 700, 488, clMedGray);
    // Cuts from the kind to the end of its tag, which takes the points along. This relies on the
    // writer putting the two last in a tag that does not end in "/>": a path's data after them, or
    // the closing slash, would be cut away too. Each turn removes one record, so the loop ends.
    for (std::size_t at; (at = bare.find(" ce:kind=")) != std::string::npos;)
        bare.erase(at, bare.find('>', at) - at);
    // Without this check a record that was left in place would make the comparison below pass
    // without the geometry being read at all.
    ASSERT_EQ(bare.find("ce:points"), std::string::npos);
    const DrawingFile::TReadResult b = SvgFile::ReadSvg(bare, skipped);
    ASSERT_TRUE(b.Ok()) << b.Problem;
    EXPECT_EQ(Print(b.Curves), Print(onPixels));

    // Moved by another program, the records move with their paths; a
    // record that no longer fits its path, or one under a scale, gives way
    // to the path's geometry.
    struct Case {
        const char* What;
        std::string Text;
        Records Expected;
    };
    const std::string ns = " xmlns:ce='" + std::string(SvgFile::DrawingNamespace) + "'";
    // The moved record's points go by 10 and 5, as the path's pixels do. Its rays pass through
    // (30, 5), outside the ellipse, which the path could not give, so the record must have been
    // used. In the other cases the path wins: a record 90 long beside a path of 10, a record under
    // a scale of 2, where the line ends at 20, and a chain of two points where the shortest has
    // three.
    const Case cases[] = {
        { "moved",
            Svg("<g transform='translate(10 5.5)'><g ce:kind='arc' ce:points='0 0 11 11 20 0 20 0'><path d='M 10.5 5 A 5 5 0 0 0 0.5 5 A 5 "
                "5 0 0 0 10.5 5'/></g></g>",
                ns),
            { { 1, { { 10, 5 }, { 21, 16 }, { 30, 5 }, { 30, 5 } } } } },
        { "a record of another curve", Svg("<path ce:kind='line' ce:points='0 0 90 0' d='M 0.5 0.5 L 10.5 0.5'/>", ns),
            { { 0, { { 0, 0 }, { 10, 0 } } } } },
        { "a record under a scale", Svg("<path transform='scale(2)' ce:kind='line' ce:points='0 0 10 0' d='M 0 0 L 10 0'/>", ns),
            { { 0, { { 0, 0 }, { 20, 0 } } } } },
        { "a record of a curve the drawing cannot hold", Svg("<path ce:kind='bezier' ce:points='0 0 1 1' d='M 0 0 L 10 0'/>", ns),
            { { 0, { { 0, 0 }, { 10, 0 } } } } },
    };
    for (const Case& k : cases) {
        const DrawingFile::TReadResult c = SvgFile::ReadSvg(k.Text, skipped);
        ASSERT_TRUE(c.Ok()) << k.What << ": " << c.Problem;
        EXPECT_EQ(Print(c.Curves), Print(k.Expected)) << k.What;
    }
}

// Arcs whose rays meet the ellipse between pixels come back with other ray
// points; the second export still draws what the first did.
TEST(SvgImport, ASecondExportRendersAsTheFirstWithinOnePixel)
{
    namespace fs = std::filesystem;
    const Records drawing = {
        { 1, { { 50, 50 }, { 351, 151 }, { 400, 0 }, { 0, 200 } } },
        { 1, { { 400, 200 }, { 481, 451 }, { 300, 100 }, { 600, 420 } } },
        { 1, { { 150, 300 }, { 451, 401 }, { 100, 500 }, { 100, 500 } } },
        { 1, { { 500, 20 }, { 640, 150 }, { 700, 10 }, { 520, 300 } } },
        { 2, { { 10, 10 }, { 60, 200 }, { 90, 20 }, { 130, 40 }, { 170, 250 }, { 210, 60 } } },
        { 0, { { 10, 470 }, { 690, 300 } } },
    };
    // The process number keeps runs at the same time out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("svg-round-trip-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Both exports are made with the same size and background, so their images can be compared
    // pixel by pixel and share w and h.
    const std::string first = DrawingToSvg(drawing, 700, 488, clMedGray);
    std::string skipped;
    const DrawingFile::TReadResult r = SvgFile::ReadSvg(first, skipped);
    ASSERT_TRUE(r.Ok()) << r.Problem;
    const std::string second = DrawingToSvg(r.Curves, 700, 488, clMedGray);
    std::vector<unsigned> images[2];
    int w = 0, h = 0;
    for (int i = 0; i < 2; ++i) {
        const fs::path svg = dir / ("export" + std::to_string(i) + ".svg"), png = dir / ("export" + std::to_string(i) + ".png");
        // The stream is a temporary that is closed at the end of this statement, so the file is
        // complete before the converter opens it.
        std::ofstream(svg) << (i == 0 ? first : second);
        const std::string command = "rsvg-convert -o '" + png.string() + "' '" + svg.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << "rsvg-convert (librsvg2-bin) is needed: " << command;
        ASSERT_TRUE(test::ReadImage(png.string(), w, h, images[i]));
    }
    fs::remove_all(dir);
    // Takes the difference of a pixel's second and third bytes. They are nearly equal in the grey
    // of the background, so only a clearly green pixel goes above 110, and the faint edge of a
    // smoothed stroke does not count. The coordinates are not checked here; callers keep them
    // inside the image.
    auto lime = [&](int i, int x, int y) {
        const unsigned p = images[i][y * w + x];
        return static_cast<int>((p >> 8) & 0xFF) - static_cast<int>((p >> 16) & 0xFF) > 110;
    };
    // Looks at the pixel and its eight neighbours. The bounds come before lime in the condition,
    // since at the image's border a neighbour would otherwise be read from another row or from
    // outside the array.
    auto near = [&](int i, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (x + dx >= 0 && y + dy >= 0 && x + dx < w && y + dy < h && lime(i, x + dx, y + dy))
                    return true;
        return false;
    };
    int differ = 0;
    // Compares both ways: the first test finds what the second export lost, the other what it
    // added. One way alone would miss a curve that was drawn too long.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            differ += (lime(0, x, y) && !near(1, x, y)) + (lime(1, x, y) && !near(0, x, y));
    EXPECT_EQ(differ, 0);
}

} // namespace
