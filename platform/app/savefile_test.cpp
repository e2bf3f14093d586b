// Saving keeps a file what it was: its links, mode, owner, its other names,
// and nothing of the program's own is left behind.

#include "platform/app/savefile.h"
#include "platform/vcl.h"
#include "platform/vcl_savefile.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

namespace fs = std::filesystem;

namespace {

using test::Slurp;
using test::Spit;

// Follows symbolic links, as stat does. The result starts zeroed and a failed call is not
// reported, so a missing file reads as mode 0 and inode 0. The word struct is needed because the
// function stat hides the type of that name.
struct stat Stat(const fs::path& p)
{
    struct stat st { };
    ::stat(p.c_str(), &st);
    return st;
}

// A folder of its own, and a state folder of its own for the copies that
// writing in place keeps.
class SaveFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs that run at once out of each other's folders. A
        // folder left by an earlier process with the same id is cleared before use.
        Dir = fs::temp_directory_path() / ("savefile-test-" + std::to_string(::getpid()));
        fs::remove_all(Dir);
        fs::create_directories(Dir / "state");
        // The old value is copied into a string before setenv, which may invalidate the pointer
        // getenv returned. HadState tells a variable that was unset from one set to nothing, so
        // TearDown can restore either.
        if (const char* old = std::getenv("XDG_STATE_HOME"))
            OldState = old, HadState = true;
        ::setenv("XDG_STATE_HOME", (Dir / "state").c_str(), 1);
    }
    void TearDown() override
    {
        if (HadState)
            ::setenv("XDG_STATE_HOME", OldState.c_str(), 1);
        else
            ::unsetenv("XDG_STATE_HOME");
        ::chmod(Dir.c_str(), 0755);
        fs::remove_all(Dir);
    }
    // Nothing of the program's own is left in the folder or the state
    // folder.
    void ExpectNoLeftovers(const fs::path& folder)
    {
        // rfind with position 0 matches only at the start of the name, so it gives 0 for a
        // temporary file and npos for one that merely contains the prefix. Subfolders are not
        // searched.
        for (const auto& e : fs::directory_iterator(folder))
            EXPECT_EQ(e.path().filename().string().rfind(platform::detail::TempPrefix, 0), std::string::npos)
                << "left behind: " << e.path();
        // The folder for copies may never have been made, which is fine; if it exists it must be
        // empty.
        if (fs::exists(Dir / "state" / "curve-editor")) {
            EXPECT_TRUE(fs::is_empty(Dir / "state" / "curve-editor")) << "a copy of old contents stayed";
        }
    }
    // Runs f as the user nobody in a child process; its exit status.
    static int AsNobody(const std::function<bool()>& f)
    {
        // Dropping root's ids cannot be undone, so it happens in a child. The group goes first,
        // since after the user id changes the process may no longer change its group. Status 0 or
        // 1 is f's answer, 3 means the ids could not be changed and 4 that the child did not exit
        // normally. What f writes to captured variables stays in the child's memory.
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
                ::_exit(3);
            ::_exit(f() ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 4;
    }

    fs::path Dir;
    std::string OldState;
    bool HadState = false;
};

TEST_F(SaveFileTest, AReplaceKeepsModeAndOwner)
{
    const fs::path file = Dir / "a.curves";
    Spit(file, "old");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    // Only root may give a file away. Run as root, the test would catch a replacement left with
    // root's ids; run as anyone else, it compares the user's own ids.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    }
    const struct stat before = Stat(file);
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(file.string(), "new", error)) << error;
    const struct stat after = Stat(file);
    EXPECT_EQ(Slurp(file), "new");
    // The mask drops the file type bits: a regular file's 0100640 becomes 0640.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid) << "the owner stays";
    EXPECT_EQ(after.st_gid, before.st_gid) << "the group stays";
    ExpectNoLeftovers(Dir);
}

TEST_F(SaveFileTest, AFileWithOtherHardLinksIsWrittenInPlaceAndEveryNameSeesIt)
{
    const fs::path file = Dir / "a.curves", other = Dir / "b.curves";
    // The old text has 33 bytes and the new one 3, so writing in place without cutting the file
    // short would leave 30 old bytes behind "new".
    Spit(file, "old contents, longer than the new");
    fs::create_hard_link(file, other);
    const ino_t inode = Stat(file).st_ino;
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(file.string(), "new", error)) << error;
    // A replacement by rename would give this name a new inode and leave the other name with the
    // old contents.
    EXPECT_EQ(Stat(file).st_ino, inode);
    EXPECT_EQ(Slurp(other), "new");
    EXPECT_EQ(Stat(file).st_nlink, 2u);
    ExpectNoLeftovers(Dir);
}

