// Undo and redo: one step per gesture or command, taken from the snapshot of
// the button-down, and loading a drawing through the editor's commands.

#include "editor/uDravel.h"
#include "platform/testing.h"
#include "session/Session.h"

#include "curve/uCurve.h"
#include "handles/uPointerForm.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <tuple>

namespace {

class UndoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::MessageBoxes.clear();
        Form = new TForm(nullptr);
        Form->SetBounds(60, 50, 520, 420);
        Panel = new TPanel(Form);
        Panel->Parent = Form;
        Panel->Color = clMedGray;
        Panel->SetBounds(40, 30, 400, 300);
        Ed = new _Dravel(Panel);
        Session = new TEditingSession(Form, Panel, Ed);
        Session->OnChange = MakeMethod(this, &UndoTest::Changed);
    }
    void TearDown() override
    {
        EXPECT_TRUE(test::MessageBoxes.empty());
        delete Session;
        delete Ed;
        Application->OnMessage = nullptr;
        delete Form;
    }
    void Changed(TObject*) { ++Changes; }

    _Curve* Curve(int i) { return static_cast<_Curve*>(Ed->Curves->Objects[i]); }
    void Send(UINT message, HWND wnd, TPoint client, WPARAM keys = 0)
    {
        TMsg m;
        m.hwnd = wnd;
        m.message = message;
        m.wParam = keys;
        ClientToScreen(Panel->Handle, &client);
        m.pt = client;
        bool handled = false;
        Ed->AppMessage(m, handled);
    }
    // A whole gesture: press, moves with the left button, release.
    void Gesture(HWND wnd, TPoint from, std::initializer_list<TPoint> moves)
    {
        Send(WM_LBUTTONDOWN, wnd, from);
        TPoint last = from;
        for (TPoint p : moves) {
            Send(WM_MOUSEMOVE, wnd, p, MK_LBUTTON);
            last = p;
        }
        Send(WM_LBUTTONUP, wnd, last);
    }
    void Load(const std::vector<TCurveRecord>& r) { Session->LoadRecords(r); }
    // Every window of every curve: where it stands and whether it shows.
    std::vector<std::tuple<int, int, bool>> Windows()
    {
        std::vector<std::tuple<int, int, bool>> out;
        for (int i = 0; i < Ed->Curves->Count; ++i) {
            for (int p = 0; p < Curve(i)->PointCount; ++p) {
                TPointerForm* w = Curve(i)->PointWindow(p);
                out.emplace_back(w->Left, w->Top, w->Visible);
            }
            for (TPointerForm* h : Curve(i)->Handles)
                out.emplace_back(h->Left, h->Top, h->Visible);
        }
        return out;
    }
    std::vector<COLORREF> PanelPixels() { return test::ClientPixels(Ed->PanelCanvas, Panel); }

    TForm* Form = nullptr;
    TPanel* Panel = nullptr;
    _Dravel* Ed = nullptr;
    TEditingSession* Session = nullptr;
    int Changes = 0;
};

const std::vector<TCurveRecord> Two = {
    { 0, { { 20, 50 }, { 120, 50 } } },
    { 2, { { 30, 100 }, { 80, 200 }, { 150, 120 } } },
};

TEST_F(UndoTest, LoadingMakesEachCurveWithItsPointsAndCentredWindowsAndClearsTheHistory)
{
    Ed->AddBezier(1);
    Load(Two);
    ASSERT_EQ(Ed->Curves->Count, 2);
    EXPECT_EQ(Ed->Curves->Strings[0], "Line0");
    EXPECT_EQ(Ed->Curves->Strings[1], "Bezier0");
    EXPECT_EQ(Ed->Records(), Two);
    for (int i = 0; i < 3; ++i) {
        TPointerForm* w = Curve(1)->PointWindow(i);
        EXPECT_EQ(w->Left + (w->GlyphBox.Right - w->GlyphBox.Left) / 2, Two[1].Points[i].x);
        EXPECT_EQ(w->Top + (w->GlyphBox.Bottom - w->GlyphBox.Top) / 2, Two[1].Points[i].y);
    }
    EXPECT_EQ(Curve(1)->Box, TRect(15, 85, 165, 215)) << "the box follows the points";
    EXPECT_FALSE(Session->History.CanUndo());
    EXPECT_EQ(Session->History.State(), 0u);
    EXPECT_EQ(Ed->FindCurveAtPixel(clLime, TPoint(70, 50)), 0) << "the loaded drawing is drawn";
}

