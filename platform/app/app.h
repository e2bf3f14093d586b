#pragma once

// The application's side of the layer: dialogs and the display. Only the
// layer's sources include this.

#include <QEvent>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <string>

namespace platform::detail {

// Held while a modal dialog runs: when it ends, the window that was active
// before gets the keyboard again. A window manager does that, but without
// one the focus stays nowhere and the next shortcut is lost.
class KeepActiveWindow {
public:
    KeepActiveWindow();
    ~KeepActiveWindow();
    KeepActiveWindow(const KeepActiveWindow&) = delete;
    KeepActiveWindow& operator=(const KeepActiveWindow&) = delete;

private:
    QPointer<QWidget> Window;
};

// A file dialog's filter, "Drawings (*.curves)|*.curves|All files|*", as the
// dialog's name filters: each description once, with its patterns.
QStringList NameFilters(const std::string& filter);

// The events that are the user's input to a window: the mouse, the keys,
// shortcuts and a request to close.
bool IsInput(QEvent::Type type);

// True when a long job (vcl_progress.h) runs and the event must not reach
// its receiver: input to any window but the job's dialog. A close is left
// not accepted, so that the window stays.
bool HeldByLongJob(QObject* receiver, QEvent* event);
// Cancels the long job under way, if any, as its Cancel button would.
void CancelLongJob();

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

// Closes the connection that showed the X server to be there, once Qt has
// its own; see app/startup.cpp.
void ReleaseDisplayProbe();

// Gives every window of the program its icon; see app/icon.cpp.
void SetApplicationIcon();

} // namespace platform::detail

// The X display the application was started for, by -display or DISPLAY,
// noted before Qt takes its own options off the command line; empty when
// none was named.
const std::string& StartedXDisplay();
void NoteStartedXDisplay(int argc, char** argv);
