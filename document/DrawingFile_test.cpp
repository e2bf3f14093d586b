// The drawing file's reader and writer: what they keep, and every kind of
// bad input refused with its line and the reason.

#include "document/DrawingFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using DrawingFile::Read;
using DrawingFile::Write;

// Each point is written with a space in front, so the result can follow the kind word directly.
// Points(12) gives 24 numbers, a chain of four segments at three points each.
std::string Points(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += " 1 2";
    return s;
}

TEST(DrawingFile, WritesOneLinePerCurveAndReadsItBack)
{
    // Kind 0 is a line of two points, 1 an arc of four, 2 a chain of three points per segment. The
    // kinds are out of numerical order and one comes twice, so a writer or reader that sorted or
    // merged curves would fail. The line holds both ends of the coordinate range.
    const std::vector<TCurveRecord> curves = {
        { 1, { { 10, 20 }, { 300, 200 }, { -5, 7 }, { 0, 0 } } },
        { 2, { { 1, 2 }, { 3, 4 }, { 5, 6 } } },
        { 0, { { -1000000000, 1000000000 }, { 7, -8 } } },
        { 2, { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 }, { 5, 5 }, { 6, 6 }, { 7, 7 }, { 8, 8 } } },
    };
    const std::string text = Write(curves);
    // The whole text is compared, so a change of spacing, kind word or closing count breaks this
    // test even if the reader still accepts the result.
    EXPECT_EQ(text,
        "curve-drawing 1\n"
        "arc 10 20 300 200 -5 7 0 0\n"
        "bezier 1 2 3 4 5 6\n"
        "line -1000000000 1000000000 7 -8\n"
        "bezier 0 0 1 1 2 2 3 3 4 4 5 5 6 6 7 7 8 8\n"
        "end 4\n");
    const auto r = Read(text);
    ASSERT_TRUE(r.Ok()) << r.Problem;
    EXPECT_EQ(r.Curves, curves);
}

TEST(DrawingFile, AcceptsAnEmptyDrawingWindowsLineEndsAndSpacing)
{
    EXPECT_TRUE(Read("curve-drawing 1\nend 0\n").Ok());
    // The curve's line has a space before its carriage return, so trailing spaces must be
    // tolerated together with Windows line ends.
    const auto r = Read("curve-drawing 1\r\nline  1 2   3 4 \r\nend  1\r\n");
    ASSERT_TRUE(r.Ok()) << r.Problem;
    ASSERT_EQ(r.Curves.size(), 1u);
    EXPECT_EQ(r.Curves[0].Points[1], TPoint(3, 4));
    // Decimal integers however written: a minus zero, leading zeros.
    const auto padded = Read("curve-drawing 1\nline -0 007 0000000000000000000000001 -0000000000000000000000002\nend 1\n");
    ASSERT_TRUE(padded.Ok()) << padded.Problem;
    // The padded numbers have more than twenty digits but small values, so the range must be
    // judged by value and not by the count of digits.
    EXPECT_EQ(padded.Curves[0].Points, std::vector<TPoint>({ TPoint(0, 7), TPoint(1, -2) }));
}

TEST(DrawingFile, AcceptsAByteOrderMarkBeforeTheFirstLine)
{
    // The literal is split after the mark because a hexadecimal escape takes in every hexadecimal
    // digit that follows, and the "c" of "curve" is one.
    const auto r = Read("\xEF\xBB\xBF"
                        "curve-drawing 1\r\nline 1 2 3 4\r\nend 1\r\n");
    ASSERT_TRUE(r.Ok()) << r.Problem;
    ASSERT_EQ(r.Curves.size(), 1u);
    EXPECT_EQ(r.Curves[0].Points[1], TPoint(3, 4));
}

// A refusal quotes at most a short piece of what it names, however long the
// field, and a file of one long word is refused at once.
TEST(DrawingFile, RefusalsQuoteAtMostSixtyCharacters)
{
    // The header and the end line add 23 bytes, so the text stays under MaxBytes and the refusal
    // comes from the kind word, not from the file's size.
    const std::string word(DrawingFile::MaxBytes - 100, 'x');
    const std::string digits(5000, '7');
    struct Case {
        const char* What;
        std::string Text;
        std::string Says;
    };
    // Each expected piece has 59 characters and an ellipsis, sixty in all. What follows the
    // ellipsis is part of the search wherever the row gives it, so a longer quotation is not
    // found.
    const Case cases[] = {
        { "a kind word of 4 MB", "curve-drawing 1\n" + word + "\nend 1\n", "unknown curve kind \"" + std::string(59, 'x') + "\u2026\"" },
        { "a long coordinate", "curve-drawing 1\nline 0 0 1 " + digits + "\nend 1\n",
            "the coordinate " + std::string(59, '7') + "\u2026 is outside" },
        { "a long version", "curve-drawing " + digits + "\n", "format version " + std::string(59, '7') + "\u2026;" },
        { "a long field that is not a number", "curve-drawing 1\nline 0 0 1 " + word.substr(0, 70) + "\nend 1\n",
            "\"" + std::string(59, 'x') + "\u2026\" is not" },
    };
    for (const Case& k : cases) {
        const auto start = std::chrono::steady_clock::now();
        const auto r = Read(k.Text);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << k.What;
        EXPECT_FALSE(r.Ok()) << k.What;
        // The failure output is cut as well, so that a message quoting the entire field would not
        // flood the log.
        EXPECT_NE(r.Problem.find(k.Says), std::string::npos) << k.What << ": " << r.Problem.substr(0, 200);
        EXPECT_LT(r.Problem.size(), 200u) << k.What;
    }
}

