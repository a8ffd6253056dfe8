/*
 * Gathers the criteria of a group's search controls into one query and hands it to the directory
 * collection. BuildCommon comes first: it creates the private data and the Clear and Search
 * buttons, and before it most methods do nothing or return an empty value. StartSearch only posts
 * the private data as a delayed search; when that runs, DoSearch builds the query, passes it on
 * and calls OnAfterSearch. Copies of a group share the private data, but the search runs on the
 * group that created it. The external group builds its controls from COM objects and accepts only
 * those that offer ISearchGroupControl.
 */
#include "search/search_group.h"

#include "search/search_control_adapters.h"
#include "search/search_fields.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "directory/criteria_set.h"
#include "directory/query_description.h"
#include "platform/toolkit/command_bars.h"
#include "platform/win32/input.h"
#include "platform/win32/window_constants.h"
#include "ui/commands/command_id_pool.h"
#include "ui/ribbon/clone_controller.h"
#include "ui/ribbon/control_popup_wrapper.h"
#include "ui/ribbon/ribbon_context.h"
#include "util/resource_string.h"
#include "util/text.h"

namespace NorvSearch {

namespace {

std::u16string text(uint32_t id) {
    return unicore::load_resource_string(id);
}

// The picture of a search group: the icon of its id at natural size.
class StaticControlImage : public CXTPControlButton {
public:
    StaticControlImage() {
        SetStyle(XTPButtonStyle::xtpButtonIcon);
        SetManualUpdate(true);
    }
    // The handlers are empty so that a click on the picture does not act like a click on the
    // button it derives from.
    void OnLButtonDown(POINT) override {}
    void OnLButtonUp(POINT) override {}
    void OnExecute() override {}
    // The picture's own size, drawn at the control's top-left corner
    // unscaled (a 48-pixel group picture, not a 16-pixel button icon).
    SIZE GetSize(HDC dc, XTPBarPosition pos) override {
        if (const CXTPImageManagerIcon* icon = image())
            return SIZE{icon->GetWidth(), icon->GetHeight()};
        // Without a picture for the id, both the size and the drawing fall back to the ordinary
        // button's, so the two stay consistent.
        return CXTPControlButton::GetSize(dc, pos);
    }
    void Draw(HDC dc, XTPBarPosition pos) override {
        if (const CXTPImageManagerIcon* icon = image()) {
            icon->Draw(dc, GetRect().left, GetRect().top);
            return;
        }
        CXTPControlButton::Draw(dc, pos);
    }
    // An empty object is enough: the class has no fields of its own, and the picture is looked up
    // by the icon id.
    std::unique_ptr<CXTPControl> CreateCopy() const override {
        return std::make_unique<StaticControlImage>();
    }

private:
    // Looked up at every call instead of being kept, so a picture set later for the same id
    // appears at the next draw. The result is null while there are no command bars, no image
    // manager or no picture; callers must test it.
    const CXTPImageManagerIcon* image() {
        CXTPCommandBars* bars = GetCommandBars();
        CXTPImageManager* images = bars ? bars->GetImageManager() : nullptr;
        // The largest picture of the id.
        return images ? images->GetImage(GetIconId(), 1 << 16) : nullptr;
    }
};

}  // namespace

// Loads the resource text and puts the value where the placeholder stands. For example, a text
// "Street: %1" with placeholder "%1" and value "Lenina" gives "Street: Lenina".
std::u16string FillPlaceholder(uint32_t resource, const char16_t* placeholder,
                               const std::u16string& value) {
    std::u16string s = text(resource);
    unicore::replace_all(s, placeholder, value);
    return s;
}

// ---- buttons ---------------------------------------------------------------------------

EmbeddedToolBarButton::EmbeddedToolBarButton(std::function<void()> click,
                                             std::function<bool()> enabled,
                                             std::function<bool()> checked,
                                             const std::u16string& caption,
                                             const std::u16string& tip,
                                             const std::u16string& tip_disabled,
                                             XTPButtonStyle style)
    : click_(std::move(click)),
      enabled_fn_(std::move(enabled)),
      checked_fn_(std::move(checked)),
      tip_(tip),
      tip_disabled_(tip_disabled) {
    // With an empty caption neither the caption nor the tooltip title is set; the description is
    // set in any case.
    if (!caption.empty()) {
        SetCaption(caption);
        SetTooltip(caption);
    }
    SetDescription(tip_);
    SetStyle(style);
    SetManualUpdate(true);
}

// Writes the description at once, because OnUpdate rewrites it only when the enabled state changes
// and would otherwise leave the old tip showing.
void EmbeddedToolBarButton::SetTooltips(const std::u16string& tip,
                                        const std::u16string& tip_disabled) {
    tip_ = tip;
    tip_disabled_ = tip_disabled;
    SetDescription(last_enabled_ ? tip_ : tip_disabled_);
}

// Polls the two functions and touches the control only on a difference. A button without an
// enabled function counts as enabled, and one without a checked function as unchecked.
void EmbeddedToolBarButton::OnUpdate() {
    bool enabled = enabled_fn_ ? enabled_fn_() : true;
    if (enabled != last_enabled_) {
        last_enabled_ = enabled;
        SetDescription(enabled ? tip_ : tip_disabled_);
    }
    // Compared with the control's own state and not with last_enabled_, so a state changed from
    // elsewhere is corrected even when the function's answer is the same as last time.
    if (enabled != IsEnabled()) SetEnabled(enabled);
    bool checked = checked_fn_ ? checked_fn_() : false;
    if (checked != last_checked_ || checked != GetChecked()) {
        last_checked_ = checked;
        SetChecked(checked);
    }
}

void EmbeddedToolBarButton::OnExecute() {
    // Tests the state left by the last update; the enabled function is not asked again here.
    if (!IsEnabled()) return;
    if (click_) {
        std::function<void()> f = click_;  // the button may go with the click
        f();
    }
}

std::unique_ptr<CXTPControl> EmbeddedToolBarButton::CreateCopy() const {
    return std::make_unique<EmbeddedToolBarButton>();
}

// The remembered states are copied together with the tips, so the next OnUpdate of the copy
// compares against the state the source was in. A source of another type gives only the base part.
void EmbeddedToolBarButton::CopyFrom(const CXTPControl& src) {
    CXTPControlButton::CopyFrom(src);
    if (auto* s = dynamic_cast<const EmbeddedToolBarButton*>(&src)) {
        click_ = s->click_;
        enabled_fn_ = s->enabled_fn_;
        checked_fn_ = s->checked_fn_;
        tip_ = s->tip_;
        tip_disabled_ = s->tip_disabled_;
        last_enabled_ = s->last_enabled_;
        last_checked_ = s->last_checked_;
    }
}

// ---- the group's private data ------------------------------------------------------------

struct NorvSearchGroup::PrivData : NorvDirectory::DelayedSearch {
    // The three command ids are allocated once for the shared data, not once for each copy of the
    // group, so the same id finds the button in whichever copy is asked. The clear button starts
    // with one text for both states.
    PrivData(NorvSearchGroup* owner, SearchContext* context)
        : search_id(NorvUtil::AllocateCommandId()),
          clear_id(NorvUtil::AllocateCommandId()),
          picture_id(NorvUtil::AllocateCommandId()),
          owner(owner),
          context(context),
          search_tip(text(473)),
          search_tip_disabled(text(474)),
          clear_tip(text(472)),
          clear_tip_disabled(text(472)) {}
    // Runs when the last group sharing the data lets go of it; only then may the ids be given to
    // other commands.
    ~PrivData() override {
        NorvUtil::ReleaseCommandId(search_id);
        NorvUtil::ReleaseCommandId(clear_id);
        NorvUtil::ReleaseCommandId(picture_id);
    }
    // A copied object would release the same three ids a second time.
    PrivData(const PrivData&) = delete;
    PrivData& operator=(const PrivData&) = delete;

