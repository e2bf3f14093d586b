// One curve: storage, drawing, its windows, its box and the handle drags.

#include "curve/uCurve.h"
#include "platform/testing.h"

#include "geometry/Urgn.h"
#include "handles/uPointerForm.h"
#include "platform/raster/raster.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// Gives each test a fresh 300 by 240 panel on a borderless form. Curves handed to Keep are deleted
// by the fixture; a test that deletes its curve itself must not hand it over, or it would be
// deleted twice.
class CurveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Form = new TForm(nullptr);
        Form->BorderStyle = bsNone;
        Form->SetBounds(0, 0, 320, 260);
        Panel = new TPanel(Form);
        Panel->Parent = Form;
        Panel->Color = clMedGray;
        Panel->SetBounds(0, 0, 300, 240);
        // Creates the panel's window now instead of at the first use of its Handle, so window
        // counts taken inside a test already include it.
        Panel->HandleNeeded();
    }
    void TearDown() override
    {
        // The curves go before the form: their point windows and handles are owned by the panel,
        // which is destroyed together with the form, and a curve deleted later would be left with
        // pointers to freed windows.
        for (_Curve* c : Made)
            delete c;
        delete Form;
    }

    _Curve* Keep(_Curve* c)
    {
        Made.push_back(c);
        return c;
    }
    // Writes the two points straight into the array. That bypasses SetPoint, so the box stays
    // empty and no window moves until the test asks for it.
    _Curve* Line(TPoint a, TPoint b)
    {
        _Curve* c = Keep(new _Curve(Panel, BYTE(0)));
        c->Points[0] = a;
        c->Points[1] = b;
        return c;
    }

    // How many pixels of each colour the panel shows inside its bevel.
    std::map<TColor, int> PanelCensus(_Curve* c)
    {
        // Looking up a colour that never occurred adds it with a count of 0, so callers can test
        // census[clBlack] > 0 without checking first that the entry exists.
        std::map<TColor, int> n;
        for (int y = 1; y < Panel->Height - 1; ++y)
            for (int x = 1; x < Panel->Width - 1; ++x)
                ++n[c->PanelCanvas->Pixels[x][y]];
        return n;
    }

    TForm* Form = nullptr;
    TPanel* Panel = nullptr;
    std::vector<_Curve*> Made;
};

// ----- storage and life cycle -------------------------------------------------

TEST_F(CurveTest, EachKindStartsWithItsPointsAtTheOrigin)
{
    // Pairs a way of making a curve with the kind and point count it must give. With the flag true
    // the number counts segments of three points, so 2 gives 6 points; with it false it counts the
    // points themselves, so 5 gives 5.
    struct Case {
        const char* What;
        std::function<_Curve*(TPanel*)> Make;
        BYTE Kind;
        int Points;
    };
    const Case cases[] = {
        { "line", [](TPanel* p) { return new _Curve(p, BYTE(0)); }, 0, 2 },
        { "arc", [](TPanel* p) { return new _Curve(p, BYTE(1)); }, 1, 4 },
        { "one segment", [](TPanel* p) { return new _Curve(p, 1, true); }, 2, 3 },
        { "two segments", [](TPanel* p) { return new _Curve(p, 2, true); }, 2, 6 },
        { "three segments", [](TPanel* p) { return new _Curve(p, 3, true); }, 2, 9 },
        { "five points", [](TPanel* p) { return new _Curve(p, 5, false); }, 2, 5 },
    };
    for (const Case& k : cases) {
        _Curve* c = Keep(k.Make(Panel));
        EXPECT_EQ(c->Kind, k.Kind) << k.What;
        // Stops the test on a wrong count, because the loop below indexes the points by the
        // expected number.
        ASSERT_EQ(c->PointCount, k.Points) << k.What;
        EXPECT_EQ(c->PointWindows->Count, k.Points) << k.What;
        for (int i = 0; i < k.Points; ++i) {
            EXPECT_EQ(c->Points[i], TPoint(0, 0)) << k.What;
            EXPECT_EQ(c->SavedPoints[i], TPoint(0, 0)) << k.What;
        }
        EXPECT_EQ(c->Box, TRect(0, 0, 0, 0)) << k.What;
        EXPECT_EQ(c->SavedBox, TRect(0, 0, 0, 0)) << k.What;
        EXPECT_EQ(c->Margin, 15) << k.What;
        EXPECT_EQ(c->ActiveHandle, 255) << k.What;
        EXPECT_FALSE(c->HandlesShown) << k.What;
        EXPECT_FALSE(c->PointsShown) << k.What;
        EXPECT_EQ(c->HitBitmap->Width, 300) << k.What;
        EXPECT_EQ(c->HitBitmap->Height, 240) << k.What;
        for (TPointerForm* h : c->Handles) {
            ASSERT_NE(h, nullptr) << k.What;
            EXPECT_FALSE(h->Visible) << k.What;
        }
    }
}

TEST_F(CurveTest, DeletingACurveFreesEveryWindowContextAndRegion)
{
    const std::function<_Curve*(TPanel*)> makers[] = {
        [](TPanel* p) { return new _Curve(p, BYTE(0)); },
        [](TPanel* p) { return new _Curve(p, BYTE(1)); },
        [](TPanel* p) { return new _Curve(p, 1, true); },
        [](TPanel* p) { return new _Curve(p, 3, true); },
    };
    for (const auto& make : makers) {
        // Taken anew for each maker, so a leak is reported for the kind of curve that caused it
        // and does not carry over into the next comparison.
        const test::Counts before = test::Counts::Now();
        _Curve* c = make(Panel);
        // Showing, moving and drawing come before the delete so that whatever these calls allocate
        // on first use is part of what has to be given back.
        c->ShowHandles(true);
        c->SetPoint(0, TPoint(40, 50));
        c->Draw();
        // Shows that the curve really added windows; without this the equal counts after the
        // delete could also mean that nothing had been created.
        EXPECT_GT(platform::LiveWindows(), before.Windows);
        delete c;
        EXPECT_EQ(test::Counts::Now(), before);
    }
}

TEST_F(CurveTest, DeletingACurveFreesPointWindowsInListOrderThenTheHandles)
{
    // Derives from TObject so that its method can serve as a TNotifyEvent handler. It lives on the
    // stack, outlasts the delete below and collects the senders in the order they are destroyed.
    struct Recorder : TObject {
        std::vector<TObject*> Gone;
        void Destroyed(TObject* sender) { Gone.push_back(sender); }
    } recorder;
    _Curve* c = new _Curve(Panel, 2, true);
    std::vector<TObject*> expected;
    // The expected order is read while the curve still exists. It is the list order, not the order
    // of creation: for six points the windows made fifth and sixth stand at entries 1 and 2.
    for (int i = 0; i < c->PointWindows->Count; ++i)
        expected.push_back(c->PointWindow(i));
    for (TPointerForm* h : c->Handles)
        expected.push_back(h);
    for (TObject* w : expected)
        static_cast<TPointerForm*>(w)->OnDestroy = TNotifyEvent(&recorder, &Recorder::Destroyed);
    delete c;
    EXPECT_EQ(recorder.Gone, expected);
}

// ----- drawing ----------------------------------------------------------------

