// The program's own random numbers: one process-wide generator, seeded once
// from the system's entropy, that every thread shares under a lock.  Draws
// are uniform over the range asked for, whatever its size, so no caller has
// to assume the small range of a C library's rand().
#pragma once

#include <cstdint>

namespace platform {

// A number uniform in [low, high]; low > high gives low.
std::uint32_t random_uniform(std::uint32_t low, std::uint32_t high);

// Starts the sequence again from seed (tests that want a known sequence).
void random_reseed(std::uint64_t seed);
// Seeds from the system's entropy again.
void random_reseed_from_system();

}  // namespace platform
