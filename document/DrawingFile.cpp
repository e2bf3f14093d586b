#include "document/DrawingFile.h"

#include <charconv>
#include <limits>

namespace DrawingFile {

namespace {

    struct TKindInfo {
        BYTE Kind;
        const char* Name;
    };
    constexpr TKindInfo Kinds[] = { { 0, "line" }, { 1, "arc" }, { 2, "bezier" } };

    bool ValidPointCount(BYTE kind, std::size_t n)
    {
        switch (kind) {
        case 0:
            return n == 2;
        case 1:
            return n == 4;
        default:
            return n >= 3 && n % 3 == 0 && n / 3 <= static_cast<std::size_t>(MaxSegments);
        }
    }

    std::string ExpectedPoints(BYTE kind)
    {
        switch (kind) {
        case 0:
            return "2";
        case 1:
            return "4";
        default:
            return "3, 6 or 9";
        }
    }

    // "an arc", "a bezier", "a line": the kinds are English words.
    std::string Article(std::string_view kind)
    {
        return !kind.empty() && std::string_view("aeiou").find(kind[0]) != std::string_view::npos ? "an " : "a ";
    }

    // Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
    // Gives the offset of the first byte that breaks it, or npos.
    std::size_t FirstNonUtf8(std::string_view s)
    {
        std::size_t i = 0;
        while (i < s.size()) {
            const auto c = static_cast<unsigned char>(s[i]);
            int extra;
            unsigned min;
            unsigned code;
            if (c < 0x80) {
                ++i;
                continue;
            } else if ((c & 0xE0) == 0xC0) {
                extra = 1, min = 0x80, code = c & 0x1F;
            } else if ((c & 0xF0) == 0xE0) {
                extra = 2, min = 0x800, code = c & 0x0F;
            } else if ((c & 0xF8) == 0xF0) {
                extra = 3, min = 0x10000, code = c & 0x07;
            } else {
                return i;
            }
            if (s.size() - i <= static_cast<std::size_t>(extra))
                return i;
            for (int k = 1; k <= extra; ++k) {
                const auto d = static_cast<unsigned char>(s[i + k]);
                if ((d & 0xC0) != 0x80)
                    return i;
                code = (code << 6) | (d & 0x3F);
            }
            if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return i;
            i += extra + 1;
        }
        return std::string_view::npos;
    }

    std::vector<std::string_view> Fields(std::string_view line)
    {
        std::vector<std::string_view> out;
        std::size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && line[i] == ' ')
                ++i;
            std::size_t j = i;
            while (j < line.size() && line[j] != ' ')
                ++j;
            if (j > i)
                out.push_back(line.substr(i, j - i));
            i = j;
        }
        return out;
    }

    // A decimal integer with an optional minus sign and nothing else. One too
    // long for 64 bits is still an integer, only a very large one: it reads as
    // the end of the range on its side, which every limit then refuses.
    bool ParseInteger(std::string_view text, long long& value)
    {
        const bool negative = !text.empty() && text.front() == '-';
        const std::string_view digits = text.substr(negative ? 1 : 0);
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec == std::errc::result_out_of_range)
            value = negative ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
        else if (ec != std::errc() || end != text.data() + text.size())
            return false;
        return true;
    }

    // The number of bytes of the first count characters of a UTF-8 text (a
    // byte that does not start a character counts as one of its own).
    std::size_t CharacterBytes(std::string_view s, std::size_t count)
    {
        std::size_t i = 0;
        for (std::size_t n = 0; n < count && i < s.size(); ++n) {
            ++i;
            while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
                ++i;
        }
        return i;
    }

    std::size_t CharacterCount(std::string_view s)
    {
        std::size_t n = 0;
        for (const char c : s)
            n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return n;
    }

    TReadResult Fail(int line, std::string problem)
    {
        TReadResult r;
        r.Line = line;
        r.Problem = std::move(problem);
        return r;
    }

} // namespace

const char* KindName(BYTE kind)
{
    for (const TKindInfo& k : Kinds)
        if (k.Kind == kind)
            return k.Name;
    return nullptr;
}

std::string Excerpt(std::string_view text)
{
    if (CharacterCount(text) <= MaxQuoted)
        return std::string(text);
    return std::string(text.substr(0, CharacterBytes(text, MaxQuoted - 1))) + "\u2026";
}

std::string ExcerptName(std::string_view path)
{
    const std::size_t n = CharacterCount(path);
    if (n <= MaxQuoted)
        return std::string(path);
    return "\u2026" + std::string(path.substr(CharacterBytes(path, n - (MaxQuoted - 1))));
}

