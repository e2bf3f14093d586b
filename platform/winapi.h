#pragma once

// The window and drawing services the editor stands on: window handles,
// device contexts, regions, world transforms and mouse messages. Handles are
// opaque numbers issued from the layer's own tables; a stale or foreign handle
// is refused (the call fails and GetLastError says why), never dereferenced.

#include <cstddef>
#include <cstdint>
#include <vector>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using LONG = std::int32_t;
using BOOL = int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using COLORREF = DWORD;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Handles are distinct pointer types so that one kind cannot be passed where
// another is expected; their values are table keys, never addresses.
using HWND = struct HWND__*;
using HDC = struct HDC__*;
using HRGN = struct HRGN__*;
using HBITMAP = struct HBITMAP__*;
using HPEN = struct HPEN__*;
using HBRUSH = struct HBRUSH__*;
using HGDIOBJ = void*;

struct TPoint {
    LONG x = 0;
    LONG y = 0;
    constexpr TPoint() = default;
    constexpr TPoint(LONG ax, LONG ay)
        : x(ax)
        , y(ay)
    {
    }
    friend constexpr bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
    LONG Left = 0;
    LONG Top = 0;
    LONG Right = 0;
    LONG Bottom = 0;
    constexpr TRect() = default;
    constexpr TRect(LONG l, LONG t, LONG r, LONG b)
        : Left(l)
        , Top(t)
        , Right(r)
        , Bottom(b)
    {
    }
    constexpr LONG Width() const { return Right - Left; }
    constexpr LONG Height() const { return Bottom - Top; }
    friend constexpr bool operator==(const TRect&, const TRect&) = default;
};

using POINT = TPoint;
using RECT = TRect;

// The coordinate range of points and window positions: every result that
// would leave it stops at its edge. It reaches far beyond any screen, and
// two values inside it add up without overflowing a LONG.
constexpr LONG CoordinateLimit = 1000000000;
constexpr LONG SaturateCoordinate(long long v)
{
    return static_cast<LONG>(v < -CoordinateLimit ? -CoordinateLimit : (v > CoordinateLimit ? CoordinateLimit : v));
}

// The world transform: a point (x, y) maps to
// (x*eM11 + y*eM21 + eDx, x*eM12 + y*eM22 + eDy).
struct XFORM {
    float eM11 = 0;
    float eM12 = 0;
    float eM21 = 0;
    float eM22 = 0;
    float eDx = 0;
    float eDy = 0;
};

// One queued message as the application's message hook sees it.
struct TMsg {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    TPoint pt;
};
using MSG = TMsg;

// Region data, as GetRegionData writes it and ExtCreateRegion reads it: a
// header followed by nCount rectangles (RECT, left-top inclusive, right-bottom
// exclusive), sorted top to bottom, then left to right. dwSize is the size of
// the header, iType is RDH_RECTANGLES, nRgnSize the size of the rectangles in
// bytes and rcBound their bounding box.
struct RGNDATAHEADER {
    DWORD dwSize;
    DWORD iType;
    DWORD nCount;
    DWORD nRgnSize;
    RECT rcBound;
};
struct RGNDATA {
    RGNDATAHEADER rdh;
    char Buffer[1];
};
constexpr DWORD RDH_RECTANGLES = 1;

// Messages: a window's repaint, the keyboard and the mouse.
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;

// Key and button state carried in wParam of a mouse message.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

// Virtual-key codes carried in wParam of a key message. Letters and digits
// are their upper-case ASCII codes.
constexpr WPARAM VK_BACK = 0x08;
constexpr WPARAM VK_TAB = 0x09;
constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_SHIFT = 0x10;
constexpr WPARAM VK_CONTROL = 0x11;
constexpr WPARAM VK_MENU = 0x12;
constexpr WPARAM VK_ESCAPE = 0x1B;
constexpr WPARAM VK_SPACE = 0x20;
constexpr WPARAM VK_PRIOR = 0x21;
constexpr WPARAM VK_NEXT = 0x22;
constexpr WPARAM VK_END = 0x23;
constexpr WPARAM VK_HOME = 0x24;
constexpr WPARAM VK_LEFT = 0x25;
constexpr WPARAM VK_UP = 0x26;
constexpr WPARAM VK_RIGHT = 0x27;
constexpr WPARAM VK_DOWN = 0x28;
constexpr WPARAM VK_INSERT = 0x2D;
constexpr WPARAM VK_DELETE = 0x2E;
constexpr WPARAM VK_F1 = 0x70;
constexpr WPARAM VK_F10 = 0x79;