TEST_F(SaveFileTest, AFailedWriteInPlacePutsTheOldContentsBack)
{
    const fs::path file = Dir / "a.curves", other = Dir / "b.curves";
    Spit(file, "old");
    fs::create_hard_link(file, other);
    // The hook yields ENOSPC at the Write step and 0 at the others. The second hard link makes
    // this a write in place.
    WriteFaultHook = [](TWriteStep step) { return step == TWriteStep::Write ? ENOSPC : 0; };
    std::string error;
    // EXPECT rather than ASSERT, because a failed ASSERT would return here and leave the global
    // hook set for the tests that follow.
    EXPECT_FALSE(WriteFileAtomically(file.string(), "new", error));
    WriteFaultHook = nullptr;
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    EXPECT_EQ(Slurp(file), "old");
    ExpectNoLeftovers(Dir);
}

TEST_F(SaveFileTest, ASymbolicLinkStaysAndItsTargetKeepsItsIdentity)
{
    fs::create_directory(Dir / "sub");
    const fs::path target = Dir / "sub" / "t.curves", link = Dir / "link.curves";
    Spit(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    // The link's text is relative, so it is resolved from the link's own folder and not from the
    // working directory.
    fs::create_symlink("sub/t.curves", link);
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(link.string(), "new", error)) << error;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Slurp(target), "new");
    EXPECT_EQ(Stat(target).st_mode & 07777, 0600u);
    ExpectNoLeftovers(Dir / "sub");
}

// Folders and files the user may not change, met as a user without root's
// rights: the file is written in place where it may be, and the message
// names the cause where it may not.
TEST_F(SaveFileTest, AsAnOrdinaryUserAClosedFolderOrAStickyOneIsNamedOrWrittenInPlace)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "trying another user's folders needs root";
    // Others need search permission on this folder to reach anything below it.
    ASSERT_EQ(::chmod(Dir.c_str(), 0755), 0);
    fs::create_directory(Dir / "closed");
    fs::create_directory(Dir / "sticky");
    ASSERT_EQ(::chmod((Dir / "sticky").c_str(), 01777), 0);
    // The child runs as nobody and must be able to create its copies of old contents here.
    ASSERT_EQ(::chmod((Dir / "state").c_str(), 0777), 0);
    struct Case {
        const char* What;
        fs::path File;
        mode_t Mode;
        bool Saves;
        const char* Says;
    };
    // Root owns all four files, so nobody gets the rights for others: 0666 lets it write the file
    // and 0644 does not.
    const Case cases[] = {
        { "a writable file in a closed folder", Dir / "closed" / "w.curves", 0666, true, "" },
        { "a read-only file in a closed folder", Dir / "closed" / "r.curves", 0644, false,
            "Permission denied (you may write neither the file nor its folder)" },
        { "another user's writable file in a sticky folder", Dir / "sticky" / "w.curves", 0666, true, "" },
        { "another user's file in a sticky folder", Dir / "sticky" / "r.curves", 0644, false,
            "Permission denied (the folder is sticky, as /tmp is: only the owner of a file in it may replace or remove it" },
    };
    for (const Case& k : cases) {
        Spit(k.File, "old");
        ASSERT_EQ(::chmod(k.File.c_str(), k.Mode), 0);
        const ino_t inode = Stat(k.File).st_ino;
        const fs::path said = Dir / "said.txt";
        ::chmod(Dir.c_str(), 0777);
        // The message goes back through a file because the child's strings are lost with it. The
        // stream is a temporary, closed at the end of its statement, so its text is written out
        // before _exit, which flushes nothing.
        const int status = AsNobody([&] {
            std::string error;
            const bool ok = WriteFileAtomically(k.File.string(), "new", error);
            std::ofstream(said) << error;
            return ok;
        });
        EXPECT_EQ(status, k.Saves ? 0 : 1) << k.What << ": " << Slurp(said);
        EXPECT_EQ(Slurp(k.File), k.Saves ? "new" : "old") << k.What;
        // The same inode shows a write in place; a new file made by the child would belong to
        // nobody, not to user 0.
        EXPECT_EQ(Stat(k.File).st_ino, inode) << k.What;
        EXPECT_EQ(Stat(k.File).st_uid, 0u) << k.What;
        // An empty Says is found in any text, so the cases that save pass here whatever was said.
        EXPECT_NE(Slurp(said).find(k.Says), std::string::npos) << k.What << ": " << Slurp(said);
    }
    ExpectNoLeftovers(Dir / "closed");
    ExpectNoLeftovers(Dir / "sticky");
}

