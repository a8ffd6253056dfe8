// A map view over the map of a generated city, for the benchmarks of the
// map view and what draws on it: the city of `size` addresses (seed 11,
// streets on a grid) written to a temporary map database, the desktop set
// to a 1920 x 1080 screen at 96 dpi, and the view in a popup window of that
// size, animation off.  Header only.
#pragma once

#include <cstdint>
#include <memory>

#include "map/project/map_project_impl.h"
#include "map/screen/screen.h"
#include "map/view/engine_factory.h"
#include "map/view/map_view_host.h"
#include "map/view/map_view_impl.h"
#include "map/view/resource_module.h"
#include "platform/win32/window.h"
#include "tests/support/temp_file.h"
#include "tools/citywriter/city_generator.h"
#include "tools/citywriter/map_tables_writer.h"

namespace norv_bench {

constexpr int kViewWidth = 1920, kViewHeight = 1080;

struct generated_map_view {
    explicit generated_map_view(uint32_t size) {
        citywriter::city_params p;
        p.seed = 11;
        p.size = size;
        citywriter::city_model model = citywriter::city_model_of(p);
        citywriter::arrange_city_grid(model);
        file = std::make_unique<norv_test::temp_file>(citywriter::city_map_of(model).database(),
                                                      ".vldb");
        ScreenDevice d;
        d.width_px = kViewWidth, d.height_px = kViewHeight;
        d.width_mm = kViewWidth * 25.4 / 96, d.height_mm = kViewHeight * 25.4 / 96;
        SetDesktopDevice(d);
        project = std::make_unique<VLMapProjectImpl>();
        project->OpenFile(file->wpath(), 0);
        project->SetOption(kOptAnimate, 0);
        view = static_cast<VLMapViewImpl*>(CreateMapView());
        view->Create(vlres::program_module(), u"bench", true, 20);
        hwnd = CreateMapViewHost(view, nullptr, RECT{0, 0, kViewWidth, kViewHeight},
                                 WS_POPUP | WS_VISIBLE, false);
        view->SetProject(project.get());
    }

    // Shows the city's middle at 1:`scale`.
    void show_middle_at(int32_t scale) {
        GeoRect e = project->GetExtent();
        double u = view->GetScreen()->UnitsPerPixelForScale(scale);
        int32_t cx = e.minX / 2 + e.maxX / 2, cy = e.minY / 2 + e.maxY / 2;
        int32_t hw = int32_t(kViewWidth * u / 2), hh = int32_t(kViewHeight * u / 2);
        GeoRect r(cx - hw, cy - hh, cx + hw, cy + hh);
        view->SetVisibleRect(&r, false, false, true);
    }

    std::unique_ptr<norv_test::temp_file> file;
    std::unique_ptr<VLMapProjectImpl> project;
    VLMapViewImpl* view = nullptr;
    HWND hwnd = nullptr;
};

}  // namespace norv_bench
