// Windows, forms, the message hook and form resources, driven through real
// Qt event delivery on the offscreen platform.

#include "platform/internal.h"
#include "platform/vcl_dialogs.h"
#include "tests/RealInput.h"
#include "tests/TestSupport.h"

#include <QApplication>
#include <QCursor>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Records the mouse messages the application's hook sees, or every
// message when told to.
struct Recorder : TObject {
    // Messages are kept in arrival order and tests index into them directly, so a test clears this
    // after its setup steps when exact positions or counts matter.
    std::vector<TMsg> Seen;
    // Marks a message as handled after it has been recorded, so a swallowed message still shows in
    // Seen while the target control never gets it.
    bool Swallow = false;
    bool Everything = false;
    void Hook(TMsg& msg, bool& handled)
    {
        // By default the range from WM_MOUSEMOVE to WM_MBUTTONDBLCLK is let through: moves plus
        // down, up and double-click of the left, right and middle buttons. Wheel, key and paint
        // messages fall outside it and need Everything.
        if (!Everything && (msg.message < WM_MOUSEMOVE || msg.message > WM_MBUTTONDBLCLK))
            return;
        Seen.push_back(msg);
        if (Swallow)
            handled = true;
    }
    // Reduces the record to message numbers so that a whole sequence can be compared in one
    // expectation. A null window means messages for every window.
    std::vector<UINT> Kinds(HWND only = nullptr) const
    {
        std::vector<UINT> out;
        for (const TMsg& m : Seen)
            if (!only || m.hwnd == only)
                out.push_back(m.message);
        return out;
    }
};

// A borderless top-level form with a grey panel filling it.
class Fixture : public testing::Test {
protected:
    void SetUp() override
    {
        // The hook goes in before the form exists, so anything recorded while the form is shown is
        // already in rec when a test body starts.
        Application->OnMessage = TMessageEvent(&rec, &Recorder::Hook);
        form = new TForm(nullptr);
        form->BorderStyle = bsNone;
        // The screen origin (50, 40) matters to tests that work in screen coordinates: a point
        // (50, 40) on the form is (100, 80) on the screen.
        form->Left = 50;
        form->Top = 40;
        form->Width = 300;
        form->Height = 200;
        panel = new TPanel(form);
        panel->Parent = form;
        // With no border on the form and the panel filling it, a point given to QTest relative to
        // the window is the same point in the panel's client coordinates.
        panel->Align = alClient;
        panel->Color = clMedGray;
        form->Show();
        window = platform::WidgetOf(form)->windowHandle();
        ASSERT_NE(window, nullptr);
        // Input sent before the window is exposed might not be delivered as the tests expect, so
        // setup waits and gives up here if it never is.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void TearDown() override
    {
        // Application outlives the fixture while rec does not, so the hook must be dropped here.
        // Doing it before the delete also keeps messages from the form's destruction out of the
        // record.
        Application->OnMessage = nullptr;
        // The panel is owned by the form and shaped children by the panel, so children a test
        // leaves behind go with this one delete.
        delete form;
    }
    // A red child form cut to a 20 x 20 square whose top-left quarter is
    // missing, at (x, y) on the panel.
    TForm* ShapedChild(int x, int y)
    {
        auto* f = new TForm(panel);
        f->Parent = panel;
        f->BorderStyle = bsNone;
        f->Color = clRed;
        // Reading Handle gives the child a window handle, and this one call then places, sizes,
        // raises and shows it.
        SetWindowPos(f->Handle, HWND_TOP, x, y, 20, 20, SWP_SHOWWINDOW);
        HRGN whole = CreateRectRgn(0, 0, 20, 20), corner = CreateRectRgn(0, 0, 10, 10);
        // RGN_DIFF takes the corner out of the square. Point (15, 15) of the child stays inside
        // the region, while (3, 3) falls in the removed 10 x 10 corner and belongs to whatever
        // lies beneath.
        CombineRgn(whole, whole, corner, RGN_DIFF);
        // The corner was just an operand, so it is freed here. The combined region is not, because
        // SetWindowRgn takes ownership of the region passed to it.
        DeleteObject(corner);
        SetWindowRgn(f->Handle, whole, TRUE);
        return f;
    }
    Recorder rec;
    TForm* form = nullptr;
    TPanel* panel = nullptr;
    QWindow* window = nullptr;
};

using Messages = Fixture;

TEST_F(Messages, PressDragReleaseAndDoubleClickReachTheHookOnceEachInOrder)
{
    QTest::mouseMove(window, QPoint(100, 100));
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(window, QPoint(120, 110));
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(120, 110));
    const HWND p = panel->Handle;
    // The whole list is compared, so an extra or repeated message fails as surely as a lost one.
    // The later indexes into Seen rely on these positions.
    EXPECT_EQ(rec.Kinds(), (std::vector<UINT> { WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP }));
    for (const TMsg& m : rec.Seen)
        EXPECT_EQ(m.hwnd, p);
    const TMsg& drag = rec.Seen[2];
    // During a drag the key state holds the button that is down, here just the left one.
    EXPECT_EQ(drag.wParam, MK_LBUTTON);
    EXPECT_EQ(GET_X_LPARAM(drag.lParam), 120);
    EXPECT_EQ(GET_Y_LPARAM(drag.lParam), 110);
    // lParam holds client coordinates but pt is in screen coordinates. With the form at (50, 40),
    // the spot (120, 110) has pt (170, 150), and converting back must return the client point.
    TPoint client = drag.pt;
    ScreenToClient(p, &client);
    EXPECT_EQ(client, TPoint(120, 110)) << "pt is the screen position of the same spot";
    EXPECT_EQ(rec.Seen[3].wParam, 0u) << "the button is up in its own release";

