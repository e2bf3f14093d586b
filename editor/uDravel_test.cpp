// The editor: its curve list and lookups, the mouse hook's state machine and
// the point and curve drags.

#include "editor/uDravel.h"
#include "session/Session.h"

#include "curve/uCurve.h"
#include "handles/uPointerForm.h"
#include "tests/TestSupport.h"

#include "tests/RealInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include <vector>

namespace {

// Stores each pixel report in order of arrival, so a test can count the reports as well as read
// their colour and position.
struct Readout {
    std::vector<std::pair<TColor, TPoint>> Calls;
    void On(TColor colour, TPoint pos) { Calls.push_back({ colour, pos }); }
};

// An editor on a grey panel that does not start at its form's corner, so
// that screen and client positions differ.
class EditorTest : public ::testing::Test {
protected:
    // The message box list is shared between tests, so it is emptied first and TearDown judges
    // this test alone.
    void SetUp() override
    {
        test::MessageBoxes.clear();
        Form = new TForm(nullptr);
        Form->Caption = "editor under test";
        Form->SetBounds(60, 50, 520, 420);
        Panel = new TPanel(Form);
        Panel->Parent = Form;
        Panel->Color = clMedGray;
        Panel->SetBounds(40, 30, 400, 300);
        Ed = new _Dravel(Panel);
        Ed->SetOnPixel(MakeMethod(&Pixels, &Readout::On));
    }
    // The editor goes while its panel still exists, because its destructor takes its handlers off
    // the panel. The form goes last and takes the panel it owns with it.
    void TearDown() override
    {
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(test::MessageBoxes.empty()) << "nothing may be reported: " << test::MessageBoxes.front().Text;
        delete Ed;
        Application->OnMessage = nullptr;
        delete Form;
    }

    _Curve* Curve(int i) { return static_cast<_Curve*>(Ed->Curves->Objects[i]); }
    // Sets the points and nothing more: the line is not drawn, and its point windows are not
    // centred on the new points. A test that wants to hit the line by its pixels calls RedrawAll
    // afterwards.
    _Curve* AddLine(TPoint a, TPoint b)
    {
        Ed->AddCurve(0);
        _Curve* c = Curve(Ed->Curves->Count - 1);
        c->SetPoint(0, a);
        c->SetPoint(1, b);
        return c;
    }
    // The point is passed by value, so converting it in place leaves the caller's copy in client
    // coordinates.
    TPoint Screen(TPoint client)
    {
        ClientToScreen(Panel->Handle, &client);
        return client;
    }
    // Calls the hook directly instead of posting, so the window itself receives nothing and no
    // real mouse is needed. The position travels in pt as screen coordinates.
    void SendScreen(UINT message, HWND wnd, TPoint screen, WPARAM keys = 0)
    {
        TMsg m;
        m.hwnd = wnd;
        m.message = message;
        m.wParam = keys;
        m.pt = screen;
        bool handled = false;
        Ed->AppMessage(m, handled);
        EXPECT_FALSE(handled) << "the hook never marks a message handled";
    }
    // The position is in the panel's client coordinates even when wnd is a point window or a
    // handle.
    void Send(UINT message, HWND wnd, TPoint client, WPARAM keys = 0) { SendScreen(message, wnd, Screen(client), keys); }
    void Press(TPoint client) { Send(WM_LBUTTONDOWN, Panel->Handle, client); }
    void Drag(TPoint client, WPARAM keys = MK_LBUTTON) { Send(WM_MOUSEMOVE, Panel->Handle, client, keys); }

    // A pixel of the panel that only a repaint puts back to grey.
    void Mark() { Ed->PanelCanvas->Pixels[390][290] = clRed; }
    // The marked pixel lies near the far corner of the 400 by 300 panel, away from the lines the
    // tests draw. Call Mark first, since without it the pixel is not red and this returns true.
    bool Repainted() { return Ed->PanelCanvas->Pixels[390][290] != clRed; }

