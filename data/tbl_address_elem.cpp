/*
 * Answers questions about address elements by joining columns on the row id. The table object
 * holds the opened columns and the cache pointer, while positions and last answers live in the
 * query objects it creates, so users who need independent positions take separate queries. Lookups
 * by map object or by branch go from an index cursor to row ids and then to full records. The
 * one-shot methods build such a query for a single call, and the street searches combine the
 * street index with flag and text filters.
 */
#include "data/tbl_address_elem.h"

#include <algorithm>
#include <unordered_map>

#include "data/column_kinds.h"
#include "data/geography_indexes.h"
#include "data/idx_fil_to_addrelem.h"

namespace NorvData {

using namespace columns;

namespace {

// One shared object, so that a query can return a reference even for an absent key.
const tbl_address_elem::address_list& empty_list() {
    static const tbl_address_elem::address_list empty;
    return empty;
}

}  // namespace

class tbl_address_elem::query_address : public tbl_address_elem::i_query_address {
public:
    // The three columns hang on one scan, so a single seek positions them all on the same row.
    explicit query_address(const tbl_address_elem& t) {
        street_ = scan_.add_column<idx_grp_uint>(t.street_, k16);
        building_ = scan_.add_column<sep_text>(t.building_, k64);
        priority_ = scan_.add_column<sep_uint>(t.priority_, k16);
        // The catalogue opens this table only when "street" exists; if that
        // table still failed to open, records carry the street id alone.
        if (auto* streets = t.cache_->get<tbl_street>())
            streets_ = streets->new_query_street_name();
    }

    // Builds the record from the row, then has the street query fill in the name part. The caller
    // owns the result, and later reads do not touch it.
    std::unique_ptr<address_full_name> read(uint32_t address_id) override {
        if (!scan_.seek(address_id)) return nullptr;
        auto a = std::make_unique<address_full_name>();
        a->priority = priority_->value();
        a->building = building_->value_ref();
        uint32_t street = street_->value();
        if (streets_) a->street = streets_->read(street);
        // Set after the street record is assigned, since that assignment replaces the whole
        // structure. The id is therefore right both with and without a street query.
        a->street.street_id = street;
        a->address_id = address_id;
        return a;
    }

private:
    qit_table_scan scan_;
    qit_table_scan::data_field_base<uint32_t>* street_ = nullptr;
    qit_table_scan::data_field_base<std::u16string>* building_ = nullptr;
    qit_table_scan::data_field_base<uint32_t>* priority_ = nullptr;
    std::unique_ptr<tbl_street::i_query_street_name> streets_;
};

// Serves two indexes, map object to addresses and branch to addresses. It can, because both yield
// rows of this table; just the meaning of the key differs.
class tbl_address_elem::query_addresses : public tbl_address_elem::i_query_addresses {
public:
    query_addresses(const tbl_address_elem& t, const srv_idx_impl& index)
        : cursor_(index.open_cursor()), addresses_(t) {}

    // Walks the index rows of the key, turns them into full records and sorts those. An absent key
    // returns before the clear, so the list of the previous hit is not emptied by it.
    const address_list& read(uint32_t key) override {
        if (!cursor_->seek(key)) return empty_list();
        result_.clear();
        do {
            // An index row without a matching table row is skipped, so the list can be shorter
            // than the index entry.
            if (auto a = addresses_.read(cursor_->current_row())) result_.push_back(std::move(*a));
        } while (cursor_->next());
        // Stable: equal priorities keep their index order, in lists of any length.
        std::stable_sort(result_.begin(), result_.end(),
                         [](const address_full_name& a, const address_full_name& b) {
                             // Rows 10, 11, 12 with priorities 2, 1, 1 come out as 11, 12, 10.
                             return a.priority < b.priority;
                         });
        return result_;
    }

private:
    std::unique_ptr<idx_cursor> cursor_;
    query_address addresses_;
    address_list result_;
};

class tbl_address_elem::query_mapoid : public tbl_address_elem::i_query_mapoid {
public:
    // Without the coordinate pair x_ and y_ stay null, and map_oid uses x_ as the test for both.
    explicit query_mapoid(const tbl_address_elem& t) {
        map_oid_ = scan_.add_column<sep_uint>(t.map_oid_, k8);
        if (t.has_coordinates()) {
            x_ = scan_.add_column<sep_int>(*t.map_x_, k8);
            y_ = scan_.add_column<sep_int>(*t.map_y_, k8);
        }
    }

