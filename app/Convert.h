#pragma once

// curve-editor --export OUT FILE: a drawing or an SVG image written as an
// SVG or PNG image without a window on any display.

#include <string>

// Exports In to Out, by Out's extension; a PNG is scaled to fit Width x
// Height when both are given. The drawing is laid out on the main form,
// never shown, on Qt's offscreen platform, so that the PNG holds the
// pixels Ctrl+E saves for the same drawing. Program names argv[0]. On
// failure Problem is one line naming the file, and the result is false.
bool ExportWithoutWindow(const std::string& In, const std::string& Out, int Width, int Height, const char* Program, std::string& Problem);