TEST_F(UndoTest, LoadedWindowsStopAtTheEdgeOfTheCoordinateRangeOnTheirPointsSide)
{
    // Records handed in by a caller are not limited as a file's are: a point
    // may lie anywhere in a LONG.
    const LONG E = CoordinateLimit, Max = std::numeric_limits<LONG>::max(), Min = std::numeric_limits<LONG>::min();
    const std::vector<TCurveRecord> far = {
        { 0, { { Min, Max }, { Max, Min } } },
        { 2, { { -E, -E }, { E - 3, 1 - E }, { 3, E } } },
    };
    Load(far);
    for (int i = 0; i < Ed->Curves->Count; ++i)
        for (int p = 0; p < Curve(i)->PointCount; ++p) {
            TPointerForm* w = Curve(i)->PointWindow(p);
            const TPoint at = far[i].Points[p];
            // Centred on its point as far as the range lets it be.
            EXPECT_EQ(w->Left, SaturateCoordinate(static_cast<long long>(at.x) - w->GlyphBox.Width() / 2)) << i << " " << p;
            EXPECT_EQ(w->Top, SaturateCoordinate(static_cast<long long>(at.y) - w->GlyphBox.Height() / 2)) << i << " " << p;
        }
    EXPECT_EQ(Curve(0)->PointWindow(0)->Left, -E);
    EXPECT_EQ(Curve(0)->PointWindow(1)->Top, -E);
}

TEST_F(UndoTest, AnOpenedDrawingShowsItsCurvesWithEveryWindowHidden)
{
    // Windows shown before the drawing is replaced make no difference.
    Ed->AddBezier(1);
    Send(WM_LBUTTONDOWN, Curve(0)->PointWindow(0)->Handle, TPoint(0, 0));
    Send(WM_LBUTTONUP, Curve(0)->PointWindow(0)->Handle, TPoint(0, 0));
    Form->Show();
    Load(Two);
    Application->ProcessMessages();
    for (int i = 0; i < Ed->Curves->Count; ++i) {
        EXPECT_FALSE(Curve(i)->PointsShown) << "curve " << i;
        EXPECT_FALSE(Curve(i)->HandlesShown) << "curve " << i;
    }
    for (const auto& [left, top, visible] : Windows())
        EXPECT_FALSE(visible) << "the window at " << left << ", " << top;
    for (HWND h : platform::ChildWindows(Panel->Handle))
        EXPECT_FALSE(IsWindowVisible(h));
    // Both curves are on the panel: the line along y = 50 and the chain
    // through its first point.
    EXPECT_EQ(GetPixel(Ed->PanelDC, 70, 50), static_cast<COLORREF>(clLime));
    EXPECT_EQ(GetPixel(Ed->PanelDC, 30, 100), static_cast<COLORREF>(clLime));
    EXPECT_EQ(Ed->FindCurveAtPixel(clLime, TPoint(30, 100)), 1);
    // A redraw keeps them hidden.
    Ed->RedrawAll(Ed->Curves);
    for (const auto& [left, top, visible] : Windows())
        EXPECT_FALSE(visible) << "the window at " << left << ", " << top << " after a redraw";
}