    uint32_t map_oid(uint32_t address_id) override {
        // Cleared before the lookup, so that an early return cannot leave the point of the
        // previous element behind.
        has_point_ = false;
        x_value_ = y_value_ = 0;
        if (address_id == 0 || !scan_.seek(address_id)) return 0;
        uint32_t oid = map_oid_->value();
        // An element without map object reports no point, even if its row has coordinates stored.
        if (oid != 0 && x_) {
            has_point_ = true;
            x_value_ = x_->value();
            y_value_ = y_->value();
        }
        return oid;
    }
    bool has_point() const override { return has_point_; }
    int32_t map_x() const override { return x_value_; }
    int32_t map_y() const override { return y_value_; }

private:
    qit_table_scan scan_;
    qit_table_scan::data_field_base<uint32_t>* map_oid_ = nullptr;
    qit_table_scan::data_field_base<int32_t>* x_ = nullptr;
    qit_table_scan::data_field_base<int32_t>* y_ = nullptr;
    bool has_point_ = false;
    int32_t x_value_ = 0, y_value_ = 0;
};

// Remembers answers by address id for as long as the query lives; entries are not evicted.
// Addresses without a map object are remembered too, so asking for them again reads nothing. The
// getters report on the entry chosen by the last lookup.
class tbl_address_elem::query_mapcoord_cached : public tbl_address_elem::i_query_mapcoord_cached {
public:
    query_mapcoord_cached(const tbl_address_elem& t, const srv_idx_impl& fil_index)
        : table_(t), fil_index_(fil_index), inner_(t), fil_cursor_(fil_index.open_cursor()) {}

    uint32_t map_oid(uint32_t address_id) override {
        auto it = cache_.find(address_id);
        if (it == cache_.end()) {
            entry e;
            // This call must come first: the getters below return what it left in inner_.
            e.map_oid = inner_.map_oid(address_id);
            e.has_point = inner_.has_point();
            e.x = inner_.map_x();
            e.y = inner_.map_y();
            it = cache_.emplace(address_id, e).first;
        }
        // Pointers to elements of an unordered_map survive a rehash, so current_ stays valid while
        // later lookups or read_ahead insert more entries.
        current_ = &it->second;
        return current_->map_oid;
    }
    bool has_point() const override { return current_ && current_->has_point; }
    int32_t map_x() const override { return current_ ? current_->x : 0; }
    int32_t map_y() const override { return current_ ? current_->y : 0; }

    // The order of the operands matters: fil_map_oid selects the current entry that has_point then
    // looks at.
    bool fil_has_point(uint32_t fil_id) override { return fil_map_oid(fil_id) != 0 && has_point(); }
    // Takes the address remembered by read_ahead if there is one, otherwise the first index row of
    // the branch, and passes it to map_oid. An address found by the cursor here is not stored in
    // first_address_.
    uint32_t fil_map_oid(uint32_t fil_id) override {
        // Signed 64 bits hold every 32-bit row id and leave -1 free as a mark.
        int64_t address = -1;  // -1: the branch has no address
        auto known = first_address_.find(fil_id);
        if (known != first_address_.end())
            address = known->second;
        else if (fil_cursor_->seek(fil_id))
            address = fil_cursor_->current_row();
        if (address < 0) {
            // Drops the previous entry, so has_point answers false and the coordinates 0 for a
            // branch without address.
            current_ = nullptr;
            return 0;
        }
        return map_oid(static_cast<uint32_t>(address));
    }

