// Editing from the keyboard and the clipboard: the keys and their effect on
// a drawing, undo, the help, and copy, cut and paste within the process.

#include "app/CommandLine.h"
#include "app/Unit1.h"
#include "session/Session.h"
#include "session/Shortcuts.h"

#include "curve/uCurve.h"
#include "document/DrawingFile.h"
#include "editor/uDravel.h"
#include "handles/uPointerForm.h"
#include "platform/vcl_clipboard.h"
#include "tests/RealInput.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

// One curve of each kind, apart from each other.
const std::vector<TCurveRecord> Drawing = {
    { 1, { { 100, 80 }, { 300, 220 }, { 300, 150 }, { 100, 150 } } },
    { 0, { { 10, 470 }, { 690, 300 } } },
    { 2, { { 400, 50 }, { 450, 10 }, { 500, 90 }, { 550, 170 }, { 600, 60 }, { 650, 120 } } },
    { 2, { { 20, 400 }, { 120, 300 }, { 220, 460 } } },
};

// Returns the whole drawing with the curves at the given indexes shifted and the others as they
// were, so a caller can compare it with all records or pick one curve out by its old index. It
// works on its own copy and does not clamp, so expected values near the coordinate limit must be
// written out by hand.
std::vector<TCurveRecord> Moved(std::vector<TCurveRecord> curves, const std::vector<int>& which, int dx, int dy)
{
    for (int i : which)
        for (TPoint& p : curves[i].Points)
            p = TPoint(p.x + dx, p.y + dy);
    return curves;
}

// The indexes must be in ascending order and without duplicates. They are erased from the highest
// down, because each erase shifts the curves behind it: for { 1, 3 } curve 3 goes first, then 1,
// which leaves the old 0 and 2.
std::vector<TCurveRecord> Without(std::vector<TCurveRecord> curves, const std::vector<int>& which)
{
    for (auto i = which.rbegin(); i != which.rend(); ++i)
        curves.erase(curves.begin() + *i);
    return curves;
}

// Gives each test a shown form holding the four curves of Drawing, real key input into it, and
// helpers to select curves and to read back message boxes and clipboard items. Message boxes, the
// clipboard and Application are shared by the whole process, so they are reset around each test.
class KeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::MessageBoxes.clear();
        Form = new TForm1(Application);
        Form->Show();
        // Lets the messages queued by showing the form be handled before the input is attached to
        // it.
        Application->ProcessMessages();
        Input = std::make_unique<test::RealInput>(Form);
        Form->Session->LoadRecords(Drawing);
    }
    void TearDown() override
    {
        // The input was built on the form, so it goes first.
        Input.reset();
        // Form is still null if SetUp did not get as far as creating it.
        if (Form)
            DestroyComponent(Form);
        // Application outlives the form, so a handler left here would carry over into the next
        // test.
        Application->OnMessage = nullptr;
        // An item left behind would be found by the next test, and one of them expects to find
        // none.
        SetClipboardItems({});
    }
    // Selects the curves as a press on a handle does: their handles show.
    void Select(const std::vector<int>& which)
    {
        // This adds to the selection and hides no handles of other curves: after { 0, 2 },
        // selecting { 1 } makes it 0, 1 and 2.
        for (int i : which) {
            Editor->CurveAt(i)->ShowHandles(true);
            Editor->CurveAt(i)->LayoutHandles();
        }
    }
    std::vector<int> HandlesShown() const { return Form->Session->Selected(); }
    // Joins the texts of the boxes shown since the last call and forgets them, so that a later
    // call tells only of newer ones.
    std::string Reported()
    {
        std::string all;
        for (const auto& b : test::MessageBoxes)
            all += b.Text + "\n";
        test::MessageBoxes.clear();
        return all;
    }
    std::string Clip(const std::string& mime)
    {
        std::string bytes;
        // The marker tells a type that is not on the clipboard from one that is there with no
        // bytes.
        return GetClipboardItem(mime, bytes) ? bytes : std::string("(none)");
    }

    TForm1* Form = nullptr;
    std::unique_ptr<test::RealInput> Input;
};

