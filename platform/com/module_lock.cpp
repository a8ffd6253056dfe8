#include "platform/com/module_lock.h"

#include <atomic>

namespace {
std::atomic<int32_t> locks{0};
}

int32_t com_module_lock() {
    return ++locks;
}
int32_t com_module_unlock() {
    return --locks;
}
int32_t com_module_lock_count() {
    return locks.load();
}