    rec.Seen.clear();
    QTest::mouseMove(window, QPoint(60, 60));
    QTest::mouseDClick(window, Qt::LeftButton, {}, QPoint(60, 60));
    // Moves are filtered out because this part checks just the button sequence, whatever moves
    // come along with the double click.
    std::vector<UINT> clicks;
    for (UINT k : rec.Kinds())
        if (k != WM_MOUSEMOVE)
            clicks.push_back(k);
    // The second press arrives as WM_LBUTTONDBLCLK in place of a second WM_LBUTTONDOWN, and it
    // still has a release of its own.
    EXPECT_EQ(clicks, (std::vector<UINT> { WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP }));
}

TEST_F(Messages, ModifierKeysAndOtherButtonsShowInTheKeyState)
{
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(30, 30));
    QTest::mouseMove(window, QPoint(31, 30));
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(31, 30));
    QTest::mousePress(window, Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier, QPoint(40, 30));
    QTest::mouseRelease(window, Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier, QPoint(40, 30));
    std::vector<UINT> kinds = rec.Kinds();
    // Guards the indexing from the end below: with fewer than two records, size() - 2 would wrap
    // round to a huge unsigned index.
    ASSERT_GE(kinds.size(), 5u);
    EXPECT_EQ(rec.Seen[rec.Seen.size() - 2].message, WM_RBUTTONDOWN);
    // The right press is the last message but one. Its state combines its own button with both
    // modifiers, and the left button released earlier must not linger in it.
    EXPECT_EQ(rec.Seen[rec.Seen.size() - 2].wParam, MK_RBUTTON | MK_SHIFT | MK_CONTROL);
    EXPECT_EQ(rec.Seen.back().message, WM_RBUTTONUP);
}

TEST_F(Messages, APressOutsideAShapedWindowsRegionGoesToTheWindowBeneath)
{
    // The child's box spans 100 to 119 across and 60 to 79 down. The press at (115, 75) is (15,
    // 15) in the child, inside its region; the press at (103, 63) is (3, 3), in the cut corner.
    TForm* child = ShapedChild(100, 60);
    // Inside the region: bottom-right quarter of the square.
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(115, 75));
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(115, 75));
    // Inside the square's box but in the cut-away corner.
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(103, 63));
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(103, 63));
    std::vector<TMsg> downs;
    for (const TMsg& m : rec.Seen)
        if (m.message == WM_LBUTTONDOWN)
            downs.push_back(m);
    // Both entries are indexed next, so a wrong number of presses has to end the test here.
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[0].hwnd, static_cast<HWND>(child->Handle));
    EXPECT_EQ(downs[1].hwnd, static_cast<HWND>(panel->Handle));
    delete child;
}

// A child form whose handle nobody asked for is still a window of its
// own: it shows on its parent and takes the mouse, on either back end.
TEST_F(Messages, AChildFormShowsAndTakesTheMouseBeforeAnyoneAsksForItsHandle)
{
    // The same steps run on each back end. The child is made anew inside the loop, after the
    // switch, so it is created under the back end being tested.
    for (const auto windows : { platform::WindowBackEnd::Composited, platform::WindowBackEnd::QtWidgets }) {
        platform::SetWindowBackEnd(windows);
        rec.Seen.clear();
        auto* child = new TForm(panel);
        child->Parent = panel;
        child->BorderStyle = bsNone;
        child->Color = clRed;
        child->SetBounds(40, 30, 20, 20);
        child->Show();
        // The child's Handle has not been read so far, and it must not be before the click, or the
        // case this test is about would no longer be exercised.
        test::RealInput input(form);
        // Takes a screen position: the form's origin (50, 40) plus the point (50, 40) on the
        // panel. The child covers 40 to 59 by 30 to 49 there, so this is its middle.
        EXPECT_EQ(input.ShownPixel(TPoint(50 + 50, 40 + 40)), clRed);
        QTest::mousePress(window, Qt::LeftButton, {}, QPoint(50, 40));
        QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(50, 40));
        ASSERT_FALSE(rec.Seen.empty());
        // The first read of Handle comes after the message was delivered, and it must give the
        // same handle the message already carried.
        EXPECT_EQ(rec.Seen.back().hwnd, static_cast<HWND>(child->Handle));
        EXPECT_TRUE(IsWindow(rec.Seen.back().hwnd));
        delete child;
    }
    // The back end is a setting outside the fixture, so it is put back for the tests that run
    // after this one.
    platform::SetWindowBackEnd(platform::WindowBackEnd::Composited);
}

TEST_F(Messages, TheWindowPressedKeepsTheMouseUntilTheRelease)
{
    TForm* child = ShapedChild(100, 60);
    QTest::mouseMove(window, QPoint(115, 75));
    // The pointer is already over the child when the record is cleared, so the four steps that
    // follow give exactly four messages: down, move, up, move.
    rec.Seen.clear();
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(115, 75));
    QTest::mouseMove(window, QPoint(250, 150));
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(250, 150));
    QTest::mouseMove(window, QPoint(251, 150));
    const HWND c = child->Handle;
    ASSERT_EQ(rec.Seen.size(), 4u);
    // (250, 150) lies over the bare panel, well outside the child's 20 x 20 box, so nothing but
    // the capture made by the press can send this move to the child.
    EXPECT_EQ(rec.Seen[1].hwnd, c) << "a move far outside still goes to the pressed window";
    EXPECT_EQ(rec.Seen[2].hwnd, c);
    EXPECT_EQ(rec.Seen[3].hwnd, static_cast<HWND>(panel->Handle)) << "and after the release the window beneath gets it";
    delete child;
}

