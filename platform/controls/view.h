#pragma once

// The panel views' input (controls/view.cpp): the wheel and middle-button
// drags that a panel with a view handler turns into zooms and scrolls. Only
// the layer's sources include this.

class QMouseEvent;
class QPainter;
class TControl;
class QWheelEvent;
class QWidget;

namespace platform::detail {

// Hands a mouse event on the widget (a panel or a window on it) to its
// panel's view handler when it is part of a middle-button drag; the event
// goes on to its usual handling as well.
void ViewMouse(QWidget* widget, QMouseEvent* event);
// True when the wheel turn went to the panel's view handler.
bool ViewWheel(QWidget* widget, QWheelEvent* event);
// Paints the scroll bars of a control away from home over what is painted.
void PaintViewBars(TControl* control, QPainter& painter);

} // namespace platform::detail
