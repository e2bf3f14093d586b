/*
 * Plays lists of pointer, key, window and raw message actions against the real main form and
 * checks the editor after each one. Lists come from Generate, Decode or FromText. Run builds a
 * Session, which first measures what the bare form and one curve of each kind own, then plays the
 * list while its Hook stands between the application's messages and the editor. The first failure
 * ends the play and is the one reported. Shrink calls Run again and again to cut a failing list
 * down while the same kind of failure remains.
 */
#include "tests/fuzz/GestureFuzzer.h"

#include "app/Unit1.h"
#include "curve/uCurve.h"
#include "editor/uDravel.h"
#include "handles/uPointerForm.h"
#include "platform/internal.h"
#include "session/Session.h"
#include "tests/TestSupport.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <climits>
#include <map>
#include <random>
#include <set>
#include <sstream>

namespace fuzz {

// One action per line, as the operation letter, five numbers and a semicolon, for example "p 0 0 2
// 17 0;". FromText reads this form back, so the order of the fields must stay the same in both.
std::string ToText(const std::vector<Action>& actions)
{
    std::ostringstream out;
    for (const Action& a : actions)
        out << a.Op << ' ' << a.A << ' ' << a.B << ' ' << a.C << ' ' << a.D << ' ' << a.E << ";\n";
    return out.str();
}

// Splits at semicolons and lets the stream skip the line breaks between items. An item that lacks
// a letter or one of the five numbers is dropped without notice, which also takes care of the line
// break after the last semicolon. The numbers are not checked against any range, so the code that
// plays them clamps or wraps them where it has to.
std::vector<Action> FromText(const std::string& text)
{
    std::vector<Action> actions;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ';')) {
        std::istringstream fields(item);
        Action a;
        if (fields >> a.Op >> a.A >> a.B >> a.C >> a.D >> a.E)
            actions.push_back(a);
    }
    return actions;
}

namespace {

    // Where a pointer action lands.
    enum Target { PointWin, HandleWin, CurveLine, EmptyPanel, ButtonTarget, ToolPanel, FarOutside, Targets };

    // A coordinate from anywhere in the int range, with the edges and the
    // neighbourhood of the window more likely than the rest.
    int AnyCoordinate(std::mt19937_64& rng)
    {
        // Cases 0, 1 and 2 each get one draw in six; the other half falls in -200 to 1199. Case 1
        // stays within three of either end of the int range, where adding a margin or taking a
        // difference could overflow.
        switch (rng() % 6) {
        case 0:
            return static_cast<int>(static_cast<uint32_t>(rng()));
        case 1:
            return (rng() & 1) ? INT_MAX - static_cast<int>(rng() % 4) : INT_MIN + static_cast<int>(rng() % 4);
        case 2:
            return static_cast<int>(rng() % 2000001) - 1000000;
        default:
            return static_cast<int>(rng() % 1400) - 200;
        }
    }

    // Draws one action. The number and order of the draws are part of the format of a seed: one
    // more call of rng, even if its result goes unused, changes the rest of the list that Generate
    // makes from it.
    Action Random(std::mt19937_64& rng, Mode mode)
    {
        Action a;
        // Masked to 31 bits so that it is not negative. Resolve and AnyWindow take remainders of
        // it to choose curves, points and offsets, and a negative value would give indexes out of
        // range.
        const int d = static_cast<int>(rng() & 0x7fffffff);
        const unsigned roll = rng() % 100;
        // In raw mode 88 rolls in 100 become messages handed straight to the hook. The other 12
        // fall through to the choices below, so that curves are still added and deleted and the
        // window still changes between the messages.
        if (mode == Mode::Raw && roll >= 12) {
            static const int messages[] = { WM_MOUSEMOVE, WM_MOUSEMOVE, WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK,
                WM_RBUTTONDOWN, WM_RBUTTONUP, WM_MBUTTONDOWN, WM_PAINT };
            static const int keys[] = { 0, 1, 1, 1, 1, 2, 3, 5, 9, 16, 17 };
            a.Op = 'x';
            // Repeated entries are weights: three of the ten are moves. One draw in twenty takes
            // any number below 0x400 instead, to show the hook messages it may not expect.
            a.A = (rng() % 20 == 0) ? static_cast<int>(rng() % 0x400) : messages[rng() % std::size(messages)];
            a.B = d;
            a.C = AnyCoordinate(rng);
            a.D = AnyCoordinate(rng);
            a.E = (rng() % 20 == 0) ? static_cast<int>(rng() & 0xffff) : keys[rng() % std::size(keys)];
            return a;
        }
        if (roll < 8) {
            // A chooses one of the five commands in the order of the table in Do, and B is 1 in
            // one draw out of three, which presses the button by keyboard instead of calling
            // Click.
            a.Op = 'c';
            a.A = static_cast<int>(rng() % 5);
            a.B = static_cast<int>(rng() % 3 == 0);
        } else if (roll < 10) {
            a.Op = 'z';
            a.A = 100 + static_cast<int>(rng() % 1000);
            a.B = 80 + static_cast<int>(rng() % 700);
        } else if (roll < 11) {
            a.Op = 'n';
            a.A = static_cast<int>(rng() % 2);
        } else if (mode == Mode::Real && roll < 15) {
            // Undo (A 0) or redo (A 1), called (B 0) or by its keys (B 1 or 2:
            // the two shortcuts of redo). Raw lists stay as they were, so that
            // their known seeds still replay.
            a.Op = 'u';
            a.A = static_cast<int>(rng() % 2);
            a.B = static_cast<int>(rng() % 3);
        } else {
            // Half of the entries are moves, since a drag needs several of them between its press
            // and its release. Presses and releases are drawn independently, so a list also holds
            // releases without a press and presses in a row.
            static const char ops[] = { 'p', 'p', 'm', 'm', 'm', 'm', 'm', 'r', 'r', 'd' };
            a.Op = ops[rng() % std::size(ops)];
            // The left button most of the time: it is the one that drags.
            a.A = (rng() % 4 == 0) ? static_cast<int>(rng() % 3) : 0;
            a.B = (rng() % 5 == 0) ? static_cast<int>(1 + rng() % 3) : 0;
            // Only the kind of target and the number d are stored, not a position. Resolve turns
            // them into a point when the action is played, so an action still has somewhere to
            // land after Shrink has removed the ones before it.
            a.C = static_cast<int>(rng() % Targets);
            a.D = d;
        }
        return a;
    }

} // namespace