    // Works in two passes: the index gives the first address of the branches, then the addresses
    // are read into cache_. It does not assign current_, which is why the getters keep their
    // answer.
    void read_ahead(const std::vector<uint32_t>& fil_rows) override {
        // Own readers: an error leaves the ones of the lookups untouched, and
        // what was read before it is right.
        try {
            std::vector<uint32_t> addresses;
            addresses.reserve(fil_rows.size());
            auto cursor = fil_index_.open_cursor();
            for (uint32_t fil : fil_rows) {
                if (!cursor->seek(fil)) {
                    // Remembering the absence spares fil_map_oid a seek for this branch.
                    first_address_[fil] = -1;
                    continue;
                }
                uint32_t a = cursor->current_row();
                first_address_[fil] = a;
                // Addresses already cached are not read again.
                if (!cache_.count(a)) addresses.push_back(a);
            }
            // Several branches can share an address. Branches with addresses 40, 12, 40 leave 12,
            // 40 to read, once each and in ascending order.
            std::sort(addresses.begin(), addresses.end());
            addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
            query_mapoid reader(table_);
            // If a read throws here, the branches already have their address in first_address_,
            // and map_oid reads the entries still missing when they are asked for.
            for (uint32_t a : addresses) {
                entry e;
                e.map_oid = reader.map_oid(a);
                e.has_point = reader.has_point();
                e.x = reader.map_x();
                e.y = reader.map_y();
                cache_.emplace(a, e);
            }
        } catch (...) {
        }
    }

private:
    struct entry {
        uint32_t map_oid = 0;
        bool has_point = false;
        int32_t x = 0, y = 0;
    };
    // Kept as references so that read_ahead can open fresh readers; the table and the index must
    // therefore outlive the query.
    const tbl_address_elem& table_;
    const srv_idx_impl& fil_index_;
    query_mapoid inner_;
    std::unique_ptr<idx_cursor> fil_cursor_;
    std::unordered_map<uint32_t, entry> cache_;
    std::unordered_map<uint32_t, int64_t> first_address_;  // branch -> address read ahead
    const entry* current_ = nullptr;
};

class tbl_address_elem::query_mapcoord_scan : public tbl_address_elem::i_query_mapcoord_scan {
public:
    // Dereferences both optional coordinate columns unchecked, so it relies on
    // new_query_mapcoord_scan having tested has_coordinates.
    query_mapcoord_scan(const tbl_address_elem& t, bool directory_only) {
        // This column takes part in the filter and also supplies row() and map_oid() for the
        // current hit.
        oid_ = filter_.add_filter_column<sep_uint, srv_filter_flag>(t.map_oid_, k8);
        if (directory_only) filter_.add_filter_column<grp_flag, srv_filter_flag>(t.is_dir_, k8);
        x_ = filter_.add_column<sep_int>(*t.map_x_, k8);
        y_ = filter_.add_column<sep_int>(*t.map_y_, k8);
    }
    // Call this before next() and the getters, which depend on the position it sets.
    bool first() override { return filter_.find_from(1); }
    bool next() override { return filter_.next(1); }
    uint32_t row() const override { return oid_->current_row(); }
    uint32_t map_oid() const override { return oid_->value_ref(); }
    int32_t map_x() const override { return x_->value(); }
    int32_t map_y() const override { return y_->value(); }

private:
    qit_table_filter filter_;
    qit_table_scan::data_field_base<uint32_t>* oid_ = nullptr;
    qit_table_scan::data_field_base<int32_t>* x_ = nullptr;
    qit_table_scan::data_field_base<int32_t>* y_ = nullptr;
};

tbl_address_elem::tbl_address_elem(const block_directory& columns, table_cache* cache)
    : cache_(cache),
      street_(column_directory(columns, "street")),
      building_(column_directory(columns, "building")),
      priority_(column_directory(columns, "priority")),
      map_oid_(column_directory(columns, "map_oid")),
      is_map_(column_directory(columns, "is_map")),
      is_dir_(column_directory(columns, "is_dir")) {
    // The coordinates count only as a pair.
    const unicore::file_view* x = columns.find("map_x");
    const unicore::file_view* y = columns.find("map_y");
    // With just one of the two columns present both optionals stay empty, and has_coordinates() is
    // false.
    if (x && y) {
        map_x_.emplace(block_directory(*x));
        map_y_.emplace(block_directory(*y));
    }
}

tbl_address_elem::~tbl_address_elem() = default;

// The row count of the street column stands for the whole table.
uint32_t tbl_address_elem::size() const {
    return street_.row_count();
}

std::unique_ptr<tbl_address_elem::i_query_address> tbl_address_elem::new_query_address() const {
    return std::make_unique<query_address>(*this);
}

std::unique_ptr<tbl_address_elem::i_query_addresses> tbl_address_elem::new_query_addresses() const {
    auto* index = cache_->get<idx_map_to_addrelem>();
    if (!index) return nullptr;
    return std::make_unique<query_addresses>(*this, *index);
}

std::unique_ptr<tbl_address_elem::i_query_addresses> tbl_address_elem::new_query_addresses_of_fil()
    const {
    auto* index = cache_->get<idx_fil_to_addrelem>();
    if (!index) return nullptr;
    return std::make_unique<query_addresses>(*this, *index);
}

std::unique_ptr<tbl_address_elem::i_query_mapoid> tbl_address_elem::new_query_mapoid() const {
    return std::make_unique<query_mapoid>(*this);
}

std::unique_ptr<tbl_address_elem::i_query_mapcoord_cached>
tbl_address_elem::new_query_mapcoord_cached() const {
    auto* index = cache_->get<idx_fil_to_addrelem>();
    if (!has_coordinates() || !index) return nullptr;
    return std::make_unique<query_mapcoord_cached>(*this, *index);
}

std::unique_ptr<tbl_address_elem::i_query_mapcoord_scan> tbl_address_elem::new_query_mapcoord_scan(
    bool directory_only) const {
    if (!has_coordinates()) return nullptr;
    return std::make_unique<query_mapcoord_scan>(*this, directory_only);
}

// Sets up a scan for this one call; for many ids keep a query from new_query_mapoid.
uint32_t tbl_address_elem::map_oid_of(uint32_t address_id) const {
    return query_mapoid(*this).map_oid(address_id);
}

// False for id 0 and for an absent row, both tested before the flag is read.
bool tbl_address_elem::is_in_directory(uint32_t address_id) const {
    qit_table_scan scan;
    auto* flag = scan.add_column<grp_flag>(is_dir_, k8);
    return address_id != 0 && scan.seek(address_id) && flag->value();
}

tbl_address_elem::address_list tbl_address_elem::addresses_at_map_oid(uint32_t map_oid) const {
    auto query = new_query_addresses();
    if (!query) return {};
    // The list is copied out here, which is needed because the reference leads into the query that
    // ends with this function.
    return query->read(map_oid);
}

// Goes through the map object to find the neighbours. An element without one is returned alone,
// and an id without a row gives an empty list.
tbl_address_elem::address_list tbl_address_elem::addresses_of_same_building(
    uint32_t address_id) const {
    uint32_t oid = map_oid_of(address_id);
    if (oid != 0) return addresses_at_map_oid(oid);
    address_list own;
    if (auto a = new_query_address()->read(address_id)) own.push_back(std::move(*a));
    return own;
}

// Common body of the three public searches: optional flag filter, street index, then the house
// number as a plain or a filtered column.
uint32_t tbl_address_elem::search(restriction r, const house_callback& cb, uint32_t street_id,
                                  std::u16string_view house) const {
    qit_table_idxfilter f;
    // For restriction::none neither flag is added, so the street and the text alone decide.
    if (r == restriction::on_map) f.add_filter_column<grp_flag, srv_filter_flag>(is_map_, k8);
    if (r == restriction::in_directory) f.add_filter_column<grp_flag, srv_filter_flag>(is_dir_, k8);
    f.add_index_filter<qit_table_idxfilter::data_field_idxfilter<idx_grp_uint>>(street_, k16);
    qit_table_scan::data_field_base<std::u16string>* building;
    // An empty text needs no substring test, so the column is just read. Both branches yield the
    // same field type, which lets the loop below serve either case.
    if (house.empty())
        building = f.add_column<sep_text>(building_, k64);
    else
        building = f.add_filter_column<sep_text, srv_filter_substring>(building_, k64,
                                                                       std::u16string(house));
    uint32_t count = 0;
    // Id 0 stands for no street: the callback is not called and the count is 0.
    if (street_id == 0) return 0;
    for (bool ok = f.find_first_free(street_id); ok; ok = f.next(1)) {
        // Counted before the call, so the call that stops the search is included: if the callback
        // returns false on the second house, the result is 2.
        ++count;
        if (!cb(building->current_row(), building->value_ref())) break;
    }
    return count;
}

uint32_t tbl_address_elem::search_on_map(const house_callback& cb, uint32_t street_id,
                                         std::u16string_view house) const {
    return search(restriction::on_map, cb, street_id, house);
}
uint32_t tbl_address_elem::search_in_directory(const house_callback& cb, uint32_t street_id,
                                               std::u16string_view house) const {
    return search(restriction::in_directory, cb, street_id, house);
}
uint32_t tbl_address_elem::search_all(const house_callback& cb, uint32_t street_id,
                                      std::u16string_view house) const {
    return search(restriction::none, cb, street_id, house);
}

// Like search with the directory restriction, but without reading house numbers; the row id comes
// from the flag column. A callback returning false ends the walk, and that call is counted as
// well.
uint32_t tbl_address_elem::for_each_in_directory(const std::function<bool(uint32_t)>& cb,
                                                 uint32_t street_id) const {
    qit_table_idxfilter f;
    auto* flag = f.add_filter_column<grp_flag, srv_filter_flag>(is_dir_, k8);
    f.add_index_filter<qit_table_idxfilter::data_field_idxfilter<idx_grp_uint>>(street_, k16);
    uint32_t count = 0;
    if (street_id == 0) return 0;
    for (bool ok = f.find_first_free(street_id); ok; ok = f.next(1)) {
        ++count;
        if (!cb(flag->current_row())) break;
    }
    return count;
}

}  // namespace NorvData
