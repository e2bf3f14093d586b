#include "app/savefile.h"

#include "testing.h"
#include "vcl.h"
#include "vcl_files.h"
#include "vcl_savefile.h"
#include "winapi.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace platform::detail;

std::function<int(TWriteStep)> WriteFaultHook;

namespace {

// Taken when the program is loaded, which is as good as its start for
// telling an earlier run's leftovers from the files of this one.
const std::time_t LoadedAt = std::time(nullptr);

int Fault(TWriteStep step) { return WriteFaultHook ? WriteFaultHook(step) : 0; }

std::uint64_t Hash(std::string_view data)
{
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : data) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

bool WriteAll(int fd, std::string_view data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void FlushFolder(const std::string& folder)
{
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

bool FolderWritable(const std::string& folder) { return ::access(folder.c_str(), W_OK | X_OK) == 0; }

// The system's words for a failure, and what lies behind them when the
// words alone would puzzle: a folder closed to the user, or a sticky folder
// such as /tmp, where only a file's owner may replace or remove it.
std::string Cause(int code, const std::string& folder, const struct stat* file)
{
    std::string said = std::strerror(code);
    if (code != EACCES && code != EPERM)
        return said;
    struct stat dir;
    const bool sticky = ::stat(folder.c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX);
    if (file && sticky && file->st_uid != ::geteuid() && dir.st_uid != ::geteuid())
        return said
            + " (the folder is sticky, as /tmp is: only the owner of a file in it may replace or remove it, and this file belongs to "
              "another user)";
    const bool folderClosed = !FolderWritable(folder);
    if (file && folderClosed)
        return said + " (you may write neither the file nor its folder)";
    if (file && file->st_uid != ::geteuid())
        return said + " (the file belongs to another user, who has not let you write it)";
    if (folderClosed)
        return said + " (you may not create files in that folder)";
    return said;
}

// The folder where the program keeps what must survive it:
// $XDG_STATE_HOME/curve-editor, by default ~/.local/state/curve-editor.
std::string StateFolder()
{
    std::string base;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
        base = state;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.local/state";
    else
        return {};
    return base + "/curve-editor";
}

bool MakeFolders(const std::string& path)
{
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// A replace by rename is safe only when the new file can be everything the
// old one was: the only name of its contents, in a folder the user may
// change, with the same owner.
bool MustWriteInPlace(const struct stat& file, const std::string& folder)
{
    if (file.st_nlink > 1 || !FolderWritable(folder))
        return true;
    return ::geteuid() != 0 && file.st_uid != ::geteuid();
}

// Writes data over the file's own contents, so that it keeps its inode,
// links, owner and mode. The old contents are first copied to the state
// folder and read back; if the write fails they are put back, and if even
// that fails the message says where the copy is.
bool WriteInPlace(const std::string& path, const struct stat& file, const std::string& data, std::string& error)
{
    const std::string folder = FolderOf(path);
    if (const int fault = Fault(TWriteStep::Create)) {
        error = Cause(fault, folder, &file);
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        error = Cause(errno, folder, &file);
        return false;
    }
    std::string old;
    if (!ReadWholeFile(path, static_cast<std::size_t>(file.st_size) + (1 << 20), old, error)) {
        ::close(fd);
        return false;
    }
    const std::string keep = StateFolder();
    // The start of the name is enough to tell the copy by, and leaves room
    // for the rest of the copy's name within the longest a folder allows.
    std::string copy = keep + "/before-save-" + ExtractFileName(path).substr(0, 100) + "-XXXXXX";
    std::vector<char> name(copy.begin(), copy.end());
    name.push_back('\0');
    int saved = -1;
    if (!keep.empty() && MakeFolders(keep))
        saved = ::mkstemp(name.data());
    if (saved < 0) {
        error = "no copy of the old contents could be kept in " + (keep.empty() ? std::string("the state folder") : keep) + " ("
            + std::strerror(errno) + "), and the file can only be written in place";
        ::close(fd);
        return false;
    }
    copy = name.data();
    std::string back;
    const bool verified = WriteAll(saved, old) && ::fsync(saved) == 0 && ::close(saved) == 0
        && ReadWholeFile(copy, old.size() + 1, back, error) && back == old;
    if (!verified) {
        ::unlink(copy.c_str());
        ::close(fd);
        error = "the copy of the old contents could not be written and checked";
        return false;
    }
    auto writeOver = [fd](std::string_view bytes) {
        return ::lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, bytes) && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0
            && ::fsync(fd) == 0;
    };
    int code = Fault(TWriteStep::Write);
    if (code == 0 && !writeOver(data))
        code = errno;
    if (code != 0) {
        const bool restored = writeOver(old);
        ::close(fd);
        error = Cause(code, folder, &file);
        if (restored)
            ::unlink(copy.c_str());
        else
            error += "; the old contents are in " + copy;
        return false;
    }
    ::close(fd);
    ::unlink(copy.c_str());
    return true;
}

} // namespace

std::string platform::detail::FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

int platform::detail::FollowLinks(std::string path, std::string& target)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            target = path;
            return 0;
        }
        std::vector<char> link(PATH_MAX + 1);
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0)
            return errno;
        if (static_cast<std::size_t>(n) >= link.size())
            return ENAMETOOLONG;
        const std::string to(link.data(), static_cast<std::size_t>(n));
        path = !to.empty() && to.front() == '/' ? to : FolderOf(path) + "/" + to;
    }
    return ELOOP;
}

