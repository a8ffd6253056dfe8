// The message box as a window: the program's own modal dialog (the dialog
// font and colours of the shell's other dialogs) with the box's icon, its
// text broken into lines and its buttons.  Enter chooses the default button
// (Tab and the arrow keys move it along the buttons);
// Esc and the window's close button choose Cancel where the box has one (an
// OK-only box: OK) and do nothing otherwise.
#pragma once

#include <string>
#include <vector>

#include "platform/shell/message_box.h"
#include "platform/win32/window_types.h"

namespace NorvShell {

// Shows the box on the calling thread, modal over its owner (without one:
// over every window of the thread), until a button is chosen; the answer,
// or 0 when no window could be made.
int ShowMessageBoxWindow(const platform::message_box_request& request);

// Makes the window the way platform::message_box shows boxes (the program
// does so once its display is open); Uninstall goes back to standard error.
void InstallMessageBoxWindows();
void UninstallMessageBoxWindows();

// The captions of the buttons (Russian, as the system's boxes have them).
std::u16string MessageBoxButtonText(int answer);

// For tests: where the open box of the calling process draws its text
// (client coordinates of `box`) and the lines it drew; false when `box` is no
// message box.
bool MessageBoxTextLayout(HWND box, RECT* text, std::vector<std::u16string>* lines);

}  // namespace NorvShell
