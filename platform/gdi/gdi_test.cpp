// Drawing, regions, transforms and handle accounting of the layer.

#include "platform/raster/raster.h"
#include "platform/testing.h"
#include "platform/vcl.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// A white bitmap to draw on, read back pixel by pixel.
struct Surface {
    TBitmap bitmap;
    // Filling through the brush leaves the canvas with a brush of the fill colour, and the pen is
    // not touched. Tests that need a certain pen or brush set it themselves before drawing.
    explicit Surface(int w = 64, int h = 32, TColor fill = clWhite)
    {
        bitmap.PixelFormat = pf24bit;
        bitmap.Width = w;
        bitmap.Height = h;
        bitmap.Canvas->Brush->Color = fill;
        bitmap.Canvas->FillRect(TRect(0, 0, w, h));
    }
    TCanvas* Canvas() { return bitmap.Canvas; }
    // Reads go through the same canvas that drew, so a test sees its drawing without any flush
    // step. A point off the bitmap reads as CLR_INVALID, which equals none of the colours drawn
    // here.
    TColor At(int x, int y) { return bitmap.Canvas->Pixels[x][y]; }
    // The row y from x0 to x1 as '#' for colour c and '.' for anything else.
    std::string Row(int y, int x0, int x1, TColor c)
    {
        // Both ends are included, so x0 = 0 and x1 = 43 give 44 characters. The expected strings
        // must have exactly that length.
        std::string s;
        for (int x = x0; x <= x1; ++x)
            s += At(x, y) == c ? '#' : '.';
        return s;
    }
};

// A borderless form of w x h filled by a grey panel, not shown yet.
struct PanelForm {
    // The form owns the panel, because the panel is constructed with the form as its owner.
    // Callers delete the form alone; deleting the panel afterwards would free it twice.
    TForm* form;
    TPanel* panel;
};

PanelForm MakePanelForm(int w, int h)
{
    auto* form = new TForm(nullptr);
    form->BorderStyle = bsNone;
    form->Width = w;
    form->Height = h;
    auto* panel = new TPanel(form);
    panel->Parent = form;
    // With alClient the panel follows the form's client area, so tests resize the panel by
    // resizing the form.
    panel->Align = alClient;
    panel->Color = clMedGray;
    return { form, panel };
}

TEST(LineDrawing, OnePixelLinesLeaveOutTheirLastPixelInTheDrawingDirection)
{
    struct Case {
        const char* name;
        TPoint from, to;
        // drawnEnd is the last pixel that must be painted and missing is the point handed to
        // LineTo. From (2,3) to (10,3) the line paints x = 2 to 9 and leaves x = 10 white.
        TPoint drawnEnd, missing;
    } cases[] = {
        { "left to right", { 2, 3 }, { 10, 3 }, { 9, 3 }, { 10, 3 } },
        { "right to left", { 10, 5 }, { 2, 5 }, { 3, 5 }, { 2, 5 } },
        { "top to bottom", { 4, 1 }, { 4, 9 }, { 4, 8 }, { 4, 9 } },
        { "bottom to top", { 6, 9 }, { 6, 1 }, { 6, 2 }, { 6, 1 } },
        { "diagonal", { 1, 1 }, { 8, 8 }, { 7, 7 }, { 8, 8 } },
    };
    for (const Case& c : cases) {
        // A fresh surface for each case keeps one line from covering the pixel that another must
        // leave out.
        Surface s;
        s.Canvas()->Pen->Color = clBlack;
        s.Canvas()->MoveTo(c.from.x, c.from.y);
        s.Canvas()->LineTo(c.to.x, c.to.y);
        EXPECT_EQ(s.At(c.from.x, c.from.y), clBlack) << c.name;
        EXPECT_EQ(s.At(c.drawnEnd.x, c.drawnEnd.y), clBlack) << c.name;
        EXPECT_EQ(s.At(c.missing.x, c.missing.y), clWhite) << c.name;
        // The pen moves on to the target although that pixel stays unpainted. The next LineTo then
        // paints it as its own first pixel, so a joint is painted once; with pmXor a second pass
        // would undo it.
        EXPECT_EQ(s.Canvas()->PenPos().x, c.to.x) << c.name;
    }
}

TEST(LineDrawing, ASlantedLineTakesOnePixelPerColumn)
{
    Surface s;
    s.Canvas()->Pen->Color = clBlack;
    s.Canvas()->MoveTo(0, 0);
    s.Canvas()->LineTo(10, 4);
    // The line goes 10 across and 4 down, so x is the longer axis and each step of x yields one
    // pixel. Column 10 is left out of the loop because the end point is not drawn.
    for (int x = 0; x < 10; ++x) {
        int inColumn = 0;
        for (int y = 0; y < 8; ++y)
            inColumn += s.At(x, y) == clBlack;
        EXPECT_EQ(inColumn, 1) << "column " << x;
    }
}

TEST(LineDrawing, DashPatternsRepeatAlongTheLine)
{
    // The patterns are built from runs of 3 pixels and repeat after 24: dash-dot is 9 on, 6 off, 3
    // on, 6 off, and dash-dot-dot is 9 on followed by 3 off, 3 on, 3 off, 3 on, 3 off.
    struct Case {
        TPenStyle style;
        const char* row;
    } cases[] = {
        { psSolid, "############################################" },
        { psDashDot, "#########......###......#########......###.." },
        { psDashDotDot, "#########...###...###...#########...###...##" },
    };
    for (const Case& c : cases) {
        Surface s;
        s.Canvas()->Pen->Color = clBlack;
        s.Canvas()->Pen->Style = c.style;
        s.Canvas()->MoveTo(0, 2);
        // The line runs to x = 50 while the row is read only up to 43, so the unpainted end pixel
        // cannot be mistaken for a gap.
        s.Canvas()->LineTo(50, 2);
        EXPECT_EQ(s.Row(2, 0, 43, clBlack), c.row) << c.style;
    }
}

