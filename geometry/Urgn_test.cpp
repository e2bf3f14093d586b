// Point arithmetic, world transforms and glyph-shaped windows.

#include "geometry/Urgn.h"
#include "platform/testing.h"

#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

// Takes the points by value, so an operation that works in place changes a copy and the case table
// keeps its input for the comparison.
std::vector<TPoint> Apply(std::vector<TPoint> points, const std::function<void(TPoint*, int)>& op)
{
    op(points.data(), static_cast<int>(points.size()));
    return points;
}

TEST(PointArithmetic, WorkedFiguresTruncateTowardZeroInExtendedPrecision)
{
    const TPoint c(100, 100);
    struct Case {
        const char* What;
        std::vector<TPoint> In;
        // The operation is handed the real count but may pass on another, which is how the rows
        // with count 0 and -1 check that the loops do not run.
        std::function<void(TPoint*, int)> Op;
        std::vector<TPoint> Out;
    };
    // Turning (110, 100) by 45 gives 107.07 and 92.93, hence (107, 92). In the four corners row
    // the cosine of 90 degrees is about 6e-17, so the first corner comes out some 3e-15 below
    // (100, 200) and truncates to (99, 199); plain double arithmetic would lose that difference.
    // 0.7f is slightly under 0.7, so 10 times it stays below 7 and gives 6, where a
    // single-precision product would round up to 7.
    const std::vector<Case> cases = {
        { "turn by 0", { { 110, 100 }, { -3, 7 } }, [&](TPoint* p, int n) { RotatePoints(p, n, c, 0); }, { { 110, 100 }, { -3, 7 } } },
        { "turn by 90", { { 110, 100 } }, [&](TPoint* p, int) { p[0] = RotatePoint(p[0], c, 90); }, { { 100, 90 } } },
        { "turn by -90", { { 110, 100 } }, [&](TPoint* p, int) { p[0] = RotatePoint(p[0], c, -90); }, { { 100, 110 } } },
        { "turn by 45", { { 110, 100 } }, [&](TPoint* p, int) { p[0] = RotatePoint(p[0], c, 45); }, { { 107, 92 } } },
        // sin of the double nearest to pi is a hair above zero: y lands just
        // below 100 and truncates to 99.
        { "turn by 180", { { 110, 100 } }, [&](TPoint* p, int) { p[0] = RotatePoint(p[0], c, 180); }, { { 90, 99 } } },
        { "the centre stays", { { 100, 100 } }, [&](TPoint* p, int n) { RotatePoints(p, n, c, 37.5); }, { { 100, 100 } } },
        { "four corners by 90", { { 100, 100 }, { 200, 100 }, { 200, 200 }, { 100, 200 } },
            [](TPoint* p, int n) { RotatePoints(p, n, TPoint(150, 150), 90); }, { { 99, 199 }, { 100, 99 }, { 200, 100 }, { 199, 200 } } },
        { "negative result truncates up", { { -10, 0 } }, [](TPoint* p, int n) { RotatePoints(p, n, TPoint(0, 0), 45); }, { { -7, 7 } } },
        { "scale 0.7", { { 10, 10 } }, [](TPoint* p, int n) { ScalePoints(p, n, 0.7f, 0.7f); }, { { 6, 6 } } },
        { "scale -7 by 0.5", { { -7, -7 } }, [](TPoint* p, int n) { ScalePoints(p, n, 0.5f, 0.5f); }, { { -3, -3 } } },
        { "scale 1.5, axes apart", { { 50, 50 } }, [](TPoint* p, int n) { ScalePoints(p, n, 1.5f, 1.0f); }, { { 75, 50 } } },
        { "offset", { { 1, 2 }, { -5, 9 } }, [](TPoint* p, int n) { OffsetPoints(p, n, TPoint(-10, 4)); }, { { -9, 6 }, { -15, 13 } } },
        { "count 0 scales nothing", { { 9, 9 } }, [](TPoint* p, int) { ScalePoints(p, 0, 2, 2); }, { { 9, 9 } } },
        { "negative count offsets nothing", { { 9, 9 } }, [](TPoint* p, int) { OffsetPoints(p, -1, TPoint(5, 5)); }, { { 9, 9 } } },
        { "count 0 turns nothing", { { 9, 9 } }, [](TPoint* p, int) { RotatePoints(p, 0, TPoint(0, 0), 90); }, { { 9, 9 } } },
    };
    for (const Case& k : cases)
        EXPECT_EQ(Apply(k.In, k.Op), k.Out) << k.What;
}

