#pragma once

// The switches and counters that tests and benchmarks use to look inside
// the layer and to compare its savings with plain work. The program itself
// never includes this: a user gets the layer with every saving on, the
// window back end that the environment asks for, and no faults made up.

#include "winapi.h"

#include <functional>
#include <string>
#include <vector>

class QWidget;
class TControl;

// Tests make a write fail as a full disk or a folder without permission
// would, which root cannot otherwise meet: when set, the hook is asked
// before each step and a non-zero errno it returns fails that step.
enum class TWriteStep { Create, Write, Rename };
extern std::function<int(TWriteStep step)> WriteFaultHook;

// Tests answer the layer's questions instead of the user. A message box
// hook sees the text, caption and flags and returns the button's answer;
// a choice hook sees the question and returns the index AskChoice returns;
// a file dialog hook sees the dialog, may set its FileName and returns
// what Execute returns.
extern std::function<int(const std::string& text, const std::string& caption, UINT flags)> MessageBoxHook;
extern std::function<int(const std::string& text, const std::vector<std::string>& answers)> AskChoiceHook;
class TCommonDialog;
extern std::function<bool(TCommonDialog& dialog)> FileDialogHook;

namespace platform {

// The layer's own accounting of what is alive, so that tests can show that
// an object frees everything it made.
int LiveWindows();
int LiveDCs();
int LiveRegions();
// Bitmaps, pens and brushes made through the window services and not freed.
int LiveGdiObjects();
// Canvases of the class library, which a drawing routine makes and must free.
int LiveCanvases();
// Regions of one text that PathToRegion copied from those it made before.
int GlyphRegionsReused();

// How the layer saves work while drawing and presenting, each of which
// leaves every pixel, window and stacking exactly as plain work would. All
// are on by default; tests and benchmarks switch them off to compare.
enum Optimisation : unsigned {
    // A panel refresh hands the screen only the pixels that differ.
    PartialPresentation = 1u << 0,
    // Raising windows that end up where they stood and refreshing windows
    // whose look did not change cost nothing.
    QuietRestack = 1u << 1,
    // A curve is flattened once per change of its points.
    FlattenOnce = 1u << 2,
    // A bitmap keeps what was drawn on it and rasterises on the first read.
    LazyBitmaps = 1u << 3,
    // A window's surface keeps the lines drawn since its last refresh, and
    // the next refresh redraws only where they differ.
    RetainedDrawing = 1u << 4,
    // A window that lies exactly under another of the same shape, which
    // paints all of it, is not painted.
    SkipCoveredWindows = 1u << 5,
    // The region of a path that holds one text alone is rasterised once per
    // font, text and place, and copied after that; so is a region made of the
    // same rectangles by the same transform, and a font's Qt face.
    CachedGlyphs = 1u << 6,
    // A form resource's text is read once; every later form of it is made
    // from what was read.
    CachedForms = 1u << 7,
    // Showing a shown window of the layer's own, or hiding a hidden one,
    // costs nothing.
    QuietOwnWindows = 1u << 8,
    // A panel paints the windows of its own that meet the rectangles it
    // repaints, not every one in their box.
    PaintByRegion = 1u << 9,
    // Windows of the layer's own at one place with one shape are indexed
    // as one pile, of which a repaint looks only at the top.
    PiledWindows = 1u << 10,
    // Raises of own windows put off until the step is over, which name the
    // top windows in the order they stand, are dropped without sorting
    // them out.
    RaisesInPlace = 1u << 11,
    // A window of the layer's own finds the pile of its place and shape in
    // a table of shapes, not among every pile of its index cell.
    PilesByShape = 1u << 12,
    AllOptimisations = 0x1FFFu,
};
void SetOptimisations(unsigned which);
void SetOptimisations(bool on);
unsigned Optimisations();
bool Optimised(Optimisation which);
// Makes the next count regions fail to be made, with
// ERROR_NOT_ENOUGH_MEMORY, as when the system runs out of them.
void FailRegions(int count);
// The child windows of a window in their stacking order, the lowest first.
std::vector<HWND> ChildWindows(HWND parent);
// Every pixel GetPixel reads from a device context in the rectangle of the
// given size at its origin, row by row: the tests that compare whole
// surfaces read them in one call instead of one call a pixel.
std::vector<COLORREF> PixelsOf(HDC dc, int width, int height);
// What a child form stands on: a window of the layer's own, which its
// parent paints and hands the mouse (the default), or a Qt widget, the
// reference the first must match in every pixel, message and state. Forms
// made after the call take it; the environment variable
// CURVE_EDITOR_WINDOWS=widgets starts the program with the reference.
enum class WindowBackEnd { Composited, QtWidgets };
void SetWindowBackEnd(WindowBackEnd which);
WindowBackEnd CurrentWindowBackEnd();
// The Qt widget behind a control, for tests that drive it with real input;
// null while the control has none.
QWidget* WidgetOf(const TControl* control);
// What assistive tools are told about a control through Qt's accessibility
// interface: its role as Qt names it ("Window", "Canvas", ...) and its
// name; both empty while it has no widget.
struct AccessibleFacts {
    std::string role, name;
};
AccessibleFacts AccessibleOf(const TControl* control);
// Long jobs (vcl_progress.h): how many dialogs of them have shown, and a
// hook through which tests answer a dialog as the user would. It is called
// whenever the dialog that is up repaints, with the steps done and all the
// steps; true cancels the job as the Cancel button does.
int LongJobDialogsShown();
extern std::function<bool(long long done, long long steps)> LongJobHook;
// Makes each step of a long job last at least this many microseconds, so
// that a test reaches the dialog on any machine; 0, the default, leaves
// the steps alone.
void SlowLongJobSteps(unsigned microseconds);
} // namespace platform
