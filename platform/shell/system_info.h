// What the program asks about the system it runs on, answered as a current
// Windows NT-family system would: the program takes its NT roads everywhere.
#pragma once

#include <cstdint>

namespace platform {

constexpr std::uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;  // the 9x family
constexpr std::uint32_t VER_PLATFORM_WIN32_NT = 2;

struct os_version {
    std::uint32_t platform_id;
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t build;
};

// NT family, version 10.0.
os_version system_version();

// Whether the user may act as an administrator: only the superuser may, so a
// normal user takes the per-user roads (per-user COM registration and so on).
bool user_is_admin();

// Milliseconds since an arbitrary start, wrapping at 2^32 like a tick count.
std::uint32_t tick_count();

}  // namespace platform
