// The keyboard commands of the main window: open, save, save as, export,
// undo and redo; the title and the question on closing.

#include "app/Unit1.h"
#include "platform/testing.h"
#include "session/Session.h"

#include "curve/uCurve.h"
#include "document/DrawingFile.h"
#include "document/SvgWriter.h"
#include "editor/uDravel.h"
#include "handles/uPointerForm.h"
#include "platform/vcl_choice.h"
#include "platform/vcl_clipboard.h"
#include "tests/RealInput.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using test::Slurp;
using test::Spit;

// Curves of every kind, spread over the panel.
const std::vector<TCurveRecord> EveryKind = {
    { 1, { { 100, 80 }, { 300, 220 }, { 300, 150 }, { 100, 150 } } },
    { 1, { { 400, 300 }, { 500, 400 }, { 500, 300 }, { 500, 300 } } },
    { 2, { { 20, 400 }, { 120, 300 }, { 220, 460 } } },
    { 2, { { 400, 50 }, { 450, 10 }, { 500, 90 }, { 550, 170 }, { 600, 60 }, { 650, 120 } } },
    { 2, { { 10, 10 }, { 60, 200 }, { 90, 20 }, { 130, 40 }, { 170, 250 }, { 210, 60 }, { 240, 30 }, { 280, 200 }, { 330, 40 } } },
    { 0, { { 10, 470 }, { 690, 300 } } },
};

// Gives each test a main window and a scratch folder of its own. The hooks and logs it uses are
// shared by the whole process, so SetUp empties the logs and TearDown puts the hooks back; a test
// that left a hook behind would answer the dialogs of the next one. Tests drive the session
// through its commands and then check the title, the recorded questions, the drawing's records and
// the bytes on disk.
class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These logs outlive a fixture, and several tests compare their exact size, so entries of
        // an earlier test must go first.
        test::MessageBoxes.clear();
        test::FileDialogs.clear();
        // The process id keeps test processes that run at the same time out of each other's
        // folder; the remove that follows clears what an earlier process with the same id left.
        Dir = fs::temp_directory_path() / ("commands-test-" + std::to_string(::getpid()));
        fs::remove_all(Dir);
        fs::create_directories(Dir);
        Form = new TForm1(Application);
        Form->Show();
        // Laying out and painting the panel has to be over before a test draws, as a later first
        // paint would wipe curves already on the panel.
        Application->ProcessMessages();
    }
    void TearDown() override
    {
        // The form goes before the hooks are restored, so whatever its destruction asks or reports
        // still meets the test's hooks. Form is null if SetUp stopped before making it.
        if (Form)
            DestroyComponent(Form);
        Application->OnMessage = nullptr;
        FileDialogHook = SavedHook;
        MessageBoxHook = SavedBoxHook;
        // These two are cleared, not restored from a saved value. Both can hold lambdas that refer
        // to the fixture or to locals of the test body, which are gone once the test ends.
        WriteFaultHook = nullptr;
        AskChoiceHook = nullptr;
        fs::remove_all(Dir);
    }
    // The next questions with buttons of their own are answered with these
    // button indexes, in turn; each question is kept in Choices.
    void Choose(std::vector<int> answers)
    {
        ChoiceAnswers = std::move(answers);
        // The lambda holds this, so it may not outlive the fixture; TearDown clears it. Choose
        // replaces the answers still waiting but keeps the texts already in Choices, so a test
        // that counts questions afresh empties Choices itself.
        AskChoiceHook = [this](const std::string& text, const std::vector<std::string>& buttons) {
            Choices.push_back(text);
            ChoiceButtons.push_back(buttons);
            // With no answer left the last button is pressed. For the session's own questions that
            // is Cancel: index 2 of Overwrite, Save As, Cancel and index 1 of Replace, Cancel. An
            // unexpected question therefore makes the save fail instead of passing unnoticed.
            if (ChoiceAnswers.empty())
                return static_cast<int>(buttons.size()) - 1;
            const int answer = ChoiceAnswers.front();
            ChoiceAnswers.erase(ChoiceAnswers.begin());
            return answer;
        };
    }
    std::vector<int> ChoiceAnswers;
    std::vector<std::string> Choices;
    std::vector<std::vector<std::string>> ChoiceButtons;
    // The next file dialogs answer with these names, in turn.
    void Answer(std::vector<std::string> names)
    {
        Answers = std::move(names);
        FileDialogHook = [this](TCommonDialog& d) {
            test::FileDialogs.push_back(d.Title);
            // No name left means the dialog is cancelled, so Answer({}) stands for a user who
            // backs out. The title has been logged by then, which lets a test tell a cancelled
            // dialog from one that did not open.
            if (Answers.empty())
                return false;
            d.FileName = Answers.front();
            Answers.erase(Answers.begin());
            return true;
        };
    }
    // The next question is answered with this.
    void Reply(int answer)
    {
        MessageBoxHook = [answer](const std::string& text, const std::string& caption, UINT flags) {
            test::MessageBoxes.push_back({ text, caption, flags });
            // The low four bits of the flags hold the set of buttons. A report with MB_OK and
            // MB_ICONSTOP gives 0 there and gets IDOK, so only a yes, no or cancel question
            // receives the chosen answer. The hook stays in force for later questions until the
            // next Reply.
            return (flags & 0xF) == MB_YESNOCANCEL ? answer : IDOK;
        };
    }
    // Returns the texts logged so far, one to a line, and empties the log: a second call returns
    // an empty string unless something new was reported. Streamed after an assertion it runs only
    // when that assertion fails, so a passing check leaves the log alone.
    std::string Reported()
    {
        std::string all;
        for (const auto& b : test::MessageBoxes)
            all += b.Text + "\n";
        test::MessageBoxes.clear();
        return all;
    }
    std::vector<COLORREF> PanelPixels() { return test::ClientPixels(Editor->PanelCanvas, Form->Panel1); }
    // A message to the editor's hook, at a point of the drawing panel.
    void Hook(UINT message, HWND wnd, TPoint client, WPARAM keys = 0)
    {
        TMsg m;
        m.hwnd = wnd;
        m.message = message;
        m.wParam = keys;
        // A message carries its point in screen coordinates. The point is converted from the
        // panel's client area even when wnd is the window of a curve's point, so tests can give
        // positions in the drawing's own coordinates.
        ClientToScreen(Form->Panel1->Handle, &client);
        m.pt = client;
        bool handled = false;
        Editor->AppMessage(m, handled);
    }
    // Stands in for closing the program and starting it again: the new form begins with an empty
    // drawing and no file, while the folder, the hooks and the logs stay. The old form is
    // destroyed directly, so the closing question is not asked.
    void Remake()
    {
        DestroyComponent(Form);
        Form = new TForm1(Application);
        Form->Show();
        Application->ProcessMessages();
    }

    fs::path Dir;
    TForm1* Form = nullptr;
    std::vector<std::string> Answers;
    // The initialisers of these two members run when the fixture is constructed, before SetUp and
    // the test body, so they hold the hooks as they were before the test replaced them.
    std::function<bool(TCommonDialog&)> SavedHook = FileDialogHook;
    std::function<int(const std::string&, const std::string&, UINT)> SavedBoxHook = MessageBoxHook;
};

