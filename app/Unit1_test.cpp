// The main form: its layout from the form resource, the buttons, the
// readout and the teardown of the editor.

#include "app/Unit1.h"

#include "curve/uCurve.h"
#include "editor/uDravel.h"
#include "tests/TestSupport.h"

#include "handles/uPointerForm.h"
#include "tests/RealInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Checks the main form as a user meets it: buttons are clicked, mouse messages are sent, the
// window is resized, and the widgets and the global Editor are then read back. The fixture gives
// each of its tests a freshly shown form, and the tests reach the curves through Editor, so a
// curve can only be asked for while that form lives. TearDown destroys the form, unless the test
// did so itself and set Form to null. Live counts taken at chosen moments show whether creation
// and deletion balance. The start-up tests at the end do without the fixture and call WinMain and
// Guarded directly.
class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::MessageBoxes.clear();
        // Taken before the form exists, so a test that destroys the form itself can expect exactly
        // this level again.
        Before = test::Counts::Now();
        Form = new TForm1(Application);
        Form->Show();
        Application->ProcessMessages();
    }
    void TearDown() override
    {
        if (Form)
            DestroyComponent(Form);
        // Application is shared by the tests, so its message hook is emptied here whatever the
        // test left in it.
        Application->OnMessage = nullptr;
        // A message box shown at any time since SetUp fails the test, teardown of the form
        // included.
        EXPECT_TRUE(test::MessageBoxes.empty());
    }

    // Neither the index nor the cast is checked: callers ask only for curves they have just
    // created.
    _Curve* Curve(int i) { return static_cast<_Curve*>(Editor->Curves->Objects[i]); }
    // Leaves one red pixel inside the 700 by 488 drawing panel. A repaint covers it, which is how
    // Repainted tells that one took place; this works only while no test draws in red at that
    // spot.
    void Mark() { Editor->PanelCanvas->Pixels[600][400] = clRed; }
    bool Repainted() { return Editor->PanelCanvas->Pixels[600][400] != clRed; }

    test::Counts Before;
    TForm1* Form = nullptr;
};

