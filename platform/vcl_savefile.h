#pragma once

// What a save must know of the file it replaces: whether another program
// changed it since it was read or written, and whether the user may write
// it at all. WriteFileAtomically (vcl_files.h) keeps the file's identity.

#include <cstdint>
#include <string>
#include <string_view>

// A file as it was read or written: where it lives, its size and time, and
// a hash of its contents.
struct TFileStamp {
    bool Known = false;
    std::uint64_t Device = 0, Inode = 0;
    long long Size = 0;
    long long Seconds = 0, Nanoseconds = 0;
    std::uint64_t Hash = 0;
};

// The stamp of the file at path (its links followed) holding contents, as
// read from it or written to it just now.
TFileStamp StampOf(const std::string& path, std::string_view contents);

// True when the file at path is no longer what stamp says: it was replaced,
// or its contents differ. A file with another time but the same contents
// has not changed; one that is gone has nothing left to lose. With no stamp
// known, any file there counts as changed.
bool ChangedOnDisk(const std::string& path, const TFileStamp& stamp);

// True when there is a file at path that its mode does not let the user
// write (for root: one with no write permission for anyone). Replacing it
// needs the user's word first.
bool WriteProtected(const std::string& path);
