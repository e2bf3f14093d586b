#pragma once

// Helpers shared by the headless tests.

#include "platform/testing.h"
#include "platform/vcl.h"
#include "platform/winapi.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace test {

// A file's bytes, and a file made of the given bytes.
inline std::string Slurp(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void Spit(const std::filesystem::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

struct RecordedBox {
    std::string Text;
    std::string Caption;
    UINT Flags;
};

// Every message box shown since the last clear.
extern std::vector<RecordedBox> MessageBoxes;

// Every file dialog shown since the last clear, by title. Unless a test
// answers them, they are cancelled.
extern std::vector<std::string> FileDialogs;

// The layer's live handle counts at one moment.
struct Counts {
    int Windows, DCs, Regions, Canvases;
    static Counts Now() { return { platform::LiveWindows(), platform::LiveDCs(), platform::LiveRegions(), platform::LiveCanvases() }; }
    friend bool operator==(const Counts&, const Counts&) = default;
};

// Every pixel a canvas reads over a control's client area, row by row.
inline std::vector<COLORREF> ClientPixels(TCanvas* canvas, TControl* control)
{
    return platform::PixelsOf(canvas->Handle, control->ClientWidth, control->ClientHeight);
}

// A region as GetRegionData writes it: equal bytes, equal regions.
inline std::vector<char> RegionBytes(HRGN rgn)
{
    std::vector<char> bytes(GetRegionData(rgn, 0, nullptr));
    GetRegionData(rgn, static_cast<DWORD>(bytes.size()), reinterpret_cast<RGNDATA*>(bytes.data()));
    return bytes;
}

// The shape a window is cut to, empty for a window without one.
inline std::vector<char> WindowShape(HWND wnd)
{
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    std::vector<char> bytes;
    if (GetWindowRgn(wnd, rgn) != ERROR)
        bytes = RegionBytes(rgn);
    DeleteObject(rgn);
    return bytes;
}

} // namespace test