TEST_F(MainFormTest, TheFormResourceLaysOutTheWindow)
{
    EXPECT_EQ(Form->Caption(), "Form1");
    struct Case {
        const char* Name;
        TControl* Control;
        TWinControl* Parent;
        // A Left of -1 skips both Left and Top, and a Width of -1 skips the width; Height is
        // compared in every row. The two aligned panels share the client area, 137 + 700 = 837
        // wide and 488 high, while the form's 845 by 522 is its outer size.
        int Left, Top, Width, Height;
        TAlign Align;
    };
    const Case cases[] = {
        { "Form1", Form, nullptr, -1, -1, 845, 522, alNone },
        { "Panel1", Form->Panel1, Form, 137, 0, 700, 488, alClient },
        { "Panel3", Form->Panel3, Form, 0, 0, 137, 488, alLeft },
        { "Panel2", Form->Panel2, Form->Panel3, 1, 1, 135, 33, alTop },
        { "Shape1", Form->Shape1, Form->Panel2, 1, 1, 25, 25, alNone },
        // Its width follows its text in the font that stands in for the
        // stored one, so only its place and height are fixed.
        { "StaticText1", Form->StaticText1, Form->Panel2, 31, 8, -1, 17, alNone },
        { "Button1", Form->Button1, Form->Panel3, 5, 35, 30, 25, alNone },
        { "Button2", Form->Button2, Form->Panel3, 38, 35, 30, 25, alNone },
        { "Button3", Form->Button3, Form->Panel3, 71, 35, 30, 25, alNone },
        { "Button5", Form->Button5, Form->Panel3, 104, 35, 30, 25, alNone },
        { "Button4", Form->Button4, Form->Panel3, 5, 64, 128, 25, alNone },
    };
    for (const Case& k : cases) {
        // Stops the test here, because the lines below dereference the pointer.
        ASSERT_NE(k.Control, nullptr) << k.Name;
        EXPECT_EQ(k.Control->Name, k.Name);
        EXPECT_EQ(k.Control->Parent(), k.Parent) << k.Name;
        if (k.Left != -1) {
            EXPECT_EQ(k.Control->Left, k.Left) << k.Name;
            EXPECT_EQ(k.Control->Top, k.Top) << k.Name;
        }
        if (k.Width != -1) {
            EXPECT_EQ(k.Control->Width, k.Width) << k.Name;
        }
        EXPECT_EQ(k.Control->Height, k.Height) << k.Name;
        EXPECT_EQ(k.Control->Align, k.Align) << k.Name;
    }
    for (TPanel* p : { Form->Panel1, Form->Panel2, Form->Panel3 })
        EXPECT_EQ(p->Color, clMedGray) << p->Name;
    EXPECT_EQ(Form->Panel2->BevelInner, bvSpace);
    EXPECT_EQ(Form->Panel2->BevelOuter, bvLowered);
    EXPECT_EQ(Form->Shape1->Shape, stCircle);
    EXPECT_EQ(Form->Shape1->Pen->Mode, pmMergePenNot);
    EXPECT_EQ(Form->Shape1->Pen->Style, psDashDotDot);
    EXPECT_EQ(Form->StaticText1->Caption(), "StaticText1");
    // The drawing panel has no border: its window and client rectangles
    // are one.
    RECT window, client;
    GetWindowRect(Form->Panel1->Handle, &window);
    GetClientRect(Form->Panel1->Handle, &client);
    EXPECT_EQ(window.Width(), client.Width());
    EXPECT_EQ(window.Height(), client.Height());
    // Equal sizes alone would not rule out a shift, so the window's top-left corner is also
    // converted to client coordinates and must come out as the origin.
    TPoint corner(window.Left, window.Top);
    ScreenToClient(Form->Panel1->Handle, &corner);
    EXPECT_EQ(corner, TPoint(0, 0));
}

// A screen reader hears the main window as a window, and the drawing
// panel, the tool panel and the swatch by role and name; a plain widget
// would be a nameless filler.
TEST_F(MainFormTest, AssistiveToolsAreToldWhatEachControlIs)
{
    struct Case {
        const char* Name;
        TControl* Control;
        std::string Role, Said;
    };
    const Case cases[] = {
        { "Form1", Form, "Window", "Form1" },
        { "Panel1", Form->Panel1, "Canvas", "Drawing" },
        { "Panel3", Form->Panel3, "ToolBar", "Tools" },
        { "Shape1", Form->Shape1, "Graphic", "Colour under the mouse" },
        { "StaticText1", Form->StaticText1, "StaticText", "StaticText1" },
        { "Button1", Form->Button1, "Button", "Arc" },
    };
    for (const Case& k : cases) {
        const platform::AccessibleFacts facts = platform::AccessibleOf(k.Control);
        EXPECT_EQ(facts.role, k.Role) << k.Name;
        EXPECT_EQ(facts.name, k.Said) << k.Name;
    }
}

TEST_F(MainFormTest, TheMainWindowStandsWhereItsResourceSays)
{
    // The layout table leaves out the form's own position with -1; it is checked here instead.
    EXPECT_EQ(Form->Left, 214);
    EXPECT_EQ(Form->Top, 131);
}

TEST_F(MainFormTest, TheConstructorWiresTheEditorToThePanelAndTheReadout)
{
    ASSERT_NE(Editor, nullptr);
    EXPECT_EQ(Editor->Panel, Form->Panel1);
    EXPECT_TRUE(Editor->OnPixel == MakeMethod(Form, &TForm1::ShowPixel));
    EXPECT_TRUE(Application->OnMessage == TMessageEvent(Editor, &_Dravel::AppMessage));
    // The four curve buttons share one handler, which tells them apart by Tag; Delete has a
    // handler of its own.
    for (TButton* b : { Form->Button1, Form->Button2, Form->Button3, Form->Button5 })
        EXPECT_TRUE(b->OnClick == TNotifyEvent(Form, &TForm1::Button1Click)) << b->Name;
    EXPECT_TRUE(Form->Button4->OnClick == TNotifyEvent(Form, &TForm1::Button4Click));
    EXPECT_TRUE(Form->OnDestroy == TNotifyEvent(Form, &TForm1::FormDestroy));
}

