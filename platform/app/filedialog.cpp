#include "app/filedialog.h"

#include "app/app.h"
#include "vcl.h"
#include "vcl_dialogs.h"
#include "winapi.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>

namespace platform::detail {

QString ExtensionOf(const QString& nameFilter)
{
    const qsizetype open = nameFilter.lastIndexOf('(');
    const QString patterns = open >= 0 ? nameFilter.mid(open + 1).chopped(1) : nameFilter;
    const QString first = patterns.simplified().section(' ', 0, 0);
    if (!first.startsWith("*.") || first.size() < 3 || first.mid(2).contains(QRegularExpression("[*?\\[]")))
        return {};
    return first.mid(2);
}

FileDialog::FileDialog(QWidget* parent, const TCommonDialog& settings)
    : QFileDialog(parent)
    , DefaultExt(QString::fromStdString(settings.DefaultExt))
{
    setOption(QFileDialog::DontUseNativeDialog, true);
    setWindowTitle(QString::fromStdString(settings.Title));
    setAcceptMode(settings.IsSaveDialog() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    setFileMode(settings.IsSaveDialog() ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QStringList filters = NameFilters(settings.Filter);
    if (!filters.isEmpty())
        setNameFilters(filters);
    if (!settings.FileName.empty())
        selectFile(QString::fromStdString(settings.FileName));
    const int index = settings.FilterIndex;
    if (index >= 1 && index <= filters.size())
        selectNameFilter(filters[index - 1]);
    TypeChosen(selectedNameFilter());
    connect(this, &QFileDialog::filterSelected, this, [this](const QString& filter) { TypeChosen(filter); });
}

void FileDialog::TypeChosen(const QString& nameFilter)
{
    // The dialog itself gives the name shown the new type's extension.
    const QString ext = ExtensionOf(nameFilter);
    setDefaultSuffix(ext.isEmpty() ? DefaultExt : ext);
}

void FileDialog::accept()
{
    // A name typed without an extension that names an existing file is
    // that file: the extension is added only to a name that is free. The
    // dialog adds it whenever it is asked for the chosen names, and its
    // completion may have picked a longer name, so the typed one is kept.
    AsTyped.clear();
    if (acceptMode() == QFileDialog::AcceptOpen) {
        if (auto* edit = findChild<QLineEdit*>("fileNameEdit"); edit && !edit->text().isEmpty()) {
            const QString typed = edit->text();
            const QFileInfo file(QFileInfo(typed).isAbsolute() ? typed : directory().filePath(typed));
            if (file.isFile()) {
                setDefaultSuffix({});
                AsTyped = file.absoluteFilePath();
            }
        }
    }
    QFileDialog::accept();
}

std::string FileDialog::ChosenName() const
{
    if (!AsTyped.isEmpty())
        return AsTyped.toStdString();
    const QStringList files = selectedFiles();
    return files.isEmpty() ? std::string() : files.front().toStdString();
}

int FileDialog::ChosenFilterIndex() const
{
    const qsizetype index = nameFilters().indexOf(selectedNameFilter());
    return index < 0 ? 1 : static_cast<int>(index) + 1;
}

} // namespace platform::detail
