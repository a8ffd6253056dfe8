// The generators' random numbers: splitmix64, small, fast and the same
// sequence on every platform (unlike the standard distributions), so one
// seed always gives one city.
#pragma once

#include <cstdint>
#include <vector>

namespace citywriter {

class random_source {
public:
    explicit random_source(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, n); 0 when n is 0.
    uint32_t below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(next() % n); }
    // True with probability 1 / n.
    bool one_in(uint32_t n) { return below(n) == 0; }
    // True with the given chance in percent.
    bool chance(uint32_t percent) { return below(100) < percent; }
    template <class T>
    const T& pick(const std::vector<T>& v) {
        return v[below(static_cast<uint32_t>(v.size()))];
    }

private:
    uint64_t state_;
};

}  // namespace citywriter