TEST_F(CurveTest, HitBitmapHoldsOnlyTheCurveInLimeFourPixelsWideOnBlack)
{
    _Curve* c = Line(TPoint(20, 50), TPoint(120, 50));
    c->Draw();
    // Collects the lime rows of one column and, on the way, checks that every other pixel of that
    // column is pure black, so a blended or stray colour fails too.
    auto column = [&](int x) {
        std::vector<int> lime;
        for (int y = 0; y < 240; ++y) {
            const TColor p = c->HitBitmap->Canvas->Pixels[x][y];
            if (p == clLime)
                lime.push_back(y);
            else
                EXPECT_EQ(p, clBlack) << x << "," << y;
        }
        return lime;
    };
    // Columns 10 and 130 lie ten pixels beyond the ends of the line, further than a pen four
    // pixels wide can reach; 0 and 299 are the bitmap's outermost columns.
    for (int x : { 0, 10, 130, 299 })
        EXPECT_TRUE(column(x).empty()) << x;
    // Four rows whose first and last differ by 3 must be adjacent. Row 50 has to be among them,
    // but the test leaves open on which side of it the extra row falls.
    for (int x : { 30, 70, 110 }) {
        const std::vector<int> lime = column(x);
        ASSERT_EQ(lime.size(), 4u) << x;
        EXPECT_EQ(lime.back() - lime.front(), 3) << x;
        EXPECT_LE(lime.front(), 50);
        EXPECT_GE(lime.back(), 50);
    }
    // The panel shows it one pixel wide.
    EXPECT_EQ(c->PanelCanvas->Pixels[70][50], clLime);
    EXPECT_NE(c->PanelCanvas->Pixels[70][49], clLime);
    EXPECT_NE(c->PanelCanvas->Pixels[70][51], clLime);

    // The next draw shows only the latest shape.
    c->Points[0] = TPoint(20, 150);
    // Moves the line down by 100 without changing its length. If the bitmap were not cleared
    // between draws, column 70 would hold eight lime rows instead of four.
    c->Points[1] = TPoint(120, 150);
    c->Draw();
    EXPECT_EQ(column(70).size(), 4u);
    EXPECT_EQ(c->HitBitmap->Canvas->Pixels[70][50], clBlack);
    EXPECT_EQ(c->HitBitmap->Canvas->Pixels[70][150], clLime);
}

TEST_F(CurveTest, ArcAndChainAreDrawnFromTheirPointsInStoredOrder)
{
    // Bounding square (20, 20)-(120, 120), from the right round to the top:
    // the upper-right quarter, counter-clockwise.
    _Curve* arc = Keep(new _Curve(Panel, BYTE(1)));
    // Entries 0 and 1 are the corners of the bounding square, 2 and 3 the start and the end. The
    // circle has centre (70, 70) and radius 50, so its 45 degree points lie about 35 pixels away
    // along each axis: near (105, 35) on the wanted quarter, and near (35, 105) and (35, 35) on
    // parts that must stay black.
    const TPoint a[] = { { 20, 20 }, { 120, 120 }, { 120, 70 }, { 70, 20 } };
    std::copy(std::begin(a), std::end(a), arc->Points);
    arc->Draw();
    EXPECT_EQ(arc->HitBitmap->Canvas->Pixels[104][34], clLime);
    EXPECT_EQ(arc->HitBitmap->Canvas->Pixels[34][104], clBlack);
    EXPECT_EQ(arc->HitBitmap->Canvas->Pixels[34][34], clBlack);

    // One segment: point 0 is both the start and the first control point.
    _Curve* chain = Keep(new _Curve(Panel, 1, true));
    // The points lie on one horizontal line, so the curve is the straight stretch from x 20 to 100
    // whatever the control points do. The pixels one step inside both ends show that it runs the
    // whole way.
    const TPoint b[] = { { 20, 200 }, { 60, 200 }, { 100, 200 } };
    std::copy(std::begin(b), std::end(b), chain->Points);
    chain->Draw();
    EXPECT_EQ(chain->HitBitmap->Canvas->Pixels[21][200], clLime);
    EXPECT_EQ(chain->HitBitmap->Canvas->Pixels[99][200], clLime);
    EXPECT_EQ(chain->HitBitmap->Canvas->Pixels[10][100], clBlack);
}

TEST_F(CurveTest, ChainOfPointsNotAMultipleOfThreeDrawsItsWholeSegments)
{
    // Four points hold one whole segment of three and one left over. The left-over point is put
    // far away at (200, 200), where a line drawn to it would stand out from the short curve along
    // y 10.
    _Curve* c = Keep(new _Curve(Panel, 4, false));
    c->Points[0] = TPoint(10, 10);
    c->Points[1] = TPoint(20, 10);
    c->Points[2] = TPoint(30, 10);
    c->Points[3] = TPoint(200, 200);
    c->Draw();
    EXPECT_EQ(c->HitBitmap->Canvas->Pixels[20][10], clLime);
    EXPECT_EQ(c->HitBitmap->Canvas->Pixels[100][100], clBlack);
    EXPECT_EQ(c->HitBitmap->Canvas->Pixels[200][200], clBlack);
}

TEST_F(CurveTest, SelectionOutlineOnlyWhileTheHandlesAreShown)
{
    _Curve* c = Line(TPoint(30, 40), TPoint(120, 150));
    // Sets the box directly, so no point has to match it. The frame is drawn one pixel inside,
    // from (11, 21) to (109, 219), and the quadrilateral below uses exactly those corners.
    c->Box = TRect(10, 20, 110, 220);
    // The turned frame lies on the selection frame, so the order of the two
    // shows where both dash patterns are on.
    c->Quad[0] = TPoint(11, 21);
    c->Quad[1] = TPoint(109, 21);
    c->Quad[2] = TPoint(109, 219);
    c->Quad[3] = TPoint(11, 219);
    // The frame depends on Shown alone; the quadrilateral also needs handle 8, the centre one, to
    // be active. The first row has handle 8 active but hidden, to prove that the active handle by
    // itself draws nothing.
    struct Case {
        bool Shown;
        BYTE Active;
        bool Frame, Quad;
    };
    const Case cases[] = {
        { false, 8, false, false },
        { false, 255, false, false },
        { true, 255, true, false },
        { true, 3, true, false },
        { true, 8, true, true },
    };
    for (const Case& k : cases) {
        c->HandlesShown = k.Shown;
        c->ActiveHandle = k.Active;
        // Repaints the panel so that the outlines of the previous case do not enter this case's
        // count.
        Panel->Refresh();
        c->Draw();
        std::map<TColor, int> census = PanelCensus(c);
        // Black stands for the frame and white for the quadrilateral. Comparing the presence of a
        // colour with the flag catches a missing outline as well as one drawn when it should not
        // be.
        EXPECT_EQ(census[clBlack] > 0, k.Frame) << k.Shown << " " << int(k.Active);
        EXPECT_EQ(census[clWhite] > 0, k.Quad) << k.Shown << " " << int(k.Active);
        EXPECT_GT(census[clLime], 0);
        if (k.Quad) { // the frame is drawn over the quadrilateral
            EXPECT_EQ(c->PanelCanvas->Pixels[12][21], clBlack);
        }
        // The panel canvas's white brush fills the gaps of both dash
        // patterns: the white quadrilateral shows unbroken, while the frame's
        // white gaps masked onto the panel change nothing and it stays dashed.
        std::set<TColor> top;
        // Runs along the shared top edge but leaves out the corners at x 11 and 109, where the
        // vertical sides meet it and would mix in their own dashes.
        for (int x = 12; x < 109; ++x)
            top.insert(c->PanelCanvas->Pixels[x][21]);
        if (k.Quad) {
            EXPECT_EQ(top, (std::set<TColor> { clBlack, clWhite })) << int(k.Active);
        } else if (k.Frame) {
            EXPECT_EQ(top, (std::set<TColor> { clBlack, clMedGray })) << int(k.Active);
        }
    }
}

