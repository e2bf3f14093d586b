#pragma once

// Files: whole-file reads with a size limit, writes that replace a file
// only once the new contents are safely on disk, and window images.

#include <functional>
#include <string>

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// True only when no file of any kind is there; a FIFO, a device or a
// folder that cannot be searched is not nothing.
bool NothingAt(const std::string& path);
// The name without its folder.
std::string ExtractFileName(const std::string& path);
std::string ExtractFileExt(const std::string& path);

// Reads the whole file; refuses one larger than maxBytes. On failure error
// says why, in the system's words.
bool ReadWholeFile(const std::string& path, std::size_t maxBytes, std::string& data, std::string& error);

// Writes data to a new file in the same folder, flushes it to disk and
// renames it over path. On failure the old file is untouched, the new one
// removed, and error says why.
bool WriteFileAtomically(const std::string& path, const std::string& data, std::string& error);

// Saves the window's pixels, as they are now, as a PNG image (atomically).
bool SaveWindowImage(HWND window, const std::string& path, std::string& error);
