// The panel's view: presses and drags through a zoomed and scrolled view
// act in the drawing's pixels, the keys and the wheel move the view, and
// coming back home gives back the designed window exactly.

#include "app/View.h"
#include "session/Session.h"

#include "app/Unit1.h"
#include "curve/uCurve.h"
#include "editor/uDravel.h"
#include "handles/uPointerForm.h"
#include "platform/testing.h"
#include "tests/RealInput.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <unistd.h>
#include <vector>

// A curve as a failure names it.
void PrintTo(const TCurveRecord& r, std::ostream* out)
{
    *out << "kind " << int(r.Kind);
    for (const TPoint& p : r.Points)
        *out << " (" << p.x << "," << p.y << ")";
}

namespace {

const std::vector<TCurveRecord> OneLine = {
    { 0, { TPoint(40, 60), TPoint(120, 100) } },
};

// A main form on one back end, with real input; the back end goes back to
// the usual one when it is gone.
struct ViewWindow {
    explicit ViewWindow(platform::WindowBackEnd windows)
    {
        test::MessageBoxes.clear();
        platform::SetWindowBackEnd(windows);
        Form = new TForm1(Application);
        Input = std::make_unique<test::RealInput>(Form);
        Form->Session->LoadRecords(OneLine);
        Input->Settle();
    }
    ~ViewWindow()
    {
        Input.reset();
        DestroyComponent(Form);
        Application->OnMessage = nullptr;
        platform::SetWindowBackEnd(platform::WindowBackEnd::Composited);
        EXPECT_TRUE(test::MessageBoxes.empty());
    }
    // The screen position of a pixel of the panel (its screen pixels).
    TPoint OnScreen(TPoint panel) const
    {
        ClientToScreen(Form->Panel1->Handle, &panel);
        return panel;
    }
    TViewMap View() const { return Form->View->View(); }
    // A press at a pixel of the panel, a move by Delta screen pixels and
    // the release; returns the move in the drawing's pixels. The move comes
    // in two steps, lower and then there, as a handle's stretch takes the
    // box of the step before (and a step within the same drawing pixel is
    // no step).
    TPoint Drag(TPoint panel, TPoint delta)
    {
        const TPoint to(panel.x + delta.x, panel.y + delta.y);
        Input->Press(OnScreen(panel));
        Input->Move(OnScreen(TPoint(to.x, to.y + 8)));
        Input->Move(OnScreen(to));
        Input->Release(OnScreen(to));
        Input->Settle();
        const TPoint a = View().ToDrawing(panel), b = View().ToDrawing(to);
        return TPoint(b.x - a.x, b.y - a.y);
    }
    // A pixel of the panel inside the handle's glyph, where the view shows it.
    TPoint InsideHandle(int index) const
    {
        TPointerForm* h = Editor->CurveAt(0)->Handles[index];
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        GetWindowRgn(h->Handle, rgn);
        TRect box;
        GetRgnBox(rgn, &box);
        TPoint inside((box.Left + box.Right) / 2, (box.Top + box.Bottom) / 2);
        for (int y = box.Top; y < box.Bottom && !PtInRegion(rgn, inside.x, inside.y); ++y)
            for (int x = box.Left; x < box.Right; ++x)
                if (PtInRegion(rgn, x, y) && PtInRegion(rgn, x + 1, y) && PtInRegion(rgn, x, y + 1)) {
                    inside = TPoint(x, y);
                    break;
                }
        DeleteObject(rgn);
        // A handle stands with its top-left corner where its place is shown.
        const TPoint corner = View().ToScreen(TPoint(h->Left, h->Top));
        return TPoint(corner.x + inside.x, corner.y + inside.y);
    }

