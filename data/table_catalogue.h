// The catalogue of the city data model: every table and index type, the name
// of its section in the block "data", its kind and the tables it needs.
//
// A section name is the class name without its prefix tbl_ or idx_.  Each
// class carries the same facts as static members for table_cache:
//   static constexpr const char* section_name = section::street;
//   using needs = table_list<...>;
// table_catalogue() lists them at run time (tools and tests walk it).
#pragma once

#include <span>
#include <string_view>

#include "storage/table_cache.h"

namespace NorvData {

// Section names of the block "data".
namespace section {
// Geography.
inline constexpr const char city[] = "city";
inline constexpr const char street[] = "street";
inline constexpr const char address_elem[] = "address_elem";
inline constexpr const char building[] = "building";
inline constexpr const char bld_purpose[] = "bld_purpose";
inline constexpr const char bld_name[] = "bld_name";
inline constexpr const char bld_info[] = "bld_info";
inline constexpr const char district[] = "district";
inline constexpr const char jdstan[] = "jdstan";
inline constexpr const char map_to_street[] = "map_to_street";
inline constexpr const char street_to_map[] = "street_to_map";
inline constexpr const char map_to_building[] = "map_to_building";
inline constexpr const char map_to_addrelem[] = "map_to_addrelem";
inline constexpr const char map_to_district[] = "map_to_district";
inline constexpr const char map_to_jdstan[] = "map_to_jdstan";
inline constexpr const char map_to_station[] = "map_to_station";
// Organisation directory.
inline constexpr const char org[] = "org";
inline constexpr const char fil[] = "fil";
inline constexpr const char fil_phone[] = "fil_phone";
inline constexpr const char rub1[] = "rub1";
inline constexpr const char rub2[] = "rub2";
inline constexpr const char rub3[] = "rub3";
inline constexpr const char rub3_keyword[] = "rub3_keyword";
inline constexpr const char org_rub[] = "org_rub";
inline constexpr const char fil_rub[] = "fil_rub";
inline constexpr const char org_firstpage[] = "org_firstpage";
inline constexpr const char map_to_org[] = "map_to_org";
inline constexpr const char id_to_org[] = "id_to_org";
inline constexpr const char rub_to_org[] = "rub_to_org";
inline constexpr const char addrelem_to_fil[] = "addrelem_to_fil";
inline constexpr const char fil_to_addrelem[] = "fil_to_addrelem";
inline constexpr const char district_to_fil[] = "district_to_fil";
inline constexpr const char logo_to_fil[] = "logo_to_fil";
inline constexpr const char logoar_to_fil[] = "logoar_to_fil";
// Advertising and help.
inline constexpr const char banner_main[] = "banner_main";
inline constexpr const char org_banner[] = "org_banner";
inline constexpr const char back_splash[] = "back_splash";
inline constexpr const char front_splash[] = "front_splash";
inline constexpr const char banner_toolbar[] = "banner_toolbar";
inline constexpr const char chm_store[] = "chm_store";
// Public transport.
inline constexpr const char station_name[] = "station_name";
inline constexpr const char tr_route[] = "tr_route";
inline constexpr const char tr_segment[] = "tr_segment";
inline constexpr const char tr_st_dist[] = "tr_st_dist";
inline constexpr const char station_to_map[] = "station_to_map";
inline constexpr const char mapbay_to_route[] = "mapbay_to_route";
inline constexpr const char segment_to_map[] = "segment_to_map";
}  // namespace section

// Geography.
class tbl_city;
class tbl_street;
class tbl_address_elem;
class tbl_building;
class tbl_bld_purpose;
class tbl_bld_name;
class tbl_bld_info;
class tbl_district;
class tbl_jdstan;
class idx_map_to_street;
class idx_street_to_map;
class idx_map_to_building;
class idx_map_to_addrelem;
class idx_map_to_district;
class idx_map_to_jdstan;
class idx_map_to_station;
// Organisation directory.
class tbl_org;
class tbl_fil;
class tbl_fil_phone;
class tbl_rub1;
class tbl_rub2;
class tbl_rub3;
class tbl_rub3_keyword;
class tbl_org_rub;
class tbl_fil_rub;
class tbl_org_firstpage;
class idx_map_to_org;
class idx_id_to_org;
class idx_rub_to_org;
class idx_addrelem_to_fil;
class idx_fil_to_addrelem;
class idx_district_to_fil;
class idx_logo_to_fil;
class idx_logoar_to_fil;
// Advertising and help.
class tbl_banner_main;
class tbl_org_banner;
class tbl_back_splash;
class tbl_front_splash;
class tbl_banner_toolbar;
class tbl_chm_store;
// Public transport.
class tbl_station_name;
class tbl_tr_route;
class tbl_tr_segment;
class tbl_tr_st_dist;
class idx_station_to_map;
class idx_mapbay_to_route;
class idx_segment_to_map;

// What a section holds.
enum class table_kind {
    table,           // one sub-section per column, named after the column
    dictionary,      // a text column "name"
    map_dictionary,  // "name" and "map_oid"
    index,           // "xdir" and "data": key -> ascending row ids
};

struct catalogue_entry {
    const char* class_name;  // e.g. "tbl_street"
    const char* section;     // e.g. "street"
    table_kind kind;
    std::span<const char* const> needs;  // sections of the tables it needs, in order
};

// Every table and index of the city data model, in catalogue order.
std::span<const catalogue_entry> table_catalogue();

// The entry of a section name; null for a name outside the catalogue.
const catalogue_entry* find_catalogue_entry(std::string_view section_name);

}  // namespace NorvData