TEST(LineDrawing, AnOpaqueBackgroundFillsTheGapsOfStyledPensThroughTheSameRasterOperation)
{
    // A screen colour with unequal channels that is neither black nor white, so copy, mask and xor
    // each leave a different result. Inverted it is (95, 95, 91), since 255 - 160 = 95 and 255 -
    // 164 = 91.
    const TColor grey = RGB(160, 160, 164);
    struct Case {
        const char* What;
        TPenStyle style;
        TPenMode mode;
        TColor pen, brush;
        TBrushStyle brushStyle;
        const char* row; // '#' the pen's colour, 'o' the other colour given, '.' anything else
        TColor other;
    } cases[] = {
        { "white dash-dot-dot on a white brush is unbroken", psDashDotDot, pmCopy, clWhite, clWhite, bsSolid, "########################",
            clWhite },
        { "black dash-dot masked with white gaps stays dashed", psDashDot, pmMask, clBlack, clWhite, bsSolid, "#########......###......",
            clWhite },
        { "a clear brush leaves the gaps alone", psDashDot, pmCopy, clBlack, clRed, bsClear, "#########......###......", clRed },
        { "a red brush paints the gaps red", psDash, pmCopy, clBlack, clRed, bsSolid, "##################oooooo", clRed },
        { "gaps go through xor too", psDot, pmXor, clBlack, clWhite, bsSolid, "...ooo...ooo...ooo...ooo", RGB(95, 95, 91) },
        { "solid pens have no gaps", psSolid, pmCopy, clBlack, clRed, bsSolid, "########################", clRed },
    };
    // Each gap pixel is the brush colour combined with the screen by the pen's mode. Masking white
    // with grey leaves grey, so those gaps read '.'; xor of white with grey gives (95, 95, 91),
    // which reads 'o', while the black dots of that case leave the grey as it was.
    for (const Case& c : cases) {
        Surface s(32, 4, grey);
        TCanvas* cv = s.Canvas();
        cv->Brush->Color = c.brush;
        cv->Brush->Style = c.brushStyle;
        cv->Pen->Color = c.pen;
        cv->Pen->Style = c.style;
        cv->Pen->Mode = c.mode;
        cv->MoveTo(0, 1);
        cv->LineTo(30, 1);
        std::string row;
        for (int x = 0; x < 24; ++x) {
            const TColor p = s.At(x, 1);
            // The pen's colour is tested first, so when pen and gap colour are the same, as for
            // white on white, the whole row reads '#'.
            row += p == c.pen ? '#' : (p == c.other ? 'o' : '.');
        }
        EXPECT_EQ(row, c.row) << c.What;
        // Drawing with the canvas passes the brush on to its context: a solid brush gives an
        // opaque background, a clear one a transparent background. The background colour follows
        // the brush's colour in both cases.
        EXPECT_EQ(GetBkMode(cv->Handle), c.brushStyle == bsSolid ? OPAQUE : TRANSPARENT) << c.What;
        EXPECT_EQ(GetBkColor(cv->Handle), static_cast<COLORREF>(c.brush)) << c.What;
    }
    // The background colour is the context's own until it is set again.
    Surface s;
    EXPECT_EQ(GetBkColor(s.Canvas()->Handle), static_cast<COLORREF>(clWhite));
    // SetBkColor returns the colour it replaces, here the white of the brush that filled the
    // surface.
    EXPECT_EQ(SetBkColor(s.Canvas()->Handle, RGB(1, 2, 3)), static_cast<COLORREF>(clWhite));
    EXPECT_EQ(GetBkColor(s.Canvas()->Handle), RGB(1, 2, 3));
    EXPECT_EQ(GetBkColor(nullptr), CLR_INVALID);
}

TEST(LineDrawing, PenModesAreRasterOperationsOnTheScreen)
{
    const TColor grey = RGB(160, 160, 164);
    // The operations work on each bit of each channel. pmMask is pen AND screen: 0x0F, 0xF0, 0xFF
    // with 0x33 give 0x03, 0x30, 0x33. pmMergePenNot is pen OR the inverted screen: (1,0,0) over
    // (0,255,255) gives (1,0,0) OR (255,0,0), which is (255,0,0).
    struct Case {
        TPenMode mode;
        TColor pen, screen, result;
    } cases[] = {
        { pmCopy, clLime, grey, clLime },
        { pmMask, clBlack, grey, clBlack },
        { pmMask, clWhite, grey, grey },
        { pmMask, RGB(0x0F, 0xF0, 0xFF), RGB(0x33, 0x33, 0x33), RGB(0x03, 0x30, 0x33) },
        { pmMergePenNot, clBlack, grey, RGB(95, 95, 91) },
        { pmMergePenNot, RGB(1, 0, 0), RGB(0, 255, 255), RGB(255, 0, 0) },
        { pmXor, clWhite, grey, RGB(95, 95, 91) },
    };
    for (const Case& c : cases) {
        Surface s(16, 4, c.screen);
        s.Canvas()->Pen->Color = c.pen;
        s.Canvas()->Pen->Mode = c.mode;
        s.Canvas()->MoveTo(0, 1);
        s.Canvas()->LineTo(10, 1);
        EXPECT_EQ(s.At(5, 1), c.result) << "mode " << c.mode;
        // The row below must keep the screen colour, which shows that the operation touches only
        // the line's own pixels.
        EXPECT_EQ(s.At(5, 2), c.screen) << "mode " << c.mode;
    }
}

TEST(LineDrawing, WidePensDrawPureColourWithRoundEnds)
{
    Surface s(40, 20, clBlack);
    s.Canvas()->Pen->Color = clLime;
    s.Canvas()->Pen->Width = 4;
    s.Canvas()->MoveTo(10, 10);
    s.Canvas()->LineTo(30, 10);
    int lime = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            TColor c = s.At(x, y);
            // No blended edge colours are allowed: a pixel is either the pen's colour or the
            // background. ASSERT stops at the first bad pixel instead of reporting hundreds.
            ASSERT_TRUE(c == clLime || c == clBlack) << x << "," << y;
            lime += c == clLime;
        }
    // About 4 pixels across the whole length, plus the round ends.
    EXPECT_GE(lime, 4 * 20);
    // The body is about 4 * 20 = 80 pixels and two round ends of diameter 4 add roughly 13, so the
    // upper limit of 120 leaves room for rounding but not for a pen that is much too wide.
    EXPECT_LE(lime, 4 * 20 + 40);
    EXPECT_EQ(s.At(20, 10), clLime);
    // Five rows below the centre line is well outside the pen's half width of 2.
    EXPECT_EQ(s.At(20, 15), clBlack);
}

TEST(CurveDrawing, ArcRunsCounterClockwiseFromStartRayToEndRay)
{
    // Top half of a circle: from the ray through the right to the ray
    // through the left, counter-clockwise, passes over the top.
    Surface s(64, 64);
    s.Canvas()->Pen->Color = clBlack;
    // The box from 10 to 51 leaves out its right and bottom edges, so the circle covers 10 to 50
    // and its centre is (30,30). The rays through (60,30) and (0,30) point straight right and
    // left; running clockwise would draw the lower half and put ink in rows 40 and below.
    s.Canvas()->Arc(10, 10, 51, 51, 60, 30, 0, 30);
    auto inkInRows = [&](int y0, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = 0; x < 64; ++x)
                n += s.At(x, y) == clBlack;
        return n;
    };
    EXPECT_GT(inkInRows(8, 12), 5);
    EXPECT_EQ(inkInRows(40, 63), 0);
    EXPECT_EQ(s.Canvas()->PenPos(), TPoint(0, 0)) << "the arc leaves the pen where it was";
}