    TForm* Form = nullptr;
    TPanel* Panel = nullptr;
    _Dravel* Ed = nullptr;
    Readout Pixels;
};

// ----- the curve list and its lookups --------------------------------------------

TEST_F(EditorTest, AnEmptyListFindsNothingAndDeleteOnlyRepaints)
{
    // Both start at values a miss does not give, so the checks show that the lookup itself sets
    // them to -1 and 255.
    int point = 7;
    BYTE handle = 3;
    EXPECT_EQ(Ed->FindPointWindow(Panel->Handle, point, handle), -1);
    EXPECT_EQ(point, -1);
    EXPECT_EQ(handle, 255);
    EXPECT_EQ(Ed->FindCurveAtPixel(clLime, TPoint(10, 10)), -1);
    const test::Counts before = test::Counts::Now();
    Mark();
    Ed->DeleteFirstCurve();
    EXPECT_TRUE(Repainted());
    EXPECT_EQ(Ed->Curves->Count, 0);
    EXPECT_EQ(test::Counts::Now(), before);
}

TEST_F(EditorTest, ACurveIsFoundByItsPixelOnlyAfterARedraw)
{
    _Curve* c = AddLine(TPoint(20, 50), TPoint(120, 50));
    // AddLine has only set the points. The lookup answers from the last redraw, so the curve
    // cannot be hit yet.
    EXPECT_EQ(Ed->FindCurveAtPixel(clLime, TPoint(70, 50)), -1);
    Ed->RedrawAll(Ed->Curves);
    EXPECT_EQ(Ed->FindCurveAtPixel(clLime, TPoint(70, 50)), 0);
    // A successful lookup also takes the snapshot that a following drag measures from.
    EXPECT_EQ(c->SavedPoints[1], TPoint(120, 50)) << "the curve found takes a snapshot";
    EXPECT_EQ(Ed->FindCurveAtPixel(clLime, TPoint(70, 80)), -1);
    EXPECT_EQ(Ed->FindCurveAtPixel(clLime, TPoint(-5, 50)), -1) << "off the panel";
}

TEST_F(EditorTest, WhereTwoCurvesCrossTheOlderIsFound)
{
    AddLine(TPoint(20, 50), TPoint(120, 50));
    AddLine(TPoint(70, 0), TPoint(70, 100));
    Ed->RedrawAll(Ed->Curves);
    // Both lines pass through (70, 50), and the lower list place wins. At (70, 90) the first line
    // is 40 pixels away, so only the second one answers.
    EXPECT_EQ(Ed->FindCurveAtPixel(clLime, TPoint(70, 50)), 0);
    EXPECT_EQ(Ed->FindCurveAtPixel(clLime, TPoint(70, 90)), 1);
}

TEST_F(EditorTest, WindowsAreFoundByTheirFullListIndexAmongManyCurves)
{
    for (int i = 0; i < 200; ++i)
        Ed->AddCurve(0);
    int point;
    BYTE handle;
    // Places 150 and 199 are past 127, where an index kept in a signed byte would have wrapped. A
    // hit sets either the point or the handle and leaves the other at its none value, 255 or -1.
    EXPECT_EQ(Ed->FindPointWindow(Curve(150)->PointWindow(1)->Handle, point, handle), 150);
    EXPECT_EQ(point, 1);
    EXPECT_EQ(handle, 255);
    EXPECT_EQ(Ed->FindPointWindow(Curve(199)->Handles[8]->Handle, point, handle), 199);
    EXPECT_EQ(point, -1);
    EXPECT_EQ(handle, 8);
}

TEST_F(EditorTest, DeletingTheFirstCurveRenumbersTheRest)
{
    AddLine(TPoint(1, 1), TPoint(2, 2));
    AddLine(TPoint(3, 3), TPoint(4, 4));
    Ed->RedrawAll(Ed->Curves);
    // Counted with two curves. After a third is added and the first deleted the counts must be the
    // same again, so a deleted curve may leave nothing behind.
    const test::Counts two = test::Counts::Now();
    AddLine(TPoint(5, 5), TPoint(6, 6));
    Ed->RedrawAll(Ed->Curves);
    _Curve* former1 = Curve(1);
    _Curve* former2 = Curve(2);
    // Taken before the delete, because Curve(0) is another curve afterwards. The pointers to the
    // other two stay valid, as their entries only move down.
    const HWND gone = Curve(0)->PointWindow(0)->Handle;
    Ed->DeleteFirstCurve();
    EXPECT_EQ(test::Counts::Now(), two);
    ASSERT_EQ(Ed->Curves->Count, 2);
    EXPECT_EQ(Curve(0), former1);
    EXPECT_EQ(Curve(1), former2);
    int point;
    BYTE handle;
    EXPECT_EQ(Ed->FindPointWindow(former1->PointWindow(1)->Handle, point, handle), 0);
    EXPECT_EQ(Ed->FindPointWindow(former2->Handles[2]->Handle, point, handle), 1);
    EXPECT_EQ(Ed->FindPointWindow(gone, point, handle), -1);
}

// The look-up keeps a table of windows; here it is held against asking
// every curve in turn, for every window ever made (the stale ones too),
// after each way the list changes: Add, Delete of the first curve, Delete
// of a selection from the middle, undo and redo of each, paste and load.
TEST_F(EditorTest, AWindowIsFoundAsAskingEveryCurveFindsItThroughEveryChangeOfTheList)
{
    // The session records the steps that undo and redo take back.
    auto* session = new TEditingSession(Form, Panel, Ed);
    // Grows with each check and is not trimmed, so windows of deleted curves keep being asked for.
    // The panel and the null handle stand for windows that belong to no curve.
    std::vector<HWND> seen { Panel->Handle, nullptr };
    auto check = [&](const char* after) {
        for (int i = 0; i < Ed->Curves->Count; ++i)
            for (HWND w : _Dravel::WindowHandlesOf(*Curve(i)))
                if (std::find(seen.begin(), seen.end(), w) == seen.end())
                    seen.push_back(w);
        for (HWND w : seen) {
            int scanPoint = -1, point = 0;
            BYTE scanHandle = 255, handle = 0;
            int scan = -1;
            // Stops at the first curve that knows the window. If none does, scanPoint and
            // scanHandle hold -1 and 255 from the last curve asked, or from their initial values
            // when the list is empty, which is also what the lookup must report for a miss.
            for (int i = 0; i < Ed->Curves->Count && scan < 0; ++i) {
                scanPoint = Curve(i)->PointIndexOf(w);
                scanHandle = static_cast<BYTE>(Curve(i)->HandleIndexOf(w));
                if (scanPoint != -1 || scanHandle != 255)
                    scan = i;
            }
            // A failed ASSERT leaves this lambda and not the test, so the later changes of the
            // list are still checked.
            ASSERT_EQ(Ed->FindPointWindow(w, point, handle), scan) << after;
            EXPECT_EQ(point, scanPoint) << after;
            EXPECT_EQ(handle, scanHandle) << after;
        }
    };
    for (int i = 0; i < 4; ++i)
        AddLine(TPoint(10 + 20 * i, 10), TPoint(30 + 20 * i, 60));
    Ed->AddBezier(2);
    Ed->AddCurve(1);
    check("adds");
    Ed->DeleteFirstCurve();
    check("Delete");
    session->Undo();
    check("undo of Delete");
    session->Redo();
    check("redo of Delete");
    // After the redo five curves are left. Showing handles is what selects a curve for
    // DeleteSelected, so places 1 and 3 go and neither end of the list does.
    Curve(1)->ShowHandles(true);
    Curve(3)->ShowHandles(true);
    ASSERT_TRUE(session->DeleteSelected());
    check("Delete of a selection");
    session->Undo();
    check("undo of the selection's Delete");
    session->Redo();
    check("redo of the selection's Delete");
    // The first of these undos brings the selection back, the second the curve removed by
    // DeleteFirstCurve, so six curves stand again before the paste.
    session->Undo();
    session->Undo();
    check("two undos");
    const std::vector<TCurveRecord> records = Ed->Records();
    ASSERT_TRUE(session->AddRecords({ records[2], records[0] }));
    check("paste");
    session->Undo();
    check("undo of paste");
    ASSERT_TRUE(session->LoadRecords({ records[1], records[3], records[0] }));
    check("load");
    ASSERT_TRUE(session->LoadRecords({}));
    check("an empty load");
    // The session was made on this editor, so it goes before TearDown deletes the editor.
    delete session;
}

TEST_F(EditorTest, EveryPixelOfACurveIsSelectableAfterThePanelGrowsOrShrinks)
{
    // Made while the panel is small; drawn after it has grown, across the
    // new area.
    _Curve* c = AddLine(TPoint(350, 250), TPoint(460, 340));
    // The panel grows from 400 by 300 to 470 by 350. Until then part of the line, which ends at
    // (460, 340), lay outside it.
    Panel->SetBounds(40, 30, 470, 350);
    Ed->RedrawAll(Ed->Curves);
    EXPECT_EQ(c->HitBitmap->Width, 470);
    EXPECT_EQ(c->HitBitmap->Height, 350);
    int shown = 0, beyondOldSize = 0;
    for (int y = 0; y < 350; ++y)
        for (int x = 0; x < 470; ++x)
            if (Ed->PanelCanvas->Pixels[x][y] == clLime) {
                ++shown;
                // Counts lime pixels outside the old 400 by 300 area. The line covers about 60
                // columns from x 400 on, so more than 50 must turn up.
                beyondOldSize += x >= 400 || y >= 300;
                EXPECT_EQ(Ed->FindCurveAtPixel(clLime, TPoint(x, y)), 0) << x << "," << y;
            }
    EXPECT_GT(beyondOldSize, 50);
    // At x 455 the line runs at about y 336, so y 338 is a near miss that still counts and y 320
    // is too far off.
    EXPECT_EQ(Ed->FindCurveAtPixel(clLime, TPoint(455, 338)), 0) << "within the 4-pixel band";
    EXPECT_EQ(Ed->FindCurveAtPixel(clLime, TPoint(455, 320)), -1);

    Panel->SetBounds(40, 30, 380, 280);
    Ed->RedrawAll(Ed->Curves);
    EXPECT_EQ(c->HitBitmap->Width, 380);
    EXPECT_EQ(c->HitBitmap->Height, 280);
    // On the line: from (350, 250) it falls 9 pixels for every 11 across, so x 372 gives y 268.
    EXPECT_EQ(Ed->FindCurveAtPixel(clLime, TPoint(372, 268)), 0);
    // This point is on the line too, but x 405 and y 295 are outside the panel of 380 by 280.
    EXPECT_EQ(Ed->FindCurveAtPixel(clLime, TPoint(405, 295)), -1) << "off the panel";
    EXPECT_GT(shown, 0);
}

// The name tells only the kind: two arcs are both Arc0, and Bezier0 serves for 3 points and for 9.
// Entries therefore cannot be told apart by name, and AddBezier(n) makes 3n points.
TEST_F(EditorTest, CommandsNameEntriesByKindAndMakeNothingForOtherKinds)
{
    Ed->AddCurve(1);
    Ed->AddCurve(1);
    Ed->AddBezier(1);
    Ed->AddBezier(3);
    Ed->AddCurve(0);
    const std::vector<std::pair<std::string, int>> expected
        = { { "Arc0", 4 }, { "Arc0", 4 }, { "Bezier0", 3 }, { "Bezier0", 9 }, { "Line0", 2 } };
    ASSERT_EQ(Ed->Curves->Count, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Ed->Curves->Strings[i], expected[i].first) << i;
        EXPECT_EQ(Curve(i)->PointCount, expected[i].second) << i;
    }
    const test::Counts before = test::Counts::Now();
    // Kind 2 is refused here although it is the Bezier kind, which is made through AddBezier
    // because it needs a number of segments.
    for (BYTE kind : { 2, 7, 255 })
        Ed->AddCurve(kind);
    EXPECT_EQ(Ed->Curves->Count, 5);
    EXPECT_EQ(test::Counts::Now(), before);
}

