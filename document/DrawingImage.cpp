#include "document/DrawingImage.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr COLORREF LimeColour = 0x00FF00;

LONG ScaledCoordinate(LONG v, double scale)
{
    if (scale == 1.0)
        return v;
    return SaturateCoordinate(std::llround(static_cast<double>(v) * scale));
}

// Fills one rectangle with a colour; right and bottom exclusive.
void FillWith(HDC dc, const RECT& r, COLORREF colour)
{
    if (HBRUSH brush = CreateSolidBrush(colour)) {
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    }
}

void DrawRecordsOn(HDC dc, const std::vector<TCurveRecord>& curves, double scale)
{
    std::vector<TPoint> p;
    for (const TCurveRecord& r : curves) {
        if (r.Points.empty())
            continue;
        p.assign(r.Points.begin(), r.Points.end());
        for (TPoint& q : p)
            q = TPoint(ScaledCoordinate(q.x, scale), ScaledCoordinate(q.y, scale));
        // As the panel's curve draws itself: the pen goes to the first point,
        // then the line, the arc (which leaves the pen where it is) or the
        // whole segments of the chain.
        MoveToEx(dc, p[0].x, p[0].y, nullptr);
        if (r.Kind == 0 && p.size() >= 2)
            LineTo(dc, p[1].x, p[1].y);
        else if (r.Kind == 1 && p.size() >= 4)
            Arc(dc, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y);
        else if (r.Kind == 2) {
            const std::size_t whole = p.size() - p.size() % 3;
            if (whole > 0)
                PolyBezierTo(dc, p.data(), static_cast<DWORD>(whole));
        }
    }
}

} // namespace

HBITMAP RenderDrawing(const std::vector<TCurveRecord>& curves, const TDrawingLook& look, int Width, int Height, double Scale)
{
    HBITMAP bitmap = CreateCompatibleBitmap(nullptr, Width, Height);
    if (!bitmap)
        return nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HPEN pen = CreatePen(PS_SOLID, std::max(1, static_cast<int>(std::lround(Scale))), LimeColour);
    if (!dc || !pen) {
        if (dc)
            DeleteDC(dc);
        DeleteObject(pen);
        DeleteObject(bitmap);
        return nullptr;
    }
    SelectObject(dc, bitmap);
    // The panel's look, painted as the panel paints it: its colour, then
    // each ring of its edge, top, left, bottom and right in turn.
    FillWith(dc, RECT(0, 0, Width, Height), look.Background);
    LONG i = 0;
    for (const TDrawingLook::TRing& ring : look.Edge) {
        const LONG l = i, t = i, r = Width - i, b = Height - i;
        if (r <= l || b <= t)
            break;
        FillWith(dc, RECT(l, t, r, t + 1), ring.Light);
        FillWith(dc, RECT(l, t, l + 1, b), ring.Light);
        FillWith(dc, RECT(l, b - 1, r, b), ring.Dark);
        FillWith(dc, RECT(r - 1, t, r, b), ring.Dark);
        ++i;
    }
    SelectObject(dc, pen);
    DrawRecordsOn(dc, curves, Scale);
    // The context lets go of the bitmap and the pen as it goes.
    DeleteDC(dc);
    DeleteObject(pen);
    return bitmap;
}
