#include "editor/uDravel.h"

#include "curve/uCurve.h"
#include "geometry/Urgn.h"
#include "handles/uPointerForm.h"

void _Dravel::DragCurve(int CurveIndex, TPoint Current, TPoint Down)
{
    if (CurveIndex == -1)
        return;
    // Screen positions may lie anywhere in a LONG; the sums saturate at the
    // edge of the coordinate range.
    const long long dx = static_cast<long long>(Current.x) - Down.x;
    const long long dy = static_cast<long long>(Current.y) - Down.y;
    _Curve* c = CurveAt(CurveIndex);
    // Every step starts again from the snapshot of the button-down.
    for (int i = 0; i < c->PointCount; ++i) {
        TPointerForm* w = c->PointWindow(i);
        w->Left = SaturateCoordinate(w->SavedLeft + dx);
        w->Top = SaturateCoordinate(w->SavedTop + dy);
        const TPoint p = c->GetSavedPoint(i);
        c->SetPoint(i, TPoint(SaturateCoordinate(p.x + dx), SaturateCoordinate(p.y + dy)));
    }
    RedrawAll(Curves);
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
    c->SetPoint(PointIndex, TPoint(SaturateCoordinate(px - offset.x), SaturateCoordinate(py - offset.y)));
    RedrawAll(Curves);
}
