/*
 * Reads the advertising, help and first-page tables from their column files. Each constructor
 * finds its columns by name in the block directory, and new_query() builds a query with a scan of
 * its own, whose readers move together on one seek; values are meant to be read only after a seek
 * succeeds. Looking up a banner by organisation and ordering the first page both go through the
 * table cache to tbl_org. visit_firstpage() then takes that order and passes the organisations to
 * a callback through a visitor.
 */
#include "data/advertising_tables.h"

#include "data/directory_columns.h"
#include "data/firstpage_order.h"
#include "data/org_row_visitor.h"
#include "data/tbl_fil.h"

namespace NorvData {

using namespace directory_columns;

namespace {

// A scan over the columns of one table, with readers by name.
class row_reader {
public:
    // V selects the value file that decodes the column. The queries keep the returned reader as a
    // plain pointer for as long as they keep this object.
    template <class V>
    auto add(const srv_fld_data_file_gen& c, uint32_t window) {
        return scan_.add_column<V>(c, window);
    }
    // Row numbers start at 1 and 0 stands for no row, so 0 is refused without touching the scan.
    bool seek(uint32_t row) { return row != 0 && scan_.seek(row); }

private:
    qit_table_scan scan_;
};

using uint_reader = qit_table_scan::data_field_base<uint32_t>;
using text_reader = qit_table_scan::data_field_base<std::u16string>;
using bytes_reader = qit_table_scan::data_field_base<byte_vector>;

}  // namespace

banner_table::banner_table(const block_directory& s)
    : org_(column_directory(s, "org")), pict_(column_directory(s, "pict")) {}

class banner_table::query : public banner_table::i_query {
public:
    query(const srv_fld_data_file_gen& org, const srv_fld_data_file_gen& pict)
        : org_(r_.add<uint_sep>(org, uint_window)), pict_(r_.add<bytes_sep>(pict, bytes_window)) {}
    bool seek(uint32_t row) override { return r_.seek(row); }
    uint32_t org() override { return org_->value(); }
    const byte_vector& pict() override { return pict_->value_ref(); }

private:
    // Must stay declared before the readers: members are initialized in declaration order, and the
    // readers are made by calling r_.add().
    row_reader r_;
    uint_reader* org_;
    bytes_reader* pict_;
};

std::unique_ptr<banner_table::i_query> banner_table::new_query() const {
    return std::make_unique<query>(org_, pict_);
}

tbl_org_banner::tbl_org_banner(const block_directory& s, table_cache* cache)
    : pict_(column_directory(s, "pict")), cache_(cache) {}

class tbl_org_banner::query : public tbl_org_banner::i_query {
public:
    explicit query(const srv_fld_data_file_gen& pict)
        : pict_(r_.add<bytes_sep>(pict, bytes_window)) {}
    bool seek(uint32_t row) override { return r_.seek(row); }
    const byte_vector& pict() override { return pict_->value_ref(); }

private:
    row_reader r_;
    bytes_reader* pict_;
};

std::unique_ptr<tbl_org_banner::i_query> tbl_org_banner::new_query() const {
    return std::make_unique<query>(pict_);
}

class tbl_org_banner::query_org : public tbl_org_banner::i_query_org {
public:
    query_org(const srv_fld_data_file_gen& pict, const tbl_org* orgs) : rows_(pict), orgs_(orgs) {}
    bool seek_org(uint32_t org) override {
        // The organisation number is first turned into a banner row: if banner_of(12) is 3, row 3
        // is read. A missing organisation table gives 0, the same as an organisation without a
        // banner.
        uint32_t row = orgs_ ? orgs_->banner_of(org) : 0;
        return row != 0 && rows_.seek(row);
    }
    const byte_vector& pict() override { return rows_.pict(); }

private:
    // Does the actual reading; the class around it adds only the step from organisation to row.
    query rows_;
    const tbl_org* orgs_;
};

std::unique_ptr<tbl_org_banner::i_query_org> tbl_org_banner::new_query_org() const {
    // The organisation table is fetched when a query is made, not when this table is constructed.
    // Without a cache the query still exists, but its seek_org() always returns false.
    return std::make_unique<query_org>(pict_, cache_ ? cache_->get<tbl_org>() : nullptr);
}

tbl_back_splash::tbl_back_splash(const block_directory& s, table_cache*)
    : ad_file_(column_directory(s, "ad_file")),
      ad_article_(column_directory(s, "ad_article")),
      pict_(column_directory(s, "pict")) {}

// The three readers share one scan, so after a seek the file number, article and picture belong to
// the same row.
class tbl_back_splash::query : public tbl_back_splash::i_query {
public:
    query(const srv_fld_data_file_gen& file, const srv_fld_data_file_gen& article,
          const srv_fld_data_file_gen& pict)
        : file_(r_.add<uint_sep>(file, uint_window)),
          article_(r_.add<text_sep>(article, text_window)),
          pict_(r_.add<bytes_sep>(pict, bytes_window)) {}
    bool seek(uint32_t row) override { return r_.seek(row); }
    uint32_t ad_file() override { return file_->value(); }
    const std::u16string& ad_article() override { return article_->value_ref(); }
    const byte_vector& pict() override { return pict_->value_ref(); }

private:
    row_reader r_;
    uint_reader* file_;
    text_reader* article_;
    bytes_reader* pict_;
};

std::unique_ptr<tbl_back_splash::i_query> tbl_back_splash::new_query() const {
    return std::make_unique<query>(ad_file_, ad_article_, pict_);
}

tbl_front_splash::tbl_front_splash(const block_directory& s, table_cache*)
    : org_(column_directory(s, "org")),
      ad_file_(column_directory(s, "ad_file")),
      ad_article_(column_directory(s, "ad_article")),
      pict_(column_directory(s, "pict")) {}

class tbl_front_splash::query : public tbl_front_splash::i_query {
public:
    // Takes the whole table instead of its four columns; as a nested class it may read the private
    // members.
    query(const tbl_front_splash& t)
        : org_(r_.add<uint_sep>(t.org_, uint_window)),
          file_(r_.add<uint_sep>(t.ad_file_, uint_window)),
          article_(r_.add<text_sep>(t.ad_article_, text_window)),
          pict_(r_.add<bytes_sep>(t.pict_, bytes_window)) {}
    bool first() override { return go(1); }
    uint32_t row() override { return row_; }
    // After the end, or before first(), row_ is 0 and this returns false without a seek, so next()
    // can't restart the walk at row 1.
    bool next() override { return row_ != 0 && go(row_ + 1); }
    uint32_t org() override { return org_->value(); }
    uint32_t ad_file() override { return file_->value(); }
    const std::u16string& ad_article() override { return article_->value_ref(); }
    const byte_vector& pict() override { return pict_->value_ref(); }

private:
    // Keeps row_ equal to the row the scan stands on, or 0 after a failed seek. With two rows,
    // first() gives 1 and next() gives 2; the following next() fails on row 3 and sets 0, where
    // the walk stays until first() is called again.
    bool go(uint32_t row) {
        row_ = r_.seek(row) ? row : 0;
        return row_ != 0;
    }
    row_reader r_;
    uint_reader* org_;
    uint_reader* file_;
    text_reader* article_;
    bytes_reader* pict_;
    uint32_t row_ = 0;
};

std::unique_ptr<tbl_front_splash::i_query> tbl_front_splash::new_query() const {
    return std::make_unique<query>(*this);
}

tbl_chm_store::tbl_chm_store(const block_directory& s, table_cache*)
    : data_(column_directory(s, "data")) {}

class tbl_chm_store::query : public tbl_chm_store::i_query {
public:
    explicit query(const srv_fld_data_file_gen& data)
        : data_(r_.add<bytes_sep>(data, bytes_window)) {}
    bool seek(uint32_t row) override { return r_.seek(row); }
    const byte_vector& data() override { return data_->value_ref(); }

private:
    row_reader r_;
    bytes_reader* data_;
};

std::unique_ptr<tbl_chm_store::i_query> tbl_chm_store::new_query() const {
    return std::make_unique<query>(data_);
}

tbl_org_firstpage::tbl_org_firstpage(const block_directory& s, table_cache* cache)
    : org_(column_directory(s, "org")), cache_(cache) {}

// Pairs each organisation with its list position, in table order, reading rows from 1 until a seek
// fails. Duplicate organisations are kept as separate pairs.
std::vector<std::pair<uint32_t, uint32_t>> tbl_org_firstpage::rows_with_listpos() const {
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    uint_sep orgs(org_.open_data_file(uint_window));
    const tbl_org* org = cache_ ? cache_->get<tbl_org>() : nullptr;
    auto listpos = org ? org->new_org_listpos() : nullptr;
    for (uint32_t row = 1; orgs.seek(row); ++row) {
        uint32_t o = orgs.value();
        // Without the organisation table every position is 0, so all pairs tie and the shuffle
        // alone decides the order.
        pairs.push_back({o, listpos ? listpos->listpos(o) : 0});
    }
    return pairs;
}

std::unique_ptr<std::vector<uint32_t>> tbl_org_firstpage::order() const {
    auto pairs = rows_with_listpos();
    if (pairs.empty()) return nullptr;
    // This overload of firstpage_order() takes its seed from the clock, so ties can fall
    // differently on each call.
    return std::make_unique<std::vector<uint32_t>>(firstpage_order(std::move(pairs)));
}

std::unique_ptr<std::vector<uint32_t>> tbl_org_firstpage::order(unsigned seed) const {
    auto pairs = rows_with_listpos();
    if (pairs.empty()) return nullptr;
    // The same seed and the same table contents give the same order again.
    return std::make_unique<std::vector<uint32_t>>(firstpage_order(std::move(pairs), seed));
}

// Lives here rather than with the rest of tbl_org because it starts from the first-page table. A
// missing table or an empty page returns 0 and the callback isn't called.
uint32_t tbl_org::visit_firstpage(const listing_callback& callback) const {
    const tbl_org_firstpage* page = cache_ ? cache_->get<tbl_org_firstpage>() : nullptr;
    if (!page) return 0;
    auto order = page->order();
    if (!order || order->empty()) return 0;
    qit_table_scan scan;
    // The scan and its name reader are declared before the visitor that uses them, so they outlive
    // it.
    auto* name = scan.add_column<text_sep>(cols_.name, name_window);
    // cache_ needs no second test: page could only come from a cache that isn't null.
    const tbl_fil* fil = cache_->get<tbl_fil>();
    org_row_visitor visitor(*this, scan, name, fil ? own_branch_cursor(*fil) : nullptr, callback);
    for (uint32_t row : *order) {
        // A first-page entry that is 0 or has no row in the name column is skipped and the walk
        // goes on. The seek must come before emit(), since the visitor works with this same scan.
        if (row == 0 || !scan.seek(row)) continue;
        // A false from emit() ends the walk, so the remaining organisations aren't visited.
        if (!visitor.emit(row)) break;
    }
    return visitor.count();
}

}  // namespace NorvData