TEST_F(CurveTest, DrawFrameLiesOnePenWidthInside)
{
    _Curve* c = Line(TPoint(0, 0), TPoint(0, 0));
    Panel->Refresh();
    // DrawFrame uses whatever pen the canvas holds, so the test sets one itself: a solid pen makes
    // the outline unbroken and lets every pixel be judged.
    TPen* pen = c->PanelCanvas->Pen;
    pen->Color = clBlack;
    pen->Mode = pmCopy;
    pen->Style = psSolid;
    pen->Width = 1;
    c->DrawFrame(TRect(10, 20, 110, 220));
    // The closed outline through (11, 21), (109, 21), (109, 219), (11, 219).
    for (int y = 1; y < 239; ++y)
        for (int x = 1; x < 299; ++x) {
            // A pixel must be black exactly when it lies on the one-pixel outline, so gaps, a
            // filled inside and paint outside the frame all fail. The assertion stops at the first
            // wrong pixel instead of reporting thousands.
            const bool inside = x >= 11 && x <= 109 && y >= 21 && y <= 219;
            const bool edge = inside && (x == 11 || x == 109 || y == 21 || y == 219);
            ASSERT_EQ(c->PanelCanvas->Pixels[x][y] == clBlack, edge) << x << "," << y;
        }

    Panel->Refresh();
    // The inset follows the pen width: at width 3 the top line is centred on row 20 + 3 = 23 and
    // covers rows 22 to 24, which leaves row 20 of the box untouched.
    pen->Width = 3;
    c->DrawFrame(TRect(10, 20, 110, 220));
    EXPECT_EQ(c->PanelCanvas->Pixels[60][23], clBlack);
    EXPECT_NE(c->PanelCanvas->Pixels[60][20], clBlack);
}

// ----- control-point windows ----------------------------------------------------

int TagAt(_Curve* c, int i) { return c->PointWindow(i)->Tag; }

TEST_F(CurveTest, PointWindowsStandInPointOrderWithTagsContinuingAcrossCurves)
{
    // Tags number the windows in order of creation, so reading them in list order shows where each
    // window was inserted. With nine points the first four stand as 0, 1, 2, 3, and the five later
    // ones go in one after another before the last three: 0, 4, 5, 6, 7, 8, 1, 2, 3.
    struct Case {
        std::function<_Curve*(TPanel*)> Make;
        std::vector<int> Tags; // relative to the first tag of the curve
    };
    const Case cases[] = {
        { [](TPanel* p) { return new _Curve(p, BYTE(0)); }, { 0, 1 } },
        { [](TPanel* p) { return new _Curve(p, 3, false); }, { 0, 1, 2 } },
        { [](TPanel* p) { return new _Curve(p, BYTE(1)); }, { 0, 1, 2, 3 } },
        { [](TPanel* p) { return new _Curve(p, 2, true); }, { 0, 4, 5, 1, 2, 3 } },
        { [](TPanel* p) { return new _Curve(p, 3, true); }, { 0, 4, 5, 6, 7, 8, 1, 2, 3 } },
    };
    // NextPointTag is one counter for the whole program, and earlier tests have already moved it
    // on. The expected tags are therefore counted from its value here.
    int first = NextPointTag;
    for (const Case& k : cases) {
        _Curve* c = Keep(k.Make(Panel));
        std::vector<int> tags;
        for (int i = 0; i < c->PointCount; ++i)
            tags.push_back(TagAt(c, i) - first);
        EXPECT_EQ(tags, k.Tags) << c->PointCount << " points";
        // The counter has to advance by exactly the number of points, which also shows that making
        // the nine handles uses up no tags.
        first += c->PointCount;
        EXPECT_EQ(NextPointTag, first);
    }
}

TEST_F(CurveTest, EveryWindowTakesTheSameShapeWhetherGlyphOutlinesAreKeptOrNot)
{
    // A two-segment chain has the square, the diamond and all nine handles:
    // every glyph the editor cuts windows from.
    auto shapes = [&] {
        _Curve* c = Keep(new _Curve(Panel, 2, true));
        std::vector<std::vector<char>> out;
        for (int i = 0; i < c->PointCount; ++i)
            out.push_back(test::WindowShape(c->PointWindow(i)->Handle));
        for (TPointerForm* h : c->Handles)
            out.push_back(test::WindowShape(h->Handle));
        return out;
    };
    // Clears only the glyph-keeping bit and leaves the other optimisations on, so a difference in
    // shape can come from nothing else.
    platform::SetOptimisations(unsigned(platform::AllOptimisations & ~platform::CachedGlyphs));
    const std::vector<std::vector<char>> plain = shapes();
    platform::SetOptimisations(true);
    // The first curve after the switch may still have to build its outlines. The reuse count is
    // therefore read after it and compared over the second curve only, where all 6 + 9 = 15 glyphs
    // must be reused.
    const std::vector<std::vector<char>> first = shapes();
    const int reused = platform::GlyphRegionsReused();
    const std::vector<std::vector<char>> second = shapes();
    EXPECT_EQ(platform::GlyphRegionsReused(), reused + 6 + 9) << "every glyph of the second curve was kept";
    ASSERT_EQ(plain.size(), 15u);
    ASSERT_EQ(first.size(), plain.size());
    ASSERT_EQ(second.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // Two empty shapes would compare equal, so the reference shape must hold something before
        // the comparisons mean anything.
        ASSERT_FALSE(plain[i].empty()) << "window " << i;
        EXPECT_EQ(first[i], plain[i]) << "window " << i;
        EXPECT_EQ(second[i], plain[i]) << "window " << i;
    }
}

TEST_F(CurveTest, OnlyTheFirstPointWindowIsSquare)
{
    // The same face and size as PlacePointWindow gives its windows; with another font the measured
    // boxes would not match theirs.
    TFont font;
    font.Name = "微軟正黑體";
    font.Size = 14;
    // Measures a glyph's region and moves its box to the origin, as the GlyphBox values compared
    // below start at 0. The region is handed to no window here, so it has to be deleted.
    auto boxOf = [&](const char* glyph) {
        HRGN r = GlyphRegion(&font, glyph);
        TRect box;
        GetRgnBox(r, &box);
        DeleteObject(r);
        return TRect(0, 0, box.Width(), box.Height());
    };
    const TRect square = boxOf("■"), diamond = boxOf("◆");
    // If both glyphs had equal boxes, the loop below would pass whichever one a window was given.
    ASSERT_NE(square, diamond) << "the two glyphs cannot be told apart by their boxes";
    _Curve* c = Keep(new _Curve(Panel, 3, true));
    // Nine points are enough to use the insertion in the middle of the list. It never happens
    // before entry 1, so the first window made stays at entry 0 and remains the only square.
    for (int i = 0; i < c->PointCount; ++i) {
        TPointerForm* w = c->PointWindow(i);
        EXPECT_EQ(w->GlyphBox, i == 0 ? square : diamond) << i;
        // Placed with its top-left corner at the glyph's width and height,
        // and on screen although never made visible by the curve.
        EXPECT_EQ(w->Left, w->GlyphBox.Width()) << i;
        EXPECT_EQ(w->Top, w->GlyphBox.Height()) << i;
        EXPECT_EQ(w->Width, w->GlyphBox.Width()) << i;
        EXPECT_EQ(w->Color, clRed) << i;
        EXPECT_EQ(w->Cursor, crHandPoint) << i;
        EXPECT_EQ(w->Parent, Panel) << i;
        EXPECT_TRUE(w->Visible) << i;
    }
}

