// Export: the SVG image, drawn by a standard SVG renderer, shows the lime
// curves where the panel shows them; the PNG image holds the panel's pixels.

#include "app/Unit1.h"
#include "session/Session.h"

#include "document/SvgWriter.h"
#include "editor/uDravel.h"
#include "tests/RealInput.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Runs the real main form and compares what it exports with what its panel shows. Each test gets a
// fresh form and an empty directory of its own, loads curves through the form's session or goes
// straight to the export, and then looks at the files written. The SVG goes through an outside
// renderer and is compared within one pixel, as its edges may be blended; the PNG must match the
// panel exactly. Message boxes collect in a list that outlives a test, so it is emptied at the
// start and must be empty again at the end.
class ExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::MessageBoxes.clear();
        Dir = fs::temp_directory_path() / ("export-test-" + std::to_string(::getpid()));
        fs::remove_all(Dir);
        fs::create_directories(Dir);
        Form = new TForm1(Application);
        Form->Show();
        Application->ProcessMessages();
    }
    void TearDown() override
    {
        DestroyComponent(Form);
        Application->OnMessage = nullptr;
        fs::remove_all(Dir);
        EXPECT_TRUE(test::MessageBoxes.empty());
    }
    int Width() const { return Form->Panel1->ClientWidth; }
    int Height() const { return Form->Panel1->ClientHeight; }
    bool PanelLime(int x, int y) const { return Editor->PanelCanvas->Pixels[x][y] == clLime; }

    fs::path Dir;
    TForm1* Form = nullptr;
};

// True if the pixel or one of its eight neighbours satisfies the predicate. Neighbours outside the
// image are skipped before the predicate is called, so it may index the image without checks of
// its own: at (0, 0) only four pixels are asked about.
bool Near(int x, int y, int w, int h, const std::function<bool(int, int)>& is)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (x + dx >= 0 && y + dy >= 0 && x + dx < w && y + dy < h && is(x + dx, y + dy))
                return true;
    return false;
}

