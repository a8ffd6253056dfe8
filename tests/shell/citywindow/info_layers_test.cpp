// The map's information layers in the real city window: the layers group on
// its ribbon tab following the legend tree, a directory's markers on the
// buildings of the map and the group's check box hiding them, the map's
// "show all results" button, the layers window from the layers panel, the
// view-mode switch hiding it, and a closing with the window open.
#include <gtest/gtest.h>

#include <vector>

#include "map/layers/map_project.h"
#include "map/screen/screen.h"
#include "map/view/map_view.h"
#include "mapview/icon_button.h"
#include "mapview/infolayers/map_info_block.h"
#include "mapview/infolayers/map_info_layer_data_storage.h"
#include "mapview/infolayers/map_info_layers_window.h"
#include "mapview/infolayers/norv_map_info_layer.h"
#include "mapview/map_view.h"
#include "mapview/panels.h"
#include "mapview/resource_rasters.h"
#include "platform/com/bstr_t.h"
#include "platform/toolkit/command_bars.h"
#include "platform/toolkit/control.h"
#include "platform/win32/clock.h"
#include "platform/win32/input.h"
#include "platform/win32/window.h"
#include "shell/city/base_view_frame.h"
#include "shell/city/base_view_thread_context.h"
#include "shell/city/city_window_context.h"
#include "shell/city/view_mode_switcher.h"
#include "tests/shell/citywindow/city_window_fixture.h"
#include "ui/ribbon/control_popup_wrapper.h"
#include "ui/ribbon/norv_main_ribbon_bar.h"
#include "ui/ribbon/norv_ribbon_layer_group.h"
#include "ui/ribbon/norv_ribbon_tab.h"

using namespace citywindow_test;
using NorvMap::MapInfoLayerBlockBase;

namespace {

POINT centre(const RECT& r) {
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

_com_ptr_t<IUnknown> icon_of(uint32_t id) {
    return _com_ptr_t<IUnknown>(NorvMap::PngResourceRasterFactory().MakeRaster(id, u"PNG"), false);
}

// The directory's blocks as the organisation directory makes them: a group
// and its block with the red balloon.
struct directory_blocks {
    _com_ptr_t<IUnknown> group;
    _com_ptr_t<NorvCore::IMapInfoLayerBlock> block;
    MapInfoLayerBlockBase* base() const {
        return static_cast<MapInfoLayerBlockBase*>(block.GetInterfacePtr());
    }
};

directory_blocks make_blocks() {
    directory_blocks d;
    d.group = _com_ptr_t<IUnknown>(
        static_cast<NorvCore::IControlPlacement*>(
            NorvMap::MapInfoLayerBlockGroup::create<NorvMap::MapInfoLayerBlockGroup>(
                _bstr_t(u"Norv.DirOrg.ILBlockGroup"), _bstr_t(u"Организации"), _bstr_t(),
                icon_of(342).GetInterfacePtr(), _bstr_t(u"0001MapInfoLayerBlockGroup:"))),
        false);
    auto* b = MapInfoLayerBlockBase::create<MapInfoLayerBlockBase>(
        _bstr_t(u"Norv.DirOrg.ILBlockCommon"), _bstr_t(u"Все организации"), _bstr_t(),
        icon_of(342).GetInterfacePtr(), _bstr_t(u"0001MapInfoLayerBlock:"), d.group, nullptr);
    d.block = _com_ptr_t<NorvCore::IMapInfoLayerBlock>(
        static_cast<NorvCore::IMapInfoLayerBlock*>(b), false);
    return d;
}

class InfoLayers : public city_window_fixture {
protected:
    NorvMap::NorvMapInfoLayer* layer() {
        return NorvMap::BuildingsInfoLayer(*window_context(), true);
    }
    NorvRibbonLayerGroup* layers_group() {
        NorvRibbonTab* tab = ribbon()->FindTab(u"Norv.LayersTab");
        if (!tab) return nullptr;
        return dynamic_cast<NorvRibbonLayerGroup*>(tab->FindGroup(u"Norv.Layers.Legend"));
    }
    // The buildings whose points the window's centroid caches know, up to n.
    std::vector<int32_t> buildings(size_t n) {
        const int32_t id = map()->GetLayerIdByTable("UMLRHOUS");
        std::vector<int32_t> out;
        for (int32_t oid = 1; oid < 200000 && out.size() < n; ++oid) {
            GeoPoint p;
            if (window_context()->GetFeaturePoint(id, oid, &p)) out.push_back(oid);
        }
        return out;
    }
    // The markers of the block drawn in the map window now.
    size_t drawn(NorvMap::NorvMapInfoLayer* l, IUnknown* block) {
        size_t n = 0;
        for (const NorvMap::DrawnMarker& m :
             l->GetDrawnMarkers(map()->GetEngineView()->GetScreen()))
            if (m.key == l->KeyOfBlock(block)) ++n;
        return n;
    }
    NorvMap::IconButtonEmbedded* results_button() {
        NorvMap::STPanelBase* panel = map()->GetPanel(4);
        if (!panel || panel->GetControlCount() == 0) return nullptr;
        return dynamic_cast<NorvMap::IconButtonEmbedded*>(panel->GetControl(0));
    }
    void click_in(HWND top, POINT p) {
        win32_clock::advance(1000);
        win32_input::mouse_move(top, p.x, p.y);
        win32_input::mouse_button(top, win32_input::button::left, true, p.x, p.y);
        win32_input::mouse_button(top, win32_input::button::left, false, p.x, p.y);
        pump();
    }
    void open_layers_tab() {
        ribbon()->SetCurSel(ribbon()->FindTab(u"Norv.LayersTab"));
        pump();
    }
};

}  // namespace

// A city whose organisation directory has no start list: nothing is marked
// on the map before a search.
static norv_test::window_city unmarked_city() {
    norv_test::window_city city;
    city.first_page = false;
    return city;
}

TEST_F(InfoLayers, TheLayersGroupFollowsTheTreeAndItsBoxHidesTheDirectorysMarkers) {
    open(unmarked_city());
    NorvRibbonLayerGroup* group = layers_group();
    ASSERT_NE(group, nullptr) << "the layers tab has no layers group";
    // An empty legend: only the layers panel button.
    ASSERT_EQ(group->GetCount(), 1);
    EXPECT_EQ(group->GetAt(0)->GetCaption(), u"Панель «Слои»");
    ASSERT_NE(group->GetWindowCommand(), nullptr);

    // A directory marks buildings in the middle of the town.
    NorvMap::NorvMapInfoLayer* l = layer();
    ASSERT_NE(l, nullptr);
    directory_blocks d = make_blocks();
    l->RegisterBlock(d.block, true);
    const std::vector<int32_t> oids = buildings(40);
    ASSERT_GE(oids.size(), 20u);
    for (int32_t oid : oids) ASSERT_EQ(d.base()->AddObject(oid), S_OK);
    pump();
    // The group's box came with the rebuild that the frame ran.
    group = layers_group();
    ASSERT_EQ(group->GetCount(), 2);
    auto* box = dynamic_cast<LayerItemCheckBox*>(group->GetAt(0));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetCaption(), u"Организации");
    EXPECT_EQ(box->QueryState(), NorvCheckBox::kChecked);