TEST_F(KeysTest, EachKeyDoesItsWorkOnTheSelectedCurvesAsOneStepThatUndoes)
{
    ASSERT_TRUE(Input->Ready());
    struct Case {
        const char* Keys;
        std::vector<TCurveRecord> After;
        // The curves selected afterwards.
        std::vector<int> Selected;
        // Whether the key changed the drawing: one step, and the mark.
        bool Step;
    };
    // Ascending, as Without needs, and with curve 3 among them, whose first handle is watched
    // below.
    const std::vector<int> picked = { 1, 3 };
    const Case cases[] = {
        { "Delete", Without(Drawing, picked), {}, true },
        { "Backspace", Without(Drawing, picked), {}, true },
        { "Left", Moved(Drawing, picked, -1, 0), picked, true },
        { "Right", Moved(Drawing, picked, 1, 0), picked, true },
        { "Up", Moved(Drawing, picked, 0, -1), picked, true },
        { "Down", Moved(Drawing, picked, 0, 1), picked, true },
        { "Shift+Left", Moved(Drawing, picked, -10, 0), picked, true },
        { "Shift+Down", Moved(Drawing, picked, 0, 10), picked, true },
        { "Escape", Drawing, {}, false },
        { "Ctrl+A", Drawing, { 0, 1, 2, 3 }, false },
    };
    for (const Case& k : cases) {
        // Loading anew gives each case the same curves, no selection and an empty history, so the
        // count of steps below is that of one key.
        Form->Session->LoadRecords(Drawing);
        Form->Session->FileName = "keys.curves";
        // Declares the present state the saved one. Modified() is then false until the key records
        // a step, and must be false again once that step is undone.
        Form->Session->SavedState = Form->Session->History.State();
        Select(picked);
        // Taken before the key is typed, as the position the handle is later compared with.
        const TPoint handle(Editor->CurveAt(3)->Handles[0]->Left, Editor->CurveAt(3)->Handles[0]->Top);
        Input->Type(k.Keys);
        EXPECT_EQ(Editor->Records(), k.After) << k.Keys;
        EXPECT_EQ(HandlesShown(), k.Selected) << k.Keys;
        EXPECT_EQ(Form->Session->History.Done.size(), k.Step ? 1u : 0u) << k.Keys;
        EXPECT_EQ(Form->Session->Modified(), k.Step) << k.Keys;
        // After Delete and Backspace only two curves are left and there is no curve 3 to look at,
        // so the size check keeps those cases out.
        if (k.After.size() == Drawing.size() && k.Step) {
            // The handles follow the curve, as in a drag.
            const LONG dx = k.After[3].Points[0].x - Drawing[3].Points[0].x, dy = k.After[3].Points[0].y - Drawing[3].Points[0].y;
            // The handle must have gone as far as its point: with Shift+Left dx is -10 and dy is
            // 0.
            EXPECT_EQ(
                TPoint(Editor->CurveAt(3)->Handles[0]->Left, Editor->CurveAt(3)->Handles[0]->Top), TPoint(handle.x + dx, handle.y + dy))
                << k.Keys;
        }
        if (k.Step) {
            ASSERT_TRUE(Form->Session->Undo()) << k.Keys;
            EXPECT_EQ(Editor->Records(), Drawing) << k.Keys;
            EXPECT_EQ(HandlesShown(), picked) << k.Keys << ": the selection comes back with the curves";
            EXPECT_FALSE(Form->Session->Modified()) << k.Keys;
            ASSERT_TRUE(Form->Session->Redo()) << k.Keys;
            EXPECT_EQ(Editor->Records(), k.After) << k.Keys;
        }
        EXPECT_TRUE(test::MessageBoxes.empty()) << k.Keys;
    }
}

TEST_F(KeysTest, WithNothingSelectedNoKeyChangesOrRecordsAnything)
{
    ASSERT_TRUE(Input->Ready());
    // Copy returns before it touches the clipboard when no curve is selected, and cut deletes only
    // after a copy that succeeded.
    for (const char* keys : { "Delete", "Backspace", "Left", "Shift+Up", "Escape", "Ctrl+C", "Ctrl+X" }) {
        Input->Type(keys);
        EXPECT_EQ(Editor->Records(), Drawing) << keys;
        EXPECT_TRUE(Form->Session->History.Done.empty()) << keys;
        EXPECT_TRUE(test::MessageBoxes.empty()) << keys;
    }
    EXPECT_EQ(Clip(TEditingSession::ClipboardMime), "(none)") << "nothing was copied";
    EXPECT_EQ(Form->Caption(), "Form1");
}

