// The layer saves work while a drag redraws everything: it presents only what
// changed, puts off raises that change nothing, flattens a curve once per
// change, rasterises hit bitmaps only when they are read and fills each glyph
// outline once; and it paints and hit-tests the panel's glyph windows itself
// instead of making a Qt widget of each. None of that may show: the same
// gestures through real input must leave the screen, the panel, every hit
// bitmap, every window (its place, shape and stacking) and every message the
// hook sees exactly as plain work on widgets does.

#include "editor/uDravel.h"
#include "platform/testing.h"

#include "curve/uCurve.h"
#include "handles/uPointerForm.h"
#include "tests/RealInput.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// One window as a step left it. The test compares the members one at a time, so that a failure
// names the property that differs.
struct Window {
    std::string Name;
    TRect Bounds;
    bool Visible = false;
    std::vector<char> Shape;
    bool operator==(const Window&) const = default;
};

// Everything a step may change that can be seen or read back.
struct Observed {
    std::string Step;
    std::vector<TColor> Screen;
    std::vector<COLORREF> Panel;
    // One bitmap per curve, in the order of the editor's curve list.
    std::vector<std::vector<COLORREF>> HitBitmaps;
    std::vector<Window> Windows; // bottom of the stacking first
    // Holds the hook's drag mode as a number; the test reads 1 as a point, 2 as a handle and 3 as
    // a whole curve.
    int DragMode = 0;
    // The input messages the hook saw in the step.
    std::vector<std::string> Messages;
};

// Puts an editor on a panel in a real form, plays a fixed series of gestures through real input
// and stores an Observed after each step. Two runs with different platform settings can then be
// compared entry by entry.
class Script {
public:
    Script()
    {
        Form = new TForm(nullptr);
        Form->Caption = "savings under test";
        Form->SetBounds(60, 50, 520, 420);
        Panel = new TPanel(Form);
        Panel->Parent = Form;
        Panel->Color = clMedGray;
        Panel->SetBounds(40, 30, 400, 300);
        Ed = new _Dravel(Panel);
        // Read once the editor exists, so that Hook can note each message and pass it on to the
        // handler that was in place.
        Inner = Application->OnMessage;
        Application->OnMessage = TMessageEvent(this, &Script::Hook);
        Input = std::make_unique<test::RealInput>(Form);
    }
    // Windows are named by the order in which the hook first meets them.
    void Hook(TMsg& m, bool& handled)
    {
        // Paint messages are passed on but not noted, so the runs are free to differ in when and
        // how often they paint.
        if (m.message != WM_PAINT) {
            // The number is used only if the window is new: the first window becomes 0, the second
            // 1, and a known one keeps its number. Raw handle values could differ between runs
            // that behave alike.
            const auto [at, fresh] = Names.emplace(m.hwnd, Names.size());
            (void)fresh;
            Messages.push_back(std::to_string(m.message) + " w" + std::to_string(at->second) + " " + std::to_string(m.wParam) + " "
                + std::to_string(m.lParam) + " " + std::to_string(m.pt.x) + "," + std::to_string(m.pt.y));
        }
        Inner(m, handled);
    }
    ~Script()
    {
        Input.reset();
        delete Ed;
        // The handler is bound to this object and forwards to the editor just deleted, so it is
        // taken off before deleting the form can send more messages.
        Application->OnMessage = nullptr;
        delete Form;
    }

    _Curve* Curve(int i) { return Ed->CurveAt(i); }
    TPoint Screen(TPoint client)
    {
        ClientToScreen(Panel->Handle, &client);
        return client;
    }
    TPoint Centre(TPointerForm* w)
    {
        // GlyphBox gives the size, and the conversion starts from the window's own client area, so
        // the result is a screen position fit for a press.
        TPoint p(w->GlyphBox.Width() / 2, w->GlyphBox.Height() / 2);
        ClientToScreen(w->Handle, &p);
        return p;
    }

