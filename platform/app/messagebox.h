#pragma once

// The layer's message boxes, built in one place so that every one of them
// shows its text the same way.

#include "winapi.h"

#include <string>

class QMessageBox;

namespace platform::detail {

// Gives the box its text, title, icon and buttons. The text is shown as
// plain text: a file's contents or name quoted in a message must never be
// taken for markup. A text of more than 2000 characters is cut off there,
// with "…".
void SetUpMessageBox(QMessageBox& box, const std::string& text, const std::string& caption, UINT flags);

} // namespace platform::detail