TEST_F(UndoTest, APressOnAnOpenedCurvesLineShowsItsPointWindowsAndHandles)
{
    Form->Show();
    Load(Two);
    Gesture(Panel->Handle, TPoint(70, 50), {});
    EXPECT_TRUE(Curve(0)->PointsShown);
    EXPECT_TRUE(Curve(0)->HandlesShown);
    for (int p = 0; p < Curve(0)->PointCount; ++p)
        EXPECT_TRUE(IsWindowVisible(Curve(0)->PointWindow(p)->Handle)) << "point " << p;
    for (TPointerForm* h : Curve(0)->Handles)
        EXPECT_TRUE(IsWindowVisible(h->Handle));
    // Centred on the points they stand for, which the file gave.
    TPointerForm* end = Curve(0)->PointWindow(1);
    EXPECT_EQ(TPoint(end->Left + end->GlyphBox.Width() / 2, end->Top + end->GlyphBox.Height() / 2), Two[0].Points[1]);
    // The other curve keeps its windows hidden.
    EXPECT_FALSE(Curve(1)->PointsShown);
    for (int p = 0; p < Curve(1)->PointCount; ++p)
        EXPECT_FALSE(IsWindowVisible(Curve(1)->PointWindow(p)->Handle)) << "point " << p << " of the other curve";
    EXPECT_FALSE(Session->History.CanUndo()) << "showing windows is no step";
}

TEST_F(UndoTest, EachKindOfGestureIsOneStepThatUndoesAndRedoesExactly)
{
    struct Case {
        const char* What;
        int Curve;
        // The window pressed: a point window, a handle, or the panel.
        int Point;
        int Handle;
        TPoint From;
        std::initializer_list<TPoint> Moves;
    };
    const Case cases[] = {
        { "point drag", 0, 1, -1, TPoint(120, 50), { TPoint(125, 60), TPoint(140, 70) } },
        { "curve drag", 0, -1, -1, TPoint(70, 50), { TPoint(75, 55), TPoint(90, 80) } },
        { "stretch", 1, -1, 3, TPoint(0, 0), { TPoint(20, 0), TPoint(40, 5) } },
        { "turn", 1, -1, 8, TPoint(0, 0), { TPoint(30, 0) } },
    };
    for (const Case& k : cases) {
        Load(Two);
        // A press on the line selects the curve and shows its handles.
        Gesture(Panel->Handle, k.Curve == 0 ? TPoint(70, 50) : TPoint(30, 100), {});
        HWND wnd = Panel->Handle;
        TPoint from = k.From;
        if (k.Point >= 0)
            wnd = Curve(k.Curve)->PointWindow(k.Point)->Handle;
        if (k.Handle >= 0) {
            TPointerForm* h = Curve(k.Curve)->Handles[k.Handle];
            wnd = h->Handle;
            from = TPoint(h->Left, h->Top);
        }
        // A click where the gesture starts shows and hides the windows as
        // the gesture does, which undo leaves as they are.
        Gesture(wnd, from, {});
        ASSERT_FALSE(Session->History.CanUndo()) << k.What << ": a gesture that changes nothing is no step";
        Ed->RedrawAll(Ed->Curves);
        const auto pixelsBefore = PanelPixels();
        std::vector<TPoint> moves;
        for (TPoint p : k.Moves)
            moves.push_back(k.Handle >= 0 ? TPoint(from.x + p.x, from.y + p.y) : p);
        Send(WM_LBUTTONDOWN, wnd, from);
        for (TPoint p : moves)
            Send(WM_MOUSEMOVE, wnd, p, MK_LBUTTON);
        ASSERT_FALSE(Session->Undo()) << k.What << ": no undo in the middle of a drag";
        Send(WM_LBUTTONUP, wnd, moves.back());
        const auto after = Ed->Records();
        const auto pixelsAfter = PanelPixels();
        ASSERT_NE(after, Two) << k.What;
        ASSERT_TRUE(pixelsAfter != pixelsBefore) << k.What;
        ASSERT_EQ(Session->History.Done.size(), 1u) << k.What;

        const int changes = Changes;
        ASSERT_TRUE(Session->Undo()) << k.What;
        EXPECT_EQ(Ed->Records(), Two) << k.What;
        EXPECT_EQ(Changes, changes + 1) << k.What;
        EXPECT_TRUE(PanelPixels() == pixelsBefore) << k.What << ": the curve and its frame as before the gesture";
        ASSERT_TRUE(Session->Redo()) << k.What;
        EXPECT_EQ(Ed->Records(), after) << k.What;
        EXPECT_TRUE(PanelPixels() == pixelsAfter) << k.What << ": the curve and its frame as after the gesture";
        EXPECT_FALSE(Session->Redo()) << k.What;
    }
}

