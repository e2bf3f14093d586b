#include "editor/uDravel.h"

#include "curve/uCurve.h"

namespace DravelHook {
bool Started = false;
BYTE DragMode = 0;
int LastX = 0;
int LastY = 0;
int DownX = 0;
int DownY = 0;
} // namespace DravelHook

using namespace DravelHook;

void _Dravel::ResetHitState()
{
    DragMode = 0;
    HitHandle = 255;
    HitCurve = -1;
    HitPoint = -1;
}

void _Dravel::AppMessage(TMsg& Msg, bool&)
{
    if (!Started) {
        Started = true;
        LastX = -11;
        LastY = -9;
    }
    TPoint client = Msg.pt;
    ScreenToClient(Panel->Handle, &client);

    switch (Msg.message) {
    case WM_LBUTTONDOWN:
        // A drag whose release this hook never saw (it went to a dialog)
        // keeps what it did as a step before the new press replaces it.
        NoteGestureEnd();
        HitCurve = FindPointWindow(Msg.hwnd, HitPoint, HitHandle);
        if (HitCurve != -1) {
            _Curve* c = CurveAt(HitCurve);
            c->Snapshot();
            NotePressed(HitCurve);
            DownX = Msg.pt.x;
            DownY = Msg.pt.y;
            if (HitPoint != -1) {
                DragMode = 1;
                c->ShowPointWindows(true);
                c->ShowHandles(false);
            }
            if (HitHandle != 255) {
                DragMode = 2;
                c->ShowPointWindows(false);
                c->ShowHandles(true);
            }
        } else {
            HitCurve = FindCurveAtPixel(clLime, client);
            if (HitCurve != -1) {
                NotePressed(HitCurve);
                _Curve* c = CurveAt(HitCurve);
                DownX = Msg.pt.x;
                DownY = Msg.pt.y;
                DragMode = 3;
                c->ShowPointWindows(true);
                c->ShowHandles(true);
                DragCurve(HitCurve, Msg.pt, TPoint(DownX, DownY));
            }
        }
        break;

    case WM_LBUTTONUP:
        NoteGestureEnd();
        ResetHitState();
        break;

    case WM_LBUTTONDBLCLK:
        for (int i = 0; i < Curves->Count; ++i) {
            CurveAt(i)->ShowPointWindows(false);
            CurveAt(i)->ShowHandles(false);
        }
        RedrawAll(Curves);
        break;

    case WM_MOUSEMOVE:
        if (OnPixel)
            OnPixel(PanelCanvas->Pixels[client.x][client.y], client);
        if (Msg.pt.x == LastX && Msg.pt.y == LastY)
            return;
        if (Msg.wParam != MK_LBUTTON)
            break;
        if (HitCurve == -1)
            break;
        switch (DragMode) {
        case 1:
            DragPoint(HitCurve, HitPoint, Msg.pt);
            break;
        case 2:
            CurveAt(HitCurve)->DragHandle(Msg.hwnd, Msg.pt, TPoint(DownX, DownY));
            RedrawAll(Curves);
            break;
        case 3:
            DragCurve(HitCurve, Msg.pt, TPoint(DownX, DownY));
            break;
        default:
            break;
        }
        break;

    case WM_PAINT:
        break;

    default:
        break;
    }
    LastX = Msg.pt.x;
    LastY = Msg.pt.y;
}
