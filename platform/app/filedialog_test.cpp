// The file dialog: the chosen type decides the extension a name gets, and
// an existing name typed without one is opened as typed.

#include "platform/app/filedialog.h"
#include "platform/vcl.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>

#include <fstream>

namespace {

const char* const ExportFilter = "SVG image (*.svg)|*.svg|PNG image (*.png)|*.png";

// Types a name into the dialog and presses its Open or Save button.
std::string Answer(platform::detail::FileDialog& dialog, const QString& typed)
{
    // Qt's own dialog gives its name field this object name; it can be found because FileDialog
    // turns the native dialog off.
    auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
    EXPECT_NE(edit, nullptr);
    if (!edit)
        return {};
    edit->setText(typed);
    // Called directly, so no event loop is needed and the result is already set on the next line.
    dialog.accept();
    return dialog.result() == QDialog::Accepted ? dialog.ChosenName() : std::string("(not accepted)");
}

// The folder is empty, so each typed name is free. With type 2, "pngtest" becomes "pngtest.png"
// although DefaultExt is "svg": the chosen type wins over the default. A name that already has an
// extension keeps it, even when it belongs to the other type.
TEST(FileDialog, TheChosenTypeDecidesTheExtensionAdded)
{
    QTemporaryDir dir;
    struct Case {
        int FilterIndex;
        const char* Typed;
        const char* Chosen;
    };
    const Case cases[] = {
        { 1, "svgtest", "svgtest.svg" },
        { 2, "pngtest", "pngtest.png" },
        { 2, "named.svg", "named.svg" },
        { 1, "named.png", "named.png" },
    };
    for (const Case& k : cases) {
        TSaveDialog settings(nullptr);
        settings.Filter = ExportFilter;
        settings.DefaultExt = "svg";
        settings.FilterIndex = k.FilterIndex;
        settings.FileName = dir.filePath("start.svg").toStdString();
        platform::detail::FileDialog dialog(nullptr, settings);
        EXPECT_EQ(Answer(dialog, k.Typed), dir.filePath(k.Chosen).toStdString()) << k.Typed;
        EXPECT_EQ(dialog.ChosenFilterIndex(), k.FilterIndex) << k.Typed;
    }
}

TEST(FileDialog, ChoosingAnotherTypeChangesTheExtensionOfTheNameShown)
{
    QTemporaryDir dir;
    TSaveDialog settings(nullptr);
    settings.Filter = ExportFilter;
    settings.DefaultExt = "svg";
    settings.FileName = dir.filePath("drawing.svg").toStdString();
    platform::detail::FileDialog dialog(nullptr, settings);
    auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
    auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
    ASSERT_TRUE(edit && types);
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QDir(dialog.directory()).canonicalPath(), QDir(dir.path()).canonicalPath()) << "the dialog starts in the drawing's folder";
    EXPECT_EQ(edit->text(), "drawing.svg");
    types->setCurrentIndex(1);
    // Setting the index from code does not emit activated, which Qt keeps for a choice by the
    // user, and the dialog follows that signal. It is therefore emitted by hand.
    emit types->activated(1);
    EXPECT_EQ(edit->text(), "drawing.png");
    types->setCurrentIndex(0);
    emit types->activated(0);
    EXPECT_EQ(edit->text(), "drawing.svg");
}

// "both" exists beside "both.curves", so the exact name must win over the longer one. "saved"
// exists only with its extension, so there the suffix of the chosen type has to be added.
TEST(FileDialog, AnExistingNameTypedWithoutExtensionIsOpenedAsTyped)
{
    QTemporaryDir dir;
    // The files must be on disk, since accept looks for the typed name there and the open dialog
    // takes only existing files.
    for (const char* name : { "negplain", "both", "both.curves", "saved.curves" })
        std::ofstream(dir.filePath(name).toStdString()) << "curve-drawing 1\nend 0\n";
    struct Case {
        const char* Typed;
        const char* Chosen;
    };
    const Case cases[] = {
        { "negplain", "negplain" },
        { "both", "both" },
        { "saved", "saved.curves" },
        { "saved.curves", "saved.curves" },
    };
    for (const Case& k : cases) {
        TOpenDialog settings(nullptr);
        settings.Filter = "Drawings (*.curves)|*.curves|All files|*";
        settings.DefaultExt = "curves";
        // No file "x" is made; the name only puts the dialog in the folder against which the typed
        // names are resolved.
        settings.FileName = dir.filePath("x").toStdString();
        platform::detail::FileDialog dialog(nullptr, settings);
        EXPECT_EQ(Answer(dialog, k.Typed), dir.filePath(k.Chosen).toStdString()) << k.Typed;
    }
}

// With several patterns the first one counts. "*" lacks the "*." start, and "*.*" has a wildcard
// after it, so both give an empty extension and TypeChosen falls back to DefaultExt.
TEST(FileDialog, ExtensionsComeFromAFiltersFirstPattern)
{
    EXPECT_EQ(platform::detail::ExtensionOf("PNG image (*.png)"), "png");
    EXPECT_EQ(platform::detail::ExtensionOf("Images (*.svg *.png)"), "svg");
    EXPECT_EQ(platform::detail::ExtensionOf("All files (*)"), "");
    EXPECT_EQ(platform::detail::ExtensionOf("Any (*.*)"), "");
}

} // namespace