    // The map shows the balloons: the red of the balloon near the top of
    // a marker the layer drew.
    const size_t shown = drawn(l, d.block);
    ASSERT_GT(shown, 5u);
    int red = 0;
    for (const NorvMap::DrawnMarker& m : l->GetDrawnMarkers(map()->GetEngineView()->GetScreen())) {
        COLORREF c = pixel(map_point((m.rect.left + m.rect.right) / 2, m.rect.top + 2));
        if (c != CLR_INVALID && GetRValue(c) > 170 && GetGValue(c) < 90 && GetBValue(c) < 90) ++red;
    }
    EXPECT_GT(red, 3);

    // A click on the glyph of the group's box in the ribbon hides the
    // directory (beside it, the box drops down its child's box).
    open_layers_tab();
    ASSERT_TRUE(box->IsLaidOut());
    ASSERT_TRUE(box->HasDropDown());
    click(in_frame(ribbon()->GetSafeHwnd(), centre(box->GetGlyphRect())));
    pump();
    EXPECT_FALSE(l->IsBlockVisible(NorvMap::LegendKeyOf(d.block)));
    EXPECT_EQ(drawn(l, d.block), 0u);
    EXPECT_EQ(box->QueryState(), NorvCheckBox::kUnchecked);
    // And again shows it.
    click(in_frame(ribbon()->GetSafeHwnd(), centre(box->GetGlyphRect())));
    pump();
    EXPECT_EQ(drawn(l, d.block), shown);

    // The directory goes: the tree loses its items, the group its box.
    l->UnregisterBlock(d.block);
    pump();
    EXPECT_EQ(layers_group()->GetCount(), 1);
}