TEST(EditorLifetime, InstallsItsHookAndClearsItOnlyWhileItIsStillItsOwn)
{
    auto* form = new TForm(nullptr);
    auto* panel = new TPanel(form);
    panel->Parent = form;
    // Taken before the editor exists, so that the comparison after its delete covers the editor as
    // well as the curves it still held.
    const test::Counts before = test::Counts::Now();

    auto* ed = new _Dravel(panel);
    EXPECT_TRUE(Application->OnMessage == TMessageEvent(ed, &_Dravel::AppMessage));
    EXPECT_EQ(ed->HitCurve, -1);
    EXPECT_EQ(ed->HitPoint, -1);
    EXPECT_EQ(ed->HitHandle, 255);
    EXPECT_FALSE(ed->OnPixel);
    EXPECT_TRUE(panel->DoubleBuffered);
    EXPECT_TRUE(panel->OnResize == TNotifyEvent(ed, &_Dravel::PanelResized));
    ed->AddBezier(2);
    ed->AddCurve(1);
    delete ed;
    EXPECT_FALSE(Application->OnMessage) << "no message may reach a deleted editor";
    EXPECT_FALSE(panel->OnResize) << "no resize may reach a deleted editor";
    EXPECT_EQ(test::Counts::Now(), before);

    // Stands for a handler that somebody else installs after the editor. The destructor has to
    // recognise that the hook is no longer its own and leave it alone.
    struct Hook {
        void On(TMsg&, bool&) { }
    } hook;
    ed = new _Dravel(panel);
    Application->OnMessage = TMessageEvent(&hook, &Hook::On);
    delete ed;
    EXPECT_TRUE(Application->OnMessage == TMessageEvent(&hook, &Hook::On));
    // The handler points to a local object of this test, so it must not stay installed after the
    // test returns.
    Application->OnMessage = nullptr;
    delete form;
}

// ----- the mouse hook -------------------------------------------------------------

// Two lines, one at y 50 and one at y 150, drawn.
class HookTest : public EditorTest {
protected:
    // The base comes first, since AddLine needs the editor. The redraw makes both lines hittable
    // by a press.
    void SetUp() override
    {
        EditorTest::SetUp();
        C0 = AddLine(TPoint(20, 50), TPoint(120, 50));
        C1 = AddLine(TPoint(20, 150), TPoint(120, 150));
        Ed->RedrawAll(Ed->Curves);
    }
    _Curve* C0 = nullptr;
    _Curve* C1 = nullptr;
};