TEST(PointArithmetic, ResultsBeyondTheCoordinateRangeStopAtItsEdge)
{
    // The ends of LONG lie outside the coordinate range, so they exercise both the clamp and the
    // widening that must come before any sum or difference.
    const LONG E = CoordinateLimit, Max = std::numeric_limits<LONG>::max(), Min = std::numeric_limits<LONG>::min();
    // One scale call uses both: NaN on x gives 0 whatever the point, while infinity on y goes to
    // the edge that has the sign of the coordinate.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* What;
        std::vector<TPoint> In;
        std::function<void(TPoint*, int)> Op;
        std::vector<TPoint> Out;
    };
    // In the half turn u is 2E, so x is about -2E - E and stops at -E, while y is a tiny negative
    // fraction that truncates to 0. In the turn from the ends of a LONG, both differences from the
    // centre are too big for a LONG, and x and y both fall below -E.
    const std::vector<Case> cases = {
        { "scale past both edges", { { 600000000, -600000000 }, { 999, -999 } }, [](TPoint* p, int n) { ScalePoints(p, n, 2, 1e7f); },
            { { E, -E }, { 1998, -E } } },
        { "scale by NaN and by infinity", { { 5, -5 }, { 0, 7 } }, [&](TPoint* p, int n) { ScalePoints(p, n, nan, inf); },
            { { 0, -E }, { 0, E } } },
        { "offset past the edges", { { E, -E }, { E - 3, 4 } }, [](TPoint* p, int n) { OffsetPoints(p, n, TPoint(E, -E)); },
            { { E, -E }, { E, 4 - E } } },
        { "offset from the ends of a LONG", { { Max, Min } }, [&](TPoint* p, int n) { OffsetPoints(p, n, TPoint(Max, Min)); },
            { { E, -E } } },
        { "turn half round far from the centre", { { E, 0 } }, [&](TPoint* p, int) { p[0] = RotatePoint(p[0], TPoint(-E, 0), 180); },
            { { -E, 0 } } },
        { "turn from the ends of a LONG", { { Max, Min } }, [&](TPoint* p, int) { p[0] = RotatePoint(p[0], TPoint(Min, Max), 90); },
            { { -E, -E } } },
        { "the edges themselves stay", { { E, -E } }, [](TPoint* p, int n) { ScalePoints(p, n, 1, 1); }, { { E, -E } } },
    };
    for (const Case& k : cases)
        EXPECT_EQ(Apply(k.In, k.Op), k.Out) << k.What;
}

TEST(PointArithmetic, DegToRadKeepsExtendedPrecision)
{
    // The literal is a double before it is widened, so this is the same rounded pi that DegToRad
    // uses. The extended pi differs from it by about 1.2e-16, far more than the tolerance below.
    const long double pi = static_cast<long double>(3.14159265358979323846);
    EXPECT_NEAR(static_cast<double>(DegToRad(180) - pi), 0.0, 1e-18);
    EXPECT_EQ(DegToRad(-90), -DegToRad(90));
    // A result carried in double precision would have no bits below the
    // double's significand.
    const long double r = DegToRad(1);
    // This can hold only where long double is wider than double; elsewhere the round trip through
    // double changes nothing.
    EXPECT_NE(r, static_cast<long double>(static_cast<double>(r)));
}

