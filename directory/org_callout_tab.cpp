/*
 * Lists the organisations of one building in a callout tab as HTML, and answers the clicks that
 * expand or collapse its rows. A fill first checks that the feature is a building of the
 * directory, then writes the organisations with marked branches, then the building's remaining
 * ones. Details are generated when a row is first expanded, except those of the first found
 * organisation, which the fill expands itself. Showing that organisation's card and counting the
 * found ones waits for the next idle pass, because it depends on whether the tab is then the
 * active one. The directory state is held weakly, so each step copes with its having gone.
 */
#include "directory/org_callout_tab.h"

#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/geography_indexes.h"
#include "data/org_indexes.h"
#include "data/tbl_address_elem.h"
#include "data/tbl_fil.h"
#include "directory/directory_context.h"
#include "directory/directory_org.h"
#include "platform/com/bstr_t.h"
#include "platform/com/com_object.h"
#include "storage/base_file.h"
#include "util/resource_string.h"
#include "util/utf8.h"

namespace NorvDirectory {
namespace {

using NorvData::base_file;

// The three prefixes are joined with the same key: a link to click, the id of the expand icon and
// the id of the details block. For building 12 and organisation 5 the key is "12:5". The code that
// writes the HTML and the code that looks elements up must build these ids alike.
constexpr std::u16string_view kExpData = u"norv_mic_expdata:";
constexpr std::u16string_view kExpImg = u"norv_mic_expanddataimg:";
constexpr std::u16string_view kExpBlock = u"norv_mic_expdatablock:";
// Stands in place of a "building:organisation" key for the whole building section. Having no colon
// and no digits, it leads to neither a details lookup nor a card.
constexpr std::u16string_view kOthers = u"othrs";
// These two picture names double as the state of a row: the click handler compares the icon's src
// with kExpanded to learn whether the block is open.
constexpr std::u16string_view kCollapsed = u"norv:collapsed";
constexpr std::u16string_view kExpanded = u"norv:markexpand";
constexpr std::u16string_view kIconColumn = u"16px";
constexpr std::u16string_view kSeparator = u"<hr color=\"#dfdfdf\" size=\"1px\">";
constexpr std::u16string_view kTable = u"<table border=0 cellspacing=0 cellpadding=0 width=100%>";

// With just these two overloads a uint32_t argument would be ambiguous, hence the uint64_t casts
// at the callers.
std::u16string number(uint64_t n) { return unicore::from_utf8(std::to_string(n)); }
std::u16string number(int32_t n) { return unicore::from_utf8(std::to_string(n)); }

// An unsigned decimal number of the whole text; nothing for anything else.
std::optional<uint32_t> parse_number(std::u16string_view text) {
    // Ten digits are enough for the largest uint32_t, and the limit keeps the 64-bit sum from
    // overflowing. "4294967295" is accepted, "4294967296" fails the range test below, and eleven
    // characters are refused even when they are leading zeros.
    if (text.empty() || text.size() > 10) return std::nullopt;
    uint64_t v = 0;
    for (char16_t ch : text) {
        if (ch < u'0' || ch > u'9') return std::nullopt;
        v = v * 10 + (ch - u'0');
    }
    if (v > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(v);
}

_bstr_t bstr(std::u16string_view text) { return _bstr_t(text); }

// A null BSTR reads as empty text, so a missing attribute and an empty one look the same to the
// callers.
std::u16string text_of(BSTR b) { return b ? std::u16string(std::u16string_view(b)) : std::u16string(); }

// The rows of one fill: every organisation listed once over both sections.
struct ListBuilder {
    int32_t building = 0;
    // Kept across both sections, unlike rows and row_count, so an organisation shown as found is
    // not repeated below and the final size is the total of both.
    std::set<uint32_t> listed;
    std::u16string rows;
    uint32_t row_count = 0;
    // Must be set before the building section's rows are added, since Add picks their colour by
    // it.
    bool found_written = false;
    // The first organisation added, or 0 while there is none; callers skip organisation 0, so the
    // two can't be confused.
    uint32_t first = 0;

    void Add(OrgDirectoryState& s, uint32_t org, bool found_row) {
        if (!listed.insert(org).second) return;
        if (!first) first = org;
        std::u16string name;
        bool advertiser = false;
        // A missing reader or an unreadable record still gives a row, with an empty name and the
        // non-advertiser icon, and the organisation still counts.
        if (s.reader) {
            if (auto info = s.reader->ListOrg(org))
                if (auto rec = s.reader->ReadOrg(*info)) {
                    name = rec->name_html;
                    advertiser = rec->advertiser;
                }
        }
        const std::u16string key = number(building) + u":" + number(uint64_t(org));
        const std::u16string link = std::u16string(kExpData) + key;
        // Rows of the building section are paler when a found section stands above them; without
        // one they take the same dark colour as found rows.
        const char16_t* colour = found_row || !found_written ? u"#076239" : u"#83b183";
        rows += u"<tr>";
        rows += u"<td align=\"center\" width=\"" + std::u16string(kIconColumn) + u"\"><a href=\"" +
                link + u"\"><img border=\"0\" src=\"" + std::u16string(kCollapsed) + u"\" id=\"" +
                std::u16string(kExpImg) + key + u"\"></a></td>";
        rows += u"<td align=\"center\" width=\"" + std::u16string(kIconColumn) +
                u"\"><img border=\"0\" src=\"" +
                (advertiser ? u"norv:mapinfo_a" : u"norv:mapinfo_n") + u"\"></td>";
        rows += u"<td><a href=\"" + link + u"\" style=\"text-decoration:none; color:" + colour +
                u";\">" + name + u"</a></td>";
        rows += u"</tr>";
        // The details under the name: past both icon columns in the found
        // section; in the building section (itself indented by one icon
        // column) past the expand column, spanning the other two, so that
        // they stand where the found section's do and have the name's width.
        rows += found_row ? u"<tr><td colspan=2></td><td>" : u"<tr><td></td><td colspan=2>";
        // The block starts hidden, empty and without the norv_expand_data_exists attribute. That
        // absence is what tells DoAction to fetch the details on the first expansion.
        rows += u"<div id=\"" + std::u16string(kExpBlock) + key +
                u"\" style=\"display:none;\"><div style=\"color:#282828\"></div></div></td></tr>";
        ++row_count;
    }
};

// The details of organisation O in building B (empty when O has no branch).
std::u16string OrgDetailsHTML(OrgDirectoryState& s, int32_t building, uint32_t org) {
    if (!s.reader) return {};
    std::vector<uint32_t> branches = s.reader->BranchRows(org);
    if (branches.empty()) return {};
    std::vector<OrgRubricItem> org_rubrics;
    if (auto info = s.reader->ListOrg(org))
        if (auto rec = s.reader->ReadOrg(*info)) org_rubrics = std::move(rec->rubrics);
    const std::u16string key = number(building) + u":" + number(uint64_t(org));
    // Carries the same id as the placeholder written by ListBuilder::Add, so later lookups still
    // find the block, plus the attribute that marks it as filled. It is generated visible because
    // it is requested when the row is being opened.
    std::u16string out = u"<div id=\"" + std::u16string(kExpBlock) + key +
                         u"\" style=\"display:block;\" norv_expand_data_exists = \"true\">"
                         u"<div style=\"color:#282828\">";
    bool first_line = true;
    // Puts a break between non-empty lines, so a branch without a fax or a site leaves no blank
    // line. The flag spans all branches, which are therefore separated by a single break as well.
    auto line = [&](const std::u16string& content) {
        if (content.empty()) return;
        if (!first_line) out += u"<br>";
        first_line = false;
        out += content;
    };
    auto phones = [](const OrgBranchRecord& b, bool fax) {
        std::u16string list;
        for (const OrgPhoneItem& p : b.phones) {
            // Type 1 is a fax number and other types count as phones: with fax false type 1 is
            // skipped, with fax true everything but type 1 is.
            if ((p.type == 1) != fax || p.text_html.empty()) continue;
            if (!list.empty()) list += u", ";
            list += u"<nobr>" + p.text_html + u"</nobr>";
        }
        // Returns before the icon is added, so that line() receives empty text and drops the line.
        if (list.empty()) return list;
        return u"<img align=\"middle\" src=\"" + std::u16string(fax ? u"norv:fax" : u"norv:phone") +
               u"\">&nbsp;" + list;
    };
    // Sites and mail addresses are data: escaped for the attribute and for
    // the text, so that they can neither end the attribute nor add markup.
    auto address = [](const std::u16string& raw, bool mail) {
        if (raw.empty()) return std::u16string();
        const std::u16string value = EscapeAttribute(raw);
        return u"<nobr><img align=\"middle\" src=\"" +
               std::u16string(mail ? u"norv:email" : u"norv:www") +
               u"\">&nbsp;<a style=\"color:#0066cc\" href=\"" +
               std::u16string(mail ? u"norv_ml:" : u"norv_wb:") + value + u"\">" + value +
               u"</a></nobr>";
    };
    for (uint32_t row : branches) {
        OrgBranchRecord b = s.reader->ReadBranch(row);
        // The organisation may have branches elsewhere; those are left out. A branch with building
        // 0 is skipped even if 0 was asked for.
        if (static_cast<int32_t>(b.building) != building || b.building == 0) continue;
        // The organisation's rubrics come first and are repeated for each branch, followed by the
        // branch's own: "A" and "B" give "A, B", and if either is empty the other stands without a
        // comma.
        std::u16string rubrics = FormatRubricLinks(org_rubrics);
        const std::u16string own = FormatRubricLinks(b.rubrics);
        if (!rubrics.empty() && !own.empty())
            rubrics += u", " + own;
        else if (rubrics.empty())
            rubrics = own;
        line(rubrics);
        line(phones(b, false));
        line(phones(b, true));
        line(address(b.web, false));
        line(address(b.mail, true));
    }
    out += u"</div></div>";
    return out;
}

// Remembers one pending fill and the answer for one building, so a new fill replaces what the
// previous one left for the idle pass.
class OrgCalloutController : public com_object<OrgCalloutController, NorvCore::IMapInfoController> {
public:
    // A private interface id by which RunOrgCalloutIdle gets from the interface pointer back to
    // this class; another implementation of IMapInfoController would not answer to it.
    static constexpr IID kSelf = make_guid("{9B3E51C7-2A84-4F6D-B1E9-5C07D2A3F816}");
    bool query_extra(REFIID riid, void** out) {
        if (riid != kSelf) return false;
        *out = this;  // with the reference of QueryInterface
        return true;
    }
    explicit OrgCalloutController(std::weak_ptr<OrgDirectoryState> state) : state_(std::move(state)) {
        if (auto s = state_.lock())
            if (s->context) loop_ = s->context->GetMessageLoop();
        // Lets the destructor find out whether the loop still exists without touching the raw
        // pointer.
        if (loop_) loop_life_ = loop_->life();
        // The handler captures a bare this, so it has to be removed before the object goes; the
        // destructor does that. Without a loop no handler is registered, and the pass has to be
        // run through RunOrgCalloutIdle.
        if (loop_)
            idle_id_ = loop_->add_idle_handler([this](long) {
                OnIdle();
                return false;
            });
    }
    ~OrgCalloutController() override {
        // A plug-in may keep the directory, and so this controller, past
        // the window and its loop.
        if (loop_ && !loop_life_.expired()) loop_->remove_idle_handler(idle_id_);
    }

    HRESULT Check(NorvCore::IFeature* feature, VARIANT_BOOL* out) override {
        if (!out) return E_POINTER;
        *out = VARIANT_FALSE;
        if (!feature) return E_INVALIDARG;
        // Exceptions must not cross the COM boundary, so each interface method turns them into
        // E_FAIL. The output has already been given a defined value by then.
        try {
            *out = Applies(feature) ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT get_Title(BSTR* out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        try {
            *out = bstr(unicore::load_resource_string(223)).Detach();
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT Fill(NorvCore::IFeature* feature, NorvCore::ICalloutTab* tab) override {
        if (!feature || !tab) return E_INVALIDARG;
        try {
            return DoFill(feature, tab);
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT OnTabAction(NorvCore::ICalloutTab* tab, BSTR action) override {
        if (!tab || !action) return E_INVALIDARG;
        try {
            return DoAction(tab, text_of(action));
        } catch (...) {
            return E_FAIL;
        }
    }

    // The first idle pass after a fill.
    void OnIdle() {
        // Both are set by a successful fill and cleared at the end of the pass, so idle passes
        // without a new fill end here. A fill whose tab gave no callout is skipped too.
        if (!callout_ || !tab_) return;
        try {
            NorvCore::ICalloutTabPtr active;
            const bool ours = SUCCEEDED(callout_->get_ActiveTab(&active)) && active &&
                              same_object(active.GetInterfacePtr(), tab_.GetInterfacePtr());
            std::shared_ptr<OrgDirectoryState> s = state_.lock();
            // With the tab in front, the card of the expanded organisation is shown and the found
            // ones are counted as opened. Otherwise the row the fill had expanded is folded again,
            // so that clicking it later expands it and shows its card. A failing get_ActiveTab
            // counts as not being in front.
            if (ours) {
                if (expanded_ && s) ShowOrgCard(*s, expanded_);
                if (s && s->context && !found_.empty())
                    for (uint32_t id : found_ids_)
                        s->context->CountOrgUse(DirectoryCityContext::OrgUse::Opened, id);
            } else {
                tab_->put_Attribute(bstr(std::u16string(kExpImg) + key_).raw(), bstr(u"src").raw(),
                                    bstr(kCollapsed).raw());
                tab_->put_StyleAttribute(bstr(std::u16string(kExpBlock) + key_).raw(),
                                         bstr(u"display").raw(), bstr(u"none").raw());
            }
        } catch (...) {
            // The pass ends all the same.
        }
        // Done after an exception too, so that a fill is handled at most once and the references
        // to the callout and tab are let go.
        callout_ = nullptr;
        tab_ = nullptr;
        expanded_ = 0;
        found_.clear();
        found_ids_.clear();
    }

private:
    // Interface pointers of one COM object may differ from each other; only the IUnknown obtained
    // by QueryInterface identifies the object, which is why both are converted first.
    static bool same_object(IUnknown* a, IUnknown* b) {
        _com_ptr_t<IUnknown> x(a), y(b);
        return x.GetInterfacePtr() == y.GetInterfacePtr();
    }

    // Whether the tab applies to the feature: a building whose first
    // address element belongs to the directory.  The answer is kept for
    // the building.
    bool Applies(NorvCore::IFeature* feature) {
        NorvCore::IDataRowPtr row(feature);
        if (!row) return false;
        BSTR type = nullptr;
        if (FAILED(row->get_Type(&type))) return false;
        // The false makes _bstr_t take over the returned string rather than copy it, so it is
        // freed here.
        const bool building = text_of(_bstr_t(type, false).raw()) == u"norv_map_building";
        if (!building) return false;
        int32_t index = 0;
        if (FAILED(row->get_Index(&index))) return false;
        // Keyed by the building's index alone. The flag is needed because building_ starts at 0,
        // which would otherwise match a building with index 0 before any check.
        if (checked_ && index == building_) return applies_;
        building_ = index;
        checked_ = true;
        // The cache is already marked as filled at this point, so each early return below is
        // remembered as "does not apply" until another building is asked about.
        applies_ = false;
        std::shared_ptr<OrgDirectoryState> s = state_.lock();
        base_file* file = s ? s->file : nullptr;
        if (!file) return false;
        const auto* addresses = file->tables().get<NorvData::idx_map_to_addrelem>();
        if (!addresses) return false;
        std::unique_ptr<std::vector<uint32_t>> list = addresses->find_all(static_cast<uint32_t>(index));
        if (!list || list->empty()) return false;
        const auto* elements = file->tables().get<NorvData::tbl_address_elem>();
        // The first address element alone decides, even if the building has several.
        applies_ = elements && elements->is_in_directory(list->front());
        return applies_;
    }

    HRESULT DoFill(NorvCore::IFeature* feature, NorvCore::ICalloutTab* tab) {
        // Besides checking, this sets building_, which is read below as the building to list.
        if (!Applies(feature)) return E_FAIL;
        std::shared_ptr<OrgDirectoryState> s = state_.lock();
        base_file* file = s ? s->file : nullptr;
        if (!file) return E_FAIL;
        const auto* by_map = file->tables().get<NorvData::idx_map_to_org>();
        if (!by_map) return E_FAIL;
        const int32_t b = building_;
        ListBuilder list;
        list.building = b;
        std::u16string html =
            u"<table width=\"100%\" height=\"100%\"><tr><td>"
            u"<div style=\"width:100%; height:100%; overflow: auto; color:#323232;\">";

        // The found section: the organisations of the marked branches, in
        // the order of the branch ids.
        std::vector<uint32_t> found;
        const std::vector<uint32_t> branches = s->GetBranchesInBuilding(b);
        if (!branches.empty()) {
            const auto* fil = file->tables().get<NorvData::tbl_fil>();
            if (!fil) return E_FAIL;
            uint32_t last = 0;
            for (uint32_t branch : branches) {
                const uint32_t org = fil->org_of(branch);
                // Skips branches without an organisation and runs of branches of the same one:
                // organisations 5, 5, 7 lead to two Add calls. Repeats further apart are caught by
                // the set in ListBuilder.
                if (org == 0 || org == last) continue;
                last = org;
                list.Add(*s, org, true);
                found.push_back(org);
            }
            if (list.row_count) {
                html += u"<div style=\"color:#999999\">" + unicore::load_resource_string(317) +
                        u" (" + number(uint64_t(list.row_count)) + u")</div>" +
                        std::u16string(kTable) + list.rows + u"</table>";
                // Resets the rows and their count for the building section, while listed and first
                // carry over. If 5 and 7 were found and the building holds 5, 7 and 9, the next
                // section shows one row and the footer says 3.
                list.found_written = true;
                list.row_count = 0;
                list.rows.clear();
            }
        }

        // The building section: every organisation of the building.
        if (std::unique_ptr<std::vector<uint32_t>> orgs = by_map->find_all(static_cast<uint32_t>(b)))
            for (uint32_t org : *orgs)
                if (org != 0) list.Add(*s, org, false);
        if (list.row_count) {
            const bool after_found = list.found_written;
            if (after_found) html += kSeparator;
            // Below a found section the rest starts folded under its own caption; when it is the
            // sole section it starts open.
            const std::u16string caption = unicore::load_resource_string(after_found ? 320 : 324);
            const std::u16string icon(after_found ? kCollapsed : kExpanded);
            html += std::u16string(kTable) + u"<tr><td align=\"center\" width=\"" +
                    std::u16string(kIconColumn) + u"\"><a href=\"" + std::u16string(kExpData) +
                    std::u16string(kOthers) + u"\"><img border=0 id=\"" + std::u16string(kExpImg) +
                    std::u16string(kOthers) + u"\" src=\"" + icon +
                    u"\"></a></td><td><div style=\"color:#999999\">" + caption + u" (" +
                    number(uint64_t(list.row_count)) + u")</div></td></tr></table>";
            // The display value has to agree with the icon chosen above, because a click judges
            // the state by the icon and would otherwise need a second click to take effect.
            html += u"<div id=\"" + std::u16string(kExpBlock) + std::u16string(kOthers) +
                    u"\" style=\"display:" + (after_found ? u"none" : u"block") +
                    u"; margin-left:" + std::u16string(kIconColumn) + u";\">" +
                    std::u16string(kTable) + list.rows + u"</table></div>";
        }
        // Nothing to list is a failure, reported before the tab is changed.
        if (list.listed.empty()) return E_FAIL;

        html += u"</div></td></tr><tr height=\"1px\" style=\"color:#0066cc;\"><td width=\"100%\">" +
                std::u16string(kSeparator) + u"<a style=\"color:#0066cc;\" href=\"norv_addrshowall:" +
                number(b) + u"\">" + unicore::load_resource_string(321) + u"</a> (" +
                number(uint64_t(list.listed.size())) + u")</td></tr></table>";

        if (s->images) tab->putref_Images(s->images);
        HRESULT hr = tab->put_Text(bstr(html).raw());
        if (FAILED(hr)) return hr;

        // Found rows are added first, so when a found section exists this is the key of its top
        // row. Without one the key names the building section's first row, which stays folded.
        key_ = number(b) + u":" + number(uint64_t(list.first));
        expanded_ = 0;
        if (list.found_written) {
            // Same steps as a click on the row, but without the card: that is left to the idle
            // pass, through expanded_.
            FillOrgDetails(*s, tab, b, list.first);
            tab->put_Attribute(bstr(std::u16string(kExpImg) + key_).raw(), bstr(u"src").raw(),
                               bstr(kExpanded).raw());
            expanded_ = list.first;
        }
        // The result is not checked: if the call yields no callout the pointer stays null and the
        // idle pass does nothing.
        NorvCore::ICalloutPtr callout;
        tab->get_Callout(&callout);
        callout_ = callout;
        tab_ = tab;
        found_ = std::move(found);
        found_ids_.clear();
        // Collects the ids from the organisation records, since CountOrgUse is given those and not
        // the numbers used in the list. Organisations whose record can't be read are left out of
        // the count.
        if (s->reader)
            for (uint32_t org : found_)
                if (auto info = s->reader->ListOrg(org))
                    if (auto rec = s->reader->ReadOrg(*info)) found_ids_.push_back(rec->id);
        return S_OK;
    }

    static void FillOrgDetails(OrgDirectoryState& s, NorvCore::ICalloutTab* tab, int32_t b,
                               uint32_t org) {
        // A tab that lacks the private interface keeps its empty block; the row can still be
        // unfolded.
        NorvHidden::ICalloutTabPrivPtr priv(tab);
        if (!priv) return;
        const std::u16string id =
            std::u16string(kExpBlock) + number(b) + u":" + number(uint64_t(org));
        priv->SetElementHTML(bstr(id).raw(), 3, bstr(OrgDetailsHTML(s, b, org)).raw());
    }

    // Handles two kinds of link. Those without the expand prefix go to DispatchCardLink, and
    // S_FALSE reports that the link wasn't handled or the directory is gone. Expand links flip the
    // row named after the prefix and return S_OK.
    HRESULT DoAction(NorvCore::ICalloutTab* tab, const std::u16string& action) {
        std::shared_ptr<OrgDirectoryState> s = state_.lock();
        if (action.compare(0, kExpData.size(), kExpData) != 0) {
            if (!s) return S_FALSE;
            return DispatchCardLink(*s, action) ? S_OK : S_FALSE;
        }
        const std::u16string arg = action.substr(kExpData.size());
        const size_t colon = arg.find(u':');
        const bool has_colon = colon != std::u16string::npos;
        BSTR filled = nullptr;
        tab->get_Attribute(bstr(std::u16string(kExpBlock) + arg).raw(),
                           bstr(u"norv_expand_data_exists").raw(), &filled);
        // Details survive folding, so opening a row again reuses them. The building section's key
        // has no attribute either, but the colon test keeps it from being filled.
        const bool has_details = !text_of(_bstr_t(filled, false).raw()).empty();
        if (!has_details && has_colon && s) {
            auto b = parse_number(std::u16string_view(arg).substr(0, colon));
            auto o = parse_number(std::u16string_view(arg).substr(colon + 1));
            if (b && o) FillOrgDetails(*s, tab, static_cast<int32_t>(*b), *o);
        }
        // The state is read from the document rather than from a member, so it also reflects what
        // DoFill and OnIdle have changed.
        BSTR src = nullptr;
        tab->get_Attribute(bstr(std::u16string(kExpImg) + arg).raw(), bstr(u"src").raw(), &src);
        const bool expanded = text_of(_bstr_t(src, false).raw()) == kExpanded;
        const _bstr_t img(std::u16string(kExpImg) + arg), block(std::u16string(kExpBlock) + arg);
        if (!expanded) {
            tab->put_Attribute(img.raw(), bstr(u"src").raw(), bstr(kExpanded).raw());
            tab->put_StyleAttribute(block.raw(), bstr(u"display").raw(), bstr(u"block").raw());
            // Comes after the block is displayed, since a hidden block has no place to scroll to.
            tab->EnsureVisible(block.raw());
            // The organisation's card in the directory ("othrs" has none).
            auto org = parse_number(has_colon ? std::u16string_view(arg).substr(colon + 1)
                                              : std::u16string_view(arg));
            // A key of "12:5" shows the card of organisation 5; text that isn't a number, and 0,
            // show none. Folding a row leaves the card as it is.
            if (org && *org && s) ShowOrgCard(*s, *org);
        } else {
            tab->put_Attribute(img.raw(), bstr(u"src").raw(), bstr(kCollapsed).raw());
            tab->put_StyleAttribute(block.raw(), bstr(u"display").raw(), bstr(u"none").raw());
        }
        return S_OK;
    }

    std::weak_ptr<OrgDirectoryState> state_;
    message_pump* loop_ = nullptr;
    std::weak_ptr<const void> loop_life_;
    int idle_id_ = 0;
    // The building of the last check and its answer.
    int32_t building_ = 0;
    bool checked_ = false, applies_ = false;
    // What the next idle pass looks at.
    NorvCore::ICalloutPtr callout_;
    NorvCore::ICalloutTabPtr tab_;
    // Organisation whose card the idle pass should show, 0 for none.
    uint32_t expanded_ = 0;
    std::u16string key_;
    // Parallel views of the found section: the numbers used in the list, and the ids from the
    // records for counting.
    std::vector<uint32_t> found_, found_ids_;
};

}  // namespace

NorvCore::IMapInfoController* MakeOrgCalloutController(std::weak_ptr<OrgDirectoryState> state) {
    return OrgCalloutController::create<NorvCore::IMapInfoController>(std::move(state));
}

// Runs the pending idle work at once, for callers that can't wait for the loop. Null or a
// controller of another class is ignored, and the reference from QueryInterface keeps the object
// alive until the pass is over.
void RunOrgCalloutIdle(NorvCore::IMapInfoController* controller) {
    void* self = nullptr;
    if (!controller || FAILED(controller->QueryInterface(OrgCalloutController::kSelf, &self)) ||
        !self)
        return;
    auto* c = static_cast<OrgCalloutController*>(self);
    c->OnIdle();
    c->Release();
}

}  // namespace NorvDirectory
