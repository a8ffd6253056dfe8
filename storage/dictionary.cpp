/*
 * Looks up names by row through a query object, and walks the names in row order with a table scan
 * that can filter by substring. Both work on the column held in name_; a query also keeps its own
 * reader and result text.
 */
#include "storage/dictionary.h"

#include "storage/table_filter.h"

namespace NorvData {

namespace {

// Lookups return references, so a missing row needs a string that outlives the call.
const std::u16string& empty_text() {
    static const std::u16string e;
    return e;
}

}  // namespace

template <>
const std::u16string& srv_dictionary_impl::query<srv_field_separate_val_file>::name(uint32_t row) {
    if (!file_.seek(row)) return empty_text();
    text_ = file_.value();
    return text_;
}

template <>
const std::u16string& srv_dictionary_impl::query<qit_field_sepval_cached>::name(uint32_t row) {
    // With end_key() at 5, only rows 1 to 4 reach the cache.
    if (row == 0 || row >= file_.end_key()) return empty_text();
    const std::u16string* t = file_.get(row);
    if (!t) return empty_text();
    text_ = *t;
    return text_;
}

srv_dictionary_impl::srv_dictionary_impl(const block_directory& section, table_cache*)
    : name_(column_directory(section, "name")) {}

// Opens a reader for this one call, so repeated lookups are cheaper through create_query().
std::u16string srv_dictionary_impl::name(uint32_t row) const {
    query<srv_field_separate_val_file> q(name_);
    return q.name(row);
}

std::unique_ptr<srv_dictionary_impl::i_query> srv_dictionary_impl::create_query() const {
    return std::make_unique<query<qit_field_sepval_cached>>(name_);
}

uint32_t srv_dictionary_impl::for_each(const callback& cb, std::u16string_view text) const {
    using V = srv_field_separate_val_file<std::u16string>;
    qit_table_filter it;
    qit_table_scan::data_field_base<std::u16string>* names;
    if (!text.empty())
        names = it.add_filter_column<V, srv_filter_substring>(name_, 65536, std::u16string(text));
    else
        names = it.add_column<V>(name_, 65536);
    uint32_t count = 0;
    // Returns before cb is tested, so an empty cb throws only when some row matches.
    if (!it.find_from(1)) return 0;
    for (;;) {
        if (cb.empty()) throw boost::bad_function_call();
        // Counted before the call: if cb returns false on the third row, the result is 3.
        ++count;
        if (!cb(it.current_row(), names->value_ref())) break;
        if (!it.next(1)) break;
    }
    return count;
}

srv_map_dictionary_impl::srv_map_dictionary_impl(const block_directory& section, table_cache* cache)
    : srv_dictionary_impl(section, cache), map_oid_(column_directory(section, "map_oid")) {}

}  // namespace NorvData
