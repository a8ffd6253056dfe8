// The run-time list of the catalogue (table_catalogue.h).
#include "data/table_catalogue.h"

namespace NorvData {
namespace {

// These arrays hold section names, not class names, in the order the catalogue hands out. They are
// named objects of static storage because a catalogue entry keeps just a span over them. An array
// has to agree with the needs list of its class: tbl_address_elem declares table_list<tbl_street>,
// which is this line, so change both together.
constexpr const char* const needs_address_elem[] = {section::street};
// The one need here that names an index instead of a table. The dependency runs from the table to
// its index, so the entry of map_to_building must stay without needs; naming building there would
// close a cycle.
constexpr const char* const needs_building[] = {section::map_to_building};
constexpr const char* const needs_map_to_street[] = {section::street};
constexpr const char* const needs_street_to_map[] = {section::street};
// Just the direct need is listed. The street table follows through the entry of address_elem, so
// whoever wants the full set has to walk the entries: map_to_addrelem, address_elem, street.
constexpr const char* const needs_map_to_addrelem[] = {section::address_elem};
constexpr const char* const needs_map_to_district[] = {section::district};
constexpr const char* const needs_map_to_jdstan[] = {section::jdstan};
constexpr const char* const needs_map_to_station[] = {section::station_name};
constexpr const char* const needs_fil[] = {section::org};
constexpr const char* const needs_fil_phone[] = {section::fil};
// The rubric tables form a chain: rub3_keyword needs rub3, which needs rub2, which needs rub1.
constexpr const char* const needs_rub2[] = {section::rub1};
constexpr const char* const needs_rub3[] = {section::rub2};
constexpr const char* const needs_rub3_keyword[] = {section::rub3};
// With two needs the order is part of the data: this one gives org before rub3, while
// needs_rub_to_org gives rub3 before org.
constexpr const char* const needs_org_rub[] = {section::org, section::rub3};
constexpr const char* const needs_fil_rub[] = {section::fil, section::rub3};
constexpr const char* const needs_org_firstpage[] = {section::org};
constexpr const char* const needs_map_to_org[] = {section::org};
constexpr const char* const needs_id_to_org[] = {section::org};
constexpr const char* const needs_rub_to_org[] = {section::rub3, section::org};
// Both directions of the branch and address relation need the same two tables in the same order.
constexpr const char* const needs_addrelem_to_fil[] = {section::fil, section::address_elem};
constexpr const char* const needs_fil_to_addrelem[] = {section::fil, section::address_elem};
constexpr const char* const needs_district_to_fil[] = {section::fil, section::district};
constexpr const char* const needs_logo_to_fil[] = {section::fil};
constexpr const char* const needs_logoar_to_fil[] = {section::fil};
constexpr const char* const needs_station_to_map[] = {section::station_name};
constexpr const char* const needs_mapbay_to_route[] = {section::tr_route};
constexpr const char* const needs_segment_to_map[] = {section::tr_segment};

// Each row gives class name, section, kind and needs; an empty pair of braces becomes a span of
// length zero. The rows are not sorted by dependency: tbl_building stands before
// idx_map_to_building, and idx_map_to_station before tbl_station_name. Code that wants needs first
// must follow the spans and not the row order. A new class takes a section constant, a row here
// and, if it needs others, an array above.
constexpr catalogue_entry catalogue[] = {
    {"tbl_city", section::city, table_kind::dictionary, {}},
    {"tbl_street", section::street, table_kind::table, {}},
    {"tbl_address_elem", section::address_elem, table_kind::table, needs_address_elem},
    {"tbl_building", section::building, table_kind::table, needs_building},
    {"tbl_bld_purpose", section::bld_purpose, table_kind::dictionary, {}},
    {"tbl_bld_name", section::bld_name, table_kind::dictionary, {}},
    {"tbl_bld_info", section::bld_info, table_kind::table, {}},
    {"tbl_district", section::district, table_kind::map_dictionary, {}},
    {"tbl_jdstan", section::jdstan, table_kind::map_dictionary, {}},
    {"idx_map_to_street", section::map_to_street, table_kind::index, needs_map_to_street},
    {"idx_street_to_map", section::street_to_map, table_kind::index, needs_street_to_map},
    {"idx_map_to_building", section::map_to_building, table_kind::index, {}},
    {"idx_map_to_addrelem", section::map_to_addrelem, table_kind::index, needs_map_to_addrelem},
    {"idx_map_to_district", section::map_to_district, table_kind::index, needs_map_to_district},
    {"idx_map_to_jdstan", section::map_to_jdstan, table_kind::index, needs_map_to_jdstan},
    {"idx_map_to_station", section::map_to_station, table_kind::index, needs_map_to_station},
    {"tbl_org", section::org, table_kind::table, {}},
    {"tbl_fil", section::fil, table_kind::table, needs_fil},
    {"tbl_fil_phone", section::fil_phone, table_kind::table, needs_fil_phone},
    {"tbl_rub1", section::rub1, table_kind::dictionary, {}},
    {"tbl_rub2", section::rub2, table_kind::dictionary, needs_rub2},
    {"tbl_rub3", section::rub3, table_kind::dictionary, needs_rub3},
    {"tbl_rub3_keyword", section::rub3_keyword, table_kind::table, needs_rub3_keyword},
    {"tbl_org_rub", section::org_rub, table_kind::table, needs_org_rub},
    {"tbl_fil_rub", section::fil_rub, table_kind::table, needs_fil_rub},
    {"tbl_org_firstpage", section::org_firstpage, table_kind::table, needs_org_firstpage},
    {"idx_map_to_org", section::map_to_org, table_kind::index, needs_map_to_org},
    {"idx_id_to_org", section::id_to_org, table_kind::index, needs_id_to_org},
    {"idx_rub_to_org", section::rub_to_org, table_kind::index, needs_rub_to_org},
    {"idx_addrelem_to_fil", section::addrelem_to_fil, table_kind::index, needs_addrelem_to_fil},
    {"idx_fil_to_addrelem", section::fil_to_addrelem, table_kind::index, needs_fil_to_addrelem},
    {"idx_district_to_fil", section::district_to_fil, table_kind::index, needs_district_to_fil},
    {"idx_logo_to_fil", section::logo_to_fil, table_kind::index, needs_logo_to_fil},
    {"idx_logoar_to_fil", section::logoar_to_fil, table_kind::index, needs_logoar_to_fil},
    {"tbl_banner_main", section::banner_main, table_kind::table, {}},
    {"tbl_org_banner", section::org_banner, table_kind::table, {}},
    {"tbl_back_splash", section::back_splash, table_kind::table, {}},
    {"tbl_front_splash", section::front_splash, table_kind::table, {}},
    {"tbl_banner_toolbar", section::banner_toolbar, table_kind::table, {}},
    {"tbl_chm_store", section::chm_store, table_kind::table, {}},
    {"tbl_station_name", section::station_name, table_kind::dictionary, {}},
    {"tbl_tr_route", section::tr_route, table_kind::table, {}},
    {"tbl_tr_segment", section::tr_segment, table_kind::table, {}},
    {"tbl_tr_st_dist", section::tr_st_dist, table_kind::table, {}},
    {"idx_station_to_map", section::station_to_map, table_kind::index, needs_station_to_map},
    {"idx_mapbay_to_route", section::mapbay_to_route, table_kind::index, needs_mapbay_to_route},
    {"idx_segment_to_map", section::segment_to_map, table_kind::index, needs_segment_to_map},
};

}  // namespace

// The span views the constant array itself, so it stays valid for the whole run and nothing is
// copied.
std::span<const catalogue_entry> table_catalogue() {
    return catalogue;
}

// The returned pointer leads into the constant array, so the caller does not own it and it does
// not expire.
const catalogue_entry* find_catalogue_entry(std::string_view section_name) {
    // A linear walk that compares text, not pointers, and respects case. "street" finds the
    // tbl_street row; "tbl_street" or "Street" runs to the end and gives null.
    for (const catalogue_entry& e : catalogue)
        if (section_name == e.section) return &e;
    return nullptr;
}

}  // namespace NorvData