TEST(WorldTransform, InitTransformModes)
{
    struct Case {
        BYTE Mode;
        XFORM Out;
    };
    // The fields run eM11, eM12, eM21, eM22, eDx, eDy. Empty braces mean all zeros, so modes 2 and
    // 255 must drop the offset as well as the scale.
    const Case cases[] = {
        { 0, { 2.5f, 0, 0, -3, 7, -8 } },
        { 1, { 1, 0, 0, 1, 7, -8 } },
        { 2, {} },
        { 255, {} },
    };
    for (const Case& k : cases) {
        // The arguments are the same for each mode, so the mode 1 row also proves that the factors
        // 2.5 and -3 are ignored there.
        const XFORM x = InitTransform(2.5f, -3, TPoint(7, -8), k.Mode);
        EXPECT_EQ(x.eM11, k.Out.eM11) << int(k.Mode);
        EXPECT_EQ(x.eM12, k.Out.eM12) << int(k.Mode);
        EXPECT_EQ(x.eM21, k.Out.eM21) << int(k.Mode);
        EXPECT_EQ(x.eM22, k.Out.eM22) << int(k.Mode);
        EXPECT_EQ(x.eDx, k.Out.eDx) << int(k.Mode);
        EXPECT_EQ(x.eDy, k.Out.eDy) << int(k.Mode);
    }
}

// Applies the matrix as GDI does, with the point as a row vector: eM21 feeds y into the new x, and
// eM12 feeds x into the new y.
std::pair<double, double> Map(const XFORM& x, double px, double py)
{
    return { px * x.eM11 + py * x.eM21 + x.eDx, px * x.eM12 + py * x.eM22 + x.eDy };
}

TEST(WorldTransform, RotationTurnsClockwiseAboutTheCentreThenShifts)
{
    const TPoint centre(10, 20), shift(3, -4);
    const XFORM x = RotationTransform(90, centre, shift);
    // The centre goes only by the shift; a point right of it goes below it.
    auto [cx, cy] = Map(x, 10, 20);
    // A tolerance is needed because the angle is rounded to float, which leaves the cosine of 90
    // degrees near -4e-8 instead of 0.
    EXPECT_NEAR(cx, 13, 1e-4);
    EXPECT_NEAR(cy, 16, 1e-4);
    // (20, 20) maps to x = -20 + 33 = 13 and y = 20 + 6 = 26, ten below the moved centre.
    auto [rx, ry] = Map(x, 20, 20);
    EXPECT_NEAR(rx, 13, 1e-4);
    EXPECT_NEAR(ry, 26, 1e-4);

    // At angle 0 the sine and cosine are exact, so exact comparison works: dx is 13 - 10 = 3 and
    // dy is 16 - 20 = -4.
    const XFORM still = RotationTransform(0, centre, shift);
    EXPECT_EQ(still.eM11, 1.0f);
    EXPECT_EQ(still.eM12, 0.0f);
    EXPECT_EQ(still.eM22, 1.0f);
    EXPECT_EQ(still.eDx, 3.0f);
    EXPECT_EQ(still.eDy, -4.0f);
}

class RegionTest : public ::testing::Test {
protected:
    // The list of recorded boxes is shared between tests, so it is emptied before each one that
    // counts them.
    void SetUp() override { test::MessageBoxes.clear(); }
};

TEST_F(RegionTest, TransformRegionReplacesTheRegionItIsGiven)
{
    // Counts are compared with a starting value, so regions left alive elsewhere do not disturb
    // the result.
    const int before = platform::LiveRegions();
    HRGN source = CreateRectRgn(0, 0, 10, 20);
    HRGN moved = TransformRegion(source, InitTransform(2, 3, TPoint(5, 6), 0));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(DeleteObject(source), FALSE) << "the given region must be gone";
    TRect box;
    GetRgnBox(moved, &box);
    // x runs from 0 * 2 + 5 to 10 * 2 + 5, and y from 0 * 3 + 6 to 20 * 3 + 6.
    EXPECT_EQ(box, TRect(5, 6, 25, 66));
    EXPECT_EQ(platform::LiveRegions(), before + 1);
    DeleteObject(moved);
    EXPECT_TRUE(test::MessageBoxes.empty());
}

