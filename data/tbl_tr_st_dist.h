// Walking links between stations, grouped by start station:
//   "from"    grouped unsigned, indexed ("idir")   station where the walk starts
//   "to"      separate unsigned                    station where it ends
//   "weight"  separate unsigned                    weight of the walk
#pragma once

#include <cstdint>
#include <memory>

#include "data/table_catalogue.h"
#include "storage/column_service.h"

namespace NorvData {

class tbl_tr_st_dist : public table_base {
public:
    static constexpr const char* section_name = section::tr_st_dist;

    class i_query_scan_tr {
    public:
        virtual ~i_query_scan_tr() = default;
        virtual bool start() = 0;
        virtual bool next() = 0;
        virtual uint32_t from() = 0;
        virtual uint32_t to() = 0;
        virtual uint32_t weight() = 0;
    };
    class query_scan_tr;

    tbl_tr_st_dist(const block_directory& columns, table_cache* cache);

    // The table's row count: that of its longest column (a scan that gives
    // fewer rows meets a damaged table).
    uint32_t size() const;
    std::unique_ptr<i_query_scan_tr> new_query_scan_tr() const;

private:
    friend class query_scan_tr;
    srv_ifld_data_file_gen from_;
    srv_fld_data_file_gen to_, weight_;
};

}  // namespace NorvData
