#pragma once

// curve-editor --export OUT FILE: a drawing or an SVG image written as an
// SVG or PNG image without a window on any display.

#include "document/DrawingImage.h"

#include <string>
#include <vector>

class TPanel;

// Exports In to Out, by Out's extension; a PNG is made to fit Width x
// Height when both are given, the curves drawn at that scale. No form and
// no window is made: the drawing is rendered from its records on the
// panel's look (ExportPanelLook), so that the PNG holds the pixels Ctrl+E
// saves for the same drawing. On failure Problem is
// one line naming the file, and the result is false.
bool ExportWithoutWindow(const std::string& In, const std::string& Out, int Width, int Height, std::string& Problem);

// The drawing panel as the main form's resource lays it out, which the
// export draws on without making the form: its size and its look.
inline constexpr int ExportPanelWidth = 700;
inline constexpr int ExportPanelHeight = 488;
TDrawingLook ExportPanelLook();
// A live panel's look: its colour and its bevels' rings.
TDrawingLook PanelLook(const TPanel& Panel);

// The curves as a PNG image on the look, Width x Height, or empty when the
// image cannot be made for want of memory.
std::string DrawingPng(const std::vector<TCurveRecord>& Curves, const TDrawingLook& Look, int Width, int Height);
