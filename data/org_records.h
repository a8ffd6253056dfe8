// Records handed out by the organisation tables: the listing record of one
// organisation with its branches (valid only during the callback that
// receives it) and the advertising article of an organisation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace NorvData {

// What advertising an organisation has, for the directory's cards.
enum ad_content : int32_t {
    ad_content_none = 0,
    ad_content_article = 1,  // "ad_file" is not 0
    ad_content_comment = 2,  // its own or one of its branches' "ad_comment" is not empty
};

// One branch inside org_row_info.
struct fil_row_info {
    uint32_t row = 0;
    uint8_t has_coords = 0;
    int32_t x = 0, y = 0;  // valid only with has_coords
    uint32_t map_oid = 0;  // map object of the branch's first address, 0 = none
};

// The listing record of one organisation.
struct org_row_info {
    uint32_t row = 0;
    const char16_t* name = nullptr;  // held by the name reader; valid during the callback
    uint8_t adv = 0;
    std::vector<fil_row_info> fils;
    uint32_t id = 0;
    uint32_t ad_level = 0;  // 0 when the column is absent
    int32_t ad_content = ad_content_none;
    uint32_t ad_banner = 0;
};

// The advertising article of an organisation: a help file and a topic in it.
struct org_article {
    uint32_t ad_file = 0;
    std::u16string ad_article;
};

}  // namespace NorvData
