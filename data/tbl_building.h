// Buildings, their dictionaries, storeys, districts and railway stations.
//
// "building" (reached from a map object through "map_to_building"):
//   "post_index" grouped text; "purpose" separate unsigned (bld_purpose row,
//   0 = none); "name" separate unsigned (bld_name row, 0 = none).
// "bld_info", rows ordered by map object:
//   "map_oid" separate unsigned, indexed ("idir"); "elev_min" grouped
//   unsigned; "elev_add" grouped unsigned, optional (0 when absent).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "data/geography_indexes.h"
#include "data/table_catalogue.h"
#include "storage/column_service.h"
#include "storage/dictionary.h"

namespace NorvData {

class tbl_bld_purpose : public srv_dictionary_impl {
public:
    static constexpr const char* section_name = section::bld_purpose;
    using srv_dictionary_impl::srv_dictionary_impl;
};

class tbl_bld_name : public srv_dictionary_impl {
public:
    static constexpr const char* section_name = section::bld_name;
    using srv_dictionary_impl::srv_dictionary_impl;
};

class tbl_building : public table_base {
public:
    static constexpr const char* section_name = section::building;
    using needs = table_list<idx_map_to_building>;

    struct building_info {
        std::u16string post_index;
        std::u16string name;
        std::u16string purpose;
    };

    tbl_building(const block_directory& columns, table_cache* cache);

    // The building of the first row stored for the map object; empty texts
    // when there is none.
    building_info info_by_map_oid(uint32_t map_oid) const;

private:
    table_cache* cache_;
    srv_fld_data_file_gen post_index_, purpose_, name_;
};

class tbl_bld_info : public table_base {
public:
    static constexpr const char* section_name = section::bld_info;

    class i_query_info {
    public:
        // Positions on the first row of the map object; false when it has none.
        virtual bool find(uint32_t map_oid) = 0;
        virtual uint32_t elev_min() = 0;
        // elev_min plus elev_add (elev_min alone without that column).
        virtual uint32_t elev_max() = 0;
        virtual ~i_query_info() = default;
    };
    class query_info;

    tbl_bld_info(const block_directory& columns, table_cache* cache);

    std::unique_ptr<i_query_info> new_query_info() const;

private:
    friend class query_info;
    srv_ifld_data_file_gen map_oid_;
    srv_fld_data_file_gen elev_min_;
    std::optional<srv_fld_data_file_gen> elev_add_;
};

}  // namespace NorvData