    // Entry point of the posted search. It does nothing once the owner is gone, even if a copy of
    // the group still keeps this data alive.
    void RunSearch() override {
        if (owner) owner->DoSearch();
    }

    uint16_t search_id, clear_id, picture_id;
    // Set when the picture control is added, so that a later change of image reuses it instead of
    // adding a second one.
    bool picture_created = false;
    // Once set, SetGroupImage refuses to replace the picture; nothing here resets it.
    bool standard_group = false;
    NorvSearchGroup* owner;  // null once the group that made it is gone
    SearchContext* context;
    std::u16string search_tip, search_tip_disabled, clear_tip, clear_tip_disabled;
    std::u16string query_title, query_text;
    // Search controls that take part in the query without being among the group's own ribbon
    // controls. They are kept alive here.
    std::vector<std::shared_ptr<INorvSearchControl>> extra;
};

// ---- the group -------------------------------------------------------------------------------

NorvSearchGroup::NorvSearchGroup() = default;

NorvSearchGroup::~NorvSearchGroup() {
    // A copy may outlive the group; the search always runs on the group
    // that made the data, so a search posted now does nothing.
    if (priv_ && priv_->owner == this) priv_->owner = nullptr;
    // The fields go after the group's own part; what they do as they go
    // (losing the keyboard) must not reach the group or each other.
    for (int i = 0; i < GetCount(); ++i)
        if (auto* f = dynamic_cast<SearchComboBox*>(GetAt(i))) f->Unlink();
}

// Makes new private data, so anything set through the setters belongs after this call: most of
// them return silently while there is no data.
void NorvSearchGroup::BuildCommon(SearchContext* context) {
    priv_ = std::make_shared<PrivData>(this, context);
    auto clear = std::make_unique<EmbeddedToolBarButton>(
        [this] { ClearAll(); }, [this] { return IsClearEnabled(); }, nullptr, text(280),
        priv_->clear_tip, priv_->clear_tip_disabled, XTPButtonStyle::xtpButtonIconAndCaption);
    GetControls()->Add(std::move(clear), priv_->clear_id);
    auto search = std::make_unique<EmbeddedToolBarButton>(
        [this] { StartSearch(); }, [this] { return IsSearchEnabled(); }, nullptr, text(291),
        priv_->search_tip, priv_->search_tip_disabled,
        XTPButtonStyle::xtpButtonIconAndCaptionBelow);
    GetControls()->Add(std::move(search), priv_->search_id);
    if (CXTPCommandBars* bars = GetContext() ? GetContext()->GetCommandBars() : nullptr) {
        bars->GetImageManager()->SetIconSet(priv_->clear_id, {302});
        bars->GetImageManager()->SetIconSet(priv_->search_id, {329});
    }
    // The picture's position is registered now although the picture itself is added only by
    // SetGroupImage or SetStandardGroupImage.
    RegisterPosInfo(priv_->picture_id,
                    panel_pos(u"100SearchGroup", u"100StatImage", u"100Image", true, true));
    RegisterPosInfo(priv_->clear_id,
                    panel_pos(u"100SearchGroup", u"800ClearButton", u"100Clear", true, false));
    RegisterPosInfo(priv_->search_id,
                    panel_pos(u"100SearchGroup", u"900SearchButton", u"100Search", true, false));
}

SearchContext* NorvSearchGroup::GetSearchContext() const {
    return priv_ ? priv_->context : nullptr;
}

// Collects the group's own controls in their order, then the extra ones; buttons and pictures
// without the interface are left out. The order matters, because the first control that supplies a
// caption names the query. The pointers are borrowed, so the list is built anew for each use and
// should not be kept.
std::vector<INorvSearchControl*> NorvSearchGroup::GetSearchControls() const {
    std::vector<INorvSearchControl*> out;
    for (int i = 0; i < GetCount(); ++i)
        if (auto* c = dynamic_cast<INorvSearchControl*>(GetAt(i))) out.push_back(c);
    if (priv_)
        for (const auto& c : priv_->extra) out.push_back(c.get());
    return out;
}

// One control with something to search for is enough; the others are skipped when the query is
// built.
bool NorvSearchGroup::IsSearchEnabled() {
    for (INorvSearchControl* c : GetSearchControls())
        if (c->IsSearchEnabled()) return true;
    return false;
}

bool NorvSearchGroup::IsClearEnabled() {
    for (INorvSearchControl* c : GetSearchControls())
        if (c->IsClearEnabled()) return true;
    return false;
}

// Clears each control without asking IsClearEnabled, so Clear has to cope with a control that is
// already empty.
void NorvSearchGroup::ClearAll() {
    for (INorvSearchControl* c : GetSearchControls()) c->Clear();
}

// Does not search itself: it closes open popups and posts the request, and the wait cursor covers
// just these steps. DoSearch runs later through RunSearch.
void NorvSearchGroup::StartSearch() {
    if (!priv_) return;
    try {
        HCURSOR previous = SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_WAIT)));
        if (CXTPCommandBars* bars = GetContext() ? GetContext()->GetCommandBars() : nullptr)
            bars->ClosePopups();
        // Posted as a weak pointer, so a waiting search does not keep the data alive after the
        // last group sharing it has gone.
        if (priv_->context)
            priv_->context->PostDelayedSearch(
                std::weak_ptr<NorvDirectory::DelayedSearch>(priv_));
        SetCursor(previous);
    } catch (const std::exception&) {
    }
}

