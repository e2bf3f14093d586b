#pragma once

// The drawing as an SVG image: the panel's grey rectangle and every curve in
// lime, one pixel wide, with the geometry the panel draws.

#include "document/DrawingFile.h"

#include <string>
#include <vector>

// Background is a plain RGB colour (0x00BBGGRR); system colours are resolved
// by the caller, so that the writer needs no window system.
std::string DrawingToSvg(const std::vector<TCurveRecord>& Curves, int Width, int Height, COLORREF Background);