// Each row sets the whole state by hand, sends one message aimed at the second curve and compares
// everything the hook may touch. The hit fields are preset to 0, 1 and 4, so a row expecting just
// these, the double click, shows that they were left alone.
TEST_F(HookTest, StateMachine)
{
    enum Target { PointWindow1, Handle3, OnTheLine, EmptySpace };
    struct Case {
        const char* What;
        TDragMode ModeBefore;
        UINT Message;
        Target On;
        bool PointsBefore, HandlesBefore;
        TDragMode ModeAfter;
        int Curve, Point;
        BYTE Handle;
        bool PointsAfter, HandlesAfter;
        bool Selected; // snapshot taken and press position kept
        bool Redrawn;
    };
    // A press on empty space keeps the old drag mode but sets the hit curve to -1, and it is this
    // that keeps the following moves from dragging anything.
    const Case cases[] = {
        { "down on a point window", dmHandle, WM_LBUTTONDOWN, PointWindow1, false, true, dmPoint, 1, 1, 255, true, false, true, false },
        { "down on a handle", dmNothing, WM_LBUTTONDOWN, Handle3, true, false, dmHandle, 1, -1, 3, false, true, true, false },
        { "down on the line", dmPoint, WM_LBUTTONDOWN, OnTheLine, false, false, dmCurve, 1, -1, 255, true, true, true, true },
        { "down on empty space", dmHandle, WM_LBUTTONDOWN, EmptySpace, true, false, dmHandle, -1, -1, 255, true, false, false, false },
        { "up", dmCurve, WM_LBUTTONUP, OnTheLine, true, true, dmNothing, -1, -1, 255, true, true, false, false },
        { "double click", dmHandle, WM_LBUTTONDBLCLK, EmptySpace, true, true, dmHandle, 0, 1, 4, false, false, false, true },
    };
    for (const Case& k : cases) {
        C1->ShowPointWindows(k.PointsBefore);
        C1->ShowHandles(k.HandlesBefore);
        // Zeroed so that finding (20, 150) here afterwards proves the message took a new snapshot.
        for (int i = 0; i < 2; ++i)
            C1->SavedPoints[i] = TPoint(0, 0);
        Ed->Hook.DragMode = k.ModeBefore;
        Ed->Hook.DownX = Ed->Hook.DownY = -1;
        Ed->HitCurve = 0;
        Ed->HitPoint = 1;
        Ed->HitHandle = 4;
        Mark();
        HWND wnd = Panel->Handle;
        TPoint at(300, 250);
        if (k.On == PointWindow1)
            wnd = C1->PointWindow(1)->Handle;
        else if (k.On == Handle3)
            wnd = C1->Handles[3]->Handle;
        else if (k.On == OnTheLine)
            at = TPoint(70, 150);
        Send(k.Message, wnd, at);

        EXPECT_EQ(Ed->Hook.DragMode, k.ModeAfter) << k.What;
        EXPECT_EQ(Ed->HitCurve, k.Curve) << k.What;
        EXPECT_EQ(Ed->HitPoint, k.Point) << k.What;
        EXPECT_EQ(Ed->HitHandle, k.Handle) << k.What;
        EXPECT_EQ(C1->PointsShown, k.PointsAfter) << k.What;
        EXPECT_EQ(C1->HandlesShown, k.HandlesAfter) << k.What;
        EXPECT_EQ(C1->SavedPoints[0] == TPoint(20, 150), k.Selected) << k.What;
        // A message that selects nothing must leave the press position at the -1 set above.
        const TPoint down = k.Selected ? Screen(at) : TPoint(-1, -1);
        EXPECT_EQ(TPoint(Ed->Hook.DownX, Ed->Hook.DownY), down) << k.What;
        EXPECT_EQ(Repainted(), k.Redrawn) << k.What;
        // The last position is recorded for every kind of message in the table, whether or not it
        // selected something.
        EXPECT_EQ(TPoint(Ed->Hook.LastX, Ed->Hook.LastY), Screen(at)) << k.What;
        EXPECT_EQ(C1->Points[0], TPoint(20, 150)) << k.What;
        Send(WM_LBUTTONUP, Panel->Handle, at);
    }
}

TEST_F(HookTest, APressOnTheLineSelectsItAndLaysTheHandlesOutAndTheReleaseRedrawsNothing)
{
    Mark();
    Press(TPoint(70, 150));
    EXPECT_TRUE(Repainted());
    // The box is the line's extent grown by 15 on each side: 20 - 15 = 5, 150 - 15 = 135, 120 + 15
    // = 135 and 150 + 15 = 165. Handle 8 stands at its centre, (70, 150).
    EXPECT_EQ(C1->Box, TRect(5, 135, 135, 165));
    EXPECT_EQ(TPoint(C1->Handles[8]->Left, C1->Handles[8]->Top), TPoint(70, 150));
    EXPECT_TRUE(C1->Handles[8]->Visible);
    EXPECT_FALSE(C0->HandlesShown);
    Mark();
    Send(WM_LBUTTONUP, Panel->Handle, TPoint(70, 150));
    EXPECT_FALSE(Repainted());
    EXPECT_EQ(Ed->Hook.DragMode, dmNothing);
    EXPECT_TRUE(C1->PointsShown);
    EXPECT_TRUE(C1->HandlesShown);
    EXPECT_EQ(C1->Points[0], TPoint(20, 150));
}

// What an editing session hears of the editor: each change once, in the
// order it happens.
struct ChangeLog {
    struct Entry {
        int Index;
        std::vector<TPoint> Before, After; // empty: not given
        int Count; // the list's length when told
    };
    _Dravel* Ed = nullptr;
    std::vector<Entry> Told;
    // Copies the points, because the states passed in are locals of the editor's function and are
    // gone once it returns. A null state is kept as an empty list.
    void On(int Index, const TCurveState* Before, const TCurveState* After)
    {
        Told.push_back({ Index, Before ? Before->Record.Points : std::vector<TPoint>(),
            After ? After->Record.Points : std::vector<TPoint>(), Ed->Curves->Count });
    }
};

