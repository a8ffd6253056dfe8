// The listing of organisations: one org_row_info per organisation with its
// branches, emitted for the row on which the driver's scan of "org" stands.
// tbl_org::visit_row, the first page and the search by parameters drive it.
//
// The branch cursor yields the branches of the organisation: either its own
// scan of "fil" by the index of "org" (every branch), or the search's branch
// scan handed in, which the search's join filter has already put on the
// organisation's first accepted branch (only the branches that pass).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/org_records.h"
#include "data/tbl_org.h"
#include "storage/table_filter.h"

namespace NorvData {

class tbl_fil;
class folded_names;

class org_branch_cursor {
public:
    virtual ~org_branch_cursor() = default;
    // Positions on the organisation's first branch; false when there is none.
    virtual bool first(uint32_t org) = 0;
    virtual uint32_t row() = 0;
    // Moves to the organisation's next branch; false when there is none.
    virtual bool next(uint32_t org) = 0;
};

// Every branch of an organisation, through the index of "org".
std::unique_ptr<org_branch_cursor> own_branch_cursor(const tbl_fil& fil);
// The branches that a search's branch scan accepts; the scan's index
// column is its reader of "org".  The scan stays owned by the search.
std::unique_ptr<org_branch_cursor> joined_branch_cursor(qit_table_filter& branch_scan);

class org_row_visitor {
public:
    using text_reader = qit_table_scan::data_field_base<std::u16string>;

    // Adds the readers of the listing to org_scan as accessors; name is the
    // scan's reader of "name" (null with set_names).  A null cursor lists no
    // branches.
    org_row_visitor(const tbl_org& org, qit_table_scan& org_scan, text_reader* name,
                    std::unique_ptr<org_branch_cursor> cursor, tbl_org::listing_callback callback);
    ~org_row_visitor();

    // Emits the record of org_row, on which the scan stands; returns the
    // callback's answer (false asks the driver to stop).
    bool emit(uint32_t org_row);
    uint32_t count() const { return count_; }

    // The organisation rows, ascending, that the driver's scan can accept
    // (a superset, known before it runs): emit then reads the addresses of
    // the branches of the next of them ahead, a batch at a time, in address
    // order instead of one organisation after another.  The records are the
    // same.
    void set_candidates(std::vector<uint32_t> rows) { candidates_ = std::move(rows); }
    // The names come from the table's copy of them instead of the name
    // reader (which may then be null); the copy holds every row the scan
    // can accept.
    void set_names(const folded_names* names) { names_ = names; }

private:
    // Reads ahead for the batch of candidates from org_row on.
    void read_ahead(uint32_t org_row);

    struct readers;
    std::unique_ptr<readers> r_;
    std::unique_ptr<org_branch_cursor> cursor_;
    tbl_org::listing_callback callback_;
    org_row_info info_;
    uint32_t count_ = 0;
    std::vector<uint32_t> candidates_;
    const folded_names* names_ = nullptr;
    std::u16string name_;
    uint32_t ahead_end_ = 0;  // candidates below this row were read ahead
    std::vector<uint32_t> ahead_fils_;
};

}  // namespace NorvData
