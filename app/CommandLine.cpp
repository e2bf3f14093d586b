/*
 * Turns the argument list into a CommandLine record and builds the text for --help. One pass from
 * left to right sorts the arguments into the FILE, the program's own options and Qt's options,
 * which are stepped over. Two checks after the pass compare the options with each other, since
 * they may come in any order. A mistake does not stop the pass: the first one stays in the
 * record's error while the rest of the line is still read, so a caller must look at error before
 * it relies on the other fields.
 */
#include "app/CommandLine.h"

#include "session/Shortcuts.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace {

// Options that Qt's application object, its xcb platform and its widget
// styles take from the command line. They are left in place for Qt to read;
// the parser only has to step over them and their values.
constexpr std::array<std::string_view, 16> QtOptionsWithValue {
    "-platform",
    "-platformpluginpath",
    "-platformtheme",
    "-plugin",
    "-qwindowgeometry",
    "-geometry",
    "-qwindowtitle",
    "-title",
    "-qwindowicon",
    "-icon",
    "-session",
    "-display",
    "-name",
    "-visual",
    "-style",
    "-stylesheet",
};
constexpr std::array<std::string_view, 6> QtFlags {
    "-reverse",
    "-widgetcount",
    "-nograb",
    "-dograb",
    "-sync",
    "-testability",
};
// Compared as prefixes, with the equals sign as part of the entry: "-style=Fusion" matches,
// "-styles" does not.
constexpr std::array<std::string_view, 3> QtOptionsWithJoinedValue {
    "-style=",
    "-stylesheet=",
    "-qmljsdebugger=",
};

// The longest side --size takes: a PNG of 16384 x 16384 already needs 1 GB.
constexpr int MaxSide = 16384;

// "WxH" with whole numbers from 1 to MaxSide each.
bool ParseSize(std::string_view text, int& width, int& height)
{
    // The split is at the first x, so "1x2x3" gives "1" and "2x3", and the second part is refused
    // for its letter.
    const std::size_t x = text.find('x');
    if (x == std::string_view::npos)
        return false;
    auto number = [](std::string_view digits, int& value) {
        // Five digits are enough for MaxSide and keep std::stoi from throwing on a number too
        // large for an int. Signs and spaces are refused here as well.
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        // The number is stored before its range is checked, so a refused size may still change
        // width or height: "16385x5" leaves 16385 in width.
        value = std::stoi(std::string(digits));
        return value >= 1 && value <= MaxSide;
    };
    return number(text.substr(0, x), width) && number(text.substr(x + 1), height);
}

