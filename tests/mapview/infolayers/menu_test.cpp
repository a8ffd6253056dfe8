// The group icon's menu: the blocks a crowded building's icons leave out,
// in block key order, and the callout of the building for the one chosen.
#include <gtest/gtest.h>

#include "map/layers/map_project.h"
#include "map/layers/selection.h"
#include "mapview/infolayers/overflow_menu.h"
#include "platform/win32/menu.h"
#include "tests/mapview/infolayers/info_fixture.h"

using namespace NorvMap;

namespace {

class GroupMenu : public info_test::info_fixture {
protected:
    void SetUp() override {
        info_fixture::SetUp();
        open_city();
    }
    // n plug-in blocks with controllers marking the building.
    void mark(int n) {
        for (int i = 0; i < n; ++i) {
            controllers.emplace_back(
                info_test::test_controller::create<info_test::test_controller>(u"Т"), false);
            const std::u16string caption = u"Блок " + std::u16string(1, char16_t(u'A' + i));
            blocks.push_back(
                info_test::make_block(caption, nullptr, controllers.back(), u"5000TestLayer:0001"));
            layer().RegisterBlock(blocks.back(), false);
            info_test::as_block(blocks.back())->AddObject(oid);
        }
        render();
    }
    POINT device_of_building() {
        GeoPoint m = point_of(oid);
        POINT d;
        view->GetScreen()->MapToDevice(&m, &d, 1);
        return d;
    }
    // The captions of the menu shown while the script's first step runs.
    std::vector<std::u16string> shown_items;
    void read_menu_then(std::vector<norv_test::menu_owner::step> more) {
        std::vector<norv_test::menu_owner::step> steps;
        steps.push_back([this](HWND) {
            ASSERT_FALSE(menus->init_popups.empty());
            HMENU m = menus->init_popups.back();
            for (int i = 0; i < GetMenuItemCount(m); ++i) {
                char16_t text[64] = {};
                GetMenuStringW(m, UINT(i), text, 64, MF_BYPOSITION);
                shown_items.push_back(text);
            }
        });
        for (auto& s : more) steps.push_back(std::move(s));
        menus->script(std::move(steps));
    }

    const int32_t oid = oid_of(5, 4);
    std::vector<NorvCore::IMapInfoControllerPtr> controllers;
    std::vector<_com_ptr_t<NorvCore::IMapInfoLayerBlock>> blocks;
};

}  // namespace

TEST(OverflowMenu, PlacementCodesPadTheKeyToTenDigits) {
    EXPECT_EQ(OverflowPlacementCode(7), u"0:0000000007");
    EXPECT_EQ(OverflowPlacementCode(1234567890), u"0:1234567890");
    EXPECT_EQ(OverflowPlacementCode(INT32_MIN | 3), u"0:-2147483645");
}

TEST_F(GroupMenu, NineBlocksHaveNoGroupIcon) {
    mark(9);
    ASSERT_EQ(layer().GetDrawnMarkers(view->GetScreen()).size(), 9u);
    for (const DrawnMarker& m : layer().GetDrawnMarkers(view->GetScreen()))
        EXPECT_NE(m.key, kGroupMarkerKey);
    // A click in the east place finds the ninth block, not a menu.
    const POINT p = device_of_building();
    click(p.x + 24, p.y);
    EXPECT_FALSE(layer().GetOverflowMenu());
    EXPECT_EQ(ctx->controllers->preferred, controllers[8].GetInterfacePtr());
}

