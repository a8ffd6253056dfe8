/*
 * Turns the text typed in the search fields into suggestion lists, search criteria and the wording
 * of the search. An edit marks a field's list stale, and the next idle pass refills and shows it;
 * code that needs an id sooner calls EnsureFresh. Street and house find their ids by matching the
 * text against that list, and the house list depends on the street's id, so the two fields hold
 * pointers to each other. Name, phone and site put the text itself into the criteria. Text changes
 * are passed on to a control's clones, so the copies show the same text.
 */
#include "search/search_fields.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "data/address_lookup.h"
#include "data/rubric_tables.h"
#include "data/tbl_address_elem.h"
#include "data/tbl_org.h"
#include "data/tbl_street.h"
#include "directory/criteria_keys.h"
#include "platform/com/bstr_t.h"
#include "platform/com/variant_t.h"
#include "platform/toolkit/command_bar.h"
#include "platform/toolkit/command_bars.h"
#include "platform/toolkit/edit_window.h"
#include "platform/win32/input.h"
#include "platform/win32/message_pump.h"
#include "platform/win32/window_constants.h"
#include "search/main_search_group.h"
#include "search/search_group.h"
#include "storage/base_file.h"
#include "ui/ribbon/clone_controller.h"
#include "util/markup.h"
#include "util/resource_string.h"
#include "util/text.h"

