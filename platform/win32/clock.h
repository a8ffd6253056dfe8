// The clock of the window system: message times, timers and GetTickCount.
//
// The headless backend runs on a virtual clock that only moves when a test
// moves it, or, with auto-advance on (the default), when a thread waits for
// messages with nothing to do but a timer: the clock then jumps to that
// timer.  The X11 backend uses the monotonic clock of the system.
//
// The virtual clock may also follow the real one for a while (a benchmark
// timing what a user waits for): it then moves on by itself at the pace of
// the system's clock, from the reading it had, and threads wait for their
// timers in real time, as with the system clock.
#pragma once

#include <cstdint>

#include "platform/types/win32_types.h"

DWORD GetTickCount();
uint64_t GetTickCount64();

namespace win32_clock {

bool is_virtual();
// Milliseconds on the window system's clock.
uint64_t now();
// Virtual clock only: moves it (never backwards) and wakes waiting threads.
void advance(uint64_t ms);
void set(uint64_t ms);
void set_auto_advance(bool on);
// advance for a caller that holds the window system's lock.
void advance_locked(uint64_t ms);
bool auto_advance();
// Switches to the virtual clock (true) or the system clock (false).
void use_virtual(bool on);
// Virtual clock only: it follows the real one (true) from its reading now,
// or stands (false) at the reading it reached.  advance and set still move
// it on; auto-advance does not apply while it follows.
void follow_real_time(bool on);
bool follows_real_time();

}  // namespace win32_clock