TEST(DrawingFile, ExcerptsCutBetweenCharactersAndNamesKeepTheirEnd)
{
    // Start is what Excerpt must return and End what ExcerptName must return for the same text.
    struct Case {
        std::string Text, Start, End;
    };
    const std::string sixty(60, 'a');
    // "é" is two bytes, "€" three: 61 of them must not be cut inside one.
    std::string accents, euros;
    // The length counts characters, not bytes: 61 of these take 122 and 183 bytes, and the 59 that
    // are kept take 118 and 177.
    for (int i = 0; i < 61; ++i)
        accents += "\u00e9", euros += "\u20ac";
    // Sixty characters pass unchanged and the sixty-first brings the cut. With the "b" at the end,
    // Excerpt loses it along with one "a", while ExcerptName loses two of the "a" and keeps the
    // "b".
    const Case cases[] = {
        { "", "", "" },
        { sixty, sixty, sixty },
        { sixty + "b", std::string(59, 'a').append("\u2026"), std::string("\u2026").append(58, 'a').append("b") },
        { accents, accents.substr(0, 59 * 2) + "\u2026", "\u2026" + accents.substr(0, 59 * 2) },
        { euros, euros.substr(0, 59 * 3) + "\u2026", "\u2026" + euros.substr(0, 59 * 3) },
    };
    for (const Case& k : cases) {
        EXPECT_EQ(DrawingFile::Excerpt(k.Text), k.Start);
        EXPECT_EQ(DrawingFile::ExcerptName(k.Text), k.End);
    }
}

TEST(DrawingFile, TheLargestDrawingTheWriterMakesIsReadBack)
{
    // Every curve of the longest kind, every coordinate of the longest form.
    TCurveRecord longest { 2, std::vector<TPoint>(3 * DrawingFile::MaxSegments, TPoint(-1000000000, -1000000000)) };
    const std::vector<TCurveRecord> curves(DrawingFile::MaxCurves, longest);
    // This text must fit within MaxBytes too, so raising MaxCurves or MaxSegments without looking
    // at MaxBytes can make the reader refuse what the writer produced.
    const std::string text = Write(curves);
    const auto r = Read(text);
    ASSERT_TRUE(r.Ok()) << "line " << r.Line << ": " << r.Problem;
    EXPECT_EQ(r.Curves.size(), curves.size());
    // The distance from the first line break to the second is the length of the first curve's line
    // with one line break counted, which is how LongestLine has to be measured.
    EXPECT_EQ(text.find('\n', text.find('\n') + 1) - text.find('\n'), DrawingFile::LongestLine);
}

