#pragma once

// The layer's helpers for saving, shared by its file functions.

#include <ctime>
#include <string>

namespace platform::detail {

// The file that a path names once its symbolic links are followed; a path
// that names nothing yet, or a dangling link's target, is the file a write
// creates. Returns 0 or the errno that stops the walk.
int FollowLinks(std::string path, std::string& target);

// The folder of a path ("." for a bare name).
std::string FolderOf(const std::string& path);

// The prefix of this program's temporary files: hidden, and named so that
// anyone who finds one knows where it came from.
inline constexpr const char* TempPrefix = ".curve-editor-save-";

// Removes this program's stale temporary files from folder: its own
// (TempPrefix and six characters), regular, older than this process, and
// not locked by a save under way in another process. Returns how many.
int RemoveStaleTempFiles(const std::string& folder);

// When this process started; temporary files older than it are left from
// an earlier run.
std::time_t ProcessStart();

} // namespace platform::detail