TEST(CurveDrawing, ArcsStartAndEndWhereTheRaysMeetTheEllipse)
{
    struct Case {
        const char* What;
        TRect R;
        // Start and End only give directions from the centre. They need not lie on the ellipse,
        // and several lie outside the surface.
        TPoint Start, End;
    } cases[] = {
        // 300 by 100, starting on the diagonal up and right of the centre:
        // about 47 pixels right of and above it, not 106 right and 35 above.
        { "wide, from the diagonal over the top", { 10, 10, 310, 110 }, { 260, -41 }, { 0, 59 } },
        { "tall, from upper right round to lower left", { 100, 5, 160, 135 }, { 200, 0 }, { 60, 140 } },
        { "flat, from below round to upper right", { 20, 40, 320, 100 }, { 169, 200 }, { 330, 0 } },
        { "rectangle given from its other corners", { 310, 110, 10, 10 }, { 0, 0 }, { 320, 0 } },
    };
    using P = std::pair<double, double>;
    for (const Case& c : cases)
        for (int width : { 1, 4 }) {
            Surface s(340, 150, clBlack);
            s.Canvas()->Pen->Color = clLime;
            s.Canvas()->Pen->Width = width;
            s.Canvas()->Arc(c.R.Left, c.R.Top, c.R.Right, c.R.Bottom, c.Start.x, c.Start.y, c.End.x, c.End.y);
            // The corners may come in either order, so they are sorted before the geometry is
            // worked out. The last case passes the first case's box from its opposite corners.
            const double l = std::min(c.R.Left, c.R.Right), r = std::max(c.R.Left, c.R.Right);
            const double t = std::min(c.R.Top, c.R.Bottom), b = std::max(c.R.Top, c.R.Bottom);
            // The right and bottom edges are left out, hence the - 1. For the box 10,10 to 310,110
            // this gives rx = 149.5, ry = 49.5 and the centre (159.5, 59.5).
            const double rx = (r - l - 1) / 2, ry = (b - t - 1) / 2, cx = l + rx, cy = t + ry;
            // Where the ray from the centre at polar angle a meets the ellipse.
            auto onRay = [&](double a) {
                // k is the distance from the centre at which (k cos a / rx)² + (k sin a / ry)² =
                // 1. For the first case at 45 degrees k is about 66.5, so the point lies about 47
                // right of the centre and 47 above it. The y term is subtracted because screen
                // rows count downwards.
                const double k = 1 / std::sqrt(std::cos(a) * std::cos(a) / (rx * rx) + std::sin(a) * std::sin(a) / (ry * ry));
                return P(cx + k * std::cos(a), cy - k * std::sin(a));
            };
            // Looks for ink in the square that reaches the given number of pixels to each side of
            // the rounded point. The reach takes up differences in rounding between this
            // calculation and the drawing.
            auto lime = [&](P q, int reach) {
                for (int dy = -reach; dy <= reach; ++dy)
                    for (int dx = -reach; dx <= reach; ++dx) {
                        const int x = int(std::floor(q.first + 0.5)) + dx, y = int(std::floor(q.second + 0.5)) + dy;
                        if (x >= 0 && y >= 0 && x < 340 && y < 150 && s.At(x, y) == clLime)
                            return true;
                    }
                return false;
            };
            // The y differences are negated so that the angles grow counter-clockwise on the
            // screen, the direction in which Arc runs. The signs passed to away below depend on
            // this.
            const double a0 = std::atan2(-(c.Start.y - cy), c.Start.x - cx), a1 = std::atan2(-(c.End.y - cy), c.End.x - cx);
            const std::string what = std::string(c.What) + ", width " + std::to_string(width);
            EXPECT_TRUE(lime(onRay(a0), width == 1 ? 1 : 2)) << what << ": the start";
            EXPECT_TRUE(lime(onRay(a1), width == 1 ? 1 : 2)) << what << ": the end";
            // Eight pixels along the ellipse before the start and after the
            // end nothing is drawn.
            auto away = [&](double a, double dir) {
                // Walks along the ellipse in steps of 0.001 radian until it is 8 pixels from the
                // ray's point in a straight line. A dir of -1 goes clockwise, back past the start,
                // and +1 goes on past the end.
                const P from = onRay(a);
                double d = 0;
                P q = from;
                while (std::hypot(q.first - from.first, q.second - from.second) < 8)
                    q = onRay(a + dir * (d += 0.001));
                return q;
            };
            // A square of reach 3 extends about 4.2 pixels at its corners. From 8 pixels away that
            // still leaves about 3 after rounding, more than the half width of the pen of width 4,
            // so ink found here means the arc is too long.
            EXPECT_FALSE(lime(away(a0, -1), 3)) << what << ": before the start";
            EXPECT_FALSE(lime(away(a1, +1), 3)) << what << ": after the end";
            if (width == 1) {
                // Every pixel lies within half a pixel of the ideal ellipse.
                std::vector<P> ideal;
                // On the widest ellipse neighbouring samples are at most 149.5 * 2π / 40000, about
                // 0.023 pixels apart. The nearest sample therefore overstates a distance of 0.5 by
                // less than the 0.001 allowed below.
                for (int i = 0; i < 40000; ++i) {
                    const double u = i * 2 * M_PI / 40000;
                    ideal.emplace_back(cx + rx * std::cos(u), cy - ry * std::sin(u));
                }
                for (int y = 0; y < 150; ++y)
                    for (int x = 0; x < 340; ++x) {
                        if (s.At(x, y) != clLime)
                            continue;
                        double nearest = 1e9;
                        for (const P& q : ideal)
                            nearest = std::min(nearest, std::hypot(q.first - x, q.second - y));
                        ASSERT_LE(nearest, 0.5 + 1e-3) << what << ": pixel " << x << "," << y;
                    }
                // A panel draws the same pixels, through the drawing its
                // window keeps between refreshes.
                auto [form, panel] = MakePanelForm(340, 150);
                // Without the bevel and with a black face the panel shows the same plain
                // background as the bitmap, so the only lime pixels come from the arc.
                panel->BevelOuter = bvNone;
                panel->Color = clBlack;
                form->Show();
                HDC dc = GetWindowDC(panel->Handle);
                {
                    // The canvas lives in its own scope so that it is gone before ReleaseDC gives
                    // the context back, and the form is deleted after both.
                    TCanvas canvas;
                    canvas.Handle = dc;
                    // The refresh comes first because a repaint wipes what was drawn on the
                    // window. The arc then counts as drawing made since that refresh.
                    panel->Refresh();
                    canvas.Pen->Color = clLime;
                    canvas.Arc(c.R.Left, c.R.Top, c.R.Right, c.R.Bottom, c.Start.x, c.Start.y, c.End.x, c.End.y);
                    int differing = 0;
                    for (int y = 0; y < 150; ++y)
                        for (int x = 0; x < 340; ++x)
                            differing += (canvas.Pixels[x][y] == clLime) != (s.At(x, y) == clLime);
                    EXPECT_EQ(differing, 0) << what << ": on a panel";
                }
                ReleaseDC(panel->Handle, dc);
                delete form;
            }
        }
    // The figure in numbers: the first pixel is the one about 47 right of
    // and above the centre (159.5, 59.5); the next one clockwise, and where
    // the ellipse's parameter would have put the start, stay dark.
    Surface s(340, 150, clBlack);
    s.Canvas()->Pen->Color = clLime;
    s.Canvas()->Arc(10, 10, 310, 110, 260, -41, 0, 59);
    EXPECT_EQ(s.At(206, 12), clLime);
    EXPECT_EQ(s.At(207, 13), clBlack);
    // Treating 45 degrees as the ellipse's parameter instead of the ray's angle would start at
    // 159.5 + 149.5 * 0.707 = 265 and 59.5 - 49.5 * 0.707 = 24.5, which is this pixel.
    EXPECT_EQ(s.At(265, 25), clBlack);
}

// Two rays whose points on the ellipse round to the same pixel draw the
// whole ellipse, as one ray given twice does, however little they differ in
// direction; rays a few pixels apart on it still draw the short arc between.
TEST(CurveDrawing, RaysMeetingTheEllipseInOnePixelDrawAllOfIt)
{
    // Returns all pixels row by row, so two drawings can be compared as whole images and not only
    // by their pixel counts.
    auto draw = [](TPoint start, TPoint end) {
        Surface s(480, 420, clBlack);
        s.Canvas()->Pen->Color = clLime;
        s.Canvas()->Arc(140, 80, 460, 400, start.x, start.y, end.x, end.y);
        std::vector<TColor> pixels;
        for (int y = 0; y < 420; ++y)
            for (int x = 0; x < 480; ++x)
                pixels.push_back(s.At(x, y));
        return pixels;
    };
    auto lime = [](const std::vector<TColor>& p) { return std::count(p.begin(), p.end(), clLime); };
    const std::vector<TColor> whole = draw({ 460, 240 }, { 460, 240 });
    // A thin circle of radius r takes about 4 * √2 * r pixels. Here r = 159.5, which gives about
    // 902, close to the exact count expected.
    EXPECT_EQ(lime(whole), 904);
    // The centre is (299.5, 239.5). Rays through (460,240) and (520,240) meet the circle about
    // 0.50 and 0.36 below the centre's height, and both round to row 240. The second pair swaps
    // start and end, where a tiny arc could otherwise be drawn in place of the full circle.
    const TPoint samePixel[][2] = { { { 460, 240 }, { 520, 240 } }, { { 520, 240 }, { 460, 240 } }, { { 300, 70 }, { 300, 20 } } };
    for (const auto& rays : samePixel)
        EXPECT_TRUE(draw(rays[0], rays[1]) == whole) << rays[0].x << "," << rays[0].y << " and " << rays[1].x << "," << rays[1].y;
    // This ray meets the circle about 3.5 above the centre's height, so the points are four rows
    // apart and the arc between them stays a few pixels long.
    EXPECT_LT(lime(draw({ 460, 240 }, { 460, 236 })), 10);
}

