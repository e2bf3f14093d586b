#include "curve/uCurve.h"

#include "geometry/Urgn.h"
#include "handles/uPointerForm.h"

namespace {

struct HandleKind {
    const char* Glyph;
    float Turn; // degrees, clockwise on the screen
    TCursor Cursor;
    int OffsetX; // initial centre, right of the origin
};

// The look of each handle, numbered as HandleEdges; each arrow points
// outward.
const HandleKind Kinds[9] = {
    { "◤", 45.0f, crSizeNS, 20 },
    { "◢", 45.0f, crSizeNS, 40 },
    { "◢", -225.0f, crSizeWE, 60 },
    { "◢", -45.0f, crSizeWE, 80 },
    { "◤", 0.0f, crSizeNWSE, 100 },
    { "◥", 0.0f, crSizeNESW, 140 },
    { "◣", 0.0f, crSizeNESW, 160 },
    { "◢", 0.0f, crSizeNWSE, 120 },
    { "⊙", 0.0f, crSizeAll, 180 },
};

} // namespace

const THandleEdges HandleEdges[9] = {
    { 0, -1 },
    { 0, 1 },
    { -1, 0 },
    { 1, 0 },
    { -1, -1 },
    { 1, -1 },
    { -1, 1 },
    { 1, 1 },
    { 0, 0 },
};

void _Curve::CreateHandles()
{
    TPoint origin = FrameOrigin(Panel->Handle);
    // Out of sight above the panel until the first layout.
    origin.x += 100;
    origin.y += -200;
    ActiveHandle = 255;
    HandlesShown = false;
    Margin = 15;
    for (int i = 0; i < 9; ++i) {
        auto* h = new TPointerForm(Panel);
        h->Parent = Panel;
        h->Width = 100;
        h->Height = 100;
        h->BorderStyle = bsNone;
        h->Color = clBlack;
        h->Visible = HandlesShown;
        h->FormStyle = fsStayOnTop;
        h->Font->Name = "微軟正黑體";
        h->Font->Size = 24;
        Handles[i] = h;
        h->Cursor = Kinds[i].Cursor;
        HRGN region = GlyphRegion(h->Font, Kinds[i].Glyph);
        h->GlyphBox = ShapeWindow(h->Handle, region, TPoint(origin.x + Kinds[i].OffsetX, origin.y), Kinds[i].Turn, 0.7f, 0.7f);
        h->Hide();
    }
}

void _Curve::ShowHandles(bool Value)
{
    for (TPointerForm* h : Handles) {
        h->Visible = Value;
        h->Refresh();
    }
    HandlesShown = Value;
}

int _Curve::HandleIndexOf(HWND Wnd)
{
    for (int i = 0; i < 9; ++i)
        if (Handles[i] && Handles[i]->Handle == Wnd)
            return i;
    return -1;
}

void _Curve::LayoutHandles()
{
    if (!HandlesShown)
        return;
    const int left = Box.Left, top = Box.Top, right = Box.Right, bottom = Box.Bottom;
    const int midX = left + (right - left) / 2;
    const int midY = top + (bottom - top) / 2;
    auto on = [](int edge, int low, int mid, int high) { return edge < 0 ? low : (edge > 0 ? high : mid); };
    for (int i = 0; i < 9; ++i) {
        TPointerForm* h = Handles[i];
        // The top-left corner sits exactly on the point: the drags read the
        // box's edges back from the handles' saved places.
        h->Left = on(HandleEdges[i].X, left, midX, right);
        h->Top = on(HandleEdges[i].Y, top, midY, bottom);
        SetWindowPos(h->Handle, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
        h->Visible = true;
        h->Refresh();
    }
}
