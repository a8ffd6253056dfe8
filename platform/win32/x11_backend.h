// The X11 backend: each shown top-level window is an X window that shows
// the window's frame buffer; X input (through XIM, so that Cyrillic and
// other layouts type their text) becomes win32_input calls.  Xlib runs with
// XInitThreads; one thread of the backend reads the X events.  Installing
// it switches the window system to the system clock.
#pragma once

#include <string>

#include "platform/win32/window_types.h"

namespace win32_x11 {

// Opens the display named by $DISPLAY (or `display`) and installs the
// backend; false with `error` set when no X server answers.  Call before
// creating windows.
bool install(const std::string& display = {}, std::string* error = nullptr);

// Whether an X server answers on the display named by $DISPLAY (or
// `display`), without installing anything; false with `error` set when none
// does.
bool display_answers(const std::string& display = {}, std::string* error = nullptr);

// The start-up notification id of the launch the program answers now (a
// later start's DESKTOP_STARTUP_ID): the next window brought to the front
// names it, asks the window manager with its time, and ends the launch's
// feedback.  Empty: none.
void set_startup_id(const std::string& id);

// For tests: the Xlib display (a Display*) and the X window of a top-level
// window (0 when it has none).
void* display();
unsigned long x_window_of(HWND top);

}  // namespace win32_x11
