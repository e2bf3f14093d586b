#pragma once

// The desktop's clipboard: one piece of data offered in several renderings,
// each under its MIME type, so that every program takes the one it reads.

#include <string>
#include <vector>

class TBitmap;

struct TClipboardItem {
    std::string Mime;
    std::string Bytes;
};

// Puts the renderings on the clipboard in place of whatever was there.
void SetClipboardItems(const std::vector<TClipboardItem>& Items);
// The clipboard's rendering under Mime; false when it offers none.
bool GetClipboardItem(const std::string& Mime, std::string& Bytes);
// The bitmap's pixels, as they are now, as a PNG image; empty when they
// cannot be encoded.
std::string BitmapToPng(TBitmap& Bitmap);
