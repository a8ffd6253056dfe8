// City districts ("district") and railway stations ("jdstan"): map
// dictionaries with the columns "name" and "map_oid" (the map object of each
// entry, a separate unsigned column).  No query reads "map_oid"; it must be
// present for the table to open.
#pragma once

#include "data/table_catalogue.h"
#include "storage/dictionary.h"

namespace NorvData {

class tbl_district : public srv_map_dictionary_impl {
public:
    static constexpr const char* section_name = section::district;
    using srv_map_dictionary_impl::srv_map_dictionary_impl;
};

class tbl_jdstan : public srv_map_dictionary_impl {
public:
    static constexpr const char* section_name = section::jdstan;
    using srv_map_dictionary_impl::srv_map_dictionary_impl;
};

}  // namespace NorvData