TEST_F(SaveFileTest, ReadOnlyFilesAreToldApart)
{
    const fs::path file = Dir / "a.curves";
    Spit(file, "old");
    struct Case {
        mode_t Mode;
        bool Protected;
    };
    // The expected answers follow the owner's write bit, 0200: it is missing from 0444 and 0400
    // and present in 0644 and 0200. They are the same for root, whom the mode would not stop from
    // writing.
    for (const Case k : { Case { 0444, true }, Case { 0644, false }, Case { 0400, true }, Case { 0200, false } }) {
        ASSERT_EQ(::chmod(file.c_str(), k.Mode), 0);
        EXPECT_EQ(WriteProtected(file.string()), k.Protected) << std::oct << k.Mode;
    }
    EXPECT_FALSE(WriteProtected((Dir / "missing.curves").string()));
    EXPECT_FALSE(WriteProtected(Dir.string())) << "a folder is no file to protect";
}

TEST_F(SaveFileTest, AStampTellsAChangeByAnotherProgramFromATouch)
{
    const fs::path file = Dir / "a.curves", other = Dir / "b.curves";
    Spit(file, "curve-drawing 1\nend 0\n");
    const TFileStamp stamp = StampOf(file.string(), "curve-drawing 1\nend 0\n");
    EXPECT_FALSE(ChangedOnDisk(file.string(), stamp));
    // The same bytes at a later time, or written anew by another program.
    struct timespec times[2] = { { 0, UTIME_OMIT }, { 1000, 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_FALSE(ChangedOnDisk(file.string(), stamp)) << "the same contents";
    Spit(other, "curve-drawing 1\nend 0\n");
    // The rename puts another inode under the name, with the same bytes.
    fs::rename(other, file);
    EXPECT_FALSE(ChangedOnDisk(file.string(), stamp)) << "the same contents in a new file";
    // Other contents of the same size, at the same time, in the same file.
    const struct stat st = Stat(file);
    // Both texts have 22 bytes, and the time is put back after the write, which would otherwise
    // have changed it. Size, time and inode then match the file as it was just before, and only
    // the bytes differ.
    Spit(file, "curve-drawing 1\nend 9\n");
    struct timespec same[2] = { { 0, UTIME_OMIT }, st.st_mtim };
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), same, 0), 0);
    EXPECT_TRUE(ChangedOnDisk(file.string(), stamp)) << "other contents";
    Spit(file, "curve-drawing 1\nline 0 0 1 1\nend 1\n");
    EXPECT_TRUE(ChangedOnDisk(file.string(), stamp)) << "a curve added";
    fs::remove(file);
    EXPECT_FALSE(ChangedOnDisk(file.string(), stamp)) << "a file that is gone loses nothing";
    Spit(file, "x");
    EXPECT_TRUE(ChangedOnDisk(file.string(), TFileStamp {})) << "a file never seen";
}

TEST_F(SaveFileTest, TheNextSaveRemovesOnlyThisProgramsStaleTemporaryFiles)
{
    const std::string prefix = platform::detail::TempPrefix;
    // A minute before this process started, so files given this time count as left from an earlier
    // run.
    const std::time_t old = platform::detail::ProcessStart() - 60;
    auto make = [&](const std::string& name, bool stale) {
        // The time is set after the contents, since writing would make the file new again.
        Spit(Dir / name, "curve-drawing 1\nend 0\n");
        if (stale) {
            const struct utimbuf t {
                old, old
            };
            ::utime((Dir / name).c_str(), &t);
        }
    };
    // Only this first file meets every condition for removal. The others each miss one: bbbbbb is
    // too new, cccccc gets locked below, longer-name has eleven characters after the prefix
    // instead of six, and the last two lack the prefix.
    make(prefix + "aaaaaa", true);
    make(prefix + "bbbbbb", false);
    make(prefix + "cccccc", true);
    make(prefix + "longer-name", true);
    make(".save-dddddd", true);
    make("drawing.curves", true);
    // A save under way in another process holds its file locked.
    const int held = ::open((Dir / (prefix + "cccccc")).c_str(), O_RDONLY);
    // A flock lock belongs to the open file, which the forked child shares. It therefore outlasts
    // the parent's close and is held until the child is killed, which must come after the save.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    ::close(held);

    std::string error;
    ASSERT_TRUE(WriteFileAtomically((Dir / "drawing.curves").string(), "curve-drawing 1\nend 0\n", error)) << error;
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(fs::exists(Dir / (prefix + "aaaaaa"))) << "stale, so removed";
    EXPECT_TRUE(fs::exists(Dir / (prefix + "bbbbbb"))) << "newer than this process";
    EXPECT_TRUE(fs::exists(Dir / (prefix + "cccccc"))) << "locked by a save under way";
    EXPECT_TRUE(fs::exists(Dir / (prefix + "longer-name"))) << "not a name of the program's";
    EXPECT_TRUE(fs::exists(Dir / ".save-dddddd")) << "not a name of the program's";
}

} // namespace
