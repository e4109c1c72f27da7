#pragma once
#include <string>

namespace platform {

// Tells the user about a fatal error: writes the text to standard error and
// shows it in a plain message box owned by no window. Works before any
// window exists and without a display (then only the text is written).
// Returns when the box is closed; ending the process while it is open
// (SIGTERM, SIGINT) closes the box too.
void showErrorBox(const std::string& title, const std::string& text);

}  // namespace platform
