#pragma once

// Real input for the headless tests: mouse and keys delivered to a form's
// top-level window the way the window system delivers them (hit testing,
// window masks, the implicit grab of a pressed window), in screen
// coordinates.

#include "platform/vcl.h"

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
    // Gives the control the keyboard focus and presses and releases Space.
    void TypeSpace(TWinControl* focus);

private:
    void* Window = nullptr;
};

// The given controls in the order the Tab key visits them, starting at the
// first one.
std::vector<TWinControl*> FocusOrder(const std::vector<TWinControl*>& controls);

} // namespace test
