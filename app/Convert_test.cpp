// --export in the process: the PNG it writes without a window holds the
// pixels Ctrl+E saves from the window for the same drawing, and the SVG is
// the same text.

#include "app/Convert.h"

#include "app/Unit1.h"
#include "curve/uCurve.h"
#include "editor/uDravel.h"
#include "platform/testing.h"
#include "platform/vcl_files.h"
#include "session/Session.h"
#include "tests/RealInput.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using test::Slurp;

TEST(ExportWithoutWindow, WritesWhatCtrlEWritesForTheSameDrawing)
{
    // The process id keeps test runs at the same time apart. The folder is emptied first because a
    // failed ASSERT returns before the removal at the end and leaves its files behind.
    const fs::path dir = fs::temp_directory_path() / ("convert-test-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    struct Case {
        const char* What;
        const char* Name;
        std::string Text;
    };
    // The number after "end" is the count of curves in the drawing, five here, and has to change
    // with the records above it.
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
        // A width and height of 0 ask for the panel's own size, which the window's export is
        // compared with below. The type of image follows from the extension.
        for (const char* out : { "alone.png", "alone.svg" })
            ASSERT_TRUE(ExportWithoutWindow(in.string(), (dir / out).string(), 0, 0, problem)) << k.What << ": " << problem;

        test::MessageBoxes.clear();
        auto* form = new TForm1(Application);
        form->Show();
        Application->ProcessMessages();
        ASSERT_TRUE(form->Session->OpenFile(in.string())) << k.What;
        ASSERT_TRUE(form->Session->ExportFile((dir / "window.png").string()));
        ASSERT_TRUE(form->Session->ExportFile((dir / "window.svg").string()));
        DestroyComponent(form);
        // FormDestroy deletes the editor but does not reset this global, so it is cleared before
        // the next form is made.
        Editor = nullptr;

        int w[2], h[2];
        // Index 0 is the export without a window, index 1 the one from the window.
        std::vector<unsigned> pixels[2];
        ASSERT_TRUE(test::ReadImage((dir / "alone.png").string(), w[0], h[0], pixels[0]));
        ASSERT_TRUE(test::ReadImage((dir / "window.png").string(), w[1], h[1], pixels[1]));
        EXPECT_EQ(w[0], w[1]) << k.What;
        EXPECT_EQ(h[0], h[1]) << k.What;
        // Comparing inside EXPECT_TRUE keeps a failure to one line, where EXPECT_EQ would print
        // the pixel vectors.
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
    // One export serves as the reference for both rounds of the loop, as it reads the file and
    // knows nothing of a selection.
    ASSERT_TRUE(ExportWithoutWindow(in.string(), (dir / "alone.png").string(), 0, 0, problem)) << problem;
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
            // Shows one curve's handles directly, without the mouse. The redraw has to come before
            // the snapshot below, so that the snapshot includes them.
            _Curve* c = Editor->CurveAt(1);
            c->ShowHandles(true);
            c->LayoutHandles();
            Editor->RedrawAll(Editor->Curves);
        }
        // Reads the panel's whole client area row by row. Both snapshots use the same order, so
        // they can be compared as plain vectors.
        auto panel = [] {
            std::vector<unsigned> pixels;
            for (int y = 0; y < Editor->Panel->ClientHeight; ++y)
                for (int x = 0; x < Editor->Panel->ClientWidth; ++x)
                    pixels.push_back(static_cast<unsigned>(Editor->PanelCanvas->Pixels[x][y]));
            return pixels;
        };
        // Taken before the export, to show afterwards that the frames left out of the image are
        // back on the panel.
        const std::vector<unsigned> shown = panel();
        ASSERT_TRUE(form->Session->ExportFile((dir / "window.png").string()));
        EXPECT_TRUE(panel() == shown) << "the panel lost its frames";
        DestroyComponent(form);
        Editor = nullptr;
        int ww = 0, wh = 0;
        std::vector<unsigned> window;
        ASSERT_TRUE(test::ReadImage((dir / "window.png").string(), ww, wh, window));
        // These must stop the test and not just note a failure: the loop below uses window's
        // indexes on alone, which would be read past its end if it were smaller.
        ASSERT_EQ(ww, w);
        ASSERT_EQ(wh, h);
        int differ = 0;
        for (std::size_t i = 0; i < window.size(); ++i)
            differ += window[i] != alone[i];
        EXPECT_EQ(differ, 0) << "pixels that differ from --export";
    }
    fs::remove_all(dir);
}