// The query is built before the collection is looked up, so OnBeforeSearch runs and unusable texts
// are emptied even when there is no collection to search in. OnAfterSearch is reached only if
// Search returned without throwing.
void NorvSearchGroup::DoSearch() {
    try {
        std::unique_ptr<SearchQuery> query = BuildQuery();
        if (!query) return;
        NorvDirectory::DirectoryCollection* pane =
            priv_->context ? priv_->context->GetDirectoryCollection() : nullptr;
        if (!pane) return;
        pane->Search(query->criteria, query->caption, query->description);
        OnAfterSearch(query->criteria);
    } catch (const std::exception&) {
        // A search that cannot run ends here; nothing is shown.
    }
}

// Returns null when there is nothing to search for. With the title "Cafe" and a first control
// whose caption is "Lenina", the query's caption becomes "Cafe: Lenina", and its description
// starts with <caption>Cafe</caption>, followed by the query text, if set, and the controls'
// fragments.
std::unique_ptr<SearchQuery> NorvSearchGroup::BuildQuery() {
    if (!priv_) return nullptr;
    OnBeforeSearch();
    auto query = std::make_unique<SearchQuery>();
    query->criteria = NorvUtil::CreateCriteriaSet();
    std::u16string stream;
    // The title and the text are inserted as they are, without escaping, so markup characters in
    // them take part in the check of the whole description below.
    if (!priv_->query_title.empty()) stream += u"<caption>" + priv_->query_title + u"</caption>";
    if (!priv_->query_text.empty())
        stream += u"<description>" + priv_->query_text + u"</description>";
    for (INorvSearchControl* c : GetSearchControls()) add_control_to_query(*c, *query, stream);
    // Only a control can set the caption, so a query title alone does not make a search.
    if (query->caption.empty()) return nullptr;
    query->description = stream;
    // The fragments were checked one by one; this checks the joined text, including the title and
    // the query text. If it fails, the whole search is dropped.
    if (query->description.empty() || !NorvDirectory::IsWellFormedXml(query->description))
        return nullptr;
    return query;
}

