#include "gdi/handles.h"
#include "testing.h"
#include "vcl_files.h"
#include "window/retained.h"
#include "window/surface.h"

#include <QBuffer>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform::detail;

std::function<int(TWriteStep)> WriteFaultHook;

namespace {

int Fault(TWriteStep step) { return WriteFaultHook ? WriteFaultHook(step) : 0; }

std::string Reason(int code) { return std::strerror(code); }

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, const std::string& data)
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

// The file that a path names once its symbolic links are followed; a path
// that names nothing yet, or a dangling link's target, is the file a write
// creates. Returns 0 or the errno that stops the walk.
int FollowLinks(std::string path, std::string& target)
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

} // namespace

bool FileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool NothingAt(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

std::string ExtractFileName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFileExt(const std::string& path)
{
    const std::string name = ExtractFileName(path);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

bool ReadWholeFile(const std::string& path, std::size_t maxBytes, std::string& data, std::string& error)
{
    // Opened without waiting, so that a FIFO with no writer cannot hold the
    // editor at the open; anything but a regular file is refused unread.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = Reason(errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        error = Reason(errno);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
        ::close(fd);
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // One byte more than allowed is read so that a longer file is noticed
    // even when its size was not known in advance.
    std::string out;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = Reason(errno);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        out.append(buffer, static_cast<std::size_t>(n));
        if (out.size() > maxBytes) {
            error = "it is larger than " + std::to_string(maxBytes) + " bytes";
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    data = std::move(out);
    return true;
}

bool WriteFileAtomically(const std::string& name, const std::string& data, std::string& error)
{
    // A symbolic link stays and its target gets the new contents, as any
    // other write through the link would give it.
    std::string path;
    if (const int code = FollowLinks(name, path)) {
        error = Reason(code);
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
    // A short name of its own, so that a file name near the longest a
    // folder allows still has room for its temporary file.
    std::string temp = folder + "/.save-XXXXXX";
    std::vector<char> buffer(temp.begin(), temp.end());
    buffer.push_back('\0');
    if (const int fault = Fault(TWriteStep::Create)) {
        error = Reason(fault);
        return false;
    }
    const int fd = ::mkstemp(buffer.data());
    if (fd < 0) {
        error = Reason(errno);
        return false;
    }
    temp = buffer.data();
    // Keep the permissions of the file being replaced; a new file gets the
    // usual ones rather than mkstemp's owner-only mode.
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
    if (::fchmod(fd, mode) != 0)
        code = errno;
    else if ((code = Fault(TWriteStep::Write)) == 0 && (!WriteAll(fd, data) || ::fsync(fd) != 0))
        code = errno;
    if (::close(fd) != 0 && code == 0)
        code = errno;
    if (code == 0 && (code = Fault(TWriteStep::Rename)) == 0 && ::rename(temp.c_str(), path.c_str()) != 0)
        code = errno;
    if (code != 0) {
        ::unlink(temp.c_str());
        error = Reason(code);
        return false;
    }
    // The rename itself reaches the disk when the folder is flushed.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool SaveWindowImage(HWND window, const std::string& path, std::string& error)
{
    TControl* control = ControlFromHandle(window);
    if (!control || !TControlImpl::Of(control)->widget) {
        error = "the window does not exist";
        return false;
    }
    ResolveFrame(TControlImpl::Of(control));
    const QImage& surface = TControlImpl::Of(control)->Surface();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!surface.save(&buffer, "PNG")) {
        error = "the image could not be encoded";
        return false;
    }
    return WriteFileAtomically(path, std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())), error);
}
