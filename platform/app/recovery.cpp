// Recovery copies on disk. Each session's files share one name of its own
// (process id and start time): NAME.curves, the copy; NAME.source, the
// drawing's name; NAME.lock, held with flock while the session runs, so
// that another session never takes a running one's copy for a left one.

#include "../vcl_recovery.h"
#include "../vcl.h"
#include "core/env.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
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
} Own;

// The time of the last change, in nanoseconds: a save and a copy made in
// the same second must still come in their order.
long long ModifiedAt(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return -1;
    return static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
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

bool WriteRecoveryCopy(const std::string& data, const std::string& source, std::string& path, std::string& error)
{
    if (!StartOwn(error))
        return false;
    // The name first: a copy is never there without the drawing it
    // belongs to.
    if (!Own.SourceWritten || source != Own.Source) {
        if (!WriteFileAtomically(Own.Base + ".source", source, error))
            return false;
        Own.Source = source;
        Own.SourceWritten = true;
    }
    if (!WriteFileAtomically(Own.Base + ".curves", data, error))
        return false;
    Own.Written = true;
    path = Own.Base + ".curves";
    return true;
}

bool HasOwnRecoveryCopy() { return Own.Written; }

void RemoveOwnRecoveryCopy()
{
    if (Own.Base.empty())
        return;
    for (const char* ext : { ".curves", ".source", ".lock" })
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
        const long long written = ModifiedAt(copy.Path);
        copy.Time = written / 1000000000LL;
        std::string source, error;
        if (ReadWholeFile(base + ".source", 1 << 16, source, error))
            copy.Source = source;
        // Saved since the copy was made: the copy is out of date.
        if (!copy.Source.empty() && ModifiedAt(copy.Source) >= written) {
            RemoveRecoveryCopy(copy);
            continue;
        }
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
    for (const char* ext : { ".curves", ".source", ".lock" })
        ::unlink((base + ext).c_str());
}