TEST_F(CurveTest, PointIndexOfGivesTheListIndex)
{
    // Six points make list order and creation order differ, so returning the creation number would
    // fail here: entry 1 holds the window made fifth.
    _Curve* c = Keep(new _Curve(Panel, 2, true));
    for (int i = 0; i < c->PointCount; ++i)
        EXPECT_EQ(c->PointIndexOf(c->PointWindow(i)->Handle), i);
    EXPECT_EQ(c->PointIndexOf(c->Handles[0]->Handle), -1);
    EXPECT_EQ(c->PointIndexOf(Panel->Handle), -1);
}

TEST_F(CurveTest, PlacingAnUnknownKeyOnlyClearsPointsShown)
{
    _Curve* c = Keep(new _Curve(Panel, BYTE(0)));
    // Set by hand so that the change to false can be seen. PlacePointWindow clears the flag before
    // it looks up the key and returns when the lookup fails, so the window's place must stay the
    // same.
    c->PointsShown = true;
    const int left = c->PointWindow(1)->Left;
    c->PlacePointWindow("no such key");
    EXPECT_FALSE(c->PointsShown);
    EXPECT_EQ(c->PointWindow(1)->Left, left);
}

TEST_F(CurveTest, ShowPointWindowsHidesWindowsThatOnlyTheShapingShowed)
{
    _Curve* c = Keep(new _Curve(Panel, 1, true));
    // PointsShown is already false at this point while the windows are visible from being shaped.
    // The call must therefore act on the windows themselves and not return early because the flag
    // seems right.
    c->ShowPointWindows(false);
    for (int i = 0; i < c->PointCount; ++i)
        EXPECT_FALSE(c->PointWindow(i)->Visible) << i;
    EXPECT_FALSE(c->PointsShown);
    c->Draw();
    EXPECT_FALSE(c->PointWindow(0)->Visible) << "a draw must not show hidden windows";
    c->ShowPointWindows(true);
    for (int i = 0; i < c->PointCount; ++i)
        EXPECT_TRUE(c->PointWindow(i)->Visible) << i;
    EXPECT_TRUE(c->PointsShown);
}

TEST_F(CurveTest, SnapshotCopiesPointsBoxAndWindowPlacesAndChangesNothing)
{
    _Curve* c = Keep(new _Curve(Panel, 2, true));
    for (int i = 0; i < c->PointCount; ++i) {
        // Each index gets its own values, so swapped or repeated entries show up: for i = 2 the
        // point is (20, -6) and its window stands at (14, 98). The windows are deliberately not
        // centred on their points, which proves that the saved places are read from the windows.
        c->Points[i] = TPoint(10 * i, -3 * i);
        c->PointWindow(i)->Left = 7 * i;
        c->PointWindow(i)->Top = 100 - i;
    }
    for (int k = 0; k < 9; ++k) {
        c->Handles[k]->Left = -50 + k;
        c->Handles[k]->Top = 60 + 2 * k;
    }
    c->Box = TRect(-4, 5, 66, 77);
    c->Snapshot();
    // Checks the live values beside the saved ones, because a snapshot that moved something would
    // still match its own copy.
    for (int i = 0; i < c->PointCount; ++i) {
        EXPECT_EQ(c->SavedPoints[i], TPoint(10 * i, -3 * i)) << i;
        EXPECT_EQ(c->Points[i], TPoint(10 * i, -3 * i)) << i;
        EXPECT_EQ(c->PointWindow(i)->SavedLeft, 7 * i) << i;
        EXPECT_EQ(c->PointWindow(i)->SavedTop, 100 - i) << i;
        EXPECT_EQ(c->PointWindow(i)->Left, 7 * i) << i;
        EXPECT_EQ(c->PointWindow(i)->Top, 100 - i) << i;
    }
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(c->Handles[k]->SavedLeft, -50 + k) << k;
        EXPECT_EQ(c->Handles[k]->SavedTop, 60 + 2 * k) << k;
        EXPECT_EQ(c->Handles[k]->Left, -50 + k) << k;
    }
    EXPECT_EQ(c->SavedBox, TRect(-4, 5, 66, 77));
    EXPECT_EQ(c->Box, TRect(-4, 5, 66, 77));
}

// ----- the handle window class ------------------------------------------------

TEST(HandleWindow, AFreshInstanceIsAHiddenColourKeyedFormFromItsResource)
{
    // Has no owner, so the test must delete it. The values below come from the form's resource;
    // the curve sets size, colour, border and style for its own windows, so a change in the
    // resource would hardly be noticed elsewhere.
    auto* w = new TPointerForm(nullptr);
    EXPECT_FALSE(w->Visible);
    EXPECT_EQ(w->Left, 571);
    EXPECT_EQ(w->Top, 289);
    EXPECT_EQ(w->Width, 119);
    EXPECT_EQ(w->Height, 119);
    EXPECT_EQ(w->Caption(), "PointerForm");
    EXPECT_TRUE(w->TransparentColor);
    EXPECT_EQ(w->TransparentColorValue, clMedGray);
    EXPECT_EQ(w->AlphaBlendValue, 125);
    EXPECT_FALSE(w->AlphaBlend);
    EXPECT_EQ(w->BorderStyle, bsSizeable);
    EXPECT_EQ(w->FormStyle, fsNormal);
    EXPECT_EQ(w->SavedLeft, 0);
    EXPECT_EQ(w->SavedTop, 0);
    EXPECT_EQ(w->GlyphBox, TRect(0, 0, 0, 0));
    delete w;
}

// ----- transform handles ------------------------------------------------------

// Where LayoutHandles puts each handle's top-left corner on a box.
std::array<TPoint, 9> Places(TRect b)
{
    // Halves the width and adds it to the left edge, as LayoutHandles does, so odd sizes round the
    // same way. The result is in the order of HandleEdges: top, bottom, left, right, the four
    // corners row by row, then the centre.
    const int mx = b.Left + (b.Right - b.Left) / 2, my = b.Top + (b.Bottom - b.Top) / 2;
    return { { { mx, b.Top }, { mx, b.Bottom }, { b.Left, my }, { b.Right, my }, { b.Left, b.Top }, { b.Right, b.Top },
        { b.Left, b.Bottom }, { b.Right, b.Bottom }, { mx, my } } };
}

TEST_F(CurveTest, HandlesAreCreatedHiddenWithTheirCursors)
{
    _Curve* c = Keep(new _Curve(Panel, BYTE(0)));
    // In handle order, so the two diagonal cursors do not simply alternate: opposite corners share
    // one, which pairs 4 with 7 and 5 with 6.
    const TCursor cursors[9] = { crSizeNS, crSizeNS, crSizeWE, crSizeWE, crSizeNWSE, crSizeNESW, crSizeNESW, crSizeNWSE, crSizeAll };
    for (int k = 0; k < 9; ++k) {
        TPointerForm* h = c->Handles[k];
        EXPECT_EQ(h->Cursor, cursors[k]) << k;
        EXPECT_EQ(h->Color, clBlack) << k;
        EXPECT_EQ(h->Parent, Panel) << k;
        EXPECT_FALSE(h->Visible) << k;
        EXPECT_EQ(h->GlyphBox.Left, 0) << k;
        // Creation first asks for 100 by 100; a width equal to the glyph box shows that shaping
        // has cut the window down to its glyph.
        EXPECT_EQ(h->Width, h->GlyphBox.Width()) << k;
        // Out of sight above the panel.
        EXPECT_LT(h->Top + h->Height, 0) << k;
    }
}

