/*
 * Sets up the map window for the tests and turns their steps into mouse and key input. Points are
 * given in the map window's coordinates and pass through to_frame, because the input is sent to
 * the frame window. The input helpers do not run the message queue themselves, so a test drains it
 * before it looks at the result. The remaining helpers read state back from the engine's view.
 */
#include "tests/mapview/window/window_fixture.h"

#include <cmath>

#include "map/layers/map_project.h"
#include "map/screen/screen.h"
#include "mapview/map_view_tools.h"
#include "platform/win32/clock.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"

namespace window_test {

void window_fixture::SetUp() {
    map_window_fixture::SetUp();
    NorvMap::InstallMapViewTools();
}

void window_fixture::TearDown() {
    // The base class tears down first, while the factory and the extensions are still installed;
    // both are cleared only after that, so nothing carries over to the next test.
    map_window_fixture::TearDown();
    SetViewObjectFactory(nullptr);
    NorvMap::SetMapViewExtensions({});
}

void window_fixture::zoom_to_middle() {
    GeoRect f = map->GetFullExtent();
    int32_t w = (f.maxX - f.minX) / 8, h = (f.maxY - f.minY) / 8;
    // Each edge is halved before the sum: two edges of 1,500,000,000 would add up past int32_t's
    // limit, their halves do not. With w an eighth of the width, cx - w to cx + w spans a quarter.
    int32_t cx = f.minX / 2 + f.maxX / 2, cy = f.minY / 2 + f.maxY / 2;
    map->SetVisibleRect(GeoRect(cx - w, cy - h, cx + w, cy + h), false, true);
    idle();
}

// Tries object ids upwards from after + 1 to 4999, so passing the last id found continues the
// search. The layer is written in any case, the id and the point only on success.
bool window_fixture::visible_building(int32_t* layer, int32_t* oid, POINT* at, int32_t after) {
    *layer = map->GetLayerIdByTable("UMLRHOUS");
    RECT free = map->GetFreeRect();
    InflateRect(&free, -40, -40);
    IVLScreen* screen = map->GetEngineView()->GetScreen();
    for (int32_t id = after + 1; id < 5000; ++id) {
        std::unique_ptr<GeoObject> o(map->GetProject()->GetObject(*layer, id, true));
        if (!o) continue;
        GeoPoint c;
        GeoObjectCenterPoint(*o, &c);
        if (!o->ContainsPoint(c)) continue;
        POINT p;
        screen->MapToDevice(&c, &p, 1);
        if (!PtInRect(&free, p)) continue;
        // Not under another layer's object (the generated city's station
        // areas cover some houses): the engine's topmost hit is the house.
        HitResult top;
        const double tolerance = std::trunc(
            (screen->GetZoomFactor() + 0.5) *
            screen->DeviceToMapLength(map->GetProject()->GetOption(kOptPickTolerance), -1));
        if (map->GetProject()->HitTest(screen, c, tolerance, &top, 1, false, false) != 1 ||
            top.layer_id != *layer || top.oid != id)
            continue;
        *oid = id;
        *at = p;
        return true;
    }
    return false;
}

VLCallout* window_fixture::identify_building(int32_t* layer, int32_t* oid) {
    // One click on the first building the window shows: a building's own
    // point identifies that building and opens its callout, or the test fails.
    POINT at;
    if (!visible_building(layer, oid, &at)) return nullptr;
    click(at.x, at.y);
    int32_t hl = 0, ho = 0;
    std::vector<VLCallout*> open = callouts();
    if (!map->GetEngineView()->GetHighlight(&hl, &ho) || hl != *layer || ho != *oid ||
        open.size() != 1)
        return nullptr;
    return open[0];
}

void window_fixture::press(int x, int y) {
    // Time passes before each press, so that two presses at one place do not count as a double
    // click.
    win32_clock::advance(1000);
    POINT p = to_frame(POINT{x, y});
    win32_input::mouse_move(frame, p.x, p.y);
    win32_input::mouse_button(frame, win32_input::button::left, true, p.x, p.y);
}

void window_fixture::move(int x, int y) {
    POINT p = to_frame(POINT{x, y});
    win32_input::mouse_move(frame, p.x, p.y);
}

void window_fixture::release(int x, int y) {
    POINT p = to_frame(POINT{x, y});
    win32_input::mouse_button(frame, win32_input::button::left, false, p.x, p.y);
}

void window_fixture::key(UINT vk) {
    win32_input::key(vk, true);
    win32_input::key(vk, false);
}

double window_fixture::units_per_pixel() const {
    return map->GetEngineView()->GetScreen()->GetUnitsPerPixel();
}

NorvMap::MesuareDlg* window_fixture::dialog() const {
    return dynamic_cast<NorvMap::MesuareDlg*>(map->GetMeasureDialog());
}

std::vector<VLCallout*> window_fixture::callouts() const {
    std::vector<VLCallout*> out;
    IVLMapView* v = map->GetEngineView();
    for (int i = 0; i < v->GetGraphicCount(); ++i)
        if (auto* c = dynamic_cast<VLCallout*>(v->GetGraphic(i))) out.push_back(c);
    return out;
}

}  // namespace window_test