TEST_F(CommandsTest, WithoutTheCommandsTheWindowIsAsDesigned)
{
    EXPECT_EQ(Form->Caption(), "Form1");
    EXPECT_TRUE(Form->CloseQuery()) << "closing an unchanged drawing asks nothing";
    Form->Button1->Click();
    Editor->RedrawAll(Editor->Curves);
    // With no file, no zoom text and the caption still the designed one, UpdateTitle returns
    // early, although the added curve does make the drawing modified.
    EXPECT_EQ(Form->Caption(), "Form1") << "no file, no mark";
    EXPECT_TRUE(test::MessageBoxes.empty());
    EXPECT_TRUE(fs::is_empty(Dir));
}

TEST_F(CommandsTest, ARoundTripKeepsEveryPointAndEveryPixel)
{
    Form->Session->LoadRecords(EveryKind);
    // Taken before the save, as the reference for the reopened drawing: equal records alone would
    // not show that the curves are painted the same.
    const auto pixels = PanelPixels();
    const std::string path = (Dir / "every.curves").string();
    ASSERT_TRUE(Form->Session->SaveFile(path)) << Reported();
    EXPECT_EQ(Form->Caption(), "every.curves - Form1");

    // A new form holds none of the loaded curves, so what is compared below can come only from the
    // file.
    Remake();
    ASSERT_TRUE(Form->Session->OpenFile(path)) << Reported();
    EXPECT_EQ(Editor->Records(), EveryKind);
    EXPECT_EQ(Form->Caption(), "every.curves - Form1");
    Editor->RedrawAll(Editor->Curves);
    EXPECT_EQ(PanelPixels(), pixels);
    EXPECT_EQ(fs::directory_iterator(Dir)->path().filename(), "every.curves") << "no temporary file stays behind";
}

TEST_F(CommandsTest, TheTitleMarksUnsavedChangesAndUndoBackToTheSavedDrawingClearsTheMark)
{
    const std::string path = (Dir / "a.curves").string();
    ASSERT_TRUE(Form->Session->SaveFile(path));
    Form->Button2->Click();
    EXPECT_EQ(Form->Caption(), "a.curves* - Form1");
    // The mark depends on whether the history's state is the one that was saved, not on whether
    // something was done since. Undo returns to the saved state and clears the star; redo leaves
    // it again and brings the star back.
    ASSERT_TRUE(Form->Session->UndoCommand());
    EXPECT_EQ(Form->Caption(), "a.curves - Form1");
    ASSERT_TRUE(Form->Session->RedoCommand());
    EXPECT_EQ(Form->Caption(), "a.curves* - Form1");
    ASSERT_TRUE(Form->Session->SaveCommand()) << "a file in use saves without a dialog";
    EXPECT_TRUE(test::FileDialogs.empty());
    EXPECT_EQ(Form->Caption(), "a.curves - Form1");
    // A curve just added has its points at the origin. The three points of this bezier give six
    // zeros, and the last line counts one curve.
    EXPECT_EQ(Slurp(path), "curve-drawing 1\nbezier 0 0 0 0 0 0\nend 1\n");
}

TEST_F(CommandsTest, ASaveInTheMiddleOfADragLeavesTheDrawingChangedUntilItIsSavedAgain)
{
    const std::string path = (Dir / "d.curves").string();
    Form->Session->LoadRecords({ { 0, { { 20, 50 }, { 120, 50 } } } });
    ASSERT_TRUE(Form->Session->SaveFile(path));
    // Index 1 is the second end of the line, at (120, 50). The messages go to that point's window,
    // so the drag moves this end and leaves (20, 50) alone.
    const HWND w = static_cast<_Curve*>(Editor->Curves->Objects[0])->PointWindow(1)->Handle;
    Hook(WM_LBUTTONDOWN, w, TPoint(120, 50));
    Hook(WM_MOUSEMOVE, w, TPoint(140, 70), MK_LBUTTON);
    // The move has not become an undo step yet, so the history still stands at the saved state;
    // Modified is true through GestureChangedDrawing.
    EXPECT_TRUE(Form->Session->Modified()) << "a drag under way has changed the drawing";
    // Ctrl+S with a file in use opens nothing, so the drag goes on.
    ASSERT_TRUE(Form->Session->SaveCommand());
    // The file now holds the point at (140, 70), and the drag carries it on to (160, 90). As
    // SaveFile ran during the gesture it recorded the saved state as unknown, so no step of the
    // history can count as the saved one.
    Hook(WM_MOUSEMOVE, w, TPoint(160, 90), MK_LBUTTON);
    Hook(WM_LBUTTONUP, w, TPoint(160, 90));
    EXPECT_EQ(Form->Caption(), "d.curves* - Form1");
    // Undo puts the point back to (120, 50), which the file does not hold either. If the save had
    // recorded the history's state, this undo would wrongly clear the star.
    ASSERT_TRUE(Form->Session->UndoCommand());
    EXPECT_TRUE(Form->Session->Modified()) << "the file holds the point half-way, the screen the point before the drag";
    EXPECT_EQ(Form->Caption(), "d.curves* - Form1");
    ASSERT_TRUE(Form->Session->SaveCommand());
    EXPECT_EQ(Form->Caption(), "d.curves - Form1");
}

