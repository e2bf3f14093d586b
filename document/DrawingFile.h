#pragma once

// The drawing file: a line-based UTF-8 text with the format name and version
// on its first line, one line per curve, in list order, giving the curve's
// kind and its control points as integers, and a closing line with the
// number of curves. docs/file-format.md describes it.

#include "platform/winapi.h"

#include <string>
#include <string_view>
#include <vector>

// One curve as the file keeps it: what is needed to make it again.
struct TCurveRecord {
    BYTE Kind = 0;
    std::vector<TPoint> Points;
    friend bool operator==(const TCurveRecord&, const TCurveRecord&) = default;
};

namespace DrawingFile {

inline constexpr const char* FormatName = "curve-drawing";
inline constexpr int Version = 1;
// The closing line: this word and the number of curves.
inline constexpr const char* EndWord = "end";
// A file is refused beyond these, so that a damaged or hostile file cannot
// make the editor create windows and bitmaps without end. Ten times the
// largest drawing the editor still drags smoothly: every curve keeps up
// to eighteen windows and a bitmap, so opening that many takes minutes and
// about a gigabyte, and a file with more would only freeze the editor.
inline constexpr int MaxCurves = 10000;
inline constexpr int MaxSegments = 3;
inline constexpr long long MaxCoordinate = 1000000000;
// The longest curve line the writer makes: "bezier", then every coordinate as
// " -1000000000", then the line feed.
inline constexpr std::size_t LongestLine = 6 + 2 * 3 * MaxSegments * 12 + 1;
inline constexpr std::size_t MaxBytes = 4 << 20;
static_assert(MaxBytes >= 64 + MaxCurves * LongestLine, "the largest drawing the writer makes must be readable");

struct TReadResult {
    std::vector<TCurveRecord> Curves;
    // Empty when the text was read; otherwise what is wrong, and the line
    // (counted from 1; 0 when the problem is the file as a whole).
    std::string Problem;
    int Line = 0;
    bool Ok() const { return Problem.empty(); }
};

// Reads a whole file's bytes. Nothing outside the bytes is trusted: every
// field is checked before anything is returned.
TReadResult Read(std::string_view bytes);
std::string Write(const std::vector<TCurveRecord>& curves);

// The word a kind is written as, or null for a kind the file cannot hold.
const char* KindName(BYTE kind);

// What a message may quote of a file's text or of a name: at most
// MaxQuoted characters, the rest cut off and marked with "…", so that no
// message grows with the file. Excerpt keeps the start; ExcerptName keeps
// the end, where a path has its file name. Cuts fall between characters,
// never inside one.
inline constexpr std::size_t MaxQuoted = 60;
std::string Excerpt(std::string_view text);
std::string ExcerptName(std::string_view path);

} // namespace DrawingFile
