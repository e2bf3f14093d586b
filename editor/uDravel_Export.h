#pragma once

// The drawing as an SVG image: the panel's grey rectangle and every curve in
// lime, one pixel wide, with the geometry the panel draws.

#include "editor/uDravel_File.h"
#include "platform/vcl.h"

#include <string>
#include <vector>

std::string DrawingToSvg(const std::vector<TCurveRecord>& Curves, int Width, int Height, TColor Background);
