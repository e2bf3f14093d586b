#include "app/savefile.h"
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

namespace {

std::string Reason(int code) { return std::strerror(code); }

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
        // Encoding into memory fails only when memory runs out, or when the
        // image itself could not be had for want of it.
        error = "out of memory: the image could not be made";
        return false;
    }
    return WriteFileAtomically(path, std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())), error);
}