TEST_F(HookTest, AGestureIsToldOnceAtItsReleaseAndTheButtonsAsTheyChangeTheList)
{
    ChangeLog log;
    log.Ed = Ed;
    Ed->OnCurveChange = MakeMethod(&log, &ChangeLog::On);
    using Points = std::vector<TPoint>;

    // No move of a drag is told; its release tells the curve as the press
    // found it and as the drag left it.
    Press(TPoint(70, 150));
    Drag(TPoint(80, 160));
    Drag(TPoint(90, 170));
    EXPECT_TRUE(log.Told.empty());
    Send(WM_LBUTTONUP, Panel->Handle, TPoint(90, 170));
    ASSERT_EQ(log.Told.size(), 1u);
    EXPECT_EQ(log.Told[0].Index, 1);
    EXPECT_EQ(log.Told[0].Before, (Points { { 20, 150 }, { 120, 150 } }));
    // The offset is taken from the press, not added up over the moves: (90, 170) less (70, 150) is
    // (20, 20), so (20, 150) becomes (40, 170).
    EXPECT_EQ(log.Told[0].After, (Points { { 40, 170 }, { 140, 170 } }));

    // A press and release that moved nothing is no change.
    Press(TPoint(80, 170));
    // Makes sure the press did hit the curve, so that the silence after it comes from unchanged
    // points and not from a miss.
    ASSERT_EQ(Ed->HitCurve, 1);
    Send(WM_LBUTTONUP, Panel->Handle, TPoint(80, 170));
    EXPECT_EQ(log.Told.size(), 1u);

    // An Add is told once made, with no state before.
    log.Told.clear();
    Ed->AddCurve(1);
    ASSERT_EQ(log.Told.size(), 1u);
    EXPECT_EQ(log.Told[0].Index, 2);
    EXPECT_TRUE(log.Told[0].Before.empty());
    EXPECT_EQ(log.Told[0].After.size(), 4u);
    EXPECT_EQ(log.Told[0].Count, 3);

    // A Delete during a drag of the oldest curve tells the drag first, then
    // the curve that goes, before it goes.
    log.Told.clear();
    Press(TPoint(70, 50));
    Drag(TPoint(70, 60));
    // Two entries follow: the drag from y 50 to y 60, and then the curve with y 60 as its state
    // before. The count of 3 in the second shows that it was told while the curve was still in the
    // list.
    Ed->DeleteFirstCurve();
    ASSERT_EQ(log.Told.size(), 2u);
    EXPECT_EQ(log.Told[0].Before, (Points { { 20, 50 }, { 120, 50 } }));
    EXPECT_EQ(log.Told[0].After, (Points { { 20, 60 }, { 120, 60 } }));
    EXPECT_EQ(log.Told[1].Index, 0);
    EXPECT_EQ(log.Told[1].Before, (Points { { 20, 60 }, { 120, 60 } }));
    EXPECT_TRUE(log.Told[1].After.empty());
    EXPECT_EQ(log.Told[1].Count, 3);
    Send(WM_LBUTTONUP, Panel->Handle, TPoint(70, 60));

    // What a session asks for itself is not told back to it.
    log.Told.clear();
    // Kind 2 with three points makes a Bezier of one segment. InsertCurve silences the report of
    // its own add, and DeleteCurve, unlike DeleteFirstCurve, reports nothing.
    Ed->InsertCurve(0, { 2, { { 1, 2 }, { 3, 4 }, { 5, 6 } } });
    Ed->PutCurveState(0, Ed->CurveState(0));
    Ed->DeleteCurve(0);
    EXPECT_TRUE(log.Told.empty());
    EXPECT_EQ(Ed->Curves->Count, 2);
}

TEST_F(HookTest, EveryMoveReportsThePixelAndOnlyAPlainLeftDragTakesAStep)
{
    struct Case {
        WPARAM Keys;
        bool Steps;
    };
    // The keys must be exactly the left button: with Shift, Control or the right button held as
    // well, a move reports its pixel but takes no step.
    const Case cases[] = {
        { MK_LBUTTON, true },
        { MK_LBUTTON | MK_SHIFT, false },
        { MK_LBUTTON | MK_CONTROL, false },
        { MK_LBUTTON | MK_RBUTTON, false },
        { 0, false },
    };
    for (const Case& k : cases) {
        Press(TPoint(70, 150));
        Pixels.Calls.clear();
        Drag(TPoint(80, 155), k.Keys);
        ASSERT_EQ(Pixels.Calls.size(), 1u);
        EXPECT_EQ(Pixels.Calls[0].second, TPoint(80, 155));
        // After the step the line runs along y 155 from x 30 to 130, right through this pixel, so
        // a colour read too late would be lime instead of grey.
        EXPECT_EQ(Pixels.Calls[0].first, clMedGray) << "the colour under the cursor before the step";
        EXPECT_EQ(C1->Points[0], k.Steps ? TPoint(30, 155) : TPoint(20, 150)) << k.Keys;
        // The next plain move steps from the same press position.
        Drag(TPoint(82, 157));
        // From the press the cursor is (12, 7) away, and (20, 150) gives (32, 157) whether or not
        // the move before took a step.
        EXPECT_EQ(C1->Points[0], TPoint(32, 157)) << k.Keys;
        EXPECT_EQ(C0->Points[0], TPoint(20, 50));
        Send(WM_LBUTTONUP, Panel->Handle, TPoint(82, 157));
        // Drags the line back by the same (12, 7), so the next case starts from the original
        // points.
        Press(TPoint(82, 157));
        Drag(TPoint(70, 150));
        Send(WM_LBUTTONUP, Panel->Handle, TPoint(70, 150));
        ASSERT_EQ(C1->Points[0], TPoint(20, 150));
    }
}

TEST_F(HookTest, AMoveWherePreviousMessageWasOnlyReports)
{
    Press(TPoint(70, 150));
    // A right-button message elsewhere sets the position too.
    Send(WM_RBUTTONDOWN, Panel->Handle, TPoint(100, 170));
    Pixels.Calls.clear();
    // Same position as the right-button message just before, so the hook sees no movement and only
    // reports the pixel.
    Drag(TPoint(100, 170));
    EXPECT_EQ(Pixels.Calls.size(), 1u);
    EXPECT_EQ(C1->Points[0], TPoint(20, 150));
    Drag(TPoint(101, 170));
    // One pixel further on the whole distance from the press counts: (31, 20) takes (20, 150) to
    // (51, 170).
    EXPECT_EQ(C1->Points[0], TPoint(51, 170));
}

TEST_F(HookTest, TheFirstMessageOfTheProcessCountsAsComingFromMinus11Minus9)
{
    struct Case {
        TPoint Screen;
        bool Steps;
    };
    // The first position equals the assumed previous one and takes no step. The second differs by
    // a single pixel and does.
    const Case cases[] = { { { -11, -9 }, false }, { { -11, -8 }, true } };
    for (const Case& k : cases) {
        Press(TPoint(70, 150));
        const TPoint down = Screen(TPoint(70, 150));
        Ed->Hook.Started = false;
        // With Started off these two must be ignored. They hold the press position, so if they
        // were used, the first case would see a movement and step.
        Ed->Hook.LastX = down.x;
        Ed->Hook.LastY = down.y;
        Pixels.Calls.clear();
        SendScreen(WM_MOUSEMOVE, Panel->Handle, k.Screen, MK_LBUTTON);
        EXPECT_EQ(Pixels.Calls.size(), 1u);
        EXPECT_EQ(TPoint(Ed->Hook.LastX, Ed->Hook.LastY), k.Screen);
        const TPoint moved(20 + k.Screen.x - down.x, 150 + k.Screen.y - down.y);
        EXPECT_EQ(C1->Points[0], k.Steps ? moved : TPoint(20, 150)) << k.Screen.y;
        Send(WM_LBUTTONUP, Panel->Handle, TPoint(70, 150));
        // The press landed on the line but the moves carried it far off the panel, so the points
        // are set back directly and drawn again for the next press to find.
        C1->SetPoint(0, TPoint(20, 150));
        C1->SetPoint(1, TPoint(120, 150));
        Ed->RedrawAll(Ed->Curves);
    }
}

