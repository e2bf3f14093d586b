#pragma once

// The application's side of the layer: dialogs and the display. Only the
// layer's sources include this.

#include <QEvent>
#include <QPointer>
#include <QStringList>
#include <QWidget>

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

// Closes the connection that showed the X server to be there, once Qt has
// its own; see app/startup.cpp.
void ReleaseDisplayProbe();

} // namespace platform::detail
