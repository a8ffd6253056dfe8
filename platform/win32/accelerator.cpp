/*
 * Keeps keyboard shortcut tables in one process-wide map and turns matching key messages into
 * WM_COMMAND. A table is copied in on creation and looked up by handle number on each later call,
 * under tables_mutex. TranslateAcceleratorW reads the modifier keys, searches the table in order,
 * and sends the command only after it has let the mutex go.
 */
#include "platform/win32/accelerator.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window_system.h"

namespace {

// Tables by handle number; a destroyed handle is simply unknown.
std::mutex tables_mutex;
std::map<uintptr_t, std::vector<ACCEL>>& tables() {
    static auto* t = new std::map<uintptr_t, std::vector<ACCEL>>;
    return *t;
}
// Numbers only go up, so the handle of a destroyed table is not given to a later one.
uintptr_t next_table = 0x6000;

bool down(int vk) {
    return GetKeyState(vk) < 0;
}

}  // namespace

HACCEL CreateAcceleratorTableW(const ACCEL* entries, int count) {
    // A table of no entries, or more than a 16-bit count, is refused as on Windows.
    if (!entries || count <= 0 || count > 0x7FFF) {
        win32_detail::set_last_error(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard lock(tables_mutex);
    uintptr_t h = next_table;
    next_table += 4;
    tables().emplace(h, std::vector<ACCEL>(entries, entries + count));
    return reinterpret_cast<HACCEL>(h);
}

BOOL DestroyAcceleratorTable(HACCEL table) {
    std::lock_guard lock(tables_mutex);
    return tables().erase(reinterpret_cast<uintptr_t>(table)) ? TRUE : FALSE;
}

int CopyAcceleratorTableW(HACCEL table, ACCEL* out, int count) {
    std::lock_guard lock(tables_mutex);
    auto it = tables().find(reinterpret_cast<uintptr_t>(table));
    if (it == tables().end()) return 0;
    int n = static_cast<int>(it->second.size());
    if (!out) return n;
    int copied = std::min(n, count);
    for (int i = 0; i < copied; ++i) out[i] = it->second[i];
    return copied;
}

int TranslateAcceleratorW(HWND hwnd, HACCEL table, const MSG* msg) {
    if (!msg || !hwnd) return 0;
    UINT m = msg->message;
    bool key = m == WM_KEYDOWN || m == WM_SYSKEYDOWN;
    bool chr = m == WM_CHAR || m == WM_SYSCHAR;
    if (!key && !chr) return 0;
    // GetKeyState answers for the calling thread's own queue, so the call belongs on the thread
    // that took msg from its queue.
    bool shift = down(VK_SHIFT), control = down(VK_CONTROL), alt = down(VK_MENU);
    // The match is found under the lock, the command is sent after it (the
    // window procedure may create or destroy tables).
    int cmd = -1;
    {
        std::lock_guard lock(tables_mutex);
        auto it = tables().find(reinterpret_cast<uintptr_t>(table));
        if (it == tables().end()) return 0;
        for (const ACCEL& a : it->second) {
            bool hit;
            if (a.fVirt & FVIRTKEY) {
                // For Ctrl+S, fVirt is 0x01 | 0x08 = 0x09 and key is 0x53: with Shift also down,
                // shift is true against a clear FSHIFT and the entry misses.
                hit = key && msg->wParam == a.key && shift == ((a.fVirt & FSHIFT) != 0) &&
                      control == ((a.fVirt & FCONTROL) != 0) && alt == ((a.fVirt & FALT) != 0);
            } else {
                hit = chr && msg->wParam == a.key && ((m == WM_SYSCHAR) == ((a.fVirt & FALT) != 0));
            }
            if (hit) {
                cmd = a.cmd;
                break;
            }
        }
    }
    // A found cmd is a 16-bit value, so 0 is a valid command and only -1 means no match.
    if (cmd >= 0) {
        SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(cmd), 1), 0);
        return 1;
    }
    return 0;
}
