#include "app/CommandLine.h"
#include "app/Convert.h"
#include "app/Unit1.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Writes an answer to standard output and says on standard error when it
// could not be written (a full disk, a closed pipe): a silent status 0
// would tell a script the answer is there.
int Answer(const std::string& text)
{
    errno = 0;
    const bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (written)
        return 0;
    const int code = errno;
    std::fprintf(stderr, "curve-editor: cannot write to standard output: %s\n", code ? std::strerror(code) : "write error");
    return 1;
}

} // namespace

// The editor's own options are answered here, before any window exists;
// the rest of the command line goes to the window system.
int main(int argc, char** argv)
{
    const CommandLine options = ParseCommandLine(argc, argv);
    if (!options.error.empty()) {
        std::fprintf(
            stderr, "curve-editor: %s\n%s\nTry 'curve-editor --help' for more information.\n", options.error.c_str(), UsageLine().c_str());
        return 2;
    }
    if (options.help)
        return Answer(HelpText());
    if (options.version)
        return Answer(std::string("curve-editor ") + CURVE_EDITOR_VERSION + "\n");
    if (!options.exportTo.empty()) {
        std::string problem;
        if (!ExportWithoutWindow(options.file, options.exportTo, options.width, options.height, problem)) {
            std::fprintf(stderr, "curve-editor: %s\n", problem.c_str());
            return 1;
        }
        return 0;
    }
    StartFile = options.file;
    Application->ArgCount = argc;
    Application->Args = argv;
    // A start without a display is a failure, told in one line.
    if (const std::string problem = Application->DisplayProblem(); !problem.empty()) {
        std::fprintf(stderr, "curve-editor: %s\n", problem.c_str());
        return 2;
    }
    return WinMain();
}
