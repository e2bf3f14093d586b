// The SVG text: the panel's rectangle, and the paths with the geometry the
// panel draws.

#include "document/SvgWriter.h"

#include <gtest/gtest.h>

namespace {

TEST(SvgExport, WritesThePanelAndEachCurveAsOnePath)
{
    const std::string svg = DrawingToSvg(
        {
            { 2, { { 1, 2 }, { 3, 4 }, { 5, 6 }, { 7, 8 }, { 9, 10 }, { 11, 12 } } },
            { 0, { { 0, 0 }, { 10, -3 } } },
            // An ellipse 200 wide and 100 high about (100, 50); the arc
            // starts where the ray through (200, 150) meets it, 45 degrees
            // below the centre's right, and runs counter-clockwise over the
            // top to the ray through (0, 100): more than half way round.
            { 1, { { 0, 0 }, { 201, 101 }, { 200, 150 }, { 0, 100 } } },
            // Start and end on one ray: the whole ellipse.
            { 1, { { 0, 0 }, { 11, 11 }, { 20, 5 }, { 20, 5 } } },
        },
        700, 488, clMedGray);
    const char* const expected[] = {
        "width=\"700\" height=\"488\" viewBox=\"0 0 700 488\"",
        "<rect x=\"0\" y=\"0\" width=\"700\" height=\"488\" fill=\"#A0A0A4\"/>",
        "transform=\"translate(0.5 0.5)\" fill=\"none\" stroke=\"#00FF00\" stroke-width=\"1\"",
        "<path d=\"M 1 2 C 1 2 3 4 5 6 C 7 8 9 10 11 12\"/>",
        "<path d=\"M 0 0 L 10 -3\"/>",
        "<path d=\"M 144.721 94.721 A 100 50 0 1 0 29.289 85.355\"/>",
        "<path d=\"M 10 5 A 5 5 0 0 0 0 5 A 5 5 0 0 0 10 5\"/>",
    };
    for (const char* e : expected)
        EXPECT_NE(svg.find(e), std::string::npos) << e << "\n" << svg;
}

} // namespace
