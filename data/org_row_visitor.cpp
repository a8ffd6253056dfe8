/*
 * Builds the listing record of the organisation on which a driver's scan stands and passes it to a
 * callback. The constructor adds its column readers to that same scan, so emit reads the current
 * row's values without moving it. Branches come from a cursor, which either runs its own scan or
 * follows the search's branch scan; their map objects and points come from a cached address
 * reader. When candidate rows are known, emit first fills that reader in batches, counting on rows
 * that arrive in ascending order.
 */
#include "data/org_row_visitor.h"

#include <algorithm>
#include <cstdint>

#include "data/directory_columns.h"
#include "data/folded_names.h"
#include "data/tbl_address_elem.h"
#include "data/tbl_fil.h"

namespace NorvData {

using namespace directory_columns;

namespace {

class own_cursor : public org_branch_cursor {
public:
    explicit own_cursor(const tbl_fil& fil) {
        scan_.add_index_filter<idxfilter>(fil.cols().org, uint_window);
    }
    // This scan belongs to the cursor, so moving it disturbs no search. Organisation 0 is refused
    // without a lookup.
    bool first(uint32_t org) override { return org != 0 && scan_.find_first_free(org); }
    uint32_t row() override { return scan_.current_row(); }
    bool next(uint32_t) override { return scan_.next(1); }

private:
    qit_table_idxfilter scan_;
};

class joined_cursor : public org_branch_cursor {
public:
    explicit joined_cursor(qit_table_filter& scan) : scan_(scan) {}
    // The search's join filter has put the scan on the first accepted branch.
    bool first(uint32_t org) override { return org_of_current() == org; }
    uint32_t row() override { return scan_.current_row(); }
    // Moves the search's own scan, so a finished listing leaves it on the first accepted branch
    // past this organisation, or at its end. The step is tested first because an ended scan has no
    // row whose organisation could be read.
    bool next(uint32_t org) override { return scan_.next(1) && org_of_current() == org; }

private:
    uint32_t org_of_current() { return scan_.index_column()->value(); }
    qit_table_filter& scan_;
};

}  // namespace

std::unique_ptr<org_branch_cursor> own_branch_cursor(const tbl_fil& fil) {
    return std::make_unique<own_cursor>(fil);
}

std::unique_ptr<org_branch_cursor> joined_branch_cursor(qit_table_filter& branch_scan) {
    return std::make_unique<joined_cursor>(branch_scan);
}

// The plain pointers are readers obtained from the driver's scan and are not freed here, so the
// scan must outlive the visitor. Optional readers stay null when their column or table is absent.
struct org_row_visitor::readers {
    text_reader* name = nullptr;
    qit_table_scan::data_field_base<bool>* adv = nullptr;
    qit_table_scan::data_field_base<uint32_t>* id = nullptr;
    qit_table_scan::data_field_base<uint32_t>* ad_file = nullptr;
    text_reader* ad_comment = nullptr;
    qit_table_scan::data_field_base<uint32_t>* ad_banner = nullptr;
    qit_table_scan::data_field_base<uint32_t>* ad_level = nullptr;
    std::unique_ptr<tbl_fil::i_query_basecardscan> fil_comments;
    std::unique_ptr<tbl_address_elem::i_query_mapcoord_cached> coords;
    std::unique_ptr<tbl_fil::i_query_org> branches_of;  // for reading ahead
};

org_row_visitor::org_row_visitor(const tbl_org& org, qit_table_scan& scan, text_reader* name,
                                 std::unique_ptr<org_branch_cursor> cursor,
                                 tbl_org::listing_callback callback)
    : r_(std::make_unique<readers>()), cursor_(std::move(cursor)), callback_(std::move(callback)) {
    const tbl_org::columns& c = org.cols();
    r_->name = name;
    r_->adv = scan.add_column<flag_grp>(c.adv, flag_window);
    r_->id = scan.add_column<uint_sep>(c.id, uint_window);
    r_->ad_file = scan.add_column<uint_grp>(c.ad_file, uint_window);
    r_->ad_comment = scan.add_column<text_grp>(c.ad_comment, text_window);
    r_->ad_banner = scan.add_column<uint_grp>(c.ad_banner, uint_window);
    if (c.ad_level) r_->ad_level = scan.add_column<uint_grp>(*c.ad_level, uint_window);
    if (table_cache* cache = org.cache()) {
        if (const tbl_fil* fil = cache->get<tbl_fil>())
            r_->fil_comments = fil->new_query_basecardscan();
        if (cursor_)
            if (const tbl_address_elem* a = cache->get<tbl_address_elem>())
                r_->coords = a->new_query_mapcoord_cached();
        // Made only when coords exists; emit tests branches_of alone before calling read_ahead,
        // which uses both.
        if (r_->coords)
            if (const tbl_fil* fil = cache->get<tbl_fil>()) r_->branches_of = fil->new_query_org();
    }
}

// Defined here because destroying r_ needs the complete readers type, which the header only
// declares.
org_row_visitor::~org_row_visitor() = default;

void org_row_visitor::read_ahead(uint32_t org_row) {
    // A batch of candidates: enough branches for the address reads to
    // share their windows, few enough to waste little when the callback
    // stops early.
    constexpr std::size_t kBatch = 512;
    // At most this many branches are read ahead, whatever runs a damaged
    // file claims.
    constexpr std::size_t kMostBranches = 8192;
    auto from = std::lower_bound(candidates_.begin(), candidates_.end(), org_row);
    auto to = candidates_.end() - from > std::ptrdiff_t(kBatch) ? from + kBatch : candidates_.end();
    // With 1200 candidates, the first batch takes 512 and the 513th row becomes ahead_end_, at
    // which emit asks for the next batch. Setting it before the reads keeps a failed batch from
    // being retried for each of its rows.
    ahead_end_ = to == candidates_.end() ? UINT32_MAX : *to;
    ahead_fils_.clear();
    try {
        for (auto it = from; it != to && ahead_fils_.size() < kMostBranches; ++it) {
            uint32_t first = r_->branches_of->first_of(*it);
            if (first == 0) continue;
            // The sums are made in 64 bits so that they cannot wrap. A run that starts at row 100
            // and claims a billion rows ends at 8292.
            uint64_t end = std::min<uint64_t>(uint64_t(first) + r_->branches_of->run_length(),
                                              uint64_t(first) + kMostBranches);
            for (uint64_t f = first; f < end && f <= UINT32_MAX; ++f)
                ahead_fils_.push_back(uint32_t(f));
        }
    } catch (...) {
        // The branches are then found one organisation at a time, as usual.
    }
    r_->coords->read_ahead(ahead_fils_);
}

bool org_row_visitor::emit(uint32_t org_row) {
    if (!candidates_.empty() && r_->branches_of && org_row >= ahead_end_) read_ahead(org_row);
    info_.fils.clear();
    if (cursor_ && cursor_->first(org_row)) {
        do {
            fil_row_info f;
            f.row = cursor_->row();
            if (r_->coords) {
                f.map_oid = r_->coords->fil_map_oid(f.row);
                if (f.map_oid != 0 && r_->coords->has_point()) {
                    f.has_coords = 1;
                    f.x = r_->coords->map_x();
                    f.y = r_->coords->map_y();
                }
            }
            info_.fils.push_back(f);
        } while (cursor_->next(org_row));
    }
    // Counted before the callback answers, so the organisation at which it stops is included.
    ++count_;
    info_.row = org_row;
    if (names_) {
        std::u16string_view stored = names_->stored(org_row);
        // A string view need not end in a zero, but info_.name is read as a plain pointer; name_
        // supplies the terminator and holds the text until the next emit.
        name_.assign(stored.begin(), stored.end());
        info_.name = name_.c_str();
    } else {
        info_.name = r_->name->value();
    }
    info_.adv = r_->adv->value() ? 1 : 0;
    info_.id = r_->id->value();
    info_.ad_level = r_->ad_level ? r_->ad_level->value() : 0;
    info_.ad_banner = r_->ad_banner->value();
    // The first match wins, so an article hides any comment. The branch lookup comes last and does
    // not use cursor_, so a comment can count even on a branch that the search left out of the
    // listing.
    if (r_->ad_file->value() != 0)
        info_.ad_content = ad_content_article;
    else if (!r_->ad_comment->value_ref().empty())
        info_.ad_content = ad_content_comment;
    else if (r_->fil_comments && r_->fil_comments->seek_org(org_row) &&
             r_->fil_comments->has_ad_comment())
        info_.ad_content = ad_content_comment;
    else
        info_.ad_content = ad_content_none;
    return callback_(info_);
}

}  // namespace NorvData