void NorvSearchGroup::add_control_to_query(INorvSearchControl& control, SearchQuery& query,
                                           std::u16string& stream) {
    // A control with nothing to search for is passed over and keeps its state.
    if (!control.IsSearchEnabled()) return;
    if (!control.FillCriteriaSet(query.criteria)) {
        // A text that does not turn into a criterion is emptied by the search.
        if (control.IsClearEnabled()) control.Clear();
        return;
    }
    // The first control with a non-empty caption wins; later ones add only criteria and
    // descriptions. If the first returns an empty caption, the next one gets the chance.
    if (query.caption.empty()) {
        std::u16string caption = control.GetSearchCaption();
        if (!caption.empty())
            query.caption =
                priv_->query_title.empty() ? caption : priv_->query_title + u": " + caption;
    }
    // A fragment that is not well formed is left out alone; the criterion and the caption of its
    // control stay in the query.
    std::u16string fragment = control.GetSearchDescription();
    if (NorvDirectory::IsWellFormedXml(fragment)) stream += fragment;
}

// Ignored for a null control or before BuildCommon. The list is in the shared data, so the control
// joins the search whichever copy it was added through.
void NorvSearchGroup::AddExtraSearchControl(std::shared_ptr<INorvSearchControl> control) {
    if (priv_ && control) priv_->extra.push_back(std::move(control));
}

void NorvSearchGroup::SetQueryDescription(std::u16string title, std::u16string text) {
    if (!priv_) return;
    priv_->query_title = std::move(title);
    priv_->query_text = std::move(text);
}

const std::u16string& NorvSearchGroup::GetQueryTitle() const {
    // Static because the function returns a reference, which must stay valid when there is no
    // private data.
    static const std::u16string empty;
    return priv_ ? priv_->query_title : empty;
}

void NorvSearchGroup::SetSearchButtonTooltips(const std::u16string& tip,
                                              const std::u16string& tip_disabled) {
    if (!priv_) return;
    priv_->search_tip = tip;
    priv_->search_tip_disabled = tip_disabled;
    // The button holds its own copies of the tips, so storing them in the shared data is not
    // enough; it is found by its id and told directly.
    if (auto* b = dynamic_cast<EmbeddedToolBarButton*>(GetControls()->FindControl(priv_->search_id)))
        b->SetTooltips(tip, tip_disabled);
}

