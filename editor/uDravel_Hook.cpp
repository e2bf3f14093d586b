/*
 * Turns the application's mouse messages into drags of a point, a handle or a whole curve. The
 * press works out what was hit and keeps it, with the press position and the drag mode, as state
 * that later moves read to steer the drag. The release ends the gesture and then clears that
 * state.
 */
#include "editor/uDravel.h"

#include "curve/uCurve.h"

void _Dravel::ResetHitState()
{
    Hook.DragMode = dmNothing;
    // 255 means no handle, as -1 means no curve or point; the press compares against exactly these
    // values.
    HitHandle = 255;
    HitCurve = -1;
    HitPoint = -1;
}

void _Dravel::AppMessage(TMsg& Msg, bool&)
{
    if (!Hook.Started) {
        Hook.Started = true;
        Hook.LastX = -11;
        Hook.LastY = -9;
    }
    TPoint client = Msg.pt;
    ScreenToClient(Panel->Handle, &client);

    switch (Msg.message) {
    case WM_LBUTTONDOWN:
        // A drag whose release this hook never saw (it went to a dialog)
        // keeps what it did as a step before the new press replaces it.
        GestureEnded();
        HitCurve = FindPointWindow(Msg.hwnd, HitPoint, HitHandle);
        if (HitCurve != -1) {
            _Curve* c = CurveAt(HitCurve);
            c->Snapshot();
            SnapshotPile(HitCurve);
            Hook.DownX = Msg.pt.x;
            Hook.DownY = Msg.pt.y;
            if (HitPoint != -1) {
                Hook.DragMode = dmPoint;
                c->ShowPointWindows(true);
                c->ShowHandles(false);
            }
            if (HitHandle != 255) {
                Hook.DragMode = dmHandle;
                c->ShowPointWindows(false);
                c->ShowHandles(true);
            }
        } else {
            // No point or handle window took the press, so a curve is looked for by its lime
            // pixels, in the panel's client coordinates.
            HitCurve = FindCurveAtPixel(clLime, client);
            if (HitCurve != -1) {
                SnapshotPile(HitCurve);
                _Curve* c = CurveAt(HitCurve);
                Hook.DownX = Msg.pt.x;
                Hook.DownY = Msg.pt.y;
                Hook.DragMode = dmCurve;
                c->ShowPointWindows(true);
                c->ShowHandles(true);
                DragCurve(HitCurve, Msg.pt, TPoint(Hook.DownX, Hook.DownY));
            }
        }
        break;

    case WM_LBUTTONUP:
        GestureEnded();
        // Comes after the gesture has ended, because it wipes the mode and the hit indices that
        // describe it.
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
        // Every message that gets past the switch stores its position below, so a move that
        // reports the same place again does no drag work.
        if (Msg.pt.x == Hook.LastX && Msg.pt.y == Hook.LastY)
            return;
        // The whole value is compared: with Shift held as well it is 5, not 1, and nothing is
        // dragged.
        if (Msg.wParam != MK_LBUTTON)
            break;
        if (HitCurve == -1)
            break;
        switch (Hook.DragMode) {
        case dmPoint:
            DragPoint(HitCurve, HitPoint, Msg.pt);
            break;
        case dmHandle:
            CurveAt(HitCurve)->DragHandle(Msg.hwnd, Msg.pt, TPoint(Hook.DownX, Hook.DownY));
            RedrawAll(Curves);
            break;
        case dmCurve:
            DragCurve(HitCurve, Msg.pt, TPoint(Hook.DownX, Hook.DownY));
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
    Hook.LastX = Msg.pt.x;
    Hook.LastY = Msg.pt.y;
}