TEST_F(MainFormTest, CurveButtonsDispatchOnTheirTagAndDrawNothing)
{
    struct Case {
        TButton* Button;
        std::string Caption;
        int Tag;
        std::string Entry;
        // The three Bezier buttons list their curves under the same entry, so the number of points
        // is what tells their curves apart: 3, 6 or 9.
        int Points;
    };
    const Case cases[] = {
        { Form->Button1, "Arc", 1, "Arc0", 4 },
        { Form->Button2, "Bz1", 2, "Bezier0", 3 },
        { Form->Button3, "Bz2", 3, "Bezier0", 6 },
        { Form->Button5, "Bz3", 4, "Bezier0", 9 },
    };
    for (const Case& k : cases) {
        EXPECT_EQ(k.Button->Caption(), k.Caption);
        EXPECT_EQ(k.Button->Tag, k.Tag) << k.Caption;
        // The count before the click is also the index of the curve the click appends. For the
        // third button it is 2, so the entry is read from Strings[2] once Count is 3.
        const int count = Editor->Curves->Count;
        Mark();
        k.Button->Click();
        ASSERT_EQ(Editor->Curves->Count, count + 1) << k.Caption;
        EXPECT_EQ(Editor->Curves->Strings[count], k.Entry) << k.Caption;
        EXPECT_EQ(Curve(count)->PointCount, k.Points) << k.Caption;
        EXPECT_FALSE(Repainted()) << k.Caption;
        EXPECT_EQ(Editor->FindCurveAtPixel(clLime, TPoint(0, 0)), -1) << "not drawn until the next redraw";
    }

    // Taken before the stray button is created, so that button has to be deleted before the counts
    // are compared again.
    const test::Counts counts = test::Counts::Now();
    auto* stray = new TButton(Form);
    // 257 would be "Arc" if the tag were cut to a byte.
    for (int tag : { 0, 5, -1, 257 }) {
        stray->Tag = tag;
        Form->Button1Click(stray);
    }
    // The Delete button as sender makes no curve either: the count stays at the four made above.
    Form->Button1Click(Form->Button4);
    EXPECT_EQ(Editor->Curves->Count, 4);
    delete stray;
    EXPECT_EQ(test::Counts::Now(), counts);
}

TEST_F(MainFormTest, DeleteRemovesTheOldestCurveAndWithNoCurvesOnlyRepaints)
{
    const test::Counts empty = test::Counts::Now();
    Mark();
    Form->Button4->Click();
    EXPECT_TRUE(Repainted());
    EXPECT_EQ(Editor->Curves->Count, 0);
    EXPECT_EQ(test::Counts::Now(), empty);

    Form->Button1->Click();
    Form->Button2->Click();
    // Kept as a pointer, since the indexes shift: after the deletion the same object must be found
    // at index 0, which proves that the older curve went.
    _Curve* second = Curve(1);
    Form->Button4->Click();
    ASSERT_EQ(Editor->Curves->Count, 1);
    EXPECT_EQ(Curve(0), second);
}

TEST_F(MainFormTest, ShowPixelShowsTheColourUnconvertedAndThePositionWithoutSpaces)
{
    struct Case {
        TColor Colour;
        TPoint Pos;
        const char* Caption;
    };
    // The invalid colour and the system colour clBtnFace are the telling rows: a handler that
    // resolved colours to plain RGB first would hand the brush another value.
    const Case cases[] = {
        { clLime, { 12, -3 }, "(12,-3)" },
        { clMedGray, { 0, 0 }, "(0,0)" },
        { static_cast<TColor>(CLR_INVALID), { -137, 1000 }, "(-137,1000)" },
        { clBtnFace, { 699, 487 }, "(699,487)" },
    };
    for (const Case& k : cases) {
        Form->ShowPixel(k.Colour, k.Pos);
        EXPECT_EQ(Form->StaticText1->Caption(), k.Caption);
        EXPECT_EQ(Form->Shape1->Brush->Color, k.Colour) << k.Caption;
    }
}