    TForm1* Form = nullptr;
    std::unique_ptr<test::RealInput> Input;
};

TPoint Plus(TPoint a, TPoint b) { return TPoint(a.x + b.x, a.y + b.y); }

// A pixel of the first curve's line a quarter of the way along, away from
// its windows, as its hit bitmap has it.
TPoint OnLine()
{
    const std::vector<TPoint> p = Editor->Records()[0].Points;
    const TPoint near(p[0].x + (p[1].x - p[0].x) / 4, p[0].y + (p[1].y - p[0].y) / 4);
    TCanvas* hit = Editor->CurveAt(0)->HitBitmap->Canvas;
    for (int r = 0; r < 4; ++r)
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
                if (hit->Pixels[near.x + dx][near.y + dy] == clLime)
                    return TPoint(near.x + dx, near.y + dy);
    ADD_FAILURE() << "no pixel of the line near " << near.x << "," << near.y;
    return near;
}

// Selecting and dragging the line, stretching it by its right handle and
// dragging its end point's window: at each view, on both back ends, each
// gesture changes the curve as the same gesture over the same drawing
// pixels does at home.
TEST(PanelView, PressesAndDragsActInTheDrawingsPixelsAtEveryZoom)
{
    const TViewMap views[] = { TViewMap(4, 0, 0), TViewMap(4, 100, 60), TViewMap(0.25, 0, 0), TViewMap(0.25, -40, -30) };
    for (platform::WindowBackEnd windows : { platform::WindowBackEnd::Composited, platform::WindowBackEnd::QtWidgets })
        for (const TViewMap& view : views) {
            SCOPED_TRACE(testing::Message() << "scale " << view.Scale() << " scroll " << view.ScrollX() << "," << view.ScrollY()
                                            << (windows == platform::WindowBackEnd::QtWidgets ? " on widgets" : ""));
            TPoint lineMove, end, handleMove, lineAgain;
            std::vector<TCurveRecord> stretched, moved;
            {
                ViewWindow w(windows);
                ASSERT_TRUE(w.Input->Ready());
                w.Form->View->Set(view);
                ASSERT_EQ(w.View(), view);
                // A press on the line's pixel selects the curve.
                lineMove = w.Drag(view.ToScreen(TPoint(80, 80)), TPoint(8, 4));
                _Curve* c = Editor->CurveAt(0);
                EXPECT_TRUE(c->HandlesShown);
                EXPECT_EQ(Editor->Records()[0].Points,
                    (std::vector<TPoint> { Plus(TPoint(40, 60), lineMove), Plus(TPoint(120, 100), lineMove) }));
                EXPECT_NE(lineMove, TPoint(0, 0));
                // The right handle stretches the curve.
                const std::vector<TCurveRecord> before = Editor->Records();
                handleMove = w.Drag(w.InsideHandle(3), TPoint(40, 0));
                stretched = Editor->Records();
                EXPECT_NE(stretched, before);
                // A press on the line shows the point windows again. The end
                // point's window is centred where the view shows the point,
                // and the point goes to the drawing's pixel under the pointer.
                lineAgain = OnLine();
                w.Drag(view.ToScreen(lineAgain), TPoint(0, 0));
                EXPECT_EQ(Editor->Records(), stretched);
                end = Editor->Records()[0].Points[1];
                const TPoint to = Plus(view.ToScreen(end), TPoint(8, 8));
                w.Drag(view.ToScreen(end), TPoint(8, 8));
                moved = Editor->Records();
                EXPECT_EQ(moved[0].Points[1], view.ToDrawing(to));
                EXPECT_NE(moved[0].Points[1], end);
                // The view changes nothing of the drawing's state.
                EXPECT_EQ(w.Form->Session->History.Done.size(), 3u);
            }
            // The same gestures at home, moved by the drawing's pixels.
            ViewWindow home(windows);
            ASSERT_TRUE(home.Input->Ready());
            home.Drag(TPoint(80, 80), lineMove);
            home.Drag(home.InsideHandle(3), handleMove);
            EXPECT_EQ(Editor->Records(), stretched);
            home.Drag(lineAgain, TPoint(0, 0));
            home.Drag(end, TPoint(moved[0].Points[1].x - end.x, moved[0].Points[1].y - end.y));
            EXPECT_EQ(Editor->Records(), moved);
        }
}

// Ctrl+= and the wheel with Ctrl zoom in, Ctrl+Minus out, the wheel
// scrolls; the title names the zoom, nothing is recorded or marked as
// changed, and Ctrl+0 gives back the screen of the start, pixel for pixel.
TEST(PanelView, KeysAndTheWheelMoveTheViewAndCtrlZeroGivesBackTheStart)
{
    for (platform::WindowBackEnd windows : { platform::WindowBackEnd::Composited, platform::WindowBackEnd::QtWidgets }) {
        ViewWindow w(windows);
        ASSERT_TRUE(w.Input->Ready());
        // The curve selected, so that its windows show as well.
        w.Drag(TPoint(80, 80), TPoint(0, 0));
        int width = 0, height = 0;
        const std::vector<TColor> start = w.Input->Presented(width, height);
        const std::string title = w.Form->Caption;
        const std::size_t steps = w.Form->Session->History.Done.size();
        // Where the scroll bars show over the panel's edges once it is away
        // from home.
        const TPoint edges[] = { TPoint(w.Form->Panel1->ClientWidth - 3, 5), TPoint(5, w.Form->Panel1->ClientHeight - 3) };
        const TColor grey = w.Input->ShownPixel(w.OnScreen(edges[0]));
        EXPECT_EQ(w.Input->ShownPixel(w.OnScreen(edges[1])), grey);

        w.Input->Type("Ctrl+=");
        w.Input->Type("Ctrl+=");
        EXPECT_NEAR(w.View().Scale(), 1.5874, 1e-4);
        for (TPoint edge : edges)
            EXPECT_NE(w.Input->ShownPixel(w.OnScreen(edge)), grey) << "a scroll bar at " << edge.x << "," << edge.y;
        EXPECT_EQ(w.Form->Caption(), title + " (159%)");
        w.Input->Type("Ctrl+-");
        EXPECT_NEAR(w.View().Scale(), 1.2599, 1e-4);
        // Ctrl and the wheel zoom about the pointer: the drawing's pixel
        // under it stays there.
        const TPoint at(300, 200);
        const TPoint under = w.View().ToDrawing(at);
        auto wheel = [&](int delta, bool ctrl, bool shift) {
            w.Input->Wheel(w.Form->Panel1, at, delta, ctrl, shift);
            w.Input->Settle();
        };
        wheel(240, true, false);
        EXPECT_NEAR(w.View().Scale(), 2, 1e-9);
        EXPECT_EQ(w.View().ToDrawing(at), under);
        const TViewMap zoomed = w.View();
        wheel(-120, false, false);
        EXPECT_EQ(w.View(), zoomed.Scrolled(0, 40));
        wheel(-120, false, true);
        EXPECT_EQ(w.View(), zoomed.Scrolled(40, 40));
        w.Input->Type("Ctrl+Right");
        EXPECT_EQ(w.View(), zoomed.Scrolled(40 + w.Form->Panel1->ClientWidth / 10, 40));

        EXPECT_EQ(w.Form->Session->History.Done.size(), steps);
        EXPECT_FALSE(w.Form->Session->Modified());
        w.Input->Type("Ctrl+0");
        EXPECT_TRUE(w.View().IsHome());
        EXPECT_EQ(w.Form->Caption(), title);
        int width2 = 0, height2 = 0;
        const std::vector<TColor> back = w.Input->Presented(width2, height2);
        ASSERT_EQ(width2, width);
        ASSERT_EQ(height2, height);
        EXPECT_TRUE(back == start) << "Ctrl+0 gives back the screen of the start";
    }
}

// 4 and Shift+1 fit the drawing in the panel with a margin, 1 goes home.
TEST(PanelView, FitShowsTheWholeDrawingAndOneGoesHome)
{
    ViewWindow w(platform::WindowBackEnd::Composited);
    ASSERT_TRUE(w.Input->Ready());
    for (const char* keys : { "4", "Shift+1" }) {
        w.Input->Type("1");
        ASSERT_TRUE(w.View().IsHome());
        w.Input->Type(keys);
        const TViewMap fit = w.View();
        EXPECT_GT(fit.Scale(), 4) << keys;
        const TPoint first = fit.ToScreen(TPoint(40, 60)), last = fit.ToScreen(TPoint(120, 100));
        EXPECT_GE(first.x, 0) << keys;
        EXPECT_GE(first.y, 0) << keys;
        EXPECT_LT(last.x, w.Form->Panel1->ClientWidth) << keys;
        EXPECT_LT(last.y, w.Form->Panel1->ClientHeight) << keys;
    }
}

// An image that would be cut off at the panel's edge opens fitted; a
// drawing file, whose coordinates are the panel's pixels, opens at home.
TEST(PanelView, AnImageTooLargeForThePanelOpensFittedAndADrawingFileAtHome)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("panel-view-test-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "large.svg") << "<svg xmlns='http://www.w3.org/2000/svg' width='3000' height='2000'>"
                                        "<line x1='100.5' y1='100.5' x2='2900.5' y2='1900.5' stroke='black'/></svg>\n";
    std::ofstream(dir / "small.svg") << "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'>"
                                        "<line x1='4.5' y1='4.5' x2='60.5' y2='60.5' stroke='black'/></svg>\n";
    {
        ViewWindow w(platform::WindowBackEnd::Composited);
        ASSERT_TRUE(w.Input->Ready());
        ASSERT_TRUE(w.Form->Session->OpenFile((dir / "large.svg").string()));
        const TViewMap fit = w.View();
        EXPECT_LT(fit.Scale(), 0.25);
        const TPoint first = fit.ToScreen(TPoint(100, 100)), last = fit.ToScreen(TPoint(2900, 1900));
        EXPECT_GE(first.x, 0);
        EXPECT_GE(first.y, 0);
        EXPECT_LT(last.x, w.Form->Panel1->ClientWidth);
        EXPECT_LT(last.y, w.Form->Panel1->ClientHeight);
        EXPECT_NE(w.Form->Caption().find("%)"), std::string::npos) << w.Form->Caption();
        // A line far beyond the panel's own size is pressed where it shows.
        const TPoint far = fit.ToScreen(TPoint(2500, 1643));
        w.Drag(far, TPoint(0, 0));
        EXPECT_TRUE(Editor->CurveAt(0)->HandlesShown);
        ASSERT_TRUE(w.Form->Session->SaveFile((dir / "large.curves").string()));
        ASSERT_TRUE(w.Form->Session->OpenFile((dir / "small.svg").string()));
        EXPECT_TRUE(w.View().IsHome()) << "an image that fits opens as it always did";
        w.Input->Type("4");
        ASSERT_FALSE(w.View().IsHome());
        ASSERT_TRUE(w.Form->Session->OpenFile((dir / "large.curves").string()));
        EXPECT_TRUE(w.View().IsHome());
        EXPECT_EQ(w.Form->Caption(), "large.curves - Form1");
    }
    fs::remove_all(dir);
}

// A PNG export saves the drawing as at home, whatever the view, which comes
// back after it.
TEST(PanelView, ThePngExportIsTheDrawingAtHomeWhateverTheView)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("panel-view-export-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        ViewWindow w(platform::WindowBackEnd::Composited);
        ASSERT_TRUE(w.Input->Ready());
        ASSERT_TRUE(w.Form->Session->ExportFile((dir / "home.png").string()));
        const TViewMap zoomed(4, 30, 20);
        w.Form->View->Set(zoomed);
        ASSERT_TRUE(w.Form->Session->ExportFile((dir / "zoomed.png").string()));
        EXPECT_EQ(w.View(), zoomed);
        int hw = 0, hh = 0, zw = 0, zh = 0;
        std::vector<unsigned> home, zoomedPixels;
        ASSERT_TRUE(test::ReadImage((dir / "home.png").string(), hw, hh, home));
        ASSERT_TRUE(test::ReadImage((dir / "zoomed.png").string(), zw, zh, zoomedPixels));
        EXPECT_EQ(zw, hw);
        EXPECT_EQ(zh, hh);
        EXPECT_TRUE(zoomedPixels == home);
    }
    fs::remove_all(dir);
}

