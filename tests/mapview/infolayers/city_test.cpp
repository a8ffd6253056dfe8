// The information layer over the buildings of a generated city: a directory
// marking 10,000 of them, as the organisation directory marks its results.
#include <gtest/gtest.h>

#include <set>

#include "map/layers/map_project.h"
#include "map/screen/screen.h"
#include "mapview/infolayers/layers_panel.h"
#include "mapview/infolayers/map_info_layer_commands.h"
#include "platform/win32/menu.h"
#include "tests/mapview/infolayers/info_fixture.h"
#include "tests/ui/ribbon/ribbon_fixture.h"
#include "ui/ribbon/norv_ribbon_tab.h"

using namespace NorvMap;

namespace {

constexpr int kMarked = 10000;

class MarkedCity : public info_test::info_fixture {
protected:
    void SetUp() override {
        info_fixture::SetUp();
        open_generated(17500, 1280, 800);
        buildings = project->FindLayerByTable("UMLRHOUS", true);
        ASSERT_NE(buildings, nullptr);
        const int table = project->FindTable("UMLRHOUS");
        ASSERT_GE(project->GetRecordCount(table), kMarked);
        // The directory's two blocks under their group: advertisers and the
        // others, as the organisation directory registers them.
        group = info_test::make_group(u"Организации");
        advertisers = add_block(u"Организации (рекламодатели)", true, group, 408);
        common = add_block(u"Организации", true, group, 342);
        // Every tenth an advertiser; buildings the map does not draw are
        // refused (E_INVALIDARG), those of places outside the city's map
        // left out.
        int n = 0;
        const GeoRect extent = project->GetExtent();
        for (int32_t oid : building_oids) {
            if (n == kMarked) break;
            GeoPoint at;
            if (ctx->GetFeaturePoint(buildings->GetId(), oid, &at) && !extent.ContainsPoint(at))
                continue;
            auto* b = info_test::as_block(n % 10 == 9 ? advertisers : common);
            HRESULT hr = b->AddObject(oid);
            ASSERT_TRUE(hr == S_OK || hr == E_INVALIDARG) << oid;
            if (hr == S_OK) marked.push_back(oid), ++n;
        }
        ASSERT_EQ(n, kMarked);
    }
    size_t markers_of(NorvCore::IMapInfoLayerBlock* b) {
        const int32_t key = layer().KeyOfBlock(b);
        size_t n = 0;
        for (const DrawnMarker& m : layer().GetDrawnMarkers(view->GetScreen())) n += m.key == key;
        return n;
    }

    IVLMapLayer* buildings = nullptr;
    _com_ptr_t<IUnknown> group;
    _com_ptr_t<NorvCore::IMapInfoLayerBlock> advertisers, common;
    std::vector<int32_t> marked;
};

}  // namespace

