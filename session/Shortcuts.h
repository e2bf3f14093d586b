#pragma once

// What the keys and the mouse do in the window, as the help window and
// --help tell it. Plain C++ so that the command line can use it.

#include <string>

// One line per key: the key, then what it does; ends with a line end. In
// columns padded with spaces for a terminal's letters of one width, or as
// "key: what it does" for a window, whose letters differ in width.
std::string ShortcutsText(bool Columns = true);
// One line per mouse gesture, the same way.
std::string GesturesText(bool Columns = true);
