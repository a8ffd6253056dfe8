// The cache: a move that keeps the scale shifts the cached picture and
// draws only the uncovered strips, and the result is the picture a whole
// drawing gives; anything else (a new scale, a changed selection, a long
// move) draws the whole map.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "map/layers/map_project.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "tests/map/view/view_fixture.h"
#include "tools/citywriter/city_generator.h"
#include "tools/citywriter/map_tables_writer.h"

using namespace view_test;

namespace {

class ViewCache : public view_fixture {
protected:
    void SetUp() override {
        grid_spec grid;
        grid.width = 128000, grid.height = 80000, grid.cols = 32, grid.rows = 20;
        open(grid);
        GeoRect r(32000, 20000, 96000, 60000);  // 100 units a pixel, the middle
        view->SetVisibleRect(&r, false, false, true);
    }
    std::vector<uint32_t> frame() {
        UpdateWindow(hwnd);
        frame_buffer_view f = window_frame_buffer(hwnd);
        std::vector<uint32_t> out;
        for (int y = 0; y < f.height; ++y)
            out.insert(out.end(), f.pixels + y * f.stride, f.pixels + y * f.stride + f.width);
        return out;
    }
    // Pixels that differ from a whole drawing of the same view, and where.
    int differences_from_full(RECT* where = nullptr) {
        std::vector<uint32_t> shifted = frame();
        view->InvalidateCache();
        view->Refresh();
        EXPECT_EQ(view->LastRender(), VLMapViewImpl::render_kind::full);
        std::vector<uint32_t> full = frame();
        int n = 0;
        RECT box{640, 400, -1, -1};
        for (std::size_t i = 0; i < full.size(); ++i) {
            if (full[i] == shifted[i]) continue;
            ++n;
            LONG x = LONG(i % 640), y = LONG(i / 640);
            box.left = std::min(box.left, x), box.right = std::max(box.right, x + 1);
            box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y + 1);
        }
        if (where) *where = box;
        return n;
    }
};

TEST_F(ViewCache, APanShiftsThePictureAndDrawsWhatAWholeDrawingWould) {
    for (auto [dx, dy] : {std::pair{30, 0}, {-30, 0}, {0, 45}, {-25, -35}}) {
        double u = units_per_pixel();
        view->Pan(int32_t(dx * u), int32_t(dy * u), true);
        EXPECT_EQ(view->LastRender(), VLMapViewImpl::render_kind::shifted) << dx << "," << dy;
        EXPECT_EQ(differences_from_full(), 0) << dx << "," << dy;
    }
}

TEST_F(ViewCache, ArrowKeysShiftTooAndSoDoesTheAntiAliasedMap) {
    key(VK_LEFT);
    EXPECT_EQ(view->LastRender(), VLMapViewImpl::render_kind::shifted);
    EXPECT_EQ(differences_from_full(), 0);
    project->SetAntiAliasing(true);
    view->InvalidateCache();
    view->Refresh();
    key(VK_DOWN);
    EXPECT_EQ(view->LastRender(), VLMapViewImpl::render_kind::shifted);
    EXPECT_EQ(differences_from_full(), 0);
}

TEST_F(ViewCache, NewScalesNewSelectionsAndLongMovesDrawTheWholeMap) {
    key(VK_ADD);
    EXPECT_EQ(view->LastRender(), VLMapViewImpl::render_kind::full);
    view->SelectObject(30, 1 + 10 * 32 + 12, kSelectSelection, 0, false, false);
    view->Pan(int32_t(30 * units_per_pixel()), 0, false);
    EXPECT_EQ(view->LastRender(), VLMapViewImpl::render_kind::full);
    view->Pan(int32_t(500 * units_per_pixel()), 0, false);
    EXPECT_EQ(view->LastRender(), VLMapViewImpl::render_kind::full);
    view->Pan(int32_t(10 * units_per_pixel()), 0, false);
    EXPECT_EQ(view->LastRender(), VLMapViewImpl::render_kind::shifted);
    // A drawing of the view as it is, with no move, is whole.
    view->Refresh();
    EXPECT_EQ(view->LastRender(), VLMapViewImpl::render_kind::full);
}