namespace NorvSearch {

namespace Key = NorvUtil::CriterionKey;

namespace {

// A null file and a table that cannot be fetched both come out as null, so callers need a single
// test.
template <class T>
T* table(NorvData::base_file* file) {
    if (!file) return nullptr;
    try {
        return file->tables().get<T>();
    } catch (const std::exception&) {
        return nullptr;
    }
}

void put(NorvCore::ICriteriaSet* set, const char16_t* key, const _variant_t& value) {
    // The named _bstr_t owns the key string until put_Criterion has returned.
    _bstr_t name(key);
    set->put_Criterion(name.raw(), value);
}

// For descriptions, which are markup; captions take the text as it is.
std::u16string escaped(const std::u16string& s) {
    return unicore::html_escape(s);
}

}  // namespace

bool StartsWithNoCase(const std::u16string& text, const std::u16string& prefix) {
    // A text shorter than the prefix cannot match, and ruling it out first keeps the comparison
    // within the text.
    if (prefix.size() > text.size()) return false;
    return unicore::text_compare_n(std::u16string_view(text), std::u16string_view(prefix),
                                   prefix.size()) == 0;
}

// ---- the common base -------------------------------------------------------------------

SearchComboBox::SearchComboBox() {
    // The lambdas call virtual methods long after construction, so the overrides of the derived
    // field run.
    on_change = [this](CXTPControlEdit&) { OnEditChanged(); };
    on_select = [this](CXTPControlComboBox&) { OnChoose(); };
}

void SearchComboBox::Setup(const SearchFieldSetup& setup) {
    group_ = setup.group;
    SetManualUpdate(true);
    SetWidth(setup.width);
    std::u16string caption = unicore::load_resource_string(setup.caption);
    SetCaption(caption);
    SetTooltip(caption);
    // A zero resource id means that the field has no description, or no hint.
    if (setup.description) SetDescription(unicore::load_resource_string(setup.description));
    hint_ = setup.hint ? unicore::load_resource_string(setup.hint) : std::u16string();
    SetStyle(XTPButtonStyle::xtpButtonIcon);  // the group draws the caption
}

// Drops control characters, such as a pasted tab or line break, so "ab", tab, "c" reads as "abc".
// The edit text keeps them; matching and criteria use this cleaned form.
std::u16string SearchComboBox::GetText() const {
    std::u16string out;
    const std::u16string& s = GetEditText();
    out.reserve(s.size());
    for (char16_t c : s)
        if (c >= 0x20 && c != 0x7F) out += c;
    return out;
}

bool SearchComboBox::IsTextEmpty() {
    return GetText().empty();
}

void SearchComboBox::Clear() {
    SetEditText(u"");
    close_drop_down();
    RedrawParent();
    SyncClones();
}

void SearchComboBox::TakeTextFrom(const SearchComboBox& source) {
    RedrawParent();
    // The clone list may contain the sender itself, which is repainted but keeps its own text.
    if (&source != this) SetEditText(source.GetEditText());
}

void SearchComboBox::SyncClones() {
    auto* cc = dynamic_cast<IRibbonControlCloneController*>(static_cast<CXTPControl*>(this));
    // A control that is no clone controller, or has no clone list yet, has nothing to pass on.
    if (!cc || !cc->GetClones()) return;
    // Over a copy of the list: a member may go while the text is set.
    IRibbonControlCloneController::clone_list members = *cc->GetClones();
    for (CXTPControl* c : members)
        if (auto* f = dynamic_cast<SearchComboBox*>(c)) f->TakeTextFrom(*this);
}

void SearchComboBox::OnExecute() {
    close_drop_down();
    if (group_) group_->StartSearch();
}

void SearchComboBox::OnChoose() {
    close_drop_down();
}

void SearchComboBox::OnEditChanged() {
    SyncClones();
}

void SearchComboBox::CopyFrom(const CXTPControl& src) {
    CXTPControlComboBox::CopyFrom(src);
    if (auto* s = dynamic_cast<const SearchComboBox*>(&src)) {
        // The copy shares the group pointer, so it can start searches and reach the city data like
        // its source.
        group_ = s->group_;
        hint_ = s->hint_;
    }
}

void SearchComboBox::close_drop_down() {
    if (!IsDroppedDown()) return;
    if (CXTPCommandBars* bars = GetCommandBars()) bars->ClosePopupsOfControl(this);
}

// Looked up at each call and not stored, so a change of the window's city data is seen at once. A
// missing group, context or file gives null.
NorvData::base_file* SearchComboBox::base_file() const {
    SearchContext* context = group_ ? group_->GetSearchContext() : nullptr;
    return context ? context->GetBaseFile() : nullptr;
}

// ---- fields with suggestions --------------------------------------------------------------

SearchComboSubStrBase::SearchComboSubStrBase() = default;

SearchComboSubStrBase::~SearchComboSubStrBase() {
    // The handler captured this, so it must leave the loop before the field is gone.
    if (loop_ && idle_id_) loop_->remove_idle_handler(idle_id_);
}

void SearchComboSubStrBase::Setup(const SearchFieldSetup& setup) {
    SearchComboBox::Setup(setup);
    text_changed_ = false;
    SearchContext* context = group_ ? group_->GetSearchContext() : nullptr;
    // An idle_id_ of 0 means that no handler is registered, so a repeated Setup does not add a
    // second one. The loop is stored with the id because the destructor removes the handler from
    // that same loop.
    if (!idle_id_ && context && (loop_ = context->GetMessageLoop()))
        idle_id_ = loop_->add_idle_handler([this](long) { return OnIdle(); });
}

bool SearchComboSubStrBase::HasFocus() const {
    return GetEditWindow() && GetEditWindow()->HasFocus();
}

// Gives an id only when the text equals an entry as a whole, ignoring case: equal length plus a
// matching prefix. With "Ленина" listed, "ленина" finds its id and "лен" gives 0. It reads all_ as
// it stands, so the list must be fresh; EnsureFresh comes first where the text may have changed.
uint32_t SearchComboSubStrBase::GetSelectedItem() const {
    std::u16string t = GetText();
    if (t.empty()) return 0;
    for (const Entry& e : all_)
        if (e.text.size() == t.size() && StartsWithNoCase(e.text, t)) return e.data;
    return 0;
}

void SearchComboSubStrBase::Clear() {
    SearchComboBox::Clear();
    text_changed_ = stale_ = true;
}

void SearchComboSubStrBase::OnEditChanged() {
    SearchComboBox::OnEditChanged();
    // The two flags have different jobs: stale_ says that all_ no longer belongs to the text, and
    // text_changed_ asks the next idle pass to show a list.
    text_changed_ = stale_ = true;
}

void SearchComboSubStrBase::OnChoose() {
    // The "..." row chooses nothing.
    if (GetCurSel() == static_cast<int>(kShownSuggestions)) {
        // Puts back the text the list was built for, in place of the row's dots.
        SetEditText(typed_);
        return;
    }
    SearchComboBox::OnChoose();
}

void SearchComboSubStrBase::EnsureFresh() {
    if (!stale_) return;
    // Cleared before the fill, so a fill that fails is not repeated at each call but waits until
    // the list is marked stale again.
    stale_ = false;
    all_.clear();
    // Remembers which text the list belongs to; OnIdle compares against it, and the "..." row
    // restores it.
    typed_ = GetText();
    try {
        FillSuggestions();
    } catch (const std::exception&) {
        // A field that cannot list (a missing table, a missing link) shows
        // an empty list.
        all_.clear();
    }
}

bool SearchComboSubStrBase::OnIdle() {
    if (text_changed_) {
        // However many edits came since the last pass, the flag makes them cost one refill.
        text_changed_ = false;
        // What a search or the other field of the pair filled since the
        // change is still the list of this text.
        if (!stale_ && typed_ == GetText()) {
            ShowSuggestions();
        } else {
            RefreshSuggestions();
        }
    }
    return false;
}

// Opening the drop-down can move the focus by itself; dropping_ is set around those calls so that
// OnLeave does not run for them.
void SearchComboSubStrBase::OnFocusChanged(bool focused) {
    SearchComboBox::OnFocusChanged(focused);
    // The keyboard going to the field's own list is not leaving the field.
    if (focused || !group_ || dropping_) return;
    if (CXTPPopupBar* list = GetListBar())
        if (GetFocus() == list->GetSafeHwnd()) return;
    OnLeave();
}

bool SearchComboSubStrBase::OnEditKey(UINT vk) {
    bool move = vk == VK_UP || vk == VK_DOWN || vk == VK_PRIOR || vk == VK_NEXT;
    CXTPPopupBar* list = GetListBar();
    if (move && list) {
        // Page Up and Page Down are played as ten single steps of the arrow key.
        int steps = vk == VK_PRIOR || vk == VK_NEXT ? 10 : 1;
        UINT key = vk == VK_UP || vk == VK_PRIOR ? VK_UP : VK_DOWN;
        for (int i = 0; i < steps; ++i) list->OnKeyDown(key);
        if (CXTPControl* item = list->GetSelected()) {
            // List items are numbered from 1, so item 1 is all_[0]. The index equal to
            // kShownSuggestions is the "..." row, which has no entry behind it and shows the typed
            // text again.
            int index = item->GetID() - 1;
            if (index == static_cast<int>(kShownSuggestions)) {
                SetEditText(typed_);
            } else if (index >= 0 && static_cast<size_t>(index) < all_.size()) {
                SetCurSel(index);
                SetEditText(all_[static_cast<size_t>(index)].text);
            }
        }
        return true;
    }
    // Down gets this far only while the list is closed. After the list opens, SetFocused returns
    // the keyboard to the field so that typing can go on.
    if ((vk == VK_DOWN || vk == VK_F4) && GetCount() > 0) {
        dropping_ = true;
        bool open = DropDown();
        dropping_ = false;
        if (open) SetFocused(true);
        return true;
    }
    return SearchComboBox::OnEditKey(vk);
}

void SearchComboSubStrBase::RefreshSuggestions() {
    // Forces a new query even when the list counts as fresh.
    stale_ = true;
    EnsureFresh();
    ShowSuggestions();
}

void SearchComboSubStrBase::ShowSuggestions() {
    close_drop_down();
    ResetContent();
    size_t shown = std::min(all_.size(), kShownSuggestions);
    for (size_t i = 0; i < shown; ++i) AddString(DisplayText(all_[i]));
    // Entries take rows 0 to kShownSuggestions - 1, so the extra row lands exactly on index
    // kShownSuggestions, the value that OnChoose and OnEditKey test for. A list that just fits
    // gets no such row.
    if (all_.size() > kShownSuggestions) AddString(kMore);
    // The list opens under the field, which keeps the keyboard: typing goes
    // on in the field, the arrow keys move through the list.
    if (ShouldShowSuggestions()) {
        // Taken before DropDown, which may move the focus; a field that did not have the keyboard
        // is not given it.
        bool focused = HasFocus();
        dropping_ = true;
        bool open = DropDown();
        dropping_ = false;
        if (open && focused) SetFocused(true);
    }
}

bool SearchComboSubStrBase::ShouldShowSuggestions() {
    return HasFocus() && !all_.empty();
}

// Replaces partial text by the first entry that begins with it, or else by the first entry of the
// list. With "Малая Ленина" and "Ленина" listed, "лен" becomes "Ленина". If the list is empty, the
// field is emptied.
void SearchComboSubStrBase::CompleteFromSuggestions() {
    EnsureFresh();
    std::u16string t = GetText();
    if (t.empty()) return;
    std::u16string completed;
    for (const Entry& e : all_)
        if (StartsWithNoCase(e.text, t)) {
            completed = e.text;
            break;
        }
    if (completed.empty() && !all_.empty()) completed = all_.front().text;
    // The comparison is exact, so a difference in case alone is also rewritten to the table's
    // spelling. OnEditChanged then marks the list stale, updates the clones and, in the street
    // field, clears the house.
    if (completed != t) {
        SetEditText(completed);
        OnEditChanged();
    }
}

// ---- organisation name ----------------------------------------------------------------------

void MainSearchOrgname::FillSuggestions() {
    std::u16string t = GetText();
    if (t.size() < kMinLength) return;
    auto* orgs = table<NorvData::tbl_org>(base_file());
    if (!orgs) return;
    // Names are only shown, so the list stops where the drop-down does.
    orgs->search_by_name(
        [this](uint32_t, const std::u16string& name) {
            // Names carry id 0 because this field searches by its text and needs no id.
            add(name, 0);
            // The scan goes on until one name more than can be shown is held, and that surplus
            // name is what brings up the "..." row. With a limit of 10 it would stop at the
            // eleventh.
            return all_.size() <= kShownSuggestions;
        },
        t);
}

bool MainSearchOrgname::FillCriteriaSet(NorvCore::ICriteriaSet* set) {
    std::u16string t = GetText();
    if (t.empty()) return false;
    put(set, Key::name, _variant_t(_bstr_t(t.c_str())));
    return true;
}

std::u16string MainSearchOrgname::GetSearchCaption() {
    return FillPlaceholder(348, u"{name}", GetText());
}

std::u16string MainSearchOrgname::GetSearchDescription() {
    return FillPlaceholder(551, u"{name}", escaped(GetText()));
}

void MainSearchOrgname::OnChoose() {
    SearchComboSubStrBase::OnChoose();
    // The "..." row has only restored the typed text, so it must not start a search.
    if (GetCurSel() != static_cast<int>(kShownSuggestions) && group_) group_->StartSearch();
}

std::unique_ptr<CXTPControl> MainSearchOrgname::CreateCopy() const {
    return std::make_unique<MainSearchOrgname>();
}

// ---- street ---------------------------------------------------------------------------------

void MainSearchStreet::FillSuggestions() {
    std::u16string t = GetText();
    if (t.size() < kMinLength) return;
    auto* streets = table<NorvData::tbl_street>(base_file());
    if (!streets) return;
    // Collects every match, not just the rows shown, because GetSelectedItem must also find the id
    // of a street beyond the visible part of the list.
    streets->search_all(
        [this](const NorvData::tbl_street::street_full_name& s) {
            add(s.text(), s.street_id);
            return true;
        },
        t, NorvData::tbl_street::any_city);
}

bool MainSearchStreet::IsTextEmpty() {
    if (GetText().empty()) return true;
    // Once the house field resolves to an address, the street counts as empty, since the address
    // already implies it. The house list is refreshed first because its id comes from that list.
    if (house_) {
        house_->EnsureFresh();
        if (house_->GetSelectedItem() != 0) return true;
    }
    return false;
}

bool MainSearchStreet::FillCriteriaSet(NorvCore::ICriteriaSet* set) {
    // A search may start before the idle pass has run, so the list is brought up to the current
    // text first. Text that names no street in full adds no criterion.
    EnsureFresh();
    uint32_t street = GetSelectedItem();
    if (!street) return false;
    put(set, Key::street_idx, _variant_t(static_cast<int32_t>(street), VT_INT));
    return true;
}

// Works from the current list without refreshing it, so FillCriteriaSet or another EnsureFresh has
// to come first. No selected street or no table gives an empty name, and then caption and
// description are empty too.
std::u16string MainSearchStreet::GetFullStreetName() const {
    uint32_t street = GetSelectedItem();
    auto* streets = street ? table<NorvData::tbl_street>(base_file()) : nullptr;
    if (!streets) return {};
    return streets->new_query_street_name()->read(street).text();
}

std::u16string MainSearchStreet::GetSearchCaption() {
    std::u16string name = GetFullStreetName();
    return name.empty() ? name : FillPlaceholder(347, u"{name}", name);
}

std::u16string MainSearchStreet::GetSearchDescription() {
    std::u16string name = GetFullStreetName();
    return name.empty() ? name : FillPlaceholder(553, u"{name}", escaped(name));
}

void MainSearchStreet::OnEditChanged() {
    SearchComboSubStrBase::OnEditChanged();
    // House ids belong to one street, so a changed street empties the house field and makes its
    // list stale.
    if (house_) house_->Clear();
}

void MainSearchStreet::OnChoose() {
    if (GetCurSel() == static_cast<int>(kShownSuggestions)) {
        SearchComboSubStrBase::OnChoose();
        return;
    }
    // Choosing a street does not search: it empties the house, closes the list and shows the
    // street on the map. In a group of another type the map step is skipped.
    if (house_) house_->Clear();
    close_drop_down();
    if (auto* main = dynamic_cast<NorvMainSearchRibbonGroup*>(group_))
        main->ShowStreetOnMap(GetSelectedItem());
}

void MainSearchStreet::CopyFrom(const CXTPControl& src) {
    SearchComboSubStrBase::CopyFrom(src);
    // The copy points to the same house field as its source.
    if (auto* s = dynamic_cast<const MainSearchStreet*>(&src)) house_ = s->house_;
}

std::unique_ptr<CXTPControl> MainSearchStreet::CreateCopy() const {
    return std::make_unique<MainSearchStreet>();
}

// ---- house ----------------------------------------------------------------------------------

void MainSearchBuilding::FillSuggestions() {
    // Both exceptions end in EnsureFresh, which turns them into an empty list.
    if (!street_)
        throw std::runtime_error(
            "Внутренняя ошибка - в панели поиска дома не задан указатель на панель поиска улицы");
    auto* houses = table<NorvData::tbl_address_elem>(base_file());
    if (!houses) throw std::runtime_error("Не могу получить таблицу домов");
    // The street may have been edited since its last idle pass, and an old list would give the
    // wrong id or none.
    street_->EnsureFresh();
    uint32_t street = street_->GetSelectedItem();
    if (!street) return;
    // Unlike name and street, the house has no minimum length, so the table is asked even for
    // empty text.
    houses->search_all(
        [this](uint32_t id, const std::u16string& number) {
            add(number, id);
            return true;
        },
        street, GetText());
}

bool MainSearchBuilding::FillCriteriaSet(NorvCore::ICriteriaSet* set) {
    // Refreshing the house list also refreshes the street's, so both texts are resolved before the
    // id is read.
    EnsureFresh();
    uint32_t house = GetSelectedItem();
    if (!house) return false;
    put(set, Key::address_idx, _variant_t(static_cast<int32_t>(house), VT_INT));
    return true;
}

std::u16string MainSearchBuilding::GetAddressHtml() const {
    uint32_t house = GetSelectedItem();
    auto* houses = house ? table<NorvData::tbl_address_elem>(base_file()) : nullptr;
    if (!houses) return {};
    std::unique_ptr<NorvData::tbl_address_elem::address_full_name> record =
        houses->new_query_address()->read(house);
    return record ? NorvData::FormatAddressHtml(*record) : std::u16string();
}

std::u16string MainSearchBuilding::GetSearchCaption() {
    std::u16string html = GetAddressHtml();
    if (html.empty()) return html;
    // Done before unescaping, which would otherwise turn the entity into a no-break space.
    // "ул.&nbsp;Ленина" becomes "ул. Ленина" with an ordinary space.
    unicore::replace_all(html, u"&nbsp;", u" ");
    return FillPlaceholder(346, u"{addr}", unicore::html_unescape(html));
}

std::u16string MainSearchBuilding::GetSearchDescription() {
    std::u16string html = GetAddressHtml();
    if (html.empty()) return html;
    // XML does not define the nbsp entity, so it has to go. The rest is already HTML and is not
    // escaped a second time.
    unicore::replace_all(html, u"&nbsp;", u" ");
    return FillPlaceholder(550, u"{addr}", html);
}

void MainSearchBuilding::OnChoose() {
    SearchComboSubStrBase::OnChoose();
    // A chosen house completes the address, so the search starts at once, except from the "..."
    // row.
    if (GetCurSel() != static_cast<int>(kShownSuggestions) && group_) group_->StartSearch();
}

void MainSearchBuilding::CopyFrom(const CXTPControl& src) {
    SearchComboSubStrBase::CopyFrom(src);
    if (auto* s = dynamic_cast<const MainSearchBuilding*>(&src)) street_ = s->street_;
}

std::unique_ptr<CXTPControl> MainSearchBuilding::CreateCopy() const {
    return std::make_unique<MainSearchBuilding>();
}

// ---- phone and site ---------------------------------------------------------------------------

void RememberingField::remember() {
    // Text that an existing item begins with is not added: with "123-45" remembered, "123" is
    // skipped, while "123-45-67" is added as a new item.
    std::u16string t = GetText();
    for (int i = 0; i < GetCount(); ++i)
        if (StartsWithNoCase(GetItemText(i), t)) return;
    AddString(t);
}

bool SearchPhone::FillCriteriaSet(NorvCore::ICriteriaSet* set) {
    std::u16string t = GetText();
    if (t.empty()) return false;
    put(set, Key::phone, _variant_t(_bstr_t(t.c_str())));
    // Only text that went into a search is remembered, not each edit.
    remember();
    return true;
}

std::u16string SearchPhone::GetSearchCaption() {
    return FillPlaceholder(350, u"{phone}", GetText());
}

std::u16string SearchPhone::GetSearchDescription() {
    return FillPlaceholder(554, u"{phone}", escaped(GetText()));
}

std::unique_ptr<CXTPControl> SearchPhone::CreateCopy() const {
    return std::make_unique<SearchPhone>();
}

bool MainSearchSite::FillCriteriaSet(NorvCore::ICriteriaSet* set) {
    std::u16string t = GetText();
    if (t.empty()) return false;
    // The site is searched as typed, with no list of suggestions behind it.
    put(set, Key::eaddr, _variant_t(_bstr_t(t.c_str())));
    remember();
    return true;
}

std::u16string MainSearchSite::GetSearchCaption() {
    return FillPlaceholder(351, u"{eaddr}", GetText());
}

std::u16string MainSearchSite::GetSearchDescription() {
    return FillPlaceholder(552, u"{eaddr}", escaped(GetText()));
}

std::unique_ptr<CXTPControl> MainSearchSite::CreateCopy() const {
    return std::make_unique<MainSearchSite>();
}

}  // namespace NorvSearch
