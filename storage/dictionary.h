// Dictionaries: a map from a row id to a name (cities, rubrics, districts,
// stations, ...).  The section holds the column "name", a separate-value
// text column with one name per row; a map dictionary adds "map_oid", the
// map object of each entry (read by the derived tables).
#pragma once

#include <boost/function.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "storage/column_service.h"
#include "storage/table_cache.h"
#include "storage/value_file.h"

namespace NorvData {

// A separate-value file that keeps every value it has read, by row, for the
// life of its owner; the map is never trimmed.
template <class T, class D = data_file>
class qit_field_sepval_cached {
public:
    explicit qit_field_sepval_cached(D reader) : file_(std::move(reader)) {}

    // The value of row r; null when the row does not exist.
    const T* get(uint32_t r) {
        auto it = cache_.find(r);
        if (it != cache_.end()) return &it->second;
        if (!file_.seek(r)) return nullptr;
        return &cache_.emplace(r, file_.value()).first->second;
    }
    uint32_t end_key() { return file_.reader().end_key(); }

private:
    srv_field_separate_val_file<T, D> file_;
    std::map<uint32_t, T> cache_;
};

class srv_dictionary_impl : public table_base {
public:
    // A name query; the reference returned stays valid until the next call
    // on the same query or its deletion.
    class i_query {
    public:
        virtual ~i_query() = default;
        virtual const std::u16string& name(uint32_t row) = 0;
    };

    // query<srv_field_separate_val_file> reads each name when asked;
    // query<qit_field_sepval_cached> reads each row's name once.
    template <template <class, class> class V>
    class query : public i_query {
    public:
        explicit query(const srv_fld_data_file_gen& names) : file_(names.open_data_file_64k()) {}
        const std::u16string& name(uint32_t row) override;

    private:
        V<std::u16string, data_file> file_;
        std::u16string text_;
    };

    using callback = boost::function<bool(uint32_t row, const std::u16string& name)>;

    // "name" is required ("unavailable part requested").
    explicit srv_dictionary_impl(const block_directory& section, table_cache* cache = nullptr);

    // The row count of "name".
    uint32_t size() const { return name_.row_count(); }
    // The name of a row; empty when the row does not exist.
    std::u16string name(uint32_t row) const;
    // A new cached name query, owned by the caller.
    std::unique_ptr<i_query> create_query() const;
    // Calls cb(row, name) in row order, for the rows whose name contains
    // text ignoring case when text is not empty; stops when cb returns
    // false.  Returns the number of calls.  An empty cb throws
    // boost::bad_function_call.
    uint32_t for_each(const callback& cb, std::u16string_view text = {}) const;

    const srv_fld_data_file_gen& name_service() const { return name_; }

protected:
    srv_fld_data_file_gen name_;
};

class srv_map_dictionary_impl : public srv_dictionary_impl {
public:
    // "name" and "map_oid" are required.
    explicit srv_map_dictionary_impl(const block_directory& section, table_cache* cache = nullptr);

    const srv_fld_data_file_gen& map_oid_service() const { return map_oid_; }

protected:
    srv_fld_data_file_gen map_oid_;
};

}  // namespace NorvData