TReadResult Read(std::string_view bytes)
{
    if (bytes.size() > MaxBytes)
        return Fail(0, "the file is larger than " + std::to_string(MaxBytes) + " bytes");
    // Some editors put a byte-order mark before the first line of a UTF-8
    // text; it says nothing the format does not, and is passed over.
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);

    TReadResult result;
    std::size_t pos = 0;
    int number = 0;
    bool sawHeader = false;
    bool sawEnd = false;
    while (pos < bytes.size()) {
        ++number;
        const std::size_t end = bytes.find('\n', pos);
        std::string_view line = bytes.substr(pos, end == std::string_view::npos ? end : end - pos);
        pos = end == std::string_view::npos ? bytes.size() : end + 1;
        // Junk is named by the line it is on, before any question of how
        // the line ends: a line feed is never part of a multi-byte sequence.
        if (FirstNonUtf8(line) != std::string_view::npos)
            return Fail(number, "the line is not UTF-8 text (binary data)");
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // A tab is what a hand-edited file most often has; it is named
        // so that the fix is plain.
        if (line.find('\t') != std::string_view::npos)
            return Fail(number, "the line holds a tab; fields are separated by spaces");
        for (const char c : line)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                return Fail(number, "the line holds control characters or binary data");
        if (sawEnd)
            return Fail(number, "the drawing goes on after its \"end\" line");
        // Every line ends with a line feed; a file cut short loses it.
        if (end == std::string_view::npos)
            return Fail(number, "the file ends in the middle of this line (truncated)");

        const std::vector<std::string_view> f = Fields(line);
        if (!sawHeader) {
            if (f.size() != 2 || f[0] != FormatName)
                return Fail(number,
                    std::string("this is not a drawing (the first line must read \"") + FormatName + " " + std::to_string(Version) + "\")");
            long long version = 0;
            if (!ParseInteger(f[1], version))
                return Fail(number, "the format version \"" + Excerpt(f[1]) + "\" is not a number");
            if (version != Version)
                return Fail(
                    number, "the drawing has format version " + Excerpt(f[1]) + "; this program reads version " + std::to_string(Version));
            sawHeader = true;
            continue;
        }
        if (f.empty())
            return Fail(number, "the line is empty");
        if (f[0] == EndWord) {
            long long count = 0;
            if (f.size() != 2 || !ParseInteger(f[1], count))
                return Fail(number, "the \"end\" line must give the number of curves");
            if (count != static_cast<long long>(result.Curves.size()))
                return Fail(number,
                    "the \"end\" line counts " + Excerpt(f[1]) + " curves, but the drawing has " + std::to_string(result.Curves.size())
                        + (count > static_cast<long long>(result.Curves.size()) ? " (lines are missing)" : ""));
            sawEnd = true;
            continue;
        }
        TCurveRecord curve;
        bool known = false;
        for (const TKindInfo& k : Kinds) {
            if (f[0] == k.Name) {
                curve.Kind = k.Kind;
                known = true;
            }
        }
        if (!known)
            return Fail(number, "unknown curve kind \"" + Excerpt(f[0]) + "\"");
        if (static_cast<int>(result.Curves.size()) >= MaxCurves)
            return Fail(number, "the drawing has more than " + std::to_string(MaxCurves) + " curves");
        std::vector<long long> values;
        for (std::size_t i = 1; i < f.size(); ++i) {
            long long v = 0;
            if (!ParseInteger(f[i], v))
                return Fail(number, "\"" + Excerpt(f[i]) + "\" is not an integer");
            if (v < -MaxCoordinate || v > MaxCoordinate)
                return Fail(number,
                    "the coordinate " + Excerpt(f[i]) + " is outside -" + std::to_string(MaxCoordinate) + " to "
                        + std::to_string(MaxCoordinate));
            values.push_back(v);
        }
        if (values.size() % 2 != 0)
            return Fail(number, "a point has an x but no y");
        const std::size_t points = values.size() / 2;
        if (!ValidPointCount(curve.Kind, points))
            return Fail(number,
                Article(f[0]) + std::string(f[0]) + " has " + ExpectedPoints(curve.Kind) + " points, not " + std::to_string(points));
        for (std::size_t i = 0; i < points; ++i)
            curve.Points.push_back(TPoint(static_cast<int>(values[2 * i]), static_cast<int>(values[2 * i + 1])));
        result.Curves.push_back(std::move(curve));
    }
    if (!sawHeader)
        return Fail(0, "the file is empty");
    // A file cut off at the end of a line still reads well up to there;
    // only the closing line tells that nothing is missing.
    if (!sawEnd)
        return Fail(number + 1, "the file ends without its \"end\" line (truncated)");
    return result;
}

std::string Write(const std::vector<TCurveRecord>& curves)
{
    std::string out = std::string(FormatName) + " " + std::to_string(Version) + "\n";
    std::size_t written = 0;
    for (const TCurveRecord& c : curves) {
        const char* name = KindName(c.Kind);
        if (!name)
            continue;
        ++written;
        out += name;
        for (const TPoint& p : c.Points)
            out += " " + std::to_string(p.x) + " " + std::to_string(p.y);
        out += "\n";
    }
    out += std::string(EndWord) + " " + std::to_string(written) + "\n";
    return out;
}

} // namespace DrawingFile