TEST_F(UndoTest, UndoAndRedoPutEveryWindowBackWhereItStoodAndAsShownAsItWas)
{
    struct Case {
        const char* What;
        // What comes before the step and is not one: a press that selects.
        std::function<void()> Prepare;
        std::function<void()> Step;
    };
    Load(Two);
    // A new curve's windows stand stacked, off its points.
    Ed->AddBezier(1);
    const Case cases[] = {
        { "point drag of a new curve", [] {},
            [&] {
                Gesture(Curve(2)->PointWindow(0)->Handle, TPoint(20, 20), { TPoint(200, 150), TPoint(210, 160) });
            } },
        { "curve drag of a curve never pressed", [] {}, [&] { Gesture(Panel->Handle, TPoint(70, 50), { TPoint(80, 70) }); } },
        { "stretch of a selected curve", [&] { Gesture(Panel->Handle, TPoint(30, 100), {}); },
            [&] {
                TPointerForm* h = Curve(1)->Handles[3];
                const TPoint at(h->Left, h->Top);
                Gesture(h->Handle, at, { TPoint(at.x + 30, at.y), TPoint(at.x + 45, at.y + 5) });
            } },
        { "turn", [] {},
            [&] {
                TPointerForm* h = Curve(1)->Handles[8];
                const TPoint at(h->Left, h->Top);
                Gesture(h->Handle, at, { TPoint(at.x + 25, at.y) });
            } },
        { "Add", [] {}, [&] { Ed->AddCurve(1); } },
        { "Delete", [] {}, [&] { Ed->DeleteFirstCurve(); } },
    };
    for (const Case& k : cases) {
        k.Prepare();
        const auto before = Windows();
        const auto records = Ed->Records();
        const std::size_t steps = Session->History.Done.size();
        k.Step();
        ASSERT_EQ(Session->History.Done.size(), steps + 1) << k.What;
        const auto after = Windows();
        ASSERT_NE(after, before) << k.What;
        ASSERT_TRUE(Session->Undo()) << k.What;
        EXPECT_EQ(Ed->Records(), records) << k.What;
        EXPECT_EQ(Windows(), before) << k.What;
        ASSERT_TRUE(Session->Redo()) << k.What;
        EXPECT_EQ(Windows(), after) << k.What;
    }
}

