/*
 * Gives a fixed system version and live answers on privilege and time.
 */
#include "platform/shell/system_info.h"

#include <time.h>
#include <unistd.h>

namespace platform {

os_version system_version() {
    return {VER_PLATFORM_WIN32_NT, 10, 0, 19045};
}

bool user_is_admin() {
    return geteuid() == 0;
}

std::uint32_t tick_count() {
    timespec ts{};
    // The monotonic clock does not jump when the date is set.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    std::uint64_t ms = std::uint64_t(ts.tv_sec) * 1000u + std::uint64_t(ts.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

}  // namespace platform
