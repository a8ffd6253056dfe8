// The map window tests' fixture with the program's tools, callouts, measure
// dialog and overview installed, and helpers for buildings, drags with a
// held button and the measure dialog.
#pragma once

#include <memory>
#include <vector>

#include "geometry/geo_object.h"
#include "map/view/view_objects.h"
#include "mapview/callouts/callout.h"
#include "mapview/measure_dialog.h"
#include "tests/mapview/map_window_fixture.h"

namespace window_test {

class window_fixture : public mapview_test::map_window_fixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // The middle of the map, a quarter of its width (moves are not held by
    // its edges).
    void zoom_to_middle();
    // A building whose centre the window shows in its free part, with no
    // other layer's object over it, and that centre; false when none is found.
    bool visible_building(int32_t* layer, int32_t* oid, POINT* at, int32_t after = 0);
    // Clicks the first building the window shows (with the identify tool);
    // the callout it opens, or null when the click identified anything else.
    VLCallout* identify_building(int32_t* layer, int32_t* oid);
    // Presses, moves (each handled alone) and releases the left button.
    void press(int x, int y);
    void move(int x, int y);
    void release(int x, int y);
    void key(UINT vk);
    double units_per_pixel() const;
    NorvMap::MesuareDlg* dialog() const;
    template <class T>
    T* tool(int id) const {
        return dynamic_cast<T*>(map->GetEngineView()->GetTool(id));
    }
    std::vector<VLCallout*> callouts() const;
};

}  // namespace window_test
