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