TEST_F(RegionTest, FailedTransformStillDeletesTheRegionAndReports)
{
    const int before = platform::LiveRegions();
    // A transform of all zeros collapses the plane and makes no region.
    HRGN source = CreateRectRgn(0, 0, 10, 20);
    EXPECT_EQ(TransformRegion(source, InitTransform(1, 1, TPoint(0, 0), 2)), nullptr);
    EXPECT_EQ(platform::LiveRegions(), before);

    // No region at all, as after a failed glyph outline.
    EXPECT_EQ(TransformRegion(nullptr, InitTransform(1, 1, TPoint(0, 0), 0)), nullptr);
    EXPECT_EQ(platform::LiveRegions(), before);

    // One box for each failed call, both with the same error text.
    ASSERT_EQ(test::MessageBoxes.size(), 2u);
    for (const test::RecordedBox& box : test::MessageBoxes) {
        EXPECT_EQ(box.Text, SysErrorMessage(ERROR_INVALID_PARAMETER));
        EXPECT_EQ(box.Caption, "");
        EXPECT_EQ(box.Flags, MB_OK);
    }
}

TEST_F(RegionTest, GlyphRegionReleasesItsDisplayContext)
{
    const test::Counts before = test::Counts::Now();
    TFont font;
    font.Name = "微軟正黑體";
    font.Size = 14;
    HRGN square = GlyphRegion(&font, "■");
    ASSERT_NE(square, nullptr);
    TRect box;
    // A region can exist and still be empty, so a non-null handle alone would not prove that the
    // glyph left an outline.
    EXPECT_NE(GetRgnBox(square, &box), NULLREGION);
    EXPECT_GT(box.Width(), 0);
    EXPECT_GT(box.Height(), 0);
    EXPECT_EQ(platform::LiveDCs(), before.DCs);
    EXPECT_EQ(platform::LiveRegions(), before.Regions + 1);
    DeleteObject(square);
    EXPECT_TRUE(test::MessageBoxes.empty());
}

