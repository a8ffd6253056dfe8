// Public-transport routes.
//   "name"   grouped text       route name as shown to the user
//   "type"   grouped unsigned   kind of transport
//   "first"  separate unsigned  station id of the first stop
//   "last"   separate unsigned  station id of the last stop
// Route ids are the rows 1 to N.  The routes of a station or of a bay come
// from "station_to_map" and "mapbay_to_route", fetched on first need.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "data/table_catalogue.h"
#include "storage/column_service.h"

namespace NorvData {

class tbl_tr_route : public table_base {
public:
    static constexpr const char* section_name = section::tr_route;

    // (route id, name, type) -> false to stop.
    using route_callback = std::function<bool(uint32_t, const char16_t*, uint32_t)>;
    using id_list = std::vector<uint32_t>;

    class i_query_scan_tr {
    public:
        virtual ~i_query_scan_tr() = default;
        virtual bool start() = 0;
        virtual uint32_t row() const = 0;
        virtual bool next() = 0;
        virtual const char16_t* name() = 0;
        virtual uint32_t type() = 0;
        virtual uint32_t first() = 0;
        virtual uint32_t last() = 0;
    };
    class i_query_route_info {
    public:
        virtual ~i_query_route_info() = default;
        virtual bool go_to(uint32_t route_id) = 0;  // false when there is no such row
        virtual const char16_t* name() = 0;
        virtual uint32_t type() = 0;
        virtual uint32_t first() = 0;
        virtual std::u16string first_name() = 0;  // empty without the station table
        virtual uint32_t last() = 0;
        virtual std::u16string last_name() = 0;
    };
    class query_scan_tr;
    class query_route_info;

    tbl_tr_route(const block_directory& columns, table_cache* cache);

    uint32_t size() const;
    std::unique_ptr<i_query_scan_tr> new_query_scan_tr() const;
    std::unique_ptr<i_query_route_info> new_query_route_info() const;

    // Routes whose name contains the text ignoring case (all for a null or
    // empty text), ascending.  Returns the calls made.
    uint32_t search_by_name(const route_callback& cb, const char16_t* text) const;
    // The routes of the list in its order; ids without a row are skipped
    // and not counted.
    uint32_t enum_routes(const route_callback& cb, std::unique_ptr<id_list> list) const;
    // The routes serving any bay of the station, ascending and without
    // repeats; null without the indexes or when the station has no bays.
    std::unique_ptr<id_list> routes_of_station(uint32_t station_id) const;
    uint32_t for_each_route_of_station(const route_callback& cb, uint32_t station_id) const;
    uint32_t count_routes_of_station(uint32_t station_id) const;
    uint32_t for_each_route_at_bay(const route_callback& cb, uint32_t bay_map_oid) const;
    uint32_t count_routes_at_bay(uint32_t bay_map_oid) const;

    // The same with the argument order the transport directory uses.
    uint32_t for_each_route_of_station(uint32_t station_id, const route_callback& cb) const {
        return for_each_route_of_station(cb, station_id);
    }
    uint32_t for_each_route_at_bay(uint32_t bay_map_oid, const route_callback& cb) const {
        return for_each_route_at_bay(cb, bay_map_oid);
    }

private:
    friend class query_scan_tr;
    friend class query_route_info;
    table_cache* cache_;
    srv_fld_data_file_gen name_, type_, first_, last_;
};

}  // namespace NorvData