void NorvSearchGroup::SetClearButtonTooltips(const std::u16string& tip,
                                             const std::u16string& tip_disabled) {
    if (!priv_) return;
    priv_->clear_tip = tip;
    priv_->clear_tip_disabled = tip_disabled;
    if (auto* b = dynamic_cast<EmbeddedToolBarButton*>(GetControls()->FindControl(priv_->clear_id)))
        b->SetTooltips(tip, tip_disabled);
}

// Throws for a group with a standard picture, before anything else is tested. The picture control
// is added at the first call, even when the icon is null.
void NorvSearchGroup::SetGroupImage(IUnknown* icon) {
    if (priv_ && priv_->standard_group)
        throw std::runtime_error("Нельзя изменить картинку у стандартных груп поиска");
    if (!priv_ || !priv_->context) return;
    if (!priv_->picture_created) {
        GetControls()->Add(std::make_unique<StaticControlImage>(), priv_->picture_id, 0);
        priv_->picture_created = true;
    }
    NorvRibbonContext* context = GetContext();
    if (!context) return;
    // A null icon removes the command's icon but leaves the picture control in the group, ready
    // for the next icon.
    if (icon)
        context->SetCommandIcon(priv_->picture_id, icon);
    else
        context->RemoveCommandIcon(priv_->picture_id);
}

// Marks the group as standard for good, which blocks SetGroupImage from then on. Called again, it
// only exchanges the icon set of the existing picture.
void NorvSearchGroup::SetStandardGroupImage(uint32_t png) {
    if (!priv_) return;
    priv_->standard_group = true;
    if (!priv_->picture_created) {
        GetControls()->Add(std::make_unique<StaticControlImage>(), priv_->picture_id);
        priv_->picture_created = true;
    }
    if (CXTPCommandBars* bars = GetContext() ? GetContext()->GetCommandBars() : nullptr)
        bars->GetImageManager()->SetIconSet(priv_->picture_id, {png});
}

// A picture must have been set first, otherwise this throws. The group's caption serves as the
// tooltip title and the given text as its body.
void NorvSearchGroup::SetGroupImageTooltip(const std::u16string& tip) {
    if (!priv_ || !priv_->picture_created)
        throw std::runtime_error("Нельзя назначить тултип без картинки");
    if (CXTPControl* picture = GetControls()->FindControl(priv_->picture_id)) {
        picture->SetDescription(tip);
        picture->SetTooltip(GetCaption());
    }
}

// The three id getters return 0 until BuildCommon has made the data.
int NorvSearchGroup::GetSearchButtonId() const {
    return priv_ ? priv_->search_id : 0;
}
int NorvSearchGroup::GetClearButtonId() const {
    return priv_ ? priv_->clear_id : 0;
}
int NorvSearchGroup::GetPictureId() const {
    return priv_ ? priv_->picture_id : 0;
}

std::unique_ptr<CXTPRibbonGroup> NorvSearchGroup::CreateCopy() const {
    return std::make_unique<NorvSearchGroup>();
}

// Shares the private data rather than duplicating it, so ids, extra controls and query texts are
// common to all copies. The owner inside stays the group that made the data, so a search started
// from a copy reads that group's controls. A source of another type leaves the data unchanged.
void NorvSearchGroup::Copy(const CXTPRibbonGroup* src) {
    NorvRibbonGroupInfoPositioning::Copy(src);
    if (auto* s = dynamic_cast<const NorvSearchGroup*>(src)) priv_ = s->priv_;
}

std::unique_ptr<CXTPRibbonGroup> NorvSearchGroupExternal::CreateCopy() const {
    return std::make_unique<NorvSearchGroupExternal>();
}

namespace {

constexpr const char* kNoSearchControl =
    "Контрол, добавляемый в группу поиска не поддерживает интерфейс ISearchGroupControl";

// Returns an empty pointer for a null object or one without the interface. QueryInterface has
// already added a reference, so the pointer is attached; a plain assignment would add a second one
// that is never released.
NorvCore::ISearchGroupControlPtr search_control_of(IUnknown* object) {
    NorvCore::ISearchGroupControlPtr control;
    if (object) {
        void* p = nullptr;
        if (SUCCEEDED(object->QueryInterface(NorvCore::ISearchGroupControl::iid, &p)) && p)
            control.Attach(static_cast<NorvCore::ISearchGroupControl*>(p));
    }
    return control;
}

// Runs a getter that returns a BSTR and frees the string after copying it. A failed call and a
// null string both give an empty text. The length comes from SysStringLen, so embedded zero
// characters are kept.
template <class F>
std::u16string read_bstr(F get) {
    BSTR b = nullptr;
    if (FAILED(get(&b)) || !b) return {};
    std::u16string out(b, SysStringLen(b));
    SysFreeString(b);
    return out;
}

}  // namespace

