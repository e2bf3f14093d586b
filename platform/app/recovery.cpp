// Recovery copies on disk. Each session's files share one name of its own
// (process id and start time): NAME.curves, the copy; NAME.source, the
// drawing's name; NAME.stamp, what the session knew of that file (absent
// in copies of earlier versions); NAME.lock, held with flock while the
// session runs, so that another session never takes a running one's copy
// for a left one.

#include "../vcl.h"
#include "../vcl_recovery.h"
#include "core/env.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::detail::Env;

namespace {

// Makes the folder and its parents, private to the user, as the XDG base
// directories are meant to be.
bool MakeFolders(const std::string& path, std::string& error)
{
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/')
            continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = std::strerror(errno);
            return false;
        }
    }
    return true;
}

struct TOwn {
    std::string Base; // the folder and the session's name, without extension
    int LockFd = -1;
    bool Written = false;
    std::string Source;
    bool SourceWritten = false;
    std::string Stamp;
    bool StampWritten = false;
} Own;

constexpr const char* Extensions[] = { ".curves", ".source", ".stamp", ".lock" };

// A relative name is joined to the folder it was opened in, with the
// folder as the shell names it ($PWD, when that is the working folder):
// symbolic links are kept, as the user typed them.
std::string Absolute(const std::string& name)
{
    if (name.empty() || name.front() == '/')
        return name;
    char* here = ::get_current_dir_name();
    if (!here)
        return name;
    std::string joined = here;
    std::free(here);
    if (joined != "/")
        joined += '/';
    return joined + name;
}

std::string StampText(const TFileStamp& stamp, bool imported)
{
    std::string text;
    if (stamp.Known)
        text = "stamp " + std::to_string(stamp.Device) + " " + std::to_string(stamp.Inode) + " " + std::to_string(stamp.Size) + " "
            + std::to_string(stamp.Seconds) + " " + std::to_string(stamp.Nanoseconds) + " " + std::to_string(stamp.Hash) + "\n";
    if (imported)
        text += "imported\n";
    return text;
}

void ReadStamp(const std::string& text, TRecoveryCopy& copy)
{
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        unsigned long long device = 0, inode = 0, hash = 0;
        long long size = 0, seconds = 0, nanoseconds = 0;
        char rest = 0;
        if (std::sscanf(line.c_str(), "stamp %llu %llu %lld %lld %lld %llu%c", &device, &inode, &size, &seconds, &nanoseconds, &hash, &rest)
            == 6) {
            copy.Stamp.Known = true;
            copy.Stamp.Device = device;
            copy.Stamp.Inode = inode;
            copy.Stamp.Size = size;
            copy.Stamp.Seconds = seconds;
            copy.Stamp.Nanoseconds = nanoseconds;
            copy.Stamp.Hash = hash;
        } else if (line == "imported") {
            copy.Imported = true;
        }
    }
}

// When the file was last written, in seconds since 1970.
long long WrittenAt(const std::string& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return -1;
    return static_cast<long long>(info.st_mtime);
}

bool StartOwn(std::string& error)
{
    if (!Own.Base.empty())
        return true;
    const std::string folder = RecoveryFolder();
    if (!MakeFolders(folder, error))
        return false;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const std::string base = folder + "/" + std::to_string(::getpid()) + "-"
        + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    const int fd = ::open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    Own.Base = base;
    Own.LockFd = fd;
    return true;
}

} // namespace

std::string RecoveryFolder()
{
    std::string state = Env("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is not one, by the XDG rules.
    if (state.empty() || state[0] != '/')
        state = Env("HOME") + "/.local/state";
    return state + "/curve-editor";
}

bool WriteRecoveryCopy(
    const std::string& data, const std::string& source, const TFileStamp& stamp, bool imported, std::string& path, std::string& error)
{
    if (!StartOwn(error))
        return false;
    // The name first: a copy is never there without the drawing it
    // belongs to.
    const std::string name = Absolute(source);
    if (!Own.SourceWritten || name != Own.Source) {
        if (!WriteFileAtomically(Own.Base + ".source", name, error))
            return false;
        Own.Source = name;
        Own.SourceWritten = true;
    }
    // The stamp after the drawing: a copy left with an older stamp than its
    // drawing only makes the first save ask, while a newer stamp beside an
    // older drawing would let it overwrite the file unasked.
    if (!WriteFileAtomically(Own.Base + ".curves", data, error))
        return false;
    Own.Written = true;
    const std::string known = StampText(stamp, imported);
    if (!Own.StampWritten || known != Own.Stamp) {
        if (!WriteFileAtomically(Own.Base + ".stamp", known, error))
            return false;
        Own.Stamp = known;
        Own.StampWritten = true;
    }
    path = Own.Base + ".curves";
    return true;
}

bool HasOwnRecoveryCopy() { return Own.Written; }

void RemoveOwnRecoveryCopy()
{
    if (Own.Base.empty())
        return;
    for (const char* ext : Extensions)
        ::unlink((Own.Base + ext).c_str());
    ::close(Own.LockFd);
    Own = {};
}

std::vector<TRecoveryCopy> LeftRecoveryCopies()
{
    std::vector<TRecoveryCopy> found;
    const std::string folder = RecoveryFolder();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return found;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() > 7 && name.ends_with(".curves"))
            names.push_back(name.substr(0, name.size() - 7));
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        const std::string base = folder + "/" + name;
        if (base == Own.Base)
            continue;
        // A session that still runs holds its lock.
        const int fd = ::open((base + ".lock").c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            const bool running = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
            ::close(fd);
            if (running)
                continue;
        }
        TRecoveryCopy copy;
        copy.Path = base + ".curves";
        copy.Time = WrittenAt(copy.Path);
        std::string source, stamp, error;
        if (ReadWholeFile(base + ".source", 1 << 16, source, error))
            copy.Source = source;
        if (ReadWholeFile(base + ".stamp", 1 << 12, stamp, error))
            ReadStamp(stamp, copy);
        found.push_back(copy);
    }
    std::stable_sort(found.begin(), found.end(), [](const TRecoveryCopy& a, const TRecoveryCopy& b) { return a.Time > b.Time; });
    return found;
}

void RemoveRecoveryCopy(const TRecoveryCopy& copy)
{
    if (!copy.Path.ends_with(".curves"))
        return;
    const std::string base = copy.Path.substr(0, copy.Path.size() - 7);
    for (const char* ext : Extensions)
        ::unlink((base + ext).c_str());
}