TEST(CurveDrawing, FullEllipsesAndCirclesCloseOnThemselves)
{
    // The last box is one pixel wide, so rx is 0 and the ellipse shrinks to a vertical line. It
    // must still be drawn and not dropped as empty.
    struct Case {
        TRect R;
        TPoint Ray;
    } cases[] = { { { 10, 10, 110, 50 }, { 200, 30 } }, { { 20, 5, 61, 46 }, { 0, 0 } }, { { 5, 5, 6, 40 }, { 5, 0 } } };
    for (const Case& c : cases) {
        Surface s(120, 60, clBlack);
        s.Canvas()->Pen->Color = clLime;
        s.Canvas()->Arc(c.R.Left, c.R.Top, c.R.Right, c.R.Bottom, c.Ray.x, c.Ray.y, c.Ray.x, c.Ray.y);
        const double rx = (c.R.Right - c.R.Left - 1) / 2.0, ry = (c.R.Bottom - c.R.Top - 1) / 2.0;
        const double cx = c.R.Left + rx, cy = c.R.Top + ry;
        // One sample per degree, each of which must have ink within one pixel, so a missing
        // stretch or an open joint shows up with its angle.
        for (int i = 0; i < 360; ++i) {
            const double u = i * M_PI / 180;
            const int x = int(std::floor(cx + rx * std::cos(u) + 0.5)), y = int(std::floor(cy - ry * std::sin(u) + 0.5));
            bool near = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    near = near || s.At(x + dx, y + dy) == clLime;
            ASSERT_TRUE(near) << c.R.Left << "," << c.R.Top << " at " << i << " degrees";
        }
        // Nothing outside the rectangle without its right and bottom edges.
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 120; ++x) {
                if (s.At(x, y) == clLime) {
                    ASSERT_TRUE(x >= c.R.Left && x < c.R.Right && y >= c.R.Top && y < c.R.Bottom) << x << "," << y;
                }
            }
    }
}

TEST(CurveDrawing, PolyBezierToStartsAtThePenAndEndsOnTheLastPoint)
{
    Surface s(64, 64);
    s.Canvas()->Pen->Color = clBlack;
    s.Canvas()->MoveTo(5, 5);
    // The first two points are the control points and the third is the end. The curve's start is
    // the pen's position, so three points describe one whole segment.
    const TPoint pts[3] = { { 5, 5 }, { 50, 5 }, { 50, 50 } };
    s.Canvas()->PolyBezierTo(pts, 3);
    EXPECT_EQ(s.At(5, 5), clBlack);
    EXPECT_EQ(s.Canvas()->PenPos(), TPoint(50, 50));
    // Only whole segments: a count that is not a multiple of 3 draws nothing.
    Surface t(64, 64);
    t.Canvas()->MoveTo(5, 5);
    // With two points there is no complete segment, so even the pixel under the pen stays white.
    t.Canvas()->PolyBezierTo(pts, 2);
    EXPECT_EQ(t.At(5, 5), clWhite);
}

TEST(Bitmap, PixelsOutsideMatchNoColour)
{
    Surface s(8, 8, clLime);
    EXPECT_EQ(s.At(3, 3), clLime);
    // Valid coordinates run from 0 to 7. The points lie one step past each of the four edges, and
    // one far away would show an index that is computed without a range check.
    for (TPoint p : { TPoint(-1, 0), TPoint(0, -1), TPoint(8, 0), TPoint(0, 8), TPoint(100000, 5) })
        EXPECT_EQ(static_cast<COLORREF>(s.At(p.x, p.y)), CLR_INVALID);
}

TEST(Bitmap, ClearingToOneColourRemovesEverythingDrawnSince)
{
    Surface s(50, 50, clBlack);
    s.Canvas()->Pen->Color = clLime;
    s.Canvas()->Pen->Width = 4;
    // Each round clears first, checks every pixel, then draws a line for the next round to remove.
    // The line moves 10 pixels a round, so leftovers of an earlier one would not be hidden under
    // the newest.
    for (int round = 0; round < 3; ++round) {
        s.Canvas()->Brush->Color = clBlack;
        s.Canvas()->FillRect(TRect(0, 0, 50, 50));
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 50; ++x)
                ASSERT_EQ(s.At(x, y), clBlack) << "round " << round << " at " << x << "," << y;
        s.Canvas()->MoveTo(5 + round * 10, 5);
        s.Canvas()->LineTo(5 + round * 10, 45);
    }
}

TEST(Bitmap, KeepsEverythingDrawnAcrossItsWholeSurface)
{
    // Drawings far apart, then a partial fill, then a clear to another
    // colour: every pixel reads what was last put there.
    Surface s(300, 200, clBlack);
    s.Canvas()->Pixels[1][1] = clRed;
    s.Canvas()->Pixels[298][198] = clLime;
    s.Canvas()->Brush->Color = clWhite;
    // The fill covers x 100 to 109 and y 50 to 59, as the right and bottom edges are left out. It
    // must not disturb the two single pixels set far from it.
    s.Canvas()->FillRect(TRect(100, 50, 110, 60));
    EXPECT_EQ(s.At(1, 1), clRed);
    EXPECT_EQ(s.At(298, 198), clLime);
    EXPECT_EQ(s.At(105, 55), clWhite);
    EXPECT_EQ(s.At(150, 100), clBlack);
    EXPECT_EQ(s.At(0, 199), clBlack);
    s.Canvas()->Brush->Color = clLime;
    // The rectangle goes past all four edges of the 300 by 200 bitmap and has to be clipped to it.
    s.Canvas()->FillRect(TRect(-10, -10, 400, 400));
    for (TPoint p : { TPoint(1, 1), TPoint(298, 198), TPoint(105, 55), TPoint(0, 0) })
        EXPECT_EQ(s.At(p.x, p.y), clLime) << p.x << "," << p.y;
    // Narrowing cuts off the columns from 100 on and keeps the rest, so (99,10) still holds the
    // lime of the last fill.
    s.bitmap.Width = 100;
    EXPECT_EQ(static_cast<COLORREF>(s.At(150, 10)), CLR_INVALID) << "the bitmap got narrower";
    EXPECT_EQ(s.At(99, 10), clLime);
}

// ----- regions -------------------------------------------------------------

