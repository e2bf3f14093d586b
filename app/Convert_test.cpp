// --export in the process: the PNG it writes without a window holds the
// pixels Ctrl+E saves from the window for the same drawing, and the SVG is
// the same text.

#include "app/Convert.h"

#include "app/Unit1.h"
#include "session/Session.h"
#include "curve/uCurve.h"
#include "editor/uDravel.h"
#include "tests/RealInput.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using test::Slurp;

TEST(ExportWithoutWindow, WritesWhatCtrlEWritesForTheSameDrawing)
{
    const fs::path dir = fs::temp_directory_path() / ("convert-test-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    struct Case {
        const char* What;
        const char* Name;
        std::string Text;
    };
    const Case cases[] = {
        { "a drawing of every kind", "every.curves",
            "curve-drawing 1\narc 100 80 300 220 300 150 100 150\narc 400 300 500 400 500 300 500 300\nbezier 20 400 120 300 220 460\n"
            "bezier 10 10 60 200 90 20 130 40 170 250 210 60 240 30 280 200 330 40\nline 10 470 690 300\nend 5\n" },
        { "an SVG image", "image.svg",
            "<svg xmlns='http://www.w3.org/2000/svg'><ellipse cx='200' cy='150' rx='120' ry='40' transform='rotate(30 200 150)'/>"
            "<rect x='400.5' y='100.5' width='200' height='100' rx='20'/></svg>" },
    };
    for (const Case& k : cases) {
        const fs::path in = dir / k.Name;
        std::ofstream(in) << k.Text;
        std::string problem;
        for (const char* out : { "alone.png", "alone.svg" })
            ASSERT_TRUE(ExportWithoutWindow(in.string(), (dir / out).string(), 0, 0, "curve-editor", problem)) << k.What << ": " << problem;

        test::MessageBoxes.clear();
        auto* form = new TForm1(Application);
        form->Show();
        Application->ProcessMessages();
        ASSERT_TRUE(form->Session->OpenFile(in.string())) << k.What;
        ASSERT_TRUE(form->Session->ExportFile((dir / "window.png").string()));
        ASSERT_TRUE(form->Session->ExportFile((dir / "window.svg").string()));
        DestroyComponent(form);
        Editor = nullptr;

        int w[2], h[2];
        std::vector<unsigned> pixels[2];
        ASSERT_TRUE(test::ReadImage((dir / "alone.png").string(), w[0], h[0], pixels[0]));
        ASSERT_TRUE(test::ReadImage((dir / "window.png").string(), w[1], h[1], pixels[1]));
        EXPECT_EQ(w[0], w[1]) << k.What;
        EXPECT_EQ(h[0], h[1]) << k.What;
        EXPECT_TRUE(pixels[0] == pixels[1]) << k.What << ": the images differ";
        EXPECT_EQ(Slurp(dir / "alone.svg"), Slurp(dir / "window.svg")) << k.What;
    }
    fs::remove_all(dir);
}

// A PNG exported from the window shows the drawing alone: with curves
// selected (one, or all of them) it holds the pixels --export writes, and
// the panel shows the selection again afterwards, pixel for pixel.
TEST(ExportWithoutWindow, CtrlEWithCurvesSelectedWritesTheDrawingAlone)
{
    const fs::path dir = fs::temp_directory_path() / ("convert-selected-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path in = dir / "d.curves";
    std::ofstream(in) << "curve-drawing 1\narc 100 80 300 220 300 150 100 150\nbezier 20 400 120 300 220 460\n"
                         "line 10 470 690 300\nend 3\n";
    std::string problem;
    ASSERT_TRUE(ExportWithoutWindow(in.string(), (dir / "alone.png").string(), 0, 0, "curve-editor", problem)) << problem;
    int w = 0, h = 0;
    std::vector<unsigned> alone;
    ASSERT_TRUE(test::ReadImage((dir / "alone.png").string(), w, h, alone));

    for (const bool all : { false, true }) {
        SCOPED_TRACE(all ? "every curve selected" : "one curve selected");
        test::MessageBoxes.clear();
        auto* form = new TForm1(Application);
        form->Show();
        Application->ProcessMessages();
        ASSERT_TRUE(form->Session->OpenFile(in.string()));
        if (all) {
            ASSERT_TRUE(form->Session->SelectAllCommand());
        } else {
            _Curve* c = Editor->CurveAt(1);
            c->ShowHandles(true);
            c->LayoutHandles();
            Editor->RedrawAll(Editor->Curves);
        }
        auto panel = [] {
            std::vector<unsigned> pixels;
            for (int y = 0; y < Editor->Panel->ClientHeight; ++y)
                for (int x = 0; x < Editor->Panel->ClientWidth; ++x)
                    pixels.push_back(static_cast<unsigned>(Editor->PanelCanvas->Pixels[x][y]));
            return pixels;
        };
        const std::vector<unsigned> shown = panel();
        ASSERT_TRUE(form->Session->ExportFile((dir / "window.png").string()));
        EXPECT_TRUE(panel() == shown) << "the panel lost its frames";
        DestroyComponent(form);
        Editor = nullptr;
        int ww = 0, wh = 0;
        std::vector<unsigned> window;
        ASSERT_TRUE(test::ReadImage((dir / "window.png").string(), ww, wh, window));
        ASSERT_EQ(ww, w);
        ASSERT_EQ(wh, h);
        int differ = 0;
        for (std::size_t i = 0; i < window.size(); ++i)
            differ += window[i] != alone[i];
        EXPECT_EQ(differ, 0) << "pixels that differ from --export";
    }
    fs::remove_all(dir);
}

} // namespace
