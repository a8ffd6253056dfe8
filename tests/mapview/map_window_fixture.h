// The map window on a headless parent window over a generated city, with a
// city context that records what the map asks of its city window.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mapview/map_city_context.h"
#include "mapview/map_view.h"
#include "mapview/resource_rasters.h"
#include "storage/base_file.h"
#include "tests/support/saved_environment.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_city.h"
#include "ui/theme/norv_paint_manager.h"

namespace mapview_test {

struct search_call {
    uint32_t org;
    bool open_article;
    std::u16string caption, description;
};

class test_city_context : public NorvMap::MapCityContext {
public:
    explicit test_city_context(NorvData::base_file* file);
    ~test_city_context() override;

    // CommandButtonContext
    NorvUtil::ResourceRasterFactory& GetResourceRasterFactory() override { return rasters; }
    NorvUtil::ZoomSliderControl& GetZoomSlider() override;
    bool IsFrameCompact() override { return compact; }
    bool IsOverviewVisible() override { return map && map->IsOverviewVisible(); }
    void SetOverviewVisible(bool v) override {
        if (map) map->SetOverviewVisible(v);
    }
    void UpdateBannerPosition() override {
        if (map) map->UpdateBannerPosition();
    }
    NorvUtil::PrintPreviewControl& GetPrintPreview() override;
    void LeavePrintPreview() override {}
    // BannerHost
    NorvData::base_file* GetBaseFile() override { return file; }
    void SearchWithCriteria(uint32_t org, bool open_article, const std::u16string& caption,
                            const std::u16string& description) override {
        searches.push_back({org, open_article, caption, description});
    }
    // PopupMenuOwner
    HWND GetMenuOwnerWindow() override { return frame; }
    // MapCityContext
    NorvMap::MapView* GetMapView() override { return map; }
    std::shared_ptr<NorvUtil::ActionContainer> GetActionContainer() override { return container; }
    message_pump* GetMessageLoop() override { return &loop; }
    NorvPaintManager& GetPaintManager() override { return theme; }
    HWND GetFrameWindow() override { return frame; }
    bool IsActiveCityWindow() override { return true; }
    bool GetPseudo3DOption() override { return pseudo3d; }
    void SetPseudo3DOption(bool on) override {
        pseudo3d = on;
        if (map) map->SetPseudo3D(on);
    }
    void SearchLogoOrganisation(uint32_t oid, const char* index,
                                const std::u16string& description) override {
        logos.push_back(oid);
    }
    void PickRouteStation(uint32_t oid) override { stops.push_back(oid); }

    NorvData::base_file* file;
    NorvMap::MapView* map = nullptr;
    HWND frame = nullptr;
    message_pump loop;
    std::shared_ptr<NorvUtil::ActionContainer> container;
    NorvPaintManager theme;
    NorvMap::PngResourceRasterFactory rasters;
    bool compact = false, pseudo3d = true;
    std::vector<search_call> searches;
    std::vector<uint32_t> logos, stops;
};

// The colour of the theme's on-map frame at its left edge, half-way down
// (the edge stretches along the panel's height).
COLORREF theme_frame_edge(const NorvPaintManager& theme);

class map_window_fixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes the city, opens it and makes the map window in a w x h frame.
    void open(const norv_test::window_city& city = {}, int w = 800, int h = 600);
    // Opens a city file that is there already (the demo city) the same way.
    void open_file(const std::string& city_path, int w, int h);
    // Closes the map window (the extent is kept), keeping the city file.
    void close();
    void drain();
    void idle();
    void click(int x, int y);
    void drag(int x1, int y1, int x2, int y2);
    void wheel(int x, int y, int delta);
    GeoRect visible() const;
    int scale() const;
    COLORREF pixel(int x, int y) const;
    // Map-window client point -> frame client point.
    POINT to_frame(POINT p) const;

    norv_test::saved_environment env{{"NORV_REGISTRY_DIR"}};
    norv_test::temp_dir dir;
    std::string path;
    std::unique_ptr<NorvData::base_file> file;
    std::unique_ptr<test_city_context> context;
    std::unique_ptr<NorvMap::MapView> map;
    HWND frame = nullptr;
};

}  // namespace mapview_test