std::vector<Action> Generate(uint64_t seed, Mode mode, size_t count)
{
    // Multiplying by an odd constant keeps different seeds apart modulo 2^64 while spreading
    // neighbouring ones, and adding the mode gives each mode its own stream for the same seed.
    std::mt19937_64 rng(seed * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(mode));
    std::vector<Action> actions;
    actions.reserve(count);
    for (size_t i = 0; i < count; ++i)
        actions.push_back(Random(rng, mode));
    return actions;
}

std::vector<Action> Decode(const uint8_t* data, size_t size, Mode mode)
{
    // Every eight bytes seed one action, so that a mutation of the bytes
    // changes the actions locally.
    std::vector<Action> actions;
    // Stops at 400 actions, however long the input, which bounds the time of one run. Empty input
    // gives an empty list.
    for (size_t at = 0; at < size && actions.size() < 400; at += 8) {
        uint64_t word = 0;
        // The bytes are joined lowest first, whatever the machine's byte order. A short tail
        // leaves the upper bytes zero: ten bytes give two actions, the second seeded by the last
        // two bytes alone.
        for (size_t i = 0; i < 8 && at + i < size; ++i)
            word |= static_cast<uint64_t>(data[at + i]) << (8 * i);
        std::mt19937_64 rng(word);
        actions.push_back(Random(rng, mode));
    }
    return actions;
}

namespace {

    using Clock = std::chrono::steady_clock;

    // There is no range check here and the cast is unchecked, so callers must have compared the
    // index with Count first.
    _Curve* CurveAt(int i) { return static_cast<_Curve*>(Editor->Curves->Objects[i]); }

    std::vector<_Curve*> AllCurves()
    {
        std::vector<_Curve*> all;
        if (Editor)
            for (int i = 0; i < Editor->Curves->Count; ++i)
                all.push_back(CurveAt(i));
        return all;
    }

    // A copy, which Hook takes before a message and compares with the points afterwards.
    std::vector<TPoint> PointsOf(const _Curve* c) { return { c->Points, c->Points + c->PointCount }; }