TEST_F(CommandsTest, AQuestionOrDialogThatOpensDuringADragEndsItAsItsReleaseWould)
{
    // The release goes to the window that opened, never to the hook.
    const std::string path = (Dir / "q.curves").string();
    Form->Session->LoadRecords({ { 0, { { 20, 50 }, { 120, 50 } } } });
    const auto loaded = Editor->Records();
    // Three ways to open something modal in mid-drag: the closing question, the Save As dialog and
    // the export dialog. Each is cancelled, so the end of the drag is the one change it may leave
    // behind.
    const std::function<void()> opens[] = {
        [&] {
            Reply(IDCANCEL);
            EXPECT_FALSE(Form->CloseQuery());
        },
        [&] {
            Answer({});
            EXPECT_FALSE(Form->Session->SaveAsCommand());
        },
        [&] {
            Answer({});
            EXPECT_FALSE(Form->Session->ExportCommand());
        },
    };
    ASSERT_TRUE(Form->Session->SaveFile(path));
    for (const auto& open : opens) {
        // Looked up again on each pass, so that the drag does not depend on a window handle from
        // before the previous pass's load or undo.
        const HWND w = static_cast<_Curve*>(Editor->Curves->Objects[0])->PointWindow(1)->Handle;
        Hook(WM_LBUTTONDOWN, w, TPoint(120, 50));
        Hook(WM_MOUSEMOVE, w, TPoint(140, 70), MK_LBUTTON);
        open();
        test::MessageBoxes.clear();
        // No button-up message was sent: the session itself ended the gesture before it opened the
        // question or dialog.
        EXPECT_EQ(Editor->HitCurve, -1) << "the drag is over";
        EXPECT_EQ(Form->Caption(), "q.curves* - Form1");
        ASSERT_TRUE(Form->Session->UndoCommand()) << "and undone as one step";
        EXPECT_EQ(Editor->Records(), loaded);
        // The ended drag was an ordinary step, so one undo reaches the state saved before the
        // loop, and the next pass starts from a clean drawing again.
        EXPECT_EQ(Form->Caption(), "q.curves - Form1");
    }
    // Yes to the question saves the drawing with the drag in it.
    const HWND w = static_cast<_Curve*>(Editor->Curves->Objects[0])->PointWindow(1)->Handle;
    Hook(WM_LBUTTONDOWN, w, TPoint(120, 50));
    Hook(WM_MOUSEMOVE, w, TPoint(140, 70), MK_LBUTTON);
    // Here the gesture ends before the save, unlike Ctrl+S in mid-drag. The history's state can
    // then be recorded as the saved one, and the title loses its star at once.
    Reply(IDYES);
    EXPECT_TRUE(Form->CloseQuery());
    EXPECT_EQ(Form->Caption(), "q.curves - Form1");
    EXPECT_EQ(Slurp(path), DrawingFile::Write(Editor->Records()));
    test::MessageBoxes.clear();
}

TEST_F(CommandsTest, ClosingWithUnsavedChangesAsksSaveDiscardOrCancel)
{
    const std::string path = (Dir / "c.curves").string();
    ASSERT_TRUE(Form->Session->SaveFile(path));
    EXPECT_TRUE(Form->CloseQuery()) << "nothing to save, nothing asked";
    EXPECT_TRUE(test::MessageBoxes.empty());

    Form->Button1->Click();
    Reply(IDCANCEL);
    EXPECT_FALSE(Form->CloseQuery());
    ASSERT_EQ(test::MessageBoxes.size(), 1u);
    EXPECT_NE(test::MessageBoxes[0].Text.find("c.curves"), std::string::npos);
    // Discard lets the window close but changes neither the file nor the session's saved state.
    // The drawing therefore still counts as modified, and the next CloseQuery asks again and can
    // be answered with Save.
    Reply(IDNO);
    EXPECT_TRUE(Form->CloseQuery());
    EXPECT_EQ(Slurp(path), "curve-drawing 1\nend 0\n") << "discarded";
    Reply(IDYES);
    EXPECT_TRUE(Form->CloseQuery());
    EXPECT_EQ(Slurp(path), "curve-drawing 1\narc 0 0 0 0 0 0 0 0\nend 1\n") << "saved";

    // A save that fails keeps the window open.
    Form->Button1->Click();
    // With its folder gone the file cannot be written. The reply is still Yes, so the closing
    // question leads to a save that returns false, and that false is what keeps the window open.
    fs::remove_all(Dir);
    test::MessageBoxes.clear();
    EXPECT_FALSE(Form->CloseQuery());
    EXPECT_NE(Reported().find("Cannot save"), std::string::npos);
}

// Without a file, and after a file named at start was refused, changes are
// not lost silently either: Save asks for a name, and cancelling that
// dialog keeps the window.
TEST_F(CommandsTest, ClosingAChangedUntitledDrawingAsksAndSaveAsksForAName)
{
    const fs::path refused = Dir / "refused.curves";
    Spit(refused, "not a drawing\n");
    // A refused file leaves the session without a file name, so both passes must behave alike: the
    // question speaks of the drawing, and Save turns into Save As.
    for (const bool afterRefusal : { false, true }) {
        SCOPED_TRACE(afterRefusal ? "after a refused start-up file" : "untitled");
        Remake();
        if (afterRefusal) {
            Form->Session->OpenAtStart(refused.string());
            ASSERT_NE(Reported().find("Cannot open"), std::string::npos);
        }
        EXPECT_TRUE(Form->CloseQuery()) << "unchanged: no question";
        EXPECT_TRUE(test::MessageBoxes.empty());

        Form->Button1->Click();
        Reply(IDCANCEL);
        EXPECT_FALSE(Form->CloseQuery());
        ASSERT_EQ(test::MessageBoxes.size(), 1u);
        EXPECT_NE(test::MessageBoxes[0].Text.find("Save the changes to the drawing before closing?"), std::string::npos);

        test::FileDialogs.clear();
        // Yes leads from the save command to Save As, as there is no file name. The cancelled
        // dialog returns false through both, and CloseQuery refuses to close.
        Answer({});
        Reply(IDYES);
        EXPECT_FALSE(Form->CloseQuery()) << "the save dialog was cancelled";
        EXPECT_EQ(test::FileDialogs, std::vector<std::string>({ "Save drawing" }));

        const fs::path named = Dir / (afterRefusal ? "b.curves" : "a.curves");
        Answer({ named.string() });
        // Yes is still the standing reply; this time the dialog returns a name, so the save
        // succeeds and the window may close.
        EXPECT_TRUE(Form->CloseQuery());
        EXPECT_EQ(Slurp(named), "curve-drawing 1\narc 0 0 0 0 0 0 0 0\nend 1\n");

        Form->Button1->Click();
        Reply(IDNO);
        EXPECT_TRUE(Form->CloseQuery()) << "discarded";
        // The next pass expects an empty log before its first change, so the questions of this one
        // are dropped.
        test::MessageBoxes.clear();
    }
}

