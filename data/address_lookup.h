// Lookups by name between the city tables and their users: a city, a street
// and a house address from the names a user or a script types, the address
// text of a map object, and pictures stored in tables.
//
// Names compare with text_compare (case-insensitive, Latin and Cyrillic
// letters folded).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "data/tbl_address_elem.h"
#include "storage/base_file.h"

namespace NorvData {

// 0 for an empty name or the base's own name; the row of the city with that
// name; -1 when there is none or the city table is absent.
int32_t city_id_by_name(base_file& file, std::u16string_view city);
// The street of that name on the map, in that city (with no city: among the
// streets that name no city); 0 when there is none.
uint32_t street_id_by_name(base_file& file, std::u16string_view city, std::u16string_view street);
// The address element of the street whose house number equals the text; 0
// when there is none.
uint32_t address_id_by_house(table_cache& tables, uint32_t street_id, std::u16string_view house);
uint32_t address_id_by_names(base_file& file, std::u16string_view city, std::u16string_view street,
                             std::u16string_view house);

// The same lookups under the names the search panels use.
inline int32_t FindCityIndex(base_file& file, std::u16string_view city) {
    return city_id_by_name(file, city);
}
inline uint32_t FindStreetByName(base_file& file, std::u16string_view city,
                                 std::u16string_view street) {
    return street_id_by_name(file, city, street);
}
inline uint32_t FindAddressElement(table_cache& tables, uint32_t street_id,
                                   std::u16string_view house) {
    return address_id_by_house(tables, street_id, house);
}

// The same under the names the object model uses.  The city's context is
// its data file here: the per-city context hands it out.
inline int32_t city_index_by_name(base_file& file, std::u16string_view city) {
    return city_id_by_name(file, city);
}
// The address element of that house number in that street of that city (as
// address_id_by_names finds it), or null when the street or the house is not
// found.
std::unique_ptr<tbl_address_elem::address_full_name> find_address_elem(base_file& file,
                                                                       std::u16string_view city,
                                                                       std::u16string_view street,
                                                                       std::u16string_view house);

// The HTML text of one address record (the address query's record): as the
// address texts of the utility library write it, the city ("City, ") only
// before a street name, ",&nbsp;" and the house number only when there is
// one.  The city comes first whenever the record names one and a street.
std::u16string FormatAddressHtml(const tbl_address_elem::address_full_name& record);

// The addresses of a map object (its id) as one HTML text, joined by
// address_list_html with the two separators; empty without the address
// table.  A null cache or map object throws std::runtime_error("").
std::u16string map_object_address_text(table_cache* tables, const uint32_t* map_oid,
                                       const char16_t* separator, const char16_t* second_separator);

}  // namespace NorvData
