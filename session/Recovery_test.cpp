// Keeping unsaved work for recovery: the periodic copy, and the offer at
// start of what an earlier session left behind.

#include "app/Unit1.h"
#include "session/Session.h"

#include "document/DrawingFile.h"
#include "document/SvgWriter.h"
#include "editor/uDravel.h"
#include "platform/testing.h"
#include "platform/vcl_recovery.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using test::Slurp;
using test::Spit;

std::vector<fs::path> Copies()
{
    std::vector<fs::path> found;
    if (fs::exists(RecoveryFolder()))
        for (const auto& e : fs::directory_iterator(RecoveryFolder()))
            if (e.path().extension() == ".curves")
                found.push_back(e.path());
    return found;
}

class RecoveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::MessageBoxes.clear();
        // A copy of an earlier test's session is not this one's.
        RemoveOwnRecoveryCopy();
        Dir = fs::temp_directory_path() / ("recovery-test-" + std::to_string(::getpid()));
        fs::remove_all(Dir);
        fs::remove_all(RecoveryFolder());
        fs::create_directories(Dir);
        setenv("CURVE_EDITOR_AUTOSAVE_MS", "1", 1);
        Form = new TForm1(Application);
        Form->Show();
        Application->ProcessMessages();
    }
    void TearDown() override
    {
        DestroyComponent(Form);
        unsetenv("CURVE_EDITOR_AUTOSAVE_MS");
        MessageBoxHook = SavedBoxHook;
        FileDialogHook = SavedDialogHook;
        AskChoiceHook = nullptr;
        WriteFaultHook = nullptr;
        fs::current_path(Elsewhere);
        fs::remove_all(Dir);
        fs::remove_all(RecoveryFolder());
    }
    // The next questions are answered with this: IDYES for the first
    // button, IDNO for the second, IDCANCEL for the last.
    void Reply(int answer)
    {
        MessageBoxHook = [answer](const std::string& text, const std::string& caption, UINT flags) {
            test::MessageBoxes.push_back({ text, caption, flags });
            return answer;
        };
    }
    // A copy as a session that ended without removing it leaves one.
    fs::path Leave(const std::string& name, const std::string& drawing, const std::string& source)
    {
        fs::create_directories(RecoveryFolder());
        const fs::path base = fs::path(RecoveryFolder()) / name;
        Spit(base.string() + ".source", source);
        Spit(base.string() + ".curves", drawing);
        return base.string() + ".curves";
    }
    void Tick()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Form->Session->AutosaveTick();
    }

    fs::path Dir;
    TForm1* Form = nullptr;
    std::function<int(const std::string&, const std::string&, UINT)> SavedBoxHook = MessageBoxHook;
    std::function<bool(TCommonDialog&)> SavedDialogHook = FileDialogHook;
    const fs::path Elsewhere = fs::current_path();
};

const std::string Arc = "curve-drawing 1\narc 0 0 0 0 0 0 0 0\nend 1\n";
const std::string Line = "curve-drawing 1\nline 1 2 3 4\nend 1\n";

TEST_F(RecoveryTest, AChangedDrawingIsCopiedOnTheTimerAndTheCopyGoesOnceSaved)
{
    Form->Session->StartKeepingWork();
    Tick();
    EXPECT_FALSE(fs::exists(RecoveryFolder())) << "nothing changed, nothing written";
    EXPECT_TRUE(test::MessageBoxes.empty());

    Form->Button1->Click();
    // Not while a drag is under way: the copy follows its release.
    Editor->Hook.DragMode = dmPoint;
    Tick();
    EXPECT_TRUE(Copies().empty());
    Editor->Hook.DragMode = dmNothing;
    Tick();
    ASSERT_EQ(Copies().size(), 1u);
    EXPECT_EQ(Slurp(Copies()[0]), Arc);

    const fs::path saved = Dir / "saved.curves";
    ASSERT_TRUE(Form->Session->SaveFile(saved.string()));
    Tick();
    EXPECT_TRUE(Copies().empty()) << "saved: the copy is of no more use";

    Form->Button1->Click();
    EXPECT_NE(Form->Session->KeepForRecovery(), "") << "a signal's copy is written at once";
    ASSERT_EQ(Copies().size(), 1u);
    EXPECT_EQ(Slurp(fs::path(Copies()[0]).replace_extension(".source")), saved.string());
    Form->Session->StopKeepingWork();
    EXPECT_TRUE(Copies().empty()) << "a normal end keeps nothing";
}