NorvXTPControlContainer::item_ptr NorvSearchGroupExternal::CreateRibbonControlItem(
    IUnknown* object) {
    // The base class decides first: if it makes no item, null is passed on without an error. An
    // item whose object lacks the search interface is discarded by the throw.
    item_ptr item = NorvSearchGroup::CreateRibbonControlItem(object);
    if (item && !search_control_of(object)) throw std::runtime_error(kNoSearchControl);
    return item;
}

// The kind of control follows from what is given: popup and action make a split button, a popup
// alone a popup button, an action alone a plain button, and neither ends in an exception.
std::unique_ptr<CXTPControl> NorvSearchGroupExternal::CreateControlButton(
    NorvCore::ICommandPopup* popup, NorvCore::ICommandAction* action,
    NorvCore::IControlAppearance* appearance) {
    // The action takes precedence when both are given; it is then the object asked for the search
    // interface and, further down, for the accelerator.
    IUnknown* command = action ? static_cast<IUnknown*>(action) : static_cast<IUnknown*>(popup);
    NorvCore::ISearchGroupControlPtr search = search_control_of(command);
    // The appearance object is the second choice, asked only when the command itself does not
    // offer the interface.
    if (!search) search = search_control_of(appearance);
    if (!search) throw std::runtime_error(kNoSearchControl);
    std::unique_ptr<CXTPControl> control;
    if (popup) {
        auto made = std::make_unique<RibbonControlCloneController<type_control_popup_2>>(
            action ? XTPControlType::xtpControlSplitButtonPopup
                   : XTPControlType::xtpControlButtonPopup);
        made->SetSearchGroupControl(search.GetInterfacePtr());
        made->SetCommandBar(std::make_unique<NorvControlPopupWrapper>(GetContext(), popup));
        control = std::move(made);
    } else if (action) {
        auto made = std::make_unique<RibbonControlCloneController<type_control_button_2>>();
        made->SetSearchGroupControl(search.GetInterfacePtr());
        control = std::move(made);
    }
    if (!control) throw std::runtime_error("can't create control button");
    if (appearance) {
        std::u16string caption = read_bstr([&](BSTR* b) { return appearance->get_Caption(b); });
        std::u16string description =
            read_bstr([&](BSTR* b) { return appearance->get_Description(b); });
        control->SetCaption(caption);
        control->SetTooltip(caption);
        // A description equal to the caption is left out, since the tooltip already shows the
        // caption.
        if (!description.empty() && description != caption) control->SetDescription(description);
    }
    void* acc = nullptr;
    // The accelerator is optional, and a value of 0 counts as none. Only its display text is set
    // here. The interface is held as a raw pointer, so it must be released by hand.
    if (command && SUCCEEDED(command->QueryInterface(NorvCore::ICommandAccelerator::iid, &acc)) &&
        acc) {
        auto* accelerator = static_cast<NorvCore::ICommandAccelerator*>(acc);
        int32_t value = 0;
        if (SUCCEEDED(accelerator->get_Accelerator(&value)) && value != 0)
            control->SetShortcutText(AcceleratorDisplayText(value));
        accelerator->Release();
    }
    return control;
}

std::unique_ptr<CXTPControl> NorvSearchGroupExternal::CreateControlEx(IUnknown* ribbon_control,
                                                                      uint16_t id) {
    // The search interface is checked before the control is made, so an unsuitable object fails
    // with the message that says what it lacks.
    NorvCore::ISearchGroupControlPtr search = search_control_of(ribbon_control);
    if (!search) throw std::runtime_error(kNoSearchControl);
    NorvCore::IRibbonGroupControlPtr control(ribbon_control);
    std::unique_ptr<type_control_ex_2> made;
    // Whatever standard exception the constructor throws, the caller gets this one message.
    try {
        made = std::make_unique<type_control_ex_2>(GetContext(), control.GetInterfacePtr(), id);
    } catch (const std::exception&) {
        throw std::runtime_error("can't create control button");
    }
    made->SetSearchGroupControl(search.GetInterfacePtr());
    return made;
}

}  // namespace NorvSearch
