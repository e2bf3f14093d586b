/*
 * Turns mouse positions during a drag into new curve coordinates. A whole curve moves by the
 * distance from the press, counted from the positions saved in its snapshot, so that snapshot must
 * exist before the first step. A single point goes straight to the mouse position, and both kinds
 * of drag end by redrawing all the curves.
 */
#include "editor/uDravel.h"

#include "curve/uCurve.h"
#include "geometry/Urgn.h"
#include "handles/uPointerForm.h"

void _Dravel::DragCurve(int CurveIndex, TPoint Current, TPoint Down)
{
    if (CurveIndex == -1)
        return;
    // Widened before subtracting, because the difference of two LONG values may not fit in a LONG.
    OffsetFromSnapshot(CurveIndex, static_cast<long long>(Current.x) - Down.x, static_cast<long long>(Current.y) - Down.y);
    RedrawAll(Curves);
}

void _Dravel::OffsetFromSnapshot(int CurveIndex, long long dx, long long dy)
{
    // Screen positions may lie anywhere in a LONG; the sums saturate at the
    // edge of the coordinate range.
    _Curve* c = CurveAt(CurveIndex);
    // Every step starts again from the snapshot of the button-down.
    for (int i = 0; i < c->PointCount; ++i) {
        TPointerForm* w = c->PointWindow(i);
        w->Left = SaturateCoordinate(w->SavedLeft + dx);
        w->Top = SaturateCoordinate(w->SavedTop + dy);
        const TPoint p = c->GetSavedPoint(i);
        c->SetPoint(i, TPoint(SaturateCoordinate(p.x + dx), SaturateCoordinate(p.y + dy)));
    }
}

void _Dravel::DragPoint(int CurveIndex, int PointIndex, TPoint Pos)
{
    if (PointIndex == -1)
        return;
    _Curve* c = CurveAt(CurveIndex);
    const TPoint offset = FrameOrigin(Panel->Handle);
    TPoint client = Pos;
    ScreenToClient(Panel->Handle, &client);
    const long long px = SaturateCoordinate(static_cast<long long>(client.x) + offset.x);
    const long long py = SaturateCoordinate(static_cast<long long>(client.y) + offset.y);
    CentreOnPoint(c->PointWindow(PointIndex), TPoint(static_cast<LONG>(px), static_cast<LONG>(py)));
    // The window is placed with the offset, the point without it: client x 100 and offset 40
    // centre the window on 140 and store 100.
    c->SetPoint(PointIndex, TPoint(SaturateCoordinate(px - offset.x), SaturateCoordinate(py - offset.y)));
    RedrawAll(Curves);
}