TEST_F(InfoLayers, TheResultsButtonIsOffWithoutMarksAndBringsEveryMarkIntoView) {
    open(unmarked_city());
    NorvMap::IconButtonEmbedded* button = results_button();
    ASSERT_NE(button, nullptr);
    pump();
    EXPECT_FALSE(button->IsEnabled());
    // Looking did not make the layer.
    EXPECT_EQ(NorvMap::BuildingsInfoLayer(*window_context(), false), nullptr);

    NorvMap::NorvMapInfoLayer* l = layer();
    directory_blocks d = make_blocks();
    l->RegisterBlock(d.block, true);
    const std::vector<int32_t> oids = buildings(400);
    ASSERT_GE(oids.size(), 30u);
    // Marks far apart: every tenth building.
    for (size_t i = 0; i < oids.size(); i += 10) ASSERT_EQ(d.base()->AddObject(oids[i]), S_OK);
    pump();
    EXPECT_TRUE(button->IsEnabled());

    // The map zoomed in on one corner: some marks are out of view.
    const GeoRect full = map()->GetFullExtent();
    map()->GetEngineView()->ShowPoint(full.minX + (full.maxX - full.minX) / 8,
                                      full.minY + (full.maxY - full.minY) / 8, false, 1000, false,
                                      true);
    pump();
    auto all_in_view = [&] {
        GeoRect v = visible();
        bool all = true;
        l->GetDataStorage()->QueryRect(full, [&](const NorvMap::StoredPosition& p) {
            all = all && v.ContainsPoint(GeoPoint{p.x, p.y});
        });
        return all;
    };
    ASSERT_FALSE(all_in_view());
    click(map_point(centre(button->GetRect()).x, centre(button->GetRect()).y));
    let_time_pass(2000);
    EXPECT_TRUE(all_in_view());

    // Every mark taken away: the button is off again.
    d.base()->RemoveObject(0);  // an unknown object changes nothing
    for (size_t i = 0; i < oids.size(); i += 10) d.base()->RemoveObject(oids[i]);
    pump();
    EXPECT_FALSE(button->IsEnabled());
}

TEST_F(InfoLayers, TheLayersWindowOpensFromThePanelHidesInPrintPreviewAndClosesWithTheWindow) {
    open();
    NorvMap::NorvMapInfoLayer* l = layer();
    directory_blocks d = make_blocks();
    l->RegisterBlock(d.block, true);
    for (int32_t oid : buildings(10)) d.base()->AddObject(oid);
    pump();
    NorvShell::CityWindowContext* w = window_context();
    EXPECT_EQ(w->GetMapInfoLayersWindow(false), nullptr);

    // The layers panel drops down the tree and "Открыть в отдельном окне".
    open_layers_tab();
    NorvRibbonLayerGroup* group = layers_group();
    ASSERT_NE(group, nullptr);
    auto* panel = dynamic_cast<CXTPControlPopup*>(group->GetAt(group->GetCount() - 1));
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->IsLaidOut());
    // A split button: a click on its arrow part, below its icon, drops it down.
    ASSERT_TRUE(panel->IsSplit());
    click(in_frame(ribbon()->GetSafeHwnd(),
                   centre(panel->GetSplitRect(XTPBarPosition::ribbon_group))));
    ASSERT_TRUE(panel->IsPopupOpen());
    auto* wrapper = dynamic_cast<NorvControlPopupWrapper*>(panel->GetCommandBar());
    ASSERT_NE(wrapper, nullptr);
    CXTPPopupBar* drop = wrapper->GetContent();
    ASSERT_NE(drop, nullptr);
    ASSERT_TRUE(IsWindowVisible(drop->GetSafeHwnd()));
    CXTPControl* command = nullptr;
    for (int i = 0; i < drop->GetControls()->GetCount(); ++i)
        if (drop->GetControls()->GetAt(i)->GetCaption() == u"Открыть в отдельном окне")
            command = drop->GetControls()->GetAt(i);
    ASSERT_NE(command, nullptr);
    click_in(drop->GetSafeHwnd(), centre(command->GetRect()));
    NorvMap::MapInfoLayersWindow* layers = w->GetMapInfoLayersWindow(false);
    ASSERT_NE(layers, nullptr);
    EXPECT_TRUE(layers->IsVisible());
    // Owned by the map window, which gives its top-level frame as owner.
    EXPECT_EQ(GetWindow(layers->Window(), GW_OWNER), frame_window());
    // Its tree shows the directory's group.
    ASSERT_NE(layers->Container(), nullptr);
    EXPECT_EQ(layers->Container()->SectionCount(), 1u);
    // The group's window command hides it and shows it again.
    NorvCore::ICommandActionPtr toggle(group->GetWindowCommand());
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->OnCommand(), S_OK);
    EXPECT_FALSE(layers->IsVisible());
    EXPECT_EQ(toggle->OnCommand(), S_OK);
    EXPECT_TRUE(layers->IsVisible());

    // The print preview hides it; the standard view brings it back.
    w->GetViewModeSwitcher().SwitchTo(NorvShell::kViewModePrintPreview);
    pump();
    EXPECT_FALSE(layers->IsVisible());
    w->GetViewModeSwitcher().SwitchTo(NorvShell::kViewModeStandard);
    pump();
    EXPECT_TRUE(layers->IsVisible());

    // Closed with the layers window open: every window goes.
    HWND layers_hwnd = layers->Window();
    HWND frame_hwnd = frame_window();
    close();
    EXPECT_FALSE(IsWindow(layers_hwnd));
    EXPECT_FALSE(IsWindow(frame_hwnd));
    EXPECT_EQ(context->GetFrame(), nullptr);
    EXPECT_EQ(context->GetMapInfoLayersWindow(true), nullptr);
}
