/*
 * Shows the file dialog for a TCommonDialog and turns its filter string into the list Qt takes.
 * Execute lets the hook answer first, gives up when there is no screen, and otherwise runs a
 * FileDialog, whose constructor calls NameFilters. Without a hook, the settings are written only
 * after an accepted choice, so a cancelled dialog leaves them as they were.
 */
#include "app/app.h"
#include "app/filedialog.h"
#include "testing.h"
#include "vcl.h"
#include "vcl_dialogs.h"

#include <QApplication>
#include <QGuiApplication>
#include <QStringList>

std::function<bool(TCommonDialog& dialog)> FileDialogHook;

namespace platform::detail {

// Descriptions and patterns alternate in the string, so a last part without a partner is dropped
// and an empty string gives an empty list. Order is kept, because FilterIndex counts these entries
// from 1.
QStringList NameFilters(const std::string& filter)
{
    QStringList parts = QString::fromStdString(filter).split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        // Descriptions often name their patterns already, and the dialog
        // shows the description as it is: the patterns go in once.
        if (description.endsWith(')')) {
            const qsizetype open = description.lastIndexOf('(');
            QString named = description.mid(open + 1, description.size() - open - 2);
            named.replace(';', ' ');
            if (open >= 0 && named.simplified() == patterns.simplified())
                description = description.left(open).trimmed();
        }
        out << description + " (" + patterns + ")";
    }
    return out;
}

} // namespace platform::detail

bool TCommonDialog::Execute()
{
    if (FileDialogHook)
        return FileDialogHook(*this);
    // With no screen nobody could answer; the dialog counts as cancelled.
    auto* gui = qobject_cast<QApplication*>(QApplication::instance());
    if (!gui || QGuiApplication::platformName() == "offscreen" || QGuiApplication::platformName() == "minimal")
        return false;
    const platform::detail::KeepActiveWindow keep;
    platform::detail::FileDialog dialog(QApplication::activeWindow(), *this);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileName = dialog.ChosenName();
    FilterIndex = dialog.ChosenFilterIndex();
    return true;
}
