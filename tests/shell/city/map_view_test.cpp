// The start-up commands and the runtime options on the map window itself
// (through the adapter the frame hands out): a house found by its street
// and number is selected on the map and the map zooms to it; the options
// reach the map project and the map window's panels.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/tbl_address_elem.h"
#include "data/tbl_street.h"
#include "map/layers/map_project.h"
#include "map/layers/selection.h"
#include "platform/com/com_object.h"
#include "shell/city/map_building_query.h"
#include "shell/city/map_view_adapter.h"
#include "shell/city/view_commands.h"
#include "shell/options/runtime_options.h"
#include "tests/mapview/map_window_fixture.h"

namespace {

// A command line of texts.
class texts_line : public com_object<texts_line, NorvCore::ICommandLine> {
public:
    explicit texts_line(std::vector<std::u16string> args) : args_(std::move(args)) {}
    HRESULT get_ArgumentCount(int32_t* out) override {
        *out = static_cast<int32_t>(args_.size());
        return S_OK;
    }
    HRESULT get_ArgumentValue(int32_t position, VARIANT* out) override {
        VariantInit(out);
        if (position < 0 || position >= static_cast<int32_t>(args_.size())) return E_INVALIDARG;
        _variant_t v(std::u16string_view{args_[position]});
        *out = v.Detach();
        return S_OK;
    }

private:
    std::vector<std::u16string> args_;
};

class on_the_map : public NorvShell::ViewCommandTarget {
public:
    on_the_map(NorvMap::MapView& view, NorvData::base_file* file)
        : adapter(view), file_(file), alive_(std::make_shared<int>(0)) {}
    NorvShell::CityMapView* CommandMapView() override { return &adapter; }
    NorvCore::IQueryPtr CreateBuildingQuery() override {
        return NorvShell::NorvCOMQueryMapBuilding::Create(
            file_, alive_, [this] { return adapter.GetLayerIdByTable("UMLRHOUS"); });
    }
    NorvShell::MapViewAdapter adapter;

private:
    NorvData::base_file* file_;
    std::shared_ptr<int> alive_;
};

class MapCommands : public mapview_test::map_window_fixture {};

TEST_F(MapCommands, AHouseFoundIsSelectedAndZoomedTo) {
    open();
    // A street of the city itself with a house on the map.
    auto* streets = file->tables().get<NorvData::tbl_street>();
    auto* houses = file->tables().get<NorvData::tbl_address_elem>();
    ASSERT_TRUE(streets && houses);
    std::u16string street, number;
    streets->search_on_map(
        [&](const NorvData::tbl_street::street_full_name& s) {
            if (!s.city_name.empty()) return true;
            houses->search_on_map(
                [&](uint32_t, const std::u16string& n) {
                    number = n;
                    return false;
                },
                s.street_id, u"");
            if (number.empty()) return true;
            street = s.street_name;
            return false;
        },
        u"", NorvData::tbl_street::any_city);
    ASSERT_FALSE(number.empty());
    on_the_map target(*map, file.get());
    ASSERT_FALSE(map->HasSelection());
    GeoRect before = visible();
    _variant_t result = NorvShell::ExecuteViewCommands(
        target,
        NorvCore::ICommandLinePtr(texts_line::create(std::vector<std::u16string>{
                                      u"!find:map_building", street, number, u"!select:zoom"}),
                                  false));
    ASSERT_EQ(result.vt, VT_UNKNOWN);
    idle();
    EXPECT_TRUE(map->HasSelection());
    GeoRect after = visible();
    EXPECT_TRUE(after.minX != before.minX || after.maxX != before.maxX ||
                after.minY != before.minY || after.maxY != before.maxY);
    int s = scale();
    EXPECT_GE(s, 4900);  // 1:5000 .. 1:5500, give or take the screen's rounding
    EXPECT_LE(s, 5600);
    // "!select" with nothing found clears the selection.
    NorvShell::ExecuteViewCommands(
        target, NorvCore::ICommandLinePtr(
                    texts_line::create(std::vector<std::u16string>{u"!select"}), false));
    idle();
    EXPECT_FALSE(map->HasSelection());
}

// Houses of the city's own streets that are on the map, one per street.
std::vector<std::pair<std::u16string, std::u16string>> houses_on_the_map(NorvData::base_file& file,
                                                                         std::size_t wanted) {
    std::vector<std::pair<std::u16string, std::u16string>> out;
    auto* streets = file.tables().get<NorvData::tbl_street>();
    auto* houses = file.tables().get<NorvData::tbl_address_elem>();
    if (!streets || !houses) return out;
    streets->search_on_map(
        [&](const NorvData::tbl_street::street_full_name& s) {
            if (!s.city_name.empty()) return true;
            std::u16string number;
            houses->search_on_map(
                [&](uint32_t, const std::u16string& n) {
                    number = n;
                    return false;
                },
                s.street_id, u"");
            if (!number.empty()) out.emplace_back(s.street_name, number);
            return out.size() < wanted;
        },
        u"", NorvData::tbl_street::any_city);
    return out;
}

IVLSelection* default_selection(NorvMap::MapView& map) {
    ISelectionSet* set = map.GetProject() ? map.GetProject()->GetSelectionSet() : nullptr;
    return set ? set->GetSelection("default") : nullptr;
}

bool inside(const GeoRect& inner, const GeoRect& outer) {
    return inner.minX >= outer.minX && inner.maxX <= outer.maxX && inner.minY >= outer.minY &&
           inner.maxY <= outer.maxY;
}

TEST_F(MapCommands, EachCommandOnTheMap) {
    open();
    auto found = houses_on_the_map(*file, 2);
    ASSERT_EQ(found.size(), 2u);
    on_the_map target(*map, file.get());
    auto run = [&](std::vector<std::u16string> items) {
        _variant_t r = NorvShell::ExecuteViewCommands(
            target, NorvCore::ICommandLinePtr(texts_line::create(std::move(items)), false));
        idle();
        return r;
    };
    IVLSelection* selection = default_selection(*map);
    ASSERT_TRUE(selection);

    auto same = [](const GeoRect& a, const GeoRect& b) {
        return a.minX == b.minX && a.maxX == b.maxX && a.minY == b.minY && a.maxY == b.maxY;
    };
    // Zoomed in by hand at a corner until the extent is out of view.
    auto look_away = [&](const GeoRect& extent) {
        for (int i = 0; i < 8 && inside(extent, visible()); ++i) {
            wheel(5, 5, -120);
            idle();
        }
        return !inside(extent, visible());
    };

    // Two searches selected: the selection holds both, the map stays.
    GeoRect start = visible();
    _variant_t both = run({u"!find:map_building", found[0].first, found[0].second,
                           u"!find:map_building", found[1].first, found[1].second, u"!select"});
    ASSERT_EQ(both.vt, VT_ARRAY | VT_VARIANT);
    EXPECT_EQ(selection->GetCount(), 2);
    EXPECT_TRUE(same(start, visible()));
    GeoRect extent;
    ASSERT_TRUE(selection->GetExtent(&extent));

    // "!select:show": the map fits both houses.
    ASSERT_TRUE(look_away(extent));
    run({u"!find:map_building", found[0].first, found[0].second, u"!find:map_building",
         found[1].first, found[1].second, u"!select:show"});
    EXPECT_EQ(selection->GetCount(), 2);
    EXPECT_TRUE(inside(extent, visible()));

    // "!select" with only one house: the selection holds it, the map stays.
    GeoRect before = visible();
    _variant_t one = run({u"!find:map_building", found[0].first, found[0].second, u"!select"});
    ASSERT_EQ(one.vt, VT_UNKNOWN);
    EXPECT_EQ(selection->GetCount(), 1);
    EXPECT_TRUE(same(before, visible()));

    // "!zoom:selection": the selection at 1:5000 .. 1:5500.
    run({u"!zoom:selection"});
    EXPECT_GE(scale(), 4900);
    EXPECT_LE(scale(), 5600);
    ASSERT_TRUE(selection->GetExtent(&extent));
    EXPECT_TRUE(inside(extent, visible()));

    // "!show:selection" brings the selection back in view (no scale limits).
    ASSERT_TRUE(look_away(extent));
    run({u"!show:selection"});
    EXPECT_TRUE(inside(extent, visible()));

    // "!clear" drops the results: a "!select" after it clears the map's
    // selection.
    _variant_t none =
        run({u"!find:map_building", found[1].first, found[1].second, u"!clear", u"!select:only"});
    EXPECT_EQ(none.vt, VT_EMPTY);
    EXPECT_EQ(selection->GetCount(), 0);
    EXPECT_FALSE(map->HasSelection());
}

TEST_F(MapCommands, TheOptionsReachTheMapProject) {
    open();
    NorvShell::MapViewAdapter adapter(*map);
    IVLMapProject* project = map->GetProject();
    ASSERT_TRUE(project);
    // As the options apply them: zoom from the centre, smooth panning and
    // moves, the wheel not reversed.
    adapter.SetEngineOption(NorvShell::kEngineZoomFromCorner, 0);
    adapter.SetEngineOption(NorvShell::kEngineNoSmoothPan, 1);
    adapter.SetEngineOption(NorvShell::kEngineWheelReversed, 1);
    EXPECT_EQ(project->GetOption(NorvShell::kEngineZoomFromCorner), 0);
    EXPECT_EQ(project->GetOption(NorvShell::kEngineNoSmoothPan), 1);
    EXPECT_EQ(project->GetOption(NorvShell::kEngineWheelReversed), 1);
    adapter.SetEngineOption(NorvShell::kEngineIdentifyColor, RGB(1, 2, 3));
    EXPECT_EQ(project->GetOption(NorvShell::kEngineIdentifyColor),
              static_cast<int32_t>(RGB(1, 2, 3)));
}

}  // namespace
