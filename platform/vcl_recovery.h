#pragma once

// Recovery copies: while a drawing has unsaved changes, a copy of it is
// kept in the program's folder under $XDG_STATE_HOME (by default
// ~/.local/state/curve-editor), so that a signal, a lost display, a kill
// or a power cut costs at most the time since the last copy. Each session
// has one copy of its own, locked while the session runs, beside the name
// of the drawing it belongs to.

#include <string>
#include <vector>

struct TRecoveryCopy {
    std::string Path;   // the copy, a drawing file
    std::string Source; // the drawing it is a copy of; empty when untitled
    long long Time = 0; // when it was written, in seconds since 1970
};

// The folder, whether or not it exists yet.
std::string RecoveryFolder();

// Writes this session's copy atomically, with the name of the drawing it
// belongs to; the folder is made on first use. On failure error says why.
bool WriteRecoveryCopy(const std::string& data, const std::string& source, std::string& path, std::string& error);
// Removes this session's copy, if it wrote one.
void RemoveOwnRecoveryCopy();
// True when this session has a copy on disk.
bool HasOwnRecoveryCopy();

// Copies left by sessions that are no longer running, newest first. A copy
// of a drawing that was saved after the copy was written is out of date:
// it is removed, not listed.
std::vector<TRecoveryCopy> LeftRecoveryCopies();
void RemoveRecoveryCopy(const TRecoveryCopy& copy);