// The window-less rendering draws what the panel draws, pixel for pixel,
// for every kind of curve and the hard cases of each: whole and degenerate
// ellipses, reversed rectangles, chains of one to three segments, points at
// the far ends of the coordinate range and curves that leave the panel. It
// makes no window, and leaves no context, bitmap, pen or brush behind.
TEST(ExportWithoutWindow, RendersThePanelsSurfacePixelForPixelWithoutAWindow)
{
    const fs::path dir = fs::temp_directory_path() / ("convert-panel-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    struct Case {
        const char* What;
        std::string Curves;
    };
    // A chain takes three points, or six numbers, for each segment, so 6, 12 and 18 numbers make
    // one, two and three segments. The lines from 0,0 to 699,487 and from 699,0 to 0,487 join the
    // corner pixels of the 700 x 488 panel. The last arc's box, -5,-5 to 705,493, lies five pixels
    // outside the panel on each side.
    const Case cases[] = {
        { "arcs",
            "arc 100 80 300 220 300 150 100 150\narc 300 220 100 80 100 150 300 150\narc 400 300 500 400 500 300 500 300\n"
            "arc 50 50 50 50 50 50 50 50\narc 200 300 400 300 400 300 200 300\narc 600 100 600 200 600 100 600 200\n"
            "arc 500 20 520 21 0 0 0 0\narc 10 400 90 480 90 400 10 480\n" },
        { "chains",
            "bezier 20 400 120 300 220 460\nbezier 10 10 60 200 90 20 130 40 170 250 210 60\n"
            "bezier 10 10 60 200 90 20 130 40 170 250 210 60 240 30 280 200 330 40\nbezier 300 300 300 300 300 300\n"
            "bezier 400 100 400 100 600 300 600 300 600 300 400 100\n" },
        { "lines", "line 10 470 690 300\nline 5 5 5 5\nline 0 0 699 487\nline 699 0 0 487\n" },
        { "far coordinates",
            "line -1000000000 -1000000000 1000000000 1000000000\nline -1000000000 240 1000000000 240\n"
            "arc -1000000000 100 1000000000 1000000000 0 0 0 0\narc -1000000000 -1000000000 1000000000 1000000000 0 0 1 1\n"
            "bezier 10 10 -1000000000 1000000000 1000000000 -1000000000 690 470 690 470 350 240\n"
            "bezier 1000000000 1000000000 1000000000 1000000000 -1000000000 -1000000000\n" },
        { "across the edges",
            "line -50 240 750 240\nline 350 -20 350 600\nbezier -100 -100 350 600 350 -100 800 600 800 600 -50 300\n"
            "arc -100 -100 100 100 100 0 0 100\narc 600 400 800 600 600 500 700 400\narc -5 -5 705 493 0 0 0 0\n" },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.What);
        const std::string text = k.Curves;
        // Each record ends with a line end, so counting those gives the number the "end" line
        // needs: 4 for the lines case. A record added without its line end would make the count
        // wrong.
        const int count = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
        const fs::path in = dir / "d.curves";
        std::ofstream(in) << "curve-drawing 1\n" << text << "end " << count << "\n";

        // The counts are taken just before the export and compared right after it, before the form
        // is made, because the form's own window and drawing objects would change them.
        const int windows = platform::LiveWindows(), dcs = platform::LiveDCs(), objects = platform::LiveGdiObjects();
        std::string problem;
        ASSERT_TRUE(ExportWithoutWindow(in.string(), (dir / "alone.png").string(), 0, 0, problem)) << problem;
        EXPECT_EQ(platform::LiveWindows(), windows) << "the export made a window";
        EXPECT_EQ(platform::LiveDCs(), dcs);
        EXPECT_EQ(platform::LiveGdiObjects(), objects);

        test::MessageBoxes.clear();
        auto* form = new TForm1(Application);
        form->Show();
        Application->ProcessMessages();
        ASSERT_TRUE(form->Session->OpenFile(in.string()));
        // The export uses constants for the panel's size and look. Comparing them with a live form
        // makes this test fail when the form's resource changes and the constants do not.
        EXPECT_EQ(ExportPanelWidth, form->Panel1->Width);
        EXPECT_EQ(ExportPanelHeight, form->Panel1->Height);
        EXPECT_TRUE(ExportPanelLook() == PanelLook(*form->Panel1)) << "the export's panel is not the form's";
        std::string error;
        // Saves the panel's own surface instead of going through the session's export, so the
        // reference is what the window shows. It needs the panel's handle and so has to run before
        // the form is destroyed.
        ASSERT_TRUE(SaveWindowImage(form->Panel1->Handle, (dir / "panel.png").string(), error)) << error;
        DestroyComponent(form);
        Editor = nullptr;

        int w[2], h[2];
        std::vector<unsigned> pixels[2];
        ASSERT_TRUE(test::ReadImage((dir / "alone.png").string(), w[0], h[0], pixels[0]));
        ASSERT_TRUE(test::ReadImage((dir / "panel.png").string(), w[1], h[1], pixels[1]));
        // Equal sizes are required before the loop, which indexes both vectors by the length of
        // the first.
        ASSERT_EQ(w[0], w[1]);
        ASSERT_EQ(h[0], h[1]);
        // Two images without any curve would agree as well, so the lime pixels are counted to
        // prove that the case drew something.
        int differ = 0, lime = 0;
        for (std::size_t i = 0; i < pixels[0].size(); ++i) {
            differ += pixels[0][i] != pixels[1][i];
            // The mask drops the top byte and leaves the three colour bytes. Pure green reads the
            // same with red and blue in either order.
            lime += (pixels[1][i] & 0xFFFFFFu) == 0x00FF00u;
        }
        EXPECT_EQ(differ, 0) << "pixels that differ from the panel's";
        EXPECT_GT(lime, 0) << "the case draws nothing on the panel";
    }
    fs::remove_all(dir);
}

