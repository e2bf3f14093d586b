#pragma once

// Window images made smaller or larger, for previews such as a file
// manager's thumbnails.

#include "winapi.h"

#include <string>

// Saves the window's pixels as a PNG image (atomically), scaled smoothly to
// the largest size that fits in maxWidth x maxHeight with the window's
// proportions kept; a size of 0 leaves the image as it is.
bool SaveWindowImageToFit(HWND window, const std::string& path, int maxWidth, int maxHeight, std::string& error);

// A bitmap of the window services (CreateCompatibleBitmap) as a PNG image,
// what is drawn on it so far; empty when the bitmap does not exist or the
// image cannot be made for want of memory.
std::string BitmapPng(HBITMAP bitmap);
