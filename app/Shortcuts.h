#pragma once

// What the keys and the mouse do in the window, as the help window and
// --help tell it. Plain C++ so that the command line can use it.

#include <string>

// One line per key: the key, then what it does; ends with a line end.
std::string ShortcutsText();
// One line per mouse gesture; ends with a line end.
std::string GesturesText();
