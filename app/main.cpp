#include "app/CommandLine.h"
#include "app/Convert.h"
#include "app/Unit1.h"

#include <cstdio>

// The editor's own options are answered here, before any window exists;
// the rest of the command line goes to the window system.
int main(int argc, char** argv)
{
    const CommandLine options = ParseCommandLine(argc, argv);
    if (!options.error.empty()) {
        std::fprintf(stderr, "curve-editor: %s\n%s\nTry 'curve-editor --help' for more information.\n",
                     options.error.c_str(), UsageLine().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("curve-editor %s\n", CURVE_EDITOR_VERSION);
        return 0;
    }
    if (!options.exportTo.empty()) {
        std::string problem;
        if (!ExportWithoutWindow(options.file, options.exportTo, options.width, options.height, argv[0], problem)) {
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