    // Takes the record of one step. It reads the state directly from the editor, the panel and the
    // windows and sends no input of its own.
    void Look(const std::string& step)
    {
        Observed o;
        o.Step = step;
        int w = 0, h = 0;
        o.Screen = Input->Presented(w, h);
        o.Panel = platform::PixelsOf(Ed->PanelDC, Panel->Width, Panel->Height);
        // Rebuilt on each call, because deleting a curve changes the index of those behind it. The
        // names give a window's role, which can be compared between runs where its handle cannot.
        std::map<HWND, std::string> names;
        for (int i = 0; i < Ed->Curves->Count; ++i) {
            _Curve* c = Curve(i);
            o.HitBitmaps.push_back(platform::PixelsOf(c->HitBitmap->Canvas->Handle, c->HitBitmap->Width, c->HitBitmap->Height));
            for (int k = 0; k < c->PointCount; ++k)
                names[c->PointWindow(k)->Handle] = "curve " + std::to_string(i) + " point " + std::to_string(k);
            for (int k = 0; k < 9; ++k)
                names[c->Handles[k]->Handle] = "curve " + std::to_string(i) + " handle " + std::to_string(k);
        }
        for (HWND wnd : test::Stacking(Panel)) {
            RECT r {};
            GetWindowRect(wnd, &r);
            // A window on the panel that belongs to no curve still takes its place in the
            // stacking, under the name "other".
            o.Windows.push_back(Window { names.count(wnd) ? names[wnd] : "other", r, IsWindowVisible(wnd) != 0, test::WindowShape(wnd) });
        }
        o.DragMode = Ed->Hook.DragMode;
        // The swap leaves the pending list empty, so each step holds just the messages that came
        // since the step before.
        o.Messages.swap(Messages);
        Seen.push_back(std::move(o));
    }

    void Press(TPoint screen, const std::string& what)
    {
        Input->Press(screen);
        Look("press " + what);
    }
    void Move(TPoint screen, const std::string& what)
    {
        Input->Move(screen);
        Look("move " + what);
    }
    void Release(TPoint screen, const std::string& what)
    {
        Input->Release(screen);
        Look("release " + what);
    }
    void Drag(TPoint from, std::initializer_list<TPoint> path, const std::string& what)
    {
        Press(from, what);
        TPoint at = from;
        for (TPoint d : path) {
            // Each offset counts from the press, not from the previous move: (3, 4), (15, 40),
            // (30, 60) ends 30 right of and 60 below the start. With an empty path the release
            // happens where the press did.
            at = TPoint(from.x + d.x, from.y + d.y);
            Move(at, what);
        }
        Release(at, what);
    }
    // Presses a handle where its glyph takes the press, then drags it.
    void DragHandle(int curve, int handle, std::initializer_list<TPoint> path, const std::string& what)
    {
        TPointerForm* h = Curve(curve)->Handles[handle];
        const TRect box = h->GlyphBox;
        // Tries a grid of five by five places inside the box; with a width of 12 the columns are
        // 2, 4, 6, 8 and 10. A place counts only if the editor reports this very handle, since the
        // press may land beside the glyph or on another window.
        for (int gy = 1; gy < 6; ++gy)
            for (int gx = 1; gx < 6; ++gx) {
                TPoint p(box.Width() * gx / 6, box.Height() * gy / 6);
                ClientToScreen(h->Handle, &p);
                Input->Press(p);
                if (Ed->Hook.DragMode == dmHandle && Ed->HitHandle == handle) {
                    // The trial press is released first and the drag presses the same place again,
                    // so the recorded steps start from a fresh press. Trials get no step of their
                    // own, but their messages go into the next one recorded.
                    Input->Release(p);
                    Drag(p, path, what);
                    return;
                }
                Input->Release(p);
            }
        ADD_FAILURE() << "no press reaches handle " << handle << " of curve " << curve;
    }

