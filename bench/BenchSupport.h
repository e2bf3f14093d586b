#pragma once

// What both benchmarks do to the editor: hand its hook a message as the
// window system would, place a panel point on the screen, time the steps of
// a drag, read the process's resident memory.

#include "editor/uDravel.h"

#include <benchmark/benchmark.h>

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

// The timed steps of a drag held at `at` on wnd: moves back and forth over
// 20 pixels, each followed by the event loop, then the release.
inline void TimedSteps(benchmark::State& state, HWND wnd, TPoint at)
{
    int i = 0;
    for (auto _ : state) {
        i = (i + 1) % 40;
        const int d = i < 20 ? i + 1 : 40 - i;
        Send(WM_MOUSEMOVE, wnd, TPoint(at.x + d, at.y + d / 2), MK_LBUTTON);
        Application->ProcessMessages();
    }
    Send(WM_LBUTTONUP, wnd, at, 0);
    Application->ProcessMessages();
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