std::time_t platform::detail::ProcessStart() { return LoadedAt; }

int platform::detail::RemoveStaleTempFiles(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    const std::size_t prefix = std::strlen(TempPrefix);
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix + 6 || name.compare(0, prefix, TempPrefix) != 0)
            continue;
        struct stat st;
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()
            || st.st_mtime >= ProcessStart())
            continue;
        // A save under way holds a lock on its temporary file; one that
        // nobody holds is left from a save that never finished.
        const int fd = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlinkat(::dirfd(dir), name.c_str(), 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

TFileStamp StampOf(const std::string& path, std::string_view contents)
{
    TFileStamp s;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return s;
    s.Known = true;
    s.Device = st.st_dev;
    s.Inode = st.st_ino;
    s.Size = st.st_size;
    s.Seconds = st.st_mtim.tv_sec;
    s.Nanoseconds = st.st_mtim.tv_nsec;
    s.Hash = Hash(contents);
    return s;
}

bool ChangedOnDisk(const std::string& path, const TFileStamp& stamp)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return false;
    if (!stamp.Known)
        return true;
    if (st.st_dev == stamp.Device && st.st_ino == stamp.Inode && st.st_size == stamp.Size && st.st_mtim.tv_sec == stamp.Seconds
        && st.st_mtim.tv_nsec == stamp.Nanoseconds)
        return false;
    if (st.st_size != stamp.Size)
        return true;
    std::string data, error;
    if (!ReadWholeFile(path, static_cast<std::size_t>(stamp.Size), data, error))
        return true;
    return Hash(data) != stamp.Hash;
}

bool WriteProtected(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (::geteuid() == 0)
        return (st.st_mode & 0222) == 0;
    return ::access(path.c_str(), W_OK) != 0;
}

bool WriteFileAtomically(const std::string& name, const std::string& data, std::string& error)
{
    // A symbolic link stays and its target gets the new contents, as any
    // other write through the link would give it.
    std::string path;
    if (const int code = FollowLinks(name, path)) {
        error = std::strerror(code);
        return false;
    }
    // A device, FIFO or socket would be replaced by a plain file.
    struct stat target;
    const bool exists = ::stat(path.c_str(), &target) == 0;
    if (exists && !S_ISREG(target.st_mode)) {
        error = S_ISDIR(target.st_mode) ? "it is a folder" : "it is not a regular file";
        return false;
    }
    const std::string folder = FolderOf(path);
    RemoveStaleTempFiles(folder);
    if (exists && MustWriteInPlace(target, folder))
        return WriteInPlace(path, target, data, error);
    // A short name of its own, so that a file name near the longest a
    // folder allows still has room for its temporary file.
    std::string temp = folder + "/" + TempPrefix + "XXXXXX";
    std::vector<char> buffer(temp.begin(), temp.end());
    buffer.push_back('\0');
    if (const int fault = Fault(TWriteStep::Create)) {
        error = Cause(fault, folder, nullptr);
        return false;
    }
    const int fd = ::mkstemp(buffer.data());
    if (fd < 0) {
        error = Cause(errno, folder, nullptr);
        return false;
    }
    temp = buffer.data();
    // Held until the file is renamed, so that another instance's clean-up
    // never takes a file that a save is still writing.
    ::flock(fd, LOCK_EX | LOCK_NB);
    // Keep the permissions and owner of the file being replaced; a new file
    // gets the usual ones rather than mkstemp's owner-only mode.
    mode_t mode = 0666;
    if (exists)
        mode = target.st_mode & 07777;
    else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    // The errno of the first step that failed; 0 while all went well.
    int code = 0;
    if (exists && (target.st_uid != ::geteuid() || target.st_gid != ::getegid()) && ::fchown(fd, target.st_uid, target.st_gid) != 0) {
        // A group the user is not in cannot be kept by a new file: the old
        // one is written in place instead.
        ::close(fd);
        ::unlink(temp.c_str());
        return WriteInPlace(path, target, data, error);
    }
    if (::fchmod(fd, mode) != 0)
        code = errno;
    else if ((code = Fault(TWriteStep::Write)) == 0 && (!WriteAll(fd, data) || ::fsync(fd) != 0))
        code = errno;
    // The contents are on disk once fsync succeeded; the file is closed
    // after the rename so that its lock lasts until then.
    if (code == 0 && (code = Fault(TWriteStep::Rename)) == 0 && ::rename(temp.c_str(), path.c_str()) != 0)
        code = errno;
    ::close(fd);
    if (code != 0) {
        ::unlink(temp.c_str());
        error = Cause(code, folder, exists ? &target : nullptr);
        return false;
    }
    // The rename itself reaches the disk when the folder is flushed.
    FlushFolder(folder);
    return true;
}
