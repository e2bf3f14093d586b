#pragma once

// The desktop's clipboard: one piece of data offered in several renderings,
// each under its MIME type, so that every program takes the one it reads.

#include <cstddef>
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

// How a read of the clipboard ended.
enum class TClipboardRead {
    Answered, // what was offered of the types asked for is in Items
    NoAnswer, // the program holding the clipboard did not answer in time
    Cancelled, // the user cancelled the wait, or a termination signal came
};
// How long a paste waits for the program that holds the clipboard.
constexpr int ClipboardPatienceMs = 2000;
// Reads the renderings of the types in Mimes that the clipboard offers, in
// that order, asking it once for the types it has. Another program's
// clipboard is waited for at most ClipboardPatienceMs in all, as a long job
// (vcl_progress.h): the windows repaint and answer the window manager, the
// user's input waits, and Cancel or a termination signal ends the wait. A
// rendering longer than MaxBytes is cut after MaxBytes + 1 bytes, enough to
// tell that it is too long.
TClipboardRead ReadClipboardItems(const std::vector<std::string>& Mimes, std::size_t MaxBytes, std::vector<TClipboardItem>& Items);
// The bitmap's pixels, as they are now, as a PNG image; empty when they
// cannot be encoded.
std::string BitmapToPng(TBitmap& Bitmap);