TEST_F(MainFormTest, TheReadoutFollowsTheMouseInPanelCoordinates)
{
    // Calls the application's message hook directly instead of moving the real mouse. The message
    // carries its position in screen coordinates, hence the conversion from the client area of the
    // window it is sent to.
    auto move = [&](TWinControl* over, TPoint client) {
        ClientToScreen(over->Handle, &client);
        TMsg m;
        m.hwnd = over->Handle;
        m.message = WM_MOUSEMOVE;
        m.pt = client;
        bool handled = false;
        Application->OnMessage(m, handled);
    };
    move(Form->Panel1, TPoint(100, 50));
    EXPECT_EQ(Form->StaticText1->Caption(), "(100,50)");
    EXPECT_EQ(Form->Shape1->Brush->Color, clMedGray);
    // Over the tool panel the position lies left of the drawing panel, and
    // the pixel read there is the invalid colour, passed on unchanged.
    move(Form->Panel3, TPoint(10, 20));
    // The tool panel starts at 0 and the drawing panel at 137, so x is 10 - 137 = -127; both start
    // at the same height, so y stays 20.
    EXPECT_EQ(Form->StaticText1->Caption(), "(-127,20)");
    EXPECT_EQ(Form->Shape1->Brush->Color, static_cast<TColor>(CLR_INVALID));
}

TEST_F(MainFormTest, TheKeyboardVisitsTheButtonsInTheirStoredOrder)
{
    // Delete (4) comes before Bz3 (5), although Bz3 was created first.
    const std::vector<TWinControl*> order { Form->Button1, Form->Button2, Form->Button3, Form->Button4, Form->Button5 };
    EXPECT_EQ(test::FocusOrder(order), order);
}

// The button held on a point window while "Delete" is pressed from the
// keyboard: the window holding the mouse goes, and the drag ends.
TEST_F(MainFormTest, DeletingTheDraggedCurveFromTheKeyboardEndsTheDrag)
{
    test::RealInput input(Form);
    ASSERT_TRUE(input.Ready());
    Form->Button2->Click();
    Form->Button2->Click();
    _Curve* first = Curve(0);
    _Curve* second = Curve(1);
    // A copy, so that the comparison at the end is not made with the live array itself.
    const std::vector<TPoint> secondPoints(second->Points, second->Points + second->PointCount);
    // The first curve's last window, moved clear of the stack.
    TPointerForm* w = first->PointWindow(2);
    w->Left = 300;
    w->Top = 200;
    // The middle of the glyph in the window's own coordinates, turned into screen coordinates for
    // the real mouse.
    TPoint centre(w->GlyphBox.Width() / 2, w->GlyphBox.Height() / 2);
    ClientToScreen(w->Handle, &centre);
    input.Press(centre);
    ASSERT_EQ(Editor->HitCurve, 0);
    input.Move(TPoint(centre.x + 10, centre.y + 10));
    // The point lies at the middle of its window, so it follows the drag by the same 10 pixels:
    // with a glyph box 20 wide it would be 300 + 10 + 10 = 320.
    ASSERT_EQ(first->Points[2].x, 300 + w->GlyphBox.Width() / 2 + 10);

    // The mouse button is still down here. Delete removes the oldest curve, which is the one being
    // dragged.
    input.TypeSpace(Form->Button4);
    ASSERT_EQ(Editor->Curves->Count, 1);
    // The remaining curve has moved down to index 0, so a hit index left at 0 would now name the
    // wrong curve and let the next move drag it.
    EXPECT_EQ(Editor->HitCurve, -1);
    EXPECT_EQ(Editor->Hook.DragMode, dmNothing);

    const TPoint away(centre.x + 40, centre.y + 30);
    input.Move(away);
    input.Release(away);
    Application->ProcessMessages();
    EXPECT_EQ(std::vector<TPoint>(second->Points, second->Points + second->PointCount), secondPoints) << "the other curve stays";
    // Destroyed here rather than in TearDown so that the counts can be compared with those from
    // before the form; the null pointer keeps TearDown from destroying it twice.
    DestroyComponent(Form);
    Form = nullptr;
    EXPECT_EQ(test::Counts::Now(), Before);
}