TEST_F(CommandsTest, OpeningAnotherDrawingOverUnsavedChangesAsksFirst)
{
    const std::string path = (Dir / "o.curves").string();
    Spit(path, "curve-drawing 1\nline 1 2 3 4\nend 1\n");
    Form->Button1->Click();
    Answer({ path });
    Reply(IDCANCEL);
    // The question about unsaved changes comes before the file dialog, so cancelling it returns
    // without a dialog and leaves the one added curve in place.
    EXPECT_FALSE(Form->Session->OpenCommand());
    EXPECT_TRUE(test::FileDialogs.empty()) << "cancelled before the dialog";
    EXPECT_EQ(Editor->Curves->Count, 1);
    Reply(IDNO);
    EXPECT_TRUE(Form->Session->OpenCommand());
    EXPECT_EQ(Editor->Records(), (std::vector<TCurveRecord> { { 0, { { 1, 2 }, { 3, 4 } } } }));
    // One question for the cancelled try and one for the discarded changes; opening the file
    // itself reports nothing.
    ASSERT_EQ(test::MessageBoxes.size(), 2u);
    EXPECT_NE(test::MessageBoxes[0].Text.find("the drawing"), std::string::npos) << "no file in use yet";
    test::MessageBoxes.clear();
    // With a file in use the question names it, as on closing.
    Form->Button1->Click();
    Reply(IDCANCEL);
    EXPECT_FALSE(Form->Session->OpenCommand());
    ASSERT_EQ(test::MessageBoxes.size(), 1u);
    EXPECT_NE(test::MessageBoxes[0].Text.find("\"o.curves\""), std::string::npos);
    test::MessageBoxes.clear();
}

// Each refusal must come before the curves in use are touched. The drawing is given an undoable
// change first, so that a load that replaced the curves or cleared the history would show.
TEST_F(CommandsTest, BadFilesAreRefusedByNameLineAndFaultAndChangeNothing)
{
    Form->Session->LoadRecords(EveryKind);
    Form->Button2->Click();
    const auto before = Editor->Records();
    const auto history = Form->Session->History.Done.size();
    Spit(Dir / "v2.curves", "curve-drawing 2\n");
    // The length is given because the text contains zero bytes: built from a plain C string it
    // would end after the first 8 of its 16 bytes.
    Spit(Dir / "junk.curves", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    Spit(Dir / "kind.curves", "curve-drawing 1\nline 1 2 3 4\ncircle 1 2 3\n");
    Spit(Dir / "cut.curves", "curve-drawing 1\nline 1 2 3 4\n");
    fs::create_directory(Dir / "folder.curves");
    struct Case {
        const char* Name;
        const char* Says;
    };
    const Case cases[] = {
        { "v2.curves", "line 1: the drawing has format version 2" },
        { "junk.curves", "line 1: the line is not UTF-8" },
        { "kind.curves", "line 3: unknown curve kind \"circle\"" },
        { "cut.curves", "line 3: the file ends without its \"end\" line (truncated)" },
        { "folder.curves", "folder" },
        { "missing.curves", "No such file" },
    };
    for (const Case& k : cases) {
        const std::string path = (Dir / k.Name).string();
        EXPECT_FALSE(Form->Session->OpenFile(path)) << k.Name;
        const std::string said = Reported();
        EXPECT_NE(said.find("\"" + path + "\""), std::string::npos) << said;
        EXPECT_NE(said.find(k.Says), std::string::npos) << said;
        EXPECT_EQ(Editor->Records(), before) << k.Name;
        EXPECT_EQ(Form->Session->History.Done.size(), history) << k.Name;
        // The title carries no star despite the added curve, because a drawing without a file
        // keeps its designed title. A refused path must not become the file in use.
        EXPECT_EQ(Form->Caption(), "Form1") << k.Name;
    }
}

TEST_F(CommandsTest, AFailedSaveSaysSoAndLeavesTheOldFileIntact)
{
    Form->Button1->Click();
    const fs::path old = Dir / "old.curves";
    Spit(old, "curve-drawing 1\nend 0\n");
    // The name taken by a folder: the new file cannot replace it.
    fs::create_directory(Dir / "taken.curves");
    struct Case {
        fs::path Path;
        const char* Says;
    };
    // In turn: a folder that does not exist, a name held by a folder, and a path that goes through
    // a regular file as if it were a folder.
    const Case cases[] = {
        { Dir / "gone" / "x.curves", "No such file or directory" },
        { Dir / "taken.curves", "it is a folder" },
        { old / "x.curves", "Not a directory" },
    };
    for (const Case& k : cases) {
        EXPECT_FALSE(Form->Session->SaveFile(k.Path.string()));
        const std::string said = Reported();
        EXPECT_NE(said.find("Cannot save \"" + k.Path.string() + "\": " + k.Says), std::string::npos) << said;
    }
    EXPECT_EQ(Slurp(old), "curve-drawing 1\nend 0\n");
    // The two entries are old.curves and taken.curves; the missing folder must not have been
    // created by the failed save.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 2) << "no temporary file stays behind";
    EXPECT_EQ(Form->Caption(), "Form1") << "a failed save puts no file in use";

    // A point dragged beyond what a file holds is not written.
    static_cast<_Curve*>(Editor->Curves->Objects[0])->SetPoint(1, TPoint(2000000000, 0));
    // The coordinate fits a 32-bit integer but not the range a file may hold. SaveFile reads its
    // own text back before it goes near the disk, so the refusal leaves the old file untouched.
    EXPECT_FALSE(Form->Session->SaveFile(old.string()));
    EXPECT_NE(Reported().find("outside"), std::string::npos);
    EXPECT_EQ(Slurp(old), "curve-drawing 1\nend 0\n");
}

TEST_F(CommandsTest, ASaveOverAnExistingDrawingThatFailsKeepsItsBytesAndTheUnsavedMark)
{
    const fs::path old = Dir / "old.curves";
    const std::string bytes = DrawingFile::Write(EveryKind);
    Spit(old, bytes);
    ASSERT_TRUE(Form->Session->OpenFile(old.string())) << Reported();
    Form->Button1->Click();
    ASSERT_EQ(Form->Caption(), "old.curves* - Form1");
    struct Case {
        const char* What;
        TWriteStep Step;
        int Code;
        const char* Says;
    };
    const Case cases[] = {
        { "no permission", TWriteStep::Create, EACCES, "Permission denied" },
        { "no space", TWriteStep::Write, ENOSPC, "No space left on device" },
        { "folder gone while saving", TWriteStep::Rename, ENOENT, "No such file or directory" },
    };
    for (const Case& k : cases) {
        // The hook reports the case's error code at one step of the write and 0, meaning no fault,
        // at the others. This makes failures after the start of a write repeatable without a full
        // disk or a lost folder.
        WriteFaultHook = [&k](TWriteStep step) { return step == k.Step ? k.Code : 0; };
        EXPECT_FALSE(Form->Session->SaveCommand()) << k.What;
        const std::string said = Reported();
        EXPECT_NE(said.find("Cannot save \"" + old.string() + "\": " + k.Says), std::string::npos) << k.What << ": " << said;
        EXPECT_EQ(Slurp(old), bytes) << k.What;
        EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1) << k.What << ": no temporary file stays behind";
        // A failed save returns before it updates the saved state, so the star stays and the user
        // can see that the changes are not on disk.
        EXPECT_EQ(Form->Caption(), "old.curves* - Form1") << k.What;
    }
    WriteFaultHook = nullptr;
    ASSERT_TRUE(Form->Session->SaveCommand()) << "the same save goes through once the disk lets it";
    EXPECT_EQ(Form->Caption(), "old.curves - Form1");
}

