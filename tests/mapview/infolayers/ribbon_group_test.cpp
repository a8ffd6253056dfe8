// The layers group of the ribbon and the layers panel: a check box per
// top-level node of the legend tree (a drop-down for a node's children),
// the panel button after them, rebuilt from the frame's idle queue when
// nodes come and go; the panel's pop-up bar with the tree and the window
// command.
#include <gtest/gtest.h>

#include <vector>

#include "mapview/infolayers/layers_panel.h"
#include "mapview/infolayers/map_info_layers_window.h"
#include "mapview/infolayers/popup_tree_ctrl.h"
#include "tests/mapview/infolayers/info_fixture.h"
#include "tests/ui/ribbon/ribbon_fixture.h"
#include "platform/win32/paint.h"
#include "ui/ribbon/norv_ribbon_tab.h"

using namespace NorvMap;

namespace {

class LayersGroup : public info_test::info_fixture {
protected:
    void SetUp() override {
        info_fixture::SetUp();
        open_city();
        w = std::make_unique<ribbon_test::window>(1280, 300, false);
        ctx->bars = w->bars.get();
        ctx->theme = dynamic_cast<NorvPaintManager*>(w->bars->GetPaintManager());
        NorvRibbonTab* tab = w->ribbon->CreateTab(u"Слои", u"Norv.LayersTab", u"0030");
        NorvRibbonGroup* g = tab->CreateGroup(
            u"Показать / Скрыть", u"Norv.Layers.Legend", u"0010NorvLayerControl",
            [this](NorvRibbonContext* rc, NorvRibbonTab* t, const std::u16string& caption,
                   const std::u16string& tag, const std::u16string& code, uint16_t id) {
                return std::unique_ptr<NorvRibbonGroup>(
                    CreateLayersRibbonGroup(ctx.get(), rc, t, caption, tag, code, id));
            });
        group = static_cast<NorvRibbonLayerGroup*>(g);
        group->Rebuild();  // as the standard ribbon's building does
        w->ribbon->SetCurSel(tab);
        w->pump();
        groups_box = info_test::make_group(u"Организации");
    }
    void TearDown() override {
        // As the city window shuts down: the legend tree is cleared before
        // the frame's bars and their theme go (the panel's container, a
        // child of the map window, draws with that theme).
        ctx->tree->Clear();
        w.reset();
        info_fixture::TearDown();
    }
    // The tree's and the ribbon's idle passes and the delayed rebuild.
    void idle() {
        ctx->run_delayed();
        ctx->idle();
        w->pump();
    }
    LayerItemCheckBox* box(int i) { return dynamic_cast<LayerItemCheckBox*>(group->GetAt(i)); }

    std::unique_ptr<ribbon_test::window> w;
    NorvRibbonLayerGroup* group = nullptr;
    _com_ptr_t<IUnknown> groups_box;
};

}  // namespace

TEST_F(LayersGroup, AnEmptyTreeGivesOnlyThePanelButtonAfterASeparator) {
    ASSERT_EQ(group->GetCount(), 1);
    CXTPControl* panel = group->GetAt(0);
    EXPECT_TRUE(panel->GetBeginGroup());
    EXPECT_EQ(panel->GetCaption(), u"Панель «Слои»");
    EXPECT_NE(group->GetWindowCommand(), nullptr);
    NorvCore::IControlPlacementPtr placement(group->GetPanelCommand());
    BSTR code = nullptr;
    placement->get_PlacementCode(&code);
    EXPECT_EQ(std::u16string(code), u"2000Map:0200");
    SysFreeString(code);
}