// Each handle's glyph, read back from its window's region: an arrow head is
// a right-angled triangle whose right angle points out of the box, so the
// quadrants of the window that it leaves mostly empty show where it points;
// an edge handle is turned by 45 degrees, which makes its window twice as
// long along the edge as across it. Each starts out of sight, centred on its
// own spot of the row 200 pixels above the panel.
TEST_F(CurveTest, EachHandleHasItsGlyphTurnedToPointOutwardAndItsStartingCentre)
{
    _Curve* c = Keep(new _Curve(Panel, BYTE(0)));
    enum Shape { Square, Wide, Tall };
    struct Case {
        const char* Points;
        const char* EmptyQuadrants; // top-left, top-right, bottom-left, bottom-right
        Shape Box;
        // The row starts 100 pixels right of the panel's origin and each handle adds its own
        // offset: handle 0 is at 100 + 20 = 120. The offsets do not follow the handle numbers, so
        // handle 7 at 220 stands before handle 5 at 240.
        int CentreX;
    };
    const Case cases[9] = {
        { "up", "TL TR", Wide, 120 },
        { "down", "BL BR", Wide, 140 },
        { "left", "TL BL", Tall, 160 },
        { "right", "TR BR", Tall, 180 },
        { "up and left", "BR", Square, 200 },
        { "up and right", "BL", Square, 240 },
        { "down and left", "TR", Square, 260 },
        { "down and right", "TL", Square, 220 },
        { "nowhere", "TL TR BL BR", Square, 280 },
    };
    for (int k = 0; k < 9; ++k) {
        const Case& want = cases[k];
        TPointerForm* h = c->Handles[k];
        const int w = h->GlyphBox.Width(), ht = h->GlyphBox.Height();
        // GetWindowRgn copies into a region that must already exist, so an empty one is made
        // first. The result ERROR would mean that the window has no region at all.
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        ASSERT_NE(GetWindowRgn(h->Handle, rgn), ERROR) << k;
        std::string empty;
        const char* names[4] = { "TL", "TR", "BL", "BR" };
        // Bit 0 of q selects the right half and bit 1 the lower half, which gives the order of the
        // names: TL, TR, BL, BR.
        for (int q = 0; q < 4; ++q) {
            const int x0 = q % 2 ? w / 2 : 0, y0 = q / 2 ? ht / 2 : 0;
            int in = 0, all = 0;
            for (int y = y0; y < y0 + ht / 2; ++y)
                for (int x = x0; x < x0 + w / 2; ++x, ++all)
                    in += PtInRegion(rgn, x, y) ? 1 : 0;
            // A corner arrow fills its quadrants by about 100, 50, 50 and 0 per cent, an edge
            // arrow by 25 per cent on the side of its tip and 75 on the other. A limit of 35 per
            // cent separates the 25 from the 50, so only the quadrants that tell the direction are
            // listed.
            if (in < all * 35 / 100)
                empty += (empty.empty() ? "" : " ") + std::string(names[q]);
        }
        // The circled dot: a ring, empty in every quadrant, with a dot in
        // the middle.
        if (k == 8) {
            EXPECT_TRUE(PtInRegion(rgn, w / 2, ht / 2)) << "no dot in the circle";
        }
        DeleteObject(rgn);
        EXPECT_EQ(empty, want.EmptyQuadrants) << "handle " << k << " should point " << want.Points;
        switch (want.Box) {
        case Wide:
            // Wide means more than one and a half times as wide as high. The expected ratio is
            // about 2, which leaves room for the rounding of a small glyph; Tall is the same test
            // with the sides exchanged.
            EXPECT_GT(w * 2, ht * 3) << "handle " << k << " is " << w << "x" << ht;
            break;
        case Tall:
            EXPECT_GT(ht * 2, w * 3) << "handle " << k << " is " << w << "x" << ht;
            break;
        case Square:
            EXPECT_LT(std::abs(w - ht), 4) << "handle " << k << " is " << w << "x" << ht;
            break;
        }
        // Halves in floating point and then drops the fraction: a window 25 wide centred on 120
        // starts at 107.5, so at 107. CentreOnPoint halves in whole numbers and would give 108, so
        // the two must not be exchanged.
        EXPECT_EQ(h->Left, int(want.CentreX - w * 0.5)) << k;
        EXPECT_EQ(h->Top, int(-200 - ht * 0.5)) << k;
    }
}

// The panel's children, read from the top: a window shaped comes to the
// top; showing the point windows brings them up in list order, the last
// point's on top; laying out the handles puts them above the point windows.
TEST_F(CurveTest, WindowsComeToTheTopWhenShapedShownAndLaidOut)
{
    _Curve* c = Keep(new _Curve(Panel, 2, true));
    // The child list runs from the bottom to the top, so its last n entries are the topmost
    // windows. Limiting n to the size keeps the start of the range inside the list.
    auto topmost = [&](std::size_t n) {
        const std::vector<HWND> all = platform::ChildWindows(Panel->Handle);
        return std::vector<HWND>(all.end() - std::min(n, all.size()), all.end());
    };
    auto points = [&] {
        std::vector<HWND> v;
        for (int i = 0; i < c->PointCount; ++i)
            v.push_back(c->PointWindow(i)->Handle);
        return v;
    };
    auto handles = [&] {
        std::vector<HWND> v;
        for (TPointerForm* h : c->Handles)
            v.push_back(h->Handle);
        return v;
    };
    // Top is a function because it is evaluated after Do has run. The steps share one curve and
    // build on each other, so their order matters.
    struct Step {
        const char* What;
        std::function<void()> Do;
        std::function<std::vector<HWND>()> Top;
    };
    const Step steps[] = {
        { "a shaped window comes to the top",
            [&] {
                TPointerForm* w = c->PointWindow(2);
                w->GlyphBox = ShapeWindow(w->Handle, GlyphRegion(w->Font, "◆"), TPoint(50, 50), 0, 1, 1);
            },
            [&] { return std::vector<HWND> { c->PointWindow(2)->Handle }; } },
        { "shown point windows stand in list order, the last point on top", [&] { c->ShowPointWindows(true); }, points },
        { "laid-out handles stand above the point windows, in handle order",
            [&] {
                // LayoutHandles returns at once while the handles are hidden, so they have to be
                // shown before the box is laid out.
                c->ShowHandles(true);
                c->Box = TRect(10, 10, 200, 150);
                c->LayoutHandles();
            },
            handles },
    };
    // Before the first step a different window must be on top; otherwise that step would pass
    // without having raised anything.
    ASSERT_NE(topmost(1), std::vector<HWND> { c->PointWindow(2)->Handle }) << "the handles were made last";
    for (const Step& step : steps) {
        step.Do();
        const std::vector<HWND> want = step.Top();
        EXPECT_EQ(topmost(want.size()), want) << step.What;
    }
}

