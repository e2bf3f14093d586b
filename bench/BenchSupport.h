#pragma once

// What both benchmarks do to the editor: hand its hook a message as the
// window system would, place a panel point on the screen, read the
// process's resident memory.

#include "editor/uDravel.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace bench {

inline void Send(UINT message, HWND wnd, TPoint screen, WPARAM keys)
{
    TMsg m {};
    m.hwnd = wnd;
    m.message = message;
    m.wParam = keys;
    m.pt = screen;
    bool handled = false;
    Editor->AppMessage(m, handled);
}

inline TPoint OnScreen(TPoint client)
{
    ClientToScreen(Editor->Panel->Handle, &client);
    return client;
}

inline double ResidentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

} // namespace bench