HRGN TextRegion(const char* face, int size, const std::string& text)
{
    TCanvas canvas;
    canvas.Font->Name = face;
    canvas.Font->Size = size;
    HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    canvas.Handle = dc;
    // Under GDI an opaque background adds the text's cell to the path along with the glyph, so the
    // mode has to be transparent before the text is put out.
    SetBkMode(dc, TRANSPARENT);
    BeginPath(dc);
    canvas.TextOut(0, 0, text);
    EndPath(dc);
    // PathToRegion needs a closed path, so it comes after EndPath. The region does not depend on
    // the context, which can be deleted at once; the caller owns the region and must delete it.
    HRGN rgn = PathToRegion(dc);
    DeleteDC(dc);
    return rgn;
}

TEST(Regions, SquareGlyphAtFourteenPointsIsAFifteenPixelSquare)
{
    HRGN rgn = TextRegion("微軟正黑體", 14, "■");
    ASSERT_NE(rgn, nullptr);
    TRect box;
    // SIMPLEREGION means that one rectangle describes the whole region, which a filled square
    // glyph allows.
    EXPECT_EQ(GetRgnBox(rgn, &box), SIMPLEREGION);
    EXPECT_EQ(box.Width(), 15);
    EXPECT_EQ(box.Height(), 15);
    EXPECT_GT(box.Left, 0) << "the glyph sits inside its text cell";
    EXPECT_TRUE(DeleteObject(rgn));
}

TEST(Regions, GlyphOutlinesAreFilledEvenOdd)
{
    // The circled dot: a ring with a dot inside, holes left open.
    HRGN rgn = TextRegion("微軟正黑體", 24, "⊙");
    ASSERT_NE(rgn, nullptr);
    TRect box;
    GetRgnBox(rgn, &box);
    const int cx = (box.Left + box.Right) / 2, cy = (box.Top + box.Bottom) / 2;
    EXPECT_TRUE(PtInRegion(rgn, cx, cy)) << "the dot";
    int gaps = 0;
    // Walks from the centre to the right edge of the box and counts the points outside the region.
    // If the ring's hole were filled in, the count would be 0.
    for (int x = cx; x < box.Right; ++x)
        gaps += !PtInRegion(rgn, x, cy);
    EXPECT_GT(gaps, 0) << "the space between dot and ring";
    DeleteObject(rgn);
}

// The region of whatever `draw` puts into a path on a display context.
std::vector<char> PathRegionBytes(const std::function<void(TCanvas&)>& draw)
{
    TCanvas canvas;
    HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    canvas.Handle = dc;
    SetBkMode(dc, TRANSPARENT);
    BeginPath(dc);
    draw(canvas);
    EndPath(dc);
    HRGN rgn = PathToRegion(dc);
    DeleteDC(dc);
    // Bytes can be compared after the region is gone, which lets the caller hold the results of
    // several drawings without owning any handles.
    std::vector<char> bytes = test::RegionBytes(rgn);
    DeleteObject(rgn);
    return bytes;
}

TEST(Regions, AKeptGlyphOutlineServesOnlyTheSameFontTextAndPlace)
{
    auto text = [](int size, const char* glyph, TPoint at) {
        // The inner function copies size, glyph and at, because it is called long after the outer
        // call has returned.
        return [=](TCanvas& c) {
            c.Font->Name = "微軟正黑體";
            c.Font->Size = size;
            c.TextOut(at.x, at.y, glyph);
        };
    };
    const auto base = text(14, "■", TPoint(0, 0));
    // Lines that close on themselves, right of the glyph.
    const auto square = [](TCanvas& c) {
        c.MoveTo(40, 0);
        c.LineTo(50, 0);
        c.LineTo(50, 10);
        c.LineTo(40, 10);
    };
    struct Case {
        const char* What;
        std::function<void(TCanvas&)> Draw;
        // Only a path made of a single text may be served from kept outlines. Other lines or a
        // second text in the same path change the region, so the counter must not move for those
        // cases.
        bool Kept; // a path of one text alone, served from the cache the second time
    };
    const Case cases[] = {
        { "another size", text(15, "■", TPoint(0, 0)), true },
        { "another text", text(14, "◆", TPoint(0, 0)), true },
        { "two glyphs", text(14, "■■", TPoint(0, 0)), true },
        { "another place", text(14, "■", TPoint(3, -5)), true },
        { "a square after the text",
            [&](TCanvas& c) {
                base(c);
                square(c);
            },
            false },
        { "a square before the text",
            [&](TCanvas& c) {
                square(c);
                base(c);
            },
            false },
        { "a second text",
            [&](TCanvas& c) {
                base(c);
                c.TextOut(20, 0, "◆");
            },
            false },
    };
    // Everything stays on except the glyph cache, so a difference in the bytes can only come from
    // that cache.
    const unsigned plainWork = platform::AllOptimisations & ~platform::CachedGlyphs;
    platform::SetOptimisations(plainWork);
    const std::vector<char> plainBase = PathRegionBytes(base);
    platform::SetOptimisations(true);
    ASSERT_EQ(PathRegionBytes(base), plainBase);
    int reused = platform::GlyphRegionsReused();
    // Only the second drawing with the cache on is sure to find its outline kept, so the counter
    // is read just before it.
    ASSERT_EQ(PathRegionBytes(base), plainBase);
    EXPECT_EQ(platform::GlyphRegionsReused(), reused + 1) << "the same text again is copied";
    for (const Case& k : cases) {
        platform::SetOptimisations(plainWork);
        const std::vector<char> plain = PathRegionBytes(k.Draw);
        platform::SetOptimisations(true);
        // A case whose region equals the base's would pass even if the cache handed back the wrong
        // outline, so such a case is refused here.
        ASSERT_NE(plain, plainBase) << k.What << ": the case cannot tell the outlines apart";
        // The base outline is already kept at this point. If the cache ignored the size, the text,
        // the place or the extra lines, this first drawing would get the base's bytes back.
        EXPECT_EQ(PathRegionBytes(k.Draw), plain) << k.What;
        reused = platform::GlyphRegionsReused();
        EXPECT_EQ(PathRegionBytes(k.Draw), plain) << k.What << ", again";
        EXPECT_EQ(platform::GlyphRegionsReused(), reused + (k.Kept ? 1 : 0)) << k.What;
    }
    EXPECT_EQ(PathRegionBytes(base), plainBase) << "the first outline is still the one kept for its text";
}

TEST(Regions, DataRoundTripsAndARotationTurnsEachRectangle)
{
    HRGN square = CreateRectRgn(0, 0, 20, 20);
    // Called without a buffer, GetRegionData returns the number of bytes needed. One rectangle
    // takes the header and a single RECT.
    const DWORD size = GetRegionData(square, 0, nullptr);
    ASSERT_EQ(size, sizeof(RGNDATAHEADER) + sizeof(RECT));
    std::vector<char> buffer(size);
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    ASSERT_EQ(GetRegionData(square, size, data), size);
    EXPECT_EQ(data->rdh.nCount, 1u);
    EXPECT_EQ(data->rdh.rcBound, TRect(0, 0, 20, 20));
    EXPECT_EQ(GetRegionData(square, size - 1, data), 0u) << "a short buffer is refused";

    const float c = std::cos(static_cast<float>(M_PI / 4)), s = std::sin(static_cast<float>(M_PI / 4));
    // XFORM maps x to x * eM11 + y * eM21 and y to x * eM12 + y * eM22. The corner (20,0) becomes
    // (20c, 20s), about (14,14), so on the screen the turn is clockwise.
    XFORM turn { c, s, -s, c, 0, 0 };
    HRGN turned = ExtCreateRegion(&turn, size, data);
    ASSERT_NE(turned, nullptr);
    TRect box;
    // A square standing on its corner needs many rectangles of different widths, so the region can
    // no longer be a simple one.
    EXPECT_EQ(GetRgnBox(turned, &box), COMPLEXREGION);
    // The square's corners go to (0,0), (14,14), (0,28), (-14,14).
    EXPECT_NEAR(box.Left, -14, 1);
    EXPECT_NEAR(box.Right, 14, 1);
    EXPECT_NEAR(box.Top, 0, 1);
    EXPECT_NEAR(box.Bottom, 28, 1);
    EXPECT_TRUE(PtInRegion(turned, 0, 14));
    // The point lies inside the bounding box but above the edge from (0,0) to (14,14), where y
    // equals x. It would be inside if only the bounding box were turned.
    EXPECT_FALSE(PtInRegion(turned, 12, 3));
    DeleteObject(square);
    DeleteObject(turned);
}