TEST_F(HookTest, APressOnEmptySpaceSelectsNothingAndItsDragMovesNothing)
{
    C0->ShowPointWindows(true);
    const int left = C0->PointWindow(0)->Left;
    Mark();
    Press(TPoint(300, 250));
    Drag(TPoint(320, 260));
    // Passes over the end of the first line. A drag that began on empty space must not pick up a
    // curve on its way.
    Drag(TPoint(20, 50));
    EXPECT_EQ(Ed->HitCurve, -1);
    EXPECT_FALSE(Repainted());
    EXPECT_EQ(C0->Points[0], TPoint(20, 50));
    EXPECT_EQ(C1->Points[0], TPoint(20, 150));
    EXPECT_EQ(C0->PointWindow(0)->Left, left);
    EXPECT_TRUE(C0->PointsShown);
    EXPECT_FALSE(C0->HandlesShown);
}

TEST_F(HookTest, ADoubleClickOnAPointWindowHidesEveryCurvesWindows)
{
    // A curve nobody has touched: its windows are on screen from the
    // shaping alone.
    Ed->AddBezier(1);
    _Curve* fresh = Curve(2);
    // A new curve's windows show although its flag says they do not, so hiding by the flag alone
    // would miss them.
    ASSERT_TRUE(fresh->PointWindow(0)->Visible);
    C0->ShowHandles(true);
    const HWND w = C1->PointWindow(0)->Handle;
    // Windows sends a press and a release before the double click, and this press shows the
    // curve's point windows again, so the double click has something to hide.
    Send(WM_LBUTTONDOWN, w, TPoint(10, 10));
    EXPECT_EQ(Ed->Hook.DragMode, dmPoint);
    EXPECT_TRUE(C1->PointsShown);
    Send(WM_LBUTTONUP, w, TPoint(10, 10));
    Mark();
    Send(WM_LBUTTONDBLCLK, w, TPoint(10, 10));
    EXPECT_TRUE(Repainted());
    for (_Curve* c : { C0, C1, fresh }) {
        EXPECT_FALSE(c->PointsShown);
        EXPECT_FALSE(c->HandlesShown);
        for (int i = 0; i < c->PointCount; ++i)
            EXPECT_FALSE(c->PointWindow(i)->Visible) << i;
        for (TPointerForm* h : c->Handles)
            EXPECT_FALSE(h->Visible);
    }
    Send(WM_LBUTTONUP, w, TPoint(10, 10));
    EXPECT_EQ(Ed->Hook.DragMode, dmNothing);
    EXPECT_EQ(Ed->HitCurve, -1);
}

TEST_F(HookTest, RightButtonMessagesChangeOnlyTheRecordedPosition)
{
    Press(TPoint(70, 50));
    ASSERT_EQ(Ed->Hook.DragMode, dmCurve);
    const TPoint down(Ed->Hook.DownX, Ed->Hook.DownY);
    for (UINT message : { WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK }) {
        for (HWND wnd : { HWND(C1->PointWindow(0)->Handle), HWND(C1->Handles[8]->Handle), HWND(Panel->Handle) }) {
            Mark();
            Send(message, wnd, TPoint(70, 150), MK_RBUTTON);
            EXPECT_EQ(Ed->Hook.DragMode, dmCurve);
            EXPECT_EQ(Ed->HitCurve, 0);
            EXPECT_EQ(Ed->HitPoint, -1);
            EXPECT_EQ(Ed->HitHandle, 255);
            EXPECT_EQ(TPoint(Ed->Hook.DownX, Ed->Hook.DownY), down);
            EXPECT_EQ(TPoint(Ed->Hook.LastX, Ed->Hook.LastY), Screen(TPoint(70, 150)));
            EXPECT_FALSE(Repainted());
            EXPECT_FALSE(C1->PointsShown);
            EXPECT_FALSE(C1->HandlesShown);
            // No snapshot of the second curve was taken, though its windows and the place of its
            // line were clicked.
            EXPECT_EQ(C1->SavedPoints[0], TPoint(0, 0));
        }
    }
}

TEST_F(HookTest, AHandleDragStretchesTheCurveAndRedraws)
{
    Press(TPoint(70, 150));
    Send(WM_LBUTTONUP, Panel->Handle, TPoint(70, 150));
    const HWND right = C1->Handles[3]->Handle;
    Send(WM_LBUTTONDOWN, right, TPoint(135, 150));
    EXPECT_EQ(Ed->Hook.DragMode, dmHandle);
    Mark();
    // Handle 3 is the right edge: 30 pixels to the right move that side from 135 to 165 and leave
    // the other three where they are.
    Send(WM_MOUSEMOVE, right, TPoint(165, 150), MK_LBUTTON);
    EXPECT_TRUE(Repainted());
    EXPECT_EQ(C1->ActiveHandle, 3);
    EXPECT_EQ(C1->Box, TRect(5, 135, 165, 165));
}

// Deleting curves while the button is held must never move a curve that
// was not pressed, nor read past the list.
TEST_F(HookTest, TheListShrinkingDuringADragNeverMovesAnotherCurve)
{
    enum By { Line, PointWindow, Handle };
    struct Case {
        int Pressed;
        By How;
    };
    const Case cases[] = {
        { 0, Line },
        { 0, PointWindow },
        { 0, Handle },
        { 1, Line },
        { 1, PointWindow },
        { 1, Handle },
        { 2, Line },
        { 2, PointWindow },
    };
    for (const Case& k : cases) {
        // Each case starts from an empty list, since the one before leaves two curves, one of them
        // moved.
        while (Ed->Curves->Count > 0)
            Ed->DeleteFirstCurve();
        std::vector<_Curve*> c = { AddLine(TPoint(20, 50), TPoint(120, 50)), AddLine(TPoint(20, 150), TPoint(120, 150)),
            AddLine(TPoint(20, 250), TPoint(120, 250)) };
        Ed->RedrawAll(Ed->Curves);
        const TPoint at(70, 50 + 100 * k.Pressed);
        if (k.How == Line)
            Press(at);
        else if (k.How == PointWindow)
            Send(WM_LBUTTONDOWN, c[k.Pressed]->PointWindow(0)->Handle, at);
        else
            Send(WM_LBUTTONDOWN, c[k.Pressed]->Handles[0]->Handle, at);
        ASSERT_EQ(Ed->HitCurve, k.Pressed);

        Ed->DeleteFirstCurve();
        // When curve 0 was pressed it is already deleted and c[0] dangles, so its handle must not
        // be read. The panel's window is used instead.
        const HWND wnd = k.How == Handle && k.Pressed > 0 ? c[k.Pressed]->Handles[0]->Handle : Panel->Handle;
        EXPECT_NO_THROW(Send(WM_MOUSEMOVE, wnd, TPoint(at.x + 10, at.y + 20), MK_LBUTTON)) << k.Pressed << " " << k.How;
        // Starts at 1 for the same reason: the first curve is gone in every case.
        for (int i = 1; i < 3; ++i)
            if (i != k.Pressed) {
                EXPECT_EQ(c[i]->Points[0], TPoint(20, 50 + 100 * i)) << k.Pressed << " " << k.How;
            }
        if (k.Pressed == 0) {
            // The pressed curve is gone: the drag is over.
            EXPECT_EQ(Ed->Hook.DragMode, dmNothing);
            EXPECT_EQ(Ed->HitCurve, -1);
            EXPECT_EQ(Ed->HitPoint, -1);
            EXPECT_EQ(Ed->HitHandle, 255);
        } else {
            // The list moved down by one and the hit index has to follow, or the drag would go on
            // with the neighbour.
            EXPECT_EQ(Ed->HitCurve, k.Pressed - 1);
            // The right side is the box of the line before the drag, again its extent grown by 15.
            // For curve 1 it is (5, 135, 135, 165).
            EXPECT_NE(c[k.Pressed]->Box, TRect(5, 35 + 100 * k.Pressed, 135, 65 + 100 * k.Pressed)) << "the pressed curve follows";
        }
        Send(WM_LBUTTONUP, Panel->Handle, at);
    }
}

