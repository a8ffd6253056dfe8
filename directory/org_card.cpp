/*
 * Turns rows of the city tables into organisation cards in two separate stages. In the first,
 * OrgRowReader moves its cursors to an organisation or branch and copies what it finds into
 * records that no longer depend on the cursors. ReadOrg needs a listing record, which ListOrg can
 * supply, and ReadBranch needs a row number, which BranchRows supplies. In the second stage the
 * caller puts the records into an OrgCardView, and the two Make functions write it through shared
 * helpers that take the card mode. The writers use only the view, its callbacks and the cached
 * resource strings.
 */
#include "directory/org_card.h"

#include <algorithm>

#include "data/rubric_tables.h"
#include "data/tbl_fil.h"
#include "data/tbl_org.h"
#include "storage/base_file.h"
#include "util/address_html.h"
#include "util/markup.h"
#include "util/phone_format.h"
#include "util/utf8.h"
#include "util/resource_string.h"

namespace NorvDirectory {

using namespace NorvData;

namespace {

// The limit applies to the raw text, before any escaping or markup conversion, so the HTML made
// from it can be longer than kMaxText. Shorter text passes whole and empty text stays empty.
std::u16string bounded(std::u16string_view text) {
    return std::u16string(text.substr(0, OrgRowReader::kMaxText));
}

// A string of the table, loaded once per process.
const std::u16string& res(uint32_t id) {
    // The list is searched from the start on each call, which suits the small set of ids used
    // here. The returned reference is good only until a call with a new id, because push_back may
    // move the entries; use it up or copy it before then.
    struct entry {
        uint32_t id;
        std::u16string text;
    };
    static std::vector<entry>* table = new std::vector<entry>();
    for (const entry& e : *table)
        if (e.id == id) return e.text;
    table->push_back({id, unicore::load_resource_string(id)});
    return table->back().text;
}

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// matched again and the loop ends. The pattern must not be empty: it would match at every position
// and the loop would never finish.
std::u16string replace_all(std::u16string text, std::u16string_view from, std::u16string_view to) {
    size_t at = 0;
    while ((at = text.find(from, at)) != std::u16string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

}  // namespace

// The apostrophe is replaced last. Done first, the ampersand of its &#39; would be escaped in turn
// and the reader would see the code instead of the character.
std::u16string EscapeAttribute(std::u16string_view text) {
    return replace_all(unicore::html_escape(text), u"'", u"&#39;");
}

// ---- the reader --------------------------------------------------------------------------

struct OrgRowReader::Queries {
    // The tables are borrowed from the file's cache, while the queries are owned. A null pointer
    // means that the table is missing, and each method tests the one it needs. The queries are
    // cursors shared by all calls on the reader, so a seek discards the position left by the
    // previous one.
    const tbl_org* org = nullptr;
    const tbl_fil* fil = nullptr;
    std::unique_ptr<tbl_fil::i_query_org> fil_org;
    std::unique_ptr<tbl_fil::i_query_cardscan> fil_card;
    std::unique_ptr<tbl_fil_phone::i_query_cardscan> phones;
    std::unique_ptr<itf_rub::i_query_rub> org_rub, fil_rub;
    std::unique_ptr<srv_dictionary_impl::i_query> rub_names;
    std::unique_ptr<tbl_org::i_query_cardscan> org_card;
    // Number of rows in the rubric table, taken once at construction. RubricName accepts ids from
    // 1 up to and including this value.
    uint32_t rub_count = 0;
};

// Keeps a reference to the file and pointers into its table cache, so the file must outlive the
// reader. Each table is looked up separately, so one that is absent leaves only its own queries
// null.
OrgRowReader::OrgRowReader(base_file& file) : file_(file), q_(std::make_unique<Queries>()) {
    table_cache& t = file.tables();
    q_->org = t.get<tbl_org>();
    q_->fil = t.get<tbl_fil>();
    if (q_->org) q_->org_card = q_->org->new_query_cardscan();
    if (q_->fil) {
        q_->fil_org = q_->fil->new_query_org();
        q_->fil_card = q_->fil->new_query_cardscan();
    }
    if (auto* p = t.get<tbl_fil_phone>()) q_->phones = p->new_query_cardscan();
    if (auto* r = t.get<tbl_org_rub>()) q_->org_rub = r->new_query();
    if (auto* r = t.get<tbl_fil_rub>()) q_->fil_rub = r->new_query();
    if (auto* r = t.get<tbl_rub3>()) {
        q_->rub_names = r->create_query();
        q_->rub_count = r->size();
    }
}

// Defined here rather than in the header because unique_ptr needs the complete Queries type to
// delete it.
OrgRowReader::~OrgRowReader() = default;

std::u16string OrgRowReader::RubricName(uint32_t rubric) {
    // Row numbers start at 1 and 0 means no rubric. With a count of 500, ids 1 to 500 reach the
    // query, while 0 and 501 give an empty name.
    if (!q_->rub_names || rubric == 0 || rubric > q_->rub_count) return {};
    try {
        return bounded(q_->rub_names->name(rubric));
    } catch (...) {
        return {};
    }
}

// Walks the links of one owner, a branch row or an organisation row depending on the flag, and
// keeps them in stored order. An exception ends the walk but not the card.
std::vector<OrgRubricItem> OrgRowReader::rubrics_of(bool branch, uint32_t owner) {
    std::vector<OrgRubricItem> out;
    itf_rub::i_query_rub* q = branch ? q_->fil_rub.get() : q_->org_rub.get();
    if (!q) return out;
    try {
        // The limit counts the rubrics kept, not the links read: links skipped as nameless or
        // repeated do not use up any of the 256 places.
        for (bool ok = q->seek(owner); ok && out.size() < kMaxItems; ok = q->next()) {
            uint32_t id = q->rub();
            // A link to a missing rubric shows nothing; the same rubric once.
            std::u16string name = RubricName(id);
            if (name.empty()) continue;
            // Repeats are recognised by id, so two different rubrics with the same name both stay.
            if (std::any_of(out.begin(), out.end(), [&](const auto& r) { return r.id == id; }))
                continue;
            out.push_back({id, unicore::html_escape(name)});
        }
    } catch (...) {
        // What was read stays.
    }
    return out;
}

std::optional<org_row_info> OrgRowReader::ListOrg(uint32_t row) {
    if (!q_->org) return std::nullopt;
    std::optional<org_row_info> out;
    q_->org->visit_row(
        [&](const org_row_info& info) {
            out = info;
            // The copy leaves without its name pointer, so nothing may read the name from it.
            // ReadOrg does not need it: it takes the name from the card query.
            out->name = nullptr;
            return true;
        },
        row);
    return out;
}

// Combines two sources: the name and comment come from the card query, the advertising fields from
// the listing record passed in. The highlighted flag keeps its default of false and is left to the
// caller.
std::optional<OrgRecord> OrgRowReader::ReadOrg(const org_row_info& info) {
    if (!q_->org_card || !q_->org_card->seek(info.row)) return std::nullopt;
    OrgRecord r;
    r.row = info.row;
    r.id = q_->org_card->id();
    r.name_html = unicore::html_escape(bounded(q_->org_card->name()));
    std::u16string comment = bounded(q_->org_card->ad_comment());
    if (!comment.empty()) {
        r.comment_html = unicore::markup_to_html(comment);
        r.comment_text = unicore::markup_to_plain_text(comment);
    }
    // Either sign is enough: a record with adv 0 and ad_level 2 counts as an advertiser, and so
    // does one with adv 1 and ad_level 0.
    r.advertiser = info.adv != 0 || info.ad_level > 0;
    r.ad_kind = info.ad_content;
    r.banner = info.ad_banner;
    r.rubrics = rubrics_of(false, info.row);
    // This is the full number of branches, whatever the card later lists. MakeOrgCardHTML compares
    // the two to decide whether to offer the link to all branches.
    r.branch_count = static_cast<uint32_t>(BranchRows(info.row).size());
    return r;
}

std::vector<uint32_t> OrgRowReader::BranchRows(uint32_t org) {
    std::vector<uint32_t> rows;
    if (!q_->fil_org || org == 0) return rows;
    uint32_t first = q_->fil_org->first_of(org);
    if (first == 0) return rows;
    // The run length belongs to the organisation just looked up, so it must be read after
    // first_of. The branches are taken to lie in consecutive rows: a first row of 40 and a length
    // of 3 give 40, 41 and 42.
    uint32_t count = q_->fil_org->run_length();
    rows.reserve(count);
    for (uint32_t i = 0; i < count; ++i) rows.push_back(first + i);
    return rows;
}

// Always returns a record, at worst one with only the row number set. The branch row, the phones
// and the rubrics are read under separate guards, so damage in one of them does not cost the
// others.
OrgBranchRecord OrgRowReader::ReadBranch(uint32_t fil) {
    OrgBranchRecord b;
    b.row = fil;
    if (!q_->fil_card) return b;
    try {
        // The row is compared as well, so that a seek that ends on a different row cannot put
        // another branch's data on this card. This return leaves the whole function: phones and
        // rubrics are not read either, unlike after an exception.
        if (!q_->fil_card->seek_fil(fil) || q_->fil_card->row() != fil) return b;
        tbl_fil::i_query_cardscan& q = *q_->fil_card;
        std::vector<unicore::address_record> records;
        for (const auto& a : q.addresses()) {
            if (records.size() >= kMaxItems) break;
            records.push_back({bounded(a.street.street_name), bounded(a.street.city_name),
                               bounded(a.building)});
        }
        // Set only once all addresses have been collected, so an exception inside the loop leaves
        // the address empty. The fields below are filled in order, and a later exception keeps
        // those already set.
        b.address_html = unicore::address_list_html(records, u"&nbsp;/ ", nullptr);
        b.building = q.map_oid();
        b.has_point = q.has_coords();
        b.x = q.x();
        b.y = q.y();
        b.office_html = bounded(q.office());
        std::u16string comment = bounded(q.ad_comment());
        if (!comment.empty()) {
            b.comment_html = unicore::markup_to_html(comment);
            b.comment_text = unicore::markup_to_plain_text(comment);
        }
        b.web = bounded(q.http());
        b.mail = bounded(q.mailto());
    } catch (...) {
        // A damaged row: the card says what was read.
    }
    if (q_->phones) try {
            for (bool ok = q_->phones->seek_fil(fil); ok && b.phones.size() < kMaxItems;
                 ok = q_->phones->next()) {
                OrgPhoneItem p;
                p.type = q_->phones->type();
                p.text_html = unicore::phone_digits_html(bounded(q_->phones->phone()));
                p.comment_html = unicore::html_escape(bounded(q_->phones->comment()));
                // An entry is added only after its type, number and comment have all been read, so
                // a failure midway leaves no half-filled phone in the list.
                b.phones.push_back(std::move(p));
            }
        } catch (...) {
        }
    b.rubrics = rubrics_of(true, fil);
    return b;
}

// ---- the writers -------------------------------------------------------------------------

namespace {

constexpr const char16_t* kSeparator = u"<hr color=\"#dfdfdf\" size=\"1px\">";

struct Margins {
    const char16_t* small;
    const char16_t* large;
};

// Paper units serve the clipboard HTML as well as print. rubric_list and the banner in
// MakeOrgCardHTML repeat these values as literals, so a change here has to be made there too.
Margins margins(CardMode mode) {
    if (mode == CardMode::Screen) return {u"5px", u"15px"};
    return {u"4mm", u"10mm"};
}

// Tells whether the address line of a branch gets its norv: picture. The clipboard forms go
// without; phone_entry likewise writes a word in place of its picture there.
bool icons(CardMode mode) { return mode == CardMode::Screen || mode == CardMode::Print; }

void rubric_link(const OrgRubricItem& item, std::u16string& out, CardMode mode) {
    switch (mode) {
        case CardMode::Screen: {
            // The tooltip sits in a single-quoted attribute: its apostrophes
            // (of the caption and of the name) must be escaped there.
            std::u16string tip = replace_all(res(481), u"{name}", item.name_html);
            // Only the apostrophe is replaced, and only after the name has been inserted.
            // EscapeAttribute would not do here: the name is already escaped, and its &amp; would
            // become &amp;amp;.
            tip = replace_all(tip, u"'", u"&#39;");
            out += u"<a style=\"color:rgb(164, 124, 39)\" href=\"norv_rb:" +
                   unicore::from_utf8(std::to_string(item.id)) +
                   u"\" tooltip_caption='" + tip + u"'>" + item.name_html + u"</a>";
            break;
        }
        case CardMode::Print:
        case CardMode::ClipboardHTML:
            out += u"<u style=\"color:rgb(164, 124, 39)\">" + item.name_html + u"</u>";
            break;
        case CardMode::Text:
            // Names are stored escaped, so plain text has to undo that.
            out += unicore::html_unescape(item.name_html);
            break;
    }
}

// Writes nothing for an empty list, not even the caption. The caption has a singular and a plural
// form for each kind of owner: a branch with one rubric uses string 519, with two or more 520.
void rubric_list(const std::vector<OrgRubricItem>& list, std::u16string& out, CardMode mode,
                 bool branch) {
    if (list.empty()) return;
    // This reference must be used up before the loop below: rubric_link may load string 481, which
    // can move the cached strings and leave the caption dangling.
    const std::u16string& caption =
        branch ? res(list.size() == 1 ? 519 : 520) : res(list.size() == 1 ? 482 : 483);
    if (mode == CardMode::Text) {
        out += u">> " + caption + u"\r\n   ";
    } else {
        const char16_t* m = mode == CardMode::Screen ? (branch ? u"15px" : u"5px")
                                                     : (branch ? u"10mm" : u"4mm");
        out += u"<div style=\"margin-left:" + std::u16string(m) + u"\"><font color='#a47c27'>" +
               caption + u"</font><br>";
    }
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) out += u", ";
        rubric_link(list[i], out, mode);
    }
    out += mode == CardMode::Text ? u"\r\n" : u"</div>";
}

// Type 1 selects the fax picture or label, and every other type is shown as a phone. The label is
// written only in the clipboard forms. The line break between entries is left to the caller.
void phone_entry(const OrgPhoneItem& p, std::u16string& out, CardMode mode) {
    const std::u16string& label = res(p.type == 1 ? 498 : 523);
    switch (mode) {
        case CardMode::Screen:
        case CardMode::Print:
            out += p.type == 1 ? u"<img align=\"middle\" src=\"norv:fax\">"
                               : u"<img align=\"middle\" src=\"norv:phone\">";
            out += u"&nbsp;<b>" + p.text_html + u"</b>";
            break;
        case CardMode::ClipboardHTML:
            out += label + u"&nbsp;<b>" + p.text_html + u"</b>";
            break;
        case CardMode::Text:
            // The grouping marks become ordinary characters, so 12&minus;34&nbsp;56 is pasted as
            // 12-34 56.
            out += label + u" " +
                   replace_all(replace_all(p.text_html, u"&nbsp;", u" "), u"&minus;", u"-");
            break;
    }
    if (p.comment_html.empty()) return;
    if (mode == CardMode::Text)
        out += u" (" + unicore::html_unescape(p.comment_html) + u")";
    else
        out += u"&nbsp;" + p.comment_html;
}

void web_part(const std::u16string& raw, bool mail, std::u16string& out, CardMode mode) {
    // Escaped once, and the result serves both the quoted attribute and the visible text.
    const std::u16string value = EscapeAttribute(raw);
    const char16_t* icon = mail ? u"norv:email" : u"norv:www";
    switch (mode) {
        case CardMode::Screen:
            out += u"<a style=\"color:rgb(0, 104, 209)\" href=\"" +
                   std::u16string(mail ? u"norv_ml:" : u"norv_wb:") + value +
                   u"\"><nobr><img align=\"middle\" src=\"" + icon + u"\">&nbsp;" + value +
                   u"</nobr></a>";
            break;
        case CardMode::Print:
            out += u"<nobr><img align=\"middle\" src=\"" + std::u16string(icon) +
                   u"\">&nbsp;<u style=\"color:rgb(0, 104, 209)\">" + value + u"</u></nobr>";
            break;
        // Reached for clipboard HTML, since MakeOrgCardText writes these addresses itself. The
        // link uses the standard mailto and http schemes, where the screen form uses the program's
        // own norv_ml and norv_wb prefixes.
        default: {
            std::u16string scheme = mail ? u"mailto:" : u"http://";
            out += u"<a style=\"color:rgb(0, 104, 209)\" href=\"" + scheme + value + u"\">" +
                   scheme + value + u"</a>";
            break;
        }
    }
}

// Writes one branch, starting with a separator line, and leaves out the block of any part that is
// empty. MakeOrgCardText follows the same order of parts, so a new part belongs in both.
void branch_html(const OrgCardView& card, const OrgBranchRecord& b, std::u16string& out,
                 CardMode mode) {
    const Margins m = margins(mode);
    out += kSeparator;
    if (!b.address_html.empty() || !b.office_html.empty()) {
        out += u"<div style=\"color:rgb(7, 98, 57); margin-left:" + std::u16string(m.small) +
               u"\">";
        // Only a branch with a known building gets the link carrying the map object's number. On
        // screen the picture and the text are two anchors with the same opening tag; in the other
        // modes the text is underlined instead. Without a building the address is plain.
        if (!b.address_html.empty() && b.building != 0) {
            std::u16string a = u"<a style=\"color:rgb(7, 98, 57)\" href=\"norv_oh:" +
                               unicore::from_utf8(std::to_string(b.building)) +
                               u"\" tooltip_caption='" + EscapeAttribute(res(480)) + u"'>";
            if (icons(mode)) out += a + u"<img align=\"middle\" src=\"norv:addr\"></a>&nbsp;";
            if (mode == CardMode::Screen)
                out += a + b.address_html + u"</a>";
            else
                out += u"<u>" + b.address_html + u"</u>";
        } else if (!b.address_html.empty()) {
            if (icons(mode)) out += u"<img align=\"middle\" src=\"norv:addr\">&nbsp;";
            out += b.address_html;
        }
        if (!b.office_html.empty()) {
            // The dash joins the two parts, so an office without an address starts the line on its
            // own.
            if (!b.address_html.empty()) out += u"&nbsp;&mdash;&nbsp;";
            out += b.office_html;
        }
        out += u"</div>";
    }
    // The test is required, because calling an empty std::function throws. An empty result is
    // dropped here so that it does not leave an empty indented block.
    if (card.additions) {
        std::u16string add = card.additions(mode, &b);
        if (!add.empty())
            out += u"<div style=\"margin-left:" + std::u16string(m.small) + u"\">" + add + u"</div>";
    }
    if (!b.comment_html.empty())
        out += u"<div style=\"color:black; text-align:left; margin-left:" +
               std::u16string(m.large) + u"\">" + b.comment_html + u"</div>";
    rubric_list(b.rubrics, out, mode, true);
    if (!b.phones.empty()) {
        out += u"<div style=\"color:rgb(40, 40, 40); margin-left:" + std::u16string(m.large) +
               u"\">";
        for (size_t i = 0; i < b.phones.size(); ++i) {
            if (i) out += u"<br>";
            phone_entry(b.phones[i], out, mode);
        }
        out += u"</div>";
    }
    if (!b.web.empty() || !b.mail.empty()) {
        out += u"<div style=\"margin-left:" + std::u16string(m.large) + u"\">";
        if (!b.web.empty()) web_part(b.web, false, out, mode);
        if (!b.web.empty() && !b.mail.empty()) out += u"<br>";
        if (!b.mail.empty()) web_part(b.mail, true, out, mode);
        out += u"</div>";
    }
}

}  // namespace

// Uses the same link writer as the card, without caption or surrounding div. An empty list gives
// an empty string.
std::u16string FormatRubricLinks(const std::vector<OrgRubricItem>& rubrics) {
    std::u16string out;
    for (size_t i = 0; i < rubrics.size(); ++i) {
        if (i) out += u", ";
        rubric_link(rubrics[i], out, CardMode::Screen);
    }
    return out;
}

// The view's org must be set, as it is dereferenced without a test; branches and both callbacks
// may be absent. A collapsed card ends after the title and banner.
std::u16string MakeOrgCardHTML(const OrgCardView& card, CardMode mode) {
    const OrgRecord& org = *card.org;
    const Margins m = margins(mode);
    const std::u16string row = unicore::from_utf8(std::to_string(org.row));
    std::u16string out;
    if (org.highlighted) out += u"<div style=\"background-color:rgb(255, 204, 103)\">";
    // A collapsed card on the start page is written without its title and with no top or bottom
    // margin. All three conditions are needed: the same card expanded, or in print mode, has its
    // title.
    const bool folded_start = card.start_page && !card.expanded && mode == CardMode::Screen;
    if (mode == CardMode::Screen) {
        out += folded_start ? u"<div style=\"vertical-align:text-top; margin-left:5px; "
                              u"margin-right:5px; margin-top:0px; margin-bottom:0px\">"
                            : u"<div style=\"vertical-align:text-top; margin-left:5px; "
                              u"margin-right:5px; margin-top:4px; margin-bottom:5px\">";
    } else {
        out += u"<div>";
    }
    if (!folded_start) {
        out += u"<div style=\"font-weight:bold; color:rgb(7, 97, 59);\">";
        if (mode == CardMode::Screen) {
            if (org.ad_kind == ad_content_comment)
                out += u"<img tooltip_caption='" + EscapeAttribute(res(477)) +
                       u"' tooltip_icon='norv:comment' align=\"middle\" src=\"norv:comment\"> ";
            else if (org.ad_kind == ad_content_article)
                out += u"<a href=\"norv_ar:" + row + u"\"><img tooltip_caption='" +
                       EscapeAttribute(res(478)) +
                       u"' tooltip_icon='norv:article' align=\"middle\" src=\"norv:article\"></a> ";
        }
        if (card.title_additions) out += card.title_additions(mode);
        out += org.name_html + u"</div>";
    }
    // Stands outside the expanded part, so a collapsed card shows the banner too, even one without
    // a title. The number only decides whether the picture appears; it is not part of the
    // picture's address.
    if ((mode == CardMode::Screen || mode == CardMode::Print) && org.banner != 0)
        out += mode == CardMode::Screen
                   ? u"<img src=\"norv:banner\" style=\"border:1px solid #c8c8c8;margin-left:5px;\">"
                   : u"<img src=\"norv:banner\" style=\"border:1px solid #c8c8c8;margin-left:4mm;\">";
    if (card.expanded) {
        if (!org.comment_html.empty())
            out += u"<div style=\"color:black; text-align:left; margin-left:" +
                   std::u16string(m.small) + u"\">" + org.comment_html + u"</div>";
        if (mode == CardMode::Screen && org.ad_kind == ad_content_article)
            out += u"<div style=\"text-align:right\"><a style=\"color:rgb(2, 96, 218)\" "
                   u"href=\"norv_ar:" +
                   row + u"\">" + res(288) + u"</a></div>";
        rubric_list(org.rubrics, out, mode, false);
        if (card.additions) out += card.additions(mode, nullptr);
        const size_t listed = card.branches ? card.branches->size() : 0;
        if (card.branches)
            for (const OrgBranchRecord& b : *card.branches) branch_html(card, b, out, mode);
        // With 3 branches listed out of 12 the link appears and shows (12), the total and not the
        // 9 left out; with all 12 listed it is absent. A null branch list counts as none listed.
        // The link carries no organisation number, so its handler must know which card it came
        // from.
        if (mode == CardMode::Screen && listed < org.branch_count)
            out += std::u16string(kSeparator) +
                   u"<div style=\"text-align:right\"><a style=\"color:rgb(15, 95, 60)\" "
                   u"href=\"norv_allfils\">" +
                   res(303) + u" (" + unicore::from_utf8(std::to_string(org.branch_count)) +
                   u")</a></div>";
    }
    out += u"</div>";
    // Closes the highlight div opened before everything else, so it has to stay last and under the
    // same condition.
    if (org.highlighted) out += u"</div>";
    return out;
}

// Builds plain text from the same records, so fields kept as HTML are unescaped, while
// comment_text is already plain. Lines end in CR LF. A collapsed card gives just its title line.
std::u16string MakeOrgCardText(const OrgCardView& card) {
    const OrgRecord& org = *card.org;
    std::u16string out = u"->> " + unicore::html_unescape(org.name_html) + u" <<-\r\n";
    if (!card.expanded) return out;
    if (!org.comment_text.empty()) out += u"* " + org.comment_text + u"\r\n";
    rubric_list(org.rubrics, out, CardMode::Text, false);
    if (card.additions) {
        std::u16string add = card.additions(CardMode::Text, nullptr);
        if (!add.empty()) out += add + u"\r\n";
    }
    if (!card.branches) return out;
    for (const OrgBranchRecord& b : *card.branches) {
        out += u"---------------\r\n";
        std::u16string address = unicore::html_unescape(b.address_html);
        std::u16string office = unicore::html_unescape(b.office_html);
        // The hyphen appears only between two non-empty parts: address A and office 5 give "A -
        // 5", and either one alone is written bare. If both are empty, no line is written.
        if (!address.empty() && !office.empty())
            out += address + u" - " + office + u"\r\n";
        else if (!address.empty())
            out += address + u"\r\n";
        else if (!office.empty())
            out += office + u"\r\n";
        if (card.additions) {
            std::u16string add = card.additions(CardMode::Text, &b);
            if (!add.empty()) out += add + u"\r\n";
        }
        if (!b.comment_text.empty()) out += b.comment_text + u"\r\n";
        rubric_list(b.rubrics, out, CardMode::Text, true);
        for (const OrgPhoneItem& p : b.phones) {
            phone_entry(p, out, CardMode::Text);
            out += u"\r\n";
        }
        // Web and mail addresses are stored raw, so they go into plain text as they are, with no
        // escaping or unescaping.
        if (!b.web.empty()) out += res(524) + b.web + u"\r\n";
        if (!b.mail.empty()) out += res(489) + b.mail + u"\r\n";
    }
    return out;
}

}  // namespace NorvDirectory