TEST(Regions, ExtCreateRegionRefusesBadDataAndFlatTransforms)
{
    // The error is reset before the call, so the value read afterwards must come from this call
    // and not from an earlier failure.
    SetLastError(0);
    EXPECT_EQ(ExtCreateRegion(nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // The header claims 1000 rectangles while the size passed covers the header alone. The count
    // has to be checked against the size before any rectangle is read.
    RGNDATAHEADER lying { sizeof(RGNDATAHEADER), RDH_RECTANGLES, 1000, 0, TRect() };
    EXPECT_EQ(ExtCreateRegion(nullptr, sizeof lying, reinterpret_cast<RGNDATA*>(&lying)), nullptr) << "more rectangles than bytes";

    HRGN r = CreateRectRgn(0, 0, 5, 5);
    std::vector<char> buffer(GetRegionData(r, 0, nullptr));
    GetRegionData(r, static_cast<DWORD>(buffer.size()), reinterpret_cast<RGNDATA*>(buffer.data()));
    // An all-zero matrix maps every point to (0,0), which leaves no area to build a region from.
    // The data itself is valid, so the refusal is due to the transform.
    XFORM zero {};
    SetLastError(0);
    EXPECT_EQ(ExtCreateRegion(&zero, static_cast<DWORD>(buffer.size()), reinterpret_cast<RGNDATA*>(buffer.data())), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(SysErrorMessage(GetLastError()).empty());
    DeleteObject(r);
}

TEST(Transforms, CombineTransformAppliesTheFirstThenTheSecond)
{
    XFORM scale { 2, 0, 0, 3, 0, 0 };
    XFORM quarter { 0, 1, -1, 0, 10, 20 }; // (x, y) -> (-y + 10, x + 20)
    XFORM t;
    // The order matters: turning first would take (1,1) to (9,21) and then scale it to (18,63).
    ASSERT_TRUE(CombineTransform(&t, &scale, &quarter));
    // (1, 1) scales to (2, 3), then turns to (7, 22).
    EXPECT_FLOAT_EQ(1 * t.eM11 + 1 * t.eM21 + t.eDx, 7);
    EXPECT_FLOAT_EQ(1 * t.eM12 + 1 * t.eM22 + t.eDy, 22);
}

TEST(Handles, StaleAndForeignHandlesAreRefused)
{
    HRGN r = CreateRectRgn(0, 0, 4, 4);
    ASSERT_TRUE(DeleteObject(r));
    TRect box;
    SetLastError(0);
    EXPECT_EQ(GetRgnBox(r, &box), ERROR);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(DeleteObject(r));

    HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    // The handle is live but of another kind, so the lookup has to check what a handle refers to
    // and not only that it exists.
    EXPECT_EQ(GetRgnBox(reinterpret_cast<HRGN>(dc), &box), ERROR) << "a DC is no region";
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_FALSE(DeleteDC(dc));
    EXPECT_EQ(static_cast<COLORREF>(GetPixel(dc, 0, 0)), CLR_INVALID);

    auto* form = new TForm(nullptr);
    // Reading Handle creates the window if there is none yet. The number outlives the form and
    // must not be taken for a live window.
    HWND wnd = form->Handle;
    delete form;
    SetLastError(0);
    EXPECT_FALSE(GetWindowRect(wnd, &box));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(GetWindowDC(wnd), nullptr);
    EXPECT_FALSE(SysErrorMessage(ERROR_INVALID_WINDOW_HANDLE).empty());
    EXPECT_EQ(GetWindowDC(reinterpret_cast<HWND>(0x1234)), nullptr) << "a made-up number";

    auto* a = new TForm(nullptr);
    auto* b = new TForm(nullptr);
    HDC held = GetWindowDC(a->Handle);
    // A release against the wrong window returns 0 and leaves the context held, which is why the
    // next call can still succeed.
    EXPECT_EQ(ReleaseDC(b->Handle, held), 0) << "released against another window";
    EXPECT_EQ(ReleaseDC(a->Handle, held), 1);
    EXPECT_EQ(ReleaseDC(a->Handle, held), 0) << "released twice";
    delete a;
    delete b;
}

TEST(Handles, CountsReturnToTheirStartWhenEverythingIsFreed)
{
    const test::Counts before = test::Counts::Now();
    {
        auto* form = new TForm(nullptr);
        auto* panel = new TPanel(form);
        panel->Parent = form;
        auto* child = new TForm(panel);
        child->Parent = panel;
        HDC dc = GetWindowDC(panel->Handle);
        HRGN kept = CreateRectRgn(0, 0, 10, 10);
        // After a successful SetWindowRgn the region belongs to the window. The caller must not
        // delete it; it goes when the child form does.
        SetWindowRgn(child->Handle, kept, TRUE);
        EXPECT_FALSE(DeleteObject(kept)) << "the window owns it now";
        HRGN loose = CreateRectRgn(0, 0, 3, 3);
        TBitmap* bmp = new TBitmap;
        bmp->Width = 10;
        bmp->Height = 10;
        bmp->Canvas->Pixels[1][1] = clRed;
        const test::Counts during = test::Counts::Now();
        // The three windows are form, panel and child; the two regions are kept and loose. The
        // contexts are the panel's and the one behind the bitmap's canvas.
        EXPECT_EQ(during.Windows, before.Windows + 3);
        EXPECT_EQ(during.DCs, before.DCs + 2);
        EXPECT_EQ(during.Regions, before.Regions + 2);
        delete bmp;
        DeleteObject(loose);
        ReleaseDC(panel->Handle, dc);
        // The child goes before the form: the panel owns it and the form owns the panel, so
        // deleting the form first would free the child and leave this pointer dangling.
        delete child;
        delete form;
    }
    EXPECT_EQ(test::Counts::Now(), before);
}

// A memory context draws what a canvas draws on a bitmap, for each pen
// width and kind of curve, and frees what it holds: a bitmap is drawn on
// through one context at a time, and nothing selected can be deleted.
TEST(MemoryDC, DrawsWhatACanvasDrawsAndFreesWhatItHolds)
{
    const int dcs = platform::LiveDCs(), objects = platform::LiveGdiObjects();
    // Two control points, above and below the 40-row surface, and an end point on it, so the curve
    // has to be clipped in both directions.
    const TPoint chain[] = { { 60, -20 }, { 10, 90 }, { 70, 30 } };
    for (const int width : { 1, 3 }) {
        SCOPED_TRACE(width);
        Surface reference(80, 40, clGray);
        TCanvas* c = reference.Canvas();
        c->Pen->Color = clLime;
        c->Pen->Width = width;
        c->MoveTo(-5, 3);
        c->LineTo(70, 35);
        c->Arc(10, 5, 50, 30, 50, 5, 10, 5);
        c->MoveTo(2, 38);
        c->PolyBezierTo(chain, 3);

        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, 80, 40);
        // A COLORREF keeps red in its lowest byte, then green, then blue, so 0x00FF00 is the same
        // pure green as clLime.
        HPEN pen = CreatePen(PS_SOLID, width, 0x00FF00);
        HBRUSH grey = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(clGray)));
        ASSERT_TRUE(dc && bitmap && pen && grey);
        // A new context has nothing selected, so SelectObject returns null here although it
        // succeeds. Null also means refusal, so the checks further down tell the two apart by the
        // last error.
        EXPECT_EQ(SelectObject(dc, bitmap), nullptr);
        EXPECT_EQ(SelectObject(dc, pen), nullptr);
        const RECT all(0, 0, 80, 40);
        EXPECT_TRUE(FillRect(dc, &all, grey));
        MoveToEx(dc, -5, 3, nullptr);
        EXPECT_TRUE(LineTo(dc, 70, 35));
        EXPECT_TRUE(Arc(dc, 10, 5, 50, 30, 50, 5, 10, 5));
        MoveToEx(dc, 2, 38, nullptr);
        EXPECT_TRUE(PolyBezierTo(dc, chain, 3));
        EXPECT_FALSE(PolyBezierTo(dc, chain, 2)) << "not whole segments";
        // Takes the context as a parameter, because the same bitmap is compared again later
        // through a second one. Zero also shows that the refused Bezier call left no ink behind.
        auto differ = [&](HDC on) {
            int n = 0;
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 80; ++x)
                    n += GetPixel(on, x, y) != static_cast<COLORREF>(reference.At(x, y));
            return n;
        };
        EXPECT_EQ(differ(dc), 0);

        HDC other = CreateCompatibleDC(dc);
        SetLastError(0);
        // The bitmap is still selected into dc. Allowing a second context to hold it would let
        // both draw on the same pixels.
        EXPECT_EQ(SelectObject(other, bitmap), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << "a bitmap held by another context";
        SetLastError(0);
        EXPECT_EQ(SelectObject(other, grey), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << "brushes are given to FillRect";
        EXPECT_FALSE(DeleteObject(bitmap)) << "selected";
        EXPECT_FALSE(DeleteObject(pen)) << "selected";
        // Deleting the context releases the bitmap and the pen it held but does not delete them,
        // so the bitmap can be selected again with its drawing intact.
        EXPECT_TRUE(DeleteDC(dc));
        SetLastError(0);
        SelectObject(other, bitmap);
        EXPECT_EQ(GetLastError(), 0u) << "free once its context is gone";
        EXPECT_EQ(differ(other), 0) << "the drawing stays with the bitmap";
        EXPECT_FALSE(DeleteObject(bitmap)) << "selected into the other context";
        EXPECT_TRUE(DeleteDC(other));
        // Both contexts are gone by now, so nothing is selected and each delete must succeed. The
        // casts give the three handle kinds one common type for the list.
        for (HGDIOBJ o : { static_cast<HGDIOBJ>(bitmap), static_cast<HGDIOBJ>(pen), static_cast<HGDIOBJ>(grey) })
            EXPECT_TRUE(DeleteObject(o));
        EXPECT_FALSE(DeleteObject(pen)) << "deleted twice";
    }
    // The counts are compared after both widths, so anything left over in either round shows up
    // here.
    EXPECT_EQ(platform::LiveDCs(), dcs);
    EXPECT_EQ(platform::LiveGdiObjects(), objects);
}

// ----- the window device context -----------------------------------------

TEST(WindowDC, DrawsOnTheWindowsOwnPixelsUntilItRepaints)
{
    auto [form, panel] = MakePanelForm(100, 80);
    panel->BevelOuter = bvNone;
    form->Show();
    HDC dc = GetWindowDC(panel->Handle);
    TCanvas canvas;
    canvas.Handle = dc;
    EXPECT_EQ(canvas.Pixels[50][40], clMedGray);
    canvas.Pen->Color = clLime;
    canvas.MoveTo(10, 10);
    canvas.LineTo(60, 10);
    // The pixel is read with no refresh in between, so drawing that was put off must be carried
    // out before a read answers.
    EXPECT_EQ(canvas.Pixels[30][10], clLime) << "read back at once";
    // The panel is 100 wide, so columns 0 to 99 are valid and the first column beyond either side
    // reads as CLR_INVALID.
    EXPECT_EQ(static_cast<COLORREF>(canvas.Pixels[-1][10]), CLR_INVALID);
    EXPECT_EQ(static_cast<COLORREF>(canvas.Pixels[100][10]), CLR_INVALID);
    panel->Refresh();
    EXPECT_EQ(canvas.Pixels[30][10], clMedGray) << "a repaint wipes the drawing";
    ReleaseDC(panel->Handle, dc);
    delete form;
}

} // namespace

