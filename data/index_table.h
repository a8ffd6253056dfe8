// Declares an index table of the catalogue: a srv_idx_impl with its
// section name and the tables it needs.
//   NORV_DATA_INDEX(idx_map_to_street, map_to_street, tbl_street);
#pragma once

#include "data/table_catalogue.h"
#include "storage/index.h"

namespace NorvData {

#define NORV_DATA_INDEX(cls, sec, ...)                                               \
    class cls : public srv_idx_impl {                                                \
    public:                                                                          \
        static constexpr const char* section_name = section::sec;                    \
        using needs = table_list<__VA_ARGS__>;                                       \
        cls(const block_directory& columns, table_cache*) : srv_idx_impl(columns) {} \
    }

}  // namespace NorvData