// The comparison runs both ways, since one way alone would pass an image flooded with lime and the
// other an image with none.
TEST_F(ExportTest, TheSvgMatchesThePanelsLimePixelsWithinOnePixel)
{
    struct Case {
        const char* What;
        std::vector<TCurveRecord> Curves;
    };
    // The leading number is the kind of curve: 0 a line, 1 an arc, 2 a Bezier chain. An arc holds
    // two corners of its ellipse's box, then a point on each of the two rays from the centre that
    // bound it. The first circular arc has its centre near (200, 200) and rays to (300, 200) and
    // (100, 200), so it is half a circle.
    const Case cases[] = {
        { "Bezier chains and a line",
            { { 2, { { 20, 400 }, { 120, 300 }, { 220, 460 } } },
                { 2, { { 400, 50 }, { 450, 10 }, { 500, 90 }, { 550, 170 }, { 600, 60 }, { 650, 120 } } },
                { 2,
                    { { 10, 10 }, { 60, 200 }, { 90, 20 }, { 130, 40 }, { 170, 250 }, { 210, 60 }, { 240, 30 }, { 280, 200 },
                        { 330, 40 } } },
                { 0, { { 10, 470 }, { 690, 300 } } } } },
        { "circular arcs",
            { { 1, { { 100, 100 }, { 301, 301 }, { 300, 200 }, { 100, 200 } } },
                { 1, { { 400, 250 }, { 521, 371 }, { 400, 200 }, { 600, 400 } } },
                { 1, { { 550, 20 }, { 651, 121 }, { 600, 0 }, { 600, 0 } } } } },
        { "elliptical arcs",
            { { 1, { { 100, 80 }, { 301, 221 }, { 300, 150 }, { 200, 80 } } },
                { 1, { { 400, 250 }, { 601, 331 }, { 500, 400 }, { 400, 290 } } } } },
        // Rays that are not on the axes meet a flat ellipse far from where the
        // angle of the ray would put the ends.
        { "elliptical arcs with oblique ends",
            { { 1, { { 50, 50 }, { 351, 151 }, { 400, 0 }, { 0, 200 } } },
                { 1, { { 400, 200 }, { 481, 451 }, { 300, 100 }, { 600, 420 } } },
                { 1, { { 150, 300 }, { 451, 401 }, { 100, 500 }, { 100, 500 } } } } },
        // Rays a little apart that meet the ellipse in one pixel: the whole
        // ellipse, on the panel and in the image.
        { "rays that meet the ellipse in one pixel",
            { { 1, { { 140, 80 }, { 460, 400 }, { 460, 240 }, { 520, 240 } } },
                { 1, { { 500, 20 }, { 661, 141 }, { 581, 10 }, { 581, -30 } } } } },
        // An ellipse one pixel wide or high is a line, of which the panel
        // draws the pixels whose rays the arc covers.
        { "degenerate arcs",
            { { 1, { { 60, 200 }, { 61, 400 }, { 0, 0 }, { 100, 100 } } }, { 1, { { 200, 100 }, { 200, 300 }, { 300, 0 }, { 100, 0 } } },
                { 1, { { 300, 400 }, { 600, 401 }, { 700, 500 }, { 400, 300 } } },
                { 1, { { 300, 50 }, { 600, 51 }, { 0, 0 }, { 0, 0 } } } } },
        // Coordinates far beyond the panel, up to the limit of the format.
        { "far lines",
            { { 0, { { 100000, 100000 }, { -100000, -100000 } } }, { 0, { { 1000000000, 1000000000 }, { -1000000000, -1000000000 } } },
                { 0, { { -1000000000, 300 }, { 1000000000, 200 } } }, { 0, { { 500, -1000000000 }, { 520, 1000000000 } } } } },
        { "far Bezier chains",
            { { 2, { { -1000000000, 300 }, { 500, -1000000000 }, { 1000000000, 1000000000 } } },
                { 2, { { 100, 100 }, { 100000, 400 }, { 600, 450 }, { 650, 120 }, { -200000, -500 }, { 300, 20 } } } } },
        { "far arcs",
            { { 1, { { -1000000000, -1000000000 }, { 1000000000, 400 }, { 0, 0 }, { 700, 0 } } },
                { 1, { { -100000, 100 }, { 100000, 300000 }, { 0, 0 }, { 1, 0 } } },
                { 1, { { 200, -1000000000 }, { 203, 1000000000 }, { 0, 0 }, { 0, 0 } } } } },
    };
    for (const Case& k : cases) {
        // A load replaces the whole drawing, so no curve of the case before is left on the panel.
        Form->Session->LoadRecords(k.Curves);
        const fs::path svg = Dir / "drawing.svg", png = Dir / "drawing.png";
        ASSERT_TRUE(Form->Session->ExportFile(svg.string())) << k.What;
        const std::string command = "rsvg-convert -o '" + png.string() + "' '" + svg.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << "rsvg-convert (librsvg2-bin) is needed: " << command;
        int w = 0, h = 0;
        std::vector<unsigned> image;
        ASSERT_TRUE(test::ReadImage(png.string(), w, h, image)) << k.What;
        // Both sides are read with the same x and y below, so a scaled image has to stop the test
        // here.
        ASSERT_EQ(w, Width());
        ASSERT_EQ(h, Height());
        // Pixels lie row by row as 0xRRGGBB: shift 16 gives red, 8 green.
        auto channel = [&](int x, int y, int shift) { return static_cast<int>((image[y * w + x] >> shift) & 0xFF); };
        // Any trace of lime over the grey, and lime that covers most of a pixel.
        auto tinted = [&](int x, int y) { return channel(x, y, 8) - channel(x, y, 16) > 24; };
        // Green less red is 0 on the grey and 255 on pure lime, so with linear blending 24 is
        // about a tenth of a pixel covered and 110 about 43 percent.
        auto covered = [&](int x, int y) { return channel(x, y, 8) - channel(x, y, 16) > 110; };
        // A curve may pass through the corner, as the first of the far lines does, and then the
        // corner says nothing about the background.
        if (!PanelLime(0, 0)) {
            EXPECT_EQ(image[0], 0xA0A0A4u) << "the panel's grey";
        }
        int missing = 0, extra = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // The weak threshold serves here, because a thin blended line can spread its lime
                // over two pixels; the strong one below keeps faint fringes from counting as
                // extra.
                if (PanelLime(x, y) && !Near(x, y, w, h, tinted))
                    ++missing;
                if (covered(x, y) && !Near(x, y, w, h, [&](int a, int b) { return PanelLime(a, b); }))
                    ++extra;
            }
        }
        EXPECT_EQ(missing, 0) << k.What << ": lime pixels of the panel with no lime in the SVG within one pixel";
        EXPECT_EQ(extra, 0) << k.What << ": lime in the SVG with no lime pixel of the panel within one pixel";
    }
}

TEST_F(ExportTest, ThePngHoldsThePanelsPixelsAsTheyAre)
{
    Form->Session->LoadRecords({ { 1, { { 100, 80 }, { 300, 220 }, { 300, 150 }, { 100, 150 } } }, { 0, { { 10, 10 }, { 600, 400 } } } });
    // This pixel belongs to no curve, so it reaches the file only if the panel's pixels are copied
    // rather than the curves drawn again. Its x and y differ, so swapped axes would show too.
    Editor->PanelCanvas->Pixels[5][6] = clRed;
    const fs::path png = Dir / "panel.png";
    ASSERT_TRUE(Form->Session->ExportFile(png.string()));
    int w = 0, h = 0;
    std::vector<unsigned> image;
    ASSERT_TRUE(test::ReadImage(png.string(), w, h, image));
    ASSERT_EQ(w, Width());
    ASSERT_EQ(h, Height());
    int differ = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const COLORREF c = Editor->PanelCanvas->Pixels[x][y];
            // A COLORREF keeps red in its low byte and the image keeps it in the high one, so red
            // and blue change places: clRed, 0x0000FF, becomes 0xFF0000.
            const unsigned rgb = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
            differ += rgb != image[y * w + x];
        }
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(image[6 * w + 5], 0xFF0000u);
}

TEST_F(ExportTest, ANameThatIsNeitherSvgNorPngIsRefused)
{
    EXPECT_FALSE(Form->Session->ExportFile((Dir / "drawing.txt").string()));
    ASSERT_EQ(test::MessageBoxes.size(), 1u);
    EXPECT_NE(test::MessageBoxes[0].Text.find(".svg or .png"), std::string::npos);
    // The refusal's message was expected; left in the list, it would fail the check in TearDown.
    test::MessageBoxes.clear();
    // The refusal must come without leaving even an empty file behind.
    EXPECT_TRUE(fs::is_empty(Dir));
}

} // namespace
