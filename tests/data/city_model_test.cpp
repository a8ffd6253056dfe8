// The synthetic city model: deterministic, sized as asked, and consistent
// (every link points at a row that exists, inverse indexes agree).
#include <gtest/gtest.h>

#include <set>

#include "tools/citywriter/city_model.h"

using citywriter::city_model;
using citywriter::index_map;

namespace {

// The other parameters keep their defaults, so a test's city depends on these two arguments alone.
city_model model(uint32_t seed, uint32_t addresses) {
    citywriter::city_model_params p;
    p.seed = seed;
    p.addresses = addresses;
    return citywriter::generate_city_model(p);
}

// Every (key, value) of a is (value, key) of b, and the other way round.
void expect_inverse(const index_map& a, const index_map& b) {
    // Sets ignore order and repeats, so just the links are compared: {13: {2, 3}} in a matches {2:
    // {13}, 3: {13}} in b, whose pairs are inserted swapped. The order within a group is left to
    // expect_ascending_unique.
    std::set<std::pair<uint32_t, uint32_t>> pa, pb;
    for (const auto& [k, vs] : a)
        for (uint32_t v : vs) pa.insert({k, v});
    for (const auto& [k, vs] : b)
        for (uint32_t v : vs) pb.insert({v, k});
    EXPECT_EQ(pa, pb);
}

void expect_ascending_unique(const index_map& m) {
    for (const auto& [k, vs] : m) {
        // 0 means "no object" or "no row" in the links, so it can't be a key.
        EXPECT_NE(k, 0u);
        EXPECT_FALSE(vs.empty());
        // The strict comparison rejects repeats as well as wrong order; a group of one value has
        // nothing to compare.
        for (std::size_t i = 1; i < vs.size(); ++i) EXPECT_LT(vs[i - 1], vs[i]) << "key " << k;
    }
}

TEST(CityModel, SameSeedSameCityOtherSeedOtherCity) {
    city_model a = model(7, 500), b = model(7, 500), c = model(8, 500);
    // Has to stop the test on a mismatch, because the loop below indexes b with positions of a.
    ASSERT_EQ(a.addresses.size(), b.addresses.size());
    for (std::size_t i = 0; i < a.addresses.size(); ++i)
        EXPECT_EQ(a.addresses[i].building, b.addresses[i].building);
    bool differs = false;
    // The two cities may differ in size, so the loop stays within both; one differing house number
    // is enough.
    for (std::size_t i = 0; i < a.addresses.size() && i < c.addresses.size(); ++i)
        differs |= a.addresses[i].building != c.addresses[i].building;
    EXPECT_TRUE(differs);
}

TEST(CityModel, SizesFollowTheAddressCount) {
    for (uint32_t n : {10u, 100u, 10000u}) {
        city_model m = model(1, n);
        EXPECT_EQ(m.addresses.size(), n);
        // The floor of 4 matters for the smallest city: 10 / 20 gives 0 and so 4 streets, 100
        // gives 5, and 10000 gives 500.
        EXPECT_EQ(m.streets.size(), std::max<uint32_t>(4, n / 20));
        EXPECT_GE(m.stations.size(), 12u);
        EXPECT_GE(m.routes.size(), 4u);
    }
}

TEST(CityModel, LinksPointAtExistingRows) {
    city_model m = model(3, 3000);
    std::set<uint32_t> building_oids;
    for (const auto& b : m.buildings) {
        // insert reports false for an id already present, so a generated city may hold one
        // building row per object, unlike small_city(), where object 101 has two.
        EXPECT_TRUE(building_oids.insert(b.map_oid).second);
        // Links are 1-based with 0 for none, so the valid range is 0 to size() inclusive.
        EXPECT_LE(b.purpose, m.bld_purposes.size());
        EXPECT_LE(b.name, m.bld_names.size());
    }
    uint32_t last_street = 0;
    for (const auto& a : m.addresses) {
        EXPECT_GE(a.street, last_street) << "addresses are grouped by street";
        last_street = a.street;
        // Unlike the optional links, the street is required: 0 is refused here.
        ASSERT_GE(a.street, 1u);
        ASSERT_LE(a.street, m.streets.size());
        if (a.map_oid != 0) {
            EXPECT_TRUE(building_oids.count(a.map_oid));
        }
        EXPECT_EQ(a.is_map, a.map_oid != 0);
        EXPECT_LE(a.district, m.districts.size());
    }
    for (const auto& s : m.streets) EXPECT_LE(s.city, m.cities.size());
    uint32_t last_route = 0;
    for (const auto& s : m.segments) {
        // Segments must be grouped by route, in ascending order, since a route's segments are read
        // as one run.
        EXPECT_GE(s.route, last_route);
        last_route = s.route;
        EXPECT_LE(s.route, m.routes.size());
    }
    for (const auto& r : m.routes) {
        EXPECT_GE(r.first, 1u);
        EXPECT_LE(r.last, m.stations.size());
    }
    uint32_t last_from = 0;
    for (const auto& w : m.walks) {
        EXPECT_GE(w.from, last_from);
        last_from = w.from;
        EXPECT_LE(w.to, m.stations.size());
    }
}

TEST(CityModel, MapObjectIdsAreUniqueAcrossKinds) {
    city_model m = model(5, 2000);
    std::set<uint32_t> seen;
    // One set takes the ids of all kinds, so a clash between, say, a district and a bay fails just
    // like one within a kind.
    auto add = [&](uint32_t oid) { EXPECT_TRUE(seen.insert(oid).second) << oid; };
    for (const auto& b : m.buildings) add(b.map_oid);
    for (const auto& d : m.districts) add(d.map_oid);
    for (const auto& j : m.jdstans) add(j.map_oid);
    for (const auto& s : m.stations)
        for (uint32_t b : s.bays) add(b);
    // Line pieces are shared by the segments of every route along a street.
    std::set<uint32_t> line_oids;
    for (const auto& s : m.segments) line_oids.insert(s.line_oids.begin(), s.line_oids.end());
    for (uint32_t o : line_oids) add(o);
    // Crossing streets share an object, so the ids are made distinct first; add() would otherwise
    // report the second street as a clash.
    std::set<uint32_t> street_oids;
    for (const auto& s : m.streets) street_oids.insert(s.map_oids.begin(), s.map_oids.end());
    for (uint32_t o : street_oids) add(o);
    // The set is sorted, so its last element is the largest id in use, and next_oid must still be
    // free.
    EXPECT_LT(*seen.rbegin(), m.next_oid);
}

TEST(CityModel, InverseIndexesAgree) {
    city_model m = model(11, 4000);
    expect_inverse(m.map_to_street(), m.street_to_map());
    expect_inverse(m.map_to_station(), m.station_to_map());
    for (const index_map& i :
         {m.map_to_street(), m.street_to_map(), m.map_to_building(), m.map_to_addrelem(),
          m.map_to_district(), m.map_to_jdstan(), m.map_to_station(), m.station_to_map(),
          m.mapbay_to_route(), m.segment_to_map()})
        expect_ascending_unique(i);
    // Bays served by a route are exactly the ends of its segments.
    for (const auto& [bay, routes] : m.mapbay_to_route()) {
        EXPECT_TRUE(m.map_to_station().count(bay)) << "every served bay belongs to a station";
        for (uint32_t r : routes) {
            bool found = false;
            // Scans the segments for one that has both this route and this end bay; finding them
            // in separate segments doesn't count.
            for (const auto& s : m.segments) found |= s.route == r && s.endbay == bay;
            EXPECT_TRUE(found);
        }
    }
}

TEST(CityModel, HasTheCasesTheQueriesCareAbout) {
    city_model m = model(2, 5000);
    bool shared_building = false, no_object = false, crossing = false, no_line = false;
    // More than one row in a group means several addresses at one object; the same test on
    // map_to_street finds crossings.
    for (const auto& [oid, rows] : m.map_to_addrelem()) shared_building |= rows.size() > 1;
    for (const auto& a : m.addresses) no_object |= a.map_oid == 0;
    for (const auto& [oid, rows] : m.map_to_street()) crossing |= rows.size() > 1;
    for (const auto& s : m.segments) no_line |= s.line_oids.empty();
    EXPECT_TRUE(shared_building);
    EXPECT_TRUE(no_object);
    EXPECT_TRUE(crossing);
    EXPECT_TRUE(no_line);
    // Routes are rings: the last segment ends back at the first station.
    const auto& first_route = m.routes[0];
    // Each segment of route 1 overwrites this, so it ends as the bay of the route's last segment.
    // at() throws if that bay has no station.
    uint32_t last_bay = 0;
    for (const auto& s : m.segments)
        if (s.route == 1) last_bay = s.endbay;
    EXPECT_EQ(m.map_to_station().at(last_bay).front(), first_route.first);
}

}  // namespace