namespace {

// One line, Bezier or arc of a scripted drawing, with its pen and brush.
struct Stroke {
    int kind; // 0 line, 1 Bezier, 2 arc
    // A line uses p[0] and p[1]. A Bezier starts at p[0] and takes p[1] to p[3] as its controls
    // and end. An arc takes p[0] and p[1] as the corners of its box and p[2] and p[3] as its two
    // rays.
    TPoint p[4];
    TPenStyle style;
    TPenMode mode;
    TColor colour;
    bool solidBrush;
    // Ignored for arcs, which do not start at the pen.
    bool fromPen; // goes on from where the last one ended, dash phase and all
};

// Draws a sequence of frames on a panel, each a refresh followed by its
// strokes, and returns the panel's pixels after every frame. Some frames
// read a pixel half way, which brings the surface up to date mid-frame, and
// some fill a rectangle, which no kept list describes. Keyed, the drawing is
// on a child form whose colour is its colour key: its refresh paints nothing
// and leaves the lines drawn before.
std::vector<std::vector<TColor>> DrawFrames(const std::vector<std::vector<Stroke>>& frames, bool retained, bool keyed = false)
{
    // The two modes differ in this one flag, so a difference between their pixels can only come
    // from retained drawing. The setting is global and is switched back before returning.
    platform::SetOptimisations(
        retained ? unsigned(platform::AllOptimisations) : unsigned(platform::AllOptimisations & ~platform::RetainedDrawing));
    auto [form, panel] = MakePanelForm(90, 70);
    TControl* target = panel;
    // The sheet fills the panel and has the same size, so the strokes and the loops that read the
    // pixels serve both variants unchanged.
    if (keyed) {
        auto* sheet = new TForm(form);
        sheet->BorderStyle = bsNone;
        sheet->Parent = panel;
        sheet->Align = alClient;
        sheet->Color = clNavy;
        sheet->TransparentColorValue = clNavy;
        sheet->TransparentColor = true;
        sheet->Visible = true;
        target = sheet;
    }
    form->Show();
    HWND wnd = static_cast<TWinControl*>(target)->Handle;
    HDC dc = GetWindowDC(wnd);
    // One canvas and context serve all frames, so pen position and other state carry over from one
    // frame to the next, as they do for a caller that keeps its context.
    TCanvas canvas;
    canvas.Handle = dc;
    std::vector<std::vector<TColor>> shots;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        target->Refresh();
        for (std::size_t i = 0; i < frames[f].size(); ++i) {
            const Stroke& s = frames[f][i];
            // Applies to frames 2, 5, 8 and so on, before the middle stroke. The value is thrown
            // away; only the read matters, as it forces the strokes so far onto the pixels.
            if (f % 3 == 2 && i == frames[f].size() / 2)
                (void)canvas.Pixels[5][5];
            // Applies to frames 4, 11, 18 and so on, before the second stroke. Its brush settings
            // do not leak, because each stroke sets pen and brush again just below.
            if (f % 7 == 4 && i == 1) {
                canvas.Brush->Style = bsSolid;
                canvas.Brush->Color = clMaroon;
                canvas.FillRect(TRect(10, 10, 30, 20));
            }
            canvas.Pen->Style = s.style;
            canvas.Pen->Mode = s.mode;
            canvas.Pen->Color = s.colour;
            canvas.Brush->Style = s.solidBrush ? bsSolid : bsClear;
            canvas.Brush->Color = clYellow;
            // An arc leaves the pen alone, so moving to p[0] here decides where a following stroke
            // with fromPen begins.
            if (!s.fromPen || s.kind == 2)
                canvas.MoveTo(s.p[0].x, s.p[0].y);
            if (s.kind == 0)
                canvas.LineTo(s.p[1].x, s.p[1].y);
            else if (s.kind == 1)
                canvas.PolyBezierTo(s.p + 1, 3);
            else
                canvas.Arc(s.p[0].x, s.p[0].y, s.p[1].x, s.p[1].y, s.p[2].x, s.p[2].y, s.p[3].x, s.p[3].y);
        }
        std::vector<TColor> shot;
        // Reading every pixel after each frame catches an error in the frame that causes it,
        // before later strokes can cover it.
        for (int y = 0; y < panel->Height; ++y)
            for (int x = 0; x < panel->Width; ++x)
                shot.push_back(canvas.Pixels[x][y]);
        shots.push_back(std::move(shot));
    }
    ReleaseDC(wnd, dc);
    delete form;
    platform::SetOptimisations(true);
    return shots;
}

} // namespace