// ----- point and curve drags ------------------------------------------------------

TEST_F(HookTest, DraggingACurveBackToThePressRestoresItExactly)
{
    C1->ShowHandles(true);
    // Puts the window away from its point. A curve drag has to shift each window by the cursor's
    // offset and not centre it anew, which this odd place would show.
    C1->PointWindow(1)->Left = 200;
    C1->PointWindow(1)->Top = 120;
    Press(TPoint(70, 150));
    const TRect box = C1->Box;
    const TPoint handle(C1->Handles[5]->Left, C1->Handles[5]->Top);
    // The last move is one pixel from the press, so the point reads 121 and the window 201. Were
    // steps added to each other, the long moves before would show in these values.
    for (TPoint m : { TPoint(107, 171), TPoint(20, 230), TPoint(71, 150) })
        Drag(m);
    EXPECT_EQ(C1->Points[1], TPoint(121, 150));
    EXPECT_EQ(C1->PointWindow(1)->Left, 201);
    Drag(TPoint(70, 150));
    EXPECT_EQ(C1->Points[0], TPoint(20, 150));
    EXPECT_EQ(C1->Points[1], TPoint(120, 150));
    EXPECT_EQ(C1->PointWindow(1)->Left, 200);
    EXPECT_EQ(C1->PointWindow(1)->Top, 120);
    EXPECT_EQ(C1->Box, box);
    EXPECT_EQ(TPoint(C1->Handles[5]->Left, C1->Handles[5]->Top), handle);
}

TEST_F(HookTest, DragCurveMovesEverythingFromTheSnapshotUnclamped)
{
    // DragCurve works from the snapshot. No press takes one here, so the test does.
    C1->Snapshot();
    const int left = C1->PointWindow(0)->Left, top = C1->PointWindow(0)->Top;
    Mark();
    // The offset is (-300, 500): (20, 150) goes to (-280, 650), far outside the panel, and is not
    // held back at its edge.
    Ed->DragCurve(1, Screen(TPoint(-230, 650)), Screen(TPoint(70, 150)));
    EXPECT_TRUE(Repainted());
    EXPECT_EQ(C1->Points[0], TPoint(-280, 650));
    EXPECT_EQ(C1->Points[1], TPoint(-180, 650));
    EXPECT_EQ(C1->PointWindow(0)->Left, left - 300);
    EXPECT_EQ(C1->PointWindow(0)->Top, top + 500);
    EXPECT_EQ(C1->Box, TRect(-295, 635, -165, 665));
    EXPECT_EQ(C0->Points[0], TPoint(20, 50));
}

TEST_F(HookTest, DragsFromAnywhereInTheIntRangeSaturateAtTheCoordinateRange)
{
    const LONG E = CoordinateLimit, Max = std::numeric_limits<LONG>::max(), Min = std::numeric_limits<LONG>::min();
    C1->Snapshot();
    // The difference of these coordinates does not fit in a LONG. Both points must end at the
    // limit with the right sign instead of wrapping round, which leaves a box of just 30 by 30
    // around them.
    Ed->DragCurve(1, TPoint(Max, Min), TPoint(Min, Max));
    EXPECT_EQ(C1->Points[0], TPoint(E, -E));
    EXPECT_EQ(C1->Points[1], TPoint(E, -E));
    EXPECT_EQ(C1->Box, TRect(E - 15, -E - 15, E + 15, -E + 15));
    EXPECT_EQ(C1->PointWindow(0)->Left, E);
    EXPECT_EQ(C1->PointWindow(0)->Top, -E);

    Ed->DragPoint(1, 0, TPoint(Min, Max));
    EXPECT_EQ(C1->Points[0], TPoint(-E, E));
    EXPECT_EQ(C1->Box, TRect(-E - 15, -E - 15, E + 15, E + 15));
    // Centring would put the left edge half a width below the limit, so it stops at -E. The top
    // lies half a height inside the range and stays exact.
    EXPECT_EQ(C1->PointWindow(0)->Left, -E);
    EXPECT_EQ(C1->PointWindow(0)->Top, E - C1->PointWindow(0)->GlyphBox.Height() / 2);

    // And back inside the range, everything is exact again.
    Ed->DragCurve(1, Screen(TPoint(70, 150)), Screen(TPoint(70, 150)));
    // The saturated drags changed the points but not the snapshot, so a drag by nothing brings the
    // original values back.
    EXPECT_EQ(C1->Points[0], TPoint(20, 150));
    EXPECT_EQ(C1->Box, TRect(5, 135, 135, 165));
}

TEST_F(HookTest, DragPointCentresTheWindowOnTheCursorByIntegerHalving)
{
    TPointerForm* w = C1->PointWindow(1);
    // Odd sizes, so that the rounding shows: 15 / 2 is 7 and 13 / 2 is 6. A cursor at (200, 100)
    // puts the window at (193, 94).
    w->GlyphBox = TRect(0, 0, 15, 13);
    for (TPoint cursor : { TPoint(200, 100), TPoint(-30, 900), TPoint(0, 0) }) {
        Mark();
        Ed->DragPoint(1, 1, Screen(cursor));
        EXPECT_TRUE(Repainted());
        EXPECT_EQ(C1->Points[1], cursor);
        // Half the size is subtracted after rounding, so a negative cursor position such as -30
        // gives -37 by the same rule.
        EXPECT_EQ(w->Left, cursor.x - 7);
        EXPECT_EQ(w->Top, cursor.y - 6);
        EXPECT_EQ(C1->Points[0], TPoint(20, 150));
    }
}

