#include "platform/shell/private_random.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <mutex>

namespace platform {
namespace {

// splitmix64: small, fast, and every 64-bit state is a good state.
struct generator {
    std::mutex mutex;
    std::uint64_t state = 0;
    bool seeded = false;

    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
};

generator& the_generator() {
    static generator g;
    return g;
}

std::uint64_t system_seed() {
    std::uint64_t seed = 0;
    if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof seed))
        return seed;
    // No entropy yet (very early boot): the clock and the process id still
    // differ between two processes started at once.
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return (std::uint64_t(ts.tv_sec) << 32) ^ std::uint64_t(ts.tv_nsec) ^
           (std::uint64_t(getpid()) << 16);
}

}  // namespace

std::uint32_t random_uniform(std::uint32_t low, std::uint32_t high) {
    if (high <= low) return low;
    const std::uint64_t span = std::uint64_t(high) - low + 1;
    // Values at or above the largest multiple of span are drawn again, so
    // every result is equally likely.
    const std::uint64_t limit = UINT64_MAX - (UINT64_MAX % span + 1) % span;
    generator& g = the_generator();
    std::lock_guard lock(g.mutex);
    if (!g.seeded) {
        g.state = system_seed();
        g.seeded = true;
    }
    std::uint64_t v;
    do v = g.next();
    while (v > limit);
    return static_cast<std::uint32_t>(low + v % span);
}

void random_reseed(std::uint64_t seed) {
    generator& g = the_generator();
    std::lock_guard lock(g.mutex);
    g.state = seed;
    g.seeded = true;
}

void random_reseed_from_system() {
    random_reseed(system_seed());
}

}  // namespace platform