    // Computes from the points alone what a curve's Box should be, so that CheckBox has a value
    // that does not depend on the editor's own bookkeeping.
    TRect TrueBox(const _Curve* c)
    {
        // Starts inside out, so that the first point sets all four sides.
        TRect r(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
        for (int i = 0; i < c->PointCount; ++i) {
            r.Left = std::min(r.Left, c->Points[i].x);
            r.Top = std::min(r.Top, c->Points[i].y);
            r.Right = std::max(r.Right, c->Points[i].x);
            r.Bottom = std::max(r.Bottom, c->Points[i].y);
        }
        // The box of a point beyond the range saturates at the range's edge.
        const auto widen = [m = c->Margin](int v, int by) {
            // The sum is made in long long and then clamped. With a margin of 5, a right side of
            // INT_MAX - 2 becomes INT_MAX, where plain int arithmetic would overflow.
            return static_cast<int>(std::clamp<long long>(static_cast<long long>(v) + by * m, INT_MIN, INT_MAX));
        };
        return TRect(widen(r.Left, -1), widen(r.Top, -1), widen(r.Right, 1), widen(r.Bottom, 1));
    }

    // Reading Canvas is the whole purpose, since it makes the bitmap take its device context.
    // Without this, a curve whose bitmap nobody had touched would own less than the fresh one
    // measured in the constructor, and the counts would not add up.
    void TakeBitmapDC(_Curve* c)
    {
        TCanvas* canvas = c->HitBitmap->Canvas;
        (void)canvas;
    }

    std::string Describe(const test::Counts& c)
    {
        return std::to_string(c.Windows) + " windows, " + std::to_string(c.DCs) + " DCs, " + std::to_string(c.Regions) + " regions, "
            + std::to_string(c.Canvases) + " canvases";
    }

    // One form from creation to destruction, with the list played on it. It derives from TObject
    // so that Hook can be bound as the application's message event. Play moves its record of
    // messages out and a failure stays set, so each list needs a session of its own.
    class Session : public TObject {
    public:
        explicit Session(const Options& options)
            : Opt(options)
        {
            test::MessageBoxes.clear();
            // Must come before the form is made: Run compares this with the counts once the
            // session has been destroyed.
            Before = test::Counts::Now();
            Form = new TForm1(Application);
            Form->Show();
            Window = platform::WidgetOf(Form)->windowHandle();
            if (!QTest::qWaitForWindowExposed(Window))
                Fail("the main window never appeared");
            Application->ProcessMessages();
            // Taken once the window is exposed and its events are handled, so that what the form
            // creates on first showing belongs to the baseline and not to the first curve.
            Empty = test::Counts::Now();
            // What one curve of each kind owns, measured on a fresh one.
            for (TButton* b : Kinds()) {
                // Each round begins and ends without curves, which is why the new curve is at
                // index 0. Button4 deletes it again before the next kind is added.
                b->Click();
                Settle();
                TakeBitmapDC(CurveAt(0));
                const test::Counts now = test::Counts::Now();
                _Curve* c = CurveAt(0);
                // Keyed by kind and number of points. CheckState looks up live curves by the same
                // pair, so a button that adds a new kind of curve has to be in Kinds or its curves
                // are reported as unknown.
                Owned[{ c->Kind, c->PointCount }]
                    = { now.Windows - Empty.Windows, now.DCs - Empty.DCs, now.Regions - Empty.Regions, now.Canvases - Empty.Canvases };
                Form->Button4->Click();
                Settle();
            }
            // Forgets the steps made by the measuring above. Undoing as far as possible then ends
            // at the empty drawing, which CheckHistory relies on.
            Form->Session->History.Clear();
            Application->OnMessage = TMessageEvent(this, &Session::Hook);
        }

        ~Session() override
        {
            // The event refers to this object, so it goes before anything else. The releases that
            // follow are then not checked.
            Application->OnMessage = nullptr;
            // Qt keeps the state of the mouse buttons for the whole process, and a press left open
            // by the list would carry over into the next session. The releases need the window, so
            // they come before the form is destroyed.
            QTest::mouseRelease(Window, Qt::LeftButton);
            QTest::mouseRelease(Window, Qt::RightButton);
            QTest::mouseRelease(Window, Qt::MiddleButton);
            DestroyComponent(Form);
            Settle();
        }

        Result Play(const std::vector<Action>& actions)
        {
            Result result;
            result.Screens.reserve(Opt.RecordScreens ? actions.size() : 0);
            // A failure set by the constructor also keeps this loop from starting. The current
            // action is still checked and recorded to its end after a failure, but the next one is
            // not played.
            for (size_t i = 0; i < actions.size() && Failure.empty(); ++i) {
                const auto start = Clock::now();
                try {
                    Do(actions[i]);
                    Settle();
                } catch (const std::exception& e) {
                    Fail(std::string("exception escaped: ") + e.what());
                } catch (...) {
                    Fail("exception escaped");
                }
                // Covers the action and the events it caused, but not the checks below, whose cost
                // would otherwise count against the editor.
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
                if (ms > 1000)
                    Fail("action took " + std::to_string(ms) + " ms");
                // Reading whole bitmaps is costly, so it is done for one action in BitmapEvery,
                // beginning with the first. Zero turns it off here, though the check after the
                // last action still does it.
                CheckState(Opt.BitmapEvery > 0 && i % Opt.BitmapEvery == 0);
                if (Opt.RecordScreens)
                    result.Screens.push_back(Screen());
                // Every action is looked at, as in the run that kept the
                // screens, so that both runs handle the same events.
                if (Opt.MatchScreens) {
                    const bool same = i < Opt.MatchScreens->size() && ScreenIs((*Opt.MatchScreens)[i]);
                    // Counts only the unbroken run of matches from the start. If screens 0 and 1
                    // match, 2 differs and 3 matches again, the result stays 2.
                    if (same && result.ScreensMatched == i)
                        result.ScreensMatched = i + 1;
                }
                result.Actions = i + 1;
                if (!Failure.empty())
                    result.FailedAt = i;
            }
            // What goes wrong from here on is found at the end of the list.
            if (Failure.empty()) {
                // One past the last index, which tells Shrink that the whole list was played
                // before the failure showed.
                result.FailedAt = actions.size();
                CheckState(true);
                CheckHistory();
            }
            if (Failure.empty()) {
                // Deleting every curve gives back everything the curves held.
                Application->OnMessage = nullptr;
                // The number of clicks is fixed beforehand, so the loop ends even if a click
                // deletes nothing; the comparison of counts below then reports it.
                for (int n = Editor->Curves->Count; n > 0; --n)
                    Form->Button4->Click();
                Settle();
                if (test::Counts::Now() != Empty)
                    Fail("after deleting every curve: " + Describe(test::Counts::Now()) + ", expected " + Describe(Empty));
            }
            result.Ok = Failure.empty();
            result.Failure = Failure;
            result.Messages = Messages;
            result.Hooked = std::move(Hooked);
            return result;
        }

        // The layer's counts after the form is gone.
        test::Counts Before;

    private:
        QImage Grab() const
        {
            // Several rounds, because handling one event can post another, such as a repaint, and
            // the grab should show the result of them all.
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            // A fixed format of 32 bits per pixel lets the callers read a row as QRgb values and
            // compare pixels exactly, whatever the depth of the screen.
            return Window->screen()->grabWindow(Window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        }

        // The screen as its width, its height and then its pixels row by row.
        std::vector<uint32_t> Screen() const
        {
            const QImage image = Grab();
            std::vector<uint32_t> pixels;
            pixels.reserve(static_cast<size_t>(image.width()) * static_cast<size_t>(image.height()) + 2);
            pixels.push_back(static_cast<uint32_t>(image.width()));
            pixels.push_back(static_cast<uint32_t>(image.height()));
            for (int y = 0; y < image.height(); ++y) {
                const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                pixels.insert(pixels.end(), row, row + image.width());
            }
            return pixels;
        }

        // Whether the screen is the one given in the form Screen() returns,
        // read in place: keeping every screen of a long run cost more than
        // playing it.
        bool ScreenIs(const std::vector<uint32_t>& pixels) const
        {
            const QImage image = Grab();
            const size_t width = static_cast<size_t>(image.width());
            const size_t height = static_cast<size_t>(image.height());
            // The length alone is not enough, as 100 by 200 and 200 by 100 have as many pixels. It
            // is tested first because a vector of that length holds at least the two entries read
            // next.
            if (pixels.size() != width * height + 2 || pixels[0] != width || pixels[1] != height)
                return false;
            for (size_t y = 0; y < height; ++y) {
                const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(static_cast<int>(y)));
                // Rows begin after the two size entries: with a width of 800, row 3 starts at
                // entry 2402.
                if (!std::equal(row, row + width, pixels.begin() + static_cast<std::ptrdiff_t>(2 + y * width)))
                    return false;
            }
            return true;
        }

        static void Settle()
        {
            QApplication::processEvents();
            // processEvents leaves deferred deletions alone, so they are sent explicitly.
            // Otherwise objects already given up would still be counted as live by the checks.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }

        std::vector<TButton*> Kinds() const { return { Form->Button1, Form->Button2, Form->Button3, Form->Button5 }; }

        void Fail(const std::string& what)
        {
            // Later failures are often consequences of the first, and Shrink compares the kind of
            // the one kept here.
            if (Failure.empty())
                Failure = what;
        }

        // --- Where things are ---------------------------------------------------

        TPoint ScreenOf(TWinControl* control, TPoint client)
        {
            ClientToScreen(control->Handle, &client);
            return client;
        }

        // Turns a target and a number into a screen position, using the curves as they are now.
        // With two curves of four points, PointWin and d = 17 give curve 17 % 2 = 1, point 17 / 7
        // % 4 = 2 and an offset of (0, 1) from the middle of the glyph.
        TPoint Resolve(int target, int d)
        {
            const std::vector<_Curve*> curves = AllCurves();
            const int jx = d % 5 - 2, jy = (d / 5) % 5 - 2;
            // These three targets need a curve: the remainders below would otherwise divide by
            // zero.
            if ((target == PointWin || target == HandleWin || target == CurveLine) && curves.empty())
                target = EmptyPanel;
            switch (target) {
            case PointWin: {
                _Curve* c = curves[d % curves.size()];
                TPointerForm* w = c->PointWindow((d / 7) % c->PointCount);
                return ScreenOf(w, TPoint(w->GlyphBox.Width() / 2 + jx, w->GlyphBox.Height() / 2 + jy));
            }
            case HandleWin: {
                _Curve* c = curves[d % curves.size()];
                TPointerForm* w = c->Handles[(d / 7) % 9];
                return ScreenOf(w, TPoint(w->GlyphBox.Width() / 2 + jx, w->GlyphBox.Height() / 2 + jy));
            }
            case CurveLine: {
                // A lime pixel of the curve's hit bitmap near a random spot of
                // its box, if one is found quickly.
                _Curve* c = curves[d % curves.size()];
                // Seeded by d and not by a generator shared between actions, so the search does
                // not depend on how many actions were played before.
                std::mt19937 rng(d);
                const int w = Form->Panel1->Width, h = Form->Panel1->Height;
                for (int tries = 0; tries < 64; ++tries) {
                    const TPoint p(std::clamp(c->Box.Left, 0, w) + static_cast<int>(rng() % std::max(1, std::min(c->Box.Width(), w))),
                        std::clamp(c->Box.Top, 0, h) + static_cast<int>(rng() % std::max(1, std::min(c->Box.Height(), h))));
                    // The box can reach past the panel, so a spot may too: with a panel 600 wide
                    // and a box from 500 to 800, x runs from 500 to 799 and those from 600 up are
                    // rejected here.
                    if (p.x < w && p.y < h && c->HitBitmap->Canvas->Pixels[p.x][p.y] == clLime)
                        return ScreenOf(Form->Panel1, p);
                }
                // After 64 misses the first point serves instead, which also bounds the search for
                // a curve that lies outside the panel.
                return ScreenOf(Form->Panel1, c->Points[0]);
            }
            // A random spot of the panel, not compared with the curves, so it can also fall on one
            // of them.
            case EmptyPanel:
                return ScreenOf(Form->Panel1,
                    TPoint(d % std::max(1, static_cast<int>(Form->Panel1->Width)),
                        (d / 1000) % std::max(1, static_cast<int>(Form->Panel1->Height))));
            case ButtonTarget: {
                TButton* buttons[] = { Form->Button1, Form->Button2, Form->Button3, Form->Button4, Form->Button5 };
                TButton* b = buttons[d % 5];
                return ScreenOf(b, TPoint(b->Width / 2 + jx, b->Height / 2 + jy));
            }
            case ToolPanel:
                return ScreenOf(Form->Panel2,
                    TPoint(d % std::max(1, static_cast<int>(Form->Panel2->Width)),
                        (d / 1000) % std::max(1, static_cast<int>(Form->Panel2->Height))));
            // FarOutside, and any number a list read from text may hold beyond the known targets:
            // up to 10000 pixels from the form's origin in each direction.
            default:
                return ScreenOf(Form, TPoint(d % 20001 - 10000, (d / 20001) % 20001 - 10000));
            }
        }

        // QTest expects positions relative to the window, while Resolve works in screen
        // coordinates because its targets lie in different controls.
        QPoint Local(TPoint screen) { return Window->mapFromGlobal(QPoint(screen.x, screen.y)); }

        static Qt::MouseButton ButtonOf(int i) { return i == 1 ? Qt::RightButton : (i == 2 ? Qt::MiddleButton : Qt::LeftButton); }
        // Bit 1 is Shift and bit 2 is Control, so 3 holds both. Other bits are ignored.
        static Qt::KeyboardModifiers ModsOf(int m)
        {
            Qt::KeyboardModifiers mods;
            if (m & 1)
                mods |= Qt::ShiftModifier;
            if (m & 2)
                mods |= Qt::ControlModifier;
            return mods;
        }

        // --- Actions ------------------------------------------------------------

        void Do(const Action& a)
        {
            // An unknown letter does nothing, so a list edited by hand still plays.
            switch (a.Op) {
            case 'p':
                QTest::mousePress(Window, ButtonOf(a.A), ModsOf(a.B), Local(Resolve(a.C, a.D)));
                break;
            case 'r':
                QTest::mouseRelease(Window, ButtonOf(a.A), ModsOf(a.B), Local(Resolve(a.C, a.D)));
                break;
            case 'd':
                QTest::mouseDClick(Window, ButtonOf(a.A), ModsOf(a.B), Local(Resolve(a.C, a.D)));
                break;
            case 'm':
                // mouseEvent is called directly because QTest::mouseMove takes no modifiers.
                QTest::mouseEvent(QTest::MouseMove, Window, Qt::NoButton, ModsOf(a.B), Local(Resolve(a.C, a.D)));
                break;
            case 'c': {
                // Button4, which deletes, is last here but fourth in the table of Resolve. The
                // order gives A its meaning in stored lists, so changing it changes what they do.
                TButton* commands[] = { Form->Button1, Form->Button2, Form->Button3, Form->Button5, Form->Button4 };
                TButton* b = commands[std::clamp(a.A, 0, 4)];
                if (a.B) {
                    // The key goes to the widget with the focus, so the button must have it before
                    // Space can press it.
                    platform::WidgetOf(b)->setFocus();
                    QTest::keyClick(Window, Qt::Key_Space);
                } else {
                    b->Click();
                }
                break;
            }
            case 'u':
                Replay(a.A != 0, a.B);
                break;
            case 'z':
                // Clamped because a list read from text can ask for any size, including zero or
                // less.
                platform::WidgetOf(Form)->resize(std::clamp(a.A, 1, 4000), std::clamp(a.B, 1, 4000));
                break;
            case 'n':
                if (a.A)
                    platform::WidgetOf(Form)->showNormal();
                else
                    platform::WidgetOf(Form)->showMinimized();
                break;
            case 'x':
                Raw(a);
                break;
            default:
                break;
            }
        }

        // Runs one step of the history and notes which curves it brought back, so that CheckBox
        // does not measure them against the extent of their points.
        void Replay(bool redo, int how)
        {
            // The curve a step brings back has the box it had then, which a
            // handle drag may have left off its points' extent.
            const auto& from = redo ? Form->Session->History.Undone : Form->Session->History.Done;
            // Copied before the step runs, because the step changes the list that from refers to.
            // Nothing to undo or redo gives no places.
            const std::vector<int> places = from.empty() ? std::vector<int>() : from.back()->Places();
            const int count = Editor->Curves->Count;
            const size_t done = Form->Session->History.Done.size();
            // The hook sees the keys after the step has run and before it is
            // known which curve it brought back.
            InReplay = true;
            if (how == 0)
                redo ? Form->Session->RedoCommand() : Form->Session->UndoCommand();
            else if (!redo)
                QTest::keyClick(Window, Qt::Key_Z, Qt::ControlModifier);
            else if (how == 1)
                QTest::keyClick(Window, Qt::Key_Y, Qt::ControlModifier);
            else
                QTest::keyClick(Window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            // A shortcut may run from the event loop rather than at once.
            Settle();
            InReplay = false;
            // Only a step that really ran changes the length of Done, and only one that did not
            // lower the number of curves can have brought one back. Undoing a deletion (2 curves
            // to 3) marks the curve; undoing an addition (3 to 2) marks nothing.
            for (int index : places)
                if (Form->Session->History.Done.size() != done && index >= 0 && index < Editor->Curves->Count
                    && Editor->Curves->Count >= count)
                    HandleBoxed.insert(CurveAt(index));
        }

        // Every step taken back gives the drawing the session started with, and
        // every step done again the drawing it ended with.
        void CheckHistory()
        {
            // The steps bring back boxes that handle drags set; the boxes were
            // checked as they came.
            InReplay = true;
            // A drag still open (a raw press with no release) ends as a release
            // would end it, which records its step.
            TMsg up;
            up.message = WM_LBUTTONUP;
            // The release happens where the hook last saw the pointer, so it ends the drag without
            // moving anything further.
            up.pt = TPoint(Editor->Hook.LastX, Editor->Hook.LastY);
            bool handled = false;
            Editor->AppMessage(up, handled);
            // Read after the release above, so that the drawing to compare with includes the step
            // it records.
            const std::vector<TCurveRecord> end = Editor->Records();
            int undone = 0;
            while (Form->Session->Undo())
                ++undone;
            if (!Editor->Records().empty())
                return Fail("every step undone leaves " + std::to_string(Editor->Curves->Count) + " curves, not the empty drawing");
            // Redoes as many steps as were undone, not as many as possible. If the list made five
            // steps and took two back, three are undone here and three redone; going on through
            // the other two would pass the drawing saved in end.
            for (int i = 0; i < undone; ++i)
                if (!Form->Session->Redo())
                    return Fail("a step undone cannot be redone");
            if (Editor->Records() != end)
                Fail("the steps undone and redone do not give the drawing back");
            // InReplay is still set, so events handled now do not have the restored boxes checked.
            Settle();
        }

        // A window handle for a raw message: live, stale or none.
        HWND AnyWindow(int d)
        {
            const std::vector<_Curve*> curves = AllCurves();
            switch (d % 8) {
            case 0:
                return Form->Panel1->Handle;
            case 1:
                return Form->Handle;
            case 2:
                if (!curves.empty()) {
                    _Curve* c = curves[(d / 8) % curves.size()];
                    return c->PointWindow((d / 64) % c->PointCount)->Handle;
                }
                return nullptr;
            case 3:
                if (!curves.empty())
                    return curves[(d / 8) % curves.size()]->Handles[(d / 64) % 9]->Handle;
                return nullptr;
            case 4:
            case 5:
                return Stale.empty() ? nullptr : Stale[(d / 8) % Stale.size()];
            case 6:
                return Form->Button4->Handle;
            default:
                return nullptr;
            }
        }

        void Raw(const Action& a)
        {
            // Remember the windows of every curve, so that their handles can be
            // sent again once the curves are gone.
            for (_Curve* c : AllCurves()) {
                for (int i = 0; i < c->PointCount; ++i)
                    Known.insert(c->PointWindow(i)->Handle);
                for (TPointerForm* h : c->Handles)
                    Known.insert(h->Handle);
            }
            TMsg m;
            m.hwnd = AnyWindow(a.B);
            m.message = static_cast<UINT>(a.A);
            // Going through unsigned keeps a negative number from being sign-extended if WPARAM is
            // wider than int.
            m.wParam = static_cast<WPARAM>(static_cast<unsigned>(a.E));
            m.pt = TPoint(a.C, a.D);
            bool handled = false;
            // This is Hook, called without going through Qt, so raw messages meet the same checks
            // as real ones.
            if (Application->OnMessage)
                Application->OnMessage(m, handled);
            RefreshStale();
        }

        void RefreshStale()
        {
            // Whatever was once known and belongs to no curve now is stale. As only raw actions
            // update Known, a curve added and deleted between two of them leaves no handle here.
            std::set<HWND> live;
            for (_Curve* c : AllCurves()) {
                for (int i = 0; i < c->PointCount; ++i)
                    live.insert(c->PointWindow(i)->Handle);
                for (TPointerForm* h : c->Handles)
                    live.insert(h->Handle);
            }
            for (HWND h : Known)
                if (!live.count(h) && std::find(Stale.begin(), Stale.end(), h) == Stale.end())
                    Stale.push_back(h);
        }

        // --- The hook, watched ----------------------------------------------------

        bool DragStepComing(const TMsg& m) const
        {
            // Has to be asked before the message is passed on, as it reads state that the message
            // may change. The comparison with MK_LBUTTON is exact: a move with Shift or a second
            // button held is not taken for a drag step.
            return m.message == WM_MOUSEMOVE && m.wParam == MK_LBUTTON && Editor->HitCurve != -1 && Editor->Hook.DragMode != dmNothing
                && (m.pt.x != Editor->Hook.LastX || m.pt.y != Editor->Hook.LastY);
        }

        void CheckHitState(const char* when)
        {
            const int count = Editor->Curves->Count;
            const int hc = Editor->HitCurve, hp = Editor->HitPoint;
            // -1 means that no curve is hit, and the point and handle numbers are then not looked
            // at.
            if (hc == -1)
                return;
            if (hc < 0 || hc >= count) {
                Fail(std::string(when) + ": HitCurve " + std::to_string(hc) + " of " + std::to_string(count) + " curves");
                // Without this return, CurveAt below would read outside the list.
                return;
            }
            if (Editor->Hook.DragMode == dmPoint && (hp < 0 || hp >= CurveAt(hc)->PointCount))
                Fail(std::string(when) + ": HitPoint " + std::to_string(hp) + " of " + std::to_string(CurveAt(hc)->PointCount));
            if (Editor->Hook.DragMode == dmHandle && Editor->HitHandle > 8)
                Fail(std::string(when) + ": HitHandle " + std::to_string(Editor->HitHandle));
        }

        void Hook(TMsg& m, bool& handled)
        {
            // Counts paints as well, although they are left out of the record below.
            ++Messages;
            if (Opt.RecordMessages && m.message != WM_PAINT) {
                // Handles differ from run to run, so windows are numbered as they first appear:
                // handles X, Y, X are written w0, w1, w0. An entry that exists already keeps its
                // number.
                const auto [at, fresh] = Names.emplace(m.hwnd, Names.size());
                (void)fresh;
                Hooked.push_back(std::to_string(m.message) + " w" + std::to_string(at->second) + " " + std::to_string(m.wParam) + " "
                    + std::to_string(m.lParam) + " " + std::to_string(m.pt.x) + "," + std::to_string(m.pt.y));
            }
            if (!Editor)
                return;
            const bool step = DragStepComing(m);
            if (step)
                CheckHitState("before a drag step");
            std::map<_Curve*, std::vector<TPoint>> points;
            for (_Curve* c : AllCurves())
                points[c] = PointsOf(c);
            // The curve hit before the message, while hit below is the one after it. Both are
            // needed, since a press can set the hit curve and a release can clear it, and either
            // may move during the message.
            _Curve* pressed = Editor->HitCurve >= 0 && Editor->HitCurve < Editor->Curves->Count ? CurveAt(Editor->HitCurve) : nullptr;
            const UINT message = m.message;
            // Kept because the message can end the drag, and the box check depends on the mode the
            // step was made in.
            const TDragMode mode = Editor->Hook.DragMode;
            try {
                Editor->AppMessage(m, handled);
            } catch (const std::exception& e) {
                Fail(std::string("exception escaped the hook: ") + e.what());
                // Recorded first and then thrown on, so the failure is known even if a caller
                // between here and Play swallows the exception.
                throw;
            } catch (...) {
                Fail("exception escaped the hook");
                throw;
            }
            if (handled)
                Fail("the hook marked a message handled");
            _Curve* hit = Editor->HitCurve >= 0 && Editor->HitCurve < Editor->Curves->Count ? CurveAt(Editor->HitCurve) : nullptr;
            // A handle drag step sets the box to the dragged handles, not to the
            // points' extent; the next SetPoint of that curve (a point or curve
            // drag, or the zero curve drag of a press on its line) makes it the
            // extent again.
            if (pressed && step && mode == dmHandle)
                HandleBoxed.insert(pressed);
            else if (pressed && step)
                HandleBoxed.erase(pressed);
            if (hit && message == WM_LBUTTONDOWN && Editor->Hook.DragMode == dmCurve)
                HandleBoxed.erase(hit);
            CheckHitState("after a message");
            // Only the curves hit before or after the message may move; a change in any other is a
            // failure.
            for (auto& [c, before] : points)
                if (c != pressed && c != hit && PointsOf(c) != before)
                    Fail("message " + std::to_string(message) + " moved a curve that was not pressed");
            if (!InReplay)
                for (_Curve* c : AllCurves())
                    CheckBox(c);
        }

        void CheckBox(_Curve* c)
        {
            if (HandleBoxed.count(c))
                return;
            // A curve nobody has set a point of yet still has its first box.
            if (c->Box == TRect() && PointsOf(c) == std::vector<TPoint>(c->PointCount, TPoint(0, 0)))
                return;
            // The comparison is exact, so a box that is merely large enough fails too.
            const TRect want = TrueBox(c);
            if (c->Box != want) {
                std::ostringstream out;
                out << "Box (" << c->Box.Left << "," << c->Box.Top << "," << c->Box.Right << "," << c->Box.Bottom << ") is not the extent ("
                    << want.Left << "," << want.Top << "," << want.Right << "," << want.Bottom << ") widened by " << c->Margin;
                Fail(out.str());
            }
        }

        // --- After every action -----------------------------------------------------

        void CheckState(bool bitmaps)
        {
            if (!test::MessageBoxes.empty()) {
                // Only the first message is reported, and the list is emptied so that the next
                // check does not find the same ones again.
                Fail("reported: " + test::MessageBoxes.front().Text);
                test::MessageBoxes.clear();
            }
            if (!Editor)
                return Fail("the editor is gone");
            // Starts from the form without curves and adds what each live curve should own. If the
            // form has 10 windows and a kind of curve owns 14, two such curves must give 38.
            test::Counts want = Empty;
            // The set holds plain pointers, so curves that are gone must leave it: a new curve at
            // the same address would otherwise escape the box check.
            std::erase_if(HandleBoxed, [live = AllCurves()](_Curve* c) { return std::find(live.begin(), live.end(), c) == live.end(); });
            // A hit bitmap takes its device context when first drawn on; take
            // it now so that every curve owns the same.
            for (_Curve* c : AllCurves())
                TakeBitmapDC(c);
            for (_Curve* c : AllCurves()) {
                if (c->PointWindows->Count != c->PointCount)
                    Fail("a curve of " + std::to_string(c->PointCount) + " points has " + std::to_string(c->PointWindows->Count)
                        + " point windows");
                for (TPointerForm* h : c->Handles)
                    if (!h)
                        Fail("a curve lacks a handle");
                // Without a measured share the curve cannot be added to the expected counts, so it
                // is reported and skipped.
                const auto owned = Owned.find({ c->Kind, c->PointCount });
                if (owned == Owned.end()) {
                    Fail("a curve of an unknown kind");
                    continue;
                }
                want.Windows += owned->second.Windows;
                want.DCs += owned->second.DCs;
                want.Regions += owned->second.Regions;
                want.Canvases += owned->second.Canvases;
                CheckBox(c);
                if (bitmaps)
                    CheckBitmap(c);
            }
            if (test::Counts::Now() != want)
                Fail("live " + Describe(test::Counts::Now()) + ", the curves and forms own " + Describe(want));
            CheckHitState("between actions");
        }

        void CheckBitmap(_Curve* c)
        {
            // Also turns an index back into a position for the report: with a width of 5, pixel 12
            // is (2,2). The first wrong pixel ends the check.
            const int w = c->HitBitmap->Width;
            const std::vector<COLORREF> pixels = platform::PixelsOf(c->HitBitmap->Canvas->Handle, w, c->HitBitmap->Height);
            for (std::size_t i = 0; i < pixels.size(); ++i) {
                const TColor colour = static_cast<TColor>(pixels[i]);
                if (colour != clBlack && colour != clLime)
                    return Fail("hit bitmap pixel (" + std::to_string(int(i) % w) + "," + std::to_string(int(i) / w) + ") is "
                        + std::to_string(colour));
            }
        }

        Options Opt;
        TForm1* Form = nullptr;
        QWindow* Window = nullptr;
        // Counts with the form shown and no curve on it.
        test::Counts Empty {};
        std::map<std::pair<int, int>, test::Counts> Owned;
        // Every handle seen by a raw action, live or not; Stale holds those found without a curve.
        std::set<HWND> Known;
        // Curves whose box may rightly differ from the extent of their points. Hook adds them
        // after a handle drag and removes them when a point or curve drag sets the box again.
        std::set<_Curve*> HandleBoxed;
        // True while steps of the history run, when a restored curve may not be in HandleBoxed
        // yet.
        bool InReplay = false;
        std::vector<HWND> Stale;
        std::string Failure;
        size_t Messages = 0;
        std::map<HWND, size_t> Names;
        std::vector<std::string> Hooked;
    };

} // namespace

// Plays a list on a fresh form and then looks for anything the form left behind.
Result Run(const std::vector<Action>& actions, const Options& options)
{
    Result result;
    test::Counts before;
    {
        // The inner block destroys the session, and with it the form, before the counts are taken;
        // the baseline is copied out first for that reason.
        Session session(options);
        before = session.Before;
        result = session.Play(actions);
    }
    // Checked only after a run without failure, so that leftovers do not replace the cause found
    // during play.
    if (result.Ok && test::Counts::Now() != before) {
        result.Ok = false;
        result.Failure = "after the form went: " + Describe(test::Counts::Now()) + ", expected " + Describe(before);
    }
    return result;
}

namespace {

    // The kind of a failure: its text up to the first number, so that a shrunk
    // list keeps failing for the same reason.
    std::string KindOf(const std::string& failure)
    {
        // The minus sign is included so that -3 and 7 are cut at the same place: "before a drag
        // step: HitCurve 7 of 3 curves" becomes "before a drag step: HitCurve ". Text without a
        // number is kept whole. New failure texts should therefore say what went wrong before
        // their first number.
        const size_t digit = failure.find_first_of("-0123456789");
        return failure.substr(0, digit);
    }

} // namespace

// Each trial plays a whole session, so the cost grows with the length of the list and the number
// of trials. A list that does not fail comes back unchanged.
std::vector<Action> Shrink(std::vector<Action> actions, const Options& options)
{
    const Result first = Run(actions, options);
    if (first.Ok)
        return actions;
    const std::string kind = KindOf(first.Failure);
    // Actions after the failing one were not played and can go at once. For a failure found at the
    // end, FailedAt + 1 is more than the size, and the minimum keeps the whole list.
    actions.resize(std::min(actions.size(), first.FailedAt + 1));
    auto fails = [&](const std::vector<Action>& list) {
        const Result r = Run(list, options);
        return !r.Ok && KindOf(r.Failure) == kind;
    };
    // Remove chunks, halving their size, until no single action can go.
    for (size_t chunk = std::max<size_t>(1, actions.size() / 2);; chunk /= 2) {
        // After a removal at stays where it is, because the next chunk has moved into its place;
        // only a chunk that is needed is stepped over. Eight actions are tried in chunks of 4,
        // then 2, then 1.
        for (size_t at = 0; at < actions.size();) {
            std::vector<Action> shorter = actions;
            // The end is capped, since the last chunk can be shorter than the others.
            shorter.erase(shorter.begin() + at, shorter.begin() + std::min(actions.size(), at + chunk));
            if (!shorter.empty() && fails(shorter))
                actions = std::move(shorter);
            else
                at += chunk;
        }
        // Leaves before the halving would make the chunk zero, with which at would stop advancing.
        if (chunk == 1)
            break;
    }
    return actions;
}

} // namespace fuzz
