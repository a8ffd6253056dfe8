/*
 * Draws and lays out callouts by handing them to the theme's info-card painting, and builds and
 * shows the menu of a callout's tabs. ShowMenu gets a command pop-up from BuildCalloutMenu, takes
 * the popup menu out of it through get_PopupControl, and runs it while the callout's menu button
 * is marked open. A chosen item calls back into the callout's SetActiveTab. The callout is held by
 * plain pointer throughout, so the items and ShowMenu consult its alive token before using it
 * after the menu has been up.
 */
#include "mapview/callouts/callout_draw_helper.h"

#include <cstdio>

#include "api/device_values.h"
#include "ui/commands/context_base.h"

namespace {

_bstr_t bstr(const std::u16string& s) {
    return _bstr_t(s.c_str());
}

}  // namespace

// ---- the menu's items -------------------------------------------------------------------

NorvCalloutPopupMenuAction::NorvCalloutPopupMenuAction(
    VLCallout* callout, std::shared_ptr<const bool> alive, int tab_id, bool checked,
    const std::u16string& code, const std::u16string& tag, const std::u16string& caption)
    : callout_(callout), alive_(std::move(alive)), tab_id_(tab_id), checked_(checked) {
    Init(bstr(code), bstr(tag), bstr(caption), _bstr_t(), nullptr, 0);
}