constexpr LPARAM MAKELPARAM(int lo, int hi)
{
    return static_cast<LPARAM>(static_cast<DWORD>((static_cast<DWORD>(lo) & 0xFFFF) | ((static_cast<DWORD>(hi) & 0xFFFF) << 16)));
}
constexpr int GET_X_LPARAM(LPARAM l) { return static_cast<std::int16_t>(l & 0xFFFF); }
constexpr int GET_Y_LPARAM(LPARAM l) { return static_cast<std::int16_t>((l >> 16) & 0xFFFF); }

// SetWindowPos.
#define HWND_TOP (reinterpret_cast<HWND>(0))
#define HWND_BOTTOM (reinterpret_cast<HWND>(1))
#define HWND_TOPMOST (reinterpret_cast<HWND>(-1))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(-2))
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Region results.
constexpr int ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;

// CombineRgn modes.
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;

// The colour a pixel read returns where there is no pixel.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// Error codes that the layer reports through GetLastError.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_CAN_NOT_COMPLETE = 1003;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_DC_NOT_FOUND = 1425;

DWORD GetLastError();
void SetLastError(DWORD code);

// Windows.
HDC GetWindowDC(HWND wnd);
int ReleaseDC(HWND wnd, HDC dc);
BOOL GetWindowRect(HWND wnd, RECT* rect);
BOOL GetClientRect(HWND wnd, RECT* rect);
BOOL ScreenToClient(HWND wnd, POINT* point);
BOOL ClientToScreen(HWND wnd, POINT* point);
// insertAfter: HWND_TOP, HWND_BOTTOM, HWND_TOPMOST, or a sibling that the
// window then stands directly behind.
BOOL SetWindowPos(HWND wnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
int SetWindowRgn(HWND wnd, HRGN rgn, BOOL redraw);
// The sibling directly below (GW_HWNDNEXT) or above (GW_HWNDPREV) a child
// window, or none.
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_HWNDPREV = 3;
HWND GetWindow(HWND wnd, UINT cmd);
// Copies the window's region into rgn; ERROR when the window has none.
int GetWindowRgn(HWND wnd, HRGN rgn);
BOOL IsWindow(HWND wnd);
BOOL IsWindowVisible(HWND wnd);
BOOL InflateRect(RECT* rect, int dx, int dy);
BOOL OffsetRect(RECT* rect, int dx, int dy);
BOOL PtInRect(const RECT* rect, POINT pt);

// Device contexts.
HDC CreateDC(const char* driver, const char* device, const char* output, const void* initData);
BOOL DeleteDC(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF GetBkColor(HDC dc);
COLORREF GetPixel(HDC dc, int x, int y);

// Memory device contexts: a context that draws on the bitmap selected into
// it, with the same rasteriser as a window's. A new memory context holds no
// bitmap and draws nowhere; its pen is black, solid and one pixel wide.
// DeleteDC frees it; the bitmap, pen and brush are freed by DeleteObject
// once no context holds them. FillRect, LineTo, Arc and PolyBezierTo draw
// on memory contexts only: a window's context is drawn on through a canvas.
HDC CreateCompatibleDC(HDC dc);
// A bitmap of 24-bit colour, black until something is drawn on it.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// Pen styles.
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;
HPEN CreatePen(int style, int width, COLORREF colour);
HBRUSH CreateSolidBrush(COLORREF colour);
// Puts a bitmap or a pen into a memory context and answers the one it
// replaces (null when it held none), or null on failure.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Fills the rectangle (right and bottom exclusive) with the brush's colour.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
BOOL LineTo(HDC dc, int x, int y);
// The arc of the ellipse in the rectangle (x1, y1)-(x2, y2), from the ray
// through (x3, y3) counter-clockwise to the ray through (x4, y4); the pen's
// position stays where it was.
BOOL Arc(HDC dc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
// Cubic Bezier segments from the pen's position, three points each.
BOOL PolyBezierTo(HDC dc, const POINT* points, DWORD count);

// Paths and regions.
BOOL BeginPath(HDC dc);
BOOL EndPath(HDC dc);
HRGN PathToRegion(HDC dc);
HRGN CreateRectRgn(int left, int top, int right, int bottom);
int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode);
DWORD GetRegionData(HRGN rgn, DWORD count, RGNDATA* data);
HRGN ExtCreateRegion(const XFORM* xform, DWORD count, const RGNDATA* data);
int GetRgnBox(HRGN rgn, RECT* rect);
int OffsetRgn(HRGN rgn, int dx, int dy);
BOOL PtInRegion(HRGN rgn, int x, int y);
BOOL DeleteObject(HGDIOBJ object);
BOOL CombineTransform(XFORM* result, const XFORM* first, const XFORM* second);
