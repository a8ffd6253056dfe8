/*
 * Sleeps in GetMessageW between timer ticks; the tick count, rather than the arrival of a timer
 * message, decides when the wait ends.
 */
#include "map/view/message_wait.h"

#include "platform/win32/clock.h"
#include "platform/win32/message_queue.h"

namespace {
// A window timer id of its own, apart from the view's timer 1.
constexpr UINT_PTR kWaitTimer = 0x5741;
}  // namespace

void WaitUntilTick(HWND hwnd, uint64_t deadline) {
    uint64_t now = GetTickCount64();
    if (now >= deadline) return;
    if (win32_clock::is_virtual() && !win32_clock::auto_advance()) return;
    UINT_PTR id = SetTimer(hwnd, kWaitTimer, static_cast<UINT>(deadline - now), nullptr);
    if (!id) return;
    MSG m;
    while (GetTickCount64() < deadline) {
        BOOL got = GetMessageW(&m, hwnd, WM_TIMER, WM_TIMER);
        // GetMessageW returns 0 for WM_QUIT even under the WM_TIMER filter, so a quit is taken out
        // here.
        if (got == 0) {
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        if (got < 0) break;
    }
    KillTimer(hwnd, id);
}
