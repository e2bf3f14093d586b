#pragma once

// Messages that windows hand to the application's hook; the application
// object defines these (app/application.cpp). Only the layer's sources
// include this.

#include "winapi.h"

#include <QPoint>

#include <functional>

class QMouseEvent;
class QWidget;
class TControl;

namespace platform::detail {

// Hands a window's repaint taken from the queue to the application's hook;
// true when the hook handled it. A repaint while a message is handled is
// not from the queue and passes no hook.
bool HookPaint(HWND wnd);
// Hands a mouse event to the application's hook; true when handled.
// The message's window position is taken from origin, the window's
// top-left corner in the widget.
bool HookMouse(TControl* control, QWidget* widget, QMouseEvent* event, QPoint origin = QPoint());
// Marks a message being handled while it lives: repaints sent meanwhile do
// not reach the application's hook.
struct HandlingMessage {
    HandlingMessage();
    ~HandlingMessage();
    HandlingMessage(const HandlingMessage&) = delete;
    HandlingMessage& operator=(const HandlingMessage&) = delete;
};

// True while a long job (vcl_progress.h) runs; the job is defined in
// app/progress.cpp.
bool LongJobRunning();
// Runs Action from the message loop once the long job under way has ended,
// or at once when none runs: what a job holds back until then.
void AfterLongJob(std::function<void()> Action);

} // namespace platform::detail