// Raised buildings of 200 m (about 190 pixels up at this scale), one of them
// 22 pixels below the view's bottom edge: after a move that brings it in,
// its walls and roof reach some 150 pixels up into the picture, further
// than a strip's fixed reach used to be.  The strip drawn after the move
// reaches as far as the raised images of the buildings the kept picture
// lacked, so the shifted picture is the whole drawing's.
TEST_F(ViewCache, StripsReachAsFarAsTheRaisedBuildingsThePictureLacked) {
    grid_spec grid;
    grid.width = 128000, grid.height = 80000, grid.cols = 2, grid.rows = 2;
    // A building of 5 pixels at x 320, y 422 of the 640 x 400 view.
    grid.cell = 46700, grid.margin = 17300, grid.side = 500;
    grid.building_height = 20000;
    open(grid);
    GeoRect r(32000, 20000, 96000, 60000);  // 100 units a pixel
    view->SetVisibleRect(&r, false, false, true);
    IVLMapLayer* layer = project->FindLayerByTable("building", true);
    ASSERT_NE(layer, nullptr);
    layer->SetPseudo3D(true, true);
    for (bool aa : {false, true}) {
        project->SetAntiAliasing(aa);
        int came = 0;  // one of the two moves brings it in
        for (int dy : {45, -45}) {
            view->SetVisibleRect(&r, false, false, true);
            view->InvalidateCache();
            view->Refresh();
            std::vector<uint32_t> before = frame();
            view->Pan(0, int32_t(dy * units_per_pixel()), true);
            ASSERT_EQ(view->LastRender(), VLMapViewImpl::render_kind::shifted) << dy;
            std::vector<uint32_t> after = frame();
            // Did it come in?  The column above it, empty before, shows its
            // walls and roof far up.
            const uint32_t empty = before[std::size_t(150) * 640 + 300];
            int was = 0, now = 0, top = 400;
            for (int y = 150; y < 340; ++y)
                for (int x = 300; x < 380; ++x) {
                    was += before[std::size_t(y) * 640 + x] != empty;
                    if (after[std::size_t(y) * 640 + x] != empty) ++now, top = std::min(top, y);
                }
            EXPECT_EQ(was, 0) << dy << " aa " << aa;
            if (now > 100) {
                ++came;
                EXPECT_LT(top, 400 - 45 - 128) << dy << " aa " << aa;
            }
            RECT where;
            EXPECT_EQ(differences_from_full(&where), 0)
                << dy << " aa " << aa << " from " << where.left << "," << where.top << " to "
                << where.right << "," << where.bottom;
        }
        EXPECT_EQ(came, 1) << aa;
    }
}

// A generated city, with street names along the streets and labels of
// buildings: the strips are drawn with their surroundings, so labels that
// cross a strip's edge come out whole.
class ViewCityCache : public ViewCache {
protected:
    void SetUp() override {
        citywriter::city_params p;
        p.seed = 5;
        p.size = 6000;
        citywriter::city_model model = citywriter::city_model_of(p);
        citywriter::arrange_city_grid(model);
        open_database(std::make_unique<norv_test::temp_file>(
                          citywriter::city_map_of(model).database(), ".vldb"),
                      640, 400);
        GeoRect e = project->GetExtent();
        // A third of the city's width, at street scale.
        int32_t cx = e.minX / 2 + e.maxX / 2, cy = e.minY / 2 + e.maxY / 2;
        int32_t hw = (e.maxX - e.minX) / 6, hh = hw * 400 / 640;
        GeoRect r(cx - hw, cy - hh, cx + hw, cy + hh);
        view->SetVisibleRect(&r, false, false, true);
    }
};

// The one difference a whole drawing has: labels of objects that the move
// took more than ten pixels past the trailing edge, which a whole drawing no
// longer draws (it draws only objects within ten pixels of the device) while
// the shifted picture keeps them.
TEST_F(ViewCityCache, ShiftedPicturesOfALabelledMapMatchWholeDrawings) {
    for (bool aa : {false, true}) {
        project->SetAntiAliasing(aa);
        view->InvalidateCache();
        view->Refresh();
        for (UINT k : {VK_LEFT, VK_DOWN, VK_RIGHT, VK_UP}) {
            key(k);
            ASSERT_EQ(view->LastRender(), VLMapViewImpl::render_kind::shifted);
            RECT where;
            int n = differences_from_full(&where);
            EXPECT_LT(n, 640 * 400 / 200) << k << " " << aa;
            if (n == 0) continue;
            // Near the edge the map left by: the left one for a move right...
            if (k == VK_RIGHT) {
                EXPECT_LT(where.right, 160) << aa;
            } else if (k == VK_LEFT) {
                EXPECT_GT(where.left, 640 - 160) << aa;
            } else if (k == VK_DOWN) {
                EXPECT_LT(where.bottom, 160) << aa;
            } else {
                EXPECT_GT(where.top, 400 - 160) << aa;
            }
        }
    }
}

}  // namespace
