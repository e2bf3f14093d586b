// Runs the headless tests on Qt's offscreen platform, with message boxes
// recorded instead of shown.

#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

std::vector<test::RecordedBox> test::MessageBoxes;
std::vector<std::string> test::FileDialogs;

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Copies kept for recovery go to a folder of the run's own, never the
    // user's.
    char state[] = "/tmp/editor-tests-state-XXXXXX";
    if (mkdtemp(state))
        setenv("XDG_STATE_HOME", state, 1);
    testing::InitGoogleTest(&argc, argv);
    Application->Initialize();
    MessageBoxHook = [](const std::string& text, const std::string& caption, UINT flags) {
        test::MessageBoxes.push_back({ text, caption, flags });
        return IDOK;
    };
    FileDialogHook = [](TCommonDialog& dialog) {
        test::FileDialogs.push_back(dialog.Title);
        return false;
    };
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(state, ignored);
    return result;
}
