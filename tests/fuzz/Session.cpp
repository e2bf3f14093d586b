#include "tests/fuzz/Session.h"

#include "tests/TestSupport.h"

#include "platform/vcl_dialogs.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>

std::vector<test::RecordedBox> test::MessageBoxes;
std::vector<std::string> test::FileDialogs;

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
    MessageBoxHook = [](const std::string& text, const std::string& caption, UINT flags) {
        test::MessageBoxes.push_back({ text, caption, flags });
        return IDOK;
    };
    // A file dialog would wait for a person; it is cancelled.
    FileDialogHook = [](TCommonDialog& dialog) {
        test::FileDialogs.push_back(dialog.Title);
        return false;
    };
}

} // namespace fuzz