TEST_F(KeysTest, ARunOfArrowsOnOneSelectionIsOneStepAndAnythingBetweenStartsAnother)
{
    ASSERT_TRUE(Input->Ready());
    Select({ 0, 2 });
    for (const char* keys : { "Right", "Right", "Shift+Down", "Up" })
        Input->Type(keys);
    // The four keys add up: two steps right give 2, and ten down less one up give 9.
    const auto run = Moved(Drawing, { 0, 2 }, 2, 9);
    EXPECT_EQ(Editor->Records(), run);
    ASSERT_EQ(Form->Session->History.Done.size(), 1u);

    // Another selection starts a new run.
    Select({ 1 });
    Input->Type("Left");
    EXPECT_EQ(Form->Session->History.Done.size(), 2u);
    // The selection is the same as for the key before, so this move joins that step and the count
    // stays at 2.
    Input->Type("Left");
    EXPECT_EQ(Form->Session->History.Done.size(), 2u);
    const auto second = Moved(run, { 0, 1, 2 }, -2, 0);
    EXPECT_EQ(Editor->Records(), second);

    // So does an undo: the step it took back stays taken back.
    ASSERT_TRUE(Form->Session->Undo());
    EXPECT_EQ(Editor->Records(), run);
    // The undo left one step done. A count of 2 shows that this key opened a step of its own
    // instead of growing the first run, and the new step drops the one that could be redone.
    Input->Type("Left");
    EXPECT_EQ(Form->Session->History.Done.size(), 2u);
    EXPECT_FALSE(Form->Session->History.CanRedo());
    // The first undo takes back the single step left, the second the first run.
    ASSERT_TRUE(Form->Session->Undo());
    ASSERT_TRUE(Form->Session->Undo());
    EXPECT_EQ(Editor->Records(), Drawing) << "the whole first run in one undo";
}

TEST_F(KeysTest, ArrowsStopAtTheEdgeOfTheCoordinateRangeAsADragDoes)
{
    ASSERT_TRUE(Input->Ready());
    const LONG edge = CoordinateLimit;
    // Each point is held at the limit by itself. The first has room for 3 of the 10 pixels and
    // stops at the edge, while the second goes the full 10, from edge - 30 to edge - 20.
    Form->Session->LoadRecords({ { 0, { { edge - 3, 10 }, { edge - 30, 20 } } } });
    Select({ 0 });
    Input->Type("Shift+Right");
    EXPECT_EQ(Editor->Records()[0].Points, std::vector<TPoint>({ { edge, 10 }, { edge - 20, 20 } }));
    EXPECT_EQ(Form->Session->History.Done.size(), 1u);
    // With both points on the edge, the clamped move gives back the same records.
    Form->Session->LoadRecords({ { 0, { { edge, 10 }, { edge, 20 } } } });
    Select({ 0 });
    Input->Type("Right");
    EXPECT_EQ(Editor->Records()[0].Points, std::vector<TPoint>({ { edge, 10 }, { edge, 20 } }));
    EXPECT_TRUE(Form->Session->History.Done.empty()) << "nothing moved, so nothing is recorded";
    EXPECT_FALSE(Form->Session->Modified());
}

// The press is built by hand and given straight to the editor, so this test needs no real input.
TEST_F(KeysTest, KeysAreRefusedWhileTheMouseHoldsADrag)
{
    Select({ 0 });
    _Curve* c = Editor->CurveAt(0);
    TMsg m;
    m.message = WM_LBUTTONDOWN;
    // The press goes to the handle window of point 1 of curve 0, which lies at (300, 220) in
    // Drawing.
    m.hwnd = c->PointWindow(1)->Handle;
    m.pt = TPoint(300, 220);
    // A message carries its point in screen coordinates, while the curve's are those of the panel.
    ClientToScreen(Form->Panel1->Handle, &m.pt);
    bool handled = false;
    Editor->AppMessage(m, handled);
    // Makes sure that a curve is selected, so that the refusals below cannot come from an empty
    // selection.
    Select({ 0 });
    EXPECT_FALSE(Form->Session->DeleteCommand());
    EXPECT_FALSE(Form->Session->MoveCommand(1, 0));
    EXPECT_EQ(Editor->Records(), Drawing);
    // Ends the drag before TearDown destroys the form it runs in.
    Editor->EndGesture();
}