bool Contains(const auto& list, std::string_view option) { return std::find(list.begin(), list.end(), option) != list.end(); }

} // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv)
{
    CommandLine result;
    // Keeps the first message only, so a later mistake that follows from an earlier one does not
    // hide it.
    auto fail = [&](std::string message) {
        if (result.error.empty())
            result.error = std::move(message);
    };
    bool optionsEnded = false;
    for (int i = 1; i < argc && argv[i]; ++i) {
        const std::string_view arg = argv[i];
        // A lone "-" and an empty argument count as positional. The size test also comes before
        // arg[0] is read, which an empty view does not allow.
        const bool positional = optionsEnded || arg.size() < 2 || arg[0] != '-';
        if (positional) {
            if (arg.empty())
                fail("the FILE name is empty");
            else if (!result.file.empty())
                fail("only one FILE may be given, but '" + std::string(arg) + "' follows '" + result.file + "'");
            else
                result.file = arg;
            continue;
        }
        // Only the first "--" gets here; after it everything is positional, so a second "--" would
        // be taken as the FILE.
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            result.help = true;
            continue;
        }
        if (arg == "--version") {
            result.version = true;
            continue;
        }
        // --export OUT and --size WxH, with their value after a space or an
        // equals sign.
        bool exportOption = arg == "--export" || arg.starts_with("--export="), sizeOption = arg == "--size" || arg.starts_with("--size=");
        if (exportOption || sizeOption) {
            std::string_view value;
            // An equals sign can only be present in the joined form here, and the first one ends
            // the option's name: "--export=a=b.png" gives "a=b.png". Otherwise the next argument
            // is the value even when it begins with a dash.
            if (const std::size_t equals = arg.find('='); equals != std::string_view::npos)
                value = arg.substr(equals + 1);
            else if (i + 1 < argc && argv[i + 1])
                value = argv[++i];
            else {
                fail("option '" + std::string(arg) + "' needs a value");
                continue;
            }
            // A repeated option overwrites the value of the earlier one.
            if (exportOption && value.empty())
                fail("the --export file name is empty");
            else if (exportOption)
                result.exportTo = value;
            else if (!ParseSize(value, result.width, result.height))
                fail("'" + std::string(value) + "' is not a size such as 256x256, with each side from 1 to " + std::to_string(MaxSide));
            continue;
        }
        // Qt reads its options with one dash or two.
        const std::string_view qt = arg.starts_with("--") ? arg.substr(1) : arg;
        // The lookup uses the one-dash spelling, while messages quote the argument as it was
        // typed.
        if (Contains(QtOptionsWithValue, qt)) {
            if (i + 1 >= argc || !argv[i + 1])
                fail("option '" + std::string(arg) + "' needs a value");
            // Steps over the value, so that "offscreen" in "-platform offscreen drawing" is not
            // taken for the FILE. When the value is missing at the end, this moves past argc and
            // ends the loop.
            ++i;
            continue;
        }
        if (Contains(QtFlags, qt))
            continue;
        if (std::any_of(QtOptionsWithJoinedValue.begin(), QtOptionsWithJoinedValue.end(),
                [&](std::string_view prefix) { return qt.starts_with(prefix); }))
            continue;
        fail("unknown option '" + std::string(arg) + "'");
    }
    if (!result.exportTo.empty() && result.file.empty())
        fail("--export needs the FILE to export");
    // An accepted side is at least 1, so a width above 0 tells that --size was given.
    if (result.width > 0 && result.exportTo.empty())
        fail("--size is for --export");
    return result;
}

std::string UsageLine() { return "Usage: curve-editor [OPTION]... [FILE]"; }

std::string HelpText()
{
    // Adding an option to ParseCommandLine does not add it here; only the list of keys comes from
    // elsewhere. ShortcutsText ends with a line end, which gives the whole text its own.
    return UsageLine()
        + "\n"
          "Draw elliptical arcs and chains of Bezier curves and shape them with the mouse.\n"
          "FILE is a drawing or an SVG image to open at start-up.\n"
          "\n"
          "  -h, --help        show this help and exit\n"
          "      --version     show the version and exit\n"
          "      --export OUT  write FILE (a drawing or an SVG image) to OUT as an SVG\n"
          "                    or PNG image, by OUT's extension, and exit; no window\n"
          "                    or display is needed\n"
          "      --size WxH    with --export to a PNG: scale the image to fit WxH\n"
          "\n"
          "Qt's own options are accepted as well, for example -platform offscreen,\n"
          "-geometry 900x560+0+0 or -style Fusion; -- ends the options.\n"
          "\n"
          "The editor needs a display. Without a desktop session, run it on a virtual\n"
          "one: xvfb-run -a curve-editor\n"
          "\n"
          "While a drawing has unsaved changes a copy of it is kept every 30 seconds\n"
          "(CURVE_EDITOR_AUTOSAVE_MS sets another interval) and when the editor is\n"
          "ended by a signal or loses its display, in $XDG_STATE_HOME/curve-editor\n"
          "(by default ~/.local/state/curve-editor); the next start offers it.\n"
          "\n"
          "Exit status: 0 when the window was closed or the export written, 1 when the\n"
          "start or an export failed or an answer could not be written, 2 for a wrong\n"
          "command line or when no display can be opened, 3 when the connection to the\n"
          "display broke, and 128 + N when ended by signal N (129 SIGHUP, 130 SIGINT,\n"
          "143 SIGTERM).\n"
          "\n"
          "Keys in the window:\n"
        + ShortcutsText();
}
