/*
 * Builds a small city in memory, writes it to a temporary file and opens that file as the base the
 * tests read. Hand-made geography and directory models become named sections, which are packed
 * into one data block and finished as the file's bytes. Streets, addresses, rubrics and stops are
 * referred to by their one-based position in the model's vectors, so the order of the rows decides
 * the numbers the tests expect.
 */
#include "tests/directory/road_city.h"

#include "tools/citywriter/block_directory_writer.h"
#include "tools/citywriter/city_file_writer.h"
#include "tools/citywriter/city_model.h"
#include "tools/citywriter/city_tables_writer.h"
#include "tools/citywriter/org_model.h"
#include "tools/citywriter/org_sections_writer.h"

namespace road_test {

namespace {

citywriter::city_model geography() {
    citywriter::city_model m;
    m.name = u"Дорожный";
    m.streets.push_back({0, u"Ленина", true, true, {11}});
    m.streets.push_back({0, u"Мира", true, true, {12}});
    // Coordinates come from the map object's id, 101 giving 1010, so addresses on one object share
    // a point.
    auto house = [&](uint32_t street, const char16_t* number, uint32_t priority, uint32_t oid) {
        citywriter::city_model::address_row a;
        a.street = street;
        a.building = number;
        a.priority = priority;
        a.map_oid = oid;
        a.is_map = true;
        a.is_dir = true;
        a.x = int32_t(oid) * 10;
        a.y = int32_t(oid) * 10;
        m.addresses.push_back(a);
    };
    house(1, u"1", 0, 101);  // address 1: the corner building's first address
    house(1, u"3", 1, 101);  // address 2
    house(2, u"2", 2, 101);  // address 3
    house(2, u"7", 0, 102);  // address 4
    auto station = [&](const char16_t* name, std::vector<uint32_t> bays) {
        citywriter::city_model::station_row s;
        s.name = name;
        s.av_weight = 100;
        s.bays = std::move(bays);
        m.stations.push_back(s);
    };
    station(u"Площадь Ленина", {9001, 9002});
    station(u"Вокзал", {9003});
    station(u"Депо", {});
    m.routes = {{u"Автобус 1", 1, 1, 2}};
    m.segments = {{1, 9001, 100, 90, {7001}}, {1, 9003, 110, 100, {7002}}};
    // Above the ids used here, the largest being bay 9003.
    m.next_oid = 10000;
    return m;
}

citywriter::org_model directory() {
    citywriter::org_model m;
    m.rub1 = {u"Услуги"};
    m.rub2 = {{u"Всё", 1}};
    // "Кафе" occurs in two names and "бары" in one, which gives an ambiguous and a unique text to
    // look up.
    m.rub3 = {{u" Аптеки", 1, 0, {}}, {u"Кафе", 1, 0, {}}, {u"Кафе-бары", 1, 0, {}}};
    citywriter::org_entry org;
    org.name = u"Аптека №1";
    org.id = 1;
    org.rubrics = {1};
    m.orgs.push_back(org);
    citywriter::org_branch_entry branch;
    branch.org = 1;
    branch.addresses = {1};
    m.branches.push_back(branch);
    return m;
}

}  // namespace

road_city::road_city() {
    citywriter::city_model geo = geography();
    citywriter::named_sections sections = citywriter::geography_sections(geo);
    for (auto& s : citywriter::transport_sections(geo)) sections.push_back(std::move(s));
    for (auto& s : citywriter::org_sections(directory(), geo)) sections.push_back(std::move(s));
    citywriter::city_file_writer w;
    w.header.name = geo.name;
    citywriter::block_directory_writer data;
    citywriter::add_sections(data, sections);
    w.blocks.add("data", data.finish());
    // The file must be complete on disk before the base opens it by path.
    file_.write(w.finish());
    base_ = std::make_unique<NorvData::base_file>(file_.wpath());
}

}  // namespace road_test
