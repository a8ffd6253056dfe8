/*
 * Reads the route columns and finds routes by row, by name, by station or by bay. Lookups by
 * station or bay start from the indexes in the table cache, which give lists of route ids;
 * enum_routes then turns the ids into names and types and makes the callbacks. Each query object
 * owns its row cursor, so the position of one query does not affect another. A missing index or
 * station table yields no routes or empty names instead of an error.
 */
#include "data/tbl_tr_route.h"

#include <algorithm>

#include "data/column_kinds.h"
#include "data/row_cursor.h"
#include "data/tbl_station_name.h"
#include "data/transport_indexes.h"

namespace NorvData {

using namespace columns;

// A row cursor over the route columns in the order the scans read them.
class tbl_tr_route::query_scan_tr : public tbl_tr_route::i_query_scan_tr {
public:
    explicit query_scan_tr(const tbl_tr_route& t) {
        type_ = scan_.add_column<grp_uint>(t.type_, k16);
        first_ = scan_.add_column<sep_uint>(t.first_, k16);
        last_ = scan_.add_column<sep_uint>(t.last_, k16);
        name_ = scan_.add_column<grp_text>(t.name_, k32);
    }
    bool start() override { return scan_.start(); }
    uint32_t row() const override { return scan_.row(); }
    bool next() override { return scan_.next(); }
    const char16_t* name() override { return name_->value(); }
    uint32_t type() override { return type_->value(); }
    uint32_t first() override { return first_->value(); }
    uint32_t last() override { return last_->value(); }

    bool go(uint32_t row) { return scan_.go(row); }

private:
    row_cursor scan_;
    qit_table_scan::data_field_base<uint32_t>*type_ = nullptr, *first_ = nullptr, *last_ = nullptr;
    qit_table_scan::data_field_base<std::u16string>* name_ = nullptr;
};

class tbl_tr_route::query_route_info : public tbl_tr_route::i_query_route_info {
public:
    explicit query_route_info(const tbl_tr_route& t) : rows_(t) {
        if (auto* stations = t.cache_->get<tbl_station_name>()) names_ = stations->create_query();
    }
    bool go_to(uint32_t route_id) override { return rows_.go(route_id); }
    const char16_t* name() override { return rows_.name(); }
    uint32_t type() override { return rows_.type(); }
    uint32_t first() override { return rows_.first(); }
    std::u16string first_name() override { return station(rows_.first()); }
    uint32_t last() override { return rows_.last(); }
    std::u16string last_name() override { return station(rows_.last()); }

private:
    // A station id out of range has the empty name.
    std::u16string station(uint32_t id) { return names_ ? names_->name(id) : std::u16string(); }
    query_scan_tr rows_;
    std::unique_ptr<srv_dictionary_impl::i_query> names_;
};

tbl_tr_route::tbl_tr_route(const block_directory& columns, table_cache* cache)
    : cache_(cache),
      name_(column_directory(columns, "name")),
      type_(column_directory(columns, "type")),
      first_(column_directory(columns, "first")),
      last_(column_directory(columns, "last")) {}

uint32_t tbl_tr_route::size() const {
    return type_.row_count();
}

std::unique_ptr<tbl_tr_route::i_query_scan_tr> tbl_tr_route::new_query_scan_tr() const {
    return std::make_unique<query_scan_tr>(*this);
}

std::unique_ptr<tbl_tr_route::i_query_route_info> tbl_tr_route::new_query_route_info() const {
    return std::make_unique<query_route_info>(*this);
}

uint32_t tbl_tr_route::search_by_name(const route_callback& cb, const char16_t* text) const {
    // Both branches below leave name on a text field of the same filter, so one loop serves the
    // filtered and the full search.
    qit_table_filter f;
    qit_table_scan::data_field_base<std::u16string>* name;
    if (text && *text)
        name =
            f.add_filter_column<grp_text, srv_filter_substring>(name_, k32, std::u16string(text));
    else
        name = f.add_column<grp_text>(name_, k32);
    auto* type = f.add_column<grp_uint>(type_, k16);
    uint32_t count = 0;
    for (bool ok = f.find_from(1); ok; ok = f.next(1)) {
        // Counted before the call, so the route at which the callback stops is included: a stop at
        // the second match returns 2.
        ++count;
        if (!cb(name->current_row(), name->value(), type->value())) break;
    }
    return count;
}

uint32_t tbl_tr_route::enum_routes(const route_callback& cb, std::unique_ptr<id_list> list) const {
    // Null is accepted because routes_of_station returns it for a station without bays; the
    // callers below pass their lists on unchecked.
    if (!list || list->empty()) return 0;
    qit_table_scan scan;
    auto* name = scan.add_column<grp_text>(name_, k32);
    auto* type = scan.add_column<grp_uint>(type_, k16);
    uint32_t count = 0;
    for (uint32_t id : *list) {
        // Rows begin at 1, so id 0 is refused before the seek. With the list 0, 5, 7 and no row 5,
        // only 7 is reported and the result is 1.
        if (id == 0 || !scan.seek(id)) continue;
        ++count;
        if (!cb(id, name->value(), type->value())) break;
    }
    return count;
}

// Collects the routes bay by bay, keeping result sorted and unique after each bay. A station whose
// bays have no routes gives an empty list, not null; enum_routes and count_routes_of_station treat
// both as none.
std::unique_ptr<tbl_tr_route::id_list> tbl_tr_route::routes_of_station(uint32_t station_id) const {
    auto* bays = cache_->get<idx_station_to_map>();
    auto* routes = cache_->get<idx_mapbay_to_route>();
    if (!bays || !routes) return nullptr;
    auto station_bays = bays->find_all(station_id);
    if (!station_bays || station_bays->empty()) return nullptr;
    auto result = std::make_unique<id_list>();
    auto cursor = routes->open_cursor();
    for (uint32_t bay : *station_bays) {
        if (!cursor->seek(bay)) continue;
        // n marks the end of the sorted part. With 2, 5, 9 collected and a bay giving 5, 7, n is
        // 3, the merge makes 2, 5, 5, 7, 9 and unique leaves 2, 5, 7, 9.
        std::size_t n = result->size();
        // A successful seek already stands on the first value, so it is read before the first
        // next.
        do result->push_back(cursor->current_row());
        while (cursor->next());
        // Each bay's list is ascending; merging keeps the whole list so.
        std::sort(result->begin() + n, result->end());
        if (n != 0) std::inplace_merge(result->begin(), result->begin() + n, result->end());
        result->erase(std::unique(result->begin(), result->end()), result->end());
    }
    return result;
}

uint32_t tbl_tr_route::for_each_route_of_station(const route_callback& cb,
                                                 uint32_t station_id) const {
    return enum_routes(cb, routes_of_station(station_id));
}

uint32_t tbl_tr_route::count_routes_of_station(uint32_t station_id) const {
    auto list = routes_of_station(station_id);
    // Counts ids from the index, so it can exceed the calls of for_each_route_of_station, which
    // skips ids without a row.
    return list ? uint32_t(list->size()) : 0;
}

uint32_t tbl_tr_route::for_each_route_at_bay(const route_callback& cb, uint32_t bay_map_oid) const {
    auto* routes = cache_->get<idx_mapbay_to_route>();
    if (!routes) return 0;
    return enum_routes(cb, routes->find_all(bay_map_oid));
}

uint32_t tbl_tr_route::count_routes_at_bay(uint32_t bay_map_oid) const {
    auto* routes = cache_->get<idx_mapbay_to_route>();
    return routes ? routes->count(bay_map_oid) : 0;
}

}  // namespace NorvData