TEST_F(Messages, AHandledMessageStopsAtTheHook)
{
    auto* button = new TButton(form);
    button->Parent = panel;
    button->SetBounds(10, 10, 60, 25);
    button->Show();
    int clicks = 0;
    // The handler is a method on a TObject, so a small local class carries the count out through a
    // pointer.
    struct Counter : TObject {
        int* n;
        void Click(TObject*) { ++*n; }
    } counter;
    counter.n = &clicks;
    button->OnClick = TNotifyEvent(&counter, &Counter::Click);
    // The button covers 10 to 69 by 10 to 34 on the panel, so (30, 20) hits it. This first click
    // proves that the handler works when nothing is swallowed.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_EQ(clicks, 1);
    rec.Swallow = true;
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_EQ(clicks, 1);
    // The hook still saw the swallowed click through to its release, so the unchanged count comes
    // from the handled flag and not from input that failed to arrive.
    EXPECT_EQ(rec.Kinds(button->Handle).back(), WM_LBUTTONUP);
}

TEST_F(Messages, AnExceptionInTheHookIsReportedAndTheProgramGoesOn)
{
    struct Thrower : TObject {
        void Hook(TMsg&, bool&) { throw EConvertError("'x' is not a valid integer value"); }
    } thrower;
    // This replaces the recorder for the rest of the test, so rec gets nothing more.
    Application->OnMessage = TMessageEvent(&thrower, &Thrower::Hook);
    // The list is shared between tests, so boxes left from earlier ones are dropped before
    // counting.
    test::MessageBoxes.clear();
    QTest::mouseMove(window, QPoint(70, 70));
    // One move gives one throw and one box. The exception must be caught around the hook call,
    // since it would otherwise unwind into Qt's event delivery.
    ASSERT_EQ(test::MessageBoxes.size(), 1u);
    EXPECT_EQ(test::MessageBoxes[0].Text, "'x' is not a valid integer value");
    EXPECT_TRUE(test::MessageBoxes[0].Flags & MB_ICONSTOP);
}

// Keys go to the focused window, a character message after each key-down
// that types one, the system's key messages while Alt is held; a repaint
// from the queue is one message for each window repainted, but a repaint
// the program asks for is not taken from the queue. Each carries the
// position of the last mouse message, not where the pointer is by now.
TEST_F(Messages, KeysAndRepaintsReachTheHookOnceEachWithTheLastMousePosition)
{
    auto* button = new TButton(form);
    button->Parent = panel;
    button->SetBounds(10, 10, 60, 25);
    button->Show();
    // This is the last mouse message of the test. Its place in screen coordinates, (200, 160) for
    // a form at (50, 40), is what every later message must carry in pt.
    QTest::mouseMove(window, QPoint(150, 120));
    TPoint last(150, 120);
    ClientToScreen(form->Handle, &last);
    platform::WidgetOf(button)->setFocus();
    // Turned on after the mouse move and the focus change, then cleared, so the record starts with
    // the first key.
    rec.Everything = true;
    rec.Seen.clear();

    QTest::keyClick(window, Qt::Key_A);
    // With a modifier given, QTest also presses and releases the modifier key itself, which is why
    // VK_MENU (the Alt key) brackets the X in the expected list.
    QTest::keyClick(window, Qt::Key_X, Qt::AltModifier);
    const HWND b = button->Handle;
    std::vector<std::pair<UINT, WPARAM>> keys;
    for (const TMsg& m : rec.Seen) {
        EXPECT_EQ(m.pt, last);
        // Repaints may fall in among the keys and go to other windows, so their position is
        // checked but they are kept out of the key sequence.
        if (m.message == WM_PAINT)
            continue;
        EXPECT_EQ(m.hwnd, b);
        keys.push_back({ m.message, m.wParam });
    }
    // Key messages carry the virtual key, which is 'A' for the letter key whatever its case, while
    // WM_CHAR carries the character typed, 'a'. The expected Alt+X sequence has no character
    // message.
    const std::vector<std::pair<UINT, WPARAM>> expected {
        { WM_KEYDOWN, 'A' },
        { WM_CHAR, 'a' },
        { WM_KEYUP, 'A' },
        { WM_SYSKEYDOWN, VK_MENU },
        { WM_SYSKEYDOWN, 'X' },
        { WM_SYSKEYUP, 'X' },
        { WM_SYSKEYUP, VK_MENU },
    };
    EXPECT_EQ(keys, expected);

    rec.Seen.clear();
    button->Refresh();
    EXPECT_TRUE(rec.Seen.empty()) << "a repaint asked for is sent, not queued";
    // Moves the pointer without going through QTest's mouse events, so its real position and that
    // of the last mouse message now differ.
    QCursor::setPos(QPoint(last.x + 40, last.y + 30));
    panel->Invalidate();
    // Invalidate just queues the repaint, so the event loop has to run before there is anything to
    // count.
    QTest::qWait(50);
    int panelPaints = 0;
    for (const TMsg& m : rec.Seen) {
        if (m.message != WM_PAINT)
            continue;
        // Other windows may repaint as well, so only the panel's own messages are added up.
        panelPaints += m.hwnd == panel->Handle;
        EXPECT_EQ(m.pt, last) << "the pointer's own position runs ahead of the messages";
    }
    EXPECT_EQ(panelPaints, 1);
    delete button;
}

