#pragma once

// Real input for the headless tests: mouse and keys delivered to a form's
// top-level window the way the window system delivers them (hit testing,
// window masks, the implicit grab of a pressed window), in screen
// coordinates.

#include "platform/vcl.h"

#include <functional>
#include <string>
#include <vector>

namespace test {

class RealInput {
public:
    // Shows the form and waits until its window is on screen.
    explicit RealInput(TForm* form);
    bool Ready() const { return Window != nullptr; }
    void Press(TPoint screen);
    void Move(TPoint screen);
    void Release(TPoint screen);
    // The middle button, pressed and released at a screen position.
    void MiddlePress(TPoint screen);
    void MiddleRelease(TPoint screen);
    // A turn of the wheel by Delta (120 a notch, positive away from the
    // user) over a pixel of the control, with Ctrl or Shift held if asked.
    void Wheel(TWinControl* control, TPoint client, int delta, bool ctrl = false, bool shift = false);
    // The widget the window system finds at a screen position (null for
    // none), the widget of a control, and whether a widget shows the
    // closed hand that a pan shows.
    void* WidgetAt(TPoint screen) const;
    static void* WidgetOf(TControl* control);
    static bool ShowsClosedHand(void* widget);
    // Two clicks close enough in time and place to make a double click.
    void DoubleClick(TPoint screen);
    // Puts the pointer at a screen position at once, while its move is still
    // waiting in the queue for the next delivery.
    void PointerAhead(TPoint screen);
    // Presses and releases a letter key in the focused window and repaints
    // the control at once, both handed over straight away, ahead of any
    // input still waiting in the queue (the way a window system may deliver
    // keys and exposures between two mouse moves).
    void KeyAndRepaintAhead(char letter, TWinControl* repainted);
    // Gives the control the keyboard focus and presses and releases Space.
    void TypeSpace(TWinControl* focus);
    // Presses and releases a letter key with Ctrl, and Shift if asked, on
    // the form's window.
    void TypeCtrl(char letter, bool shift = false);
    // Presses and releases the keys written as the help writes them
    // ("Delete", "Shift+Left", "Ctrl+A", "F1") on the form's window.
    void Type(const std::string& keys);
    // The pixels of the form's window as the screen shows them, row by
    // row, once the event loop has nothing left to do.
    std::vector<TColor> Presented(int& width, int& height) const;
    // Presses and releases a key in the focused window: a letter, or Alt
    // with a letter when alt is set.
    void TypeKey(char letter, bool alt = false);
    // Resizes the window from outside, as the window manager does, and
    // waits until the form has taken the new client size.
    void ResizeWindow(int clientWidth, int clientHeight);
    // Lets the window system deliver what is pending: repaints among others.
    void Settle();
    // The colour the window shows at a screen position, as painted.
    TColor ShownPixel(TPoint screen);

private:
    void* Window = nullptr;
};

// The child windows of a control from the bottom of the stacking to the
// top.
std::vector<HWND> Stacking(TWinControl* parent);
// Runs the action once the application's message loop takes its next
// turn, from inside the loop.
void WhenTheLoopRuns(std::function<void()> action);

// The given controls in the order the Tab key visits them, starting at the
// first one.
std::vector<TWinControl*> FocusOrder(const std::vector<TWinControl*>& controls);

// Reads an image file (PNG) as rows of 0xRRGGBB pixels; false if it cannot.
bool ReadImage(const std::string& path, int& width, int& height, std::vector<unsigned>& pixels);

} // namespace test