TEST_F(CurveTest, LayoutPutsEachHandleCornerOnItsPointOfTheBox)
{
    _Curve* c = Keep(new _Curve(Panel, BYTE(0)));
    c->ShowHandles(true);
    struct Case {
        TRect Box;
        std::array<TPoint, 9> At;
    };
    // In the first case the middle is -5 + 130 / 2 = 60 across and -20 + 335 / 2 = 147 down, with
    // the odd half dropped. In the second, right is smaller than left, and 100 - 4 = 96 and 10 - 4
    // = 6 show that the halving is done on the signed difference.
    const Case cases[] = {
        { TRect(-5, -20, 125, 315),
            { { { 60, -20 }, { 60, 315 }, { -5, 147 }, { 125, 147 }, { -5, -20 }, { 125, -20 }, { -5, 315 }, { 125, 315 },
                { 60, 147 } } } },
        // Inside out: the halving truncates toward zero (-9 / 2 is -4).
        { TRect(100, 10, 91, 1),
            { { { 96, 10 }, { 96, 1 }, { 100, 6 }, { 91, 6 }, { 100, 10 }, { 91, 10 }, { 100, 1 }, { 91, 1 }, { 96, 6 } } } },
    };
    for (const Case& k : cases) {
        c->Box = k.Box;
        c->LayoutHandles();
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(TPoint(c->Handles[i]->Left, c->Handles[i]->Top), k.At[i]) << "handle " << i;
            EXPECT_TRUE(c->Handles[i]->Visible) << i;
        }
    }
}

TEST_F(CurveTest, HiddenHandlesStayPutWhenTheBoxChanges)
{
    _Curve* c = Keep(new _Curve(Panel, BYTE(0)));
    c->ShowHandles(true);
    c->Box = TRect(10, 10, 50, 50);
    c->LayoutHandles();
    c->ShowHandles(false);
    c->Box = TRect(100, 100, 200, 200);
    c->LayoutHandles();
    // SetPoint computes a new box and calls LayoutHandles itself, the second way in which hidden
    // handles could be moved by mistake.
    c->SetPoint(0, TPoint(150, 30));
    for (int i = 0; i < 9; ++i) {
        // The handles must still stand on the first box, (10, 10, 50, 50), the last one laid out
        // while they were visible.
        EXPECT_EQ(TPoint(c->Handles[i]->Left, c->Handles[i]->Top), Places(TRect(10, 10, 50, 50))[i]) << i;
        EXPECT_FALSE(c->Handles[i]->Visible) << i;
    }
    EXPECT_FALSE(c->HandlesShown);
}

TEST_F(CurveTest, HandleIndexOfKnowsOnlyItsOwnHandles)
{
    // Two curves on the same panel have handles with equal numbers but different windows, so the
    // lookup has to compare window handles. DragHandle depends on the -1 for strangers to ignore
    // them.
    _Curve* a = Keep(new _Curve(Panel, BYTE(0)));
    _Curve* b = Keep(new _Curve(Panel, BYTE(0)));
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(a->HandleIndexOf(a->Handles[k]->Handle), k);
        EXPECT_EQ(a->HandleIndexOf(b->Handles[k]->Handle), -1) << k;
    }
    EXPECT_EQ(a->HandleIndexOf(a->PointWindow(0)->Handle), -1);
    EXPECT_EQ(a->HandleIndexOf(Panel->Handle), -1);
}

// ----- extents and box --------------------------------------------------------

std::vector<std::string> Texts(TStringList* list)
{
    // Reads the keys in the order the last sort left them, which makes both the text form and the
    // numeric sorting visible.
    std::vector<std::string> out;
    for (int i = 0; i < list->Count; ++i)
        out.push_back(list->Strings[i]);
    return out;
}

TEST_F(CurveTest, SetPointKeysSortsAndWidensTheBox)
{
    // In the worked example x 10, 110 and 60 become 1010, 1110 and 1060, padded to five digits and
    // sorted. The box takes the smallest and largest values and widens them by the margin of 15:
    // 10 - 15 = -5 on the left and 110 + 15 = 125 on the right.
    struct Case {
        const char* What;
        std::vector<TPoint> Points;
        std::vector<std::string> XKeys, YKeys;
        TRect Box;
    };
    // A key is the coordinate plus 1000, so -1000 gives 00000 and 98999 gives 99999. Below that
    // the sign takes one of the five places, as in -0500; above it a sixth digit appears, and
    // 100000 would sort before 99999 as text. The last case gives 2147483648, one more than an int
    // can hold.
    const Case cases[] = {
        { "worked example", { { 10, 20 }, { 110, -5 }, { 60, 300 } }, { "01010", "01060", "01110" }, { "00995", "01020", "01300" },
            TRect(-5, -20, 125, 315) },
        { "equal points", { { 7, 9 }, { 7, 9 }, { 7, 9 } }, { "01007", "01007", "01007" }, { "01009", "01009", "01009" },
            TRect(-8, -6, 22, 24) },
        { "range ends", { { -1000, 98999 }, { 98999, -1000 }, { 0, 0 } }, { "00000", "01000", "99999" }, { "00000", "01000", "99999" },
            TRect(-1015, -1015, 99014, 99014) },
        // Outside the five-digit range the keys keep their form but the
        // corners are still the true extremes.
        { "out of range", { { -1500, 99000 }, { -1001, 98999 }, { 99000, -1500 } }, { "-0500", "-0001", "100000" },
            { "-0500", "99999", "100000" }, TRect(-1515, -1515, 99015, 99015) },
        { "top of the integer range", { { 2147482648, 0 }, { 5, 0 }, { 7, 0 } }, { "01005", "01007", "2147483648" },
            { "01000", "01000", "01000" }, TRect(-10, -15, 2147482663, 15) },
    };
    for (const Case& k : cases) {
        _Curve* c = Keep(new _Curve(Panel, 1, true));
        // Points not yet set still lie at the origin during the first calls. Each call computes
        // the box from all points again, so after the third nothing of that is left.
        for (int i = 0; i < 3; ++i)
            c->SetPoint(i, k.Points[i]);
        EXPECT_EQ(Texts(c->XKeys), k.XKeys) << k.What;
        EXPECT_EQ(Texts(c->YKeys), k.YKeys) << k.What;
        EXPECT_EQ(c->Box, k.Box) << k.What;
        // SetPoint changes the live box only; the saved one waits for Snapshot.
        EXPECT_EQ(c->SavedBox, TRect(0, 0, 0, 0)) << k.What;
    }
}

TEST_F(CurveTest, TheBoxFollowsAnExtremePointOutAndBackIn)
{
    _Curve* c = Keep(new _Curve(Panel, BYTE(0)));
    c->ShowHandles(true);
    c->SetPoint(0, TPoint(10, 10));
    c->SetPoint(1, TPoint(50, 40));
    EXPECT_EQ(c->Box, TRect(-5, -5, 65, 55));
    c->SetPoint(1, TPoint(200, 40));
    EXPECT_EQ(c->Box, TRect(-5, -5, 215, 55));
    // Pulling the extreme point in must shrink the box: the right edge goes from 215 back to 20 +
    // 15 = 35. A box that was merely enlarged to take in each new point would stay at 215.
    c->SetPoint(1, TPoint(20, 30));
    EXPECT_EQ(c->Box, TRect(-5, -5, 35, 45));
    // Shown handles follow every change.
    EXPECT_EQ(TPoint(c->Handles[7]->Left, c->Handles[7]->Top), TPoint(35, 45));
}

