// Route segments, grouped by route in ascending segment id:
//   "route"       grouped unsigned, indexed ("idir")   route id
//   "endbay"      separate unsigned   map object of the bay where it ends
//   "weight_std"  separate unsigned   first ride weight (route finder)
//   "weight_avg"  separate unsigned   second ride weight (route finder)
#pragma once

#include <cstdint>
#include <memory>

#include "data/table_catalogue.h"
#include "storage/column_service.h"

namespace NorvData {

class tbl_tr_segment : public table_base {
public:
    static constexpr const char* section_name = section::tr_segment;

    class i_query_scan_tr {
    public:
        virtual ~i_query_scan_tr() = default;
        virtual bool start() = 0;
        virtual uint32_t row() const = 0;
        virtual bool next() = 0;
        virtual uint32_t route() = 0;
        virtual uint32_t endbay() = 0;
        virtual uint32_t weight_std() = 0;
        virtual uint32_t weight_avg() = 0;
    };
    class i_query_route_segments {
    public:
        virtual ~i_query_route_segments() = default;
        // The first segment of the route; false when it has none.
        virtual bool select_route(uint32_t route_id) = 0;
        virtual uint32_t endbay() = 0;
        // The map objects drawing the current segment; false when
        // "segment_to_map" is absent or lists nothing for it.
        virtual bool start_map_objects() = 0;
        virtual uint32_t map_object() const = 0;
        virtual bool next_map_object() = 0;
        // The route's next segment; false after its last.
        virtual bool next() = 0;
    };
    class query_scan_tr;
    class query_route_segments;

    tbl_tr_segment(const block_directory& columns, table_cache* cache);

    // The table's row count: that of its longest column (a scan that gives
    // fewer rows meets a damaged table).
    uint32_t size() const;
    std::unique_ptr<i_query_scan_tr> new_query_scan_tr() const;
    std::unique_ptr<i_query_route_segments> new_query_route_segments() const;

private:
    friend class query_scan_tr;
    friend class query_route_segments;
    table_cache* cache_;
    srv_ifld_data_file_gen route_;
    srv_fld_data_file_gen endbay_, weight_std_, weight_avg_;
};

}  // namespace NorvData