    void Run()
    {
        Ed->AddCurve(0);
        Curve(0)->SetPoint(0, TPoint(30, 40));
        Curve(0)->SetPoint(1, TPoint(230, 70));
        Ed->AddCurve(1);
        const TPoint arc[4] = { { 60, 90 }, { 200, 230 }, { 200, 100 }, { 70, 220 } };
        for (int k = 0; k < 4; ++k)
            Curve(1)->SetPoint(k, arc[k]);
        // The number is the count of segments, and each takes three points: one segment needs
        // three and two need six.
        Ed->AddBezier(1);
        const TPoint one[3] = { { 250, 40 }, { 380, 120 }, { 260, 200 } };
        for (int k = 0; k < 3; ++k)
            Curve(2)->SetPoint(k, one[k]);
        Ed->AddBezier(2);
        const TPoint two[6] = { { 40, 260 }, { 120, 150 }, { 200, 290 }, { 260, 230 }, { 330, 160 }, { 370, 280 } };
        for (int k = 0; k < 6; ++k)
            Curve(3)->SetPoint(k, two[k]);
        Ed->RedrawAll(Ed->Curves);
        Look("four curves created");

        // Every window of every curve shown and dragged onto its point.
        for (int i = 0; i < Ed->Curves->Count; ++i)
            for (int k = 0; k < Curve(i)->PointCount; ++k) {
                const TPoint from = Centre(Curve(i)->PointWindow(k));
                const TPoint to = Screen(Curve(i)->Points[k]);
                // Goes halfway first and then all the way: from (100, 100) to (140, 60) the
                // offsets are (20, -20) and (40, -40). The last move puts the point back on the
                // coordinates it had before the drag.
                Drag(from, { TPoint((to.x - from.x) / 2, (to.y - from.y) / 2), TPoint(to.x - from.x, to.y - from.y) },
                    "point " + std::to_string(k) + " of curve " + std::to_string(i) + " onto its place");
            }

        Drag(Centre(Curve(3)->PointWindow(2)), { TPoint(-5, 3), TPoint(-20, 12), TPoint(-41, 30) }, "a point of the long Bezier");
        // Halfway between the ends, away from the point windows, so that the press has to find the
        // curve by its pixels. Ends at (30, 40) and (230, 70) give (130, 55).
        const TPoint mid
            = Screen(TPoint((Curve(0)->Points[0].x + Curve(0)->Points[1].x) / 2, (Curve(0)->Points[0].y + Curve(0)->Points[1].y) / 2));
        Drag(mid, { TPoint(3, 4), TPoint(15, 40), TPoint(30, 60) }, "the line by its body");
        DragHandle(0, 3, { TPoint(8, 0), TPoint(40, 2), TPoint(25, -3) }, "the line's right handle");
        DragHandle(0, 7, { TPoint(10, 10), TPoint(-30, 25) }, "the line's corner handle");
        DragHandle(0, 8, { TPoint(6, 2), TPoint(30, 20), TPoint(10, 40) }, "the line's turn handle");

        // A double click hides the windows of every curve, so the next drag of the line starts
        // with none shown.
        Input->DoubleClick(Centre(Curve(2)->PointWindow(0)));
        Look("double click on a point window");

        // Worked out again, because the drags since the first midpoint have moved the line.
        const TPoint mid2
            = Screen(TPoint((Curve(0)->Points[0].x + Curve(0)->Points[1].x) / 2, (Curve(0)->Points[0].y + Curve(0)->Points[1].y) / 2));
        Drag(mid2, { TPoint(-10, 5), TPoint(-20, -30) }, "the line again");
        Ed->DeleteFirstCurve();
        Look("the first curve deleted");
        // With the line gone every index drops by one, so curve 0 is now the arc.
        Drag(Centre(Curve(0)->PointWindow(1)), { TPoint(12, -7), TPoint(25, -20) }, "a point of the arc");
        Ed->DeleteFirstCurve();
        Look("the second curve deleted");
        // After the second deletion the short Bezier is curve 0 and the long one curve 1, the only
        // one left with a point 4.
        Drag(Centre(Curve(1)->PointWindow(4)), { TPoint(-15, -15) }, "a point of the last curve");
    }

    TForm* Form = nullptr;
    TPanel* Panel = nullptr;
    _Dravel* Ed = nullptr;
    std::unique_ptr<test::RealInput> Input;
    // One entry for each call of Look, in the order of the script.
    std::vector<Observed> Seen;
    TMessageEvent Inner;
    // Kept for the whole script, so a window has the same number in every step.
    std::map<HWND, std::size_t> Names;
    std::vector<std::string> Messages;
};