TEST_F(CommandsTest, ADrawingOfAThousandAndOneCurvesSavesAndOpensAgain)
{
    // Taking the buttons in turn mixes the three kinds: for 1001 curves that is 334, 334 and 333
    // of them. The size and the mix check that the reader accepts what the writer makes of a large
    // drawing.
    TButton* const add[] = { Form->Button1, Form->Button2, Form->Button3 };
    for (int i = 0; i < 1001; ++i)
        add[i % 3]->Click();
    const auto curves = Editor->Records();
    const std::string path = (Dir / "many.curves").string();
    ASSERT_TRUE(Form->Session->SaveFile(path)) << Reported();
    const auto r = DrawingFile::Read(Slurp(path));
    ASSERT_TRUE(r.Ok()) << r.Problem;
    EXPECT_EQ(r.Curves, curves) << "the file opens again";
}

TEST_F(CommandsTest, FifosFoldersLinksAndLongNamesNeitherHangNorBreakAnything)
{
    const std::string drawing = DrawingFile::Write(EveryKind);
    fs::create_directory(Dir / "sub");
    Spit(Dir / "sub" / "target.curves", "curve-drawing 1\nend 0\n");
    // A relative link target is resolved from the folder of the link. The chain leads over
    // link.curves to sub/target.curves, and the dangling link points to a file that does not exist
    // until a save creates it.
    fs::create_symlink("sub/target.curves", Dir / "link.curves");
    fs::create_symlink("link.curves", Dir / "chain.curves");
    fs::create_symlink("sub/new.curves", Dir / "dangling.curves");
    ASSERT_EQ(::mkfifo((Dir / "pipe.curves").c_str(), 0600), 0);
    fs::create_directory(Dir / "folder.curves");
    // The extension takes 7 characters, so the whole name has exactly NAME_MAX. A temporary name
    // made by adding to it would be too long for the folder.
    const std::string longest = std::string(NAME_MAX - 7, 'n') + ".curves";

    // Opening: nothing but a regular file is read, and a FIFO with no
    // writer is refused at once instead of waiting for one.
    struct Opening {
        const char* Name;
        const char* Says;
    };
    const Opening openings[] = {
        { "pipe.curves", "it is not a regular file" },
        { "folder.curves", "it is a folder" },
        { "dangling.curves", "No such file or directory" },
    };
    for (const Opening& k : openings) {
        EXPECT_FALSE(Form->Session->OpenFile((Dir / k.Name).string())) << k.Name;
        const std::string said = Reported();
        EXPECT_NE(said.find(k.Says), std::string::npos) << k.Name << ": " << said;
    }

    // Saving through a link writes its target and keeps the link; a name as
    // long as a folder allows still saves.
    Form->Session->LoadRecords(EveryKind);
    struct Saving {
        std::string Name;
        fs::path Written;
    };
    const Saving savings[] = {
        { "link.curves", Dir / "sub" / "target.curves" },
        { "chain.curves", Dir / "sub" / "target.curves" },
        { "dangling.curves", Dir / "sub" / "new.curves" },
        { longest, Dir / longest },
    };
    for (const Saving& k : savings) {
        // Removing the target first proves that this pass wrote it, as link.curves and
        // chain.curves end at the same file. It also makes those links dangle, so the save has to
        // create the target through them.
        fs::remove(k.Written);
        const fs::path path = Dir / k.Name;
        ASSERT_TRUE(Form->Session->SaveFile(path.string())) << k.Name << ": " << Reported();
        EXPECT_EQ(Slurp(k.Written), drawing) << k.Name;
        // True for the three links, whose written file lies elsewhere, and false for the long
        // name, which is written directly. A save that replaced the link itself would turn it into
        // a plain file.
        EXPECT_EQ(fs::is_symlink(path), k.Written != path) << k.Name << ": the link stays a link";
        ASSERT_TRUE(Form->Session->OpenFile(path.string())) << k.Name << ": " << Reported();
        EXPECT_EQ(Editor->Records(), EveryKind) << k.Name;
    }
    // Nor is a FIFO written over: it would become a plain file.
    EXPECT_FALSE(Form->Session->SaveFile((Dir / "pipe.curves").string()));
    EXPECT_NE(Reported().find("it is not a regular file"), std::string::npos);
    EXPECT_TRUE(fs::is_fifo(Dir / "pipe.curves"));
    // Both folders are searched, since a save through a link may put its temporary file beside the
    // target. Searching backwards from position 0 can match only at the start of a name.
    for (const fs::path& folder : { Dir, Dir / "sub" })
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_EQ(entry.path().filename().string().rfind(".save-", 0), std::string::npos) << "left behind: " << entry.path();
}

