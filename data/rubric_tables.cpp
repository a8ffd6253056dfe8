/*
 * Serves a three-level rubric tree whose children point at their parents through foreign keys,
 * with the keywords and owner links attached to its lowest level. Walks downward position a
 * filtered scan by the parent's key, while the text search runs over the level-3 rows and reaches
 * the upper names through linked scans. Parent tables are fetched from the cache when a walk needs
 * them, and without them it returns 0. A callback returning false ends its walk, and that row is
 * still counted.
 */
#include "data/rubric_tables.h"

#include <map>

#include "data/directory_columns.h"
#include "data/foreign_key_reader.h"
#include "util/text.h"

namespace NorvData {

using namespace directory_columns;

namespace {

// Adapts one foreign key column to the parent interface; the level-2 and level-3 queries differ
// only in the column passed in. The reader is kept as a member, so run_length answers for the
// parent last looked up on the same query.
class parent_query : public i_query_parent {
public:
    explicit parent_query(const srv_ifld_data_file_gen& column) : key_(column) {}
    uint32_t parent_of_row(uint32_t row) override { return key_.parent_of_row(row); }
    uint32_t first_of(uint32_t parent) override { return key_.first_of(parent); }
    uint32_t run_length() override { return key_.run_length(); }

private:
    foreign_key_reader key_;
};

bool contains(const std::u16string& hay, const std::u16string& needle) {
    return unicore::text_find(hay, needle) >= 0;
}

}  // namespace

class tbl_rub2::query_rub1 : public parent_query {
    using parent_query::parent_query;
};
class tbl_rub3::query_rub2 : public parent_query {
    using parent_query::parent_query;
};

tbl_rub2::tbl_rub2(const block_directory& s, table_cache* c)
    : srv_dictionary_impl(s, c), rub1_(column_directory(s, "rub1")) {}

std::unique_ptr<tbl_rub2::i_query_rub1> tbl_rub2::new_query_rub1() const {
    return std::make_unique<query_rub1>(rub1_);
}

tbl_rub3::tbl_rub3(const block_directory& s, table_cache* c)
    : srv_dictionary_impl(s, c), rub2_(column_directory(s, "rub2")), cache_(c) {
    // The column is optional, so it is looked up before it is opened; without it logo_layer_ stays
    // empty and logo_layer_of returns 0 for every row.
    if (s.find("logo_layer")) logo_layer_.emplace(column_directory(s, "logo_layer"));
}

std::unique_ptr<tbl_rub3::i_query_rub2> tbl_rub3::new_query_rub2() const {
    return std::make_unique<query_rub2>(rub2_);
}

uint32_t tbl_rub3::logo_layer_of(uint32_t row) const {
    if (!logo_layer_ || row == 0) return 0;
    uint_sep f(logo_layer_->open_data_file(uint_window));
    return f.seek(row) ? f.value() : 0;
}

uint32_t tbl_rub3::for_each_of_rub2(const rub2_callback& callback, uint32_t rub2) const {
    qit_table_idxfilter scan;
    scan.add_index_filter<idxfilter>(rub2_, uint_window);
    auto* name = scan.add_column<text_sep>(name_, name_window);
    uint32_t count = 0;
    if (rub2 == 0 || !scan.find_first_free(rub2)) return 0;
    do {
        ++count;
        if (!callback(scan.current_row(), name->value_ref())) break;
    } while (scan.next(1));
    return count;
}

// Walks the level-2 rubrics of the level-1 rubric and, for each, its own
// level-3 rubrics.  Each level-2 rubric positions the level-3 scan by its own
// key, so a level-2 rubric without children is passed over instead of ending
// the walk or lending its place to a later rubric's children.
uint32_t tbl_rub3::for_each_in_rub1(const rub1_callback& callback, uint32_t rub1) const {
    const tbl_rub2* rub2_table = cache_ ? cache_->get<tbl_rub2>() : nullptr;
    if (!rub2_table || rub1 == 0) return 0;
    qit_table_idxfilter level2;
    level2.add_index_filter<idxfilter>(rub2_table->rub1_service(), uint_window);
    auto* name2 = level2.add_column<text_sep>(rub2_table->name_service(), name_window);
    qit_table_idxfilter level3;
    level3.add_index_filter<idxfilter>(rub2_, uint_window);
    auto* name3 = level3.add_column<text_sep>(name_, name_window);
    uint32_t count = 0;
    for (bool ok2 = level2.find_first_free(rub1); ok2; ok2 = level2.next(1)) {
        uint32_t r2 = level2.current_row();
        for (bool ok3 = level3.find_first_free(r2); ok3; ok3 = level3.next(1)) {
            ++count;
            // Returns rather than breaks, since a break would leave only the inner loop and carry
            // on with the next level-2 rubric.
            if (!callback(r2, name2->value_ref(), level3.current_row(), name3->value_ref()))
                return count;
        }
    }
    return count;
}

uint32_t tbl_rub3::for_each_tree(const tree_callback& callback, const std::u16string& text,
                                 bool use_keywords) const {
    const tbl_rub2* rub2_table = cache_ ? cache_->get<tbl_rub2>() : nullptr;
    const tbl_rub1* rub1_table = cache_ ? cache_->get<tbl_rub1>() : nullptr;
    if (!rub2_table || !rub1_table) return 0;

    // Three scans linked by their foreign keys: positioning a level-3 row
    // positions its parent and grandparent.
    auto level1 = std::make_unique<qit_table_scan>();
    auto* name1 = level1->add_column<text_sep>(rub1_table->name_service(), name_window);
    auto level2 = std::make_unique<qit_table_scan>();
    auto* name2 = level2->add_column<text_sep>(rub2_table->name_service(), name_window);
    // Moving the unique_ptr passes on ownership but leaves the scan object in place, so name1, and
    // later name2 and up1, can still be read through their raw pointers while level3 exists.
    auto* up1 =
        level2->add_fk_column<fk_grp>(rub2_table->rub1_service(), uint_window, std::move(level1));
    qit_table_scan level3;
    auto* name3 = level3.add_column<text_sep>(name_, name_window);
    auto* up2 = level3.add_fk_column<fk_grp>(rub2_, uint_window, std::move(level2));

    // Gathered before the walk, so each level-3 row needs just one lookup by its number. With
    // use_keywords, an empty text collects every keyword; otherwise a rubric's list holds only the
    // keywords that contain the text.
    std::map<uint32_t, std::vector<std::u16string>> keywords;
    if (use_keywords && cache_)
        if (const auto* kw = cache_->get<tbl_rub3_keyword>())
            kw->search(
                [&](uint32_t rub3, const std::u16string& k) {
                    keywords[rub3].push_back(k);
                    return true;
                },
                text);
    const std::vector<std::u16string> none;

    uint32_t count = 0;
    uint32_t tested2 = 0;  // the level-2 rubric whose name was last tested
    bool match2 = false;
    for (uint32_t r3 = name_.first_key(); r3 < name_.end_key() && level3.seek(r3); ++r3) {
        uint32_t r2 = up2->value();
        if (r2 == 0) continue;  // no such level-2 rubric
        uint32_t r1 = up1->value();
        if (r1 == 0) continue;  // no such level-1 rubric
        rub_match kind = rub_match_none;
        auto kw = keywords.find(r3);
        // The rubric's own name takes precedence: when both it and a keyword contain the text, the
        // kind is rub_match_rub3, though the keywords are still handed over. The level-2 name is
        // tried last, and an empty text keeps the rubric with rub_match_none.
        if (!text.empty()) {
            if (contains(name3->value_ref(), text)) {
                kind = rub_match_rub3;
            } else if (kw != keywords.end()) {
                kind = rub_match_keyword;
            } else {
                // Neighbouring rows can share a parent, whose name is then tested once per run:
                // parents 4, 4, 4, 7 cost at most two tests. The initial 0 cannot equal r2, as
                // rows with parent 0 were skipped above.
                if (tested2 != r2) {
                    tested2 = r2;
                    match2 = contains(name2->value_ref(), text);
                }
                if (!match2) continue;
                kind = rub_match_rub2;
            }
        }
        ++count;
        if (!callback(r1, name1->value_ref(), r2, name2->value_ref(), r3, name3->value_ref(),
                      kw != keywords.end() ? kw->second : none, kind))
            break;
    }
    return count;
}

tbl_rub3_keyword::tbl_rub3_keyword(const block_directory& s, table_cache*)
    : kwd_(column_directory(s, "kwd")), rub3_(column_directory(s, "rub3")) {}

uint32_t tbl_rub3_keyword::search(const callback& cb, const std::u16string& text) const {
    qit_table_filter scan;
    qit_table_scan::data_field_base<std::u16string>* kwd;
    // Both column kinds are read through the same base pointer, so the loop below needs no test of
    // its own: with a text, the scan itself passes over keywords that do not contain it.
    if (text.empty())
        kwd = scan.add_column<text_sep>(kwd_, text_window);
    else
        kwd = scan.add_filter_column<text_sep, srv_filter_substring>(kwd_, text_window, text);
    auto* rub3 = scan.add_column<uint_sep>(rub3_, uint_window);
    uint32_t count = 0;
    for (bool ok = scan.find_from(1); ok; ok = scan.next(1)) {
        ++count;
        if (!cb(rub3->value(), kwd->value_ref())) break;
    }
    return count;
}

namespace {

// Walks the links of one owner. seek must return true before rub or next is called, because both
// work from the row where the scan stands.
class rub_link_query : public itf_rub::i_query_rub {
public:
    rub_link_query(const srv_ifld_data_file_gen& owner, const srv_fld_data_file_gen& rub) {
        scan_.add_index_filter<idxfilter>(owner, uint_window);
        rub_ = scan_.add_column<uint_sep>(rub, uint_window);
    }
    bool seek(uint32_t owner) override { return owner != 0 && scan_.find_first_free(owner); }
    uint32_t rub() override { return rub_->value(); }
    bool next() override { return scan_.next(1); }

private:
    qit_table_idxfilter scan_;
    qit_table_scan::data_field_base<uint32_t>* rub_;
};

}  // namespace

rub_link_table::rub_link_table(const block_directory& s, const char* owner_column)
    : owner_(column_directory(s, owner_column)), rub_(column_directory(s, "rub")) {}

std::unique_ptr<itf_rub::i_query_rub> rub_link_table::new_query() const {
    // Each query has its own scan, so several can walk the links at once without moving each
    // other's position.
    return std::make_unique<rub_link_query>(owner_, rub_);
}

}  // namespace NorvData