TEST_F(RegionTest, AFailedGlyphOutlineIsReportedAndReleasesItsContext)
{
    const test::Counts before = test::Counts::Now();
    TFont font;
    font.Name = "微軟正黑體";
    font.Size = 14;
    // Makes the next region creation fail; the second outline below shows that the effect is used
    // up after one.
    platform::FailRegions(1);
    EXPECT_EQ(GlyphRegion(&font, "■"), nullptr);
    EXPECT_EQ(test::Counts::Now(), before) << "the display context and the canvas go on this path too";
    ASSERT_EQ(test::MessageBoxes.size(), 1u);
    // The text must belong to the failed region call, which holds only while the error is read
    // before the context is deleted.
    EXPECT_EQ(test::MessageBoxes[0].Text, SysErrorMessage(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(test::MessageBoxes[0].Caption, "");
    EXPECT_EQ(test::MessageBoxes[0].Flags, MB_OK);
    // The next outline is made as usual.
    HRGN square = GlyphRegion(&font, "■");
    EXPECT_NE(square, nullptr);
    DeleteObject(square);
}

// A shaped window lives on a panel of a form of its own.
class ShapeWindowTest : public RegionTest {
protected:
    void SetUp() override
    {
        // The override hides the base version, so the recorded boxes are cleared only through this
        // call.
        RegionTest::SetUp();
        Form = new TForm(nullptr);
        Panel = new TPanel(Form);
        Panel->Parent = Form;
        Panel->SetBounds(0, 0, 300, 300);
        Window = new TForm(Panel);
        Window->Parent = Panel;
        Window->BorderStyle = bsNone;
        // WithoutAShapedRegionTheWindowStaysAsItWas expects exactly these bounds; change them
        // together.
        Window->SetBounds(10, 20, 30, 40);
    }
    void TearDown() override
    {
        // Window goes first, while its owner Panel still exists; deleting Form first would free
        // Panel and Window with it. A test that has already deleted Window must set it to null,
        // which makes this line do nothing.
        delete Window;
        delete Form;
    }

    TForm* Form = nullptr;
    TPanel* Panel = nullptr;
    TForm* Window = nullptr;
};

TEST_F(ShapeWindowTest, CentresTheWindowTruncatingTowardZero)
{
    struct Case {
        TPoint Centre;
        // For centre (5, 5) the corner is at -7.5 and -1.5, which truncates to (-7, -1); rounding
        // down would give (-8, -2).
        TPoint TopLeft;
    };
    // A 25 x 13 box: half sizes 12.5 and 6.5.
    const Case cases[] = {
        { { 100, 100 }, { 87, 93 } },
        { { 5, 5 }, { -7, -1 } },
        { { 0, 0 }, { -12, -6 } },
    };
    for (const Case& k : cases) {
        // Where the region starts does not matter: its box is moved to 0.
        HRGN region = CreateRectRgn(40, 50, 65, 63);
        // The region is not deleted here, because ShapeWindow uses it up; each pass therefore
        // needs a new one.
        const TRect box = ShapeWindow(Window->Handle, region, k.Centre, 0, 1, 1);
        EXPECT_EQ(box, TRect(0, 0, 25, 13));
        EXPECT_EQ(Window->Left, k.TopLeft.x) << k.Centre.x;
        EXPECT_EQ(Window->Top, k.TopLeft.y) << k.Centre.y;
        EXPECT_EQ(Window->Width, 25);
        EXPECT_EQ(Window->Height, 13);
    }
}

TEST_F(ShapeWindowTest, ScalesFirstThenTurns)
{
    // Doubling x and then turning a quarter makes the 25 x 13 box 13 x 50;
    // turning first and then doubling would make it 26 x 25.
    const TRect box = ShapeWindow(Window->Handle, CreateRectRgn(0, 0, 25, 13), TPoint(100, 100), 90, 2, 1);
    // The quarter turn puts the shape at x from -13 to 0, so this also checks that the box is
    // moved back to start at 0.
    EXPECT_EQ(box, TRect(0, 0, 13, 50));
}

TEST_F(ShapeWindowTest, TakesTheGlyphOutlineAsItIsAtNoTurnAndNoScale)
{
    TFont font;
    font.Name = "微軟正黑體";
    font.Size = 14;
    HRGN region = GlyphRegion(&font, "◆");
    TRect outline;
    // The box has to be read now, since ShapeWindow deletes the region it is given.
    GetRgnBox(region, &outline);
    const TRect box = ShapeWindow(Window->Handle, region, TPoint(50, 50), 0, 1, 1);
    EXPECT_EQ(box, TRect(0, 0, outline.Width(), outline.Height()));
    EXPECT_EQ(Window->Width, outline.Width());
    EXPECT_EQ(Window->Height, outline.Height());
}

TEST_F(ShapeWindowTest, TheWindowOwnsTheShapedRegion)
{
    const int before = platform::LiveRegions();
    ShapeWindow(Window->Handle, CreateRectRgn(0, 0, 25, 13), TPoint(100, 100), 0, 1, 1);
    // The source rectangle is gone and only the shaped copy remains, held by the window.
    EXPECT_EQ(platform::LiveRegions(), before + 1);
    // A second shape replaces the first; the window frees the old one.
    ShapeWindow(Window->Handle, CreateRectRgn(0, 0, 5, 5), TPoint(100, 100), 0, 1, 1);
    EXPECT_EQ(platform::LiveRegions(), before + 1);
    delete Window;
    // Keeps TearDown from deleting the window a second time.
    Window = nullptr;
    EXPECT_EQ(platform::LiveRegions(), before);
}

TEST_F(ShapeWindowTest, WithoutAShapedRegionTheWindowStaysAsItWas)
{
    const int before = platform::LiveRegions();
    // A zero scale gives no region.
    const TRect box = ShapeWindow(Window->Handle, CreateRectRgn(0, 0, 25, 13), TPoint(100, 100), 0, 0, 1);
    EXPECT_EQ(box, TRect(0, 0, 0, 0));
    EXPECT_EQ(Window->Left, 10);
    EXPECT_EQ(Window->Top, 20);
    EXPECT_EQ(Window->Width, 30);
    EXPECT_EQ(Window->Height, 40);
    // The given region is deleted even though nothing replaced it, so the caller has nothing to
    // free after a failure.
    EXPECT_EQ(platform::LiveRegions(), before);
    // TransformRegion reports the failure and ShapeWindow returns quietly, so the user sees one
    // box, not two.
    ASSERT_EQ(test::MessageBoxes.size(), 1u);
    EXPECT_EQ(test::MessageBoxes[0].Caption, "");
    EXPECT_EQ(test::MessageBoxes[0].Flags, MB_OK);
}

} // namespace
