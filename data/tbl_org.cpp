/*
 * Reads organisations by row number and searches their names. Query objects keep their column
 * readers open for repeated seeks, while the methods that fetch one name, article or banner open
 * readers for each call. Name search works on a folded copy of the names held in memory when there
 * is one, and otherwise scans the column; both ways use the same callback and counting rule. Rows
 * start at 1, and the lookups treat 0 as no organisation.
 */
#include "data/tbl_org.h"

#include "data/directory_columns.h"
#include "data/folded_names.h"
#include "data/org_row_visitor.h"
#include "data/tbl_fil.h"

namespace NorvData {

using namespace directory_columns;

namespace {

// Looks for the column first, so that column_directory is called only for one that is present;
// required columns go to it directly.
std::optional<block_directory> optional_column(const block_directory& table, const char* name) {
    if (!table.find(name)) return std::nullopt;
    return column_directory(table, name);
}

}  // namespace

tbl_org::columns::columns(const block_directory& t)
    : name(column_directory(t, "name")),
      id(column_directory(t, "id")),
      ad_listpos(column_directory(t, "ad_listpos")),
      adv(column_directory(t, "adv")),
      ad_comment(column_directory(t, "ad_comment")),
      ad_file(column_directory(t, "ad_file")),
      ad_article(column_directory(t, "ad_article")),
      ad_banner(column_directory(t, "ad_banner")) {
    if (auto level = optional_column(t, "ad_level")) ad_level.emplace(*level);
}

tbl_org::tbl_org(const block_directory& columns, table_cache* cache)
    : cols_(columns), cache_(cache) {}

tbl_org::~tbl_org() = default;

uint32_t tbl_org::size() const {
    return cols_.name.row_count();
}

class tbl_org::query_cardscan : public tbl_org::i_query_cardscan {
public:
    explicit query_cardscan(const columns& c) {
        name_ = scan_.add_column<text_sep>(c.name, name_window);
        id_ = scan_.add_column<uint_sep>(c.id, uint_window);
        comment_ = scan_.add_column<text_grp>(c.ad_comment, text_window);
        // level_ stays null when the table has no such column, and ad_level then answers 0.
        if (c.ad_level) level_ = scan_.add_column<uint_grp>(*c.ad_level, uint_window);
    }
    bool seek(uint32_t row) override { return row != 0 && scan_.seek(row); }
    uint32_t id() override { return id_->value(); }
    uint32_t ad_level() override { return level_ ? level_->value() : 0; }
    const std::u16string& name() override { return name_->value_ref(); }
    const std::u16string& ad_comment() override { return comment_->value_ref(); }

private:
    qit_table_scan scan_;
    qit_table_scan::data_field_base<std::u16string>* name_;
    qit_table_scan::data_field_base<uint32_t>* id_;
    qit_table_scan::data_field_base<std::u16string>* comment_;
    qit_table_scan::data_field_base<uint32_t>* level_ = nullptr;
};

std::unique_ptr<tbl_org::i_query_cardscan> tbl_org::new_query_cardscan() const {
    return std::make_unique<query_cardscan>(cols_);
}

class tbl_org::org_listpos : public tbl_org::i_org_listpos {
public:
    explicit org_listpos(const columns& c) : file_(c.ad_listpos.open_data_file(uint_window)) {}
    uint32_t listpos(uint32_t row) override {
        return row != 0 && file_.seek(row) ? file_.value() : 0;
    }

private:
    // Kept open between calls, so asking for the positions of many rows does not reopen the
    // column.
    uint_sep file_;
};

std::unique_ptr<tbl_org::i_org_listpos> tbl_org::new_org_listpos() const {
    return std::make_unique<org_listpos>(cols_);
}

std::u16string tbl_org::name_of(uint32_t row) const {
    text_sep f(cols_.name.open_data_file(name_window));
    return row != 0 && f.seek(row) ? f.value() : std::u16string();
}

std::unique_ptr<org_article> tbl_org::article_of(uint32_t row) const {
    if (row == 0) return nullptr;
    uint_grp file(cols_.ad_file.open_data_file(uint_window));
    // The number is checked before the text column is opened, so an organisation without an
    // article costs one read. Both parts are needed: ad_file 7 with an empty ad_article still
    // gives null.
    if (!file.seek(row) || file.value() == 0) return nullptr;
    text_grp article(cols_.ad_article.open_data_file(text_window));
    if (!article.seek(row) || article.value().empty()) return nullptr;
    auto a = std::make_unique<org_article>();
    a->ad_file = file.value();
    a->ad_article = article.value();
    return a;
}

uint32_t tbl_org::banner_of(uint32_t row) const {
    if (row == 0) return 0;
    uint_grp banner(cols_.ad_banner.open_data_file(uint_window));
    return banner.seek(row) ? banner.value() : 0;
}

const folded_names* tbl_org::folded_name_cache() const {
    // Held during the whole read, so searches starting together read the names once and the later
    // ones wait. The pointer can be used after the lock is released because names_ is not changed
    // here once names_read_ is set.
    std::lock_guard<std::mutex> lock(names_mutex_);
    if (!names_read_) {
        // Set before the attempt, so a failure is remembered and later searches do not repeat the
        // read.
        names_read_ = true;
        try {
            names_ = folded_names::read(cols_.name, name_window);
        } catch (...) {
            names_.reset();
        }
    }
    return names_.get();
}

uint32_t tbl_org::search_by_name(const name_callback& callback, const std::u16string& text) const {
    // An empty text matches every row and gains nothing from the copy, so it does not cause the
    // names to be loaded.
    if (const folded_names* folded = text.empty() ? nullptr : folded_name_cache()) {
        // The rows found in the folded copy, with their names as stored.
        std::u16string name;
        uint32_t count = 0;
        // The search text is folded too, since it is compared with folded names; the callback
        // still receives the stored spelling.
        for (uint32_t row : folded->rows_with(unicore::folded_needle(text))) {
            std::u16string_view stored = folded->stored(row);
            name.assign(stored.begin(), stored.end());
            // The row that the callback refuses is not counted: a refusal at the third match
            // returns 2.
            if (!callback(row, name)) break;
            ++count;
        }
        return count;
    }
    // Reached for an empty text or when no folded copy is available. With an empty text the name
    // is a plain column, so no row is filtered out.
    qit_table_filter scan;
    qit_table_scan::data_field_base<std::u16string>* name;
    if (text.empty())
        name = scan.add_column<text_sep>(cols_.name, name_window);
    else
        name =
            scan.add_filter_column<text_sep, srv_filter_substring>(cols_.name, name_window, text);
    uint32_t count = 0;
    for (bool ok = scan.find_from(1); ok; ok = scan.next(1)) {
        if (!callback(scan.current_row(), name->value_ref())) break;
        ++count;
    }
    return count;
}

uint32_t tbl_org::visit_row(const listing_callback& callback, uint32_t row) const {
    if (row == 0) return 0;
    qit_table_scan scan;
    auto* name = scan.add_column<text_sep>(cols_.name, name_window);
    const tbl_fil* fil = cache_ ? cache_->get<tbl_fil>() : nullptr;
    // The visitor shares this scan and its name reader, so the scan must stand on the row before
    // emit is called. Without a branch table it gets a null cursor.
    org_row_visitor visitor(*this, scan, name, fil ? own_branch_cursor(*fil) : nullptr, callback);
    // For a row that does not exist emit is skipped and the count stays 0.
    if (scan.seek(row)) visitor.emit(row);
    return visitor.count();
}

}  // namespace NorvData
