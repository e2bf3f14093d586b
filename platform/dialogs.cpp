/*
 * Runs the open and save dialogs through Qt's file dialog, carrying the title, filters and file
 * name over from the common dialog and the chosen name back. A hook, when set, takes the place of
 * the whole dialog.
 */
#include "internal.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QStringList>

std::function<bool(TCommonDialog& dialog)> TCommonDialog::ExecuteHook;

namespace {

// "Drawings (*.curves)|*.curves|All files|*" becomes the dialog's name
// filters, each description followed by its patterns.
QStringList NameFilters(const std::string& filter)
{
    QStringList parts = QString::fromStdString(filter).split('|');
    QStringList out;
    // Takes the parts in pairs; a last description without patterns is dropped. Qt separates
    // patterns by spaces, so "*.a;*.b" becomes "*.a *.b".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        out << parts[i] + " (" + patterns + ")";
    }
    return out;
}

} // namespace

bool TCommonDialog::Execute()
{
    // Asked before the screen check, so a hook also answers where no dialog could be shown.
    if (ExecuteHook)
        return ExecuteHook(*this);
    // With no screen nobody could answer; the dialog counts as cancelled.
    auto* gui = qobject_cast<QApplication*>(QApplication::instance());
    if (!gui || QGuiApplication::platformName() == "offscreen" || QGuiApplication::platformName() == "minimal")
        return false;
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setWindowTitle(QString::fromStdString(Title));
    dialog.setAcceptMode(IsSaveDialog() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(IsSaveDialog() ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QStringList filters = NameFilters(Filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    if (!DefaultExt.empty())
        dialog.setDefaultSuffix(QString::fromStdString(DefaultExt));
    if (!FileName.empty())
        dialog.selectFile(QString::fromStdString(FileName));
    // A cancelled dialog returns here, leaving FileName as the caller set it.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileName = dialog.selectedFiles().front().toStdString();
    return true;
}
