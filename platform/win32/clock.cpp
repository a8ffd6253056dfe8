#include "platform/win32/clock.h"

#include <atomic>
#include <chrono>

#include "platform/win32/window_system.h"

namespace {

std::atomic<bool> virtual_on{true};
std::atomic<bool> auto_on{true};
// The virtual clock starts at one second so that 0 never names a moment.
std::atomic<uint64_t> virtual_ms{1000};
// While the virtual clock follows the real one it reads virtual_ms plus the
// milliseconds of the system clock since follow_from (system_ms's scale).
std::atomic<bool> follow_on{false};
std::atomic<uint64_t> follow_from{0};

uint64_t system_ms() {
    using namespace std::chrono;
    static const auto start = steady_clock::now();
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now() - start).count()) +
           1000;
}

uint64_t virtual_now() {
    if (!follow_on) return virtual_ms.load();
    const uint64_t now = system_ms(), from = follow_from.load();
    return virtual_ms.load() + (now > from ? now - from : 0);
}

}  // namespace

namespace win32_clock {

bool is_virtual() {
    return virtual_on.load();
}
bool follows_real_time() {
    return follow_on.load();
}
uint64_t now() {
    return virtual_on ? virtual_now() : system_ms();
}

void set(uint64_t ms) {
    win32_detail::lock_t lock(win32_detail::S().mutex);
    const uint64_t at = virtual_now();
    if (ms > at) virtual_ms += ms - at;
    win32_detail::wake_all();
}

void advance(uint64_t ms) {
    win32_detail::lock_t lock(win32_detail::S().mutex);
    virtual_ms += ms;
    win32_detail::wake_all();
}

void advance_locked(uint64_t ms) {
    virtual_ms += ms;
    win32_detail::wake_all();
}

void set_auto_advance(bool on) {
    // Under the window system's lock, where waiting threads decide to move
    // the clock: once this returns, no move of theirs is still under way.
    win32_detail::lock_t lock(win32_detail::S().mutex);
    auto_on = on;
}
bool auto_advance() {
    return auto_on.load();
}
void use_virtual(bool on) {
    virtual_on = on;
}

void follow_real_time(bool on) {
    win32_detail::lock_t lock(win32_detail::S().mutex);
    if (on == follow_on) return;
    if (on) {
        follow_from = system_ms();
    } else {
        // The clock keeps the reading it reached.
        virtual_ms = virtual_now();
    }
    follow_on = on;
    win32_detail::wake_all();
}

}  // namespace win32_clock

DWORD GetTickCount() {
    return static_cast<DWORD>(win32_clock::now());
}
uint64_t GetTickCount64() {
    return win32_clock::now();
}
