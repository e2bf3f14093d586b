#pragma once

// Recovery copies: while a drawing has unsaved changes, a copy of it is
// kept in the program's folder under $XDG_STATE_HOME (by default
// ~/.local/state/curve-editor), so that a signal, a lost display, a kill
// or a power cut costs at most the time since the last copy. Each session
// has one copy of its own, locked while the session runs, beside the name
// of the drawing it belongs to and what the session knew of that file.

#include "vcl_savefile.h"

#include <string>
#include <vector>

struct TRecoveryCopy {
    std::string Path; // the copy, a drawing file
    std::string Source; // the drawing it is a copy of; empty when untitled
    long long Time = 0; // when it was written, in seconds since 1970
    // The file as the session last read or wrote it, so that a save of the
    // recovered drawing asks only when another program changed it since;
    // unknown for copies of earlier versions.
    TFileStamp Stamp;
    // True when Source is an image the drawing was made from, which a save
    // never writes over.
    bool Imported = false;
};

// The folder, whether or not it exists yet.
std::string RecoveryFolder();

// Writes this session's copy atomically, with the name of the drawing it
// belongs to (made absolute, so that a start in another folder finds it),
// the file's stamp and whether it was imported; the folder is made on
// first use. On failure error says why.
bool WriteRecoveryCopy(
    const std::string& data, const std::string& source, const TFileStamp& stamp, bool imported, std::string& path, std::string& error);
// Removes this session's copy, if it wrote one.
void RemoveOwnRecoveryCopy();
// True when this session has a copy on disk.
bool HasOwnRecoveryCopy();

// Copies left by sessions that are no longer running, newest first.
std::vector<TRecoveryCopy> LeftRecoveryCopies();
void RemoveRecoveryCopy(const TRecoveryCopy& copy);
