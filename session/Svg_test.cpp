// SVG images opened in the main window: they become a drawing that is never
// written back over the image, and what was left out is told once.

#include "app/Unit1.h"
#include "session/Session.h"

#include "editor/uDravel.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <zlib.h>

namespace fs = std::filesystem;

namespace {

using test::Slurp;

// The text element is there to be left out, which gives the tests a message to look for; the line
// and the circle are what should arrive as curves.
const char* const Image = "<svg xmlns='http://www.w3.org/2000/svg' width='700' height='488'>\n"
                          "<text x='5' y='5'>label</text>\n"
                          "<line x1='10.5' y1='20.5' x2='100.5' y2='20.5'/>\n"
                          "<circle cx='50.5' cy='50.5' r='20' stroke='lime'/>\n"
                          "</svg>\n";

// Gives each test a freshly shown form and its own copy of the image. The folder's name holds the
// process id, so test processes running side by side do not share files.
class SvgOpenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These lists are global and would otherwise still hold what an earlier test in the
        // process recorded.
        test::MessageBoxes.clear();
        test::FileDialogs.clear();
        Dir = fs::temp_directory_path() / ("svg-open-test-" + std::to_string(::getpid()));
        fs::remove_all(Dir);
        fs::create_directories(Dir);
        Svg = Dir / "picture.svg";
        // The temporary stream closes at the end of this statement, so the image is on disk before
        // a test opens it.
        std::ofstream(Svg) << Image;
        Form = new TForm1(Application);
        Form->Show();
        Application->ProcessMessages();
    }
    void TearDown() override
    {
        // The form goes first, while the dialog hook and the files are still in place. The hook
        // must then be put back, because the one set by Answer points into this fixture.
        DestroyComponent(Form);
        FileDialogHook = SavedHook;
        fs::remove_all(Dir);
    }
    // The next file dialog answers with this name, and records what it was
    // offered.
    void Answer(const std::string& name)
    {
        // The hook stays for later dialogs too, until the next Answer or TearDown, so the name is
        // captured by value. The offered name is read before the answer overwrites it.
        FileDialogHook = [this, name](TCommonDialog& d) {
            test::FileDialogs.push_back(d.Title);
            Offered = d.FileName;
            d.FileName = name;
            return true;
        };
    }

    fs::path Dir, Svg;
    TForm1* Form = nullptr;
    std::string Offered;
    // Taken as the fixture is constructed, before a test can call Answer.
    std::function<bool(TCommonDialog&)> SavedHook = FileDialogHook;
};

TEST_F(SvgOpenTest, OpensAsAnUnsavedDrawingAndTellsOnceWhatWasLeftOut)
{
    Answer(Svg.string());
    ASSERT_TRUE(Form->Session->OpenCommand());
    // Half pixels are gone from the records: the line from 10.5 to 100.5 becomes 10 to 100, and
    // the circle about 50.5 with radius 20, which spans 30.5 to 70.5, gets the corners 30 and 71.
    const std::vector<TCurveRecord> expected = {
        { 0, { { 10, 20 }, { 100, 20 } } },
        { 1, { { 30, 30 }, { 71, 71 }, { 70, 50 }, { 70, 50 } } },
    };
    EXPECT_EQ(Editor->Records(), expected);
    ASSERT_EQ(test::MessageBoxes.size(), 1u);
    EXPECT_EQ(test::MessageBoxes[0].Text, "Opened \"picture.svg\". Left out, as the editor cannot draw it: text (1).");
    // The star is expected without an edit, since the drawing is not yet saved as a drawing file.
    EXPECT_EQ(Form->Caption(), "picture.svg* - Form1");
    EXPECT_TRUE(Form->Session->Modified());
}

// A compressed image, as icon themes ship them, opens as the same drawing;
// saving offers a drawing's name beside it.
TEST_F(SvgOpenTest, ACompressedImageOpensAsTheSameDrawing)
{
    const fs::path svgz = Dir / "picture.svgz";
    gzFile out = gzopen(svgz.c_str(), "wb");
    ASSERT_TRUE(out);
    gzputs(out, Image);
    // Closing writes out what zlib still buffers; the file is incomplete before that.
    gzclose(out);
    ASSERT_TRUE(Form->Session->OpenFile(Svg.string()));
    const std::vector<TCurveRecord> plain = Editor->Records();
    // The plain image's opening left its own message, which would make the count below 2.
    test::MessageBoxes.clear();
    ASSERT_TRUE(Form->Session->OpenFile(svgz.string()));
    EXPECT_EQ(Editor->Records(), plain);
    ASSERT_EQ(test::MessageBoxes.size(), 1u);
    EXPECT_EQ(test::MessageBoxes[0].Text, "Opened \"picture.svgz\". Left out, as the editor cannot draw it: text (1).");
    Answer((Dir / "picture.curves").string());
    ASSERT_TRUE(Form->Session->SaveCommand());
    EXPECT_EQ(Offered, (Dir / "picture.curves").string());
}

TEST_F(SvgOpenTest, SavingAsksForADrawingNameAndLeavesTheImageAlone)
{
    Answer(Svg.string());
    ASSERT_TRUE(Form->Session->OpenFile(Svg.string()));
    test::MessageBoxes.clear();
    const fs::path drawing = Dir / "picture.curves";
    Answer(drawing.string());
    ASSERT_TRUE(Form->Session->SaveCommand());
    // A single entry shows that the save asked for a name although a file was already open.
    EXPECT_EQ(test::FileDialogs, std::vector<std::string> { "Save drawing" });
    EXPECT_EQ(Offered, drawing.string());
    EXPECT_EQ(Slurp(Svg), Image);
    EXPECT_TRUE(Slurp(drawing).starts_with("curve-drawing 1\n"));
    EXPECT_EQ(Form->Caption(), "picture.curves - Form1");
    // From now on the drawing file is the one saved to.
    test::FileDialogs.clear();
    EXPECT_TRUE(Form->Session->SaveCommand());
    EXPECT_TRUE(test::FileDialogs.empty());
}

TEST_F(SvgOpenTest, SavingUnderTheImagesOwnNameIsRefused)
{
    ASSERT_TRUE(Form->Session->OpenFile(Svg.string()));
    test::MessageBoxes.clear();
    // The dialog itself accepts the image's name here, so the refusal has to come from the
    // session.
    Answer(Svg.string());
    EXPECT_FALSE(Form->Session->SaveCommand());
    ASSERT_EQ(test::MessageBoxes.size(), 1u);
    EXPECT_NE(test::MessageBoxes[0].Text.find("the SVG image the drawing was made from"), std::string::npos);
    EXPECT_EQ(Slurp(Svg), Image);
}

TEST_F(SvgOpenTest, ABadImageIsRefusedNamingItsLineAndChangesNothing)
{
    // One curve is loaded first so that a refused image can be seen to leave it there.
    Form->Session->LoadRecords({ { 0, { { 1, 1 }, { 5, 5 } } } });
    std::ofstream(Svg) << "<svg xmlns='http://www.w3.org/2000/svg'>\n<line x1='0'>\n</svg>\n";
    EXPECT_FALSE(Form->Session->OpenFile(Svg.string()));
    ASSERT_EQ(test::MessageBoxes.size(), 1u);
    EXPECT_TRUE(test::MessageBoxes[0].Text.starts_with("Cannot open \"" + Svg.string() + "\": line 3: the file is not well-formed XML"))
        << test::MessageBoxes[0].Text;
    EXPECT_EQ(Editor->Records().size(), 1u);
    EXPECT_EQ(Form->Caption(), "Form1");
}

} // namespace