TEST_F(CommandsTest, AFileNamedAtStartIsOpenedOrBecomesTheNameOfANewDrawing)
{
    const std::string missing = (Dir / "new.curves").string();
    Form->Session->OpenAtStart(missing);
    EXPECT_EQ(Editor->Curves->Count, 0);
    // A free name is taken over with the current history state as the saved one, so the title
    // shows the name without a star even though no such file exists yet.
    EXPECT_EQ(Form->Caption(), "new.curves - Form1");
    EXPECT_FALSE(fs::exists(missing)) << "nothing is written until saved";
    Form->Session->LoadRecords({ { 0, { { 10, 100 }, { 200, 100 } } } });
    ASSERT_TRUE(Form->Session->SaveCommand());
    EXPECT_TRUE(test::FileDialogs.empty());

    // At start-up the window is not shown yet; the drawing must still be
    // on the panel once it is.
    DestroyComponent(Form);
    Form = new TForm1(Application);
    Form->Session->OpenAtStart(missing);
    // OpenAtStart has already shown the window, because the file exists by now. Showing it again
    // and handling the waiting messages must not wipe the drawing.
    Form->Show();
    Application->ProcessMessages();
    ASSERT_EQ(Editor->Curves->Count, 1);
    EXPECT_EQ(Editor->Curves->Strings[0], "Line0");
    EXPECT_FALSE(Form->Session->Modified());
    // The line runs level from (10, 100) to (200, 100), so this pixel lies on it; its colour
    // proves that the curve is painted, not just listed.
    EXPECT_EQ(Editor->PanelCanvas->Pixels[100][100], clLime);
}

TEST_F(CommandsTest, AFifoOrADeviceNamedAtStartIsRefusedNotTakenForANewName)
{
    const fs::path fifo = Dir / "pipe.curves";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Neither is a regular file, yet both names are taken. Treated as free names, they would
    // become the target of the next save.
    for (const std::string& path : { fifo.string(), std::string("/dev/null") }) {
        Remake();
        Form->Session->OpenAtStart(path);
        EXPECT_NE(Reported().find("Cannot open \"" + path + "\""), std::string::npos) << path;
        EXPECT_TRUE(Form->Session->FileName.empty()) << path;
        EXPECT_EQ(Form->Caption(), "Form1") << path;
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// Another program adds a curve to the open file: a save asks before it
// overwrites that, and offers another name instead.
TEST_F(CommandsTest, ASaveOverAFileChangedOnDiskAsksOverwriteSaveAsOrCancel)
{
    const fs::path file = Dir / "shared.curves";
    Spit(file, DrawingFile::Write({ EveryKind[0] }));
    ASSERT_TRUE(Form->Session->OpenFile(file.string())) << Reported();
    Form->Button1->Click();
    // Two curves where the session read one: the content differs from what was stamped at opening,
    // which is what the save has to notice.
    const std::string theirs = DrawingFile::Write({ EveryKind[0], EveryKind[5] });
    Spit(file, theirs);

    Choose({ 2 });
    EXPECT_FALSE(Form->Session->SaveCommand()) << "Cancel";
    ASSERT_EQ(Choices.size(), 1u);
    EXPECT_NE(Choices[0].find("\"" + file.string() + "\" has been changed by another program"), std::string::npos) << Choices[0];
    EXPECT_EQ(ChoiceButtons[0], std::vector<std::string>({ "Overwrite", "Save As\u2026", "Cancel" }));
    EXPECT_EQ(Slurp(file), theirs);

    const fs::path other = Dir / "mine.curves";
    // The save goes on through the Save As dialog. The new path is not the file in use, so the
    // check for outside changes does not apply to it, and the other program's file stays as it is.
    Choose({ 1 });
    Answer({ other.string() });
    EXPECT_TRUE(Form->Session->SaveCommand()) << "Save As";
    EXPECT_EQ(Slurp(file), theirs);
    EXPECT_EQ(Slurp(other), DrawingFile::Write(Editor->Records()));
    EXPECT_EQ(Form->Session->FileName, other.string());

    // Opening the file again takes a new stamp from its present content, so the next question is
    // caused by the write that follows and not by the earlier one.
    ASSERT_TRUE(Form->Session->OpenFile(file.string())) << Reported();
    Form->Button1->Click();
    Spit(file, DrawingFile::Write({}));
    Choose({ 0 });
    Choices.clear();
    EXPECT_TRUE(Form->Session->SaveCommand()) << "Overwrite";
    EXPECT_EQ(Choices.size(), 1u);
    EXPECT_EQ(Slurp(file), DrawingFile::Write(Editor->Records()));

    // Saved again with nothing changed on disk, or only touched, nothing is asked.
    Choices.clear();
    Form->Button1->Click();
    EXPECT_TRUE(Form->Session->SaveCommand());
    // Moves the modification time by an hour and leaves the bytes alone. A check that went by time
    // alone would ask here without need.
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::hours(1));
    Form->Button1->Click();
    EXPECT_TRUE(Form->Session->SaveCommand());
    // The hook from the last Choose is still in place with no answers left, so a question would
    // have been logged here and answered with Cancel, failing the save above.
    EXPECT_TRUE(Choices.empty());
    EXPECT_TRUE(test::MessageBoxes.empty()) << Reported();
}

TEST_F(CommandsTest, AReadOnlyFileIsReplacedOnlyWhenTheUserSaysSoAndStaysReadOnly)
{
    const fs::path file = Dir / "locked.curves";
    const std::string before = DrawingFile::Write({ EveryKind[0] });
    Spit(file, before);
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    ASSERT_TRUE(Form->Session->OpenFile(file.string())) << Reported();
    Form->Button1->Click();
    // Index 1 is Cancel here, as this question has two buttons. The file is unchanged since it was
    // opened, so the question about outside changes does not come first.
    Choose({ 1 });
    EXPECT_FALSE(Form->Session->SaveCommand());
    ASSERT_EQ(Choices.size(), 1u);
    EXPECT_NE(Choices[0].find("is read-only"), std::string::npos) << Choices[0];
    EXPECT_EQ(Slurp(file), before);
    Choose({ 0 });
    EXPECT_TRUE(Form->Session->SaveCommand());
    EXPECT_EQ(Slurp(file), DrawingFile::Write(Editor->Records()));
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits. The replacing file must take
    // over 0444 and not the mode a new file would get.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_TRUE(test::MessageBoxes.empty()) << Reported();
}

// A file of one word of 4 MB is refused at once, and the message quotes a
// short piece of it and of a long name; markup in either is left as it is.
TEST_F(CommandsTest, RefusalsQuoteShortPiecesOfLongWordsAndNames)
{
    const fs::path word = Dir / "word.curves";
    // With the header and the end line the file has 4194227 bytes, 77 short of 4 MiB, so nearly
    // the whole file is one word that the reader has to reject.
    Spit(word, "curve-drawing 1\n" + std::string(4194204, 'x') + "\nend 1\n");
    // The part after the 200 letters has 22 characters, 222 in all, which still fits a file name.
    const fs::path named = Dir / (std::string(200, 'n') + "<b>bold<br>name.curves");
    Spit(named, "curve-drawing 1\n<b>bold</b><br>next\nend 1\n");
    struct Case {
        fs::path File;
        std::string Says;
    };
    // Both excerpts are 60 characters long with the ellipsis. The word keeps its start, 59 letters
    // and the ellipsis; the name keeps its end, the ellipsis, 37 letters and the 22 characters
    // after them.
    const Case cases[] = {
        { word, "\"" + word.string() + "\": line 2: unknown curve kind \"" + std::string(59, 'x') + "\u2026\"." },
        { named, "\"\u2026" + std::string(37, 'n') + "<b>bold<br>name.curves\": line 2: unknown curve kind \"<b>bold</b><br>next\"." },
    };
    for (const Case& k : cases) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(Form->Session->OpenFile(k.File.string()));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        const std::string said = Reported();
        EXPECT_NE(said.find(k.Says), std::string::npos) << said.substr(0, 300);
        EXPECT_LT(said.size(), 200u);
    }
}