TEST_F(MarkedCity, TenThousandBuildingsAreMarkedShownAndFoundAgain) {
    EXPECT_EQ(layer().GetDataStorage()->Size(), size_t(kMarked));
    // All results in view.
    IUnknown* out = nullptr;
    ASSERT_EQ(MapInfoLayerShowResultsButton::Create(ctx.get(), &out), S_OK);
    NorvCore::ICommandActionPtr results(out);
    out->Release();
    ASSERT_EQ(results->OnCommand(), S_OK);
    render();
    EXPECT_EQ(markers_of(common), size_t(kMarked - kMarked / 10));
    EXPECT_EQ(markers_of(advertisers), size_t(kMarked / 10));
    const GeoRect v = visible();
    layer().GetDataStorage()->QueryRect(project->GetExtent(), [&](const StoredPosition& p) {
        EXPECT_TRUE(v.ContainsPoint(GeoPoint{p.x, p.y}));
    });

    // The legend: the common block checked off hides its markers, the group
    // is mixed, and the layers window and the ribbon's layers group show
    // the same.
    MapInfoLayersWindow& w = *ctx->GetMapInfoLayersWindow(true);
    ASSERT_EQ(w.Container()->SectionCount(), 1u);
    ribbon_test::window rw(1280, 300, false);
    ctx->bars = rw.bars.get();
    NorvRibbonTab* tab = rw.ribbon->CreateTab(u"Слои", u"Norv.LayersTab", u"0030");
    auto* layers = static_cast<NorvRibbonLayerGroup*>(tab->CreateGroup(
        u"Показать / Скрыть", u"Norv.Layers.Legend", u"0010NorvLayerControl",
        [this](NorvRibbonContext* rc, NorvRibbonTab* t, const std::u16string& caption,
               const std::u16string& tag, const std::u16string& code, uint16_t id) {
            return std::unique_ptr<NorvRibbonGroup>(
                CreateLayersRibbonGroup(ctx.get(), rc, t, caption, tag, code, id));
        }));
    layers->Rebuild();
    rw.ribbon->SetCurSel(tab);
    rw.pump();
    ASSERT_EQ(layers->GetCount(), 2);  // the directory's group, the panel button
    auto* org = dynamic_cast<LayerItemCheckBox*>(layers->GetAt(0));
    ASSERT_NE(org, nullptr);
    ASSERT_TRUE(org->HasDropDown());
    ASSERT_EQ(org->GetPopupBar()->GetControls()->GetCount(), 2);
    auto* common_box =
        dynamic_cast<LayerItemCheckBox*>(org->GetPopupBar()->GetControls()->GetAt(1));
    ASSERT_NE(common_box, nullptr);
    ASSERT_EQ(common_box->GetKey(), LegendKeyOf(common));
    EXPECT_EQ(org->GetState(), NorvCheckBox::kChecked);

    ctx->tree->ToggleItem(LegendKeyOf(common));
    ctx->idle();
    rw.pump();
    render();
    EXPECT_EQ(markers_of(common), 0u);
    EXPECT_EQ(markers_of(advertisers), size_t(kMarked / 10));
    PopupTreeCtrl& tree = *w.Container()->SectionTree(0);
    EXPECT_EQ(tree.GetStateImage(tree.FindItem(LegendKeyOf(group))), 3);
    EXPECT_EQ(tree.GetStateImage(tree.FindItem(LegendKeyOf(common))), 1);
    EXPECT_EQ(org->GetState(), NorvCheckBox::kIndeterminate);
    EXPECT_EQ(common_box->GetState(), NorvCheckBox::kUnchecked);

    // The ribbon's box shows the block again: its markers come back and
    // the window's tree follows.
    common_box->Toggle();
    ctx->idle();
    rw.pump();
    render();
    EXPECT_EQ(markers_of(common), size_t(kMarked - kMarked / 10));
    EXPECT_EQ(tree.GetStateImage(tree.FindItem(LegendKeyOf(group))), 2);
    EXPECT_EQ(tree.GetStateImage(tree.FindItem(LegendKeyOf(common))), 2);
    EXPECT_EQ(org->GetState(), NorvCheckBox::kChecked);
    ctx->bars = nullptr;
}

TEST_F(MarkedCity, ABuildingOfManyBlocksGetsItsMenuAndItsMarkersAreHit) {
    // Nine plug-ins mark one building as well: ten blocks in all.
    const int32_t crowded = marked[4321];
    std::vector<_com_ptr_t<NorvCore::IMapInfoLayerBlock>> plugins;
    for (int i = 0; i < 9; ++i) {
        plugins.push_back(add_block(u"Плагин " + std::u16string(1, char16_t(u'1' + i)), false));
        info_test::as_block(plugins.back())->AddObject(crowded);
    }
    const GeoPoint c = point_of(crowded);
    // At 1:1000 the neighbours' icons stand clear of this building's.
    view->ShowPoint(c.x, c.y, false, 1000, false, true);
    render();
    POINT d;
    view->GetScreen()->MapToDevice(&c, &d, 1);
    // The east place holds the group icon; its menu lists the blocks after
    // the eighth (the directory's first): plug-ins 8 and 9.
    const std::vector<int32_t> rest = layer().CollectOverflowKeys(c);
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0], layer().KeyOfBlock(plugins[7]));
    std::vector<std::u16string> items;
    menus->script({[&](HWND) {
        HMENU m = menus->init_popups.back();
        for (int i = 0; i < GetMenuItemCount(m); ++i) {
            char16_t text[64] = {};
            GetMenuStringW(m, UINT(i), text, 64, MF_BYPOSITION);
            items.push_back(text);
        }
    }});
    click(d.x + 24, d.y);
    EXPECT_EQ(items, (std::vector<std::u16string>{u"Плагин 8", u"Плагин 9"}));
    // The centre icon is the directory's (trusted first): a click on it
    // identifies the building.
    view->ClearHighlight(false, false);
    click(d.x, d.y);
    int32_t layer_id = 0, oid = 0;
    ASSERT_TRUE(view->GetHighlight(&layer_id, &oid));
    EXPECT_EQ(layer_id, buildings->GetId());
    EXPECT_EQ(oid, crowded);
}
