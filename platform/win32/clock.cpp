#include "platform/win32/clock.h"

#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/win32/window_system.h"

namespace {

std::atomic<bool> virtual_on{true};
std::atomic<bool> auto_on{true};
// The virtual clock starts at one second so that 0 never names a moment.
std::atomic<uint64_t> virtual_ms{1000};
// While the virtual clock follows the real one it reads the system clock
// (system_ms's scale) plus follow_offset; every reading is also kept in
// virtual_ms as the highest reading given, so that the clock never goes back
// when it stops following.
std::atomic<bool> follow_on{false};
std::atomic<int64_t> follow_offset{0};

uint64_t system_ms() {
    using namespace std::chrono;
    static const auto start = steady_clock::now();
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now() - start).count()) +
           1000;
}

// Raises virtual_ms to at least v; the reading after it.
uint64_t raise_to(uint64_t v) {
    uint64_t cur = virtual_ms.load();
    while (cur < v && !virtual_ms.compare_exchange_weak(cur, v)) {
    }
    return cur < v ? v : cur;
}

uint64_t virtual_now() {
    if (!follow_on) return virtual_ms.load();
    const int64_t t = static_cast<int64_t>(system_ms()) + follow_offset.load();
    return raise_to(t > 0 ? static_cast<uint64_t>(t) : 0);
}

// Moves the clock on by ms (under the window system's lock).
void move_on(uint64_t ms) {
    if (follow_on) follow_offset += static_cast<int64_t>(ms);
    virtual_ms += ms;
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
    if (ms > at) {
        if (follow_on) follow_offset += static_cast<int64_t>(ms - at);
        raise_to(ms);
    }
    win32_detail::wake_all();
}

void advance(uint64_t ms) {
    win32_detail::lock_t lock(win32_detail::S().mutex);
    move_on(ms);
    win32_detail::wake_all();
}

void advance_locked(uint64_t ms) {
    move_on(ms);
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
        follow_offset = static_cast<int64_t>(virtual_ms.load()) - static_cast<int64_t>(system_ms());
    } else {
        // The clock keeps the reading it reached.
        virtual_now();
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