// Plays the script once under the given settings. Both are set before the form is built, so its
// windows are made by the chosen back end.
std::vector<Observed> RunScript(bool optimised, platform::WindowBackEnd windows)
{
    platform::SetOptimisations(optimised);
    platform::SetWindowBackEnd(windows);
    std::vector<Observed> seen;
    {
        Script s;
        if (!s.Input->Ready()) {
            ADD_FAILURE() << "the form never came on screen";
            return seen;
        }
        s.Run();
        seen = std::move(s.Seen);
    }
    platform::SetOptimisations(true);
    platform::SetWindowBackEnd(platform::WindowBackEnd::Composited);
    return seen;
}

// Plain work on widgets is the reference, and each other combination of the two settings must
// match it step by step. Trying each setting alone as well shows which one a difference comes
// from.
TEST(Savings, GesturesLeaveEveryPixelWindowAndMessageAsPlainWorkOnWidgetsDoes)
{
    test::MessageBoxes.clear();
    const std::vector<Observed> plain = RunScript(false, platform::WindowBackEnd::QtWidgets);
    // Guards against a script that stopped early: the fifteen point drags alone record sixty
    // steps, four for each.
    ASSERT_GT(plain.size(), 40u);
    const struct {
        const char* Name;
        bool Saving;
        platform::WindowBackEnd Windows;
    } ways[] = {
        { "savings on widgets", true, platform::WindowBackEnd::QtWidgets },
        { "own windows without savings", false, platform::WindowBackEnd::Composited },
        { "own windows with savings", true, platform::WindowBackEnd::Composited },
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.Name);
        const std::vector<Observed> other = RunScript(way.Saving, way.Windows);
        ASSERT_EQ(plain.size(), other.size());
        bool handles = false, points = false, curves = false;
        for (std::size_t i = 0; i < plain.size(); ++i) {
            const Observed &a = plain[i], &b = other[i];
            SCOPED_TRACE("after step " + std::to_string(i) + ": " + a.Step);
            ASSERT_EQ(a.Step, b.Step);
            ASSERT_EQ(a.DragMode, b.DragMode);
            ASSERT_EQ(a.Messages, b.Messages) << "the hook saw other messages";
            // Compared inside ASSERT_TRUE, so that a failure prints the short message instead of
            // the contents of two large pixel lists.
            ASSERT_TRUE(a.Panel == b.Panel) << "the panel's pixels differ";
            ASSERT_EQ(a.HitBitmaps.size(), b.HitBitmaps.size());
            for (std::size_t k = 0; k < a.HitBitmaps.size(); ++k)
                ASSERT_TRUE(a.HitBitmaps[k] == b.HitBitmaps[k]) << "hit bitmap " << k << " differs";
            ASSERT_EQ(a.Windows.size(), b.Windows.size());
            for (std::size_t k = 0; k < a.Windows.size(); ++k) {
                // Both lists run from the bottom of the stacking up, so a window raised in one run
                // only shows as a different name at the same place.
                ASSERT_EQ(a.Windows[k].Name, b.Windows[k].Name) << "stacking place " << k;
                ASSERT_EQ(a.Windows[k].Bounds, b.Windows[k].Bounds) << a.Windows[k].Name;
                ASSERT_EQ(a.Windows[k].Visible, b.Windows[k].Visible) << a.Windows[k].Name;
                ASSERT_TRUE(a.Windows[k].Shape == b.Windows[k].Shape) << a.Windows[k].Name << " has another shape";
            }
            ASSERT_TRUE(a.Screen == b.Screen) << "the screen shows different pixels";
            handles |= a.DragMode == 2;
            points |= a.DragMode == 1;
            curves |= a.DragMode == 3;
        }
        // The script reached every kind of drag.
        EXPECT_TRUE(points);
        EXPECT_TRUE(curves);
        EXPECT_TRUE(handles);
    }
    // The list was emptied at the start, so this covers all four runs.
    EXPECT_TRUE(test::MessageBoxes.empty());
}

} // namespace