// A thumbnail draws the curves at its own scale with lines a pixel wide at
// least: each kind shows in lime at 128 x 128, where shrinking the panel's
// image left them a faint tint of the grey. The size keeps the panel's
// proportions.
TEST(ExportWithoutWindow, ThumbnailsShowTheirLines)
{
    const fs::path dir = fs::temp_directory_path() / ("convert-thumb-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Each kind gets a file of its own, so that one kind's lime pixels cannot stand in for
    // another's.
    for (const char* curve : { "line 100 100 600 100", "arc 100 80 300 220 300 150 100 150", "bezier 20 400 120 300 220 460" }) {
        SCOPED_TRACE(curve);
        const fs::path in = dir / "d.curves";
        std::ofstream(in) << "curve-drawing 1\n" << curve << "\nend 1\n";
        std::string problem;
        ASSERT_TRUE(ExportWithoutWindow(in.string(), (dir / "t.png").string(), 128, 128, problem)) << problem;
        int w = 0, h = 0;
        std::vector<unsigned> pixels;
        ASSERT_TRUE(test::ReadImage((dir / "t.png").string(), w, h, pixels));
        // Fitting by height would need a width of 128 * 700 / 488 = 183, more than the 128
        // allowed, so the width decides. The height is then 128 * 488 / 700 = 89.2, rounded down
        // to 89.
        EXPECT_EQ(w, 128);
        EXPECT_EQ(h, 89);
        // At the scale of 128 / 700 the 500 pixel line is still about 91 pixels long, so ten is a
        // loose lower bound that leaves room for the other shapes.
        EXPECT_GE(std::count_if(pixels.begin(), pixels.end(), [](unsigned p) { return (p & 0xFFFFFFu) == 0x00FF00u; }), 10);
    }
    fs::remove_all(dir);
}

} // namespace
