#include "data/org_search.h"

#include <algorithm>

#include "data/directory_columns.h"
#include "data/folded_names.h"
#include "data/org_indexes.h"
#include "data/org_row_visitor.h"
#include "data/phone_filter.h"
#include "data/rubric_tables.h"
#include "data/tbl_address_elem.h"
#include "data/tbl_fil.h"

namespace NorvData {

using namespace directory_columns;

namespace {

// Accepts exactly the rows of an ascending vector (the street and area
// criteria, computed before the scan starts).
class sorted_rows_filter {
public:
    explicit sorted_rows_filter(std::vector<uint32_t> rows) : rows_(std::move(rows)) {}
    bool seek(uint32_t a) {
        // Scans move forward; a step back (a rejected row tried again)
        // searches from the start.
        auto from = a < row_ ? rows_.begin() : rows_.begin() + std::ptrdiff_t(pos_);
        pos_ = std::size_t(std::lower_bound(from, rows_.end(), a) - rows_.begin());
        row_ = a;
        return pos_ < rows_.size();
    }
    int64_t match() { return pos_ < rows_.size() ? int64_t(rows_[pos_]) - row_ : -1; }
    uint32_t recorded_row() const { return row_; }

private:
    std::vector<uint32_t> rows_;
    std::size_t pos_ = 0;
    uint32_t row_ = 0;
};

// Places an external filter on a row and passes its answer on; any negative
// answer ends the scan.
class external_filter {
public:
    explicit external_filter(std::shared_ptr<tbl_org::i_external_index_filter> f)
        : f_(std::move(f)) {}
    bool seek(uint32_t a) {
        row_ = a;
        return true;
    }
    int64_t match() {
        int32_t t = f_->test(row_);
        return t < 0 ? -1 : t;
    }
    uint32_t recorded_row() const { return row_; }

private:
    std::shared_ptr<tbl_org::i_external_index_filter> f_;
    uint32_t row_ = 0;
};

// The phone criterion over "phone" of "fil_phone".
class phone_filter {
public:
    phone_filter(const srv_fld_data_file_gen& phone, const std::u16string& text)
        : file_(phone.open_data_file(text_window)), matcher_(text) {}
    bool seek(uint32_t a) { return file_.seek(a); }
    int64_t match() { return matcher_.matches(file_.value()) ? 0 : 1; }
    uint32_t recorded_row() const { return file_.current_row(); }

private:
    text_sep file_;
    phone_matcher matcher_;
};

void append_rows(idx_cursor& cursor, uint32_t key, std::vector<uint32_t>& rows) {
    if (!cursor.seek(key)) return;
    do rows.push_back(cursor.current_row());
    while (cursor.next());
}

void sort_unique(std::vector<uint32_t>& rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
}

// The branches at the directory addresses of a street; with an area, only
// at those addresses that have a map object and a point inside it.
std::vector<uint32_t> street_rows(uint32_t street, const tbl_address_elem& addresses,
                                  const idx_addrelem_to_fil& index, const i_filter_spatial* area,
                                  tbl_address_elem::i_query_mapoid* mapoid) {
    std::vector<uint32_t> rows;
    auto cursor = index.open_cursor();
    addresses.for_each_in_directory(
        [&](uint32_t element) {
            if (area && mapoid) {
                if (mapoid->map_oid(element) == 0 || !mapoid->has_point() ||
                    !area->contains(mapoid->map_x(), mapoid->map_y()))
                    return true;
            }
            append_rows(*cursor, element, rows);
            return true;
        },
        street);
    sort_unique(rows);
    return rows;
}

// The branches at every directory address with a map object and a point
// inside the area.  Every such address counts, also the second address of
// a building whose first one was met already: its branches are listed under
// it alone.
std::vector<uint32_t> area_rows(const i_filter_spatial& area, const tbl_address_elem& addresses,
                                const idx_addrelem_to_fil& index) {
    std::vector<uint32_t> rows;
    auto scan = addresses.new_query_mapcoord_scan(true);
    if (!scan) return rows;
    auto cursor = index.open_cursor();
    for (bool ok = scan->first(); ok; ok = scan->next())
        if (area.contains(scan->map_x(), scan->map_y())) append_rows(*cursor, scan->row(), rows);
    sort_unique(rows);
    return rows;
}

}  // namespace

class tbl_org::list_by_params::filter_fil_by_rub_ext : public tbl_org::i_external_index_filter {
public:
    filter_fil_by_rub_ext(uint32_t rubric, const tbl_fil& fil, const tbl_org_rub& org_rub,
                          const tbl_fil_rub& fil_rub)
        : rubric_(rubric),
          org_of_(fil.new_query_org()),
          org_rubs_(org_rub.new_query()),
          fil_rubs_(fil_rub.new_query()) {}