TEST(DrawingFile, RefusesBadInputNamingTheLineAndTheFault)
{
    std::string tooMany = "curve-drawing 1\n";
    for (int i = 0; i <= DrawingFile::MaxCurves; ++i)
        tooMany += "line 0 0 1 1\n";
    // Says needs to be only a part of the message. Line is 0 when the fault belongs to the whole
    // file, as with an empty or oversized one.
    struct Case {
        const char* What;
        std::string Text;
        int Line;
        const char* Says;
    };
    // Some rows fix which fault wins: a cut-off line after the end is reported as text after the
    // end, and cut-off junk as bad UTF-8, neither as truncation. A text that stops after a
    // complete line is blamed on the next line, where the end line was due. The binary row passes
    // its length, 31, because the zero byte would otherwise end the string.
    const Case cases[] = {
        { "empty file", "", 0, "empty" },
        { "not a drawing", "hello world\n", 1, "not a drawing" },
        { "other version", "curve-drawing 2\nline 0 0 1 1\n", 1, "version 2" },
        { "version not a number", "curve-drawing one\n", 1, "not a number" },
        { "truncated in a line", "curve-drawing 1\nline 0 0 1 1\narc 1 2 3", 3, "truncated" },
        { "truncated header", "curve-draw", 1, "truncated" },
        { "cut after the header", "curve-drawing 1\n", 2, "without its \"end\" line (truncated)" },
        { "cut at the end of a curve's line", "curve-drawing 1\nline 0 0 1 1\n", 3, "truncated" },
        { "cut in the end line", "curve-drawing 1\nline 0 0 1 1\nend 1", 3, "truncated" },
        { "end counting more curves", "curve-drawing 1\nline 0 0 1 1\nend 2\n", 3,
            "counts 2 curves, but the drawing has 1 (lines are missing)" },
        { "end counting fewer curves", "curve-drawing 1\nline 0 0 1 1\nend 0\n", 3, "counts 0 curves, but the drawing has 1" },
        { "end without a count", "curve-drawing 1\nend\n", 2, "number of curves" },
        { "a curve after the end", "curve-drawing 1\nend 0\nline 0 0 1 1\n", 3, "goes on after" },
        { "a cut-off line after the end", "curve-drawing 1\nend 0\nline 0", 3, "goes on after" },
        { "unparsable number", "curve-drawing 1\nline 0 0 1 x\n", 2, "\"x\" is not an integer" },
        { "number with junk", "curve-drawing 1\nline 0 0 1 2e3\n", 2, "not an integer" },
        { "lone minus", "curve-drawing 1\nline 0 0 1 -\n", 2, "not an integer" },
        { "plus sign", "curve-drawing 1\nline 0 0 1 +5\n", 2, "\"+5\" is not an integer" },
        { "two minus signs", "curve-drawing 1\nline 0 0 1 --5\n", 2, "not an integer" },
        { "hexadecimal", "curve-drawing 1\nline 0 0 1 0x10\n", 2, "not an integer" },
        { "empty line", "curve-drawing 1\n\nline 0 0 1 1\n", 2, "empty" },
        { "unknown kind", "curve-drawing 1\nspline 0 0 1 1\n", 2, "unknown curve kind \"spline\"" },
        { "x without y", "curve-drawing 1\nline 0 0 1\n", 2, "no y" },
        { "arc with 3 points", "curve-drawing 1\narc 0 0 1 1 2 2\n", 2, "an arc has 4 points, not 3" },
        { "bezier not a multiple of 3", "curve-drawing 1\nbezier 0 0 1 1 2 2 3 3\n", 2, "not 4" },
        { "bezier of 4 segments", "curve-drawing 1\nbezier" + Points(12) + "\n", 2, "not 12" },
        { "coordinate too large", "curve-drawing 1\nline 0 0 1000000001 1\n", 2, "outside" },
        { "coordinate too small", "curve-drawing 1\nline 0 -1000000001 0 1\n", 2, "outside" },
        { "coordinate past 64 bits", "curve-drawing 1\nline 0 0 99999999999999999999999 1\n", 2,
            "the coordinate 99999999999999999999999 is outside" },
        { "negative past 64 bits", "curve-drawing 1\nline 0 0 -99999999999999999999999 1\n", 2, "outside" },
        { "too many curves", tooMany, DrawingFile::MaxCurves + 2, "more than 10000 curves" },
        { "binary junk", std::string("curve-drawing 1\nline 0 0\0\x01 1 1\n", 31), 2, "binary" },
        { "invalid UTF-8", "curve-drawing 1\nline \xff\xfe 0 1 1\n", 2, "not UTF-8" },
        { "overlong UTF-8 on line 3", "curve-drawing 1\nline 0 0 1 1\nline \xc0\xaf\n", 3, "not UTF-8" },
        { "UTF-16 surrogate", "curve-drawing 1\n\xed\xa0\x80\n", 2, "not UTF-8" },
        { "junk cut short after the header", "curve-drawing 1\n\x89PNG\xe2\x82", 2, "not UTF-8" },
        { "a tab between fields", "curve-drawing 1\nline\t0 0 1 1\n", 2, "the line holds a tab; fields are separated by spaces" },
        { "a tab at the end of a line", "curve-drawing 1\nline 0 0 1 1\t\nend 1\n", 2, "a tab" },
        { "a byte-order mark before a later line", "curve-drawing 1\n\xEF\xBB\xBFline 0 0 1 1\nend 1\n", 2, "unknown curve kind" },
        { "two byte-order marks",
            "\xEF\xBB\xBF\xEF\xBB\xBF"
            "curve-drawing 1\nend 0\n",
            1, "not a drawing" },
        { "larger than allowed", std::string(DrawingFile::MaxBytes + 1, 'a'), 0, "larger" },
    };
    for (const Case& k : cases) {
        const auto r = Read(k.Text);
        EXPECT_FALSE(r.Ok()) << k.What;
        EXPECT_TRUE(r.Curves.empty()) << k.What;
        EXPECT_EQ(r.Line, k.Line) << k.What << ": " << r.Problem;
        EXPECT_NE(r.Problem.find(k.Says), std::string::npos) << k.What << ": " << r.Problem;
    }
}

} // namespace
