/*
 * Checks the view map's arithmetic without a window: single pixels against worked values, round
 * trips over a range of coordinates, zooming about a point, the zoom levels and fitting a
 * rectangle. The exact pixel matters throughout, because the map rounds down from pixel centres
 * and an error of one would make a click hit the neighbouring pixel. Where the scale is below 1
 * several drawing pixels share a screen pixel, so those tests expect a round trip only from the
 * one that is shown.
 */
#include "vcl_view.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One worked example; back differs from drawing when zoomed out. At scale 0.25 with scroll -40,
// drawing 400 gives floor(100.125) + 40 = 140, and screen 140 gives 100.5 / 0.25 = 402.
struct ViewCase {
    double scale;
    int scrollX, scrollY;
    TPoint drawing, screen; // the screen pixel a drawing pixel is drawn at
    TPoint back; // the drawing pixel that screen pixel shows
};

// Zoomed in, a drawing pixel is drawn at the screen pixel at the centre of
// its block, and every pixel of the block shows it; zoomed out, a screen
// pixel shows the drawing pixel under its centre.
const ViewCase Cases[] = {
    { 1, 0, 0, { 5, 7 }, { 5, 7 }, { 5, 7 } },
    { 1, 30, -12, { 5, 7 }, { -25, 19 }, { 5, 7 } },
    { 4, 0, 0, { 0, 0 }, { 2, 2 }, { 0, 0 } },
    { 4, 0, 0, { 10, 3 }, { 42, 14 }, { 10, 3 } },
    { 4, 100, -20, { 10, 3 }, { -58, 34 }, { 10, 3 } },
    { 4, 0, 0, { -1, -2 }, { -2, -6 }, { -1, -2 } },
    { 2, -10, 5, { 7, 7 }, { 25, 10 }, { 7, 7 } },
    { 1.25, 0, 0, { 2, 1 }, { 3, 1 }, { 2, 1 } },
    { 0.25, 0, 0, { 0, 3 }, { 0, 0 }, { 2, 2 } },
    { 0.25, 0, 0, { 4, -1 }, { 1, -1 }, { 6, -2 } },
    { 0.25, -40, 8, { 400, 400 }, { 140, 92 }, { 402, 402 } },
    { 32, 0, 0, { 1, 0 }, { 48, 16 }, { 1, 0 } },
    { 1.0 / 32, 0, 0, { 100, 31 }, { 3, 0 }, { 112, 16 } },
};

TEST(ViewMap, MapsPixelsBothWaysAtEveryScaleAndScroll)
{
    for (const ViewCase& c : Cases) {
        const TViewMap view(c.scale, c.scrollX, c.scrollY);
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " scroll " << c.scrollX << "," << c.scrollY << " drawing " << c.drawing.x
                                        << "," << c.drawing.y);
        const TPoint screen = view.ToScreen(c.drawing);
        EXPECT_EQ(screen.x, c.screen.x);
        EXPECT_EQ(screen.y, c.screen.y);
        // Starts from the expected screen pixel, not the computed one, so each direction is
        // checked by itself.
        const TPoint back = view.ToDrawing(c.screen);
        EXPECT_EQ(back.x, c.back.x);
        EXPECT_EQ(back.y, c.back.y);
    }
}

// Zoomed in, every drawing pixel comes back from where it is drawn; zoomed
// out, every drawing pixel that a screen pixel shows does.
TEST(ViewMap, MapsUndoEachOther)
{
    for (double scale : { 1.0, std::exp2(1.0 / 3), 1.25, 2.0, 4.0, 32.0 })
        for (int d = -300; d <= 300; ++d) {
            const TViewMap view(scale, 17, -23);
            // The negated y runs both signs through both axes, where rounding towards zero instead
            // of down would show.
            const TPoint back = view.ToDrawing(view.ToScreen(TPoint(d, -d)));
            ASSERT_EQ(back.x, d) << scale;
            ASSERT_EQ(back.y, -d) << scale;
        }
    for (double scale : { 1.0, 0.8, 0.5, 0.25, 1.0 / 32 })
        for (int p = -300; p <= 300; ++p) {
            const TViewMap view(scale, -9, 41);
            // Begins at a screen pixel because not every drawing pixel can return: at scale 0.25
            // the drawing pixels 0 to 3 share screen pixel 0, which shows only 2.
            const TPoint d = view.ToDrawing(TPoint(p, -p));
            const TPoint back = view.ToDrawing(view.ToScreen(d));
            ASSERT_EQ(back.x, d.x) << scale;
            ASSERT_EQ(back.y, d.y) << scale;
        }
}

