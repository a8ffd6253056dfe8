#include "data/firstpage_order.h"

#include <algorithm>
#include <chrono>

#include "platform/shell/crt_random.h"

namespace NorvData {

namespace {

// One 15-bit draw of the program's private generator, which draws like the
// C library's rand() but leaves the process-wide sequence alone (reseeding
// that one here would change what every other user of rand() sees).
uint32_t draw15() {
    return uint32_t(platform::crt_rand()) & 0x7FFF;
}

// Uniform in [0, n), n >= 1: draws as many 15-bit values as the range needs.
uint32_t uniform_below(uint32_t n) {
    uint64_t value = draw15();
    uint64_t span = 0x8000;
    while (span < n) {
        value = (value << 15) | draw15();
        span <<= 15;
    }
    return uint32_t(value % n);
}

}  // namespace

std::vector<uint32_t> firstpage_order(std::vector<std::pair<uint32_t, uint32_t>> pairs,
                                      unsigned seed) {
    platform::crt_srand(seed);
    // Fisher-Yates.
    for (std::size_t i = pairs.size(); i > 1; --i)
        std::swap(pairs[i - 1], pairs[uniform_below(uint32_t(i))]);
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<uint32_t> out;
    out.reserve(pairs.size());
    for (const auto& p : pairs) out.push_back(p.first);
    return out;
}

std::vector<uint32_t> firstpage_order(std::vector<std::pair<uint32_t, uint32_t>> pairs) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now().time_since_epoch())
                  .count();
    return firstpage_order(std::move(pairs), unsigned(ms));
}

}  // namespace NorvData
