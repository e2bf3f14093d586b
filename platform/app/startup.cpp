// What the window system needs before Qt starts: a display that answers,
// and a private runtime directory. Qt aborts the process when its display
// cannot be opened, so the display is tried here first, where a failure
// can still be reported as one line and an exit status.

#include "app/app.h"
#include "core/env.h"
#include "vcl.h"

#include <QLibraryInfo>
#include <xcb/xcb.h>

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using platform::detail::Env;

namespace {

// The value of a Qt option such as -platform or -display, given with one
// dash or two; empty when it is absent.
std::string OptionValue(int argc, char** argv, const std::string& option)
{
    for (int i = 1; i + 1 < argc && argv[i]; ++i) {
        const std::string arg = argv[i];
        if (arg == "--")
            break;
        if (arg == option || arg == "-" + option)
            return argv[i + 1] ? argv[i + 1] : "";
    }
    return {};
}

// An X server with no clients left resets itself, and a connection made
// during the reset fails. A virtual display started for the editor alone
// (xvfb-run) has no other client, so the first connection that answered is
// kept open until Qt has connected.
xcb_connection_t* Probe = nullptr;

bool XServerAnswers(const std::string& display)
{
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const bool answers = connection && !xcb_connection_has_error(connection);
    if (answers && !Probe)
        Probe = connection;
    else if (connection)
        xcb_disconnect(connection);
    return answers;
}

bool SocketAnswers(const std::string& path)
{
    sockaddr_un address {};
    if (path.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answers = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return answers;
}

bool WaylandAnswers(const std::string& display)
{
    std::string path = display;
    if (path.empty() || path[0] != '/') {
        const std::string dir = Env("XDG_RUNTIME_DIR");
        if (dir.empty())
            return false;
        path = dir + "/" + display;
    }
    return SocketAnswers(path);
}

// Whether a local X display (":N", ":N.S", "unix:N") has a server taking
// connections, which then refused the editor's: most often for want of the
// display's cookie.
bool LocalXServerListens(const std::string& display)
{
    std::size_t colon = display.rfind(':');
    if (colon == std::string::npos || (colon != 0 && display.substr(0, colon) != "unix"))
        return false;
    std::string number = display.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    if (number.empty() || number.size() > 6 || number.find_first_not_of("0123456789") != std::string::npos)
        return false;
    return SocketAnswers("/tmp/.X11-unix/X" + number);
}

// The folders Qt looks in for its platform plugins: the one named by
// QT_QPA_PLATFORM_PLUGIN_PATH, "platforms" under each folder of
// QT_PLUGIN_PATH, under Qt's own plugin folder and beside the program.
// CURVE_EDITOR_QT_PLUGINS stands in for Qt's own folder, so that a test can
// start the program as on a machine without a plugin.
std::vector<std::string> PlatformPluginFolders()
{
    std::vector<std::string> folders;
    if (const std::string named = Env("QT_QPA_PLATFORM_PLUGIN_PATH"); !named.empty())
        folders.push_back(named);
    const std::string paths = Env("QT_PLUGIN_PATH");
    for (std::size_t start = 0; start < paths.size();) {
        std::size_t end = paths.find(':', start);
        if (end == std::string::npos)
            end = paths.size();
        if (end > start)
            folders.push_back(paths.substr(start, end - start) + "/platforms");
        start = end + 1;
    }
    std::string own = Env("CURVE_EDITOR_QT_PLUGINS");
    if (own.empty())
        own = QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString();
    folders.push_back(own + "/platforms");
    char exe[4096];
    if (const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1); n > 0) {
        const std::string path(exe, std::size_t(n));
        folders.push_back(path.substr(0, path.rfind('/') + 1) + "platforms");
    }
    return folders;
}

// Whether a plugin of Qt's Wayland platform is installed: a shared object
// named after it (libqwayland-generic.so, libqwayland-egl.so) in one of
// the folders Qt looks in.
bool WaylandPluginInstalled()
{
    for (const std::string& folder : PlatformPluginFolders()) {
        DIR* dir = opendir(folder.c_str());
        if (!dir)
            continue;
        bool found = false;
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.starts_with("libqwayland") && name.ends_with(".so")) {
                found = true;
                break;
            }
        }
        closedir(dir);
        if (found)
            return true;
    }
    return false;
}

bool PrivateToUs(const std::string& dir)
{
    struct stat info { };
    return lstat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 0777) == 0700;
}

} // namespace

namespace {
std::string XDisplayAtStart;
}

