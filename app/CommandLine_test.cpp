// Reading the command line: the program's options, Qt's options stepped
// over with their values, and the one FILE.

#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Puts a program name in front, because the parser starts reading at index 1. The array has no
// null at its end; argc alone bounds the loop. The record holds its own strings, so it may outlive
// args.
CommandLine Parse(std::vector<const char*> args)
{
    args.insert(args.begin(), "curve-editor");
    return ParseCommandLine(int(args.size()), args.data());
}

TEST(CommandLine, FindsTheFileAmongQtOptions)
{
    struct Case {
        std::vector<const char*> args;
        const char* file;
    };
    // A FILE is found before, between and after Qt's options, with values given separately or
    // joined by an equals sign. The last two cases are names that begin with a dash: one is
    // allowed by "--", the other is the lone "-".
    const Case cases[] = {
        { {}, "" },
        { { "drawing" }, "drawing" },
        { { "-platform", "offscreen", "drawing" }, "drawing" },
        { { "--platform", "offscreen" }, "" },
        { { "-geometry", "900x560+0+0", "-style", "Fusion", "-reverse", "drawing" }, "drawing" },
        { { "-style=Fusion", "drawing", "-display", ":1" }, "drawing" },
        { { "--", "-drawing" }, "-drawing" },
        { { "-" }, "-" },
    };
    for (const Case& c : cases) {
        const CommandLine line = Parse(c.args);
        EXPECT_EQ(line.error, "") << c.args.size();
        EXPECT_EQ(line.file, c.file);
        EXPECT_FALSE(line.help || line.version);
    }
}

TEST(CommandLine, OwnOptionsAndMistakes)
{
    EXPECT_TRUE(Parse({ "--help" }).help);
    EXPECT_TRUE(Parse({ "-platform", "offscreen", "-h" }).help);
    EXPECT_TRUE(Parse({ "--version" }).version);
    EXPECT_FALSE(Parse({ "--version" }).help);

    struct Case {
        std::vector<const char*> args;
        const char* error;
    };
    // "-help" fails because the program's own options are compared exactly and Qt's lists do not
    // hold it. After "--", "--help" is a FILE, so it is "b" that is one too many.
    const Case cases[] = {
        { { "--verbose" }, "unknown option '--verbose'" },
        { { "-help" }, "unknown option '-help'" },
        { { "-platform" }, "option '-platform' needs a value" },
        { { "a", "b" }, "only one FILE may be given, but 'b' follows 'a'" },
        { { "" }, "the FILE name is empty" },
        { { "--", "--help", "b" }, "only one FILE may be given, but 'b' follows '--help'" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parse(c.args).error, c.error);
}

} // namespace

namespace {

TEST(CommandLine, ExportAndSize)
{
    struct Case {
        std::vector<const char*> args;
        const char* exportTo;
        int width, height;
        const char* file;
        const char* error;
    };
    // "256" has no x, "0x5" is a width of 0 and not a hexadecimal number, and 16385 is one above
    // the limit. "-5x5" is taken as the value in spite of its dash and then refused because a
    // minus is not a digit. In the last case the size is read, but there is no export for it to
    // apply to.
    const Case cases[] = {
        { { "--export", "out.png", "in.curves" }, "out.png", 0, 0, "in.curves", "" },
        { { "in.svg", "--export=out.svg" }, "out.svg", 0, 0, "in.svg", "" },
        { { "--size", "256x128", "--export", "t.png", "in" }, "t.png", 256, 128, "in", "" },
        { { "--size=1x16384", "--export", "t.png", "in" }, "t.png", 1, 16384, "in", "" },
        { { "--export" }, "", 0, 0, "", "option '--export' needs a value" },
        { { "--export", "out.png" }, "out.png", 0, 0, "", "--export needs the FILE to export" },
        { { "--export=", "in" }, "", 0, 0, "in", "the --export file name is empty" },
        { { "--size", "256", "--export", "t.png", "in" }, "t.png", 0, 0, "in",
            "'256' is not a size such as 256x256, with each side from 1 to 16384" },
        { { "--size", "0x5", "--export", "t.png", "in" }, "t.png", 0, 0, "in",
            "'0x5' is not a size such as 256x256, with each side from 1 to 16384" },
        { { "--size", "16385x5", "--export", "t.png", "in" }, "t.png", 0, 0, "in",
            "'16385x5' is not a size such as 256x256, with each side from 1 to 16384" },
        { { "--size", "-5x5", "--export", "t.png", "in" }, "t.png", 0, 0, "in",
            "'-5x5' is not a size such as 256x256, with each side from 1 to 16384" },
        { { "--size", "5x5", "in" }, "", 5, 5, "in", "--size is for --export" },
    };
    for (const Case& c : cases) {
        const CommandLine line = Parse(c.args);
        // front() needs at least one argument, so a case with an empty list cannot be added to
        // this table.
        SCOPED_TRACE(c.args.front());
        EXPECT_EQ(line.error, c.error);
        EXPECT_EQ(line.exportTo, c.exportTo);
        EXPECT_EQ(line.file, c.file);
        // The sizes are compared only for valid lines, since a refused size can leave a number
        // behind: "16385x5" sets the width to 16385 where the table says 0.
        if (!*c.error) {
            EXPECT_EQ(line.width, c.width);
            EXPECT_EQ(line.height, c.height);
        }
    }
}

} // namespace
