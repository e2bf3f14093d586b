#pragma once

// What assistive tools (screen readers, magnifiers) are told about a
// control whose kind alone does not say it. Buttons and static texts are
// named by their captions, and a form without a parent is a window, without
// being described.

#include <string>

class TControl;

enum class TAccessibleRole {
    Canvas, // a surface that is drawn on
    ToolBar, // a panel of commands
    Graphic, // a picture that shows something, such as a colour
};

// The role and name the control is known by from now on, for as long as it
// lives; its widget need not exist yet.
void DescribeForAssistiveTools(TControl* control, TAccessibleRole role, const std::string& name);
