/*
 * Finds streets by id, by map object or by part of the name, and gives each with the name of its
 * city. Single reads and searches fill their records through the same helper, so city names are
 * treated alike in both. The cities table may be absent; records then have city id 0 and no city
 * name. Records are reused from row to row, so a caller that keeps one has to copy it.
 */
#include "data/tbl_street.h"

#include "data/column_kinds.h"
#include "data/geography_indexes.h"
#include "util/text.h"

namespace NorvData {
namespace {

using namespace columns;

// One shared record lets read return a reference even when it fails. streets_by_map_oid recognises
// it by a street_id of 0.
const tbl_street::street_full_name& empty_street() {
    static const tbl_street::street_full_name empty;
    return empty;
}

// The city name of a record: read through the (lazily made) cached query of
// the cities table, dropped when it equals the street name ignoring case.
void settle_city_name(tbl_street::street_full_name& r, tbl_city* cities,
                      std::unique_ptr<srv_dictionary_impl::i_query>& query) {
    // The record is reused, so without this a street with no city would show the city of the row
    // before.
    r.city_name.clear();
    if (r.city_id != 0 && cities) {
        // Made at the first street that has a city and kept by the caller, so later rows use the
        // same query.
        if (!query) query = cities->create_query();
        r.city_name = query->name(r.city_id);
    }
    // A street "Mirny" in the city "MIRNY" is left with an empty city_name, so text gives "Mirny"
    // and not "MIRNY, Mirny". The city_id is kept.
    if (!r.street_name.empty() && !r.city_name.empty() &&
        unicore::text_compare(r.street_name, r.city_name) == 0)
        r.city_name.clear();
}

}  // namespace

std::u16string tbl_street::street_full_name::text() const {
    if (city_name.empty()) return street_name;
    if (street_name.empty()) return city_name;
    // The city comes first here and the street first in list_text: "Norvik, Park" against "Park
    // (Norvik)".
    return city_name + u", " + street_name;
}

std::u16string tbl_street::street_full_name::list_text() const {
    if (city_name.empty()) return street_name;
    if (street_name.empty()) return city_name;
    return street_name + u" (" + city_name + u")";
}

class tbl_street::query_street_name : public tbl_street::i_query_street_name {
public:
    explicit query_street_name(const tbl_street& t) : cities_(t.cache_->get<tbl_city>()) {
        name_ = scan_.add_column<sep_text>(t.name_, k64);
        // The city ids are of use only with the cities table, so without it the column is not read
        // and city_ stays null.
        if (cities_) city_ = scan_.add_column<grp_uint>(t.city_, k16);
    }

    // The reference stays good until the next read on this query, which overwrites the record. A
    // failed read returns the shared empty record and leaves record_ as it was.
    const street_full_name& read(uint32_t street_id) override {
        if (!scan_.seek(street_id)) return empty_street();
        record_.street_id = street_id;
        record_.street_name = name_->value_ref();
        record_.city_id = city_ ? city_->value() : 0;
        settle_city_name(record_, cities_, city_query_);
        return record_;
    }

private:
    qit_table_scan scan_;
    qit_table_scan::data_field_base<std::u16string>* name_ = nullptr;
    qit_table_scan::data_field_base<uint32_t>* city_ = nullptr;
    tbl_city* cities_;
    std::unique_ptr<srv_dictionary_impl::i_query> city_query_;
    street_full_name record_;
};

tbl_street::tbl_street(const block_directory& columns, table_cache* cache)
    : cache_(cache),
      city_(column_directory(columns, "city")),
      name_(column_directory(columns, "name")),
      is_map_(column_directory(columns, "is_map")),
      is_dir_(column_directory(columns, "is_dir")) {}

tbl_street::~tbl_street() = default;

std::unique_ptr<tbl_street::i_query_street_name> tbl_street::new_query_street_name() const {
    return std::make_unique<query_street_name>(*this);
}

// The common body of the three public searches. The flag, name and city conditions are put on one
// scan, so a row has to meet all that were added; restriction::none adds no flag condition.
uint32_t tbl_street::search(restriction r, const street_callback& cb, std::u16string_view text,
                            uint32_t city_id) const {
    qit_table_filter f;
    if (r == restriction::on_map) f.add_filter_column<grp_flag, srv_filter_flag>(is_map_, k8);
    if (r == restriction::in_directory) f.add_filter_column<grp_flag, srv_filter_flag>(is_dir_, k8);
    auto* name =
        f.add_filter_column<sep_text, srv_filter_substring>(name_, k64, std::u16string(text));
    tbl_city* cities = cache_->get<tbl_city>();
    qit_table_scan::data_field_base<uint32_t>* city = nullptr;
    if (cities) {
        // For any_city the column is only read, to fill the record; otherwise the same column also
        // selects the rows.
        if (city_id == any_city)
            city = f.add_column<grp_uint>(city_, k16);
        else
            city = f.add_filter_column<grp_uint, srv_filter_eq_val<uint32_t>>(city_, k16, city_id);
    }
    std::unique_ptr<srv_dictionary_impl::i_query> city_query;
    street_full_name record;
    uint32_t count = 0;
    for (bool ok = f.find_from(1); ok; ok = f.next(1)) {
        // Counted before the callback runs, so the street at which it stops the search is
        // included: a stop at the second match returns 2.
        ++count;
        record.street_id = name->current_row();
        record.street_name = name->value_ref();
        record.city_id = city ? city->value() : 0;
        settle_city_name(record, cities, city_query);
        if (!cb(record)) break;
    }
    return count;
}

uint32_t tbl_street::search_on_map(const street_callback& cb, std::u16string_view text,
                                   uint32_t city_id) const {
    return search(restriction::on_map, cb, text, city_id);
}
uint32_t tbl_street::search_in_directory(const street_callback& cb, std::u16string_view text,
                                         uint32_t city_id) const {
    return search(restriction::in_directory, cb, text, city_id);
}
uint32_t tbl_street::search_all(const street_callback& cb, std::u16string_view text,
                                uint32_t city_id) const {
    return search(restriction::none, cb, text, city_id);
}

tbl_street::street_full_name tbl_street::street_of_map_oid(uint32_t map_oid) const {
    auto* index = cache_->get<idx_map_to_street>();
    if (!index) return {};
    auto cursor = index->open_cursor();
    if (!cursor->seek(map_oid)) return {};
    // The query is a temporary, but the result is returned by value, so the record is copied
    // before the query is destroyed.
    return new_query_street_name()->read(cursor->current_row());
}

std::vector<tbl_street::street_full_name> tbl_street::streets_by_map_oid(uint32_t map_oid) const {
    std::vector<street_full_name> out;
    auto* index = cache_->get<idx_map_to_street>();
    if (!index) return out;
    auto rows = index->find_all(map_oid);
    if (!rows) return out;
    // Created once there are rows to read, and shared by all of them, so the columns and the city
    // query are set up a single time.
    auto query = new_query_street_name();
    for (uint32_t row : *rows) {
        // This refers to the record inside the query, which the next pass overwrites; push_back
        // stores a copy.
        const street_full_name& s = query->read(row);
        if (s.street_id != 0) out.push_back(s);  // a row id out of range is left out
    }
    return out;
}

}  // namespace NorvData
