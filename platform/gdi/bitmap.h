#pragma once

// A bitmap's pixels and the wide lines waiting to be drawn on them
// (gdi/canvas.cpp). Only the layer's sources include this.

#include "gdi/dc.h"
#include "vcl.h"

#include <QImage>
#include <QRect>

#include <array>
#include <memory>
#include <vector>

namespace platform::detail {

// A line drawn on a bitmap that has not been rasterised yet.
struct PendingStroke {
    std::shared_ptr<const FlatPath> path;
    PenParams pen;
    bool continueFromPen = false;
    int phase = 0;
    // An arc call instead of a line: its rectangle and rays, and no path.
    bool isArc = false;
    std::array<int, 8> arc {};
};

} // namespace platform::detail

struct TBitmap::Impl {
    int width = 0;
    int height = 0;
    // Only the part drawn on since the bitmap was last cleared to one colour
    // is stored; every other pixel is the background. A hit bitmap the size
    // of the panel then costs about the size of its curve.
    QRect area;
    QImage image; // covers area
    QImage spare; // a buffer kept from before the last clear
    QRgb background = 0xFF000000u;
    HDC dc = nullptr;

    // Wide lines drawn since the last rasterisation, and the box they may
    // touch: most bitmaps are drawn on far more often than they are read.
    std::vector<platform::detail::PendingStroke> pending;
    QRect pendingBox;
    // What the stored part holds when it holds nothing but these strokes
    // drawn on the background; kept across a clear together with the
    // pixels, so that the same drawing after the clear costs nothing.
    std::vector<platform::detail::PendingStroke> recipe;
    bool exact = true;
    std::vector<platform::detail::PendingStroke> keptRecipe;
    QImage keptImage;
    QRect keptArea;
    QRgb keptBackground = 0;
    bool rasterising = false;

    void Record(platform::detail::PendingStroke stroke);
    // Draws what is pending; every read and every other drawing comes
    // after it.
    void Rasterise();

    QRect Bounds() const { return QRect(0, 0, width, height); }
    // Makes the stored part cover need, clipped to the bitmap; false when
    // nothing of need lies on it.
    bool Cover(const QRect& need);
    void Clear(QRgb colour);
    void Resize(int w, int h);
    QRgb Pixel(int x, int y);
    // Every pixel, what is pending drawn first; null when memory runs out.
    QImage Whole();
    // One pixel as it will be once what is pending is drawn, worked out
    // without drawing it: a hit test reads one pixel of every curve's
    // bitmap, and drawing them all would hold a panel-sized image each.
    QRgb PendingPixel(int x, int y);
    // Pixels worked out so since the last stroke was recorded: a caller
    // that reads many is better served by drawing them all once.
    int pendingReads = 0;
};
