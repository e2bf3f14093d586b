#include "tests/fuzz/Session.h"

#include "tests/TestSupport.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>

std::vector<test::RecordedBox> test::MessageBoxes;

namespace fuzz {

void StartApplication()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Input far outside the window is the point; Qt's warning about it is not.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtWarningMsg && text.contains("outside target window"))
            return;
        std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    Application->Initialize();
    Application->MessageBoxHook = [](const std::string& text, const std::string& caption, UINT flags) {
        test::MessageBoxes.push_back({ text, caption, flags });
        return IDOK;
    };
}

} // namespace fuzz
