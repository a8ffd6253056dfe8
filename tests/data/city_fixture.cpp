/*
 * Builds a hand-written city model and turns models or ready section lists into city files opened
 * for reading. small_city() appends rows through small lambdas, and rows refer to each other by
 * 1-based position, so the order of the calls fixes the ids. city_file gathers the geography and
 * transport sections, lets an optional edit function change them, then writes them as block "data"
 * into a temporary file and opens a base_file on it. drop and put serve as the usual steps inside
 * such an edit.
 */
#include "tests/data/city_fixture.h"

#include <algorithm>

#include "tools/citywriter/city_file_writer.h"
#include "tools/citywriter/packed_writer.h"

namespace data_test {

using citywriter::u16;

city_model small_city() {
    city_model m;
    m.name = u16("Новоград");
    m.cities = {u16("Заречье"), u"Oakfield", u16("Сосновка")};
    // The id of a street is its place in this call order, so a new street belongs at the end or
    // the houses below move to other streets. City 0 refers to no row of m.cities.
    auto street = [&](uint32_t city, const char* name, bool is_map, bool is_dir,
                      std::vector<uint32_t> oids) {
        m.streets.push_back({city, u16(name), is_map, is_dir, std::move(oids)});
    };
    street(0, "Ленина", true, true, {11});
    street(0, "проспект Мира", true, true, {12, 13});
    street(0, "Main Street", true, false, {13});
    street(1, "заречье", true, true, {14});
    street(1, "Садовая", true, true, {15});
    street(1, "2-я Садовая", false, true, {});
    street(2, "Elm Road", true, true, {16});
    street(3, "", false, false, {});
    // The object id decides the rest: 101 gives is_map and the point (1010, -1010), while 0 leaves
    // the row off the map with its default coordinates.
    auto house = [&](uint32_t street_id, const char* number, uint32_t priority, uint32_t oid,
                     bool is_dir = true) {
        city_model::address_row a;
        a.street = street_id;
        a.building = u16(number);
        a.priority = priority;
        a.map_oid = oid;
        a.is_map = oid != 0;
        a.is_dir = is_dir;
        if (oid != 0) {
            a.x = int32_t(oid) * 10;
            a.y = -int32_t(oid) * 10;
        }
        m.addresses.push_back(a);
    };
    house(1, "1", 0, 101);
    house(1, "10", 0, 102);
    // Object 110 has rows 3, 5 and 6 with priorities 2, 0 and 1, so table order differs from
    // priority order (5, 6, 3).
    house(1, "21", 2, 110);
    house(1, "1а", 0, 103);
    house(2, "2", 0, 110);
    house(2, "4/2", 1, 110);
    house(2, "6", 0, 0);
    house(2, "8", 0, 104);
    house(4, "1", 0, 105);
    house(5, "5", 0, 106);
    house(5, "7", 0, 107);
    house(5, "9", 0, 108);
    house(6, "12к1", 0, 109);
    // Must directly follow its house() call, since it changes the last row: object 109 stays set
    // although is_map is false.
    m.addresses.back().is_map = false;
    house(7, "1", 0, 111);
    house(7, "3", 0, 112, false);

    m.bld_purposes = {u16("Жилой дом"), u16("Офисное здание")};
    m.bld_names = {u16("ТЦ «Мега»"), u"Tower One"};
    auto building = [&](uint32_t oid, const char* post, uint32_t purpose, uint32_t name,
                        uint32_t elev_min, uint32_t elev_add, bool info = true) {
        m.buildings.push_back({oid, u16(post), purpose, name, info, elev_min, elev_add});
    };
    building(101, "630000", 1, 0, 5, 0);
    building(101, "630009", 2, 1, 7, 0);  // a second row for the same object
    building(102, "630000", 0, 2, 9, 3);
    building(103, "", 2, 0, 1, 0, false);
    // Object 110 comes before 104, so the building rows are not in order of object id.
    building(110, "630001", 1, 1, 12, 4);
    building(104, "630002", 0, 0, 2, 0);

    m.districts = {{u16("Центральный"), 500}, {u"Old Town", 501}};
    m.jdstans = {{u16("Новоград-Главный"), 600}};

    auto station = [&](const char* name, bool metro, uint32_t weight, std::vector<uint32_t> bays) {
        city_model::station_row s;
        s.name = u16(name);
        s.is_metro = metro;
        s.av_weight = weight;
        s.bays = std::move(bays);
        m.stations.push_back(s);
    };
    station("Площадь Ленина", true, 120, {9001, 9002});
    station("Октябрьская", true, 100, {9003});
    station("Zoo", false, 80, {});
    station("ул. Мира", false, 60, {9004});
    station("Вокзал", true, 300, {9005, 9006});
    m.routes = {{u16("Автобус 12"), 1, 1, 5},
                {u16("Автобус 12"), 1, 5, 1},
                {u"Tram 3", 2, 2, 4},
                {u16("Метро"), 3, 1, 2}};
    // Grouped by ascending route. Route 1 ends at bays 9003, 9005 and 9001, that is at stations 2,
    // 5 and 1, back where it began.
    m.segments = {
        {1, 9003, 100, 90, {7001}},  {1, 9005, 110, 100, {7002, 7003}}, {1, 9001, 120, 110, {7004}},
        {2, 9006, 130, 120, {7005}}, {2, 9004, 140, 130, {7006}},       {2, 9002, 150, 140, {7007}},
        {3, 9005, 160, 150, {}},     {3, 9006, 170, 160, {7008}},       {3, 9004, 180, 170, {7009}},
    };
    m.walks = {{1, 2, 50}, {1, 4, 70}, {2, 1, 50}, {5, 4, 20}};
    // Lies above the ids used in the rows, the highest being bay 9006.
    m.next_oid = 10000;
    return m;
}

void drop(named_sections& s, const std::string& name) {
    s.erase(std::remove_if(s.begin(), s.end(), [&](const auto& e) { return e.first == name; }),
            s.end());
}

// Dropping first keeps the name unique; a replaced section moves to the end of the list.
void put(named_sections& s, const std::string& name, bytes section) {
    drop(s, name);
    s.emplace_back(name, std::move(section));
}

city_file::city_file(const city_model& m, const edit_fn& edit,
                     const citywriter::section_options& options) {
    named_sections sections = citywriter::geography_sections(m, options);
    named_sections transport = citywriter::transport_sections(m, options);
    sections.insert(sections.end(), transport.begin(), transport.end());
    // An empty std::function throws when called, so the default edit has to be skipped.
    if (edit) edit(sections);
    open(sections, m.name);
}

city_file::city_file(const named_sections& sections, const std::u16string& name) {
    open(sections, name);
}

void city_file::open(const named_sections& sections, const std::u16string& name) {
    citywriter::city_file_writer w;
    w.header.name = name;
    citywriter::block_directory_writer data;
    citywriter::add_sections(data, sections);
    w.blocks.add("data", data.finish());
    file_.write(w.finish());
    // The file must be written before it is opened here.
    base_ = std::make_unique<NorvData::base_file>(file_.wpath());
}

}  // namespace data_test
