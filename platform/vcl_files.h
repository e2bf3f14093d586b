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

// Saves data as the file at path, which stays the file it was: a link
// keeps pointing at it, and it keeps its mode and owner. Where that is
// safe, data goes to a new file in the same folder (named
// ".curve-editor-save-XXXXXX"), is flushed to disk and renamed over path;
// such files left by an earlier run are removed first. A file with other
// hard links, one the user does not own, or one in a folder the user may
// not write to is written in place instead, after a copy of its old
// contents has been kept and checked in the state folder. On failure the
// old file is as it was, and error says why, in the system's words and
// with the cause behind them.
bool WriteFileAtomically(const std::string& path, const std::string& data, std::string& error);

// Saves the window's pixels, as they are now, as a PNG image (atomically).
bool SaveWindowImage(HWND window, const std::string& path, std::string& error);