const std::string& StartedXDisplay() { return XDisplayAtStart; }

void NoteStartedXDisplay(int argc, char** argv)
{
    XDisplayAtStart = OptionValue(argc, argv, "-display");
    if (XDisplayAtStart.empty())
        XDisplayAtStart = Env("DISPLAY");
}

std::string TApplication::DisplayProblem() const
{
    const std::string program = ArgCount > 0 && Args && Args[0] ? Args[0] : "curve-editor";
    const std::string advice = "; run it in a desktop session, or on a virtual display: xvfb-run -a " + program;

    std::string platforms = OptionValue(ArgCount, Args, "-platform");
    if (platforms.empty())
        platforms = Env("QT_QPA_PLATFORM");
    std::string x = OptionValue(ArgCount, Args, "-display");
    if (x.empty())
        x = Env("DISPLAY");
    const std::string wayland = Env("WAYLAND_DISPLAY");

    auto xProblem = [&]() -> std::string {
        if (x.empty())
            return "no display to open a window on: DISPLAY is not set" + advice;
        if (!XServerAnswers(x)) {
            if (LocalXServerListens(x))
                return "cannot open the X display \"" + x + "\": its X server refused the connection (is XAUTHORITY this display's cookie?)"
                    + advice;
            return "cannot open the X display \"" + x + "\": no X server answers there" + advice;
        }
        return {};
    };
    const std::string noPlugin = "Qt's Wayland platform plugin is not installed (the package qt6-wayland)";
    auto waylandProblem = [&]() -> std::string {
        if (wayland.empty())
            return "no Wayland display to open a window on: WAYLAND_DISPLAY is not set" + advice;
        if (!WaylandAnswers(wayland))
            return "cannot open the Wayland display \"" + wayland + "\": no compositor answers there" + advice;
        if (!WaylandPluginInstalled())
            return "cannot open the Wayland display \"" + wayland + "\": " + noPlugin + advice;
        return {};
    };

    if (platforms.empty()) {
        // Qt tries Wayland first when a compositor is named, then X.
        if (wayland.empty() || !WaylandAnswers(wayland))
            return xProblem();
        if (WaylandPluginInstalled())
            return {};
        // Without the plugin Qt goes on to X; with no X either, the
        // Wayland display is the one the user has.
        const std::string problem = xProblem();
        if (problem.empty())
            return {};
        const std::string found = "the Wayland display \"" + wayland + "\" answers, but " + noPlugin;
        if (x.empty())
            return found + ", and DISPLAY is not set for X" + advice;
        return found + ", and " + problem;
    }
    // A list such as "wayland;xcb" is tried in order; any other platform
    // (offscreen, vnc, ...) is Qt's to judge.
    std::string first;
    size_t start = 0;
    while (start <= platforms.size()) {
        size_t end = platforms.find(';', start);
        if (end == std::string::npos)
            end = platforms.size();
        const std::string entry = platforms.substr(start, end - start);
        const std::string name = entry.substr(0, entry.find(':'));
        std::string problem;
        if (name == "xcb")
            problem = xProblem();
        else if (name.starts_with("wayland"))
            problem = waylandProblem();
        else if (!name.empty())
            return {};
        if (problem.empty() && !name.empty())
            return {};
        if (first.empty())
            first = problem;
        start = end + 1;
    }
    return first;
}

void TApplication::ProvideRuntimeDirectory()
{
    // Qt warns at start when it has no runtime directory of this user's own
    // (XDG_RUNTIME_DIR unset, as under su or in a container), so it gets one.
    if (PrivateToUs(Env("XDG_RUNTIME_DIR")))
        return;
    const std::string shared = "/tmp/runtime-" + std::to_string(getuid());
    mkdir(shared.c_str(), 0700);
    struct stat info { };
    if (lstat(shared.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid()
        && ((info.st_mode & 0777) == 0700 || chmod(shared.c_str(), 0700) == 0)) {
        setenv("XDG_RUNTIME_DIR", shared.c_str(), 1);
        return;
    }
    // Someone else holds that name: take a fresh directory instead.
    std::vector<char> fresh(std::begin("/tmp/curve-editor-XXXXXX"), std::end("/tmp/curve-editor-XXXXXX"));
    if (mkdtemp(fresh.data()))
        setenv("XDG_RUNTIME_DIR", fresh.data(), 1);
}

void platform::detail::ReleaseDisplayProbe()
{
    if (Probe)
        xcb_disconnect(Probe);
    Probe = nullptr;
}
