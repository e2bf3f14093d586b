#pragma once

// The program's command line: its own options, Qt's options passed through,
// and at most one drawing to open. Plain C++ so that any unit can use it.

#include <string>

struct CommandLine {
    bool help = false;
    bool version = false;
    std::string error; // empty when the command line is valid
    std::string file; // the one FILE argument, empty when none was given
    // --export OUT: FILE is written to OUT as an image, with no window.
    std::string exportTo;
    // --size WxH: a PNG export is scaled to fit; 0 when not given.
    int width = 0;
    int height = 0;
};

CommandLine ParseCommandLine(int argc, const char* const* argv);

// "Usage: curve-editor [OPTION]... [FILE]", without a line end.
std::string UsageLine();
// The full text of --help, ending with a line end.
std::string HelpText();