TEST_F(CurveTest, ExtentsOfOnePointAndOfATurnedSquare)
{
    _Curve* c = Keep(new _Curve(Panel, BYTE(0)));
    const TPoint one[] = { { -3, 8 } };
    TPoint maxCorner, minCorner;
    // With a single point the first and the last sorted key are the same, so both corners are that
    // point, and no margin is added at this level.
    c->ComputeExtents(one, 1, maxCorner, minCorner);
    EXPECT_EQ(maxCorner, TPoint(-3, 8));
    EXPECT_EQ(minCorner, TPoint(-3, 8));

    // None of the four points lies on a corner of the result: the left edge comes from one point
    // and the top edge from another. The two equal x values of 50 must both stay in the key list.
    const TPoint diamond[] = { { 50, 0 }, { 100, 50 }, { 50, 100 }, { 0, 50 } };
    EXPECT_EQ(c->QuadExtents(diamond), TRect(0, 0, 100, 100));
    EXPECT_EQ(Texts(c->XKeys), (std::vector<std::string> { "01000", "01050", "01050", "01100" }));
}

// ----- handle drags -----------------------------------------------------------

// A curve whose saved box is S = (100, 100, 200, 200), with the handles laid
// out on it and a snapshot taken, as at a press on a handle.
class DragHandleTest : public CurveTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, because Line needs the panel it creates.
        CurveTest::SetUp();
        C = Line(TPoint(150, 150), TPoint(110, 100));
        Arm(TRect(100, 100, 200, 200));
    }
    void Arm(TRect s)
    {
        // The order matters: layout does nothing while the handles are hidden, and the snapshot
        // must come after it, since a drag adds the mouse movement to the saved place of the
        // handle. With the right handle saved at 200, a movement of 20 puts the edge at 220.
        C->ShowHandles(true);
        C->Box = s;
        C->LayoutHandles();
        C->Snapshot();
    }
    // Only the difference between the two positions counts, so (500, 400) is arbitrary. dx and dy
    // are the whole distance from the press, not the distance from the previous step.
    void Step(int handle, int dx, int dy) { C->DragHandle(C->Handles[handle]->Handle, TPoint(500 + dx, 400 + dy), TPoint(500, 400)); }

    _Curve* C = nullptr;
};

TEST_F(DragHandleTest, StepsStretchAndTurnFromTheSnapshot)
{
    using Quad = std::array<TPoint, 4>;
    // Moves are applied one after another without a new snapshot, so 20 followed by 40 leaves the
    // right edge at 240, not 260. An empty Turned means that the step must leave Quad alone.
    struct Case {
        const char* What;
        int Handle;
        std::vector<TPoint> Moves;
        TRect Box;
        TPoint P0, P1;
        std::optional<Quad> Turned;
    };
    // In the second right-edge step the scale is the previous width over the saved one, 120 / 100.
    // The point 50 from the left scales to 60 and is placed from the moving edge: 60 + 240 - 140 =
    // 160. For the centre handle an exact quarter turn would take (110, 100) to (100, 190); the
    // expected (99, 189) also pins how the rotation rounds.
    const Case cases[] = {
        { "right edge, first step", 3, { { 20, 0 } }, TRect(100, 100, 220, 200), { 150, 150 }, { 110, 100 }, {} },
        // 120 / 100 in single precision is 1.20000005: the point lands where
        // the previous step's box puts it.
        { "right edge, second step", 3, { { 20, 0 }, { 40, 0 } }, TRect(100, 100, 240, 200), { 160, 150 }, { 112, 100 }, {} },
        { "top edge, first step", 0, { { 0, 30 } }, TRect(100, 130, 200, 200), { 150, 180 }, { 110, 130 }, {} },
        // 0.7 in single precision is 0.699999988: 50 scales to 34, not 35.
        { "top edge, second step", 0, { { 0, 30 }, { 0, 31 } }, TRect(100, 131, 200, 200), { 150, 165 }, { 110, 131 }, {} },
        { "bottom-left corner", 6, { { -10, 20 } }, TRect(90, 100, 200, 220), { 140, 150 }, { 100, 100 }, {} },
        // Every stretch handle moved both ways: each moves only its own edges.
        { "bottom edge", 1, { { 20, 30 } }, TRect(100, 100, 200, 230), { 150, 150 }, { 110, 100 }, {} },
        { "left edge", 2, { { 20, 30 } }, TRect(120, 100, 200, 200), { 170, 150 }, { 130, 100 }, {} },
        { "right edge", 3, { { 20, 30 } }, TRect(100, 100, 220, 200), { 150, 150 }, { 110, 100 }, {} },
        { "top edge", 0, { { 20, 30 } }, TRect(100, 130, 200, 200), { 150, 180 }, { 110, 130 }, {} },
        { "top-left corner", 4, { { 20, 30 } }, TRect(120, 130, 200, 200), { 170, 180 }, { 130, 130 }, {} },
        { "top-right corner", 5, { { 20, 30 } }, TRect(100, 130, 220, 200), { 150, 180 }, { 110, 130 }, {} },
        { "bottom-right corner", 7, { { 20, 30 } }, TRect(100, 100, 220, 230), { 150, 150 }, { 110, 100 }, {} },
        // Second step: 80 / 100 and 70 / 100 in single precision scale 50 to
        // 40 and 34.
        { "top-left corner, second step", 4, { { 20, 30 }, { 40, 50 } }, TRect(140, 150, 200, 200), { 180, 184 }, { 148, 150 }, {} },
        { "centre, 90 to the right", 8, { { 90, 37 } }, TRect(99, 99, 200, 200), { 150, 150 }, { 99, 189 },
            Quad { { { 99, 199 }, { 100, 99 }, { 200, 100 }, { 199, 200 } } } },
        { "centre, 90 to the left", 8, { { -90, 0 } }, TRect(99, 99, 200, 200), { 150, 150 }, { 199, 109 },
            Quad { { { 199, 99 }, { 200, 199 }, { 100, 200 }, { 99, 100 } } } },
        { "centre, straight down", 8, { { 60, 0 }, { 0, 25 } }, TRect(100, 100, 200, 200), { 150, 150 }, { 110, 100 },
            Quad { { { 100, 100 }, { 200, 100 }, { 200, 200 }, { 100, 200 } } } },
    };
    for (const Case& k : cases) {
        // The previous case has moved the points, so they are put back before Arm takes its
        // snapshot of them.
        C->Points[0] = TPoint(150, 150);
        C->Points[1] = TPoint(110, 100);
        // Marks the corners with a value that no turn in the table produces, so any write to Quad
        // by a stretch handle can be seen.
        for (TPoint& q : C->Quad)
            q = TPoint(-1, -1);
        Arm(TRect(100, 100, 200, 200));
        // Compared after the steps: a drag runs for every mouse movement, so even one object left
        // behind per step would add up quickly.
        const test::Counts before = test::Counts::Now();
        for (TPoint m : k.Moves)
            Step(k.Handle, m.x, m.y);
        EXPECT_EQ(C->ActiveHandle, k.Handle) << k.What;
        EXPECT_EQ(C->Box, k.Box) << k.What;
        EXPECT_EQ(C->Points[0], k.P0) << k.What;
        EXPECT_EQ(C->Points[1], k.P1) << k.What;
        const Quad quad { C->Quad[0], C->Quad[1], C->Quad[2], C->Quad[3] };
        EXPECT_EQ(quad, k.Turned.value_or(Quad { { { -1, -1 }, { -1, -1 }, { -1, -1 }, { -1, -1 } } })) << k.What;
        // The snapshot is never written by a step.
        EXPECT_EQ(C->SavedBox, TRect(100, 100, 200, 200)) << k.What;
        // Later steps start again from these saved values. The case that turns by 60 and then by 0
        // relies on it to arrive back at the original points exactly.
        EXPECT_EQ(C->SavedPoints[1], TPoint(110, 100)) << k.What;
        // Every point window is centred on its point, every handle on the box.
        for (int i = 0; i < 2; ++i) {
            TPointerForm* w = C->PointWindow(i);
            EXPECT_EQ(w->Left, C->Points[i].x - w->GlyphBox.Width() / 2) << k.What;
            EXPECT_EQ(w->Top, C->Points[i].y - w->GlyphBox.Height() / 2) << k.What;
        }
        for (int h = 0; h < 9; ++h)
            EXPECT_EQ(TPoint(C->Handles[h]->Left, C->Handles[h]->Top), Places(k.Box)[h]) << k.What << ", handle " << h;
        EXPECT_EQ(test::Counts::Now(), before) << k.What;
    }
}

