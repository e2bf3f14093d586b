#include "editor/uDravel.h"

#include "curve/uCurve.h"

#include <vector>

_Dravel::_Dravel(TPanel* Panel)
    : TWinControl(nullptr)
{
    this->Panel = Panel;
    Panel->DoubleBuffered = true;
    OnPixel = nullptr;
    Curves = new TStringList;
    PanelDC = GetWindowDC(Panel->Handle);
    PanelCanvas = new TCanvas;
    PanelCanvas->Handle = PanelDC;
    Application->OnMessage = TMessageEvent(this, &_Dravel::AppMessage);
    Panel->OnResize = TNotifyEvent(this, &_Dravel::PanelResized);
    HitCurve = -1;
    HitPoint = -1;
    HitHandle = 255;
}

_Dravel::~_Dravel()
{
    // A resize from here on would redraw curves that are going.
    if (Panel->OnResize == TNotifyEvent(this, &_Dravel::PanelResized))
        Panel->OnResize = TNotifyEvent();
    while (Curves->Count > 0)
        DeleteCurve(0);
    delete Curves;
    delete PanelCanvas;
    ReleaseDC(Panel->Handle, PanelDC);
    // No message may reach an editor that is gone.
    if (Application->OnMessage == TMessageEvent(this, &_Dravel::AppMessage))
        Application->OnMessage = nullptr;
}

_Curve* _Dravel::CurveAt(int Index) const { return static_cast<_Curve*>(Curves->Objects[Index]); }

void _Dravel::DeleteCurve(int Index)
{
    _Curve* c = CurveAt(Index);
    ForgetCurveWindows(c);
    if (Index != Curves->Count - 1)
        CurveIndexesKept = false;
    delete c;
    Curves->Delete(Index);
}

void _Dravel::NoteCurveWindows(const _Curve* Curve)
{
    const std::vector<HWND> windows = WindowHandlesOf(*Curve);
    const int points = Curve->PointWindows->Count;
    for (int k = 0; k < static_cast<int>(windows.size()); ++k) {
        TWindowOwner& place = WindowOwners[windows[k]];
        place.Curve = Curve;
        place.Point = k < points ? k : -1;
        place.Handle = static_cast<BYTE>(k < points ? 255 : k - points);
    }
    if (CurveIndexesKept)
        CurveIndexes[Curve] = Curves->Count - 1;
}

void _Dravel::ForgetCurveWindows(const _Curve* Curve)
{
    for (HWND w : WindowHandlesOf(*Curve))
        WindowOwners.erase(w);
    CurveIndexes.erase(Curve);
}

int _Dravel::IndexOfCurve(const _Curve* Curve)
{
    for (int pass = 0; pass < 2; ++pass) {
        if (CurveIndexesKept) {
            auto at = CurveIndexes.find(Curve);
            if (at != CurveIndexes.end() && at->second < Curves->Count && CurveAt(at->second) == Curve)
                return at->second;
            if (pass == 1)
                break;
        }
        CurveIndexes.clear();
        for (int i = 0; i < Curves->Count; ++i)
            CurveIndexes[CurveAt(i)] = i;
        CurveIndexesKept = true;
    }
    return -1;
}

void _Dravel::AddCurve(BYTE Kind)
{
    // Only lines and arcs have a list entry; any other kind would make a
    // curve that nothing holds.
    if (Kind == 0)
        Curves->AddObject("Line0", new _Curve(Panel, static_cast<BYTE>(0)));
    else if (Kind == 1)
        Curves->AddObject("Arc0", new _Curve(Panel, static_cast<BYTE>(1)));
    else
        return;
    NoteCurveWindows(CurveAt(Curves->Count - 1));
    CurveAdded();
}

void _Dravel::AddBezier(int Segments)
{
    Curves->AddObject("Bezier0", new _Curve(Panel, Segments, true));
    NoteCurveWindows(CurveAt(Curves->Count - 1));
    CurveAdded();
}

void _Dravel::DeleteFirstCurve()
{
    if (Curves->Count > 0) {
        CurveDeleting(0);
        DeleteCurve(0);
        // The button may be held (the command run from the keyboard during
        // a drag): a drag on the deleted curve ends, one on a later curve
        // follows it to its new index.
        if (HitCurve == 0)
            ResetHitState();
        else if (HitCurve > 0)
            --HitCurve;
    }
    RedrawAll(Curves);
}

void _Dravel::RedrawAll(TStringList* List)
{
    Panel->Refresh();
    for (int i = 0; i < List->Count; ++i)
        static_cast<_Curve*>(List->Objects[i])->Draw();
}

bool _Dravel::RedrawWithoutMarks()
{
    std::vector<_Curve*> marked;
    for (int i = 0; i < Curves->Count; ++i)
        if (CurveAt(i)->HandlesShown)
            marked.push_back(CurveAt(i));
    if (marked.empty())
        return false;
    for (_Curve* c : marked)
        c->HandlesShown = false;
    // The curves keep their selection whatever happens while they are drawn.
    try {
        RedrawAll(Curves);
    } catch (...) {
        for (_Curve* c : marked)
            c->HandlesShown = true;
        throw;
    }
    for (_Curve* c : marked)
        c->HandlesShown = true;
    return true;
}

void _Dravel::PanelResized(TObject*)
{
    // The panel's surface keeps only what fits both sizes; the curves beyond
    // a smaller size would be gone once it grows again.
    RedrawAll(Curves);
}

int _Dravel::FindPointWindow(HWND Window, int& PointIndex, BYTE& HandleIndex)
{
    PointIndex = -1;
    HandleIndex = 255;
    const auto at = WindowOwners.find(Window);
    if (at == WindowOwners.end())
        return -1;
    const int i = IndexOfCurve(at->second.Curve);
    if (i < 0)
        return -1;
    PointIndex = at->second.Point;
    HandleIndex = at->second.Handle;
    return i;
}

int _Dravel::FindCurveAtPixel(TColor Colour, TPoint Pos)
{
    for (int i = 0; i < Curves->Count; ++i) {
        _Curve* c = CurveAt(i);
        if (c->HitBitmap->Canvas->Pixels[Pos.x][Pos.y] == Colour) {
            c->Snapshot();
            return i;
        }
    }
    return -1;
}

void _Dravel::SetOnPixel(TPixelEvent Handler) { OnPixel = Handler; }