TEST_F(KeysTest, TheHelpListsTheGesturesAndEveryShortcutAndSoDoesTheCommandLine)
{
    ASSERT_TRUE(Input->Ready());
    Input->Type("F1");
    // Stops the test here if no box was shown, since the first one is read next.
    ASSERT_EQ(test::MessageBoxes.size(), 1u);
    const std::string shown = test::MessageBoxes[0].Text;
    EXPECT_NE(shown.find(GesturesText(false)), std::string::npos);
    EXPECT_NE(shown.find(ShortcutsText(false)), std::string::npos);
    EXPECT_NE(shown.find("  Ctrl+O: open a drawing\n"), std::string::npos) << "no columns of spaces in a window";
    // The command line takes the text with the default argument, the window the one with false.
    EXPECT_NE(HelpText().find(ShortcutsText()), std::string::npos);
    EXPECT_TRUE(Form->Session->History.Done.empty());
    for (const char* keys : { "Ctrl+O", "Ctrl+S", "Ctrl+Shift+S", "Ctrl+E", "Ctrl+Z", "Ctrl+Y", "Delete", "Backspace", "Escape",
             "Arrow keys", "Shift+arrow keys", "Ctrl+A", "Ctrl+C", "Ctrl+X", "Ctrl+V", "F1", "Double click" })
        EXPECT_NE(shown.find(keys), std::string::npos) << keys;
}

TEST_F(KeysTest, CopyOffersTheDrawingAnSvgAndAPngOfTheCopiedCurvesAlone)
{
    ASSERT_TRUE(Input->Ready());
    Select({ 1, 3 });
    Input->Type("Ctrl+C");
    // The copied records keep their order and their coordinates; the shift to the image's corner
    // is made for the SVG and the PNG alone.
    const std::vector<TCurveRecord> copied = { Drawing[1], Drawing[3] };
    EXPECT_EQ(Clip(TEditingSession::ClipboardMime), DrawingFile::Write(copied));
    EXPECT_TRUE(Form->Session->History.Done.empty()) << "a copy changes nothing";
    const std::string svg = Clip("image/svg+xml");
    EXPECT_NE(svg.find("<svg"), std::string::npos) << svg;
    // The images are cut to the curves' extent (x 10..690, y 300..470) with
    // two pixels around.
    EXPECT_NE(svg.find("width=\"685\""), std::string::npos) << svg;
    // The process number keeps test runs going on at the same time from writing to one file.
    const fs::path png = fs::temp_directory_path() / ("keys-copy-" + std::to_string(::getpid()) + ".png");
    // The unnamed stream is closed at the end of this statement, so the file is complete when it
    // is read.
    std::ofstream(png, std::ios::binary) << Clip("image/png");
    int w = 0, h = 0;
    std::vector<unsigned> pixels;
    ASSERT_TRUE(test::ReadImage(png.string(), w, h, pixels));
    fs::remove(png);
    EXPECT_EQ(w, 685);
    // From 300 to 470 are 171 pixels, plus 4 for the margins.
    EXPECT_EQ(h, 175);
    // The line's end points, moved with the image, are lime; a corner is the
    // panel's grey.
    EXPECT_EQ(pixels[static_cast<std::size_t>(470 - 300 + 2) * w + 2], 0x00FF00u);
    const unsigned grey = static_cast<unsigned>(ColorToRGB(Form->Panel1->Color));
    // A COLORREF has red in its low byte and the pixels have it in the high one, so red and blue
    // change places. Pixel 0 lies in the margin, where no curve reaches.
    EXPECT_EQ(pixels[0], (grey & 0xFF) << 16 | (grey & 0xFF00) | ((grey >> 16) & 0xFF));
}

