// The targets whose input begins with a byte that picks one piece of work
// per run, and how many pieces each has.  A run that does one piece keeps
// libFuzzer's per-run bookkeeping, which grows with the code a run touches,
// small; the seed writer makes one seed per piece.
#pragma once

#include <cstddef>
#include <cstdint>

namespace norv_fuzz {

constexpr int kCityTablesWorks = 5;
constexpr int kOrgTablesWorks = 6;
constexpr int kMapProjectWorks = 3;

// The piece of work the first byte picks; the rest of the input follows.
inline int work_of(const uint8_t* data, int works) {
    return data[0] % works;
}

}  // namespace norv_fuzz