TEST(RetainedDrawing, RefreshesThatRepaintOnlyWhatChangedLeaveThePixelsOfFullRepaints)
{
    // Overlapping strokes through raster operations that depend on what is
    // below them, so that an error in order or extent shows; from frame to
    // frame one stroke moves, is added or is taken away.
    unsigned seed = 12345;
    auto next = [&seed](int n) {
        // A fixed seed gives the same script on every run. The product wraps around by design, and
        // the result is taken from the upper bits because the low bits of such a generator repeat
        // quickly. Adding or moving a call to next changes every stroke after it.
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<unsigned>(n));
    };
    const TPenStyle styles[] = { psSolid, psDash, psDot, psDashDot, psDashDotDot };
    const TPenMode modes[] = { pmCopy, pmNotXor, pmXor, pmMask, pmMerge, pmNot };
    const TColor colours[] = { clLime, clBlack, clWhite, clRed, clBlue };
    auto stroke = [&] {
        Stroke s {};
        s.kind = next(3);
        for (TPoint& p : s.p)
            p = TPoint(next(110) - 10, next(90) - 10);
        s.style = styles[next(5)];
        s.mode = modes[next(6)];
        s.colour = colours[next(5)];
        s.solidBrush = next(2) == 0;
        s.fromPen = next(3) == 0;
        return s;
    };
    std::vector<std::vector<Stroke>> frames;
    std::vector<Stroke> current;
    for (int i = 0; i < 12; ++i)
        current.push_back(stroke());
    for (int f = 0; f < 40; ++f) {
        // The list is stored before it is edited, so each frame differs from the one before it by
        // a single change.
        frames.push_back(current);
        // 0 replaces a stroke, 1 inserts one before an existing stroke and 2 removes one.
        // Otherwise, or when only two strokes are left, p[1] moves 3 to the right. Keeping at
        // least two strokes also means that next is never asked for a number below 0 choices.
        const int what = next(4);
        const std::size_t at = static_cast<std::size_t>(next(static_cast<int>(current.size())));
        if (what == 0)
            current[at] = stroke();
        else if (what == 1)
            current.insert(current.begin() + static_cast<std::ptrdiff_t>(at), stroke());
        else if (what == 2 && current.size() > 2)
            current.erase(current.begin() + static_cast<std::ptrdiff_t>(at));
        else
            current[at].p[1].x += 3;
    }
    for (const bool keyed : { false, true }) {
        const auto plain = DrawFrames(frames, false, keyed);
        // Taken after the plain run, so the increase checked below belongs to the retained run
        // alone.
        const std::uint64_t partial = platform::detail::Counters().retainedRepaints;
        const auto retained = DrawFrames(frames, true, keyed);
        ASSERT_EQ(plain.size(), retained.size());
        for (std::size_t f = 0; f < plain.size(); ++f)
            EXPECT_TRUE(plain[f] == retained[f]) << "frame " << f << (keyed ? ", colour-keyed form" : "");
        // On the keyed form a refresh paints nothing, so partial repaints are demanded only for
        // the plain panel. The pixels are compared in both cases.
        if (!keyed) {
            EXPECT_GT(platform::detail::Counters().retainedRepaints, partial) << "refreshes repainted only a part";
        }
    }
}

TEST(RetainedDrawing, AResizeWhileARefreshIsRecordedKeepsWhatWasDrawn)
{
    // The lines reach the pixels at the old size on the way to the new one,
    // and the grown panel carries them over as a plain refresh does.
    auto run = [](bool retained, bool hidden) {
        platform::SetOptimisations(
            retained ? unsigned(platform::AllOptimisations) : unsigned(platform::AllOptimisations & ~platform::RetainedDrawing));
        auto [form, panel] = MakePanelForm(60, 40);
        form->Show();
        HDC dc = GetWindowDC(panel->Handle);
        TCanvas canvas;
        canvas.Handle = dc;
        // The second frame shifts both lines by a pixel at one end and changes the pen from solid
        // to dashed, so its refresh has something to replace before the resize arrives.
        for (int frame = 0; frame < 2; ++frame) {
            panel->Refresh();
            canvas.Pen->Color = clLime;
            canvas.Pen->Style = frame ? psDash : psSolid;
            canvas.MoveTo(2, 3 + frame);
            canvas.LineTo(55, 35);
            canvas.MoveTo(50, 2);
            canvas.LineTo(5, 30 + frame);
        }
        if (hidden) {
            // A hidden window is resized without a resize event; the line
            // drawn then reaches the part the panel gains.
            panel->Refresh();
            form->Hide();
            form->Width = 90;
            form->Height = 70;
            // The line starts at (85,65), outside the old panel, and ends at the old origin, so it
            // crosses from the gained part into the part that was there before.
            canvas.MoveTo(85, 65);
            canvas.LineTo(0, 0);
            form->Show();
        }
        // In the shown case the resize happens here, with the second frame's lines just drawn. In
        // the hidden case the form already has this size.
        form->Width = 90;
        form->Height = 70;
        std::vector<TColor> pixels;
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 90; ++x)
                pixels.push_back(canvas.Pixels[x][y]);
        ReleaseDC(panel->Handle, dc);
        delete form;
        platform::SetOptimisations(true);
        return pixels;
    };
    for (const bool hidden : { false, true }) {
        const std::vector<TColor> plain = run(false, hidden), retained = run(true, hidden);
        EXPECT_TRUE(plain == retained) << (hidden ? "resized while hidden" : "resized while shown");
        // Two empty images would be equal as well, so the comparison counts only if lime pixels
        // are present.
        EXPECT_NE(std::count(retained.begin(), retained.end(), clLime), 0) << "the lines are there";
    }
}
