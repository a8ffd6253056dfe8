// The order of the directory's first page: organisations by "ad_listpos",
// largest first, equal positions in a new random order on every call.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace NorvData {

// Shuffles (organisation row, list position) pairs with the private
// generator of the C run time's kind (platform/shell/crt_random.h), seeded
// from the millisecond tick count, then sorts them stably by position,
// largest first; returns the organisation rows in that order.
std::vector<uint32_t> firstpage_order(std::vector<std::pair<uint32_t, uint32_t>> pairs);

// The same with an explicit seed, for tests that need a repeatable shuffle.
std::vector<uint32_t> firstpage_order(std::vector<std::pair<uint32_t, uint32_t>> pairs,
                                      unsigned seed);

}  // namespace NorvData
