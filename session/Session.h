#pragma once

// The editing session around the designed editor: the drawing's file and
// whether it is saved, the keyboard commands and the clipboard, and keeping
// unsaved work for recovery. The main form makes one and holds it; a user
// who never presses a command's key gets the designed program.

#include "platform/vcl.h"
#include "platform/vcl_savefile.h"

#include "document/DrawingFile.h"
#include "session/History.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class _Dravel;
class TLongJob;

class TEditingSession {
public:
    // The commands' actions are components of Form, so that their keys work
    // wherever the form's focus is; Panel is the drawing panel that Editor
    // draws on.
    TEditingSession(TForm* Form, TPanel* Panel, _Dravel* Editor);
    ~TEditingSession();
    TEditingSession(const TEditingSession&) = delete;
    TEditingSession& operator=(const TEditingSession&) = delete;

    // Files, export and undo from the keyboard (Commands.cpp). None of it
    // shows or changes anything until a command is used.
    // Opens Path at start-up; a Path that does not exist starts an empty
    // drawing that will be saved under that name.
    void OpenAtStart(const std::string& Path);
    bool OpenFile(const std::string& Path);
    bool SaveFile(const std::string& Path);
    bool ExportFile(const std::string& Path);
    // The keyboard commands; each returns whether it did its work.
    bool OpenCommand();
    bool SaveCommand();
    bool SaveAsCommand();
    bool ExportCommand();
    bool UndoCommand();
    bool RedoCommand();
    // Editing from the keyboard and the clipboard (Keys.cpp).
    bool DeleteCommand();
    bool EscapeCommand();
    bool MoveCommand(int dx, int dy);
    bool SelectAllCommand();
    bool HelpCommand();
    bool CopyCommand();
    bool CutCommand();
    bool PasteCommand();
    // Clipboard text that is not the program's own but looks like SVG is
    // handed to this importer, which fills Curves or says in Problem why it
    // cannot. The session sets it to the SVG reader; tests put their own.
    std::function<bool(const std::string& Text, std::vector<TCurveRecord>& Curves, std::string& Problem)> PasteSvgImporter;
    // What the last SVG pasted held that the editor could not take.
    std::string PasteLeftOut;
    // The program's own clipboard rendering: the drawing file's text.
    static constexpr const char* ClipboardMime = "application/x-curve-drawing";
    // How many times the clipboard's drawing was pasted since it was
    // copied; each paste lies 10 pixels further from the copied curves.
    std::string PastedText;
    int PasteCount = 0;
    TAction* EditActions[12] = {};

    // Undo and redo, one step per gesture or command that changed the
    // drawing (History.cpp). Refused while a drag is under way.
    TUndoHistory History;
    bool Undo();
    bool Redo();
    // Called whenever the drawing changed through a recorded step, an undo,
    // a redo or a load.
    TNotifyEvent OnChange;

    // The editing commands (Editing.cpp). A curve is selected while its
    // handles show. Each command that changes the drawing is one undo step;
    // with nothing to work on, or during a drag, a command does nothing,
    // records nothing and returns false.
    std::vector<int> Selected() const;
    std::vector<TCurveRecord> SelectedRecords() const;
    bool DeleteSelected();
    // Moves the selected curves as a drag of each would; a run of moves of
    // the same selection, with no other step between, is one step.
    bool MoveSelected(int dx, int dy);
    // Hides every point window and handle, as a double click does.
    bool HideAllWindows();
    // Shows every curve's handles.
    bool SelectAll();
    // Adds the curves at the end of the list and selects only them. With a
    // job, each curve made is a step of it, and a job cancelled before the
    // last takes away the curves made and returns false.
    bool AddRecords(const std::vector<TCurveRecord>& Records, TLongJob* Job = nullptr);

    // A drawing put in the place of the one in use (Document.cpp): every
    // curve deleted, then each made by the editor's own commands with its
    // points set and its point windows centred on them. Loading clears the
    // undo history. With a job, each curve made is a step of it; a job
    // cancelled before the last, or running out of memory while making
    // them, leaves the drawing, its windows and its history as they were
    // (false, or the exception).
    bool LoadRecords(const std::vector<TCurveRecord>& Records, TLongJob* Job = nullptr);

    // True when the drawing differs from the one last opened or saved.
    bool Modified() const;
    void FormCloseQuery(TObject* Sender, bool& CanClose);

    // The drawing's file; empty while none is in use.
    std::string FileName;
    // True while FileName is an SVG image the drawing was read from, which
    // a save never writes over.
    bool Imported = false;
    unsigned SavedState = 0;
    // The file as this window last read or wrote it, so that a save does
    // not silently overwrite what another program wrote since.
    TFileStamp OnDisk;
    // No state of the undo history is ever this one.
    static constexpr unsigned UnknownState = ~0u;
    std::string DesignedCaption;
    TAction* Actions[7] = {};

    // Keeping unsaved work through every way out (Recovery.cpp): the offer
    // of what an earlier session left, the copy for recovery kept on a
    // timer and on a signal or a lost display, all started by WinMain.
    void StartKeepingWork();
    void StopKeepingWork();
    // Writes the copy now when the drawing has unsaved changes; returns
    // where, or an empty string and, when no copy could be written, the
    // folder and the cause in Problem.
    std::string KeepForRecovery(std::string* Problem = nullptr);
    void AutosaveTick();
    void OfferRecovery();
    // Stamp and WasImported are what the session that wrote the copy knew
    // of Source.
    bool RecoverFrom(const std::string& Copy, const std::string& Source, const TFileStamp& Stamp = {}, bool WasImported = false);

    // The title: the file's name, the unsaved mark and the zoom when it
    // is not 100 %.
    void UpdateTitle();
    // The panel's view, which the form makes; the title names its zoom, an
    // opened image may be fitted and a PNG export is saved at home.
    class TPanelView* View = nullptr;

private:
    TForm* Form;
    TPanel* Panel;
    _Dravel* Editor;

    void CreateCommands();
    void CreateEditingCommands();

    // Records what the editor's gestures and buttons changed.
    void CurveChanged(int Index, const TCurveState* Before, const TCurveState* After);
    void Changed();
    // The run of arrow moves the newest step holds: the history's state
    // after it, the curves it moved and how they were before it.
    struct TMoveRun {
        unsigned State = 0;
        std::vector<int> Curves;
        std::vector<TCurveState> Before;
    } MoveRun;

    bool KeepingWork = false;
    struct {
        unsigned Interval = 0;
        // The undo state the copy on disk holds, and when it was written
        // (or the session started).
        unsigned State = UnknownState;
        std::chrono::steady_clock::time_point Since;
        // True once the user was told that no copy can be written.
        bool Told = false;
    } Autosave;
    bool WriteRecovery(std::string& Path, std::string& Problem);

    void DrawingChanged(TObject* Sender);
    bool AskToSave(const std::string& Question, bool& Proceed);
    // OpenFile's work, which may run out of memory half way.
    bool ReadDrawing(const std::string& Path);
    // Runs a file dialog; true when a name was chosen.
    bool Ask(TCommonDialog& Dialog);
    void Report(const std::string& Text);
    void ActionExecute(TObject* Sender);
    void EditExecute(TObject* Sender);
};

// A file name's extension with its dot, in lower case: the export's type is
// told by it, whatever the case it was typed in.
std::string ExportType(const std::string& Path);
