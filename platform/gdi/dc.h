#pragma once

// Device contexts and regions as the layer keeps them behind their handles,
// and the image a context draws on. Only the layer's sources include this.

#include "raster/raster.h"
#include "vcl.h"
#include "winapi.h"

#include <QFont>
#include <QPainterPath>
#include <QPoint>
#include <QRegion>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace platform::detail {

struct DCObject {
    enum Kind { Window, Display, Bitmap } kind = Display;
    HWND wnd = nullptr;
    TBitmap::Impl* bitmap = nullptr;
    // A memory context's own: it is deleted with DeleteDC, and draws with
    // the pen and on the bitmap selected into it (handles of GdiObjects).
    bool memory = false;
    PenParams pen { 0xFF000000u, psSolid, 1, pmCopy };
    HGDIOBJ selectedBitmap = nullptr;
    HGDIOBJ selectedPen = nullptr;
    int bkMode = OPAQUE;
    COLORREF bkColour = 0xFFFFFF; // white, as every new context starts
    QPoint pos;
    int dashPhase = 0;
    bool inPath = false;
    bool pathReady = false;
    QPainterPath path;
    // While the path holds one text and nothing else: what its outline
    // depends on, and the path's length right after the text went in.
    QString pathGlyph;
    int pathGlyphElements = -1;
    // A text whose outline is already kept waits here instead of being laid
    // out into the path; it goes in only if anything else follows it.
    struct PendingText {
        QFont font;
        QString text;
        QPointF baseline;
    };
    std::optional<PendingText> pathText;
    // The last Bezier chain flattened here, with the numbers it
    // came from: a curve redrawn unchanged is not flattened again.
    std::vector<int> bezierKey;
    std::shared_ptr<const FlatPath> bezierFlat;
};

// A bitmap, pen or brush made through the window services; a bitmap's
// pixels are kept as a TBitmap's are.
struct GdiObject {
    enum Kind { Bitmap, Pen, Brush } kind = Pen;
    std::unique_ptr<TBitmap::Impl> bitmap;
    PenParams pen { 0xFF000000u, psSolid, 1, pmCopy };
    QRgb brush = 0xFF000000u;
    // The memory contexts that hold it; it is not freed while any does.
    int selections = 0;
};

struct RegionObject {
    QRegion region;
    HWND owner = nullptr; // set once a window has taken the region over
};

// Where a device context draws: an image and the position of its top-left
// pixel in the context's coordinates. A window's surface covers the whole
// window; a bitmap keeps only the part that has been drawn on, and is made
// to cover `need` first. Null image for the display, or when nothing of
// `need` lies on the bitmap.
struct Target {
    QImage* image = nullptr;
    QPoint origin;
};
// How a caller uses the target: drawing on it, reading its pixels, or only
// asking for its extent.
enum class Access { Write, Read, Bounds };
// Finds the image a context draws on; the display and a bitmap are answered
// here, a window through its surface.
Target TargetFor(DCObject& dc, const QRect& need, Access access = Access::Write);
// Marks a drawn area (in the context's coordinates) for repainting.
void TargetChanged(DCObject& dc, const QRect& area);
// The colour of a pixel, CLR_INVALID where there is none.
COLORREF PixelOf(DCObject& dc, int x, int y);

// A window's surface belongs to window/, above this folder: a context of a
// window reaches it through these calls, which window/ registers when it
// makes the first such context. Until then a window's context draws nowhere
// and keeps nothing.
struct WindowSurfaceCalls {
    // The window's surface, brought up to date, as TargetFor answers.
    Target (*target)(DCObject& dc, const QRect& need, Access access);
    // An area of the window's surface was drawn on.
    void (*changed)(DCObject& dc, const QRect& area);
    // A window's surface keeps its one-pixel lines and arcs. Each records a
    // line on the surface, or draws it and keeps it in the list when the
    // surface is not recording; false when the caller must draw it plainly.
    bool (*recordStroke)(DCObject& dc, const std::shared_ptr<const FlatPath>& path, const PenParams& pen, bool continueFromPen);
    bool (*recordArc)(DCObject& dc, const std::array<int, 8>& arc, const PenParams& pen);
};
void RegisterWindowSurfaces(const WindowSurfaceCalls* calls);
extern const WindowSurfaceCalls* RegisteredSurfaces;

inline bool RecordStroke(DCObject& dc, const std::shared_ptr<const FlatPath>& path, const PenParams& pen, bool continueFromPen)
{
    return RegisteredSurfaces && RegisteredSurfaces->recordStroke(dc, path, pen, continueFromPen);
}
inline bool RecordArc(DCObject& dc, const std::array<int, 8>& arc, const PenParams& pen)
{
    return RegisteredSurfaces && RegisteredSurfaces->recordArc(dc, arc, pen);
}

} // namespace platform::detail
