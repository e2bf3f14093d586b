/*
 * Moves, scales and turns points, and cuts a window to a glyph's outline. Point results are
 * computed in a wider type, then clamped to the coordinate range. For windows, GlyphRegion makes a
 * region, ShapeWindow hands it to TransformRegion, which deletes it and returns a new one, and the
 * window takes that over. RotatePoint and RotationTransform turn opposite ways for the same angle.
 */
#include "geometry/Urgn.h"

#include <cmath>
#include <vector>

long double DegToRad(double degrees)
{
    // The double nearest to pi and the extended value nearest to 1/180.
    const double pi = 3.14159265358979323846;
    return (static_cast<long double>(degrees) * static_cast<long double>(pi)) * (1.0L / 180.0L);
}

LONG CoordinateOf(long double v)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for NaN and
    // for values out of range.
    if (std::isnan(v))
        return 0;
    if (v <= -CoordinateLimit)
        return -CoordinateLimit;
    if (v >= CoordinateLimit)
        return CoordinateLimit;
    return static_cast<LONG>(v);
}

void OffsetPoints(TPoint* points, int count, TPoint delta)
{
    for (int i = 0; i < count; ++i) {
        // Added as long long, since two large LONG values could overflow before the clamp.
        points[i].x = SaturateCoordinate(static_cast<long long>(points[i].x) + delta.x);
        points[i].y = SaturateCoordinate(static_cast<long long>(points[i].y) + delta.y);
    }
}

void ScalePoints(TPoint* points, int count, float sx, float sy)
{
    // An integer times a single-precision factor is exact in extended
    // precision, so truncation is the only rounding.
    for (int i = 0; i < count; ++i) {
        points[i].x = CoordinateOf(static_cast<long double>(points[i].x) * static_cast<long double>(sx));
        points[i].y = CoordinateOf(static_cast<long double>(points[i].y) * static_cast<long double>(sy));
    }
}

TPoint RotatePoint(TPoint point, TPoint centre, double angle)
{
    // Rounded to double, 180 degrees has a sine of about 1.2e-16 instead of 0, which truncation
    // can turn into a whole unit.
    const double t = static_cast<double>(DegToRad(angle));
    const long double c = std::cos(static_cast<long double>(t));
    const long double s = std::sin(static_cast<long double>(t));
    const long double u = static_cast<long double>(static_cast<long long>(point.x) - centre.x);
    const long double v = static_cast<long double>(static_cast<long long>(point.y) - centre.y);
    // With y pointing down, a positive angle turns counterclockwise: (110, 100) about (100, 100)
    // by 90 has u = 10, v = 0 and gives (100, 90).
    const long double x = (c * u + centre.x) + s * v;
    const long double y = (centre.y - s * u) + c * v;
    return TPoint(CoordinateOf(x), CoordinateOf(y));
}

void RotatePoints(TPoint* points, int count, TPoint centre, double angle)
{
    for (int i = 0; i < count; ++i)
        points[i] = RotatePoint(points[i], centre, angle);
}

TPoint FrameOrigin(HWND window)
{
    RECT frame;
    GetWindowRect(window, &frame);
    TPoint corner(frame.Left, frame.Top);
    ScreenToClient(window, &corner);
    return corner;
}

namespace {

// Regions report failure the same way everywhere: the system's text for the
// last error, no caption, an OK button alone.
void ReportRegionFailure() { Application->MessageBox(SysErrorMessage(GetLastError()), "", MB_OK); }

} // namespace

HRGN GlyphRegion(TFont* font, const std::string& text)
{
    auto* canvas = new TCanvas;
    canvas->Font->Assign(font);
    HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    canvas->Handle = dc;
    SetBkMode(dc, TRANSPARENT);
    BeginPath(dc);
    canvas->TextOut(0, 0, text);
    EndPath(dc);
    HRGN region = PathToRegion(dc);
    // Reported before the clean-up calls, which could replace the last error.
    if (!region)
        ReportRegionFailure();
    DeleteDC(dc);
    delete canvas;
    return region;
}

XFORM InitTransform(float m11, float m22, TPoint offset, BYTE mode)
{
    XFORM x;
    x.eM11 = 1.0f;
    x.eM12 = 0.0f;
    x.eM21 = 0.0f;
    x.eM22 = 1.0f;
    x.eDx = static_cast<float>(offset.x);
    x.eDy = static_cast<float>(offset.y);
    // Mode 0 scales and offsets, mode 1 only offsets, and any other mode clears even the offset.
    if (mode == 0) {
        x.eM11 = m11;
        x.eM22 = m22;
    } else if (mode != 1) {
        x = XFORM {};
    }
    return x;
}

HRGN TransformRegion(HRGN region, XFORM transform)
{
    const DWORD size = GetRegionData(region, 0, nullptr);
    // A null region gives size 0; one byte keeps data() on real storage, and ExtCreateRegion then
    // reports the failure.
    std::vector<char> buffer(size > 0 ? size : 1);
    GetRegionData(region, size, reinterpret_cast<RGNDATA*>(buffer.data()));
    DeleteObject(region);
    HRGN result = ExtCreateRegion(&transform, size, reinterpret_cast<const RGNDATA*>(buffer.data()));
    if (!result)
        ReportRegionFailure();
    return result;
}

XFORM RotationTransform(float angle, TPoint centre, TPoint shift)
{
    const float t = static_cast<float>(DegToRad(angle));
    const long double c = std::cos(static_cast<long double>(t));
    const long double s = std::sin(static_cast<long double>(t));
    // The offset carries centre to centre + shift. For 90 degrees, centre (10, 20) and shift (3,
    // -4), dx is 13 - 0 + 20 = 33 and dy is 16 - 0 - 10 = 6.
    const long double dx = (static_cast<long double>(centre.x + shift.x) - centre.x * c) + centre.y * s;
    const long double dy = (static_cast<long double>(centre.y + shift.y) - centre.y * c) - centre.x * s;
    XFORM x;
    x.eM11 = static_cast<float>(c);
    x.eM12 = static_cast<float>(s);
    x.eM21 = static_cast<float>(-s);
    x.eM22 = static_cast<float>(c);
    x.eDx = static_cast<float>(dx);
    x.eDy = static_cast<float>(dy);
    return x;
}

TRect ShapeWindow(HWND window, HRGN region, TPoint centre, float angle, float sx, float sy)
{
    const XFORM r = RotationTransform(angle, TPoint(0, 0), TPoint(0, 0));
    const XFORM s = InitTransform(sx, sy, TPoint(0, 0), 0);
    XFORM t;
    // The first matrix named is applied first: scale, then turn.
    CombineTransform(&t, &s, &r);
    HRGN shaped = TransformRegion(region, t);
    // Without a region the window stays as it was; the empty box tells the
    // caller there is nothing to centre.
    if (!shaped)
        return TRect(0, 0, 0, 0);
    TRect box;
    GetRgnBox(shaped, &box);
    // A window region is measured from the window's own top-left corner.
    OffsetRgn(shaped, -box.Left, -box.Top);
    GetRgnBox(shaped, &box);
    const int width = box.Right - box.Left;
    const int height = box.Bottom - box.Top;
    const int x = static_cast<int>(static_cast<long double>(centre.x) - width * 0.5L);
    const int y = static_cast<int>(static_cast<long double>(centre.y) - height * 0.5L);
    SetWindowPos(window, HWND_TOP, x, y, width, height, SWP_SHOWWINDOW);
    // From here the system owns the region; it must not be used or deleted again.
    SetWindowRgn(window, shaped, TRUE);
    return box;
}