// The export dialog starts where Save As does, with the drawing's name and
// the extension of the type shown first.
TEST_F(CommandsTest, TheExportDialogStartsWithTheDrawingsNameAndTheTypesExtension)
{
    std::vector<std::string> offered;
    // Logs the offered name with the selected type and then cancels, so nothing is exported and
    // the next call starts from the same session.
    FileDialogHook = [&](TCommonDialog& d) {
        offered.push_back(d.FileName + " " + std::to_string(d.FilterIndex));
        return false;
    };
    Form->Session->ExportCommand();
    Form->Session->OpenAtStart((Dir / "drawing.curves").string());
    Form->Session->ExportCommand();
    // A name without an extension has nothing to cut off, so .svg is simply added to it.
    Form->Session->OpenAtStart((Dir / "plain").string());
    Form->Session->ExportCommand();
    EXPECT_EQ(offered, std::vector<std::string>({ " 1", (Dir / "drawing.svg").string() + " 1", (Dir / "plain.svg").string() + " 1" }));
}

TEST_F(CommandsTest, TheShortcutsRunTheCommandsThroughTheirDialogs)
{
    test::RealInput input(Form);
    ASSERT_TRUE(input.Ready());
    Form->Session->LoadRecords(EveryKind);
    const std::string saved = (Dir / "keys.curves").string();
    Answer({ saved });
    input.TypeCtrl('S');
    ASSERT_EQ(test::FileDialogs, std::vector<std::string>({ "Save drawing" })) << "no file yet: Ctrl+S asks for a name";
    EXPECT_EQ(Slurp(saved), DrawingFile::Write(EveryKind));

    // Takes one of the six curves away, which gives the undo and redo keys a step whose effect
    // shows in the count: six after an undo, five after a redo.
    Form->Button4->Click();
    input.TypeCtrl('Z');
    EXPECT_EQ(Editor->Records(), EveryKind) << "Ctrl+Z";
    input.TypeCtrl('Z', true);
    EXPECT_EQ(Editor->Curves->Count, 5) << "Ctrl+Shift+Z";
    input.TypeCtrl('Z');
    input.TypeCtrl('Y');
    EXPECT_EQ(Editor->Curves->Count, 5) << "Ctrl+Y";

    const std::string copy = (Dir / "copy.curves").string();
    const std::string image = (Dir / "image.svg").string();
    // Consumed in the order of the keys below: Save As takes the copy, Open the file saved first,
    // Export the image. A dialog too many or out of turn would shift the names.
    Answer({ copy, saved, image });
    input.TypeCtrl('S', true);
    EXPECT_EQ(Form->Session->FileName, copy) << "Ctrl+Shift+S";
    // Only a precaution: Save As has just made the drawing clean, so Ctrl+O should not ask, and
    // the empty message log at the end confirms it.
    Reply(IDNO);
    input.TypeCtrl('O');
    EXPECT_EQ(Form->Session->FileName, saved) << "Ctrl+O";
    EXPECT_EQ(Editor->Records(), EveryKind);
    input.TypeCtrl('E');
    EXPECT_TRUE(fs::exists(image)) << "Ctrl+E";
    EXPECT_EQ(test::FileDialogs.size(), 4u);
    EXPECT_EQ(test::MessageBoxes.size(), 0u) << "the drawing was saved before the open, nothing to ask";
}

} // namespace

namespace {

// Curves of every kind by turns, spread over the panel.
std::vector<TCurveRecord> ManyCurves(int n)
{
    std::vector<TCurveRecord> out;
    for (int i = 0; i < n; ++i) {
        // The products are taken modulo 600 and 400, so x stays within 20 to 619 and y within 20
        // to 419. For i = 20 that gives x = 20 + 740 % 600 = 160 and y = 20 + 1060 % 400 = 280.
        // With the offsets below no point passes 679 or 469.
        const LONG x = 20 + i * 37 % 600, y = 20 + i * 53 % 400;
        if (i % 3 == 0)
            out.push_back({ 0, { { x, y }, { x + 60, y + 30 } } });
        else if (i % 3 == 1)
            out.push_back({ 1, { { x, y }, { x + 60, y + 50 }, { x + 60, y + 20 }, { x, y + 20 } } });
        else
            out.push_back({ 2, { { x, y }, { x + 20, y + 40 }, { x + 50, y } } });
    }
    return out;
}

// The drawing as far as a user and the layer can tell.
struct Seen {
    std::vector<TCurveRecord> Curves;
    // Holds the handles themselves and not just their number, so windows that were destroyed and
    // made again do not pass for the ones that were there before.
    std::vector<std::pair<HWND, bool>> Windows;
    std::vector<TRect> Places;
    std::vector<HWND> Stacking;
    std::vector<COLORREF> Pixels;
    std::string Caption, FileName;
    bool Modified = false;
    std::size_t Done = 0, Undone = 0;
    test::Counts Counts {};
    // Compares member by member, so a member added later takes part in the comparison without
    // further code.
    friend bool operator==(const Seen&, const Seen&) = default;

    static Seen Now(TForm1* form)
    {
        Seen s;
        s.Curves = Editor->Records();
        for (int i = 0; i < Editor->Curves->Count; ++i)
            for (HWND w : _Dravel::WindowHandlesOf(*Editor->CurveAt(i))) {
                RECT r {};
                GetWindowRect(w, &r);
                s.Windows.push_back({ w, IsWindowVisible(w) != FALSE });
                s.Places.push_back(r);
            }
        s.Stacking = platform::ChildWindows(form->Panel1->Handle);
        s.Pixels = test::ClientPixels(Editor->PanelCanvas, form->Panel1);
        s.Caption = form->Caption();
        s.FileName = form->Session->FileName;
        s.Modified = form->Session->Modified();
        s.Done = form->Session->History.Done.size();
        s.Undone = form->Session->History.Undone.size();
        // Read after the rest, so that whatever taking the snapshot itself may bring into being is
        // counted too.
        s.Counts = test::Counts::Now();
        return s;
    }
};

} // namespace

