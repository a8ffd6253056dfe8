// Plain model of a city's organisation directory, as the writer sees it:
// organisations, their branches (with addresses, phones and rubrics), the
// three-level rubric tree with keywords, advertising pictures, the help
// store and the first-page list.  org_sections_writer turns it into the
// table sections of the block "data"; tests also use it as the oracle that
// the readers are compared against.  Row numbers are 1-based positions in
// the vectors; 0 means "none".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/citywriter/city_model.h"
#include "tools/citywriter/packed_writer.h"

namespace citywriter {

struct org_phone_entry {
    std::u16string phone;  // as stored; shown through the phone formatter
    uint32_t type = 0;     // 1 = fax, anything else a telephone
    std::u16string comment;
};

struct org_branch_entry {
    uint32_t org = 0;  // row of the organisation (branches are grouped by it)
    std::u16string http, mailto, office, ad_comment;
    std::vector<uint32_t> addresses;  // address element rows, ascending
    uint32_t district = 0;            // district row, 0 = none
    std::vector<org_phone_entry> phones;
    std::vector<uint32_t> rubrics;  // level-3 rubrics set on the branch itself
    // The map objects that show the branch's logo: in the logo table
    // ("logo_to_fil") and in the rubric logo table ("logoar_to_fil"); the
    // map finds the branch by the id of the logo clicked.  0 = none.
    uint32_t logo_oid = 0;
    uint32_t logoar_oid = 0;
};

struct org_entry {
    std::u16string name;
    uint32_t id = 0;  // external identifier; several rows may share one
    uint32_t ad_listpos = 0;
    bool adv = false;
    std::u16string ad_comment;
    uint32_t ad_file = 0;  // row of the help store, 0 = none
    std::u16string ad_article;
    uint32_t ad_banner = 0;  // row of org_banner, 0 = none
    uint32_t ad_level = 0;
    std::vector<uint32_t> rubrics;  // level-3 rubrics of the organisation
};

struct rubric2_entry {
    std::u16string name;
    uint32_t rub1 = 0;
};

struct rubric3_entry {
    std::u16string name;  // a leading space marks a featured rubric
    uint32_t rub2 = 0;
    uint32_t logo_layer = 0;
    std::vector<std::u16string> keywords;
};

struct banner_entry {
    uint32_t org = 0;
    bytes pict;
};

struct splash_entry {
    uint32_t org = 0;  // front splashes only
    uint32_t ad_file = 0;
    std::u16string ad_article;
    bytes pict;
};

struct org_model {
    std::vector<org_entry> orgs;
    std::vector<org_branch_entry> branches;  // grouped and ordered by org
    std::vector<std::u16string> rub1;
    std::vector<rubric2_entry> rub2;  // grouped and ordered by rub1
    std::vector<rubric3_entry> rub3;  // grouped and ordered by rub2
    std::vector<banner_entry> banner_main, banner_toolbar;
    std::vector<bytes> org_banner;
    std::vector<splash_entry> back_splash, front_splash;
    std::vector<bytes> chm_store;  // an empty entry stands for the program's own help
    std::vector<uint32_t> firstpage;
    bool with_ad_level = true;    // write the optional column "ad_level"
    bool with_logo_layer = true;  // write the optional column "logo_layer"

    // The indexes of the directory, derived from the rows (key -> ascending
    // row ids), so that inverse indexes agree by construction.
    index_map id_to_org() const;
    index_map map_to_org(const city_model& geo) const;  // map objects of the branches' addresses
    index_map rub_to_org() const;  // organisations with the rubric or a branch that has it
    index_map addrelem_to_fil() const;
    index_map fil_to_addrelem() const;
    index_map district_to_fil() const;
    index_map logo_to_fil() const;
    index_map logoar_to_fil() const;
};

}  // namespace citywriter