TEST_F(KeysTest, PastesLieTenPixelsFurtherEachTimeAndAreSelectedAndCutRemoves)
{
    ASSERT_TRUE(Input->Ready());
    Select({ 0, 2 });
    Input->Type("Ctrl+C");
    Input->Type("Ctrl+V");
    // Pasted curves are appended in the order of the copied ones, so the expected list grows at
    // its end.
    auto expected = Drawing;
    for (int i : { 0, 2 })
        expected.push_back(Moved(Drawing, { i }, 10, 10)[i]);
    EXPECT_EQ(Editor->Records(), expected);
    EXPECT_EQ(HandlesShown(), std::vector<int>({ 4, 5 })) << "the pasted curves alone are selected";
    Input->Type("Ctrl+V");
    // The clipboard still holds the same text, so the paste count goes to 2 and the offset to 20
    // from the copied curves, not from the last paste.
    for (int i : { 0, 2 })
        expected.push_back(Moved(Drawing, { i }, 20, 20)[i]);
    EXPECT_EQ(Editor->Records(), expected);
    EXPECT_EQ(Form->Session->History.Done.size(), 2u) << "one step per paste";
    ASSERT_TRUE(Form->Session->Undo());
    // Four curves and two pastes of two make eight; the undo takes back the second paste.
    EXPECT_EQ(Editor->Curves->Count, 6);

    // Cut: the curves go, in one step, and come back with a paste.
    // The paste taken back left the curves of the first one unselected.
    Select({ 1 });
    Input->Type("Ctrl+X");
    EXPECT_EQ(Editor->Curves->Count, 5);
    // Exactly one curve on the clipboard also shows that no other was selected.
    EXPECT_EQ(Clip(TEditingSession::ClipboardMime), DrawingFile::Write({ Drawing[1] }));
    Input->Type("Ctrl+V");
    // A cut copies first, and a copy sets the paste count back to 0, so this paste lies 10 away
    // again.
    EXPECT_EQ(Editor->Records().back(), Moved(Drawing, { 1 }, 10, 10)[1]);
    // The first undo takes back the paste, the second the cut: the count goes from 6 to 5 and back
    // to 6.
    ASSERT_TRUE(Form->Session->Undo());
    ASSERT_TRUE(Form->Session->Undo());
    EXPECT_EQ(Editor->Curves->Count, 6);
    EXPECT_EQ(Editor->Records()[1], Drawing[1]) << "the cut curve back in its place";
}

TEST_F(KeysTest, BadClipboardContentsAreRefusedWithAMessageAndChangeNothing)
{
    // Items is what the clipboard offers, and Says a piece of the message that must come.
    struct Case {
        const char* What;
        std::vector<TClipboardItem> Items;
        const char* Says;
    };
    // The cases follow the checks in PasteCommand: the size is looked at before anything is
    // parsed, so the filler of the large ones need not be valid, and a text of white space alone
    // is refused before the reader sees it. "hello" neither begins with the drawing's format name
    // nor contains an SVG tag, so it counts as no curves.
    const Case cases[] = {
        { "empty", {}, "holds no curves" },
        { "plain text", { { "text/plain", "hello" } }, "holds no curves" },
        { "not a drawing", { { TEditingSession::ClipboardMime, "curve-drawing 1\nline 1 2\n" } }, "line 2:" },
        { "wrong version", { { TEditingSession::ClipboardMime, "curve-drawing 7\nend 0\n" } }, "line 1: the drawing has format version 7" },
        { "no curves", { { TEditingSession::ClipboardMime, "curve-drawing 1\nend 0\n" } }, "holds no curves" },
        { "SVG not well formed", { { "image/svg+xml", "<svg xmlns=\"http://www.w3.org/2000/svg\">\n<path d=\"M0 0L9 9\"</svg>" } },
            "line 2:" },
        { "SVG as text with nothing to draw", { { "text/plain", "<?xml version=\"1.0\"?>\n<svg><text>hi</text></svg>" } },
            "holds no line, curve or shape" },
        // Refusals speak of the clipboard, not of a file, and in MB.
        { "an empty drawing", { { TEditingSession::ClipboardMime, "\n" } }, "the drawing on the clipboard is empty" },
        { "a drawing too large", { { TEditingSession::ClipboardMime, "curve-drawing 1\n" + std::string(DrawingFile::MaxBytes, '#') } },
            "the clipboard holds more than 4 MB" },
        { "an SVG too large", { { "image/svg+xml", "<svg>" + std::string(DrawingFile::MaxBytes, ' ') + "</svg>" } },
            "the clipboard holds more than 4 MB" },
    };
    for (const Case& k : cases) {
        SetClipboardItems(k.Items);
        // Called directly and not by key, because the returned value is checked too.
        EXPECT_FALSE(Form->Session->PasteCommand()) << k.What;
        const std::string said = Reported();
        EXPECT_NE(said.find("Cannot paste"), std::string::npos) << k.What << ": " << said;
        EXPECT_NE(said.find(k.Says), std::string::npos) << k.What << ": " << said;
        if (std::string(k.Says).find("clipboard") != std::string::npos) {
            EXPECT_EQ(said.find("file"), std::string::npos) << k.What << ": " << said;
        }
        EXPECT_EQ(Editor->Records(), Drawing) << k.What;
        EXPECT_TRUE(Form->Session->History.Done.empty()) << k.What;
    }
}

