// The view tests' fixture with the program's tools and callouts installed,
// a listener that gives every new callout a plain drawing helper of the
// tests' own, and helpers to make and press callouts.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "map/view/view_objects.h"
#include "mapview/callouts/callout.h"
#include "platform/win32/input.h"
#include "tests/map/view/view_fixture.h"

namespace callouts_test {

// Lays a callout out the way the info card does, in outline: a 20-pixel
// title band with the buttons at its right, a 20-pixel tab strip with
// equal headers when there are several tabs (and the menu button at its
// right), a 10-pixel bottom strip with the grip; draws the frame in grey,
// the balloon in white and the active tab's content.
class plain_helper : public ICalloutDrawHelper {
public:
    static constexpr int kBand = 20;
    void Draw(HDC dc, IVLGraphic* graphic) override;
    void Layout(IVLGraphic* graphic) override;
    void ShowMenu(int x, int y, const RECT& exclude, IVLGraphic* graphic) override;

    struct menu_call {
        int x, y;
        RECT exclude;
        IVLGraphic* graphic;
    };
    std::vector<menu_call> menus;
    int draws = 0, layouts = 0;
};

class helper_listener : public view_test::recording_listener {
public:
    void OnGraphicAdded(IVLGraphic* g) override;
    std::shared_ptr<plain_helper> helper = std::make_shared<plain_helper>();
};

class callouts_fixture : public view_test::view_fixture {
protected:
    void SetUp() override;
    void TearDown() override;
    // open() with the helper listener.
    void open_map();
    // A callout with the given tabs (titles and their HTML) at a device
    // point, added to the view and painted once.
    VLCallout* make_callout(POINT anchor,
                            const std::vector<std::pair<std::u16string, std::u16string>>& tabs,
                            int flags = 0);
    GeoPoint map_point(POINT p) const;
    void press(int x, int y);
    void release(int x, int y);
    void move(int x, int y);
    void paint();
    helper_listener helpers;

private:
    std::shared_ptr<IVLViewObjectFactory> previous_;
};

}  // namespace callouts_test