TEST_F(UndoTest, ACurveBroughtBackByUndoStandsInThePileWhereItStood)
{
    // Each of the panel's windows, lowest first, named by its curve and its
    // place among that curve's windows.
    auto pile = [&] {
        std::vector<std::pair<int, int>> out;
        for (HWND h : platform::ChildWindows(Panel->Handle)) {
            std::pair<int, int> name(-1, -1);
            for (int i = 0; i < Ed->Curves->Count; ++i) {
                const auto windows = _Dravel::WindowHandlesOf(*Curve(i));
                const auto at = std::find(windows.begin(), windows.end(), h);
                if (at != windows.end())
                    name = { i, static_cast<int>(at - windows.begin()) };
            }
            out.push_back(name);
        }
        return out;
    };
    // A new chain's windows piled at the corner: a drag takes the one on
    // top, and its press raises them all in point order. Undo puts the pile
    // back, so the same drag takes the same window again.
    Ed->AddBezier(3);
    const auto fresh = pile();
    // The point window a press on the pile takes: the highest one shown.
    auto topPoint = [&] {
        const auto order = platform::ChildWindows(Panel->Handle);
        for (auto h = order.rbegin(); h != order.rend(); ++h) {
            const int i = Curve(0)->PointIndexOf(*h);
            if (i != -1 && Curve(0)->PointWindow(i)->Visible)
                return *h;
        }
        return HWND(nullptr);
    };
    const HWND top = topPoint();
    ASSERT_NE(top, nullptr);
    Gesture(top, TPoint(20, 20), { TPoint(200, 150) });
    ASSERT_NE(pile(), fresh);
    ASSERT_TRUE(Session->Undo());
    EXPECT_EQ(pile(), fresh);
    EXPECT_EQ(topPoint(), top);
    Ed->DeleteFirstCurve();
    Session->History.Clear();

    // Three new curves piled at the corner, the middle one pressed (which
    // raises its windows over the newest one's).
    Ed->AddCurve(1);
    Ed->AddCurve(1);
    Ed->AddBezier(1);
    Gesture(Curve(1)->PointWindow(0)->Handle, TPoint(0, 0), {});
    // Two Deletes taken back in turn: the second curve made again finds
    // the first one's new windows where the old ones stood.
    const auto three = pile();
    Ed->DeleteFirstCurve();
    Ed->DeleteFirstCurve();
    ASSERT_TRUE(Session->Undo());
    ASSERT_TRUE(Session->Undo());
    EXPECT_EQ(pile(), three);
    // And once more after a redo and an undo of each.
    ASSERT_TRUE(Session->Redo());
    ASSERT_TRUE(Session->Redo());
    ASSERT_TRUE(Session->Undo());
    ASSERT_TRUE(Session->Undo());
    EXPECT_EQ(pile(), three);
    Ed->AddCurve(1);
    for (int deleted = 0; deleted < 3; ++deleted) {
        // Every redraw raises the windows of a pressed curve, the one after
        // the undo as well; the pile is compared as a redraw leaves it.
        Ed->RedrawAll(Ed->Curves);
        const auto before = pile();
        Ed->DeleteFirstCurve();
        ASSERT_TRUE(Session->Undo());
        EXPECT_EQ(pile(), before) << "a press on the pile takes the window it took before the Delete";
        Ed->DeleteFirstCurve();
        Session->History.Clear();
    }
}

TEST_F(UndoTest, AddAndDeleteComeBackAtTheirListPlace)
{
    Load(Two);
    Ed->AddCurve(1);
    Ed->DeleteFirstCurve();
    ASSERT_EQ(Ed->Curves->Count, 2);
    const auto both = Ed->Records();

    ASSERT_TRUE(Session->Undo());
    EXPECT_EQ(Ed->Curves->Count, 3);
    EXPECT_EQ(Ed->Records()[0], Two[0]) << "the deleted first curve is first again";
    EXPECT_EQ(Ed->Curves->Strings[0], "Line0");
    ASSERT_TRUE(Session->Undo());
    EXPECT_EQ(Ed->Records(), Two) << "the added arc is gone";
    EXPECT_FALSE(Session->Undo());

    ASSERT_TRUE(Session->Redo());
    EXPECT_EQ(Ed->Curves->Strings[2], "Arc0");
    ASSERT_TRUE(Session->Redo());
    EXPECT_EQ(Ed->Records(), both);
}

TEST_F(UndoTest, ANewChangeClearsRedoAndTheStateNamesTheDrawing)
{
    Load(Two);
    const unsigned loaded = Session->History.State();
    Ed->AddBezier(2);
    const unsigned added = Session->History.State();
    EXPECT_NE(added, loaded);
    Session->Undo();
    EXPECT_EQ(Session->History.State(), loaded);
    Session->Redo();
    EXPECT_EQ(Session->History.State(), added) << "redo brings back the same state";
    Session->Undo();
    Ed->AddCurve(1);
    EXPECT_FALSE(Session->History.CanRedo());
    EXPECT_NE(Session->History.State(), added);
}

