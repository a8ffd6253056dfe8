/*
 * Builds address texts as HTML, with the street and building text as the core that the city
 * variant prefixes and the list joins. Record fields pass through html_escape, while separators
 * are appended as given, so callers supply them ready for HTML.
 */
#include "util/address_html.h"

#include "util/markup.h"

namespace unicore {

std::u16string address_text_html(const address_record& record) {
    if (record.street_name.empty()) return html_escape(record.building);
    std::u16string out = html_escape(record.street_name);
    if (!record.building.empty()) {
        out += u",&nbsp;";
        out += html_escape(record.building);
    }
    return out;
}

std::u16string address_text_with_city_html(const address_record& record) {
    if (!record.street_name.empty() && !record.city_name.empty())
        return html_escape(record.city_name) + u", " + address_text_html(record);
    return address_text_html(record);
}

std::u16string address_list_html(const std::vector<address_record>& records,
                                 const char16_t* separator, const char16_t* second_separator) {
    if (!second_separator) second_separator = separator;
    const char16_t* current = separator;
    std::u16string out;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const address_record& r = records[i];
        std::u16string t = address_text_html(r);
        if (i == 0) {
            if (!r.city_name.empty() && r.city_name != r.street_name) {
                out = html_escape(r.city_name);
                // From here the loop tests second_separator, so a null separator with a non-null
                // second one still lists the later addresses.
                current = second_separator;
                if (!t.empty()) out += u", ";
            }
        } else if (!out.empty() && current) {
            // While out is still empty, as after leading records without text, no separator is
            // written.
            out += current;
        }
        out += t;
        if (!current) break;
    }
    return out;
}

}  // namespace unicore
