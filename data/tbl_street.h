// Streets and cities.
//
// "city" is a dictionary: city row id -> name.  "street" has four columns:
//   "city"    grouped unsigned   tbl_city row; 0 = no city
//   "name"    separate text      street name
//   "is_map"  grouped flag       the street belongs to the map
//   "is_dir"  grouped flag       the street belongs to the directory
// A street's id is its row id.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/table_catalogue.h"
#include "storage/column_service.h"
#include "storage/dictionary.h"

namespace NorvData {

class tbl_city : public srv_dictionary_impl {
public:
    static constexpr const char* section_name = section::city;
    using srv_dictionary_impl::srv_dictionary_impl;
};

class tbl_street : public table_base {
public:
    static constexpr const char* section_name = section::street;
    // The city id of a search that passes streets of every city.
    static constexpr uint32_t any_city = 0xFFFFFFFFu;

    // One street with the name of its city.  The city name is empty when the
    // street has no city, when the cities table is absent, and when it equals
    // the street name ignoring case.
    struct street_full_name {
        uint32_t street_id = 0;
        std::u16string street_name;
        uint32_t city_id = 0;
        std::u16string city_name;

        // "city, street"; one of them alone when the other is empty.
        std::u16string text() const;
        // "street (city)"; one of them alone when the other is empty.
        std::u16string list_text() const;
    };

    class i_query_street_name {
    public:
        // The street of a row; a shared empty record when the row does not
        // exist.  Valid until the next read through this query.
        virtual const street_full_name& read(uint32_t street_id) = 0;
        virtual ~i_query_street_name() = default;
    };
    class query_street_name;

    using street_callback = std::function<bool(const street_full_name&)>;

    tbl_street(const block_directory& columns, table_cache* cache);
    ~tbl_street() override;

    std::unique_ptr<i_query_street_name> new_query_street_name() const;
    // The number of streets.
    uint32_t size() const { return name_.row_count(); }

    // Streets whose name contains the text ignoring case (every street for
    // an empty text), of one city or of any_city, in row order; the callback
    // returns false to stop.  Returns the number of calls made.
    uint32_t search_on_map(const street_callback& cb, std::u16string_view text,
                           uint32_t city_id) const;
    uint32_t search_in_directory(const street_callback& cb, std::u16string_view text,
                                 uint32_t city_id) const;
    uint32_t search_all(const street_callback& cb, std::u16string_view text,
                        uint32_t city_id) const;

    // The first street stored under the map object in "map_to_street"; the
    // empty record when there is none or the index is absent.
    street_full_name street_of_map_oid(uint32_t map_oid) const;
    // Every street stored under the map object, in index order; empty when
    // the index is absent.
    std::vector<street_full_name> streets_by_map_oid(uint32_t map_oid) const;

private:
    enum class restriction { on_map, in_directory, none };
    uint32_t search(restriction r, const street_callback& cb, std::u16string_view text,
                    uint32_t city_id) const;
    friend class query_street_name;

    table_cache* cache_;
    srv_fld_data_file_gen city_, name_, is_map_, is_dir_;
};

}  // namespace NorvData
