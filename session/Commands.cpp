#include "session/Session.h"

#include "app/View.h"

#include "document/DrawingFile.h"
#include "document/SvgReader.h"
#include "document/SvgWriter.h"
#include "editor/uDravel.h"
#include "platform/vcl_choice.h"
#include "platform/vcl_progress.h"
#include "platform/vcl_session.h"

#include <algorithm>
#include <cctype>
#include <new>

namespace {

const char* const DrawingFilter = "Drawings (*.curves)|*.curves|All files|*";
const char* const DrawingExt = "curves";
const char* const OpenFilter = "Drawings and SVG images (*.curves *.svg *.svgz)|*.curves;*.svg;*.svgz|Drawings (*.curves)|*.curves|SVG "
                               "images (*.svg *.svgz)|*.svg;*.svgz|All files|*";

enum TCommand { cmOpen, cmSave, cmSaveAs, cmExport, cmUndo, cmRedo, cmRedoAlt };

struct TCommandKey {
    TCommand Command;
    const char* Name;
    TShortCut Keys;
};
const TCommandKey CommandKeys[] = {
    { cmOpen, "OpenAction", ShortCut('O', scCtrl) },
    { cmSave, "SaveAction", ShortCut('S', scCtrl) },
    { cmSaveAs, "SaveAsAction", ShortCut('S', scCtrl | scShift) },
    { cmExport, "ExportAction", ShortCut('E', scCtrl) },
    { cmUndo, "UndoAction", ShortCut('Z', scCtrl) },
    { cmRedo, "RedoAction", ShortCut('Z', scCtrl | scShift) },
    { cmRedoAlt, "RedoAltAction", ShortCut('Y', scCtrl) },
};

// A file's name as messages quote it: its end, where the name is, and no
// more than a short line's worth.
std::string Quoted(const std::string& path) { return "\"" + DrawingFile::ExcerptName(path) + "\""; }

// The name with its extension, if any, replaced by ext.
std::string WithExtension(const std::string& path, const std::string& ext)
{
    return path.substr(0, path.size() - ExtractFileExt(path).size()) + ext;
}

} // namespace

