// The drawing helper of the callouts of one city window: lays out and draws
// each callout through the theme's info-card painting, and shows its menu of
// tabs (a popup menu of the window's command model whose items switch to
// the chosen tab).
#pragma once

#include <memory>
#include <string>

#include "api/commands.h"
#include "api/menus.h"
#include "mapview/callouts/callout.h"
#include "mapview/callouts/info_card_painting.h"
#include "ui/commands/action_container.h"
#include "ui/commands/command_base.h"
#include "ui/menus/popup_menu.h"

// What the helper needs of its city window.
class CalloutHelperContext {
public:
    virtual ~CalloutHelperContext() = default;
    // The theme's painting; null: callouts are neither laid out nor drawn.
    virtual InfoCardTheme* GetInfoCardTheme() = 0;
    // Where the tabs' menu shows and its choice runs; null: no menu.
    virtual NorvUtil::PopupMenuOwner* GetPopupMenuOwner() = 0;
    virtual std::shared_ptr<NorvUtil::ActionContainer> GetActionContainer() = 0;
};

// An item of the tabs' menu: switches the callout to its tab.
class NorvCalloutPopupMenuAction : public NorvUtil::VisibleStateCommandBase {
public:
    // alive: false once the callout has gone (a chosen item then does
    // nothing).
    NorvCalloutPopupMenuAction(VLCallout* callout, std::shared_ptr<const bool> alive, int tab_id,
                               bool checked, const std::u16string& code, const std::u16string& tag,
                               const std::u16string& caption);
    // The callout's SetActiveTab; E_FAIL when the tab or the callout is gone.
    HRESULT OnCommand() override;
    HRESULT get_Checked(VARIANT_BOOL* out) override;
    int TabId() const { return tab_id_; }

private:
    VLCallout* callout_;
    std::shared_ptr<const bool> alive_;
    int tab_id_;
    bool checked_;
};

// The command pop-up of the menu: its PopupControl is the popup menu.
class NorvCalloutPopupMenuControl : public NorvUtil::CommandBase, public NorvCore::ICommandPopup {
public:
    NorvCalloutPopupMenuControl(CalloutHelperContext* context, VLCallout* callout);
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return CommandBase::QueryInterface(iid, out);
    }
    ULONG AddRef() override { return CommandBase::AddRef(); }
    ULONG Release() override { return CommandBase::Release(); }
    HRESULT OnCommand() override { return S_OK; }
    HRESULT get_PopupControl(IUnknown** out) override;

    NorvCore::IPopupMenu* Menu() const { return menu_; }
    // The next placement code ("0:" and ten digits, from 1) and tag ("1" ...).
    std::u16string NextPlacementCode();
    std::u16string NextTag();

protected:
    void* FindInterface(REFIID iid) override;

private:
    CalloutHelperContext* context_;
    [[maybe_unused]] VLCallout* callout_;
    NorvCore::IPopupMenuPtr menu_;
    int placements_ = 0, tags_ = 0;
};

// The menu of a callout's tabs: one item per tab in tab order, the active
// one checked.  Null without a context that can show menus.
NorvCore::ICommandPopup* BuildCalloutMenu(CalloutHelperContext* context, VLCallout* callout);

class NorvCalloutDrawHelper : public ICalloutDrawHelper {
public:
    explicit NorvCalloutDrawHelper(CalloutHelperContext* context) : context_(context) {}
    ~NorvCalloutDrawHelper() override;

    void Draw(HDC dc, IVLGraphic* graphic) override;
    void Layout(IVLGraphic* graphic) override;
    // Builds the menu (the previous one goes) and shows it at (x, y) away
    // from the exclusion rectangle; the callout's menu button shows it open
    // until it closes.
    void ShowMenu(int x, int y, const RECT& exclude, IVLGraphic* graphic) override;

    NorvCore::ICommandPopup* CurrentMenu() const { return menu_; }

private:
    CalloutHelperContext* context_;
    NorvCore::ICommandPopupPtr menu_;
};
