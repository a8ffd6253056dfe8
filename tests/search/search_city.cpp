/*
 * Builds two city data files for the search tests and opens each as a base_file. The first is a
 * small hand-written city whose row numbers the tests check directly; the second is generated, for
 * volume. Both take the same path: geography and organisation models become named sections, which
 * go into one block directory, stored as the "data" block of a temporary city file. Rows count
 * from 1 in the order they are pushed, so inserting one shifts the numbers after it.
 */
#include "tests/search/search_city.h"

#include "tools/citywriter/block_directory_writer.h"
#include "tools/citywriter/city_file_writer.h"
#include "tools/citywriter/city_model.h"
#include "tools/citywriter/city_tables_writer.h"
#include "tools/citywriter/org_generator.h"
#include "tools/citywriter/org_model.h"
#include "tools/citywriter/org_sections_writer.h"
#include "util/text.h"

namespace search_test {

namespace {

citywriter::city_model geography() {
    citywriter::city_model m;
    m.name = u"Поисковск";
    m.streets.push_back({0, u"Ленина", true, true, {11}});
    m.streets.push_back({0, u"Мира", true, true, {12}});
    m.streets.push_back({0, u"Лесная", true, true, {13}});
    // street is a 1-based row of m.streets. The coordinates derive from oid: 101 gives x = y =
    // 1010.
    auto house = [&](uint32_t street, const char16_t* number, uint32_t oid) {
        citywriter::city_model::address_row a;
        a.street = street;
        a.building = number;
        a.map_oid = oid;
        a.is_map = true;
        a.is_dir = true;
        a.x = int32_t(oid) * 10;
        a.y = int32_t(oid) * 10;
        m.addresses.push_back(a);
    };
    house(1, u"1", 101);    // address 1
    house(1, u"3", 102);    // address 2
    house(1, u"12а", 103);  // address 3
    house(2, u"2", 104);    // address 4
    house(2, u"7", 105);    // address 5
    house(3, u"5", 106);    // address 6
    // A long street: "1-1" .. "1-250", then "1" (address 257).
    m.streets.push_back({0, u"Длинная", true, true, {14}});
    // These become addresses 7 to 256. The plain "1" pushed after them is the 251st match for "1",
    // past the 200 rows the drop-down shows, yet must still be recognised as address 257.
    for (int i = 1; i <= 250; ++i)
        house(4, (u"1-" + unicore::decimal_text(i)).c_str(), 0);
    house(4, u"1", 0);
    m.next_oid = 10000;
    return m;
}

citywriter::org_model directory() {
    citywriter::org_model m;
    m.rub1 = {u"Здоровье", u"Еда"};
    m.rub2 = {{u"Медицина", 1}, {u"Общепит", 2}};
    // The number after each name is its 1-based rub2 row. The tests look for "лекарств" and expect
    // rubrics 1 and 3, through their keywords.
    m.rub3 = {{u" Аптеки", 1, 0, {u"лекарства", u"таблетки"}},
              {u"Кафе", 2, 0, {u"обед"}},
              {u"Кофейни", 2, 0, {u"кофе", u"лекарства от скуки"}}};
    uint32_t id = 0;
    auto org = [&](std::u16string name, uint32_t rubric) {
        citywriter::org_entry o;
        o.name = std::move(name);
        o.id = ++id;
        o.rubrics = {rubric};
        m.orgs.push_back(o);
        citywriter::org_branch_entry b;
        b.org = id;
        // Cycles through addresses 1 to 6: id 5 gives 6, id 6 gives 1. No branch lands on the long
        // street.
        b.addresses = {1 + id % 6};
        m.branches.push_back(b);
    };
    for (int i = 1; i <= search_city::kPharmacies; ++i)
        org(u"Аптека №" + unicore::decimal_text(i), 1);
    org(u"Кафе Мир", 2);
    org(u"Кафе Уют", 2);
    org(u"Кофейня «Ё»", 3);
    return m;
}

}  // namespace

search_city::search_city() {
    citywriter::city_model geo = geography();
    citywriter::named_sections sections = citywriter::geography_sections(geo);
    for (auto& s : citywriter::org_sections(directory(), geo)) sections.push_back(std::move(s));
    citywriter::city_file_writer w;
    w.header.name = geo.name;
    citywriter::block_directory_writer data;
    citywriter::add_sections(data, sections);
    w.blocks.add("data", data.finish());
    file_.write(w.finish());
    // Opened by path, so the file must be written first. Declared after file_, base_ is destroyed
    // before it.
    base_ = std::make_unique<NorvData::base_file>(file_.wpath());
}

big_search_city::big_search_city() {
    citywriter::city_model geo = citywriter::generate_city_model({.seed = 7, .addresses = 60000});
    citywriter::org_model dir = citywriter::generate_orgs(
        geo, {.seed = 7, .orgs = 50000, .branches = 80000, .phones = 150000, .rubrics = 1500});
    // Order matters: a test compares the first 200 names containing "ООО" with the list shown.
    for (const auto& o : dir.orgs) names_.push_back(o.name);
    citywriter::block_directory_writer data;
    citywriter::add_sections(data, citywriter::geography_sections(geo));
    citywriter::add_sections(data, citywriter::org_sections(dir, geo));
    citywriter::city_file_writer w;
    w.blocks.add("data", data.finish());
    file_ = std::make_unique<norv_test::temp_file>(w.finish());
    base_ = std::make_unique<NorvData::base_file>(file_->wpath());
}

}  // namespace search_test
