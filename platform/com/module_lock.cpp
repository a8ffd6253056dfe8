/*
 * Counts the locks that keep the server alive and runs a replaceable handler when an unlock brings
 * the count to zero.
 */
#include "platform/com/module_lock.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace {

std::atomic<int32_t> locks{0};

std::mutex& handler_mutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<std::function<void()>>& handler() {
    static std::shared_ptr<std::function<void()>> h;
    return h;
}

}  // namespace

int32_t com_module_lock() {
    return ++locks;
}

int32_t com_module_unlock() {
    int32_t n = --locks;
    // Tests this call's own result, so one drop to zero triggers one call.
    if (n == 0) {
        std::shared_ptr<std::function<void()>> h;
        {
            std::lock_guard lock(handler_mutex());
            h = handler();
        }
        // Called outside the mutex so the handler may replace itself; the shared pointer keeps it
        // alive meanwhile.
        if (h && *h) (*h)();
    }
    return n;
}

int32_t com_module_lock_count() {
    return locks.load();
}

void com_module_set_last_unlock_handler(std::function<void()> h) {
    std::lock_guard lock(handler_mutex());
    handler() = h ? std::make_shared<std::function<void()>>(std::move(h)) : nullptr;
}
