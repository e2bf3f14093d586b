#pragma once

// The main window: the drawing panel, the tool panel with its buttons, the
// colour swatch and the coordinate readout.

#include "platform/vcl.h"
#include "platform/vcl_savefile.h"

#include "document/DrawingFile.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class _Dravel;

class TForm1 : public TForm {
public:
    TStaticText* StaticText1 = nullptr;
    TPanel* Panel2 = nullptr;
    TShape* Shape1 = nullptr;
    TPanel* Panel1 = nullptr;
    TPanel* Panel3 = nullptr;
    TButton* Button1 = nullptr;
    TButton* Button2 = nullptr;
    TButton* Button3 = nullptr;
    TButton* Button4 = nullptr;
    TButton* Button5 = nullptr;

    void FormDestroy(TObject* Sender);
    void Button1Click(TObject* Sender);
    void Button4Click(TObject* Sender);
    void ShowPixel(TColor Colour, TPoint Pos);

    explicit TForm1(TComponent* Owner);

    // Files, export and undo from the keyboard (Unit1_Commands.cpp). None of
    // it shows or changes anything until a command is used.
    void CreateCommands();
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
    // Editing from the keyboard and the clipboard (Unit1_Keys.cpp).
    void CreateEditingCommands();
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
    // cannot. The form sets it to the SVG reader; tests put their own.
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

    // Zoom, scroll and fit of the drawing panel (View.cpp), made with the
    // commands; the view is not part of the drawing.
    void CreateViewCommands();
    void DestroyViewCommands();
    class TPanelView* View = nullptr;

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

    // Keeping unsaved work through every way out (Unit1_Recovery.cpp): the
    // offer of what an earlier session left, the copy for recovery kept on
    // a timer and on a signal or a lost display, all started by WinMain.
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

private:
    friend class TPanelView;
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
    void UpdateTitle();
    bool AskToSave(const std::string& Question, bool& Proceed);
    // OpenFile's work, which may run out of memory half way.
    bool ReadDrawing(const std::string& Path);
    // Runs a file dialog; true when a name was chosen.
    bool Ask(TCommonDialog& Dialog);
    void Report(const std::string& Text);
    void ActionExecute(TObject* Sender);
    void EditExecute(TObject* Sender);
};

extern TForm1* Form1;
extern _Dravel* Editor;

// The process entry's work: start-up inside one exception guard, the
// message loop, and 0, or 1 after a failed start.
int WinMain();
// Runs the start-up steps: an exception of the class library that escapes
// them is shown, any other is shown as one with an empty message, and
// running out of memory is reported as such; 0 when none escaped, 1
// (ExitStartFailed) when one did.
int Guarded(const std::function<void()>& Steps);

// A drawing named on the command line, opened once the main form exists.
extern std::string StartFile;
