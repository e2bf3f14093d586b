// The program as a user starts it from a shell: its options, its exit
// status, and what it says when it has no display. Each case runs the built
// program with a controlled environment.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Env = std::map<std::string, std::string>;

struct Outcome {
    bool running = false; // still running when the time was up, then killed
    int signal = 0; // the signal that ended it, if one did
    int status = -1; // its exit status, if it exited
    std::string out, err;
};

int Lines(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

// Runs the program with the given arguments and an environment without any
// display, runtime directory or chosen platform unless `env` sets one.
// Standard output goes to the file named by `stdoutFile` when one is given.
Outcome RunEditor(const std::vector<std::string>& args, const Env& env, std::chrono::milliseconds limit, const char* stdoutFile = nullptr)
{
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM" && name != "XDG_RUNTIME_DIR" && !env.count(name))
            environment.push_back(entry);
    }
    for (const auto& [name, value] : env)
        environment.push_back(name + "=" + value);
    std::vector<char*> envp, argv { const_cast<char*>(CURVE_EDITOR) };
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFile)
        posix_spawn_file_actions_addopen(&actions, 1, stdoutFile, O_WRONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, CURVE_EDITOR, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    Outcome outcome;
    if (failed) {
        close(out[0]);
        close(err[0]);
        return outcome;
    }

    const auto deadline = std::chrono::steady_clock::now() + limit;
    pollfd fds[2] = { { out[0], POLLIN, 0 }, { err[0], POLLIN, 0 } };
    std::string* into[2] = { &outcome.out, &outcome.err };
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            outcome.running = true;
            break;
        }
        if (poll(fds, 2, int(left.count())) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                into[i]->append(buffer, size_t(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    if (outcome.running)
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    for (const pollfd& f : fds)
        if (f.fd >= 0)
            close(f.fd);
    if (!outcome.running) {
        if (WIFEXITED(status))
            outcome.status = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            outcome.signal = WTERMSIG(status);
    }
    return outcome;
}

const std::string Usage = "Usage: curve-editor [OPTION]... [FILE]";

TEST(ProgramOptions, AnswerWithoutAWindowOrDisplay)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out; // found in what it prints on standard output
        std::string err; // found in what it prints on standard error
    };
    const Case cases[] = {
        { { "--help" }, 0, Usage + "\n", "" },
        { { "-h" }, 0, "--version", "" },
        { { "--help" }, 0, "3 when the connection to the\ndisplay broke, and 128 + N when ended by signal N", "" },
        { { "--version" }, 0, "curve-editor " CURVE_EDITOR_VERSION "\n", "" },
        { { "--bogus" }, 2, "", "unknown option '--bogus'\n" + Usage },
        { { "-platform", "offscreen", "-x" }, 2, "", "unknown option '-x'\n" + Usage },
        { { "-style" }, 2, "", "'-style' needs a value\n" + Usage },
        { { "first", "second" }, 2, "", "only one FILE may be given" },
        { { "--version", "--bogus" }, 2, "", "unknown option '--bogus'" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
        const Outcome o = RunEditor(c.args, {}, std::chrono::seconds(20));
        EXPECT_EQ(o.signal, 0);
        EXPECT_EQ(o.status, c.status);
        if (c.out.empty())
            EXPECT_EQ(o.out, "");
        else
            EXPECT_NE(o.out.find(c.out), std::string::npos) << o.out;
        if (c.err.empty())
            EXPECT_EQ(o.err, "");
        else
            EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
    }
}

// An answer that cannot be written (a full disk) is a failure, said on
// standard error, not a silent success.
TEST(ProgramOptions, AnAnswerThatCannotBeWrittenExitsWithStatus1)
{
    for (const char* option : { "--help", "--version" }) {
        SCOPED_TRACE(option);
        const Outcome o = RunEditor({ option }, {}, std::chrono::seconds(20), "/dev/full");
        EXPECT_EQ(o.signal, 0);
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.err.find("cannot write to standard output: No space left on device"), std::string::npos) << o.err;
    }
}

