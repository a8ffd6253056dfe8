// Public-transport stations: a dictionary with two more columns.
//   "name"       separate text       station name
//   "is_metro"   grouped flag        read by no query here, but required
//   "av_weight"  separate unsigned   weight of the station for the route finder
// Station ids are the rows 1 to N.
#pragma once

#include <cstdint>
#include <memory>

#include "data/table_catalogue.h"
#include "storage/dictionary.h"

namespace NorvData {

class tbl_station_name : public srv_dictionary_impl {
public:
    static constexpr const char* section_name = section::station_name;

    class i_query_scan_tr {
    public:
        virtual ~i_query_scan_tr() = default;
        virtual bool start() = 0;  // row 1; false for an empty table
        virtual uint32_t row() const = 0;
        virtual bool next() = 0;  // false after the last row
        virtual const char16_t* name() = 0;
        virtual uint32_t av_weight() = 0;
    };
    class query_scan_tr;

    tbl_station_name(const block_directory& columns, table_cache* cache);

    std::unique_ptr<i_query_scan_tr> new_query_scan_tr() const;

private:
    friend class query_scan_tr;
    srv_fld_data_file_gen is_metro_, av_weight_;
};

}  // namespace NorvData