    int32_t test(uint32_t fil) override {
        uint32_t org = org_of_->org_of_row(fil);
        if (org != cached_org_) {
            cached_org_ = org;
            cached_has_ = has(*org_rubs_, org);
        }
        if (cached_has_ || has(*fil_rubs_, fil)) return 0;
        return 1;
    }

private:
    bool has(itf_rub::i_query_rub& q, uint32_t owner) const {
        if (owner == 0 || !q.seek(owner)) return false;
        do
            if (q.rub() == rubric_) return true;
        while (q.next());
        return false;
    }

    uint32_t rubric_;
    std::unique_ptr<tbl_fil::i_query_org> org_of_;
    std::unique_ptr<itf_rub::i_query_rub> org_rubs_, fil_rubs_;
    uint32_t cached_org_ = 0;
    bool cached_has_ = false;
};

namespace {

template <class T>
bool exists(const tbl_org& t) {
    return t.cache() && t.cache()->exists<T>();
}

template <class T>
const T* table_of(table_cache* tc) {
    return tc ? tc->get<T>() : nullptr;
}

}  // namespace

bool tbl_org::list_by_params::can_by_street() {
    return exists<idx_addrelem_to_fil>(table_) && exists<tbl_address_elem>(table_) &&
           exists<tbl_fil>(table_);
}
bool tbl_org::list_by_params::can_by_address() {
    return exists<idx_addrelem_to_fil>(table_) && exists<tbl_fil>(table_);
}
bool tbl_org::list_by_params::can_by_rubric() {
    return exists<idx_rub_to_org>(table_);
}
bool tbl_org::list_by_params::can_by_district() {
    return exists<idx_district_to_fil>(table_) && exists<tbl_fil>(table_);
}
bool tbl_org::list_by_params::can_by_phone() {
    return exists<tbl_fil_phone>(table_) && exists<tbl_fil>(table_);
}
bool tbl_org::list_by_params::can_by_web() {
    return exists<tbl_fil>(table_);
}
bool tbl_org::list_by_params::can_by_email() {
    return exists<tbl_fil>(table_);
}
bool tbl_org::list_by_params::can_by_eaddr() {
    return exists<tbl_fil>(table_);
}
bool tbl_org::list_by_params::can_by_spatial() {
    // The area is found through the branches at each address: without
    // "addrelem_to_fil" (or without branches) it cannot be applied, and a
    // search that dropped it would list every organisation.
    if (!exists<idx_addrelem_to_fil>(table_) || !exists<tbl_fil>(table_)) return false;
    const tbl_address_elem* a = table_of<tbl_address_elem>(table_.cache());
    return a && a->has_coordinates();
}

uint32_t tbl_org::list_by_params::execute(const listing_callback& callback) {
    table_cache* tc = table_.cache();
    const tbl_fil* fil = table_of<tbl_fil>(tc);
    qit_table_filter orgs;

    // Name: the rows the folded copy of the names finds, first, as they are
    // the most selective and cheapest test; without the copy, a substring
    // filter over the column (below).
    const folded_names* folded = name_.empty() ? nullptr : table_.folded_name_cache();
    std::vector<uint32_t> named;
    if (folded) {
        named = folded->rows_with(unicore::folded_needle(name_));
        orgs.add_free_filter(sorted_rows_filter(named));
    }

    // Rubric: the organisations of the rubric's index entry, and among their
    // branches those of an organisation with the rubric or with it
    // themselves.  The branch filter is made for this run only, so running
    // the query again (or after the rubric was cleared) sees the criteria as
    // they are now.
    std::vector<std::shared_ptr<i_external_index_filter>> fil_filters = fil_filters_;
    if (rubric_ != 0) {
        if (const idx_rub_to_org* idx = table_of<idx_rub_to_org>(tc))
            orgs.add_free_filter(srv_filter_idxval(*idx, rubric_));
        const tbl_org_rub* org_rub = table_of<tbl_org_rub>(tc);
        const tbl_fil_rub* fil_rub = table_of<tbl_fil_rub>(tc);
        // Without the link tables no branch can be told apart: the
        // organisation-level index alone applies.
        if (fil && org_rub && fil_rub)
            fil_filters.push_back(
                std::make_shared<filter_fil_by_rub_ext>(rubric_, *fil, *org_rub, *fil_rub));
    }
    for (const auto& f : org_filters_) orgs.add_free_filter(external_filter(f));

    // Without the copy, the name filter goes before the join: it is the
    // cheaper test.  With it, the listing takes the names from the copy.
    qit_table_scan::data_field_base<std::u16string>* name = nullptr;
    if (!folded && !name_.empty())
        name = orgs.add_filter_column<text_sep, srv_filter_substring>(table_.cols().name,
                                                                      name_window, name_);
    else if (!folded)
        name = orgs.add_column<text_sep>(table_.cols().name, name_window);

    bool branch_criteria = street_ || address_ || district_ || !phone_.empty() || !web_.empty() ||
                           !email_.empty() || !eaddr_.empty() || !fil_filters.empty() || spatial_;
    qit_table_idxfilter* branches = nullptr;
    if (branch_criteria && fil) {
        // Join: an organisation passes when one of its branches passes.
        auto scan = std::make_unique<qit_table_idxfilter>();
        scan->add_index_filter<idxstart>(fil->cols().org, uint_window);
        branches = scan.get();
        orgs.add_free_filter(srv_filter_kfk(std::move(scan)));

        const tbl_address_elem* addresses = table_of<tbl_address_elem>(tc);
        const idx_addrelem_to_fil* at_address = table_of<idx_addrelem_to_fil>(tc);
        std::unique_ptr<tbl_address_elem::i_query_mapoid> mapoid;
        if (spatial_ && addresses) mapoid = addresses->new_query_mapoid();
        bool spatial_done = false;
        if (address_ != 0) {
            if (spatial_ && mapoid) {
                if (mapoid->map_oid(address_) == 0 || !mapoid->has_point() ||
                    !spatial_->contains(mapoid->map_x(), mapoid->map_y()))
                    return 0;
                spatial_done = true;
            }
            if (at_address) branches->add_free_filter(srv_filter_idxval(*at_address, address_));
        } else if (street_ != 0 && at_address && addresses) {
            branches->add_free_filter(sorted_rows_filter(
                street_rows(street_, *addresses, *at_address, spatial_.get(), mapoid.get())));
            spatial_done = spatial_ != nullptr;
        }
        // An area that cannot be applied (no "addrelem_to_fil" or no address
        // table) lets no branch pass, as an area without coordinates does,
        // instead of being dropped.
        if (spatial_ && !spatial_done)
            branches->add_free_filter(sorted_rows_filter(
                at_address && addresses ? area_rows(*spatial_, *addresses, *at_address)
                                        : std::vector<uint32_t>{}));

        if (district_ != 0)
            if (const idx_district_to_fil* idx = table_of<idx_district_to_fil>(tc))
                branches->add_free_filter(srv_filter_idxval(*idx, district_));
        for (const auto& f : fil_filters) branches->add_free_filter(external_filter(f));

        if (!eaddr_.empty()) {
            srv_or_free_filter either;
            either.add(srv_or_free_filter::substring_member(fil->cols().http, text_window, eaddr_));
            either.add(
                srv_or_free_filter::substring_member(fil->cols().mailto, text_window, eaddr_));
            branches->add_free_filter(std::move(either));
        } else {
            if (!web_.empty())
                branches->add_filter_column<text_grp, srv_filter_substring>(fil->cols().http,
                                                                            text_window, web_);
            if (!email_.empty())
                branches->add_filter_column<text_grp, srv_filter_substring>(fil->cols().mailto,
                                                                            text_window, email_);
        }
        if (!phone_.empty())
            if (const tbl_fil_phone* phones = table_of<tbl_fil_phone>(tc)) {
                auto numbers = std::make_unique<qit_table_idxfilter>();
                numbers->add_index_filter<idxstart>(phones->cols().fil, uint_window);
                numbers->add_free_filter(phone_filter(phones->cols().phone, phone_));
                branches->add_free_filter(srv_filter_kfk(std::move(numbers)));
            }
    }

    std::unique_ptr<org_branch_cursor> cursor;
    if (branches)
        cursor = joined_branch_cursor(*branches);
    else if (fil)
        cursor = own_branch_cursor(*fil);
    org_row_visitor visitor(table_, orgs, name, std::move(cursor), callback);
    if (folded) {
        visitor.set_candidates(std::move(named));
        visitor.set_names(folded);
    }
    for (bool ok = orgs.find_from(1); ok; ok = orgs.next(1))
        if (!visitor.emit(orgs.current_row())) break;
    return visitor.count();
}

std::unique_ptr<tbl_org::i_list_by_params> tbl_org::new_list_by_params() const {
    return std::make_unique<list_by_params>(*this);
}

}  // namespace NorvData