// The window resized from outside: the curves stay on the panel, the
// panel's edges move with it, a curve in the grown area can be pressed on,
// and a curve cut off by a smaller window is whole again once it grows.
TEST_F(MainFormTest, ResizingTheWindowKeepsTheCurvesAndTheGrownAreaIsSelectable)
{
    test::RealInput input(Form);
    ASSERT_TRUE(input.Ready());
    Form->Button2->Click();
    Form->Button2->Click();
    // Puts the points at x 50, 350 and 650 on one height, which makes the curve a straight line;
    // the pixels sampled at 60, 400 and 640 all lie on it.
    for (int i = 0; i < 3; ++i)
        Curve(0)->SetPoint(i, TPoint(50 + 300 * i, 100));
    Editor->RedrawAll(Editor->Curves);
    auto onPanel = [&](TPoint client) {
        ClientToScreen(Form->Panel1->Handle, &client);
        return client;
    };
    ASSERT_EQ(input.ShownPixel(onPanel(TPoint(400, 100))), clLime);
    ASSERT_EQ(Form->Panel1->Width, 700);

    input.ResizeWindow(1100, 700);
    // The tool panel keeps its 137 pixels and the drawing panel takes the rest: 1100 - 137 = 963,
    // and 500 - 137 = 363 further down.
    ASSERT_EQ(Form->Panel1->Width, 963);
    ASSERT_EQ(Form->Panel1->Height, 700);
    for (int x : { 60, 400, 640 })
        EXPECT_EQ(input.ShownPixel(onPanel(TPoint(x, 100))), clLime) << x;
    EXPECT_EQ(input.ShownPixel(onPanel(TPoint(699, 300))), clMedGray) << "the old edge is gone";
    EXPECT_EQ(input.ShownPixel(onPanel(TPoint(900, 600))), clMedGray);
    EXPECT_EQ(Editor->PanelCanvas->Pixels[400][100], clLime) << "what the editor reads is what is shown";

    // The points at x 750, 850 and 950 on height 500 lie wholly outside the former 700 by 488
    // panel, so a hit proves that the grown area can be used.
    for (int i = 0; i < 3; ++i)
        Curve(1)->SetPoint(i, TPoint(750 + 100 * i, 500));
    Editor->RedrawAll(Editor->Curves);
    // A screen position, used again after the two later resizes; that holds only while the
    // window's top-left corner stays in place.
    const TPoint on = onPanel(TPoint(850, 500));
    EXPECT_EQ(input.ShownPixel(on), clLime);
    input.Press(on);
    EXPECT_EQ(Editor->HitCurve, 1);
    EXPECT_EQ(Editor->Hook.DragMode, dmCurve);
    input.Release(on);

    // At 363 pixels wide the panel cuts off the samples at 400, 640 and 850. The test asks for no
    // redraw afterwards, so they must come back through the resize alone.
    input.ResizeWindow(500, 400);
    ASSERT_EQ(Form->Panel1->Width, 363);
    input.ResizeWindow(1100, 700);
    ASSERT_EQ(Form->Panel1->Width, 963);
    for (int x : { 60, 400, 640, 850 })
        EXPECT_EQ(input.ShownPixel(onPanel(TPoint(x, x < 700 ? 100 : 500))), clLime) << "after shrinking and growing, " << x;
    input.Press(on);
    EXPECT_EQ(Editor->HitCurve, 1) << "after shrinking and growing";
    input.Release(on);
}

