#pragma once

// Point and angle arithmetic, and windows cut to the outline of a glyph.
// Floating-point work is done in extended precision; every conversion to an
// integer truncates toward zero.

#include "platform/vcl.h"
#include "platform/winapi.h"

#include <string>

long double DegToRad(double degrees);
// An extended-precision result as a coordinate: held inside the coordinate
// range, then truncated toward zero; NaN becomes 0.
LONG CoordinateOf(long double v);
void OffsetPoints(TPoint* points, int count, TPoint delta);
void ScalePoints(TPoint* points, int count, float sx, float sy);
TPoint RotatePoint(TPoint point, TPoint centre, double angle);
void RotatePoints(TPoint* points, int count, TPoint centre, double angle);

// Where a window's outer top-left corner lies in its own client
// coordinates: (0, 0) for a window without a border.
TPoint FrameOrigin(HWND window);

// The outline of text in a font as a region; the caller owns it. None (and a
// message box) when the outline cannot be made.
HRGN GlyphRegion(TFont* font, const std::string& text);
XFORM InitTransform(float m11, float m22, TPoint offset, BYTE mode);
// Always deletes the region it is given; the caller owns the result.
HRGN TransformRegion(HRGN region, XFORM transform);
XFORM RotationTransform(float angle, TPoint centre, TPoint shift);
// Scales and turns the region, sizes the window to it and centres the window
// on centre; the window takes the region over. Returns the glyph box.
TRect ShapeWindow(HWND window, HRGN region, TPoint centre, float angle, float sx, float sy);