TEST_F(KeysTest, SvgTextGoesToTheImporterAndWhatItMakesIsPastedAsOneStep)
{
    std::string handed;
    // Takes the place of the importer set up with the editing commands, so the test sees what text
    // is handed over and decides what comes back. It holds a reference to a local and must not be
    // called after the test body ends.
    Form->Session->PasteSvgImporter = [&handed](const std::string& text, std::vector<TCurveRecord>& curves, std::string&) {
        handed = text;
        curves = { { 0, { { 1, 2 }, { 30, 40 } } } };
        return true;
    };
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"><line x1=\"1\" y1=\"2\" x2=\"30\" y2=\"40\"/></svg>";
    SetClipboardItems({ { "image/svg+xml", svg } });
    ASSERT_TRUE(Form->Session->PasteCommand());
    EXPECT_EQ(handed, svg);
    EXPECT_EQ(Editor->Records().back(), TCurveRecord({ 0, { { 1, 2 }, { 30, 40 } } })) << "not moved: it is no copy";
    EXPECT_EQ(Form->Session->History.Done.size(), 1u);
}

TEST_F(KeysTest, PastedSvgIsReadAsAnSvgFileIsAndWhatItLeavesOutIsTold)
{
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\">\n<line x1=\"1\" y1=\"2\" x2=\"30\" y2=\"40\"/>\n"
                            "<text x=\"5\" y=\"5\">label</text>\n</svg>";
    // The line can be taken and the label cannot, so the paste succeeds and still has something to
    // report.
    SetClipboardItems({ { "image/svg+xml", svg } });
    ASSERT_TRUE(Form->Session->PasteCommand());
    EXPECT_EQ(Editor->Records().back(), TCurveRecord({ 0, { { 1, 2 }, { 30, 40 } } }));
    EXPECT_NE(Reported().find("text"), std::string::npos) << "the text left out is told";

    const std::vector<TCurveRecord> before = Editor->Records();
    // The tag on the second line is never closed, so reading fails and the message must name a
    // line.
    SetClipboardItems({ { "image/svg+xml", "<svg xmlns=\"http://www.w3.org/2000/svg\">\n<line x1=\"1\"\n</svg>" } });
    EXPECT_FALSE(Form->Session->PasteCommand());
    const std::string said = Reported();
    EXPECT_NE(said.find("line "), std::string::npos) << said;
    EXPECT_EQ(Editor->Records(), before);
}

TEST_F(KeysTest, APasteBeyondTheLargestDrawingIsRefused)
{
    // As many curves as a drawing may hold, so the text itself reads without error. The four
    // curves already there bring the sum to 10004, over the limit, and the paste is refused before
    // a curve is added.
    std::vector<TCurveRecord> many(DrawingFile::MaxCurves, Drawing[1]);
    SetClipboardItems({ { TEditingSession::ClipboardMime, DrawingFile::Write(many) } });
    EXPECT_FALSE(Form->Session->PasteCommand());
    EXPECT_NE(Reported().find("at most 10000 curves"), std::string::npos);
    EXPECT_EQ(Editor->Records(), Drawing);
}

} // namespace
