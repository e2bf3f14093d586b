#pragma once

// The main window: the drawing panel, the tool panel with its buttons, the
// colour swatch and the coordinate readout.

#include "platform/vcl.h"

#include <chrono>
#include <functional>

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
    // True when the drawing differs from the one last opened or saved.
    bool Modified() const;
    void FormCloseQuery(TObject* Sender, bool& CanClose);

    // The drawing's file; empty while none is in use.
    std::string FileName;
    unsigned SavedState = 0;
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
    // where, or an empty string.
    std::string KeepForRecovery();
    void AutosaveTick();
    void OfferRecovery();
    bool RecoverFrom(const std::string& Copy, const std::string& Source);

private:
    bool KeepingWork = false;
    struct {
        unsigned Interval = 0;
        // The undo state the copy on disk holds, and when it was written
        // (or the session started).
        unsigned State = UnknownState;
        std::chrono::steady_clock::time_point Since;
    } Autosave;
    bool WriteRecovery(std::string& Path);

    void DrawingChanged(TObject* Sender);
    void UpdateTitle();
    bool AskToSave(const std::string& Question, bool& Proceed);
    // OpenFile's work, which may run out of memory half way.
    bool ReadDrawing(const std::string& Path);
    // Runs a file dialog; true when a name was chosen.
    bool Ask(TCommonDialog& Dialog);
    void Report(const std::string& Text);
    void ActionExecute(TObject* Sender);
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