TEST_F(HookTest, NoIndexMeansNoDragAndNoRedraw)
{
    C1->Snapshot();
    Mark();
    // -1 is what the hit fields hold when nothing was pressed. Here it stands once for the point
    // and once for the curve.
    Ed->DragPoint(1, -1, Screen(TPoint(200, 100)));
    Ed->DragCurve(-1, Screen(TPoint(200, 100)), Screen(TPoint(0, 0)));
    EXPECT_FALSE(Repainted());
    EXPECT_EQ(C1->Points[0], TPoint(20, 150));
    EXPECT_EQ(C1->Points[1], TPoint(120, 150));
}

// ----- real input ---------------------------------------------------------------

struct Spy {
    _Dravel* Ed = nullptr;
    std::vector<TMsg> Seen;
    // Keeps a copy of the message first and then passes it on, so the editor behaves as if its own
    // hook were installed.
    void On(TMsg& m, bool& handled)
    {
        Seen.push_back(m);
        Ed->AppMessage(m, handled);
    }
    // The pointer leads into Seen and is good only until the next message is recorded or the list
    // is cleared.
    const TMsg* First(UINT message) const
    {
        for (const TMsg& m : Seen)
            if (m.message == message)
                return &m;
        return nullptr;
    }
};

TEST_F(HookTest, RealMouseInputOnAPointWindowDragsThatPoint)
{
    test::RealInput input(Form);
    ASSERT_TRUE(input.Ready());

    TPointerForm* w1 = C1->PointWindow(1);
    // Moves the window clear of the line, so that a press falling through its corner meets an
    // empty part of the panel.
    w1->Left = 200;
    w1->Top = 120;
    Application->ProcessMessages();
    Spy spy { Ed, {} };
    Application->OnMessage = TMessageEvent(&spy, &Spy::On);
    auto onScreen = [](HWND wnd, TPoint client) {
        ClientToScreen(wnd, &client);
        return client;
    };

    // The corner of the diamond is cut away: that press falls through to
    // the panel, where there is no curve.
    input.Press(onScreen(w1->Handle, TPoint(1, 1)));
    input.Release(onScreen(w1->Handle, TPoint(1, 1)));
    ASSERT_NE(spy.First(WM_LBUTTONDOWN), nullptr);
    EXPECT_EQ(spy.First(WM_LBUTTONDOWN)->hwnd, Panel->Handle);
    // First returns the oldest match, so the corner press has to be dropped before the next one is
    // looked up.
    spy.Seen.clear();

    const TPoint centre = onScreen(w1->Handle, TPoint(w1->GlyphBox.Width() / 2, w1->GlyphBox.Height() / 2));
    input.Press(centre);
    const TMsg* down = spy.First(WM_LBUTTONDOWN);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->hwnd, w1->Handle);
    EXPECT_EQ(Ed->HitCurve, 1);
    EXPECT_EQ(Ed->HitPoint, 1);
    EXPECT_EQ(Ed->Hook.DragMode, dmPoint);

    // The target is given in screen coordinates and converted to the panel's below, because a
    // curve's points are kept in panel coordinates.
    const TPoint to(centre.x - 60, centre.y + 45);
    input.Move(to);
    input.Release(to);
    TPoint client = to;
    ScreenToClient(Panel->Handle, &client);
    // The point lands on the cursor itself and is not shifted by (-60, 45). It began at (120, 150)
    // while its window had been put elsewhere.
    EXPECT_EQ(C1->Points[1], client);
    EXPECT_EQ(w1->Left, client.x - w1->GlyphBox.Width() / 2);
    EXPECT_EQ(w1->Top, client.y - w1->GlyphBox.Height() / 2);
    EXPECT_EQ(Ed->Hook.DragMode, dmNothing);
}

// Keys and repaints between the moves of a drag carry the position of the
// last move delivered, so the next move is never taken for an unmoved one,
// even while the pointer itself is already further on.
TEST_F(HookTest, EveryStepOfADragIsTakenWithKeysAndRepaintsBetweenTheMoves)
{
    test::RealInput input(Form);
    ASSERT_TRUE(input.Ready());
    TPointerForm* w1 = C1->PointWindow(1);
    w1->Left = 200;
    w1->Top = 120;
    Application->ProcessMessages();
    TPoint at(w1->GlyphBox.Width() / 2, w1->GlyphBox.Height() / 2);
    ClientToScreen(w1->Handle, &at);
    input.Press(at);
    ASSERT_EQ(Ed->Hook.DragMode, dmPoint);
    // Notes each message on its way to the editor's hook.
    struct Recorder {
        // Holds the editor's own handler, to which each message is passed on after it is noted.
        TMessageEvent Hook;
        std::vector<UINT> Seen;
        void On(TMsg& m, bool& handled)
        {
            Seen.push_back(m.message);
            Hook(m, handled);
        }
    } recorder { Application->OnMessage, {} };
    std::vector<UINT>& seen = recorder.Seen;
    Application->OnMessage = TMessageEvent(&recorder, &Recorder::On);
    for (int step = 1; step <= 3; ++step) {
        const TPoint before = C1->Points[1];
        at = TPoint(at.x + 10, at.y + 7);
        seen.clear();
        input.PointerAhead(at);
        input.KeyAndRepaintAhead('a', Panel);
        // The pointer has already moved but its message has not arrived, so the keys and repaints
        // must leave the point where it was.
        ASSERT_EQ(C1->Points[1], before) << "step " << step << ": the move is still to come";
        // Checks that each of these kinds really passed through the hook. Otherwise the step below
        // would succeed without testing what comes between two moves.
        for (UINT kind : { UINT(WM_KEYDOWN), UINT(WM_CHAR), UINT(WM_KEYUP), UINT(WM_PAINT) })
            EXPECT_NE(std::find(seen.begin(), seen.end(), kind), seen.end()) << "step " << step << ": message " << kind;
        input.Settle();
        TPoint client = at;
        ScreenToClient(Panel->Handle, &client);
        EXPECT_EQ(C1->Points[1], client) << "step " << step;
    }
    // The recorder is a local object, so the editor's handler goes back in before it disappears.
    Application->OnMessage = recorder.Hook;
    input.Release(at);
    EXPECT_EQ(Ed->Hook.DragMode, dmNothing);
}

} // namespace
