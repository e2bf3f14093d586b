// Reading the command line: the program's options, Qt's options stepped
// over with their values, and the one FILE.

#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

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