HRESULT NorvCalloutPopupMenuAction::OnCommand() {
    try {
        // The token is tested before the plain pointer is followed; an item still held after the
        // callout has been deleted fails here.
        if (!callout_ || !alive_ || !*alive_) return E_FAIL;
        return callout_->SetActiveTab(tab_id_) ? S_OK : E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT NorvCalloutPopupMenuAction::get_Checked(VARIANT_BOOL* out) {
    if (!out) return E_POINTER;
    *out = checked_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// ---- the command pop-up -----------------------------------------------------------------

NorvCalloutPopupMenuControl::NorvCalloutPopupMenuControl(CalloutHelperContext* context,
                                                         VLCallout* callout)
    : context_(context), callout_(callout) {
    // Both the owner and the container are needed. Lacking either, menu_ stays null,
    // get_PopupControl fails and BuildCalloutMenu returns null.
    NorvUtil::PopupMenuOwner* owner = context_ ? context_->GetPopupMenuOwner() : nullptr;
    std::shared_ptr<NorvUtil::ActionContainer> container =
        context_ ? context_->GetActionContainer() : nullptr;
    if (owner && container) menu_.Attach(NorvUtil::NorvCOMPopupMenu::Create(owner, container));
}

// ICommandPopup is a second base, so its pointer differs from the CommandBase one and needs this
// cast; other interfaces are left to CommandBase.
void* NorvCalloutPopupMenuControl::FindInterface(REFIID iid) {
    if (iid == NorvCore::ICommandPopup::iid) return static_cast<NorvCore::ICommandPopup*>(this);
    return CommandBase::FindInterface(iid);
}

HRESULT NorvCalloutPopupMenuControl::get_PopupControl(IUnknown** out) {
    if (!out) return E_POINTER;
    try {
        *out = nullptr;
        // *out is already null here, so a caller that ignores the result does not find a stale
        // pointer. On success the caller owns a reference and must release it.
        if (!menu_) return E_FAIL;
        *out = menu_.GetInterfacePtr();
        (*out)->AddRef();
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

std::u16string NorvCalloutPopupMenuControl::NextPlacementCode() {
    char buf[32];
    // Zero padding gives the codes equal length, so comparing them as text keeps the order of the
    // calls: the second code is 0:0000000002 and the tenth 0:0000000010.
    std::snprintf(buf, sizeof buf, "0:%010d", ++placements_);
    std::u16string out;
    for (const char* c = buf; *c; ++c) out += static_cast<char16_t>(*c);
    return out;
}

std::u16string NorvCalloutPopupMenuControl::NextTag() {
    std::u16string out;
    for (char c : std::to_string(++tags_)) out += static_cast<char16_t>(c);
    return out;
}

// The caller owns the one reference returned.
NorvCore::ICommandPopup* BuildCalloutMenu(CalloutHelperContext* context, VLCallout* callout) {
    if (!context || !callout) return nullptr;
    auto* control = NorvUtil::MakeCommand<NorvCalloutPopupMenuControl>(context, callout);
    // Takes over the creation reference, so the early return below also frees the control.
    NorvCore::ICommandActionPtr keep(control, false);
    NorvCore::IPopupMenu* menu = control->Menu();
    if (!menu) return nullptr;
    const int active = callout->GetActiveTabId();
    // The walk uses the tab control's single cursor: adding or removing a tab inside the loop
    // would end it early.
    for (int id = callout->GetFirstTabId(); id; id = callout->GetNextTabId(id)) {
        std::shared_ptr<ICalloutHTMLTab> tab = callout->GetTab(id);
        if (!tab) continue;
        const std::u16string code = control->NextPlacementCode(), tag = control->NextTag();
        auto* item = NorvUtil::MakeCommand<NorvCalloutPopupMenuAction>(
            callout, callout->AliveToken(), id, id == active, code, tag, tab->GetTitle());
        // Drops the creation reference at the end of each pass, leaving the item to the menu.
        NorvCore::ICommandActionPtr held(item, false);
        menu->AddControl(held);
    }
    callout->EndTabEnumeration();
    NorvCore::ICommandPopup* popup = nullptr;
    // The reference gained here keeps the control alive when keep lets go on return.
    control->QueryInterface(NorvCore::ICommandPopup::iid, reinterpret_cast<void**>(&popup));
    return popup;
}

// ---- the helper -------------------------------------------------------------------------

NorvCalloutDrawHelper::~NorvCalloutDrawHelper() = default;

void NorvCalloutDrawHelper::Draw(HDC dc, IVLGraphic* graphic) {
    // A graphic that is not a VLCallout is ignored, as is a callout while there is no theme.
    auto* callout = dynamic_cast<VLCallout*>(graphic);
    InfoCardTheme* theme = context_ ? context_->GetInfoCardTheme() : nullptr;
    if (callout && theme) DrawCallout(*theme, dc, *callout);
}

void NorvCalloutDrawHelper::Layout(IVLGraphic* graphic) {
    auto* callout = dynamic_cast<VLCallout*>(graphic);
    InfoCardTheme* theme = context_ ? context_->GetInfoCardTheme() : nullptr;
    if (callout && theme) LayoutCallout(*theme, *callout);
}

void NorvCalloutDrawHelper::ShowMenu(int x, int y, const RECT& exclude, IVLGraphic* graphic) {
    auto* callout = dynamic_cast<VLCallout*>(graphic);
    if (!context_ || !callout) return;
    menu_ = nullptr;  // the previous menu goes
    NorvCore::ICommandPopup* built = BuildCalloutMenu(context_, callout);
    if (!built) return;
    // Attach adds no reference: it takes over the one BuildCalloutMenu returned.
    menu_.Attach(built);
    IUnknown* control = nullptr;
    if (FAILED(menu_->get_PopupControl(&control)) || !control) return;
    NorvCore::IPopupMenuPtr menu;
    control->QueryInterface(NorvCore::IPopupMenu::iid, reinterpret_cast<void**>(&menu));
    // The query above took its own reference, so the one from get_PopupControl is given back
    // whether or not it succeeded.
    control->Release();
    if (!menu) return;
    NorvCore::IDevPointPtr at(NorvUtil::DevPointFromXY(x, y), false);
    NorvCore::IDevRectPtr away(
        NorvUtil::DevRectFromXY(exclude.left, exclude.top, exclude.right, exclude.bottom), false);
    NorvCore::IContextBasePtr context(NorvUtil::CreateContextBase(), false);
    // Taken before the menu runs, because the callout may be deleted while it is up; afterwards
    // only the token may be read until it proves true.
    std::shared_ptr<const bool> alive = callout->AliveToken();
    callout->SetMenuOpen(true);
    menu->Show(at, context, away);
    // The menu has closed (shown modally): its button is no longer open.
    if (*alive) callout->SetMenuOpen(false);
}
