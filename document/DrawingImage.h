#pragma once

// The drawing rendered without any window: the curve records drawn on a
// memory bitmap through the window services, with the pen and the calls the
// panel's curves draw with, so that the pixels are the panel's own.

#include "document/DrawingFile.h"
#include "platform/winapi.h"

#include <vector>

// What the drawing is drawn on: the panel's colour and its edge, rings one
// pixel wide from the outside in, each light on the top and left sides and
// dark on the bottom and right ones, as the panel paints its bevels.
struct TDrawingLook {
    COLORREF Background = 0;
    struct TRing {
        COLORREF Light = 0;
        COLORREF Dark = 0;
        friend bool operator==(const TRing&, const TRing&) = default;
    };
    std::vector<TRing> Edge;
    friend bool operator==(const TDrawingLook&, const TDrawingLook&) = default;
};

// A Width x Height bitmap of the look with the curves drawn on it in list
// order with the panel's pen: lime, solid, one pixel wide, each kind through
// the call the panel's curve uses. With a Scale other than 1 every
// coordinate is multiplied by it first (rounded, staying within the
// coordinate range) and the pen is Scale pixels wide, but never less than
// one, so that a thumbnail shows its lines. Null when the bitmap cannot be
// made (GetLastError says why); the caller frees it with DeleteObject.
HBITMAP RenderDrawing(const std::vector<TCurveRecord>& curves, const TDrawingLook& look, int Width, int Height, double Scale = 1.0);
