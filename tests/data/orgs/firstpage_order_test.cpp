/*
 * Checks how pairs of a row and a list position become an order of rows. Larger positions come
 * first, and rows with equal positions are shuffled by a seed that the caller may leave out. The
 * shuffle may not lose or repeat a row, nor draw on the generator behind std::rand.
 */
#include "data/firstpage_order.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include <gtest/gtest.h>

namespace {

using NorvData::firstpage_order;

TEST(FirstpageOrder, LargestListPositionFirst) {
    // Positions 5, 0 and 7 come out as 7, 5, 0 whatever the shuffle.
    for (unsigned seed : {1u, 2u, 99u}) {
        auto order = firstpage_order({{10, 5}, {11, 0}, {12, 7}}, seed);
        EXPECT_EQ(order, (std::vector<uint32_t>{12, 10, 11}));
    }
}

TEST(FirstpageOrder, EqualPositionsAreShuffledDifferentlyPerSeed) {
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (uint32_t i = 1; i <= 12; ++i) pairs.push_back({i, 3});
    std::set<std::vector<uint32_t>> seen;
    for (unsigned seed = 1; seed <= 8; ++seed) {
        auto order = firstpage_order(pairs, seed);
        // Twelve sorted values from 1 to 12 without equal neighbours can only be the original
        // rows, each once.
        auto sorted = order;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(sorted.size(), 12u);
        EXPECT_EQ(sorted.front(), 1u);
        EXPECT_EQ(sorted.back(), 12u);
        EXPECT_TRUE(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end());
        seen.insert(order);
    }
    EXPECT_GT(seen.size(), 4u);
}

TEST(FirstpageOrder, PositionsCompareUnsigned) {
    // Read as signed, 0x80000000 would be negative and row 2 would come last.
    auto order = firstpage_order({{1, 1}, {2, 0x80000000u}, {3, 0}}, 5);
    EXPECT_EQ(order, (std::vector<uint32_t>{2, 1, 3}));
}

TEST(FirstpageOrder, LeavesTheProcessWideGeneratorAlone) {
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (uint32_t i = 1; i <= 40; ++i) pairs.push_back({i, 0});
    std::srand(1234);
    int expected = std::rand();
    // Seeding again restarts the sequence, so the next std::rand repeats expected unless one of
    // the two calls drew from it or reseeded it.
    std::srand(1234);
    firstpage_order(pairs, 7);
    firstpage_order(pairs);
    EXPECT_EQ(std::rand(), expected);
}

TEST(FirstpageOrder, EmptyStaysEmpty) {
    EXPECT_TRUE(firstpage_order({}, 1).empty());
}

}  // namespace
