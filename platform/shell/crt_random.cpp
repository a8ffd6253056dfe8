#include "platform/shell/crt_random.h"

#include <cstdint>

namespace platform {
namespace {

thread_local std::uint32_t state = 1;

}  // namespace

void crt_srand(unsigned seed) {
    state = seed;
}

int crt_rand() {
    // The linear congruential step of that run time; the result is bits
    // 16 to 30 of the new state.
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
}

}  // namespace platform