TEST_F(MainFormTest, DestroyingTheFormDeletesTheEditorAndEveryCurve)
{
    Form->Button5->Click();
    Form->Button1->Click();
    Editor->RedrawAll(Editor->Curves);
    DestroyComponent(Form);
    Form = nullptr;
    EXPECT_EQ(test::Counts::Now(), Before);
    // The form's own teardown must have emptied the hook, as this runs before the fixture clears
    // it.
    EXPECT_FALSE(Application->OnMessage);
}

// ----- start-up -------------------------------------------------------------

// The whole start-up with its message loop: the main form first, then the
// unused handle window, created and hidden; the loop runs until the main
// form closes, and the entry returns 0.
TEST(StartUp, CreatesTheMainFormThenTheHiddenHandleWindowRunsAndReturnsZero)
{
    test::MessageBoxes.clear();
    // Cleared so that pointers left by earlier tests cannot pass for the forms WinMain is about to
    // create.
    Form1 = nullptr;
    PointerForm = nullptr;
    std::vector<std::string> created;
    bool mainFormShown = false, pointerFormHidden = false, hookInstalled = false;
    // WinMain returns only after the forms are gone, so what is to be seen of them is recorded
    // from inside the running loop and checked afterwards.
    test::WhenTheLoopRuns([&] {
        for (int i = 0; i < Application->ComponentCount(); ++i)
            if (auto* f = dynamic_cast<TForm*>(Application->Components(i)))
                created.push_back(f == Form1 ? "Form1" : f == PointerForm ? "PointerForm" : "another form");
        mainFormShown = Application->MainForm() == Form1 && Form1 && Form1->Visible;
        pointerFormHidden = PointerForm && !PointerForm->Visible;
        hookInstalled = Editor && Application->OnMessage == TMessageEvent(Editor, &_Dravel::AppMessage);
        // Closing the main form ends the loop; without this the call to WinMain below would not
        // return.
        Form1->Close();
    });
    EXPECT_EQ(WinMain(), 0);
    EXPECT_EQ(created, (std::vector<std::string> { "Form1", "PointerForm" }));
    EXPECT_TRUE(mainFormShown);
    EXPECT_TRUE(pointerFormHidden);
    EXPECT_TRUE(hookInstalled);
    EXPECT_EQ(Application->ComponentCount(), 0) << "the forms go when the loop ends";
    EXPECT_TRUE(test::MessageBoxes.empty());
    Application->OnMessage = nullptr;
}

TEST(StartUp, AnExceptionIsShownWithItsMessageOnlyIfItIsTheClassLibrarysAndEndsWithStatus1)
{
    struct Case {
        const char* What;
        std::function<void()> Throw;
        std::string Shown;
    };
    const Case cases[] = {
        { "class library", [] { throw EConvertError("'x' is not a valid integer value"); }, "'x' is not a valid integer value" },
        { "standard library", [] { throw std::runtime_error("out of range"); }, "" },
        { "anything else", [] { throw 42; }, "" },
        { "out of memory", [] { throw std::bad_alloc(); }, "Out of memory: the editor cannot start." },
    };
    for (const Case& k : cases) {
        // Emptied for each case, so that the single box counted below belongs to this one.
        test::MessageBoxes.clear();
        EXPECT_EQ(Guarded(k.Throw), 1) << k.What << ": a failed start is no success";
        ASSERT_EQ(test::MessageBoxes.size(), 1u) << k.What;
        // An empty text still stands for a box that was shown; the size check above tells it from
        // no box at all.
        EXPECT_EQ(test::MessageBoxes[0].Text, k.Shown) << k.What;
    }
    test::MessageBoxes.clear();
    EXPECT_EQ(Guarded([] {}), 0);
    EXPECT_TRUE(test::MessageBoxes.empty());
}

} // namespace
