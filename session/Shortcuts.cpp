/*
 * Keeps the keys and the mouse gestures as two constant tables and formats either one through a
 * shared function, so a row added to a table appears in both layouts, in table order, with no
 * other change.
 */
#include "session/Shortcuts.h"

#include <algorithm>
#include <iterator>

namespace {

struct TLine {
    const char* What;
    const char* Does;
};

// The range is half open, so equal pointers give an empty string.
std::string Lines(const TLine* first, const TLine* last, bool columns)
{
    std::string out;
    for (const TLine* l = first; l != last; ++l) {
        std::string what = l->What;
        // Columns pad to 22 characters, or to two past the key's own length when that is more:
        // "F1" gets 20 spaces, while "Ctrl+Shift+Z, Ctrl+Y" is 20 long and gets 2. The indent
        // added below comes on top of that.
        if (columns)
            what.resize(std::max<std::size_t>(what.size() + 2, 22), ' ');
        else
            what += ": ";
        out += "  " + what + l->Does + "\n";
    }
    return out;
}

// These rows are text and bind nothing, so a change to a command's key or distance has to be
// repeated here by hand.
const TLine Keys[] = {
    { "Ctrl+O", "open a drawing" },
    { "Ctrl+S", "save the drawing" },
    { "Ctrl+Shift+S", "save the drawing under another name" },
    { "Ctrl+E", "export the drawing as SVG or PNG" },
    { "Ctrl+Z", "undo" },
    { "Ctrl+Shift+Z, Ctrl+Y", "redo" },
    { "Delete, Backspace", "delete the selected curves" },
    { "Escape", "hide every point window and handle" },
    { "Arrow keys", "move the selected curves by 1 pixel" },
    { "Shift+arrow keys", "move the selected curves by 10 pixels" },
    { "Ctrl+A", "select every curve" },
    { "Ctrl+C", "copy the selected curves" },
    { "Ctrl+X", "cut the selected curves" },
    { "Ctrl+V", "paste curves, 10 pixels off the copied ones" },
    { "Ctrl+Plus, Ctrl+=", "zoom in about the middle of the panel" },
    { "Ctrl+Minus", "zoom out about the middle of the panel" },
    { "Ctrl+0, 1", "back to 100 % and the home position" },
    { "4, Shift+1", "fit the whole drawing in the panel" },
    { "Ctrl+arrow keys", "scroll by a tenth of the panel" },
    { "F1", "show the keys and the mouse gestures" },
};

const TLine Gestures[] = {
    { "Drag a curve's line", "move the curve; its point windows and handles show" },
    { "Drag a point window", "move that control point" },
    { "Drag a handle", "stretch the curve, or turn it with the centre handle" },
    { "Double click", "hide every point window and handle" },
    { "Ctrl+wheel", "zoom in or out about the pointer" },
    { "Wheel, Shift+wheel", "scroll up and down, left and right" },
    { "Middle-button drag", "pan the view" },
};

} // namespace

std::string ShortcutsText(bool Columns) { return Lines(std::begin(Keys), std::end(Keys), Columns); }

std::string GesturesText(bool Columns) { return Lines(std::begin(Gestures), std::end(Gestures), Columns); }