TEST_F(RecoveryTest, ALeftCopyIsOfferedAndRecoveredDiscardedOrKeptForLater)
{
    const fs::path source = Dir / "drawing.curves";
    Spit(source, Line);
    struct Case {
        const char* What;
        int Answer;
        bool Loaded, CopyLeft;
    };
    const Case cases[] = {
        { "later", IDCANCEL, false, true },
        { "discard", IDNO, false, false },
        { "recover", IDYES, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        DestroyComponent(Form);
        Form = new TForm1(Application);
        fs::remove_all(RecoveryFolder());
        // Written after the file was saved: it holds newer work. The time is
        // set, as a file system may give two writes a few milliseconds
        // apart the same one.
        const fs::path copy = Leave("100-1", Arc, source.string());
        fs::last_write_time(copy, fs::last_write_time(source) + std::chrono::seconds(1));
        test::MessageBoxes.clear();
        Reply(c.Answer);
        Form->Session->OfferRecovery();
        ASSERT_EQ(test::MessageBoxes.size(), 1u);
        EXPECT_NE(test::MessageBoxes[0].Text.find("Unsaved changes to \"drawing.curves\" were kept"), std::string::npos)
            << test::MessageBoxes[0].Text;
        EXPECT_EQ(fs::exists(copy), c.CopyLeft);
        EXPECT_EQ(Editor->Curves->Count, c.Loaded ? 1 : 0);
        if (c.Loaded) {
            EXPECT_EQ(Form->Session->FileName, source.string());
            EXPECT_TRUE(Form->Session->Modified()) << "recovered work is unsaved until saved";
            EXPECT_EQ(Form->Caption(), "drawing.curves* - Form1");
            EXPECT_EQ(Copies().size(), 1u) << "this session keeps the recovered work now";
        }
    }
}

TEST_F(RecoveryTest, CopiesOfDrawingsSavedSinceAndOfRunningSessionsAreNotOffered)
{
    Reply(IDCANCEL);
    const fs::path source = Dir / "drawing.curves";
    const fs::path stale = Leave("200-1", Arc, source.string());
    Spit(source, Arc);
    // A session still running holds the lock of its copy.
    const fs::path running = Leave("300-1", Arc, "");
    const int lock = ::open((fs::path(RecoveryFolder()) / "300-1.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    Form->Session->OfferRecovery();
    EXPECT_TRUE(test::MessageBoxes.empty());
    EXPECT_FALSE(fs::exists(stale)) << "saved since: removed";
    EXPECT_TRUE(fs::exists(running));
    ::close(lock);

    // The untitled copy, once its session is gone, is offered; a copy that
    // cannot be read says so and stays.
    Spit(running, "not a drawing\n");
    Reply(IDYES);
    Form->Session->OfferRecovery();
    ASSERT_EQ(test::MessageBoxes.size(), 2u);
    EXPECT_NE(test::MessageBoxes[0].Text.find("an untitled drawing"), std::string::npos);
    EXPECT_NE(test::MessageBoxes[1].Text.find("Cannot recover"), std::string::npos);
    EXPECT_TRUE(fs::exists(running));
    EXPECT_EQ(Editor->Curves->Count, 0);
}

// Only what a file holds tells whether its copy's work was saved: a file
// touched after the copy (or dated into the future) still lacks that work.
TEST_F(RecoveryTest, OnlyAFileHoldingTheCopysDrawingDropsTheCopyUnasked)
{
    const fs::path source = Dir / "drawing.curves";
    struct Case {
        const char* What;
        std::string Contents;
        std::chrono::hours Age; // of the copy against the file
        bool Offered;
    };
    const Case cases[] = {
        { "touched after the copy", Line, std::chrono::hours(1), true },
        { "dated tomorrow", Line, std::chrono::hours(24), true },
        { "saved with the copy's drawing before it", Arc, std::chrono::hours(-1), false },
        { "the copy's drawing written otherwise", "curve-drawing 1\narc  0 0 0 0 0 0 0 0\nend 1\n", std::chrono::hours(0), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        fs::remove_all(RecoveryFolder());
        const fs::path copy = Leave("400-1", Arc, source.string());
        Spit(source, c.Contents);
        fs::last_write_time(source, fs::last_write_time(copy) + c.Age);
        test::MessageBoxes.clear();
        Reply(IDCANCEL);
        Form->Session->OfferRecovery();
        EXPECT_EQ(test::MessageBoxes.size(), c.Offered ? 1u : 0u);
        EXPECT_EQ(fs::exists(copy), c.Offered);
    }
}

// A copy names its file by the whole path it was opened by, and with it
// what the session knew of the file: recovered in another folder, the
// first save goes back to that file, and asks first only when another
// program changed it since; a drawing made from an SVG image still never
// writes over the image.
TEST_F(RecoveryTest, RecoveredWorkSavesToItsOwnFileAndAsksOnlyWhenAnotherProgramChangedIt)
{
    const std::string svgImage = DrawingToSvg(DrawingFile::Read(Line).Curves, 700, 488, clWhite);
    struct Case {
        const char* What;
        const char* Name;
        std::string Contents;
        std::function<void(const fs::path&)> Meanwhile;
        bool Asked, Saved;
    };
    const Case cases[] = {
        { "untouched", "a.curves", Line, [](const fs::path&) {}, false, true },
        { "only touched", "a.curves", Line,
            [](const fs::path& f) { fs::last_write_time(f, fs::last_write_time(f) + std::chrono::hours(24)); }, false, true },
        { "changed by another program", "a.curves", Line, [](const fs::path& f) { Spit(f, Arc); }, true, true },
        { "made from an SVG image", "a.svg", svgImage, [](const fs::path&) {}, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        fs::remove_all(RecoveryFolder());
        const fs::path file = Dir / c.Name;
        Spit(file, c.Contents);
        DestroyComponent(Form);
        Form = new TForm1(Application);
        Form->Show();
        fs::current_path(Dir);
        const bool opened = Form->Session->OpenFile(c.Name);
        Form->Button1->Click();
        const std::string kept = Form->Session->KeepForRecovery();
        fs::current_path(Elsewhere);
        ASSERT_TRUE(opened);
        ASSERT_NE(kept, "");
        const std::string base = kept.substr(0, kept.size() - 7);
        EXPECT_EQ(Slurp(base + ".source"), file.string()) << "the whole path, not the name as typed";
        // Left behind as by a session that a signal ended.
        const std::string left = RecoveryFolder() + "/500-1";
        for (const char* ext : { ".curves", ".source", ".stamp" })
            fs::copy_file(base + ext, left + ext);
        RemoveOwnRecoveryCopy();
        c.Meanwhile(file);
        const std::string before = Slurp(file);

        DestroyComponent(Form);
        Form = new TForm1(Application);
        test::MessageBoxes.clear();
        Reply(IDYES);
        Form->Session->OfferRecovery();
        ASSERT_EQ(test::MessageBoxes.size(), 1u);
        EXPECT_EQ(Form->Session->FileName, file.string());
        std::vector<std::string> questions, dialogs;
        AskChoiceHook = [&](const std::string& text, const std::vector<std::string>&) {
            questions.push_back(text);
            return 0;
        };
        FileDialogHook = [&](TCommonDialog& d) {
            dialogs.push_back(d.Title);
            return false;
        };
        EXPECT_EQ(Form->Session->SaveCommand(), c.Saved);
        ASSERT_EQ(questions.size(), c.Asked ? 1u : 0u);
        if (c.Asked) {
            EXPECT_NE(questions[0].find("changed by another program"), std::string::npos) << questions[0];
        }
        EXPECT_EQ(dialogs.size(), c.Saved ? 0u : 1u) << "an image is saved under a name of its own";
        if (c.Saved)
            EXPECT_EQ(Slurp(file), DrawingFile::Write(Editor->Records()));
        else
            EXPECT_EQ(Slurp(file), before);
        AskChoiceHook = nullptr;
        FileDialogHook = SavedDialogHook;
        RemoveOwnRecoveryCopy();
    }
}

// A copy that cannot be written is said once in the window, naming the
// folder and the cause, however many ticks fail after it; a signal's copy
// that fails names them too, for standard error.
TEST_F(RecoveryTest, ACopyThatCannotBeWrittenIsSaidOnceNamingTheFolderAndTheCause)
{
    struct Case {
        const char* What;
        std::function<void()> Break;
        const char* Cause;
    };
    const Case cases[] = {
        { "a file where the folder should be", [] { Spit(RecoveryFolder(), "not a folder"); }, "Not a directory" },
        { "a full disk", [] { WriteFaultHook = [](TWriteStep step) { return step == TWriteStep::Write ? ENOSPC : 0; }; },
            "No space left on device" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        DestroyComponent(Form);
        Form = new TForm1(Application);
        fs::remove_all(RecoveryFolder());
        c.Break();
        test::MessageBoxes.clear();
        Reply(IDOK);
        Form->Session->StartKeepingWork();
        Form->Button1->Click();
        for (int i = 0; i < 4; ++i)
            Tick();
        ASSERT_EQ(test::MessageBoxes.size(), 1u) << "once, not at every tick";
        const std::string& text = test::MessageBoxes[0].Text;
        EXPECT_NE(text.find("cannot be kept for recovery in " + RecoveryFolder() + ": " + c.Cause), std::string::npos) << text;
        std::string problem;
        EXPECT_EQ(Form->Session->KeepForRecovery(&problem), "");
        EXPECT_EQ(problem.rfind(RecoveryFolder() + ": " + c.Cause, 0), 0u) << problem;
        WriteFaultHook = nullptr;
        Form->Session->StopKeepingWork();
        fs::remove_all(RecoveryFolder());
    }
}

} // namespace
