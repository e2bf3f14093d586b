#pragma once

// The file dialog behind TOpenDialog and TSaveDialog: the library's own
// (not the desktop's), with the extension of the chosen type.

#include <QFileDialog>

#include <string>

class TCommonDialog;

namespace platform::detail {

// The extension ("png") of a filter's first pattern when it is of the form
// "*.png", else empty.
QString ExtensionOf(const QString& nameFilter);

class FileDialog : public QFileDialog {
public:
    FileDialog(QWidget* parent, const TCommonDialog& settings);

    // What the user chose, as TCommonDialog gives it back: the name and the
    // type (counted from 1).
    std::string ChosenName() const;
    int ChosenFilterIndex() const;

    void accept() override;

private:
    // The chosen type decides the extension added to a name typed without
    // one.
    void TypeChosen(const QString& nameFilter);

    QString DefaultExt;
    // An existing file named as typed in the open dialog.
    QString AsTyped;
};

} // namespace platform::detail
