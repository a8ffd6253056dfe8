// Damaged and inconsistent sections: reads fail with a clear error, links
// out of range are treated as absent, nothing crashes or hangs.
#include <gtest/gtest.h>

#include "data/address_lookup.h"
#include "data/geography_indexes.h"
#include "data/tbl_address_elem.h"
#include "data/tbl_building.h"
#include "data/tbl_street.h"
#include "data/tbl_tr_route.h"
#include "data/transport_indexes.h"
#include "tests/data/city_fixture.h"
#include "tools/citywriter/column_writer.h"
#include "tools/citywriter/table_writer.h"

using citywriter::bytes;
using citywriter::column;
using namespace NorvData;

namespace {

// Returns the text of the first exception f throws, or "no error" if it returns normally, so a
// read that wrongly succeeds shows up as a text mismatch. Exceptions not derived from
// std::exception pass through.
template <class F>
std::string error_of(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

// A column section whose "data" is changed by edit.
bytes damaged_column(const column& c, const std::function<void(bytes&)>& edit) {
    // Just the data part is edited; dir and idir still describe the undamaged column, so the two
    // disagree after the edit.
    citywriter::column_parts p = citywriter::column_files(c);
    edit(p.data);
    citywriter::block_directory_writer w;
    w.add("data", p.data).add("dir", p.dir);
    if (!p.idir.empty()) w.add("idir", p.idir);
    return w.finish();
}

// The street section of the small city with one column replaced.
bytes streets_with(const data_test::city_model& m, const std::string& name, bytes section) {
    // Rebuilds the whole table from the model, because a section is replaced as a unit. The given
    // bytes go in raw at the place of the named column; a name that matches no column leaves the
    // table undamaged.
    citywriter::table_writer t;
    std::vector<uint32_t> city;
    std::vector<std::u16string> names;
    std::vector<bool> is_map, is_dir;
    for (const auto& s : m.streets) {
        city.push_back(s.city);
        names.push_back(s.name);
        is_map.push_back(s.is_map);
        is_dir.push_back(s.is_dir);
    }
    auto add = [&](const column& c) {
        if (c.name == name)
            t.add_raw(name, section);
        else
            t.add(c);
    };
    add(column::grouped_unsigned("city", city));
    add(column::text("name", names));
    add(column::grouped_flags("is_map", is_map));
    add(column::grouped_flags("is_dir", is_dir));
    return t.finish();
}

std::vector<std::u16string> street_names(const data_test::city_model& m) {
    std::vector<std::u16string> names;
    for (const auto& s : m.streets) names.push_back(s.name);
    return names;
}

TEST(Damaged, ColumnDataFailsTheReadsWithItsError) {
    auto m = data_test::small_city();
    auto truncated = [](bytes& d) { d.resize(d.size() / 2); };
    auto bad_length = [](bytes& d) { d[0] = 0xFF ^ 0x3C; };  // not a packed integer
    // The city column is stored as runs of equal values, and a zero at its start claims a run that
    // covers no rows.
    auto zero_run = [](bytes& d) { d[0] = 0; };
    std::vector<uint32_t> cities;
    for (const auto& s : m.streets) cities.push_back(s.city);
    struct {
        const char* what;
        std::string column;
        bytes section;
        const char* error;
    } cases[] = {
        {"names cut in half", "name",
         damaged_column(column::text("name", street_names(m)), truncated), "read beyond EOF"},
        {"a name length that is no packed integer", "name",
         damaged_column(column::text("name", street_names(m)), bad_length),
         "invalid compressed integral format"},
        {"a run of no rows", "city",
         damaged_column(column::grouped_unsigned("city", cities), zero_run), "data corrupted"},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh file, so damage from one can't reach the next.
        data_test::city_file file(m, [&](data_test::named_sections& s) {
            data_test::put(s, "street", streets_with(m, c.column, c.section));
        });
        auto* t = file.tables().get<tbl_street>();
        // The damaged table must still open; the error is expected from the reads below.
        ASSERT_NE(t, nullptr) << c.what;
        // The search goes through the streets and read(8) fetches the last one, so both ways of
        // reading are tried. Whichever throws first supplies the text.
        EXPECT_EQ(error_of([&] {
                      t->search_all([](const auto&) { return true; }, u"", tbl_street::any_city);
                      t->new_query_street_name()->read(8);
                  }),
                  c.error)
            << c.what;
    }
}

TEST(Damaged, IndexGroupRunningPastItsEnd) {
    // Key 13 with G = 1 but a two-byte row id: 0D 01 81 2C.
    bytes data = {0x0D, 0x01, 0x81, 0x2C};
    // Two pairs of key and offset: key 13 starts at 0, and the closing pair (14, 4) holds the next
    // key and the size of data. The directory itself is consistent; the fault lies inside the
    // group.
    bytes xdir;
    citywriter::put_u32le(xdir, 13);
    citywriter::put_u32le(xdir, 0);
    citywriter::put_u32le(xdir, 14);
    citywriter::put_u32le(xdir, 4);
    citywriter::block_directory_writer w;
    w.add("data", data).add("xdir", xdir);
    data_test::city_file file(data_test::small_city(), [&](data_test::named_sections& s) {
        data_test::put(s, "map_to_street", w.finish());
    });
    auto* t = file.tables().get<tbl_street>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(error_of([&] { t->streets_by_map_oid(13); }), "data corrupted");
}

TEST(Damaged, LinksOutOfRangeAreAbsent) {
    auto m = data_test::small_city();
    // The last address is row 15, house "3" of street 7, which is read back below.
    m.addresses.back().street = 99;  // no such street
    m.routes[0].first = 77;          // no such station
    data_test::city_file file(m, [&](data_test::named_sections& s) {
        // Object 101 gets a bad link and 102 a good one to row 3, which shows that the replaced
        // index is really in use.
        data_test::put(s, "map_to_building", citywriter::index_section({{101, {99}}, {102, {3}}}));
        data_test::put(s, "map_to_street", citywriter::index_section({{11, {99}}, {13, {2, 99}}}));
        // Row 500 lies past the 15 addresses; rows 3 and 5 remain, so the list below has 2
        // entries.
        data_test::put(s, "map_to_addrelem", citywriter::index_section({{110, {3, 500, 5}}}));
        data_test::put(s, "mapbay_to_route", citywriter::index_section({{9001, {1, 55}}}));
    });
    table_cache& c = file.tables();
    auto address = c.get<tbl_address_elem>()->new_query_address()->read(15);
    ASSERT_NE(address, nullptr);
    // The stored id comes back unchanged; it is the name that is empty. The route's first station
    // 77 behaves alike.
    EXPECT_EQ(address->street.street_id, 99u);
    EXPECT_TRUE(address->street.street_name.empty());
    EXPECT_EQ(c.get<tbl_building>()->info_by_map_oid(101).post_index, u"");
    EXPECT_EQ(c.get<tbl_building>()->info_by_map_oid(102).post_index, u"630000");
    // With row 99 as its sole link, object 11 yields street id 0 here and an empty list below.
    EXPECT_EQ(c.get<tbl_street>()->street_of_map_oid(11).street_id, 0u);
    EXPECT_TRUE(c.get<tbl_street>()->streets_by_map_oid(11).empty());
    ASSERT_EQ(c.get<tbl_street>()->streets_by_map_oid(13).size(), 1u);
    EXPECT_EQ(c.get<tbl_address_elem>()->addresses_at_map_oid(110).size(), 2u);
    auto info = c.get<tbl_tr_route>()->new_query_route_info();
    ASSERT_TRUE(info->go_to(1));
    EXPECT_EQ(info->first(), 77u);
    EXPECT_TRUE(info->first_name().empty());
    std::vector<uint32_t> seen;
    // Station 1 has bays 9001 and 9002, but the new index knows just 9001, with routes 1 and 55.
    // The callback sees route 1 alone, and the result counts the routes visited.
    EXPECT_EQ(c.get<tbl_tr_route>()->for_each_route_of_station(
                  [&](uint32_t id, const char16_t*, uint32_t) {
                      seen.push_back(id);
                      return true;
                  },
                  1),
              1u);
    EXPECT_EQ(seen, (std::vector<uint32_t>{1}));  // route 55 does not exist
    // Counting goes by the index entries without looking up the routes, so {1, 55} gives 2 here
    // although the walk above visits 1.
    EXPECT_EQ(c.get<tbl_tr_route>()->count_routes_of_station(1), 2u);
}

}  // namespace
