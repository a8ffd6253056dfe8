// Waiting on the window system's clock without handling input: the frames of
// an animated move and the flash of a shown point wait like this.  The wait
// takes only timer messages of the window out of the queue (and drops them),
// so on the headless backend's virtual clock it lets the clock move on to
// the deadline instead of sleeping.
#pragma once

#include <cstdint>

#include "platform/win32/window_types.h"

// Returns once GetTickCount64 has reached the deadline (at once when it has,
// or when the virtual clock does not move by itself).  A quit request met on
// the way is posted again and ends the wait.
void WaitUntilTick(HWND hwnd, uint64_t deadline);