TEST_F(LayersGroup, CheckBoxesFollowTheTreeAndToggleWholeBranches) {
    auto adv = add_block(u"Рекламодатели", true, groups_box, 408);
    auto all = add_block(u"Все", true, groups_box, 342);
    auto plugin = add_block(u"Плагин", false);
    // Notifications only queue one rebuild for the idle pass.
    EXPECT_EQ(group->GetCount(), 1);
    ASSERT_NE(ctx->pending, nullptr);
    idle();
    ASSERT_EQ(group->GetCount(), 3);  // two boxes, the panel button
    LayerItemCheckBox* org = box(0);
    ASSERT_NE(org, nullptr);
    EXPECT_EQ(org->GetCaption(), u"Организации");
    EXPECT_EQ(org->GetDescription(), u"0001MapInfoLayerBlockGroup:");
    EXPECT_EQ(box(1)->GetCaption(), u"Плагин");
    ASSERT_TRUE(org->HasDropDown());
    CXTPPopupBar* drop = org->GetPopupBar();
    ASSERT_EQ(drop->GetControls()->GetCount(), 2);
    auto* child = dynamic_cast<LayerItemCheckBox*>(drop->GetControls()->GetAt(1));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetCaption(), u"Все");
    EXPECT_TRUE(w->context.icons.count(static_cast<uint16_t>(child->GetID())));
    EXPECT_EQ(org->GetState(), NorvCheckBox::kChecked);
    EXPECT_FALSE(box(1)->HasDropDown());

    // A child hidden: the parent indeterminate at the next idle pass.
    child->Toggle();
    EXPECT_FALSE(layer().IsBlockVisible(LegendKeyOf(all)));
    idle();
    EXPECT_EQ(child->GetState(), NorvCheckBox::kUnchecked);
    EXPECT_EQ(org->GetState(), NorvCheckBox::kIndeterminate);
    // The parent's check mark shows all, then hides all.
    org->Toggle();
    idle();
    EXPECT_TRUE(layer().IsBlockVisible(LegendKeyOf(all)));
    EXPECT_EQ(org->GetState(), NorvCheckBox::kChecked);
    org->Toggle();
    idle();
    EXPECT_FALSE(layer().IsBlockVisible(LegendKeyOf(adv)));
    EXPECT_FALSE(layer().IsBlockVisible(LegendKeyOf(all)));
    EXPECT_EQ(org->GetState(), NorvCheckBox::kUnchecked);

    // A node that goes takes its box with it; its icon leaves the view.
    const uint16_t plugin_id = static_cast<uint16_t>(box(1)->GetID());
    layer().UnregisterBlock(plugin);
    idle();
    EXPECT_EQ(group->GetCount(), 2);
    EXPECT_FALSE(w->context.icons.count(plugin_id));
}

TEST_F(LayersGroup, ACopyOfTheGroupListensOfItsOwn) {
    add_block(u"Один", false);
    idle();
    std::unique_ptr<CXTPRibbonGroup> copy = group->CreateCopy();
    copy->Copy(group);
    auto* c = dynamic_cast<NorvRibbonLayerGroup*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetSource(), group->GetSource());
    EXPECT_EQ(c->GetPanelCommand(), group->GetPanelCommand());
    ASSERT_EQ(c->GetCount(), 2);
    add_block(u"Два", false);
    // The copy's listener queued itself last (the frame keeps one action).
    ASSERT_NE(ctx->pending, nullptr);
    ctx->run_delayed();
    EXPECT_EQ(c->GetCount(), 3);
    copy.reset();
    add_block(u"Три", false);  // the copy's listener went with it
    idle();
    EXPECT_EQ(group->GetCount(), 4);
}