// Cancel, pressed once the dialog shows (steps slowed down so that any
// machine reaches it), leaves everything as it was and frees every window
// the job made: for an open with Ctrl+O, of a drawing or an SVG image, for
// the recovery of a kept copy and for a paste. At start-up it leaves the
// empty drawing and says nothing.
TEST_F(CommandsTest, ACancelledOpenOrPasteLeavesTheDrawingAsItWasAndFreesWhatItMade)
{
    const std::string path = (Dir / "before.curves").string();
    Spit(path, DrawingFile::Write(EveryKind));
    ASSERT_TRUE(Form->Session->OpenFile(path)) << Reported();
    // A step to take back, unsaved, and a curve selected with its handles.
    Form->Button1->Click();
    // Shown handles add windows and marks to the snapshot, so a cancelled job that hid, moved or
    // restacked them would be found out.
    Editor->CurveAt(2)->ShowHandles(true);
    Editor->CurveAt(2)->LayoutHandles();

    const std::vector<TCurveRecord> many = ManyCurves(1000);
    const std::string big = (Dir / "big.curves").string();
    const std::string svg = (Dir / "big.svg").string();
    Spit(big, DrawingFile::Write(many));
    Spit(svg, DrawingToSvg(many, 700, 488, clWhite));
    const std::string copy = (Dir / "kept.curves").string();
    Spit(copy, DrawingFile::Write(many));
    platform::SlowLongJobSteps(2000);
    long long asked = 0, steps = 0;
    // Returning true cancels the job. The two numbers tell how far it had come and how many steps
    // it had in all.
    platform::LongJobHook = [&](long long done, long long all) {
        asked = done;
        steps = all;
        return true;
    };
    struct Case {
        const char* What;
        std::function<bool()> Run;
    };
    const Case cases[] = {
        { "open",
            [&] {
                Answer({ big });
                return Form->Session->OpenCommand();
            } },
        { "open an SVG image",
            [&] {
                Answer({ svg });
                return Form->Session->OpenCommand();
            } },
        { "recover a kept copy", [&] { return Form->Session->RecoverFrom(copy, (Dir / "lost.curves").string()); } },
        { "paste",
            [&] {
                SetClipboardItems({ { TEditingSession::ClipboardMime, DrawingFile::Write(many) } });
                return Form->Session->PasteCommand();
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // The unsaved changes are discarded when asked.
        Reply(IDNO);
        // Taken anew for each case, so a case is compared with the state it started from.
        // Discarding the changes must leave no trace either once the job is cancelled.
        const Seen before = Seen::Now(Form);
        const int dialogs = platform::LongJobDialogsShown();
        asked = steps = 0;
        EXPECT_FALSE(c.Run());
        EXPECT_EQ(platform::LongJobDialogsShown(), dialogs + 1);
        // Strictly between none and all: the cancel came after some curves had been made, so there
        // was something to take back, and before the job could finish.
        EXPECT_GT(asked, 0);
        EXPECT_LT(asked, steps);
        const Seen after = Seen::Now(Form);
        EXPECT_EQ(after.Curves, before.Curves);
        EXPECT_EQ(after.Windows, before.Windows) << "the same windows, each shown or hidden as before";
        EXPECT_EQ(after.Places, before.Places);
        EXPECT_EQ(after.Stacking, before.Stacking);
        // Compared as a plain truth value, so that a failure does not print two full lists of
        // pixels. The separate checks name the part that differs; the comparison of the whole
        // covers whatever they leave out.
        EXPECT_TRUE(after.Pixels == before.Pixels);
        EXPECT_EQ(after.Caption, before.Caption);
        EXPECT_EQ(after.FileName, before.FileName);
        EXPECT_EQ(after.Modified, before.Modified);
        EXPECT_EQ(after.Done, before.Done);
        EXPECT_EQ(after.Undone, before.Undone);
        EXPECT_EQ(after.Counts, before.Counts) << "every window, DC and region the job made is freed";
        EXPECT_TRUE(after == before);
        test::MessageBoxes.clear();
    }
    EXPECT_TRUE(fs::exists(copy)) << "a copy not recovered stays for the next start";
    // The history is whole: the Add taken back, the opened drawing is back.
    ASSERT_TRUE(Form->Session->Undo());
    EXPECT_EQ(Editor->Records(), EveryKind);

    Remake();
    // The file exists, so it goes through the ordinary open. The cancelled load returns before the
    // file name is set, which leaves the new form untitled and empty.
    Form->Session->OpenAtStart(big);
    EXPECT_EQ(Editor->Curves->Count, 0);
    EXPECT_EQ(Form->Caption(), "Form1");
    EXPECT_TRUE(Form->Session->FileName.empty());
    EXPECT_EQ(Reported(), "");
    // These settings belong to the process and TearDown does not reset them; left in place, they
    // would slow down or cancel long jobs in later tests.
    platform::SlowLongJobSteps(0);
    platform::LongJobHook = nullptr;
    SetClipboardItems({});
}

// Jobs that end within the second show no dialog: small drawings open and
// paste as they always did.
TEST_F(CommandsTest, AnOpenOrPasteWithinASecondShowsNoDialog)
{
    const std::string path = (Dir / "small.curves").string();
    Spit(path, DrawingFile::Write(EveryKind));
    const int dialogs = platform::LongJobDialogsShown();
    bool asked = false;
    // The assignment is also the returned value, so a dialog that did appear would be noted and
    // would cancel the job, failing the open or the paste as well.
    platform::LongJobHook = [&](long long, long long) { return asked = true; };
    ASSERT_TRUE(Form->Session->OpenFile(path)) << Reported();
    SetClipboardItems({ { TEditingSession::ClipboardMime, DrawingFile::Write(EveryKind) } });
    ASSERT_TRUE(Form->Session->PasteCommand()) << Reported();
    // A paste adds to the drawing instead of replacing it: six curves from the file and six from
    // the clipboard make twelve.
    EXPECT_EQ(Editor->Curves->Count, 2 * static_cast<int>(EveryKind.size()));
    EXPECT_EQ(platform::LongJobDialogsShown(), dialogs);
    EXPECT_FALSE(asked);
    platform::LongJobHook = nullptr;
    SetClipboardItems({});
}
