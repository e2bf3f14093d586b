/*
 * Makes and manages the small windows that stand on a curve's points, and takes the snapshot that
 * a handle drag works from. CreatePointWindows enters each new window in PointWindows, then
 * PlacePointWindow finds it again by its key, shapes it and fills in its GlyphBox. CentreOnPoint
 * measures with that box, so a window has to be placed before it can be centred.
 */
#include "curve/uCurve.h"

#include "geometry/Urgn.h"
#include "handles/uPointerForm.h"

#include <cstdint>

int NextPointTag = 0;

// Halves in whole numbers: a glyph box 25 wide on x 100 puts the left edge at 100 - 12 = 88.
void CentreOnPoint(TPointerForm* Window, TPoint P)
{
    // Formed in 64 bits: a point may lie anywhere in a LONG.
    Window->Left = SaturateCoordinate(static_cast<long long>(P.x) - (Window->GlyphBox.Right - Window->GlyphBox.Left) / 2);
    Window->Top = SaturateCoordinate(static_cast<long long>(P.y) - (Window->GlyphBox.Bottom - Window->GlyphBox.Top) / 2);
}

void _Curve::CreatePointWindows(int n)
{
    // With n = 6 the fifth window goes in at entry 1 and the sixth at entry 2, so the tags,
    // counted from the first, read 0, 4, 5, 1, 2, 3.
    for (int k = 0; k < n; ++k) {
        auto* w = new TPointerForm(Panel);
        const std::string key = std::to_string(reinterpret_cast<std::uintptr_t>(static_cast<HWND>(w->Handle)));
        w->Tag = NextPointTag;
        ++NextPointTag;
        // Windows after the fourth go in before the last three entries, so
        // that entry i is always the window of point i.
        if (PointWindows->Count > 3)
            PointWindows->InsertObject(PointWindows->Count - 3, key, w);
        else
            PointWindows->AddObject(key, w);
        PlacePointWindow(key);
    }
}

// Clears PointsShown even when the key is unknown. The glyph depends on the entry's index, so the
// window must already be in the list.
void _Curve::PlacePointWindow(const std::string& Key)
{
    PointsShown = false;
    const TPoint origin = FrameOrigin(Panel->Handle);
    const int i = PointWindows->IndexOf(Key);
    if (i < 0)
        return;
    auto* w = static_cast<TPointerForm*>(PointWindows->Objects[i]);
    w->Parent = Panel;
    w->Width = 100;
    w->Height = 100;
    w->Color = clRed;
    w->BorderStyle = bsNone;
    w->Cursor = crHandPoint;
    w->Visible = PointsShown;
    w->BringToFront();
    w->FormStyle = fsStayOnTop;
    w->Font->Name = "微軟正黑體";
    w->Font->Size = 14;
    HRGN region = GlyphRegion(w->Font, i == 0 ? "■" : "◆");
    const TRect box = ShapeWindow(w->Handle, region, origin, 0.0f, 1.0f, 1.0f);
    w->Left = box.Right - box.Left;
    w->Top = box.Bottom - box.Top;
    w->GlyphBox = box;
}

void _Curve::ShowPointWindows(bool Show)
{
    for (int i = 0; i < PointWindows->Count; ++i) {
        auto* w = static_cast<TPointerForm*>(PointWindows->Objects[i]);
        w->Visible = Show;
        w->BringToFront();
        w->Refresh();
    }
    PointsShown = Show;
}

// Has to run before a drag: DragHandle starts each step from the saved points, box and handle
// places, so rounding does not pile up from step to step.
void _Curve::Snapshot()
{
    for (int i = 0; i < PointWindows->Count; ++i) {
        auto* w = static_cast<TPointerForm*>(PointWindows->Objects[i]);
        w->SavedLeft = w->Left;
        w->SavedTop = w->Top;
        w->SavedVisible = w->Visible;
    }
    for (TPointerForm* h : Handles) {
        h->SavedLeft = h->Left;
        h->SavedTop = h->Top;
        h->SavedVisible = h->Visible;
    }
    SavedBox = Box;
    for (int i = 0; i < 4; ++i)
        SavedQuad[i] = Quad[i];
    SavedActiveHandle = ActiveHandle;
    SavedPointsShown = PointsShown;
    SavedHandlesShown = HandlesShown;
    for (int i = 0; i < PointCount; ++i)
        SavedPoints[i] = Points[i];
}

TPointerForm* _Curve::PointWindow(int i) { return static_cast<TPointerForm*>(PointWindows->Objects[i]); }

int _Curve::PointIndexOf(HWND Window)
{
    for (int i = 0; i < PointWindows->Count; ++i)
        if (static_cast<TPointerForm*>(PointWindows->Objects[i])->Handle == Window)
            return i;
    return -1;
}