// A Unix socket that takes connections, as a compositor's does, without
// speaking the protocol: the display check only connects.
struct ListeningSocket {
    std::string dir = testing::TempDir() + "wayland-" + std::to_string(getpid());
    std::string path = dir + "/wayland-9";
    int fd = -1;
    ListeningSocket()
    {
        mkdir(dir.c_str(), 0700);
        mkdir((dir + "/plugins").c_str(), 0700);
        mkdir((dir + "/plugins/platforms").c_str(), 0700);
        unlink(path.c_str());
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
        EXPECT_EQ(listen(fd, 8), 0);
    }
    ~ListeningSocket()
    {
        close(fd);
        unlink(path.c_str());
        rmdir((dir + "/plugins/platforms").c_str());
        rmdir((dir + "/plugins").c_str());
        rmdir(dir.c_str());
    }
};

TEST(FailedStart, NamesTheDisplayInOneLineAndExitsWithStatus2)
{
    struct Case {
        const char* what;
        std::vector<std::string> args;
        Env env;
        std::string named; // the display the line must name
        std::string missing = {}; // and what it must say is missing
    };
    // A compositor answers, but Qt's plugin folder has no Wayland platform.
    const ListeningSocket compositor;
    const Env withoutPlugin = { { "WAYLAND_DISPLAY", compositor.path }, { "CURVE_EDITOR_QT_PLUGINS", compositor.dir + "/plugins" } };
    auto plus = [](Env env, const std::string& name, const std::string& value) {
        env[name] = value;
        return env;
    };
    const Case cases[] = {
        { "no display at all", {}, {}, "DISPLAY is not set" },
        { "a display name that is not one", {}, { { "DISPLAY", ":unused" } }, "\":unused\"" },
        { "a display without a server", {}, { { "DISPLAY", ":4711" } }, "\":4711\"" },
        { "the xcb platform chosen", {}, { { "QT_QPA_PLATFORM", "xcb" }, { "DISPLAY", ":unused" } }, "\":unused\"" },
        { "a display on the command line", { "-display", ":4711" }, {}, "\":4711\"" },
        { "a compositor that does not answer", {}, { { "QT_QPA_PLATFORM", "wayland" }, { "WAYLAND_DISPLAY", "/nonexistent/wayland-7" } },
            "\"/nonexistent/wayland-7\"" },
        { "a Wayland session without Qt's Wayland plugin", {}, withoutPlugin, "\"" + compositor.path + "\"", "qt6-wayland" },
        { "the same with the wayland platform chosen", {}, plus(withoutPlugin, "QT_QPA_PLATFORM", "wayland"), "\"" + compositor.path + "\"",
            "qt6-wayland" },
        { "the same with an X display that does not answer", {}, plus(withoutPlugin, "DISPLAY", ":4711"), "\":4711\"", "qt6-wayland" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = RunEditor(c.args, c.env, std::chrono::seconds(20));
        EXPECT_FALSE(o.running);
        EXPECT_EQ(o.signal, 0) << "ended by a signal instead of a message";
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(Lines(o.err), 1) << o.err;
        EXPECT_NE(o.err.find(c.named), std::string::npos) << o.err;
        EXPECT_NE(o.err.find(c.missing), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("xvfb-run"), std::string::npos) << o.err;
    }
}

// Qt's own options still reach Qt: the program runs on the platform the
// command line names, and has a runtime directory without being given one.
// A normal start prints nothing at all: any warning of Qt's fails it.
TEST(Start, QtOptionsWorkAndTheStartIsQuiet)
{
    struct Case {
        std::vector<std::string> args;
        Env env;
    };
    const Case cases[] = {
        { { "-platform", "offscreen" }, {} },
        { { "--platform", "offscreen", "-geometry", "900x560+10+10", "-style", "Fusion" }, {} },
        { {}, { { "QT_QPA_PLATFORM", "offscreen" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? std::string("QT_QPA_PLATFORM=offscreen") : c.args[0] + " " + c.args[1]);
        const Outcome o = RunEditor(c.args, c.env, std::chrono::milliseconds(2500));
        EXPECT_TRUE(o.running) << "exit status " << o.status << ", signal " << o.signal << "\n" << o.err;
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.out, "");
    }
}

} // namespace

namespace {

// A PNG file's width and height, from its header; 0 when it is not one.
std::pair<int, int> PngSize(const std::string& path)
{
    std::string bytes(24, '\0');
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return { 0, 0 };
    const std::size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    if (n != bytes.size() || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
        return { 0, 0 };
    auto big = [&](int at) {
        return int((unsigned char)bytes[at]) << 24 | int((unsigned char)bytes[at + 1]) << 16 | int((unsigned char)bytes[at + 2]) << 8
            | int((unsigned char)bytes[at + 3]);
    };
    return { big(16), big(20) };
}

// --export converts without a window and without any display.
TEST(Export, ConvertsWithoutADisplay)
{
    const std::string dir = testing::TempDir() + "export-" + std::to_string(getpid());
    ASSERT_EQ(system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    const std::string drawing = dir + "/d.curves", image = dir + "/i.svg", notDrawing = dir + "/bad.curves";
    FILE* f = std::fopen(drawing.c_str(), "w");
    std::fputs("curve-drawing 1\narc 100 80 300 220 300 150 100 150\nline 10 10 200 10\nend 2\n", f);
    std::fclose(f);
    f = std::fopen(image.c_str(), "w");
    std::fputs("<svg xmlns='http://www.w3.org/2000/svg'><circle cx='50' cy='50' r='20'/><text>t</text></svg>\n", f);
    std::fclose(f);
    f = std::fopen(notDrawing.c_str(), "w");
    std::fputs("curve-drawing 1\nsquare 1 2\nend 1\n", f);
    std::fclose(f);

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err; // found in standard error; empty for none at all
        std::string out; // the file written, when one is
        std::pair<int, int> size;
    };
    const Case cases[] = {
        { { "--export", dir + "/d.png", drawing }, 0, "", dir + "/d.png", { 700, 488 } },
        { { "--size", "256x256", "--export", dir + "/t.png", drawing }, 0, "", dir + "/t.png", { 256, 178 } },
        { { "--size", "100x400", "--export", dir + "/tall.png", drawing }, 0, "", dir + "/tall.png", { 100, 69 } },
        { { "--export", dir + "/d.svg", drawing }, 0, "", dir + "/d.svg", {} },
        { { "--export", dir + "/i.png", image }, 0, "text (1)", dir + "/i.png", { 700, 488 } },
        { { "--export", dir + "/x.png", dir + "/missing.curves" }, 1, "\"" + dir + "/missing.curves\"", "", {} },
        { { "--export", dir + "/x.png", notDrawing }, 1, "\"" + notDrawing + "\": line 2: unknown curve kind", "", {} },
        { { "--export", dir + "/no/such/folder/x.png", drawing }, 1, "\"" + dir + "/no/such/folder/x.png\"", "", {} },
        { { "--export", dir + "/x.txt", drawing }, 1, "\"" + dir + "/x.txt\": the name must end in .svg or .png", "", {} },
        { { "--size", "9x9", "--export", dir + "/x.svg", drawing }, 1, "--size is for PNG images", "", {} },
        { { "--export", dir + "/x.png" }, 2, "--export needs the FILE", "", {} },
        { { "--size", "big", "--export", dir + "/x.png", drawing }, 2, "not a size", "", {} },
        { { "--size", "16385x16385", "--export", dir + "/x.png", drawing }, 2, "from 1 to 16384", "", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + (c.args.size() > 2 ? c.args[2] : ""));
        const Outcome o = RunEditor(c.args, {}, std::chrono::seconds(30));
        EXPECT_EQ(o.signal, 0);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_EQ(o.out, "");
        if (c.err.empty())
            EXPECT_EQ(o.err, "");
        else
            EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
        if (c.status == 1) {
            EXPECT_EQ(Lines(o.err), 1) << o.err;
        }
        if (c.size.first > 0) {
            EXPECT_EQ(PngSize(c.out), c.size);
        } else if (!c.out.empty()) {
            EXPECT_EQ(system(("grep -q '<path d=\"M' '" + c.out + "'").c_str()), 0);
        }
    }
    EXPECT_EQ(system(("test ! -e '" + dir + "/x.png' && test ! -e '" + dir + "/x.txt' && test ! -e '" + dir + "/x.svg'").c_str()), 0);
    system(("rm -rf '" + dir + "'").c_str());
}

// An export whose OUT is its FILE, by the same name, a symbolic link or a
// hard link, would replace the user's image by the editor's rendering of
// it: it is refused in one line, and the file keeps every byte.
TEST(Export, RefusesToWriteOverItsOwnInput)
{
    const std::string dir = testing::TempDir() + "export-self-" + std::to_string(getpid());
    ASSERT_EQ(system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    const std::string image = dir + "/self.svg";
    const std::string text = "<svg xmlns='http://www.w3.org/2000/svg'><circle cx='50' cy='50' r='20'/></svg>\n";
    FILE* f = std::fopen(image.c_str(), "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
    ASSERT_EQ(symlink("self.svg", (dir + "/link.svg").c_str()), 0);
    ASSERT_EQ(link(image.c_str(), (dir + "/hard.svg").c_str()), 0);
    for (const std::string& out : { image, dir + "/./self.svg", dir + "/link.svg", dir + "/hard.svg" }) {
        SCOPED_TRACE(out);
        const Outcome o = RunEditor({ "--export", out, image }, {}, std::chrono::seconds(30));
        EXPECT_EQ(o.status, 1) << o.err;
        EXPECT_EQ(Lines(o.err), 1) << o.err;
        EXPECT_NE(o.err.find("it is the file being exported"), std::string::npos) << o.err;
        char contents[256] = {};
        f = std::fopen(image.c_str(), "r");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(std::string(contents, std::fread(contents, 1, sizeof contents, f)), text);
        std::fclose(f);
    }
    // The image exported from its link, to a name of its own, is written.
    const Outcome o = RunEditor({ "--export", dir + "/other.svg", dir + "/link.svg" }, {}, std::chrono::seconds(30));
    EXPECT_EQ(o.status, 0) << o.err;
    system(("rm -rf '" + dir + "'").c_str());
}

// --export of 10,000 curves with far coordinates under limits of address
// space where the drawing no longer fits: the program never crashes (Qt's
// region code used to, on an allocation it does not check), and when it
// runs out of memory it says so in one line and exits with status 1.
TEST(Export, RunningOutOfMemoryEndsWithOneLineAndStatus1)
{
    const std::string dir = testing::TempDir() + "export-memory-" + std::to_string(getpid());
    ASSERT_EQ(system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    const std::string drawing = dir + "/far.curves";
    {
        FILE* f = std::fopen(drawing.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("curve-drawing 1\n", f);
        unsigned long long seed = 1;
        auto far = [&seed] {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            return static_cast<long long>((seed >> 33) % 2000000001ULL) - 1000000000LL;
        };
        for (int i = 0; i < 10000; ++i) {
            const char* kind = i % 3 == 0 ? "arc" : i % 3 == 1 ? "bezier" : "line";
            const int count = i % 3 == 0 ? 8 : i % 3 == 1 ? 18 : 4;
            std::fputs(kind, f);
            for (int k = 0; k < count; ++k)
                std::fprintf(f, " %lld", far());
            std::fputs("\n", f);
        }
        std::fputs("end 10000\n", f);
        std::fclose(f);
    }
    int outOfMemory = 0;
    // The export renders the records without windows and needs little
    // memory; a thumbnail of the largest size still needs a gigabyte.
    struct Run {
        const char* limit;
        const char* type;
        const char* size = "";
    };
    const Run runs[] = { { "250000", "png" }, { "300000", "svg" }, { "400000", "png" }, { "400000", "png", "--size 16384x16384 " } };
    for (const auto& [limit, type, size] : runs) {
        SCOPED_TRACE(std::string(limit) + " " + type + " " + size);
        const std::string out = dir + "/out." + type;
        const std::string command = "cd '" + dir + "' && exec env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME='" + dir
            + "' XDG_STATE_HOME='" + dir + "' XDG_CACHE_HOME='" + dir + "' XDG_DATA_HOME='" + dir + "' sh -c 'ulimit -v " + limit
            + " && exec \"$0\" \"$@\"' '" + CURVE_EDITOR + "' " + size + "--export '" + out + "' '" + drawing + "' 2>&1";
        FILE* p = popen(command.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string said;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
            said.append(buffer, n);
        const int status = pclose(p);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ": " << said;
        if (WEXITSTATUS(status) == 0)
            continue;
        EXPECT_EQ(WEXITSTATUS(status), 1) << said;
        EXPECT_EQ(said, "curve-editor: cannot export to \"" + out + "\": out of memory\n");
        ++outOfMemory;
    }
    EXPECT_GT(outOfMemory, 0) << "no limit was tight enough to run out of memory";
    system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
