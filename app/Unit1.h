#pragma once

// The main window: the drawing panel, the tool panel with its buttons, the
// colour swatch and the coordinate readout.

#include "platform/vcl.h"

#include <functional>
#include <string>

class _Dravel;
class TEditingSession;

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

    // The editing session: files, undo, the keyboard and clipboard commands
    // and recovery, with their actions. It is an addition; the designed
    // members above do not use it.
    TEditingSession* Session = nullptr;
    // Zoom, scroll and fit of the drawing panel (View.cpp), an addition too;
    // the view is not part of the drawing.
    void CreateViewCommands();
    void DestroyViewCommands();
    class TPanelView* View = nullptr;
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