TEST(ViewMap, ZoomKeepsThePointUnderThePointerAndComesBackHome)
{
    const TViewMap home;
    const TPoint at(100, 50);
    TViewMap view = home;
    for (int i = 0; i < 6; ++i) {
        view = view.ZoomedAbout(TViewMap::StepScale(view.Scale(), 1), at);
        // The scroll is rounded at each step, yet the pixel under the pointer must not change.
        EXPECT_EQ(view.ToDrawing(at).x, 100);
        EXPECT_EQ(view.ToDrawing(at).y, 50);
    }
    // Three steps double the scale, so six make it 4.
    EXPECT_DOUBLE_EQ(view.Scale(), 4);
    for (int i = 0; i < 6; ++i)
        view = view.ZoomedAbout(TViewMap::StepScale(view.Scale(), -1), at);
    // Stepping down rounds the scroll again; the errors must not add up to a view that is slightly
    // off home.
    EXPECT_TRUE(view.IsHome());
}

TEST(ViewMap, StepsGoByLevelsWithinTheRange)
{
    // Covers steps from a level, steps from between two levels (0.3 lies between 0.25 and about
    // 0.315), and steps that would leave the range and stop at 32 or 1/32.
    const struct {
        double from;
        int steps;
        double to;
    } steps[] = {
        { 1, 1, std::exp2(1.0 / 3) },
        { 1, 3, 2 },
        { 1, -6, 0.25 },
        { 32, 1, 32 },
        { 1, -40, 1.0 / 32 },
        { 0.3, 1, std::exp2(-5.0 / 3) },
        { 0.3, -1, 0.25 },
        { 4, -1, std::exp2(5.0 / 3) },
    };
    // The levels between doublings are irrational powers of 2, so they are compared with a
    // tolerance.
    for (const auto& s : steps)
        EXPECT_NEAR(TViewMap::StepScale(s.from, s.steps), s.to, 1e-12) << s.from << " " << s.steps;
    // The constructor limits the scale as well, even when it is 0.
    EXPECT_DOUBLE_EQ(TViewMap(100, 0, 0).Scale(), 32);
    EXPECT_DOUBLE_EQ(TViewMap(0, 0, 0).Scale(), 1.0 / 32);
}

TEST(ViewMap, FittingShowsTheWholeRectangleCentred)
{
    // The first rectangle is limited by the height, the second by the width (380 / 4000 = 0.095),
    // and the single pixel by the largest scale, 32, instead of 380 / 1.
    const struct {
        TRect drawing;
        int width, height;
    } fits[] = {
        { TRect(0, 0, 64, 64), 400, 300 },
        { TRect(-500, 200, 3500, 2600), 400, 300 },
        { TRect(10, 10, 11, 11), 400, 300 },
    };
    for (const auto& f : fits) {
        const TViewMap view = TViewMap::Fitting(f.drawing, f.width, f.height, 10);
        const TPoint first = view.ToScreen(TPoint(f.drawing.Left, f.drawing.Top));
        // Right and Bottom lie just outside the rectangle, so its last pixel is one less.
        const TPoint last = view.ToScreen(TPoint(f.drawing.Right - 1, f.drawing.Bottom - 1));
        EXPECT_GE(first.x, 0);
        EXPECT_GE(first.y, 0);
        EXPECT_LT(last.x, f.width);
        EXPECT_LT(last.y, f.height);
        // Centred: the room left on either side differs by little.
        EXPECT_LE(std::abs(first.x - (f.width - 1 - last.x)), 2 + static_cast<int>(view.Scale()));
        // The allowance grows with the scale, since a drawing pixel covers a block of about that
        // many screen pixels and is measured at one point in it.
        EXPECT_LE(std::abs(first.y - (f.height - 1 - last.y)), 2 + static_cast<int>(view.Scale()));
    }
    // An empty rectangle has no size to divide by and gives the default view.
    EXPECT_TRUE(TViewMap::Fitting(TRect(), 400, 300, 10).IsHome());
}

} // namespace
