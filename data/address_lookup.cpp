/*
 * Resolves typed names one level at a time: the city name gives a city number, which narrows the
 * street search, and the street id narrows the house search. Failure is -1 for a city, since 0
 * already means the base's own city or no city given, but 0 for streets and addresses. A miss at
 * one level ends the lookup before the next table is searched. The last two functions go the other
 * way and turn address records into HTML through the unicore formatters.
 */
#include "data/address_lookup.h"

#include <stdexcept>

#include "data/tbl_address_elem.h"
#include "data/tbl_street.h"
#include "util/address_html.h"
#include "util/text.h"

namespace NorvData {
namespace {

bool same_name(std::u16string_view a, std::u16string_view b) {
    return unicore::text_compare(a, b) == 0;
}

}  // namespace

int32_t city_id_by_name(base_file& file, std::u16string_view city) {
    if (city.empty()) return 0;
    // Tested before the table is fetched, so the base's own name gives 0 even when the city table
    // is absent or has a row of that name.
    if (same_name(city, file.header().name)) return 0;
    auto* cities = file.tables().get<tbl_city>();
    if (!cities) return -1;
    int32_t found = -1;
    // The callback returns true to go on and false to stop, so the first matching row wins.
    cities->for_each([&](uint32_t row, const std::u16string& name) {
        if (!same_name(name, city)) return true;
        found = int32_t(row);
        return false;
    });
    return found;
}

uint32_t street_id_by_name(base_file& file, std::u16string_view city, std::u16string_view street) {
    int32_t c = city_id_by_name(file, city);
    // Only a negative number is a failure; 0 must pass, as it selects the any_city search below.
    if (c < 0) return 0;
    auto* streets = file.tables().get<tbl_street>();
    if (!streets) return 0;
    uint32_t found = 0;
    // The search gets the text and city as keys, and the callback still compares the full name of
    // each candidate. With no city given, a "Main" recorded under city "Alpha" is passed over and
    // the search goes on, while a "Main" without a city is taken.
    streets->search_on_map(
        [&](const tbl_street::street_full_name& s) {
            if (!same_name(s.street_name, street)) return true;
            // With no city given, a street whose record names a city is
            // taken only when that city name equals the street name.
            if (c == 0 && !s.city_name.empty() && !same_name(s.city_name, street)) return true;
            found = s.street_id;
            return false;
        },
        street, c == 0 ? tbl_street::any_city : uint32_t(c));
    return found;
}

uint32_t address_id_by_house(table_cache& tables, uint32_t street_id, std::u16string_view house) {
    auto* addresses = tables.get<tbl_address_elem>();
    if (!addresses) return 0;
    uint32_t found = 0;
    addresses->search_on_map(
        [&](uint32_t id, const std::u16string& number) {
            if (!same_name(number, house)) return true;
            found = id;
            return false;
        },
        street_id, house);
    return found;
}

uint32_t address_id_by_names(base_file& file, std::u16string_view city, std::u16string_view street,
                             std::u16string_view house) {
    uint32_t s = street_id_by_name(file, city, street);
    // Street 0 means not found, so it must not be used as a key for the house search.
    return s == 0 ? 0 : address_id_by_house(file.tables(), s, house);
}

std::unique_ptr<tbl_address_elem::address_full_name> find_address_elem(base_file& file,
                                                                       std::u16string_view city,
                                                                       std::u16string_view street,
                                                                       std::u16string_view house) {
    uint32_t id = address_id_by_names(file, city, street, house);
    if (id == 0) return nullptr;
    auto* addresses = file.tables().get<tbl_address_elem>();
    // The query is a temporary that ends with this statement; the caller owns the record it
    // returns.
    return addresses ? addresses->new_query_address()->read(id) : nullptr;
}

std::u16string FormatAddressHtml(const tbl_address_elem::address_full_name& record) {
    // The fields are filled by position: street, city, building. Swapping two would still compile,
    // as they are all texts.
    return unicore::FormatAddressHtml(
        {record.street.street_name, record.street.city_name, record.building});
}

std::u16string map_object_address_text(table_cache* tables, const uint32_t* map_oid,
                                       const char16_t* separator,
                                       const char16_t* second_separator) {
    if (!tables || !map_oid) throw std::runtime_error("");
    auto* addresses = tables->get<tbl_address_elem>();
    if (!addresses) return {};
    std::vector<unicore::address_record> records;
    for (const auto& a : addresses->addresses_at_map_oid(*map_oid))
        records.push_back({a.street.street_name, a.street.city_name, a.building});
    return unicore::address_list_html(records, separator, second_separator);
}

}  // namespace NorvData