// A middle-button drag pans the view with the pointer, which shows a hand
// meanwhile, whether it starts on the panel or on a window on it; the hook
// sees the drag too and the drawing stays as it was.
TEST(PanelView, AMiddleButtonDragPansWithAHand)
{
    for (platform::WindowBackEnd windows : { platform::WindowBackEnd::Composited, platform::WindowBackEnd::QtWidgets }) {
        ViewWindow w(windows);
        ASSERT_TRUE(w.Input->Ready());
        w.Drag(TPoint(80, 80), TPoint(0, 0));
        const std::vector<TCurveRecord> drawing = Editor->Records();
        w.Form->View->Set(TViewMap(2, 0, 0));
        void* panel = test::RealInput::WidgetOf(w.Form->Panel1);
        ASSERT_NE(panel, nullptr);
        // On the panel, then on the end point's window.
        for (int start = 0; start < 2; ++start) {
            const TViewMap before = w.View();
            const TPoint from = start == 0 ? TPoint(300, 300) : before.ToScreen(drawing[0].Points[1]);
            w.Input->MiddlePress(w.OnScreen(from));
            void* under = w.Input->WidgetAt(w.OnScreen(from));
            ASSERT_NE(under, nullptr);
            if (start == 1 && windows == platform::WindowBackEnd::QtWidgets) {
                EXPECT_NE(under, panel) << "the press is the point window's";
            }
            EXPECT_TRUE(test::RealInput::ShowsClosedHand(under));
            w.Input->Move(w.OnScreen(TPoint(from.x - 30, from.y - 20)));
            w.Input->MiddleRelease(w.OnScreen(TPoint(from.x - 30, from.y - 20)));
            w.Input->Settle();
            EXPECT_EQ(w.View(), before.Scrolled(30, 20)) << from.x << "," << from.y;
            EXPECT_FALSE(test::RealInput::ShowsClosedHand(under));
        }
        EXPECT_EQ(Editor->Records(), drawing);
    }
}

} // namespace
