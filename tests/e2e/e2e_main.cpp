// Runs the end-to-end suite on the X display named by DISPLAY (CTest starts
// it under xvfb-run). Arguments: --editor=<curve-editor> --out=<directory>.

#include "Desktop.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (!std::strncmp(argv[i], "--editor=", 9))
            e2e::Config().Editor = QString::fromLocal8Bit(argv[i] + 9);
        else if (!std::strncmp(argv[i], "--out=", 6))
            e2e::Config().OutDir = QString::fromLocal8Bit(argv[i] + 6);
    }
    if (e2e::Config().Editor.isEmpty()) {
        std::fprintf(stderr, "usage: %s --editor=<path of curve-editor> [--out=<directory for screenshots>]\n", argv[0]);
        return 2;
    }
    // Both processes see the same scale factor; the suite's positions are
    // the editor's pixels.
    e2e::Config().Scale = std::max(1, qEnvironmentVariableIntValue("QT_SCALE_FACTOR"));
    if (e2e::Config().OutDir.isEmpty())
        e2e::Config().OutDir = QDir::currentPath();
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr,
            "No X display (DISPLAY is not set). Run the suite under a virtual one, for example:\n"
            "  xvfb-run -a -s '-screen 0 1280x800x24' %s --editor=...\n",
            argv[0]);
        return 2;
    }
    for (const char* tool : { "xdotool", "import" })
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            std::fprintf(stderr, "%s is not installed (Debian packages xdotool and imagemagick)\n", tool);
            return 2;
        }

    // Both the editor and this process render on the same display, so the
    // readout's text can be rendered here for comparison.
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Every editor the suite starts keeps its copies for recovery in a
    // folder of its own (EditorProcess::Start), never the user's.
    qunsetenv("XDG_STATE_HOME");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
