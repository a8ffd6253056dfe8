// The address lookup on the program's own database objects: the cities of
// the streets on the map, each city's streets and each street's houses as
// the city file holds them, and lists that do not carry one call's city or
// name part into the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "data/objects/data_objects.h"
#include "directory/criteria_set.h"
#include "sketchlayer/plugin/sketch_address_query.h"
#include "storage/base_file.h"
#include "tests/support/temp_file.h"
#include "tools/citywriter/block_directory_writer.h"
#include "tools/citywriter/city_file_writer.h"
#include "tools/citywriter/city_generator.h"
#include "tools/citywriter/city_tables_writer.h"

namespace {

struct City {
    City() {
        geo = citywriter::generate_city_model({.seed = 11, .addresses = 3000});
        citywriter::block_directory_writer data;
        citywriter::add_sections(data, citywriter::geography_sections(geo));
        citywriter::city_file_writer w;
        w.header.name = u"Адресоград";
        w.blocks.add("data", data.finish());
        file = std::make_unique<norv_test::temp_file>(w.finish());
        base = std::make_unique<NorvData::base_file>(file->wpath());
    }
    citywriter::city_model geo;
    std::unique_ptr<norv_test::temp_file> file;
    std::unique_ptr<NorvData::base_file> base;
};

TEST(SketchAddressLookup, cities_streets_and_houses_of_a_written_city) {
    City city;
    NorvObjects::NorvCOMDatabase database(*city.base, nullptr, [] { return NorvUtil::CreateCriteriaSet(); });
    NorvCore::IDatabasePtr db = database.GetDatabase();
    ASSERT_TRUE(db);
    auto lookup = sketch_plugin::MakeAddressLookup(db);
    ASSERT_TRUE(lookup);

    sketch_plugin::NamedRows cities = lookup->Cities();
    ASSERT_FALSE(cities.empty());
    std::set<std::u16string> names;
    for (const auto& c : cities) EXPECT_TRUE(names.insert(c.first).second) << "listed twice";

    // Some city's streets, and a street's houses, as the file has them.
    bool found_houses = false;
    for (const auto& c : cities) {
        sketch_plugin::NamedRows streets = lookup->Streets(c.second, u"");
        for (const auto& s : streets) {
            ASSERT_GE(s.second, 1);
            ASSERT_LE(s.second, static_cast<int>(city.geo.streets.size()));
            EXPECT_EQ(s.first, city.geo.streets[s.second - 1].name);
        }
        for (const auto& s : streets) {
            sketch_plugin::NamedRows houses = lookup->Houses(s.second, u"");
            if (houses.empty()) continue;
            for (const auto& h : houses) {
                ASSERT_GE(h.second, 1);
                const auto& a = city.geo.addresses[h.second - 1];
                EXPECT_EQ(a.street, static_cast<uint32_t>(s.second));
                EXPECT_EQ(h.first, a.building);
            }
            found_houses = true;
            break;
        }
        if (found_houses) break;
    }
    EXPECT_TRUE(found_houses);

    // A list does not narrow the next one: the cities again are all of them,
    // and a name part given once is gone in the next call.
    sketch_plugin::NamedRows first = lookup->Streets(cities[0].second, u"");
    ASSERT_FALSE(first.empty());
    std::u16string part = first[0].first.substr(0, 2);
    sketch_plugin::NamedRows narrowed = lookup->Streets(cities[0].second, part);
    EXPECT_LE(narrowed.size(), first.size());
    EXPECT_EQ(lookup->Streets(cities[0].second, u"").size(), first.size());
    EXPECT_EQ(lookup->Cities().size(), cities.size());
}

}  // namespace
