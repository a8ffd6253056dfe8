// The synthetic city as plain data: geography and public transport, before
// any of it is written.  generate_city() makes one from a seed and a size and
// writes its tables; writers of further tables (the organisation directory)
// take the same model as input, so that their rows refer to real streets,
// addresses and map objects.
//
// Ids are row ids from 1: element i of a vector is row i + 1.  Map object ids
// are unique across the whole model (one counter hands them out), and 0 means
// "no map object".  The indexes are derived from the rows, so every pair of
// inverse indexes agrees by construction.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace citywriter {

// key -> values in ascending order; the content of one index section.
using index_map = std::map<uint32_t, std::vector<uint32_t>>;

struct city_model {
    struct street_row {
        uint32_t city = 0;  // tbl_city row; 0 = the base's own city
        std::u16string name;
        bool is_map = true;
        bool is_dir = true;
        std::vector<uint32_t> map_oids;  // the map objects that draw it, ascending
    };
    struct address_row {
        uint32_t street = 0;
        std::u16string building;  // the house number
        uint32_t priority = 0;    // rank among the addresses of one map object
        uint32_t map_oid = 0;     // 0 = no map object
        bool is_map = true;
        bool is_dir = true;
        int32_t x = 0, y = 0;   // 0, 0 without a map object
        uint32_t district = 0;  // district row the point lies in; 0 = none
    };
    struct building_row {
        uint32_t map_oid = 0;
        std::u16string post_index;
        uint32_t purpose = 0;  // bld_purpose row; 0 = none
        uint32_t name = 0;     // bld_name row; 0 = none
        bool has_info = true;  // has a bld_info row
        uint32_t elev_min = 1;
        uint32_t elev_add = 0;
    };
    struct map_entry {  // a row of a map dictionary
        std::u16string name;
        uint32_t map_oid = 0;
    };
    struct station_row {
        std::u16string name;
        bool is_metro = false;
        uint32_t av_weight = 0;
        std::vector<uint32_t> bays;  // map objects of its platforms, ascending
        int32_t x = 0, y = 0;
    };
    struct route_row {
        std::u16string name;
        uint32_t type = 1;
        uint32_t first = 0, last = 0;  // station rows
    };
    struct segment_row {
        uint32_t route = 0;
        uint32_t endbay = 0;  // map object of the bay where it ends
        uint32_t weight_std = 0, weight_avg = 0;
        std::vector<uint32_t> line_oids;  // map objects drawing it, ascending
    };
    struct walk_row {
        uint32_t from = 0, to = 0, weight = 0;
    };

    std::u16string name;  // the base's own city
    std::vector<std::u16string> cities;
    std::vector<street_row> streets;
    std::vector<address_row> addresses;  // grouped by street, streets ascending
    std::vector<building_row> buildings;
    std::vector<std::u16string> bld_purposes, bld_names;
    std::vector<map_entry> districts, jdstans;
    std::vector<station_row> stations;
    std::vector<route_row> routes;
    std::vector<segment_row> segments;  // grouped by route, routes ascending
    std::vector<walk_row> walks;        // grouped by "from", ascending
    uint32_t next_oid = 1;              // the next free map object id

    uint32_t new_oid() { return next_oid++; }

    // Rows of bld_info: the buildings that have one, in map object order
    // (indexes into buildings).
    std::vector<uint32_t> bld_info_order() const;

    // The geography and transport indexes (key -> ascending values).
    index_map map_to_street() const;
    index_map street_to_map() const;
    index_map map_to_building() const;
    index_map map_to_addrelem() const;
    index_map map_to_district() const;
    index_map map_to_jdstan() const;
    index_map map_to_station() const;
    index_map station_to_map() const;
    index_map mapbay_to_route() const;
    index_map segment_to_map() const;
};

struct city_model_params {
    uint32_t seed = 1;
    uint32_t addresses = 100;  // exactly this many address elements
    uint32_t stations = 0;     // transport stations; 0: about one per 18 addresses
    std::u16string name = u"Синтетический город";
};

// A consistent synthetic city: about one street per 20 addresses, a few
// satellite cities, districts, railway stations, and a public-transport
// network of several transport types (transport_generator.h).  The same
// parameters give the same model.
city_model generate_city_model(const city_model_params& params);

}  // namespace citywriter
