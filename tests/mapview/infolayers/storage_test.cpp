// The storage of marked positions: keys per position in block key order,
// the first feature id kept, redraws only on changes, rectangle queries in
// x order with their edges included.
#include <gtest/gtest.h>

#include <vector>

#include "mapview/infolayers/map_info_layer_data_storage.h"
#include "tests/mapview/infolayers/info_fixture.h"

using NorvMap::MapInfoLayerDataStorage;
using NorvMap::StoredPosition;

namespace {

constexpr int32_t kTrusted1 = INT32_MIN | 1, kTrusted2 = INT32_MIN | 2;

std::vector<int32_t> keys_at(const MapInfoLayerDataStorage& s, GeoPoint p) {
    const std::vector<int32_t>* k = s.KeysAt(p);
    return k ? *k : std::vector<int32_t>{};
}

std::vector<GeoPoint> query(const MapInfoLayerDataStorage& s, GeoRect r) {
    std::vector<GeoPoint> out;
    s.QueryRect(r, [&](const StoredPosition& e) { out.push_back({e.x, e.y}); });
    return out;
}

}  // namespace

TEST(InfoStorage, KeysStayUniqueInBlockKeyOrderAndOnlyChangesRedraw) {
    info_test::test_context ctx;
    MapInfoLayerDataStorage s(&ctx);
    const GeoPoint p{100, 200};
    s.AddKey(7, p, 3);
    EXPECT_EQ(ctx.redraws, 1);
    s.AddKey(7, p, 3);  // again: nothing, no redraw
    EXPECT_EQ(ctx.redraws, 1);
    s.AddKey(9, p, 1);  // a second block keeps the first feature id
    s.AddKey(9, p, kTrusted2);
    s.AddKey(9, p, kTrusted1);  // trusted keys first, in registration order
    EXPECT_EQ(keys_at(s, p), (std::vector<int32_t>{kTrusted1, kTrusted2, 1, 3}));
    EXPECT_EQ(s.FeatureIdAt(p), 7);
    EXPECT_EQ(ctx.redraws, 4);

    s.RemoveKey(p, 42);  // a key the position does not hold: no change, a redraw
    EXPECT_EQ(keys_at(s, p).size(), 4u);
    EXPECT_EQ(ctx.redraws, 5);
    s.RemoveKey(GeoPoint{1, 1}, 3);  // no entry: no redraw
    EXPECT_EQ(ctx.redraws, 5);

    for (int32_t k : {kTrusted1, kTrusted2, 1}) s.RemoveKey(p, k);
    EXPECT_EQ(s.FeatureIdAt(p), 7);
    s.RemoveKey(p, 3);  // the last key takes the position with it
    EXPECT_EQ(s.FeatureIdAt(p), 0);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(InfoStorage, RemovingAKeyEverywhereDropsEmptiedPositions) {
    info_test::test_context ctx;
    MapInfoLayerDataStorage s(&ctx);
    s.AddKey(1, {0, 0}, 5);
    s.AddKey(2, {10, 0}, 5);
    s.AddKey(2, {10, 0}, 6);
    const int before = ctx.redraws;
    s.RemoveAllKeys(5);
    EXPECT_EQ(s.Size(), 1u);
    EXPECT_EQ(keys_at(s, {10, 0}), std::vector<int32_t>{6});
    s.RemoveAllKeys(99);  // redraws even when nothing changed
    EXPECT_EQ(ctx.redraws, before + 2);
}

TEST(InfoStorage, QueriesIncludeTheEdgesInXOrder) {
    MapInfoLayerDataStorage s(nullptr);  // no city window: nothing to redraw
    const std::vector<GeoPoint> points = {{50, 5}, {10, 10}, {30, 20}, {10, 0}, {20, 25}, {40, 10}};
    for (size_t i = 0; i < points.size(); ++i) s.AddKey(int32_t(i + 1), points[i], 1);
    struct {
        GeoRect r;
        std::vector<GeoPoint> expected;
    } cases[] = {
        {GeoRect(10, 0, 40, 20), {{10, 10}, {10, 0}, {30, 20}, {40, 10}}},  // every edge
        {GeoRect(11, 0, 39, 19), {}},
        {GeoRect(20, 25, 20, 25), {{20, 25}}},  // a single point
        {GeoRect(0, 0, 100, 100), {{10, 10}, {10, 0}, {20, 25}, {30, 20}, {40, 10}, {50, 5}}},
        {GeoRect(), {}},  // the empty rectangle meets nothing
    };
    for (const auto& c : cases) {
        std::vector<GeoPoint> got = query(s, c.r);
        ASSERT_EQ(got.size(), c.expected.size()) << c.r.minX << "," << c.r.minY;
        for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i] == c.expected[i]) << i;
    }
}

TEST(InfoStorage, ADetachedStorageNoLongerRedraws) {
    info_test::test_context ctx;
    MapInfoLayerDataStorage s(&ctx);
    s.DetachContext();
    s.AddKey(1, {1, 2}, 1);
    EXPECT_EQ(ctx.redraws, 0);
    EXPECT_EQ(s.Context(), nullptr);
}

TEST(InfoStorage, ThePositionsAreBoundedWhateverAFillerAsks) {
    MapInfoLayerDataStorage s(nullptr);
    for (size_t i = 0; i < MapInfoLayerDataStorage::kMaxPositions; ++i)
        ASSERT_TRUE(s.AddKey(1, GeoPoint{int32_t(i), 0}, 1));
    EXPECT_FALSE(s.AddKey(1, GeoPoint{-1, -1}, 1));  // one more position: refused
    EXPECT_EQ(s.FeatureIdAt(GeoPoint{-1, -1}), 0);
    EXPECT_TRUE(s.AddKey(1, GeoPoint{0, 0}, 2));  // another key where one is stored: taken
    EXPECT_EQ(s.KeysAt(GeoPoint{0, 0})->size(), 2u);
    EXPECT_EQ(s.Size(), MapInfoLayerDataStorage::kMaxPositions);
}
