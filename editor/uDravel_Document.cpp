#include "editor/uDravel.h"

#include "curve/uCurve.h"
#include "handles/uPointerForm.h"

TCurveRecord _Dravel::RecordOf(int Index) const
{
    const _Curve* c = CurveAt(Index);
    TCurveRecord r;
    r.Kind = c->Kind;
    r.Points.assign(c->Points, c->Points + c->PointCount);
    return r;
}

std::vector<TCurveRecord> _Dravel::Records() const
{
    std::vector<TCurveRecord> out;
    for (int i = 0; i < Curves->Count; ++i)
        out.push_back(RecordOf(i));
    return out;
}

void _Dravel::SetCurvePoints(int Index, const std::vector<TPoint>& Points)
{
    _Curve* c = CurveAt(Index);
    for (int i = 0; i < c->PointCount && i < static_cast<int>(Points.size()); ++i) {
        // Each window is centred on its point the way a handle drag does it.
        TPointerForm* w = c->PointWindow(i);
        w->Left = Points[i].x - (w->GlyphBox.Right - w->GlyphBox.Left) / 2;
        w->Top = Points[i].y - (w->GlyphBox.Bottom - w->GlyphBox.Top) / 2;
        c->SetPoint(i, Points[i]);
    }
}

void _Dravel::SetCurveFrame(int Index, const TCurveFrame& Frame)
{
    _Curve* c = CurveAt(Index);
    c->Box = Frame.Box;
    for (int i = 0; i < 4; ++i)
        c->Quad[i] = Frame.Quad[i];
    c->ActiveHandle = Frame.ActiveHandle;
    c->LayoutHandles();
}

void _Dravel::InsertCurve(int Index, const TCurveRecord& Record)
{
    if (Record.Kind == 2)
        AddBezier(static_cast<int>(Record.Points.size()) / 3);
    else
        AddCurve(Record.Kind);
    const int last = Curves->Count - 1;
    if (Index < last) {
        const std::string name = Curves->Strings[last];
        TObject* curve = Curves->Objects[last];
        Curves->Delete(last);
        Curves->InsertObject(Index, name, curve);
    }
    SetCurvePoints(Index, Record.Points);
}

void _Dravel::LoadRecords(const std::vector<TCurveRecord>& Records)
{
    // A drag on a curve that is about to go ends here.
    ResetHitState();
    History.Replaying = true;
    while (Curves->Count > 0) {
        delete CurveAt(0);
        Curves->Delete(0);
    }
    for (const TCurveRecord& r : Records)
        InsertCurve(Curves->Count, r);
    History.Replaying = false;
    History.Clear();
    RedrawAll(Curves);
    Changed();
}

void _Dravel::Changed()
{
    if (OnChange)
        OnChange(this);
}
