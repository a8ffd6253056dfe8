// Branches of organisations (section "fil") and their phone numbers
// (section "fil_phone").
//
// Columns of "fil" (rows grouped and ordered by "org"):
//   "org"         unsigned, indexed foreign key   the organisation
//   "http"        text, grouped                   web address
//   "mailto"      text, grouped                   e-mail address
//   "office"      text, grouped                   office designation
//   "ad_comment"  text, grouped                   advertising comment
// Columns of "fil_phone" (rows grouped and ordered by "fil"):
//   "fil"         unsigned, indexed foreign key   the branch
//   "phone"       text, separate                  the number as stored
//   "type"        unsigned, separate              1 = fax, anything else a telephone
//   "comment"     text, grouped                   comment to the number
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/table_catalogue.h"
#include "data/tbl_address_elem.h"
#include "storage/column_service.h"
#include "storage/table_cache.h"

namespace NorvData {

class tbl_fil : public table_base {
public:
    static constexpr const char* section_name = section::fil;
    using needs = table_list<tbl_org>;

    tbl_fil(const block_directory& columns, table_cache* cache);
    ~tbl_fil() override;

    // Reader of the foreign key "org".
    class i_query_org {
    public:
        virtual ~i_query_org() = default;
        virtual uint32_t org_of_row(uint32_t fil) = 0;  // 0 when the branch does not exist
        virtual uint32_t first_of(uint32_t org) = 0;    // 0 when the organisation has none
        virtual uint32_t run_length() = 0;              // branches of the organisation last found
    };
    class query_org;

    class i_query_basecardscan {
    public:
        virtual ~i_query_basecardscan() = default;
        virtual bool seek_org(uint32_t org) = 0;  // false when it has no branch
        virtual bool has_ad_comment() = 0;
    };
    class query_basecardscan;

    using address = tbl_address_elem::address_full_name;

    class i_query_cardscan {
    public:
        virtual ~i_query_cardscan() = default;
        virtual bool seek_org(uint32_t org) = 0;
        virtual bool seek_fil(uint32_t fil) = 0;
        virtual uint32_t row() = 0;
        virtual const std::vector<address>& addresses() = 0;  // ascending priority
        virtual uint32_t map_oid() = 0;
        virtual bool has_coords() = 0;
        virtual int32_t x() = 0;
        virtual int32_t y() = 0;
        virtual const std::u16string& office() = 0;
        virtual const std::u16string& ad_comment() = 0;
        virtual const std::u16string& http() = 0;
        virtual const std::u16string& mailto() = 0;
        virtual bool next() = 0;  // false after seek_fil
    };
    class query_cardscan;

    uint32_t size() const;
    std::unique_ptr<i_query_org> new_query_org() const;
    std::unique_ptr<i_query_basecardscan> new_query_basecardscan() const;
    std::unique_ptr<i_query_cardscan> new_query_cardscan() const;
    uint32_t org_of(uint32_t fil) const;

    struct columns {
        explicit columns(const block_directory& table);
        srv_ifld_data_file_gen org;
        srv_fld_data_file_gen http, mailto, office, ad_comment;
    };
    const columns& cols() const { return cols_; }
    table_cache* cache() const { return cache_; }

private:
    columns cols_;
    table_cache* cache_;
};

class tbl_fil_phone : public table_base {
public:
    static constexpr const char* section_name = section::fil_phone;
    using needs = table_list<tbl_fil>;

    tbl_fil_phone(const block_directory& columns, table_cache* cache);
    ~tbl_fil_phone() override;

    class i_query_cardscan {
    public:
        virtual ~i_query_cardscan() = default;
        virtual bool seek_fil(uint32_t fil) = 0;
        virtual uint32_t row() = 0;
        virtual const std::u16string& phone() = 0;
        virtual uint32_t type() = 0;
        virtual const std::u16string& comment() = 0;
        virtual bool next() = 0;
    };
    class query_cardscan;

    uint32_t size() const;
    std::unique_ptr<i_query_cardscan> new_query_cardscan() const;

    struct columns {
        explicit columns(const block_directory& table);
        srv_ifld_data_file_gen fil;
        srv_fld_data_file_gen phone, type, comment;
    };
    const columns& cols() const { return cols_; }

private:
    columns cols_;
};

}  // namespace NorvData