TEST_F(UndoTest, PastTheOldestKeptStepTheStateIsTheDrawingThatStepStartedFrom)
{
    Load(Two);
    const unsigned loaded = Session->History.State();
    Ed->AddCurve(1);
    const unsigned added = Session->History.State();
    // Enough further steps for the Add to be let go; each moves nothing, so
    // that undoing them leaves the drawing with the arc.
    TChangeStep still;
    still.Index = 0;
    still.Before.Record = still.After.Record = Two[0];
    for (std::size_t i = 0; i < TUndoHistory::MaxSteps; ++i)
        Session->History.Push(std::make_unique<TChangeStep>(still));
    while (Session->Undo()) { }
    EXPECT_EQ(Ed->Curves->Count, 3) << "the Add was let go and stays";
    EXPECT_NE(Session->History.State(), loaded) << "a drawing saved when loaded must read as changed";
    EXPECT_EQ(Session->History.State(), added) << "a drawing saved after the Add reads as saved";
}

TEST_F(UndoTest, ADeleteDuringADragAndTheDragItselfUndoInTurn)
{
    Load(Two);
    TPointerForm* w = Curve(1)->PointWindow(2);
    Send(WM_LBUTTONDOWN, w->Handle, TPoint(150, 120));
    Send(WM_MOUSEMOVE, w->Handle, TPoint(170, 130), MK_LBUTTON);
    Ed->DeleteFirstCurve();
    Send(WM_MOUSEMOVE, w->Handle, TPoint(180, 140), MK_LBUTTON);
    Send(WM_LBUTTONUP, w->Handle, TPoint(180, 140));
    ASSERT_EQ(Session->History.Done.size(), 2u);
    EXPECT_EQ(Ed->Records()[0].Points[2], TPoint(180, 140));
    ASSERT_TRUE(Session->Undo());
    EXPECT_EQ(Ed->Records()[0].Points[2], TPoint(150, 120)) << "back to the button-down";
    ASSERT_TRUE(Session->Undo());
    ASSERT_EQ(Ed->Curves->Count, 2);
    EXPECT_EQ(Ed->Records()[0], Two[0]);
}

TEST_F(UndoTest, APressAfterADragWhoseReleaseWasNeverSeenKeepsThatDragAsAStep)
{
    Load(Two);
    // The release went to another window (a dialog that opened mid-drag).
    const HWND w = Curve(0)->PointWindow(1)->Handle;
    Send(WM_LBUTTONDOWN, w, TPoint(120, 50));
    Send(WM_MOUSEMOVE, w, TPoint(140, 70), MK_LBUTTON);
    const auto moved = Ed->Records();
    Gesture(Panel->Handle, TPoint(300, 250), {});
    ASSERT_EQ(Session->History.Done.size(), 1u);
    ASSERT_TRUE(Session->Undo());
    EXPECT_EQ(Ed->Records(), Two);
    ASSERT_TRUE(Session->Redo());
    EXPECT_EQ(Ed->Records(), moved);
}

TEST_F(UndoTest, ADeleteOfTheCurveBeingDraggedKeepsWhatTheDragDidAsAStepOfItsOwn)
{
    Load(Two);
    // The window goes with its curve; only its handle is used after that.
    const HWND w = Curve(0)->PointWindow(1)->Handle;
    Send(WM_LBUTTONDOWN, w, TPoint(120, 50));
    Send(WM_MOUSEMOVE, w, TPoint(140, 70), MK_LBUTTON);
    const TCurveRecord halfWay = Ed->Records()[0];
    Ed->DeleteFirstCurve();
    Send(WM_MOUSEMOVE, w, TPoint(150, 80), MK_LBUTTON);
    Send(WM_LBUTTONUP, Panel->Handle, TPoint(150, 80));
    ASSERT_EQ(Session->History.Done.size(), 2u);
    ASSERT_TRUE(Session->Undo());
    EXPECT_EQ(Ed->Records()[0], halfWay) << "the Delete taken back";
    ASSERT_TRUE(Session->Undo());
    EXPECT_EQ(Ed->Records(), Two) << "and then the drag";
    ASSERT_TRUE(Session->Redo());
    ASSERT_TRUE(Session->Redo());
    EXPECT_EQ(Ed->Records(), std::vector<TCurveRecord>({ Two[1] }));
}

} // namespace