TEST_F(LayersGroup, ThePanelDropsTheTreeAndTheWindowCommand) {
    auto adv = add_block(u"Рекламодатели", true, groups_box, 408);
    IUnknown* panel = group->GetPanelCommand();
    NorvCore::ICommandPopupPtr popup(panel);
    ASSERT_TRUE(popup);
    IUnknown* control = nullptr;
    ASSERT_EQ(popup->get_PopupControl(&control), S_OK);
    NorvUtil::Private::ICommandBarKeeperInternalPtr keeper(control);
    control->Release();
    ASSERT_TRUE(keeper);
    std::shared_ptr<CXTPPopupBar> bar = keeper->GetKeptPopupBar();
    EXPECT_EQ(keeper->GetKeptPopupBar(), bar);  // built once
    ASSERT_EQ(bar->GetControls()->GetCount(), 2);
    auto* custom = dynamic_cast<ResizableCustomControl*>(bar->GetControls()->GetAt(0));
    ASSERT_NE(custom, nullptr);
    ASSERT_NE(custom->Container(), nullptr);
    EXPECT_EQ(custom->Container()->Mode(), 1);
    EXPECT_EQ(custom->Container()->SectionCount(), 1u);
    CXTPControl* command = bar->GetControls()->GetAt(1);
    EXPECT_EQ(command->GetCaption(), u"Открыть в отдельном окне");
    EXPECT_TRUE(command->GetBeginGroup());
    // As wide as the command below it.
    HDC dc = CreateCompatibleDC(nullptr);
    SIZE s = custom->GetSize(dc, XTPBarPosition::popup);
    SIZE c = command->GetSize(dc, XTPBarPosition::popup);
    DeleteDC(dc);
    EXPECT_GE(s.cx, c.cx);
    // Shown: the tree in the bar; its command opens the layers window.
    ASSERT_TRUE(bar->Popup(100, 100));
    w->pump();
    EXPECT_EQ(GetParent(custom->GetControlWindow()), bar->GetSafeHwnd());
    EXPECT_TRUE(IsWindowVisible(custom->GetControlWindow()));
    // What the dropped bar shows is what painting everything again shows:
    // the tree's caption and items too, which came into the bar with their
    // container.
    auto pixels = [&] {
        RECT r;
        GetWindowRect(bar->GetSafeHwnd(), &r);
        std::vector<uint32_t> px;
        RECT got;
        EXPECT_TRUE(copy_frame_pixels(bar->GetSafeHwnd(),
                                      RECT{0, 0, r.right - r.left, r.bottom - r.top}, &px, &got));
        return px;
    };
    std::vector<uint32_t> shown = pixels();
    RedrawWindow(bar->GetSafeHwnd(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    w->pump();
    std::vector<uint32_t> again = pixels();
    ASSERT_EQ(shown.size(), again.size());
    EXPECT_TRUE(shown == again) << "the dropped bar lacks part of its content";
    // The label's band is drawn (not the container's empty background).
    HWND view = GetWindow(custom->GetControlWindow(), GW_CHILD);
    ASSERT_NE(view, nullptr);
    RECT bar_r, view_r;
    GetWindowRect(bar->GetSafeHwnd(), &bar_r);
    GetWindowRect(view, &view_r);
    const int bar_w = bar_r.right - bar_r.left;
    const uint32_t empty = shown[size_t(view_r.bottom - 1 - bar_r.top) * bar_w +
                                 size_t(view_r.left + 2 - bar_r.left)];
    int band = 0;
    for (int x = view_r.left; x < view_r.right; ++x)
        band += shown[size_t(view_r.top + 4 - bar_r.top) * bar_w + size_t(x - bar_r.left)] != empty;
    EXPECT_GT(band, (view_r.right - view_r.left) * 3 / 4);
    // A click on an item's check box in the dropped bar (which holds the
    // capture) reaches the tree: the item toggles and the bar stays open.
    PopupTreeCtrl* tree = custom->Container()->SectionTree(0);
    ASSERT_NE(tree, nullptr);
    std::vector<PopupTreeCtrl::Item> items = tree->GetChildren(PopupTreeCtrl::kRoot);
    ASSERT_FALSE(items.empty());
    POINT at{-1, tree->GetItemHeight() / 2};
    for (int x = 0; x < 100 && at.x < 0; ++x)
        if (tree->HitTest(POINT{x, at.y}).where == PopupTreeCtrl::kHitStateIcon) at.x = x + 2;
    ASSERT_GE(at.x, 0);
    MapWindowPoints(tree->Window(), bar->GetSafeHwnd(), &at, 1);
    const int before = tree->GetStateImage(items[0]);
    EXPECT_TRUE(layer().IsBlockVisible(LegendKeyOf(adv)));
    ASSERT_EQ(GetCapture(), bar->GetSafeHwnd());
    SendMessageW(bar->GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    SendMessageW(bar->GetSafeHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    idle();
    EXPECT_FALSE(layer().IsBlockVisible(LegendKeyOf(adv)));
    EXPECT_NE(tree->GetStateImage(items[0]), before);
    EXPECT_TRUE(IsWindowVisible(bar->GetSafeHwnd()));
    EXPECT_EQ(GetCapture(), bar->GetSafeHwnd());
    bar->ClosePopup();
    // A copy of the custom control hosts a container of its own.
    std::unique_ptr<CXTPControl> copy = custom->Clone();
    auto* other = dynamic_cast<ResizableCustomControl*>(copy.get());
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other->GetControlWindow(), nullptr);
    EXPECT_NE(other->GetControlWindow(), custom->GetControlWindow());
    HWND copied = other->GetControlWindow();
    copy.reset();
    EXPECT_FALSE(IsWindow(copied));
}
