#pragma once

// The main window: the drawing panel, the tool panel with its buttons, the
// colour swatch and the coordinate readout.

#include "platform/vcl.h"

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
};

extern TForm1* Form1;
extern _Dravel* Editor;

// The process entry's work: start-up inside one exception guard, the
// message loop, and 0.
int WinMain();
