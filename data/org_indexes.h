// Indexes of the organisation directory (key -> ascending row ids).
//
//   "id_to_org"        external organisation id  -> org rows
//   "map_to_org"       map object id             -> org rows present in it
//   "rub_to_org"       level-3 rubric row        -> org rows in that rubric
//   "addrelem_to_fil"  address element row       -> fil rows at that address
//   "district_to_fil"  district row              -> fil rows in that district
//   "logo_to_fil"      logo layer                -> fil rows shown on it
//   "logoar_to_fil"    logo layer over areas     -> fil rows shown on it
#pragma once

#include "data/table_catalogue.h"
#include "storage/index.h"

namespace NorvData {

class idx_id_to_org : public srv_idx_impl {
public:
    static constexpr const char* section_name = section::id_to_org;
    using needs = table_list<tbl_org>;
    idx_id_to_org(const block_directory& s, table_cache* c) : srv_idx_impl(s, c) {}
};

class idx_map_to_org : public srv_idx_impl {
public:
    static constexpr const char* section_name = section::map_to_org;
    using needs = table_list<tbl_org>;
    idx_map_to_org(const block_directory& s, table_cache* c) : srv_idx_impl(s, c) {}
    // count(map object id): the number of organisations in the map object.
};

class idx_rub_to_org : public srv_idx_impl {
public:
    static constexpr const char* section_name = section::rub_to_org;
    using needs = table_list<tbl_rub3, tbl_org>;
    idx_rub_to_org(const block_directory& s, table_cache* c) : srv_idx_impl(s, c) {}
};

class idx_addrelem_to_fil : public srv_idx_impl {
public:
    static constexpr const char* section_name = section::addrelem_to_fil;
    using needs = table_list<tbl_fil, tbl_address_elem>;
    idx_addrelem_to_fil(const block_directory& s, table_cache* c) : srv_idx_impl(s, c) {}
};

class idx_district_to_fil : public srv_idx_impl {
public:
    static constexpr const char* section_name = section::district_to_fil;
    using needs = table_list<tbl_fil, tbl_district>;
    idx_district_to_fil(const block_directory& s, table_cache* c) : srv_idx_impl(s, c) {}
};

class idx_logo_to_fil : public srv_idx_impl {
public:
    static constexpr const char* section_name = section::logo_to_fil;
    using needs = table_list<tbl_fil>;
    idx_logo_to_fil(const block_directory& s, table_cache* c) : srv_idx_impl(s, c) {}
};

class idx_logoar_to_fil : public srv_idx_impl {
public:
    static constexpr const char* section_name = section::logoar_to_fil;
    using needs = table_list<tbl_fil>;
    idx_logoar_to_fil(const block_directory& s, table_cache* c) : srv_idx_impl(s, c) {}
};

}  // namespace NorvData