TEST_F(DragHandleTest, PointWindowIsCentredByIntegerHalving)
{
    // The point is set before Arm because the drag works from the snapshot. A movement with dx 0
    // turns by nothing, so the point stays at (100, 130) and only its window is centred again.
    C->Points[0] = TPoint(100, 130);
    Arm(TRect(100, 100, 200, 200));
    // An odd size makes the rounding visible: 25 / 2 is 12, so the window goes to 100 - 12 = 88
    // and 130 - 12 = 118.
    C->PointWindow(0)->GlyphBox = TRect(0, 0, 25, 25);
    Step(8, 0, 10);
    EXPECT_EQ(C->PointWindow(0)->Left, 88);
    EXPECT_EQ(C->PointWindow(0)->Top, 118);
}

TEST_F(DragHandleTest, AWindowThatIsNoHandleChangesOnlyTheActiveHandle)
{
    _Curve* other = Keep(new _Curve(Panel, BYTE(0)));
    // One window of each sort that could be mistaken for a handle: the curve's own point window,
    // the same-numbered handle of another curve, and the panel.
    const HWND strangers[] = { C->PointWindow(0)->Handle, other->Handles[3]->Handle, Panel->Handle };
    for (HWND w : strangers) {
        // A real step first makes handle 3 active, so the change to 255 is seen for each stranger.
        Step(3, 20, 0);
        const TRect box = C->Box;
        const TPoint p = C->Points[0];
        const int left = C->PointWindow(0)->Left, handle = C->Handles[3]->Left;
        // Moves by 100 pixels, which would change the box and the points clearly if the window
        // were accepted.
        C->DragHandle(w, TPoint(600, 400), TPoint(500, 400));
        EXPECT_EQ(C->ActiveHandle, 255);
        EXPECT_EQ(C->Box, box);
        EXPECT_EQ(C->Points[0], p);
        EXPECT_EQ(C->PointWindow(0)->Left, left);
        EXPECT_EQ(C->Handles[3]->Left, handle);
    }
}

TEST_F(DragHandleTest, AnEmptySavedExtentLeavesThatAxisUnscaled)
{
    // An edge dragged exactly onto the opposite one: no width, no height.
    C->Points[0] = TPoint(100, 100);
    C->Points[1] = TPoint(100, 100);
    Arm(TRect(100, 100, 100, 100));
    // The first step still finds the box equal to the snapshot. Only in the second does a current
    // width of 10 meet a saved width of 0, the division that must be replaced by a factor of 1.
    Step(7, 10, 20);
    Step(7, 30, 40);
    EXPECT_EQ(C->Box, TRect(100, 100, 130, 140));
    EXPECT_EQ(C->Points[0], TPoint(100, 100));

    C->Points[0] = TPoint(100, 150);
    // Here only the width is empty. The height is still scaled, by 90 / 100 in the second step, so
    // the two axes have to be handled separately; x must stay at 100.
    Arm(TRect(100, 100, 100, 200));
    Step(0, 0, 10);
    Step(0, 0, 20);
    EXPECT_EQ(C->Points[0].x, 100);
    EXPECT_EQ(C->Box, TRect(100, 120, 100, 200));
}

TEST_F(CurveTest, RunawayStretchRoundsSaturateAndEveryDrawStaysBounded)
{
    // A one-segment chain stretched from its right edge, round after round:
    // squeezed to 40 pixels, then pulled out to x 657 and 658, which
    // multiplies its spread by about 14 a round until it meets the edge of
    // the coordinate range.
    _Curve* c = Keep(new _Curve(Panel, 1, true));
    const TPoint start[3] = { { 200, 300 }, { 300, 100 }, { 100, 300 } };
    for (int i = 0; i < 3; ++i)
        c->SetPoint(i, start[i]);
    c->ShowHandles(true);
    // ShowHandles does not place the handles, and the first Snapshot below needs their real
    // places.
    c->LayoutHandles();
    // Drags the right edge to the given x. The press is taken at the handle's saved place, so the
    // saved place plus the movement is x itself. The work counters are cleared just before the
    // draw, which limits them to that one draw.
    auto stepTo = [&](long long x) {
        // The press lands on the handle's own corner.
        const LONG down = c->Handles[3]->SavedLeft;
        c->DragHandle(c->Handles[3]->Handle, TPoint(static_cast<LONG>(x), 400), TPoint(down, 400));
        platform::detail::Counters() = {};
        c->Draw();
        const platform::detail::RasterCounters work = platform::detail::Counters();
        for (int i = 0; i < c->PointCount; ++i) {
            ASSERT_LE(std::abs(static_cast<long long>(c->Points[i].x)), CoordinateLimit);
            ASSERT_LE(std::abs(static_cast<long long>(c->Points[i].y)), CoordinateLimit);
        }
        // Both surfaces, the frame and the flattening: a few times the
        // panel's pixels at most, however far the points lie.
        EXPECT_LE(work.pixelsWalked, 40000u);
        EXPECT_LE(work.flatPoints, 20000u);
    };
    long long widest = 0;
    for (int round = 0; round < 50; ++round) {
        // The first step squeezes only the box, to 40 pixels, while the points stay where they
        // are. After the new snapshot the step to 657 still scales by 1, and the step to 658
        // scales by the width that 657 left: in the first round (657 - 85) / 40, about 14.
        c->Snapshot();
        stepTo(static_cast<long long>(c->Box.Left) + 40);
        c->Snapshot();
        stepTo(657);
        stepTo(658);
        // A press on the line sets every point again: the box is then the
        // points' extent widened by the margin.
        c->Snapshot();
        // Sets the points to the values they already have. This moves nothing but makes SetPoint
        // compute the box from the points, which the stretch had left out of step with them.
        for (int i = 0; i < c->PointCount; ++i)
            c->SetPoint(i, c->GetSavedPoint(i));
        // Finds the extremes by plain comparison, independently of the sorted text keys, to check
        // the box at very large coordinates.
        LONG l = c->Points[0].x, r = l, t = c->Points[0].y, b = t;
        for (int i = 0; i < c->PointCount; ++i) {
            l = std::min(l, c->Points[i].x);
            r = std::max(r, c->Points[i].x);
            t = std::min(t, c->Points[i].y);
            b = std::max(b, c->Points[i].y);
        }
        ASSERT_EQ(c->Box, TRect(l - 15, t - 15, r + 15, b + 15)) << "round " << round;
        widest = std::max(widest, static_cast<long long>(r) - l);
    }
    // Makes sure that the points really spread far enough; if the stretching had stayed small, the
    // limits checked above would have proved nothing.
    EXPECT_GT(widest, 100000000) << "the rounds did run away";
}

} // namespace