std::string ExportType(const std::string& Path)
{
    std::string ext = ExtractFileExt(Path);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

TEditingSession::TEditingSession(TForm* Form, TPanel* Panel, _Dravel* Editor)
    : Form(Form)
    , Panel(Panel)
    , Editor(Editor)
{
    CreateCommands();
    CreateEditingCommands();
}

TEditingSession::~TEditingSession() { StopKeepingWork(); }

void TEditingSession::CreateCommands()
{
    DesignedCaption = Form->Caption;
    for (const TCommandKey& k : CommandKeys) {
        auto* action = new TAction(Form);
        action->Name = k.Name;
        action->Tag = k.Command;
        action->OnExecute = MakeMethod(this, &TEditingSession::ActionExecute);
        action->ShortCut = k.Keys;
        Actions[k.Command] = action;
    }
    OnChange = MakeMethod(this, &TEditingSession::DrawingChanged);
    Editor->OnCurveChange = MakeMethod(this, &TEditingSession::CurveChanged);
    Form->OnCloseQuery = MakeMethod(this, &TEditingSession::FormCloseQuery);
}

void TEditingSession::ActionExecute(TObject* Sender)
{
    auto* action = dynamic_cast<TAction*>(Sender);
    if (!action)
        return;
    switch (action->Tag) {
    case cmOpen:
        OpenCommand();
        break;
    case cmSave:
        SaveCommand();
        break;
    case cmSaveAs:
        SaveAsCommand();
        break;
    case cmExport:
        ExportCommand();
        break;
    case cmUndo:
        UndoCommand();
        break;
    case cmRedo:
    case cmRedoAlt:
        RedoCommand();
        break;
    default:
        break;
    }
}

bool TEditingSession::Modified() const
{
    return SavedState == UnknownState || History.State() != SavedState || Editor->GestureChangedDrawing();
}

void TEditingSession::DrawingChanged(TObject*) { UpdateTitle(); }

void TEditingSession::UpdateTitle()
{
    // Without a file the title stays the one the form was designed with;
    // a zoom other than 100 % follows it.
    const std::string zoom = View ? View->ZoomText() : std::string();
    if (FileName.empty() && zoom.empty() && Form->GetCaption() == DesignedCaption)
        return;
    Form->Caption = (FileName.empty() ? std::string() : ExtractFileName(FileName) + (Modified() ? "*" : "") + " - ") + DesignedCaption
        + (zoom.empty() ? "" : " (" + zoom + ")");
}

void TEditingSession::Report(const std::string& Text)
{
    Editor->EndGesture();
    Application->MessageBox(Text, Application->Title, MB_OK | MB_ICONSTOP);
}

bool TEditingSession::Ask(TCommonDialog& Dialog)
{
    // A drag under way ends here: the dialog takes the release.
    Editor->EndGesture();
    return Dialog.Execute();
}

bool TEditingSession::AskToSave(const std::string& Question, bool& Proceed)
{
    Proceed = true;
    if (!Modified())
        return true;
    Editor->EndGesture();
    switch (ChooseButton(Question, Application->Title, { "&Save", "&Discard", "&Cancel" })) {
    case 0:
        Proceed = SaveCommand();
        break;
    case 1:
        break;
    default:
        Proceed = false;
        break;
    }
    return Proceed;
}

void TEditingSession::FormCloseQuery(TObject*, bool& CanClose)
{
    // A drawing without changes closes as it always did; one with changes,
    // with a file or without, is not lost without a question.
    if (!Modified())
        return;
    // A failure while asking or saving (out of memory) keeps the window.
    CanClose = false;
    bool proceed = true;
    const std::string drawing = FileName.empty() ? "the drawing" : "\"" + ExtractFileName(FileName) + "\"";
    AskToSave("Save the changes to " + drawing + " before closing?", proceed);
    CanClose = proceed;
}

bool TEditingSession::OpenFile(const std::string& Path)
{
    // Running out of memory anywhere in opening leaves the drawing in use
    // as it was: what was read is freed first, then the old drawing is made
    // again in its place.
    std::vector<TCurveRecord> before;
    const bool wasModified = Modified();
    try {
        before = Editor->Records();
        return ReadDrawing(Path);
    } catch (const std::bad_alloc&) {
    }
    const char* const kept = "Out of memory: the drawing could not be opened. The drawing in use is as it was.";
    try {
        // Out of memory before the drawing was touched: nothing to undo,
        // and its undo history stays.
        if (Editor->Records() == before) {
            ReportOutOfMemory(kept);
            return false;
        }
        LoadRecords(before);
        SavedState = wasModified ? UnknownState : History.State();
        UpdateTitle();
        ReportOutOfMemory(kept);
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory("Out of memory: the drawing could not be opened, nor the one in use made again.");
    }
    return false;
}

bool TEditingSession::ReadDrawing(const std::string& Path)
{
    std::string data, error;
    if (!ReadWholeFile(Path, DrawingFile::MaxBytes, data, error)) {
        Report("Cannot open " + Quoted(Path) + ": " + error + ".");
        return false;
    }
    // An SVG image is read into a drawing of its own; the drawing format
    // is told by its first line, whatever the name.
    std::string skipped;
    bool svg = false;
    const DrawingFile::TReadResult r = SvgFile::ReadDrawingOrSvg(data, skipped, svg);
    if (!r.Ok()) {
        Report("Cannot open " + Quoted(Path) + ": " + (r.Line > 0 ? "line " + std::to_string(r.Line) + ": " : std::string()) + r.Problem
            + ".");
        return false;
    }
    // Making thousands of curves takes a while: the pointer says so, and
    // past a second a dialog offers to cancel, which leaves the drawing in
    // use as it was.
    {
        TLongJob job("Opening", "Opening " + Quoted(Path) + "\u2026", static_cast<long long>(r.Curves.size()));
        if (!LoadRecords(r.Curves, &job))
            return false;
    }
    FileName = Path;
    OnDisk = StampOf(Path, data);
    // An image is never written over: the drawing made from it is unsaved
    // until it has a drawing file of its own.
    Imported = svg;
    SavedState = svg ? UnknownState : History.State();
    if (View)
        View->Opened(svg);
    UpdateTitle();
    if (!skipped.empty()) {
        Editor->EndGesture();
        Application->MessageBox("Opened \"" + ExtractFileName(Path) + "\". " + skipped, Application->Title, MB_OK | MB_ICONWARNING);
    }
    return true;
}

bool TEditingSession::SaveFile(const std::string& Path)
{
    if (Imported && Path == FileName) {
        Report("Cannot save \"" + Path + "\": it is the SVG image the drawing was made from; save the drawing under a .curves name.");
        return false;
    }
    const std::vector<TCurveRecord> curves = Editor->Records();
    const std::string text = DrawingFile::Write(curves);
    // A drawing the reader would refuse (a point dragged beyond the range a
    // file holds) is not written at all.
    const DrawingFile::TReadResult check = DrawingFile::Read(text);
    if (!check.Ok() || check.Curves != curves) {
        Report("Cannot save " + Quoted(Path) + ": curve " + std::to_string(std::max(check.Line - 1, 1)) + ": " + check.Problem + ".");
        return false;
    }
    if (Path == FileName && ChangedOnDisk(Path, OnDisk)) {
        Editor->EndGesture();
        const int answer = AskChoice(Quoted(Path)
                + " has been changed by another program since it was opened or saved here. Overwrite it with "
                  "this drawing, or save this drawing under another name?",
            Application->Title, { "Overwrite", "Save As\u2026", "Cancel" }, 2);
        if (answer == 1)
            return SaveAsCommand();
        if (answer != 0)
            return false;
    }
    if (WriteProtected(Path)) {
        Editor->EndGesture();
        if (AskChoice(Quoted(Path) + " is read-only. Replace it with this drawing anyway?", Application->Title, { "Replace", "Cancel" }, 1)
            != 0)
            return false;
    }
    std::string error;
    if (!WriteFileAtomically(Path, text, error)) {
        Report("Cannot save " + Quoted(Path) + ": " + error + ". The file on disk was not changed.");
        return false;
    }
    FileName = Path;
    OnDisk = StampOf(Path, text);
    Imported = false;
    // Saved in the middle of a drag, the file holds a state that no undo
    // step names; the drawing reads as changed until it is saved again.
    SavedState = Editor->GestureChangedDrawing() ? UnknownState : History.State();
    UpdateTitle();
    return true;
}

bool TEditingSession::ExportFile(const std::string& Path)
{
    const std::string ext = ExportType(Path);
    std::string error;
    bool ok;
    if (ext == ".svg")
        ok = WriteFileAtomically(Path,
            DrawingToSvg(Editor->Records(), Panel->ClientWidth, Panel->ClientHeight, static_cast<COLORREF>(ColorToRGB(Panel->Color))),
            error);
    else if (ext == ".png") {
        // The image shows the drawing, as --export does: the frames of the
        // selected curves are taken off the panel while it is saved and
        // put back after, before the screen shows either; a zoomed or
        // scrolled panel is saved as at home.
        const TViewAtHome home(View);
        const bool marks = Editor->RedrawWithoutMarks();
        try {
            ok = SaveWindowImage(Panel->Handle, Path, error);
        } catch (...) {
            if (marks)
                Editor->RedrawAll(Editor->Curves);
            throw;
        }
        if (marks)
            Editor->RedrawAll(Editor->Curves);
    } else {
        ok = false;
        error = "the name must end in .svg or .png";
    }
    if (!ok)
        Report("Cannot export " + Quoted(Path) + ": " + error + ".");
    return ok;
}

void TEditingSession::OpenAtStart(const std::string& Path)
{
    // Whatever is there, a drawing or not, is opened or refused with a
    // message; only a name that is free starts a new drawing.
    if (!NothingAt(Path)) {
        // Showing the window lays the panel out and repaints it, which would
        // wipe a drawing drawn before; so the window comes first.
        Form->Show();
        Application->ProcessMessages();
        OpenFile(Path);
        return;
    }
    FileName = Path;
    OnDisk = {};
    SavedState = History.State();
    UpdateTitle();
}

bool TEditingSession::OpenCommand()
{
    bool proceed = true;
    const std::string drawing = FileName.empty() ? "the drawing" : Quoted(ExtractFileName(FileName));
    if (!AskToSave("Save the changes to " + drawing + " before opening another?", proceed))
        return false;
    TOpenDialog dialog(nullptr);
    dialog.Title = "Open drawing";
    dialog.Filter = OpenFilter;
    dialog.DefaultExt = DrawingExt;
    if (!Ask(dialog))
        return false;
    return OpenFile(dialog.FileName);
}

bool TEditingSession::SaveCommand()
{
    if (FileName.empty() || Imported)
        return SaveAsCommand();
    return SaveFile(FileName);
}

bool TEditingSession::SaveAsCommand()
{
    TSaveDialog dialog(nullptr);
    dialog.Title = "Save drawing";
    dialog.Filter = DrawingFilter;
    dialog.DefaultExt = DrawingExt;
    dialog.FileName = Imported ? FileName.substr(0, FileName.size() - ExtractFileExt(FileName).size()) + "." + DrawingExt : FileName;
    if (!Ask(dialog))
        return false;
    return SaveFile(dialog.FileName);
}

bool TEditingSession::ExportCommand()
{
    TSaveDialog dialog(nullptr);
    dialog.Title = "Export drawing";
    dialog.Filter = "SVG image (*.svg)|*.svg|PNG image (*.png)|*.png";
    dialog.DefaultExt = "svg";
    // As Save As does, the dialog starts in the drawing's folder with its
    // name, here with the extension of the type shown first.
    if (!FileName.empty())
        dialog.FileName = WithExtension(FileName, ".svg");
    if (!Ask(dialog))
        return false;
    return ExportFile(dialog.FileName);
}

bool TEditingSession::UndoCommand() { return Undo(); }
bool TEditingSession::RedoCommand() { return Redo(); }