TEST_F(Messages, AKeyTakenByAShortcutReachesTheHookOnceAndStillRunsTheShortcut)
{
    auto* action = new TAction(form);
    action->ShortCut = ShortCut('K', scCtrl);
    int runs = 0;
    struct Counter : TObject {
        int* n;
        void Run(TObject*) { ++*n; }
    } counter;
    counter.n = &runs;
    action->OnExecute = TNotifyEvent(&counter, &Counter::Run);
    rec.Everything = true;
    rec.Seen.clear();
    QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
    // Ctrl+J has no action bound to it. It is the control case: the hook must see the same
    // messages whether or not a shortcut takes the key.
    QTest::keyClick(window, Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(runs, 1);
    auto count = [&](UINT message, WPARAM key) {
        return std::count_if(rec.Seen.begin(), rec.Seen.end(), [&](const TMsg& m) { return m.message == message && m.wParam == key; });
    };
    for (WPARAM key : { WPARAM('K'), WPARAM('J') }) {
        // A key can be offered to shortcuts first and delivered as a normal key press afterwards.
        // A count of exactly one shows that the hook is not called at both stages.
        EXPECT_EQ(count(WM_KEYDOWN, key), 1) << char(key);
        EXPECT_EQ(count(WM_KEYUP, key), 1) << char(key);
    }
    // Each of the two key clicks presses Ctrl afresh.
    EXPECT_EQ(count(WM_KEYDOWN, VK_CONTROL), 2);
    delete action;
}

using Windows = Fixture;

TEST_F(Windows, GeometryReadsTheRealWindowAtOnce)
{
    TForm* child = ShapedChild(100, 60);
    EXPECT_EQ(child->Left(), 100);
    EXPECT_EQ(child->Top(), 60);
    EXPECT_EQ(child->Width(), 20);
    EXPECT_TRUE(child->Visible) << "SWP_SHOWWINDOW shows it";
    // SWP_NOSIZE makes the zero width and height count for nothing, which the Height check below
    // confirms.
    SetWindowPos(child->Handle, HWND_TOP, 5, 7, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(child->Left(), 5);
    EXPECT_EQ(child->Top(), 7);
    EXPECT_EQ(child->Height(), 20);
    child->Left = -30;
    RECT r;
    GetWindowRect(child->Handle, &r);
    // The rectangle is in screen coordinates, so it has to be converted to the panel's client area
    // before it can be compared with Left and Top.
    TPoint corner(r.Left, r.Top);
    ScreenToClient(panel->Handle, &corner);
    EXPECT_EQ(corner, TPoint(-30, 7)) << "screen rectangle and client conversion agree";
    child->Visible = false;
    EXPECT_FALSE(child->Visible);
    // Position and size are both masked out here, so the zeros have no effect and the call just
    // shows the window. Left must still be -30 afterwards.
    SetWindowPos(child->Handle, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    EXPECT_TRUE(child->Visible);
    EXPECT_EQ(child->Left(), -30);
    delete child;
}

TEST_F(Windows, AlignedChildrenShareTheClientArea)
{
    auto* host = new TForm(nullptr);
    host->BorderStyle = bsNone;
    host->Width = 837;
    host->Height = 488;
    auto* client = new TPanel(host);
    client->Parent = host;
    // The filling panel is aligned before its sibling exists, so it first takes the whole area and
    // must shrink when the left panel arrives. The host is never shown; layout is read without
    // that.
    client->Align = alClient;
    auto* left = new TPanel(host);
    left->Parent = host;
    left->Width = 137;
    left->Align = alLeft;
    auto* strip = new TPanel(host);
    strip->Parent = left;
    strip->Height = 33;
    strip->Align = alTop;
    // Here the rectangle is built from edges: the left panel takes 137 of 837, which leaves the
    // client panel 137 to 837. The two checks below put width and height in the last two places
    // instead.
    EXPECT_EQ(TRect(client->Left, client->Top, client->Left + client->Width, client->Top + client->Height), TRect(137, 0, 837, 488));
    EXPECT_EQ(TRect(left->Left, left->Top, left->Width, left->Height), TRect(0, 0, 137, 488));
    // The left panel's bevel takes one pixel on each side, so the strip starts at (1, 1) and is
    // 137 - 2 = 135 wide.
    EXPECT_EQ(TRect(strip->Left, strip->Top, strip->Width, strip->Height), TRect(1, 1, 135, 33)) << "inside the raised bevel";
    delete host;
}

TEST_F(Windows, StayOnTopChildrenRemainAboveTheirSiblings)
{
    TForm* top = ShapedChild(10, 10);
    top->FormStyle = fsStayOnTop;
    auto* plain = new TForm(panel);
    plain->Parent = panel;
    plain->BorderStyle = bsNone;
    SetWindowPos(plain->Handle, HWND_TOP, 0, 0, 50, 50, SWP_SHOWWINDOW);
    // The plain form covers the shaped one's box and is raised twice, by HWND_TOP and by this
    // call, yet neither may lift it above a stay-on-top sibling.
    plain->BringToFront();
    // (25, 25) is (15, 15) in the shaped child, inside its region, and also within the plain form,
    // so the receiver shows which of them is on top.
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(25, 25));
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(25, 25));
    ASSERT_FALSE(rec.Seen.empty());
    EXPECT_EQ(rec.Seen[0].hwnd, static_cast<HWND>(top->Handle));
    delete plain;
    delete top;
}

TEST_F(Windows, SetWindowPosPutsAWindowDirectlyBehindASiblingAndGetWindowReadsItsNeighbours)
{
    std::vector<HWND> made;
    for (int i = 0; i < 3; ++i) {
        TForm* f = ShapedChild(10 + 20 * i, 10);
        f->FormStyle = fsStayOnTop;
        made.push_back(f->Handle);
    }
    const HWND a = made[0], b = made[1], c = made[2];
    // ChildWindows lists from bottom to top, so windows made one after another appear in the order
    // they were made.
    ASSERT_EQ(platform::ChildWindows(panel->Handle), made);
    // The second argument is the window to stand behind, so c goes directly below a and the list
    // becomes c, a, b.
    EXPECT_TRUE(SetWindowPos(c, a, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_EQ(platform::ChildWindows(panel->Handle), std::vector<HWND>({ c, a, b }));
    EXPECT_TRUE(SetWindowPos(c, b, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_EQ(platform::ChildWindows(panel->Handle), std::vector<HWND>({ a, c, b }));
    // GW_HWNDPREV gives the neighbour above and GW_HWNDNEXT the one below, the reverse of how the
    // bottom-to-top list reads.
    EXPECT_EQ(GetWindow(c, GW_HWNDPREV), b);
    EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), a);
    EXPECT_EQ(GetWindow(b, GW_HWNDPREV), nullptr) << "on top";
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), nullptr) << "at the bottom";
    // Itself, a window of another parent and a handle that is gone are no
    // place to stand behind.
    const HWND stale = [&] {
        auto* gone = new TForm(nullptr);
        const HWND h = gone->Handle;
        delete gone;
        return h;
    }();
    // A call that fails moves nothing either.
    RECT before;
    GetWindowRect(c, &before);
    // The flags are 0, so a call that succeeded would also move and resize c. That lets the
    // rectangle check below catch a call that fails but has already changed something.
    for (HWND bad : { c, static_cast<HWND>(form->Handle), stale })
        EXPECT_FALSE(SetWindowPos(c, bad, 5, 5, 30, 30, 0));
    EXPECT_EQ(platform::ChildWindows(panel->Handle), std::vector<HWND>({ a, c, b }));
    RECT after;
    GetWindowRect(c, &after);
    EXPECT_EQ(after, before);
}

// Raises put off until the step is over end with the stacking that raising
// at once gives, also when the raised windows already stand on top in their
// order and something moves among them before the step ends.
TEST_F(Windows, RaisesPutOffLeaveTheStackingAsRaisingAtOnceDoes)
{
    // Each case works on four windows stacked 0, 1, 2, 3 from the bottom and is run with and
    // without the optimisations. No final order is written down, as the two runs are compared with
    // each other.
    const struct {
        const char* what;
        std::function<void(std::vector<TForm*>&)> make;
    } cases[] = {
        { "the top windows raised in their order",
            [](auto& w) {
                w[2]->BringToFront();
                w[3]->BringToFront();
            } },
        { "the top windows raised out of their order",
            [](auto& w) {
                // Raising 3 and then 2 must end as 0, 1, 3, 2, so the order of the raises counts
                // and not just which windows were raised.
                w[3]->BringToFront();
                w[2]->BringToFront();
            } },
        { "windows raised in their order below the top one",
            [](auto& w) {
                w[1]->BringToFront();
                w[2]->BringToFront();
            } },
        { "a window put between the raised ones before the step ends",
            [](auto& w) {
                w[2]->BringToFront();
                w[3]->BringToFront();
                // Once both raises count, the stack is 0, 1, 2, 3, and placing 0 behind 3 gives 1,
                // 2, 0, 3. Raises applied after this step would lose that placement.
                SetWindowPos(w[0]->Handle, w[3]->Handle, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            } },
        { "a raised window deleted before the step ends",
            [](auto& w) {
                w[1]->BringToFront();
                w[2]->BringToFront();
                w[3]->BringToFront();
                delete w[3];
                // Nulled so that the cleanup loop deletes nothing twice.
                w[3] = nullptr;
            } },
        { "a window made on top after the raises",
            [](auto& w) {
                w[2]->BringToFront();
                w[3]->BringToFront();
                // The null entry is a signal to run, which sees more than four entries and makes
                // the fifth window itself, because these lambdas capture nothing and cannot reach
                // ShapedChild.
                w.push_back(nullptr);
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto run = [&](bool saving) {
            platform::SetOptimisations(saving);
            std::vector<TForm*> made;
            for (int i = 0; i < 4; ++i) {
                made.push_back(ShapedChild(10 + 20 * i, 10));
                made.back()->FormStyle = fsStayOnTop;
            }
            // Settles the work left from creating the windows, so that the case's own raises are
            // what is pending when make runs.
            Application->ProcessMessages();
            std::vector<HWND> handles;
            // Handles are noted before the case runs, since a deleted form can no longer be asked
            // for its own.
            for (TForm* f : made)
                handles.push_back(f->Handle);
            c.make(made);
            if (made.size() > 4) {
                made.back() = ShapedChild(90, 10);
                made.back()->FormStyle = fsStayOnTop;
                handles.push_back(made.back()->Handle);
            }
            // Ends the step, so raises that were put off take effect before the stacking is read.
            Application->ProcessMessages();
            // Windows are named by the order they were made in.
            std::vector<int> order;
            // Handles differ from run to run, so each is replaced by its index of creation to make
            // the two orders comparable.
            for (HWND h : platform::ChildWindows(panel->Handle))
                order.push_back(static_cast<int>(std::find(handles.begin(), handles.end(), h) - handles.begin()));
            for (TForm* f : made)
                delete f;
            // The optimisation setting is not part of the fixture, so each run leaves it switched
            // on again.
            platform::SetOptimisations(true);
            return order;
        };
        EXPECT_EQ(run(false), run(true));
    }
}

TEST_F(Windows, OwnersDeleteWhatTheyOwnUnlessItWentFirst)
{
    // A snapshot taken before anything is made, so the final comparison shows leaks.
    const test::Counts before = test::Counts::Now();
    auto* owner = new TPanel(panel);
    owner->Parent = panel;
    auto* a = new TForm(owner);
    a->Parent = owner;
    auto* b = new TForm(owner);
    b->Parent = owner;
    EXPECT_EQ(owner->ComponentCount(), 2);
    // Deleting an owned component first must take it off the owner's list. Otherwise deleting the
    // owner would delete it a second time.
    delete a;
    EXPECT_EQ(owner->ComponentCount(), 1);
    EXPECT_EQ(owner->Components(0), b);
    delete owner;
    EXPECT_EQ(test::Counts::Now(), before);
}

TEST_F(Windows, ChildrenOfADeletedParentDoNotPopUpAsWindows)
{
    // Owner and parent differ on purpose: the child is owned by the form and sits on the holder,
    // so deleting the holder leaves the child alive without a parent.
    auto* holder = new TPanel(form);
    holder->Parent = panel;
    auto* child = new TForm(form);
    child->Parent = holder;
    child->BorderStyle = bsNone;
    child->Show();
    ASSERT_TRUE(child->Visible);
    delete holder;
    EXPECT_EQ(child->Parent(), nullptr);
    // A form without a parent is a top-level window, so if it stayed visible it would appear on
    // the desktop by itself.
    EXPECT_FALSE(child->Visible);
    delete child;
}

TEST_F(Windows, FormsKeepTheirOuterSizeAroundAFrame)
{
    auto* framed = new TForm(nullptr);
    framed->Width = 845;
    framed->Height = 522;
    EXPECT_EQ(framed->Width(), 845);
    // The default frame takes 845 - 837 = 8 pixels of the width and 522 - 488 = 34 of the height,
    // so Width and Height are outer sizes.
    EXPECT_EQ(framed->ClientWidth(), 837);
    EXPECT_EQ(framed->ClientHeight(), 488);
    framed->Parent = panel;
    framed->BorderStyle = bsNone;
    EXPECT_EQ(framed->Width(), 845) << "a borderless child is all client";
    EXPECT_EQ(framed->ClientWidth(), 845);
    delete framed;
}

// ----- form resources ------------------------------------------------------

class TResourceForm : public TForm {
public:
    // Starts null and is filled in by name through the published table, not by the constructor
    // that reads the text.
    TPanel* Strip = nullptr;
    TButton* Go = nullptr;
    int Clicks = 0;
    int Destroyed = 0;
    void GoClick(TObject*) { ++Clicks; }
    void FormDestroy(TObject*) { ++Destroyed; }
    TResourceForm(TComponent* owner, const char* text)
        : TForm(owner, text)
    {
    }
};

// The caption covers the string rules: #233 is a character code joined to the quoted parts, and a
// doubled quote stands for one quote, giving Café 'A'. The handlers are plain names here and get
// their methods when the table is bound.
const char* const GoodResource = R"(object F: TResourceForm
  Left = 10
  Top = 20
  Width = 208
  Height = 134
  Caption = 'Caf'#233' ''A'''
  Font.Name = 'Tahoma'
  Font.Height = -11
  Font.Style = [fsBold]
  OnDestroy = FormDestroy
  object Strip: TPanel
    Left = 0
    Top = 0
    Width = 200
    Height = 30
    Align = alTop
    Color = clMedGray
    BevelOuter = bvLowered
    object Go: TButton
      Tag = 7
      Left = 4
      Top = 2
      Width = 40
      Height = 20
      Caption = 'Go'
      OnClick = GoClick
    end
  end
end
)";

TEST(FormResources, CreateComponentsSetPropertiesAndBindHandlersByName)
{
    // The second form is made from the text read for the first.
    for (int made = 0; made < 2; ++made) {
        auto* form = new TResourceForm(nullptr, GoodResource);
        TForm::TPublished<TResourceForm> table;
        // The table links names in the text to members of the class. Fields are looked up by
        // component name, handlers by the name given to an event.
        table.Field("Strip", &TResourceForm::Strip)
            .Field("Go", &TResourceForm::Go)
            .Handler("GoClick", &TResourceForm::GoClick)
            .Handler("FormDestroy", &TResourceForm::FormDestroy);
        table.Bind(*form);
        ASSERT_NE(form->Strip, nullptr);
        ASSERT_NE(form->Go, nullptr);
        EXPECT_EQ(form->Caption(), "Café 'A'");
        EXPECT_EQ(form->Left(), 10);
        EXPECT_EQ(form->Width(), 208);
        // The resource's Width of 208 is the outer size, so the 8 pixels of frame leave 200, which
        // the top-aligned strip then fills.
        EXPECT_EQ(form->ClientWidth(), 200);
        EXPECT_EQ(form->Strip->Width(), 200);
        EXPECT_EQ(form->Strip->Color(), clMedGray);
        EXPECT_EQ(form->Go->Tag, 7);
        EXPECT_EQ(form->Go->Parent(), form->Strip);
        // The text gives the button no font of its own, so the bold style has to come down from
        // the form through the strip.
        EXPECT_EQ(form->Go->Font->Style(), fsBold) << "children take their parent's font";
        form->Go->Click();
        EXPECT_EQ(form->Clicks, 1);
        int* destroyed = &form->Destroyed;
        // Called by hand so that the OnDestroy count can be read while the form still exists.
        form->BeforeDestruction();
        EXPECT_EQ(*destroyed, 1);
        delete form;
    }
}

TEST(FormResources, MistakesAreReportedNotIgnored)
{
    const test::Counts before = test::Counts::Now();
    // In order: an unknown property, an unknown class, an unclosed string, an unknown enumeration
    // value and an object without its end.
    const char* bad[] = {
        "object F: TForm\n  Widht = 5\nend\n",
        "object F: TForm\n  object X: TNoSuchClass\n  end\nend\n",
        "object F: TForm\n  Caption = 'unterminated\nend\n",
        "object F: TForm\n  Align = alSideways\nend\n",
        "object F: TForm\n  Width = 5\n",
    };
    // Turns the outcome into a string, the error text or "made", so that refusals can be compared
    // word for word.
    auto refusal = [](const char* text) {
        TForm* made = nullptr;
        try {
            made = new TForm(nullptr, text);
        } catch (const EReadError& e) {
            return std::string(e.what());
        }
        delete made;
        return std::string("made");
    };
    for (const char* text : bad) {
        // Leaves on every optimisation except the form cache, so this message comes from reading
        // the text directly and serves as the reference for the cached runs.
        platform::SetOptimisations(unsigned(platform::AllOptimisations & ~platform::CachedForms));
        const std::string plain = refusal(text);
        platform::SetOptimisations(true);
        EXPECT_NE(plain, "made") << text;
        // The same words the first time and when the text was read before.
        EXPECT_EQ(refusal(text), plain) << text;
        EXPECT_EQ(refusal(text), plain) << text;
    }
    // Some texts fail after the form or a component has been started, so the constructor must
    // release whatever it had built before the exception leaves it.
    EXPECT_EQ(test::Counts::Now(), before) << "nothing is left behind by a failed load";

    // An unknown handler name does not fail while the text is read, because the methods are not
    // known until the table is bound. The form therefore exists after the throw and is deleted by
    // the test.
    auto* form = new TResourceForm(nullptr, "object F: TResourceForm\n  OnDestroy = NoSuchHandler\nend\n");
    TForm::TPublished<TResourceForm> table;
    table.Handler("FormDestroy", &TResourceForm::FormDestroy);
    EXPECT_THROW(table.Bind(*form), EReadError);
    delete form;
}

} // namespace

namespace {

struct CloseAnswer {
    bool Allow = false;
    int Asked = 0;
    void Query(TObject*, bool& canClose)
    {
        // Counts every query, so the test can tell one question per attempt from none or two.
        ++Asked;
        canClose = Allow;
    }
};

} // namespace

TEST_F(Windows, AFormThatRefusesToCloseStaysOpenWhicheverWayItIsClosed)
{
    CloseAnswer answer;
    auto* dialog = new TForm(form);
    dialog->SetBounds(10, 10, 200, 150);
    dialog->OnCloseQuery = MakeMethod(&answer, &CloseAnswer::Query);
    dialog->Show();
    Application->ProcessMessages();
    // Closes through the Qt widget, while the next line closes through the form. Both must ask the
    // query exactly once, which gives the total of 2.
    platform::WidgetOf(dialog)->close();
    dialog->Close();
    EXPECT_EQ(answer.Asked, 2);
    EXPECT_TRUE(dialog->Visible);
    // Checks the widget as well as the property, since a refused close could leave the two
    // disagreeing.
    EXPECT_TRUE(platform::WidgetOf(dialog)->isVisible());
    answer.Allow = true;
    platform::WidgetOf(dialog)->close();
    EXPECT_FALSE(platform::WidgetOf(dialog)->isVisible());
    delete dialog;
}

// Windows of one shape piled at one place show only the top one, however
// the pile changes: whether the covered ones are painted or not, the screen
// shows the same pixels after every change. With the saving on, a repaint
// of the pile paints only its top window.
TEST_F(Windows, APiledWindowShowsWhatPlainPaintingShowsAfterEveryChange)
{
    struct Change {
        const char* what;
        std::function<void(std::vector<TForm*>&)> make;
    };
    // The changes build on one another: each starts from the pile the earlier ones left, so
    // reordering or removing one alters what the later ones test. Index 3 is on top at the start.
    const std::vector<Change> changes {
        { "the pile as made", [](auto&) {} },
        { "the top window moved off the pile", [](auto& p) { p[3]->Left = p[3]->Left + 30; } },
        { "a covered window given a shape inside it, then moved off the pile",
            [](auto& p) {
                // The 10 x 10 shape at (10, 10) fills the bottom-right quarter, inside the
                // window's region. It is added while the window is covered and must appear once
                // the window moves away.
                auto* shape = new TShape(p[1]);
                shape->Parent = p[1];
                shape->Brush->Color = clYellow;
                shape->SetBounds(10, 10, 10, 10);
                shape->Show();
                // Lets the change settle while the window is still covered, so that the move
                // afterwards has to bring up content which may not have been painted.
                Application->ProcessMessages();
                p[1]->Top = p[1]->Top + 30;
            } },
        { "the bottom window raised", [](auto& p) { p[0]->BringToFront(); } },
        { "the top window made see-through by its colour key",
            [](auto& p) {
                // The key colour and the form's own colour are made the same, so the whole face
                // becomes see-through and the windows beneath it must be painted again.
                p[0]->TransparentColorValue = clMedGray;
                p[0]->TransparentColor = true;
                p[0]->Color = clMedGray;
            } },
        { "a covered window's shape cut smaller", [](auto& p) { SetWindowRgn(p[1]->Handle, CreateRectRgn(0, 0, 12, 20), TRUE); } },
        { "a covered window given a colour", [](auto& p) { p[2]->Color = clYellow; } },
        { "the window on top of the rest hidden", [](auto& p) { p[2]->Visible = false; } },
        { "a covered window moved", [](auto& p) { p[1]->Top = p[1]->Top + 5; } },
        { "the see-through window opaque again and lowered",
            [](auto& p) {
                // Red no longer matches the key colour, so the window is opaque again even though
                // TransparentColor stays on.
                p[0]->Color = clRed;
                p[0]->SendToBack();
            } },
        { "everything back on the pile",
            [](auto& p) {
                // Raising them in order restores the first stacking with window 3 on top, and
                // SWP_SHOWWINDOW brings back the one hidden earlier.
                for (TForm* f : p)
                    SetWindowPos(f->Handle, HWND_TOP, 60, 40, 20, 20, SWP_SHOWWINDOW);
            } },
        { "the top window deleted",
            [](auto& p) {
                delete p[3];
                p[3] = nullptr;
            } },
    };
    test::RealInput input(form);
    // Returns the pixels as shown for comparison. The width and height it reports are not needed
    // and are dropped.
    auto shown = [&input] {
        int width = 0, height = 0;
        return input.Presented(width, height);
    };
    auto run = [&](bool saving) {
        platform::SetOptimisations(saving);
        // A second pile, made in turns with the first, is settled together
        // with it.
        std::vector<TForm*> pile, other;
        const TColor colours[] = { clRed, clLime, clBlue, clNavy };
        for (int i = 0; i < 4; ++i) {
            pile.push_back(ShapedChild(60, 40));
            pile.back()->Color = colours[i];
            other.push_back(ShapedChild(150, 70));
            // The colours are shifted by two, so the top windows of the piles differ: navy on the
            // first, and lime on this one since (3 + 2) % 4 = 1.
            other.back()->Color = colours[(i + 2) % 4];
        }
        std::vector<std::vector<TColor>> seen;
        for (const Change& c : changes) {
            c.make(pile);
            // One picture is kept per change, so the index in seen matches the index in changes
            // when the runs are compared.
            seen.push_back(shown());
        }
        for (TForm* f : pile)
            delete f;
        for (TForm* f : other)
            delete f;
        platform::SetOptimisations(true);
        return seen;
    };
    const auto plain = run(false);
    const auto saving = run(true);
    for (std::size_t i = 0; i < changes.size(); ++i)
        EXPECT_TRUE(plain[i] == saving[i]) << "after " << changes[i].what;

    std::vector<TForm*> pile;
    for (int i = 0; i < 4; ++i)
        pile.push_back(ShapedChild(60, 40));
    // Settles the first painting of the new pile before recording starts, so the paints counted
    // below come from the Invalidate alone.
    shown();
    rec.Everything = true;
    rec.Seen.clear();
    // Invalidating the parent asks for everything on it to be repainted, the pile included.
    panel->Invalidate();
    shown();
    for (int i = 0; i < 4; ++i) {
        const HWND h = pile[i]->Handle;
        const bool painted
            = std::any_of(rec.Seen.begin(), rec.Seen.end(), [h](const TMsg& m) { return m.hwnd == h && m.message == WM_PAINT; });
        // The last window made is on top and covers the other three exactly, as they share one
        // shape and place, so it alone should get WM_PAINT.
        EXPECT_EQ(painted, i == 3) << "window " << i;
    }
    for (TForm* f : pile)
        delete f;
}

TEST(FileDialogs, EachFilterShowsItsDescriptionWithItsPatternsOnce)
{
    // A filter is a list of description and pattern pairs split by bars. Semicolons between
    // patterns become spaces, and a closing bracket that already lists the patterns is not
    // repeated, while one such as (plain) is kept as part of the description.
    const struct {
        const char* Filter;
        QStringList Shown;
    } cases[] = {
        { "Drawings (*.curves)|*.curves|All files|*", { "Drawings (*.curves)", "All files (*)" } },
        { "Images|*.svg;*.png", { "Images (*.svg *.png)" } },
        { "Images (*.svg;*.png)|*.svg;*.png", { "Images (*.svg *.png)" } },
        { "Notes (plain)|*.txt", { "Notes (plain) (*.txt)" } },
        { "", {} },
    };
    for (const auto& k : cases)
        EXPECT_EQ(platform::detail::NameFilters(k.Filter), k.Shown) << k.Filter;
}

TEST(Dialogs, TheWindowActiveWhenADialogOpenedGetsTheKeyboardBackWhenItCloses)
{
    // Activation arrives through the event loop, so this polls for up to 50 x 10 ms and reports
    // whether the window became active.
    auto activate = [](TForm* f) {
        QWidget* w = platform::WidgetOf(f);
        w->activateWindow();
        for (int i = 0; i < 50 && QApplication::activeWindow() != w; ++i)
            QTest::qWait(10);
        return QApplication::activeWindow() == w;
    };
    auto* editor = new TForm(nullptr);
    auto* dialog = new TForm(nullptr);
    editor->Show();
    dialog->Show();
    ASSERT_TRUE(activate(editor));
    {
        // Notes the active window, here the editor, when constructed and gives activation back
        // when the scope ends. The dialog has to become active inside the scope for the return to
        // prove anything.
        const platform::detail::KeepActiveWindow keep;
        ASSERT_TRUE(activate(dialog));
    }
    // The return of activation is also not immediate, so it is polled for in the same way before
    // the check.
    for (int i = 0; i < 50 && QApplication::activeWindow() != platform::WidgetOf(editor); ++i)
        QTest::qWait(10);
    EXPECT_EQ(QApplication::activeWindow(), platform::WidgetOf(editor));
    // A window that went while the dialog was open is left alone.
    {
        // The editor is active again at this point, so it is the window being remembered when it
        // is deleted. Leaving the scope must then cope with its being gone.
        const platform::detail::KeepActiveWindow keep;
        delete editor;
    }
    delete dialog;
}
