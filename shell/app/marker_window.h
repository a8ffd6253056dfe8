// The marker window: a hidden top-level window of the main thread, one per
// process, made on its first request.  Another start of the program brings
// it to the foreground; other threads of the process send it message 2975
// to have the root object put in the Global Interface Table.
#pragma once

#include "platform/win32/window_types.h"

namespace NorvShell {

constexpr UINT kMarkerDestroyMessage = 2974;
constexpr UINT kMarkerRegisterRootMessage = 2975;

// The marker window, made on the calling (main) thread when there is none;
// null when it cannot be made.
HWND GetMarkerWindow();
// The marker window when it exists, else null (nothing is made).
HWND ExistingMarkerWindow();

}  // namespace NorvShell
