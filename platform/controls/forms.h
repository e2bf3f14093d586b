#pragma once

// The widgets behind the controls and the form resources that make them
// (controls/controls.cpp, controls/dfm.cpp). Only the layer's sources
// include this.

class QPaintEvent;
class QWidget;
class TControl;
class TForm;

namespace platform::detail {

void PaintControl(TControl* control, QWidget* widget, QPaintEvent* event);
// Deletes a widget now, or later if it is delivering an event.
void DisposeWidget(QWidget* widget);
extern int DispatchDepth;

// Creates the components a form resource describes and sets their
// properties; event handlers are bound later by the form's own table.
void ReadFormResource(TForm* form, const char* text);

} // namespace platform::detail
