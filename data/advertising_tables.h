// Advertising material, help files and the first page.
//
//   "banner_main", "banner_toolbar"  "org" unsigned; "pict" bytes
//   "org_banner"                     "pict" bytes (its row is an org's "ad_banner")
//   "back_splash"                    "ad_file" unsigned; "ad_article" text; "pict" bytes
//   "front_splash"                   "org", "ad_file" unsigned; "ad_article" text; "pict" bytes
//   "chm_store"                      "data" bytes: one help file per row (its row is
//                                    the "ad_file" number); empty = the program's own help
//   "org_firstpage"                  "org" unsigned: the organisations of the first page
// Every column is separate-valued and required; byte values are stored
// scrambled and returned as the original bytes, valid until the query moves.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "data/table_catalogue.h"
#include "data/tbl_org.h"
#include "storage/column_service.h"
#include "storage/table_cache.h"
#include "storage/value_file.h"

namespace NorvData {

// The banners shown around the directory: the organisation each advertises
// and its picture.
class banner_table : public table_base {
public:
    class i_query {
    public:
        virtual ~i_query() = default;
        virtual bool seek(uint32_t row) = 0;
        virtual uint32_t org() = 0;
        virtual const byte_vector& pict() = 0;
    };
    class query;

    explicit banner_table(const block_directory& s);
    uint32_t size() const { return org_.row_count(); }
    std::unique_ptr<i_query> new_query() const;

private:
    srv_fld_data_file_gen org_, pict_;
};

class tbl_banner_main : public banner_table {
public:
    static constexpr const char* section_name = section::banner_main;
    tbl_banner_main(const block_directory& s, table_cache*) : banner_table(s) {}
};

class tbl_banner_toolbar : public banner_table {
public:
    static constexpr const char* section_name = section::banner_toolbar;
    tbl_banner_toolbar(const block_directory& s, table_cache*) : banner_table(s) {}
};

class tbl_org_banner : public table_base {
public:
    static constexpr const char* section_name = section::org_banner;
    class i_query {
    public:
        virtual ~i_query() = default;
        virtual bool seek(uint32_t row) = 0;
        virtual const byte_vector& pict() = 0;
    };
    class query;
    // The banner of an organisation.  Its callers know organisations, the
    // table knows banner rows: the row is the organisation's "ad_banner"
    // (read through tbl_org; 0 there means no banner).
    class i_query_org {
    public:
        virtual ~i_query_org() = default;
        // False when the organisation does not exist, has no banner or its
        // banner row does not exist (or the organisation table is absent).
        virtual bool seek_org(uint32_t org) = 0;
        virtual const byte_vector& pict() = 0;
    };
    class query_org;

    tbl_org_banner(const block_directory& s, table_cache* cache);
    uint32_t size() const { return pict_.row_count(); }
    std::unique_ptr<i_query> new_query() const;
    std::unique_ptr<i_query_org> new_query_org() const;

private:
    srv_fld_data_file_gen pict_;
    table_cache* cache_;
};

class tbl_back_splash : public table_base {
public:
    static constexpr const char* section_name = section::back_splash;
    class i_query {
    public:
        virtual ~i_query() = default;
        virtual bool seek(uint32_t row) = 0;
        virtual uint32_t ad_file() = 0;
        virtual const std::u16string& ad_article() = 0;
        virtual const byte_vector& pict() = 0;
    };
    class query;

    tbl_back_splash(const block_directory& s, table_cache*);
    uint32_t size() const { return ad_file_.row_count(); }
    std::unique_ptr<i_query> new_query() const;

private:
    srv_fld_data_file_gen ad_file_, ad_article_, pict_;
};

class tbl_front_splash : public table_base {
public:
    static constexpr const char* section_name = section::front_splash;
    // Steps through the splashes in row order.
    class i_query {
    public:
        virtual ~i_query() = default;
        virtual bool first() = 0;  // positions on row 1
        virtual uint32_t row() = 0;
        virtual bool next() = 0;
        virtual uint32_t org() = 0;
        virtual uint32_t ad_file() = 0;
        virtual const std::u16string& ad_article() = 0;
        virtual const byte_vector& pict() = 0;
    };
    class query;

    tbl_front_splash(const block_directory& s, table_cache*);
    uint32_t size() const { return org_.row_count(); }
    std::unique_ptr<i_query> new_query() const;

private:
    srv_fld_data_file_gen org_, ad_file_, ad_article_, pict_;
};

class tbl_chm_store : public table_base {
public:
    static constexpr const char* section_name = section::chm_store;
    class i_query {
    public:
        virtual ~i_query() = default;
        virtual bool seek(uint32_t row) = 0;
        virtual const byte_vector& data() = 0;
    };
    class query;

    tbl_chm_store(const block_directory& s, table_cache*);
    uint32_t size() const { return data_.row_count(); }
    std::unique_ptr<i_query> new_query() const;

private:
    srv_fld_data_file_gen data_;
};

class tbl_org_firstpage : public table_base {
public:
    static constexpr const char* section_name = section::org_firstpage;
    using needs = table_list<tbl_org>;

    tbl_org_firstpage(const block_directory& s, table_cache* cache);
    uint32_t size() const { return org_.row_count(); }
    // The organisation rows in first-page order: by "ad_listpos", largest
    // first, equal positions shuffled anew on every call; null when the
    // table has no rows.
    std::unique_ptr<std::vector<uint32_t>> order() const;
    // The same with a given seed of the shuffle.
    std::unique_ptr<std::vector<uint32_t>> order(unsigned seed) const;

private:
    std::vector<std::pair<uint32_t, uint32_t>> rows_with_listpos() const;
    srv_fld_data_file_gen org_;
    table_cache* cache_;
};

}  // namespace NorvData
