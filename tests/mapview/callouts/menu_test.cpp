// The menu of a callout's tabs: its items (placement codes, tags, captions,
// the active one checked), a choice that switches the tab, a second menu in
// place of the first, closing without a choice, and items whose tab or
// callout has gone.
#include <gtest/gtest.h>

#include "mapview/callouts/callout_draw_helper.h"
#include "platform/win32/menu.h"
#include "tests/mapview/callouts/callouts_fixture.h"
#include "tests/support/menu_script.h"
#include "ui/commands/context_base.h"

using namespace callouts_test;

namespace {

class menu_context : public CalloutHelperContext, public NorvUtil::PopupMenuOwner {
public:
    explicit menu_context(HWND owner)
        : owner_(owner), container_(std::make_shared<NorvUtil::ActionContainer>(nullptr)) {}
    // The shown menu keeps itself in the window's context (until an idle
    // pass, which these tests do not run): the context goes with the test.
    ~menu_context() override {
        container_->SetExecContext(nullptr);
        container_->UnregisterAll();
    }
    InfoCardTheme* GetInfoCardTheme() override { return nullptr; }
    NorvUtil::PopupMenuOwner* GetPopupMenuOwner() override { return this; }
    std::shared_ptr<NorvUtil::ActionContainer> GetActionContainer() override { return container_; }
    HWND GetMenuOwnerWindow() override { return owner_; }

private:
    HWND owner_;
    std::shared_ptr<NorvUtil::ActionContainer> container_;
};

class CalloutMenu : public callouts_fixture {
protected:
    VLCallout* three_tabs() {
        open_map();
        return make_callout(
            POINT{300, 350},
            {{u"", u"<p>1</p>"}, {u"Второй", u"<p>2</p>"}, {u"Третий", u"<p>3</p>"}});
    }
};

TEST_F(CalloutMenu, ThreeTabsGiveThreeItemsInTabOrderWithTheActiveOneChecked) {
    VLCallout* c = three_tabs();
    norv_test::menu_owner owner;
    menu_context context(owner.hwnd());
    std::vector<int> ids;
    for (int id = c->GetFirstTabId(); id; id = c->GetNextTabId(id)) ids.push_back(id);
    ASSERT_TRUE(c->SetActiveTab(ids[1]));
    // The items as the control makes them.
    NorvCalloutPopupMenuControl* control =
        NorvUtil::MakeCommand<NorvCalloutPopupMenuControl>(&context, c);
    EXPECT_EQ(control->NextPlacementCode(), u"0:0000000001");
    EXPECT_EQ(control->NextPlacementCode(), u"0:0000000002");
    EXPECT_EQ(control->NextTag(), u"1");
    EXPECT_EQ(control->NextTag(), u"2");
    control->Release();
    // The menu's items: the Win32 menu it builds has the captions in tab
    // order, the active one checked.
    NorvCore::ICommandPopupPtr popup(BuildCalloutMenu(&context, c), false);
    ASSERT_TRUE(popup);
    IUnknown* control_unknown = nullptr;
    ASSERT_EQ(popup->get_PopupControl(&control_unknown), S_OK);
    NorvUtil::Private::IPopupMenuInternalPtr internal;
    control_unknown->QueryInterface(NorvUtil::Private::IPopupMenuInternal::iid,
                                    reinterpret_cast<void**>(&internal));
    control_unknown->Release();
    ASSERT_TRUE(internal);
    HMENU menu = nullptr;
    NorvCore::IContextBasePtr ctx(NorvUtil::CreateContextBase(), false);
    ASSERT_EQ(internal->PrepareMenu(ctx, &menu), S_OK);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 3);
    const char16_t* captions[] = {u"Инфо", u"Второй", u"Третий"};
    for (int i = 0; i < 3; ++i) {
        char16_t text[64] = {};
        GetMenuStringW(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
        EXPECT_EQ(std::u16string(text), captions[i]);
        EXPECT_EQ((GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_CHECKED) != 0,
                  i == 1);
    }
    DestroyMenu(menu);
    internal->PrepareMenu(nullptr, &menu);
    if (menu) DestroyMenu(menu);
}

TEST_F(CalloutMenu, AChoiceSwitchesTheTabAndASecondMenuTakesThePlaceOfTheFirst) {
    VLCallout* c = three_tabs();
    norv_test::menu_owner owner;
    menu_context context(owner.hwnd());
    NorvCalloutDrawHelper helper(&context);
    std::vector<int> ids;
    for (int id = c->GetFirstTabId(); id; id = c->GetNextTabId(id)) ids.push_back(id);
    // Down to the third item and Enter.
    owner.script({[](HWND) { norv_test::press(VK_DOWN); }, [](HWND) { norv_test::press(VK_DOWN); },
                  [](HWND) { norv_test::press(VK_DOWN); },
                  [](HWND) { norv_test::press(VK_RETURN); }});
    helper.ShowMenu(100, 100, RECT{90, 80, 110, 100}, c);
    NorvCore::ICommandPopup* first = helper.CurrentMenu();
    ASSERT_NE(first, nullptr);
    drain();
    EXPECT_EQ(c->GetActiveTabId(), ids[2]);
    EXPECT_FALSE(c->IsMenuOpen());
    // Closed without a choice: the menu button's hot state goes.
    owner.script({});
    helper.ShowMenu(100, 100, RECT{90, 80, 110, 100}, c);
    EXPECT_NE(helper.CurrentMenu(), first);
    drain();
    EXPECT_EQ(c->GetActiveTabId(), ids[2]);
    EXPECT_EQ(c->GetMenuButtonState() & VLCallout::kHot, 0);
    EXPECT_FALSE(c->IsMenuOpen());
}

TEST_F(CalloutMenu, ItemsWhoseTabOrCalloutHasGoneDoNothing) {
    VLCallout* c = three_tabs();
    std::vector<int> ids;
    for (int id = c->GetFirstTabId(); id; id = c->GetNextTabId(id)) ids.push_back(id);
    auto* gone_tab = NorvUtil::MakeCommand<NorvCalloutPopupMenuAction>(
        c, c->AliveToken(), ids[2], false, u"0:0000000003", u"3", u"Третий");
    auto* good = NorvUtil::MakeCommand<NorvCalloutPopupMenuAction>(
        c, c->AliveToken(), ids[1], true, u"0:0000000002", u"2", u"Второй");
    VARIANT_BOOL checked = VARIANT_FALSE;
    EXPECT_EQ(good->get_Checked(&checked), S_OK);
    EXPECT_EQ(checked, VARIANT_TRUE);
    EXPECT_EQ(good->get_Checked(nullptr), E_POINTER);
    c->RemoveTab(ids[2]);
    EXPECT_EQ(gone_tab->OnCommand(), E_FAIL);
    EXPECT_EQ(good->OnCommand(), S_OK);
    EXPECT_EQ(c->GetActiveTabId(), ids[1]);
    c->Close();
    drain();
    EXPECT_EQ(good->OnCommand(), E_FAIL);  // the callout is gone
    gone_tab->Release();
    good->Release();
}

}  // namespace