TEST_F(GroupMenu, TheGroupIconListsTheRestAndTheChoiceOpensTheCallout) {
    mark(11);
    const POINT p = device_of_building();
    ASSERT_EQ(layer().GetDrawnMarkers(view->GetScreen()).size(), 9u);
    EXPECT_EQ(layer().GetDrawnMarkers(view->GetScreen()).back().key, kGroupMarkerKey);
    // The second item: Down selects the first, Down again the second.
    read_menu_then({[](HWND) { norv_test::press(VK_DOWN); },
                    [](HWND) { norv_test::press(VK_DOWN); },
                    [](HWND) { norv_test::press(VK_RETURN); }});
    click(p.x + 24, p.y);  // the east place
    EXPECT_EQ(shown_items, (std::vector<std::u16string>{u"Блок I", u"Блок J", u"Блок K"}));
    ASSERT_TRUE(layer().GetOverflowMenu());
    drain();
    // Block J's callout: its controller preferred, the building selected
    // and identified.
    int32_t layer_id = 0, hit = 0;
    ASSERT_TRUE(view->GetHighlight(&layer_id, &hit));
    EXPECT_EQ(hit, oid);
    EXPECT_EQ(layer_id, layer().BaseLayer()->GetId());
    EXPECT_EQ(ctx->controllers->preferred, controllers[9].GetInterfacePtr());
    IVLSelection* s = project->GetSelectionSet()->GetSelection(nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->Contains(layer_id, oid));
    // The menu's click point is kept for the callout: the group icon's, on
    // the screen.
    POINT saved = layer().GetSavedClickPoint();
    POINT at{p.x + 24, p.y};
    ClientToScreen(hwnd, &at);
    EXPECT_EQ(saved.x, at.x);
    EXPECT_EQ(saved.y, at.y);
}

TEST_F(GroupMenu, TheMenuListsExactlyWhatTheIconsLeaveOut) {
    mark(11);
    // Block J is shown but not visible now: the icons skip it, so must the
    // menu (counting it would list it although no icon stands for it).
    info_test::as_block(blocks[9])->SetHidden(true);
    render();
    ASSERT_EQ(layer().GetDrawnMarkers(view->GetScreen()).size(), 9u);
    EXPECT_EQ(layer().GetDrawnMarkers(view->GetScreen()).back().key, kGroupMarkerKey);
    const std::vector<int32_t> keys = layer().CollectOverflowKeys(point_of(oid));
    EXPECT_EQ(keys, (std::vector<int32_t>{9, 11}));
    read_menu_then({});
    const POINT p = device_of_building();
    click(p.x + 24, p.y);
    EXPECT_EQ(shown_items, (std::vector<std::u16string>{u"Блок I", u"Блок K"}));
}

TEST_F(GroupMenu, ABlockWithoutCaptionStillGetsAnItemAndAGoneLayerRunsNothing) {
    mark(9);
    auto unnamed = info_test::make_block(u"Б", nullptr, nullptr, u"5000TestLayer:0001");
    layer().RegisterBlock(unnamed, false);
    info_test::as_block(unnamed)->SetAppearance(_bstr_t(u"t"), _bstr_t(), _bstr_t(), nullptr);
    info_test::as_block(unnamed)->AddObject(oid);
    auto last = info_test::make_block(u"Последний", nullptr, nullptr, u"5000TestLayer:0001");
    layer().RegisterBlock(last, false);
    info_test::as_block(last)->AddObject(oid);
    render();
    LayerLink link = std::make_shared<NorvMapInfoLayer*>(&layer());
    MapInfoLayerPopupMenuControl* control =
        BuildOverflowMenu(*ctx, layer(), link, layer().CollectOverflowKeys(point_of(oid)), oid);
    ASSERT_NE(control, nullptr);
    IUnknown* menu = nullptr;
    EXPECT_EQ(control->get_PopupControl(&menu), S_OK);
    NorvCore::IPopupMenuPtr held(static_cast<NorvCore::IPopupMenu*>(menu), false);
    EXPECT_EQ(control->get_PopupControl(nullptr), E_POINTER);
    NorvUtil::Private::IPopupMenuInternalPtr internal(held.GetInterfacePtr());
    HMENU built = nullptr;
    ASSERT_EQ(internal->PrepareMenu(nullptr, &built), S_OK);
    ASSERT_EQ(GetMenuItemCount(built), 3);  // the ninth, the unnamed block, the last
    char16_t text[32] = {u'x'};
    GetMenuStringW(built, 1, text, 32, MF_BYPOSITION);
    EXPECT_EQ(std::u16string(text), u"");
    DestroyMenu(built);
    control->Release();
    // The action of a layer that went answers E_FAIL.
    _com_ptr_t<NorvCore::ICommandAction> action(
        NorvUtil::MakeCommand<MapInfoLayerPopupMenuAction>(link, 10, oid, nullptr, nullptr), false);
    BSTR caption = nullptr;
    NorvCore::IControlAppearancePtr look(action.GetInterfacePtr());
    look->get_Caption(&caption);
    EXPECT_EQ(std::u16string(caption), u"");
    SysFreeString(caption);
    *link = nullptr;
    EXPECT_EQ(action->OnCommand(), E_FAIL);
}
