/*
 * Fills message boxes from MB_ flags and asks the user to choose among named answers. AskChoice
 * lets its hook answer first; with no screen it prints the question to stderr and returns the
 * cancel index. Otherwise SetUpMessageBox prepares the box, and AskChoice puts its own buttons in
 * and returns the index of the one clicked.
 */
#include "app/messagebox.h"

#include "app/app.h"
#include "testing.h"
#include "vcl.h"
#include "vcl_choice.h"
#include "winapi.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

std::function<int(const std::string&, const std::vector<std::string>&)> AskChoiceHook;

namespace {

bool NobodyToAsk()
{
    // The cast also gives null when the application object is not a QApplication, without which no
    // widget can be shown.
    auto* gui = qobject_cast<QApplication*>(QApplication::instance());
    return !gui || QGuiApplication::platformName() == "offscreen" || QGuiApplication::platformName() == "minimal";
}

} // namespace

void platform::detail::SetUpMessageBox(QMessageBox& box, const std::string& text, const std::string& caption, UINT flags)
{
    box.setTextFormat(Qt::PlainText);
    // Laying out a text of megabytes takes minutes; callers quote only
    // short pieces of what they name, and this keeps any other text from
    // holding the program up.
    constexpr qsizetype Longest = 2000;
    QString shown = QString::fromStdString(text);
    if (shown.size() > Longest) {
        // Room is left for the ellipsis: 1999 units and the mark make 2000. If the first unit
        // dropped is the second half of a surrogate pair, the cut moves back to 1998, so that no
        // half character stays at the end.
        qsizetype cut = Longest - 1;
        if (shown[cut].isLowSurrogate())
            --cut;
        shown = shown.left(cut) + QChar(0x2026);
    }
    box.setText(shown);
    box.setWindowTitle(QString::fromStdString(caption));
    const UINT icon = flags & 0x00F0;
    box.setIcon(icon == MB_ICONSTOP   ? QMessageBox::Critical
            : icon == MB_ICONWARNING  ? QMessageBox::Warning
            : icon == MB_ICONQUESTION ? QMessageBox::Question
                                      : QMessageBox::NoIcon);
    if ((flags & 0x000F) == MB_YESNOCANCEL) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Yes);
        // Escape and closing the window then count as Cancel.
        box.setEscapeButton(QMessageBox::Cancel);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
}

int AskChoice(const std::string& text, const std::string& caption, const std::vector<std::string>& answers, int cancel)
{
    if (AskChoiceHook)
        return AskChoiceHook(text, answers);
    if (NobodyToAsk()) {
        std::fprintf(stderr, "%s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ", text.c_str());
        return cancel;
    }
    const platform::detail::KeepActiveWindow keep;
    QMessageBox box;
    platform::detail::SetUpMessageBox(box, text, caption, MB_OK | MB_ICONQUESTION);
    // Takes away the OK button that SetUpMessageBox has just added, which would otherwise stand
    // beside the answers.
    box.setStandardButtons(QMessageBox::NoButton);
    std::vector<QPushButton*> buttons;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const bool isCancel = static_cast<int>(i) == cancel;
        buttons.push_back(box.addButton(QString::fromStdString(answers[i]), isCancel ? QMessageBox::RejectRole : QMessageBox::AcceptRole));
        if (isCancel)
            box.setEscapeButton(buttons.back());
    }
    if (!buttons.empty())
        box.setDefaultButton(buttons.front());
    box.exec();
    // Buttons are compared by pointer, so answers with the same text still give different indexes.
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i])
            return static_cast<int>(i);
    return cancel;
}
