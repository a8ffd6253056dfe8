// Shared pieces of the map view tests: a map database of square buildings
// in a grid, a view on a headless host window over it, a listener that
// records what it is told, and a probe graphic that records what the view
// asks of its graphics.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "map/project/map_project_impl.h"
#include "map/view/graphic.h"
#include "map/view/listener.h"
#include "map/view/map_view_impl.h"
#include "map/view/view_objects.h"
#include "platform/win32/window_types.h"
#include "tests/map/view/probe_objects.h"
#include "tests/support/temp_file.h"

namespace view_test {

// A grid of cols x rows square buildings (layer 30, table "building"): the
// building (i, j) covers [i * cell + margin, i * cell + margin + side] in x
// and the same in y with j; its oid is 1 + j * cols + i and its name "b<oid>".
struct grid_spec {
    int32_t width = 64000, height = 40000;  // the project's extent from (0, 0)
    int cols = 16, rows = 10;
    int32_t cell = 4000, margin = 1000, side = 2000;
    std::string first_name;  // the name of oid 1 when not empty
    std::string table = "building";
    std::string attributes;       // more attributes of the project (" xAsis=\"1\"")
    int32_t building_height = 0;  // of every building (map units)
};

std::unique_ptr<norv_test::temp_file> write_grid_database(const grid_spec& grid);

struct extent_call {
    int32_t min_x, min_y, max_x, max_y;
};

class recording_listener : public ILrdNotification {
public:
    void OnToolResult(int) override {}
    void OnMeasureCleared() override {}
    void OnMeasureChanged(double, double) override {}
    void OnExtentChanged(int32_t a, int32_t b, int32_t c, int32_t d) override {
        extents.push_back({a, b, c, d});
    }
    void OnHighlightChanged() override { ++highlight_changes; }
    void OnSelectionChanged() override { ++selection_changes; }
    void GetObjectText(int32_t layer, int32_t oid, IVLTextSink* sink) override {
        ++text_requests;
        if (give_text) sink->SetText(text.c_str());
    }
    void OnGraphicRemoved(IVLGraphic* g) override { removed.push_back(g); }
    void OnGraphicAdded(IVLGraphic* g) override { added.push_back(g); }
    bool OnIdentify(GeoPoint, int32_t, int32_t) override {
        ++identify_calls;
        return take_identify;
    }
    void OnReserved() override {}

    std::vector<extent_call> extents;
    int highlight_changes = 0, selection_changes = 0, text_requests = 0, identify_calls = 0;
    bool give_text = false, take_identify = false;
    std::u16string text;
    std::vector<IVLGraphic*> added, removed;
};

// What the view asked of a probe graphic, in order.
struct layout_call {
    int32_t scale;
    GeoRect visible;
    bool animating;
};

class probe_graphic : public IVLGraphic {
public:
    probe_graphic(IVLMapView* view, int z, bool tool_owned = false, std::string tag = "probe")
        : view_(view), z_(z), tool_owned_(tool_owned), tag_(std::move(tag)) {}
    ~probe_graphic() override {
        if (deleted) *deleted = true;
    }
    bool ProcessMessage(UINT message, WPARAM, LPARAM) override {
        messages.push_back(message);
        return takes_messages;
    }
    void Draw(const VLPaintContext& ctx) override;
    void InvalidateLayout() override;
    void DrawOnDevice(IVLScreen*) override { ++printed; }
    void GetBounds(RECT* out) const override { *out = fill; }
    void SetTag(const std::string& t) override { tag_ = t; }
    std::string GetTag() const override { return tag_; }
    int GetZOrder() const override { return z_; }
    bool IsToolOwned() const override { return tool_owned_; }

    // Filled in this colour on every paint, when not empty.
    RECT fill{0, 0, 0, 0};
    COLORREF colour = RGB(255, 0, 0);
    bool takes_messages = false;
    std::vector<UINT> messages;
    std::vector<SIZE> paints;  // the size of the part a Draw may change, at each Draw
    std::vector<layout_call> layouts;
    int printed = 0;
    bool* deleted = nullptr;

private:
    IVLMapView* view_;
    int z_;
    bool tool_owned_;
    std::string tag_;
};

// A view on a visible headless top-level window of the desktop's size,
// with the stand-in tools and callout (a fixture that overrides SetUp
// installs its own).
class view_fixture : public ::testing::Test {
protected:
    ~view_fixture() override;
    void SetUp() override;
    void TearDown() override;
    // Writes and opens the grid, makes the desktop w x h at 96 dpi, creates a
    // view with the standard tools (default tool 20) on a host window and
    // attaches the project (animation and wheel reversal off).
    void open(const grid_spec& grid = {}, int w = 640, int h = 400);
    // The same over another map database.
    void open_database(std::unique_ptr<norv_test::temp_file> database, int w, int h);
    // The view of a host window, without a project.
    void open_empty(int w = 320, int h = 200);
    void drain();
    void click(int x, int y);
    void key(UINT vk);
    GeoRect visible() const;
    double units_per_pixel() const;
    // The colour of a pixel of the host window's frame buffer (COLORREF).
    COLORREF pixel(int x, int y) const;

    std::unique_ptr<norv_test::temp_file> file;
    std::unique_ptr<VLMapProjectImpl> project;
    VLMapViewImpl* view = nullptr;
    HWND hwnd = nullptr;
    recording_listener listener;
    std::shared_ptr<probe_objects> probes;

private:
    std::shared_ptr<IVLViewObjectFactory> previous_factory_;
    bool installed_ = false;
};

// The device centre of grid building (i, j) for the full-extent view of the
// default grid on 640 x 400 (100 map units a pixel).
inline POINT building_centre(int i, int j) {
    return POINT{40 * i + 20, 380 - 40 * j};
}

}  // namespace view_test
