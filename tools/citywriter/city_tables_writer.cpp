/*
 * Turns the vectors and derived indexes of a city_model into the bytes of the geography and
 * transport sections. Most table writers pull one field at a time out of the rows with column_of,
 * wrap the values in a column kind that suits them, and let table_writer join the columns; indexes
 * go through index_writer instead. Rows are written in the order of the model's vector, bld_info
 * excepted, so the columns of one table must all be taken from the same vector. geography_sections
 * and transport_sections call these writers in a fixed order and return named bytes, which
 * add_sections passes on to a block directory.
 */
#include "tools/citywriter/city_tables_writer.h"

#include "tools/citywriter/index_writer.h"
#include "tools/citywriter/table_writer.h"

namespace citywriter {
namespace {

// Copies one field of every row into a vector whose element type is what f returns. rows.front()
// stands inside decltype and is never evaluated, so an empty table is fine and gives an empty
// vector.
template <class Rows, class F>
auto column_of(const Rows& rows, F f) {
    std::vector<decltype(f(rows.front()))> out;
    out.reserve(rows.size());
    for (const auto& r : rows) out.push_back(f(r));
    return out;
}

// "name" and "map_oid", both written even when there are no rows.
template <class Rows>
bytes map_dictionary(const Rows& rows, const section_options& o) {
    return table_writer()
        .add(column::text("name", column_of(rows, [](const auto& r) { return r.name; }),
                          o.block_rows))
        .add(column::unsigned_values(
            "map_oid", column_of(rows, [](const auto& r) { return r.map_oid; }), o.block_rows))
        .finish();
}

}  // namespace

// One group per key. std::map yields the keys in ascending order and index_map requires the values
// of a key to ascend already, so nothing is sorted here.
bytes index_section(const index_map& index, const section_options& options) {
    index_writer w(options.index_block_groups);
    for (const auto& [key, values] : index) w.add(key, values);
    return w.finish();
}

// Lists m.cities only. The base's own city (m.name) gets no row: its streets carry city 0, which
// no row has, as rows count from 1. With cities {A, B}, a street of B carries 2.
bytes city_section(const city_model& m, const section_options& o) {
    return dictionary_section(m.cities, o.block_rows);
}

// "city" and the two flags are stored as runs, so neighbouring streets with equal values share one
// entry: cities 0, 0, 0, 2 become a run of three 0 and a run of one 2. The map_oids of a street
// are not a column here.
bytes street_section(const city_model& m, const section_options& o) {
    const auto& s = m.streets;
    uint32_t n = o.block_rows;
    return table_writer()
        .add(
            column::grouped_unsigned("city", column_of(s, [](const auto& r) { return r.city; }), n))
        .add(column::text("name", column_of(s, [](const auto& r) { return r.name; }), n))
        .add(column::grouped_flags("is_map", column_of(s, [](const auto& r) { return r.is_map; }),
                                   n))
        .add(column::grouped_flags("is_dir", column_of(s, [](const auto& r) { return r.is_dir; }),
                                   n))
        .finish();
}

// The addresses must be grouped by ascending street: column::indexed throws std::invalid_argument
// when a street number is lower than the one before it. A street is also not split between blocks.
// With 256 rows per block and a street on rows 250 to 262, the block runs on to row 262.
bytes address_elem_section(const city_model& m, bool with_coordinates, const section_options& o) {
    const auto& a = m.addresses;
    uint32_t n = o.block_rows;
    table_writer w;
    w.add(column::indexed("street", column_of(a, [](const auto& r) { return r.street; }), n))
        .add(column::text("building", column_of(a, [](const auto& r) { return r.building; }), n))
        .add(column::unsigned_values("priority",
                                     column_of(a, [](const auto& r) { return r.priority; }), n))
        .add(column::unsigned_values("map_oid",
                                     column_of(a, [](const auto& r) { return r.map_oid; }), n))
        .add(column::grouped_flags("is_map", column_of(a, [](const auto& r) { return r.is_map; }),
                                   n))
        .add(column::grouped_flags("is_dir", column_of(a, [](const auto& r) { return r.is_dir; }),
                                   n));
    // Without coordinates both columns are absent, not filled with zeros. When they are present,
    // an address without a map object has 0, 0, so map_oid tells whether the point means anything.
    if (with_coordinates) {
        w.add(column::signed_values("map_x", column_of(a, [](const auto& r) { return r.x; }), n));
        w.add(column::signed_values("map_y", column_of(a, [](const auto& r) { return r.y; }), n));
    }
    return w.finish();
}

// The map object of a building is not written here. purpose and name are row numbers in
// bld_purpose and bld_name, and 0 goes out as it is for "none".
bytes building_section(const city_model& m, const section_options& o) {
    const auto& b = m.buildings;
    uint32_t n = o.block_rows;
    return table_writer()
        .add(column::grouped_text("post_index",
                                  column_of(b, [](const auto& r) { return r.post_index; }), n))
        .add(column::unsigned_values("purpose",
                                     column_of(b, [](const auto& r) { return r.purpose; }), n))
        .add(column::unsigned_values("name", column_of(b, [](const auto& r) { return r.name; }), n))
        .finish();
}

// Its rows do not line up with those of building: they cover just the buildings with has_info, in
// map object order. If buildings 1, 2 and 3 have objects 9, 4 and 7 and the second has no info,
// the rows are 7, 9.
bytes bld_info_section(const city_model& m, bool with_elev_add, const section_options& o) {
    std::vector<uint32_t> oid, elev_min, elev_add;
    // i is a 0-based index into buildings, not a row id. The three vectors are filled in the same
    // pass so that they stay parallel, and the order of bld_info_order() is what lets
    // indexed_separate accept the oids.
    for (uint32_t i : m.bld_info_order()) {
        oid.push_back(m.buildings[i].map_oid);
        elev_min.push_back(m.buildings[i].elev_min);
        elev_add.push_back(m.buildings[i].elev_add);
    }
    uint32_t n = o.block_rows;
    table_writer w;
    w.add(column::indexed_separate("map_oid", oid, n))
        .add(column::grouped_unsigned("elev_min", elev_min, n));
    if (with_elev_add) w.add(column::grouped_unsigned("elev_add", elev_add, n));
    return w.finish();
}

// The vector keeps the order of these calls, and add_sections writes in that order. bld_info and
// address_elem are asked for in their full form, with the optional columns.
named_sections geography_sections(const city_model& m, const section_options& o) {
    named_sections data;
    data.emplace_back("city", city_section(m, o));
    data.emplace_back("street", street_section(m, o));
    data.emplace_back("address_elem", address_elem_section(m, true, o));
    data.emplace_back("building", building_section(m, o));
    data.emplace_back("bld_purpose", dictionary_section(m.bld_purposes, o.block_rows));
    data.emplace_back("bld_name", dictionary_section(m.bld_names, o.block_rows));
    data.emplace_back("bld_info", bld_info_section(m, true, o));
    data.emplace_back("district", map_dictionary(m.districts, o));
    data.emplace_back("jdstan", map_dictionary(m.jdstans, o));
    data.emplace_back("map_to_street", index_section(m.map_to_street(), o));
    data.emplace_back("street_to_map", index_section(m.street_to_map(), o));
    data.emplace_back("map_to_building", index_section(m.map_to_building(), o));
    data.emplace_back("map_to_addrelem", index_section(m.map_to_addrelem(), o));
    data.emplace_back("map_to_district", index_section(m.map_to_district(), o));
    data.emplace_back("map_to_jdstan", index_section(m.map_to_jdstan(), o));
    data.emplace_back("map_to_station", index_section(m.map_to_station(), o));
    return data;
}

// Bays and coordinates of a station are not columns of this table. Metro flags are stored as runs,
// so stations of one sort standing together take few entries.
bytes station_name_section(const city_model& m, const section_options& o) {
    const auto& s = m.stations;
    uint32_t n = o.block_rows;
    return table_writer()
        .add(column::text("name", column_of(s, [](const auto& r) { return r.name; }), n))
        .add(column::grouped_flags("is_metro",
                                   column_of(s, [](const auto& r) { return r.is_metro; }), n))
        .add(column::unsigned_values("av_weight",
                                     column_of(s, [](const auto& r) { return r.av_weight; }), n))
        .finish();
}

// Grouped name and type pay off when routes with equal values are neighbours. first and last are
// station rows, thus positions in m.stations plus 1.
bytes tr_route_section(const city_model& m, const section_options& o) {
    const auto& r = m.routes;
    uint32_t n = o.block_rows;
    return table_writer()
        .add(column::grouped_text("name", column_of(r, [](const auto& x) { return x.name; }), n))
        .add(
            column::grouped_unsigned("type", column_of(r, [](const auto& x) { return x.type; }), n))
        .add(column::unsigned_values("first", column_of(r, [](const auto& x) { return x.first; }),
                                     n))
        .add(column::unsigned_values("last", column_of(r, [](const auto& x) { return x.last; }), n))
        .finish();
}

// Segments must be grouped by ascending route, or column::indexed throws. endbay is a map object
// id, unlike first and last of a route, which are station rows.
bytes tr_segment_section(const city_model& m, const section_options& o) {
    const auto& s = m.segments;
    uint32_t n = o.block_rows;
    return table_writer()
        .add(column::indexed("route", column_of(s, [](const auto& x) { return x.route; }), n))
        .add(column::unsigned_values("endbay", column_of(s, [](const auto& x) { return x.endbay; }),
                                     n))
        .add(column::unsigned_values("weight_std",
                                     column_of(s, [](const auto& x) { return x.weight_std; }), n))
        .add(column::unsigned_values("weight_avg",
                                     column_of(s, [](const auto& x) { return x.weight_avg; }), n))
        .finish();
}

// Sorted by "from" alone as far as the column check goes; the order of "to" within one station is
// kept as the model has it.
bytes tr_st_dist_section(const city_model& m, const section_options& o) {
    const auto& w = m.walks;
    uint32_t n = o.block_rows;
    return table_writer()
        .add(column::indexed("from", column_of(w, [](const auto& x) { return x.from; }), n))
        .add(column::unsigned_values("to", column_of(w, [](const auto& x) { return x.to; }), n))
        .add(column::unsigned_values("weight", column_of(w, [](const auto& x) { return x.weight; }),
                                     n))
        .finish();
}

named_sections transport_sections(const city_model& m, const section_options& o) {
    named_sections data;
    data.emplace_back("station_name", station_name_section(m, o));
    data.emplace_back("tr_route", tr_route_section(m, o));
    data.emplace_back("tr_segment", tr_segment_section(m, o));
    data.emplace_back("tr_st_dist", tr_st_dist_section(m, o));
    data.emplace_back("station_to_map", index_section(m.station_to_map(), o));
    data.emplace_back("mapbay_to_route", index_section(m.mapbay_to_route(), o));
    data.emplace_back("segment_to_map", index_section(m.segment_to_map(), o));
    return data;
}

// The names are not checked for repeats here; the order of the list becomes the order of the calls
// to data.add.
void add_sections(block_directory_writer& data, const named_sections& sections) {
    for (const auto& [name, section] : sections) data.add(name, section);
}

}  // namespace citywriter
