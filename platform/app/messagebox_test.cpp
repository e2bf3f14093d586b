// Message boxes show their text as it is: markup in a file's text or name
// is never interpreted.

#include "platform/app/messagebox.h"
#include "platform/testing.h"
#include "platform/vcl.h"
#include "platform/vcl_choice.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>

#include <chrono>

namespace {

// Each test sets up a real QMessageBox without showing it, then reads back the label Qt creates
// inside it, so the checks cover what the user would see and not just the box's own properties.
// The last test asks for a choice with no hook set to answer it.
TEST(MessageBoxes, ShowTheirTextAsPlainTextWhateverItHolds)
{
    const char* texts[] = {
        "Cannot open \"/tmp/<b>bold<br>name.curves\": No such file or directory.",
        "line 2: unknown curve kind \"<b>bold</b><br>next\"",
        "<html><body><h1>big</h1></body></html>",
        "&lt;b&gt; stays as typed",
    };
    for (const UINT flags : { UINT(MB_OK | MB_ICONSTOP), UINT(MB_YESNOCANCEL | MB_ICONQUESTION) }) {
        for (const char* text : texts) {
            QMessageBox box;
            platform::detail::SetUpMessageBox(box, text, "Form1", flags);
            EXPECT_EQ(box.textFormat(), Qt::PlainText) << text;
            // Qt's own object name for the text label; the box has no public accessor for it.
            auto* label = box.findChild<QLabel*>("qt_msgbox_label");
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << text;
            EXPECT_EQ(label->text().toStdString(), text);
        }
    }
}

TEST(MessageBoxes, AVeryLongTextIsCutSoItIsLaidOutAtOnce)
{
    const auto start = std::chrono::steady_clock::now();
    QMessageBox box;
    // Over four million characters; the time limit covers both the setup and the layout.
    platform::detail::SetUpMessageBox(box, "Cannot open: " + std::string(4 << 20, 'x'), "Form1", MB_OK | MB_ICONSTOP);
    box.adjustSize();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    auto* label = box.findChild<QLabel*>("qt_msgbox_label");
    ASSERT_NE(label, nullptr);
    // The ellipsis counts towards the limit: 1999 characters of text and the mark.
    EXPECT_EQ(label->text().size(), 2000);
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026)));
    // A text just within the limit, and one whose cut would split a
    // character of two UTF-16 units, keep every whole character.
    platform::detail::SetUpMessageBox(box, std::string(2000, 'y'), "Form1", MB_OK);
    EXPECT_EQ(label->text(), QString(2000, 'y'));
    // 1998 units and two pairs make 2002; keeping 1999 would halve the first pair, so it goes
    // whole, leaving 1999 with the ellipsis.
    std::string split(1998, 'z');
    split.append("\U0001F600\U0001F600");
    platform::detail::SetUpMessageBox(box, split, "Form1", MB_OK);
    EXPECT_EQ(label->text(), QString(1998, 'z') + QChar(0x2026));
}

TEST(MessageBoxes, AChoiceNobodyCanAnswerIsCancelled)
{
    ASSERT_FALSE(AskChoiceHook);
    // Answers count from zero, so 2 is "Cancel".
    EXPECT_EQ(AskChoice("Overwrite?", "Form1", { "Overwrite", "Save As\u2026", "Cancel" }, 2), 2);
}

} // namespace
