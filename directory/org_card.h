// The organisation card: what a card shows of an organisation and its
// branches, read from the city tables (OrgRowReader), and the card's
// content in its four forms (screen, printed and clipboard HTML, clipboard
// text) as the result grid, the printer and the clipboard take it.
//
// Texts are kept ready for HTML: names, addresses and rubric names are
// escaped once when read; comments are the data's markup turned into HTML
// and offices are HTML as stored, so the writers never escape those.  Web
// and e-mail addresses stay as stored (raw) and are escaped where they are
// written, for the attribute and for the text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/org_records.h"

namespace NorvData {
class base_file;
}

namespace NorvDirectory {

struct OrgRubricItem {
    uint32_t id = 0;          // level-3 rubric row
    std::u16string name_html;  // escaped
};

struct OrgPhoneItem {
    uint32_t type = 0;            // 1 = fax, else a phone
    std::u16string text_html;     // digits grouped with &nbsp; and &minus;
    std::u16string comment_html;  // escaped
};

struct OrgBranchRecord {
    uint32_t row = 0;
    std::u16string address_html;  // several addresses joined by "&nbsp;/ "
    std::u16string office_html;
    std::u16string comment_html, comment_text;
    std::u16string web, mail;  // raw, as stored
    std::vector<OrgPhoneItem> phones;
    std::vector<OrgRubricItem> rubrics;
    uint32_t building = 0;  // map object of the branch's building, 0 = none
    bool has_point = false;
    int32_t x = 0, y = 0;
};

struct OrgRecord {
    uint32_t row = 0;
    uint32_t id = 0;
    std::u16string name_html;
    std::u16string comment_html, comment_text;
    bool advertiser = false;
    int32_t ad_kind = NorvData::ad_content_none;  // 1 article, 2 comment
    uint32_t banner = 0;
    bool highlighted = false;
    std::vector<OrgRubricItem> rubrics;
    uint32_t branch_count = 0;
};

// Reads cards from the city's tables; each missing table leaves its part of
// the card empty.  Texts are bounded (kMaxText characters) so that damaged
// or hostile data cannot blow a card up.  Main thread only (its queries are
// its own).
class OrgRowReader {
public:
    static constexpr size_t kMaxText = 4096;
    static constexpr size_t kMaxItems = 256;  // phones, rubrics, addresses of one row

    explicit OrgRowReader(NorvData::base_file& file);
    ~OrgRowReader();
    OrgRowReader(const OrgRowReader&) = delete;
    OrgRowReader& operator=(const OrgRowReader&) = delete;

    NorvData::base_file& GetFile() { return file_; }
    // The organisation of a listing record (advertising from the record);
    // nothing when the row cannot be read.
    std::optional<OrgRecord> ReadOrg(const NorvData::org_row_info& info);
    // The listing record of one organisation with every branch.
    std::optional<NorvData::org_row_info> ListOrg(uint32_t row);
    // The branch rows of an organisation, ascending.
    std::vector<uint32_t> BranchRows(uint32_t org);
    OrgBranchRecord ReadBranch(uint32_t fil);
    // The name of a level-3 rubric, raw; empty when unknown.
    std::u16string RubricName(uint32_t rubric);

private:
    struct Queries;
    std::vector<OrgRubricItem> rubrics_of(bool branch, uint32_t owner);
    NorvData::base_file& file_;
    std::unique_ptr<Queries> q_;
};

// The forms of a card (the plug-ins' content types).
enum class CardMode { Screen = 1, Print = 2, ClipboardHTML = 3, Text = 4 };

// One card as its writers see it.
struct OrgCardView {
    const OrgRecord* org = nullptr;
    const std::vector<OrgBranchRecord>* branches = nullptr;  // in card order
    bool expanded = false;
    bool start_page = false;
    // The plug-ins' additions: title content, and the content of the
    // organisation (branch null) or of a branch, each non-empty piece of the
    // latter already wrapped in a div (HTML modes).  Null: none.
    std::function<std::u16string(CardMode)> title_additions;
    std::function<std::u16string(CardMode, const OrgBranchRecord*)> additions;
};

// The card's HTML in modes 1 to 3 (without the page head and tail).
std::u16string MakeOrgCardHTML(const OrgCardView& card, CardMode mode);
// The card's clipboard text (mode 4).
std::u16string MakeOrgCardText(const OrgCardView& card);
// The rubric links of a list in screen form, separated by ", ".
std::u16string FormatRubricLinks(const std::vector<OrgRubricItem>& rubrics);

// The escaping of raw data texts for HTML text and for attributes quoted
// with ' or ": html_escape plus the apostrophe.
std::u16string EscapeAttribute(std::u16string_view text);

}  // namespace NorvDirectory
