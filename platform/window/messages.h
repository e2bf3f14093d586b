#pragma once

// Messages that windows hand to the application's hook. The application
// object is above this folder and registers the hook when it is made
// (app/application.cpp); until then no message is handled by a hook. Only
// the layer's sources include this.

#include "winapi.h"

#include <QPoint>

class QMouseEvent;
class QWidget;
class TControl;

namespace platform::detail {

struct MessageHooks {
    // Hands a window's repaint taken from the queue to the application's
    // hook; true when the hook handled it. A repaint while a message is
    // handled is not from the queue and passes no hook.
    bool (*paint)(HWND wnd);
    // Hands a mouse event to the application's hook; true when handled. The
    // message's window position is taken from origin, the window's top-left
    // corner in the widget.
    bool (*mouse)(TControl* control, QWidget* widget, QMouseEvent* event, QPoint origin);
};
void RegisterMessageHooks(const MessageHooks* hooks);
extern const MessageHooks* RegisteredHooks;

inline bool HookPaint(HWND wnd) { return RegisteredHooks && RegisteredHooks->paint(wnd); }
inline bool HookMouse(TControl* control, QWidget* widget, QMouseEvent* event, QPoint origin = QPoint())
{
    return RegisteredHooks && RegisteredHooks->mouse(control, widget, event, origin);
}

} // namespace platform::detail
