#include "editor/uDravel.h"

#include "curve/uCurve.h"
#include "geometry/Urgn.h"
#include "handles/uPointerForm.h"

void _Dravel::DragCurve(int CurveIndex, TPoint Current, TPoint Down)
{
    if (CurveIndex == -1)
        return;
    const int dx = Current.x - Down.x;
    const int dy = Current.y - Down.y;
    _Curve* c = CurveAt(CurveIndex);
    // Every step starts again from the snapshot of the button-down.
    for (int i = 0; i < c->PointCount; ++i) {
        TPointerForm* w = c->PointWindow(i);
        w->Left = w->SavedLeft + dx;
        w->Top = w->SavedTop + dy;
        const TPoint p = c->GetSavedPoint(i);
        c->SetPoint(i, TPoint(p.x + dx, p.y + dy));
    }
    RedrawAll(Curves);
}

void _Dravel::DragPoint(int CurveIndex, int PointIndex, TPoint Pos)
{
    if (PointIndex == -1)
        return;
    _Curve* c = CurveAt(CurveIndex);
    const TPoint offset = FrameOrigin(Panel->Handle);
    TPoint p = Pos;
    ScreenToClient(Panel->Handle, &p);
    p.x += offset.x;
    p.y += offset.y;
    TPointerForm* w = c->PointWindow(PointIndex);
    w->Left = p.x - (w->GlyphBox.Right - w->GlyphBox.Left) / 2;
    w->Top = p.y - (w->GlyphBox.Bottom - w->GlyphBox.Top) / 2;
    p.x -= offset.x;
    p.y -= offset.y;
    c->SetPoint(PointIndex, p);
    RedrawAll(Curves);
}
