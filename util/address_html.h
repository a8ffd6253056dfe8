// Address texts in HTML, from the address records that the address-elements
// table of a city returns.
#pragma once

#include <string>
#include <vector>

namespace unicore {

// The parts of one address that these texts show.
struct address_record {
    std::u16string street_name;
    std::u16string city_name;
    std::u16string building;  // house number with letters or building parts
};

// street + ",&nbsp;" + building, each escaped; the building alone when there
// is no street.
std::u16string address_text_html(const address_record& record);

// city + ", " + address_text_html when both street and city are present.
std::u16string address_text_with_city_html(const address_record& record);

// The addresses joined by separator, the city named once before the first one
// when it differs from that record's street name.  After the city the
// separator becomes second_separator (null: the same as separator).  A null
// separator writes only the first address.
std::u16string address_list_html(const std::vector<address_record>& records,
                                 const char16_t* separator, const char16_t* second_separator);

// Names under which other subsystems call these.
inline std::u16string FormatAddressHtml(const address_record& record) {
    return address_text_with_city_html(record);
}
inline std::u16string address_list_text(const std::vector<address_record>& records,
                                        const char16_t* separator) {
    return address_list_html(records, separator, nullptr);
}

}  // namespace unicore
