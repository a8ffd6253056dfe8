// Organisations (section "org") and the two indexes keyed to them.
//
// Columns of "org" (all required but "ad_level"):
//   "name"        text, separate          name of the organisation
//   "id"          unsigned, separate      external identifier (idx_id_to_org maps it back)
//   "ad_listpos"  unsigned, separate      position on the first page
//   "adv"         flag, grouped           advertiser
//   "ad_comment"  text, grouped           advertising comment
//   "ad_file"     unsigned, grouped       help-store row of the advertising article, 0 = none
//   "ad_article"  text, grouped           topic inside that help file
//   "ad_banner"   unsigned, grouped       org_banner row, 0 = none
//   "ad_level"    unsigned, grouped, optional   advertising level (0 when absent)
//
// Queries are heap objects owned by the caller; each holds its own readers,
// so two queries of the table may be used alternately.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "data/org_records.h"
#include "data/table_catalogue.h"
#include "storage/column_service.h"
#include "storage/table_cache.h"

namespace NorvData {

class i_filter_spatial;
class folded_names;

class tbl_org : public table_base {
public:
    static constexpr const char* section_name = section::org;

    tbl_org(const block_directory& columns, table_cache* cache);
    ~tbl_org() override;

    // Reads one organisation at a time; the readers give the row last sought.
    class i_query_cardscan {
    public:
        virtual ~i_query_cardscan() = default;
        virtual bool seek(uint32_t row) = 0;  // false when the row does not exist
        virtual uint32_t id() = 0;
        virtual uint32_t ad_level() = 0;  // 0 when the column is absent
        virtual const std::u16string& name() = 0;
        virtual const std::u16string& ad_comment() = 0;
    };
    class query_cardscan;

    class i_org_listpos {
    public:
        virtual ~i_org_listpos() = default;
        virtual uint32_t listpos(uint32_t row) = 0;  // 0 when the row cannot be read
    };
    class org_listpos;

    // A row filter supplied from outside the data model: 0 accepts the row,
    // k > 0 says the next row that can pass is row + k, -1 ends the scan.
    class i_external_index_filter {
    public:
        virtual ~i_external_index_filter() = default;
        virtual int32_t test(uint32_t row) = 0;
    };

    using listing_callback = std::function<bool(const org_row_info&)>;
    using name_callback = std::function<bool(uint32_t row, const std::u16string& name)>;

    class i_list_by_params;
    class list_by_params;

    uint32_t size() const;

    std::unique_ptr<i_query_cardscan> new_query_cardscan() const;
    std::unique_ptr<i_org_listpos> new_org_listpos() const;
    std::u16string name_of(uint32_t row) const;
    // Non-null only when the row exists, its "ad_file" is not 0 and its
    // "ad_article" is not empty.
    std::unique_ptr<org_article> article_of(uint32_t row) const;
    // The organisation's row of "org_banner" ("ad_banner"); 0 for none or a
    // row that does not exist.
    uint32_t banner_of(uint32_t row) const;

    // Calls back every organisation whose name contains text (ignoring case;
    // every organisation for an empty text), in row order, until the callback
    // returns false; returns the number of callbacks that returned true.
    uint32_t search_by_name(const name_callback& callback, const std::u16string& text) const;
    // The listing record of one organisation; 0 or 1.
    uint32_t visit_row(const listing_callback& callback, uint32_t row) const;
    uint32_t visit_row(uint32_t row, const listing_callback& callback) const {
        return visit_row(callback, row);
    }
    // The first page's organisations in first-page order.
    uint32_t visit_firstpage(const listing_callback& callback) const;
    std::unique_ptr<i_list_by_params> new_list_by_params() const;

    // The column services, for the queries of this table and of the search.
    struct columns {
        explicit columns(const block_directory& table);
        srv_fld_data_file_gen name, id, ad_listpos, adv, ad_comment, ad_file, ad_article, ad_banner;
        std::optional<srv_fld_data_file_gen> ad_level;
    };
    const columns& cols() const { return cols_; }
    table_cache* cache() const { return cache_; }

    // The case-folded copy of the names that name searches use, read at the
    // first search and kept with the table; null when the names cannot be
    // kept (too large, or a damaged column, which the searches then meet
    // row by row as before).
    const folded_names* folded_name_cache() const;

private:
    columns cols_;
    table_cache* cache_;
    mutable std::mutex names_mutex_;
    mutable std::unique_ptr<folded_names> names_;
    mutable bool names_read_ = false;
};

}  // namespace NorvData
