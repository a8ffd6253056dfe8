// The map window on the real window tree: panels and their buttons, the
// wheel, a drag, the slider, back and forward, the kept extent, selections,
// the popup menu's commands and the banner.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "geometry/geo_object.h"

#include "map/layers/map_project.h"
#include "map/screen/screen.h"
#include "map/view/map_view.h"
#include "mapview/icon_button.h"
#include "mapview/layer_tags.h"
#include "mapview/map_buttons.h"
#include "mapview/panels.h"
#include "mapview/popup_commands.h"
#include "mapview/toolbar_banner_control.h"
#include "mapview/zoom_slider.h"
#include "platform/win32/clock.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "platform/win32/window_constants.h"
#include "tests/mapview/map_window_fixture.h"

using namespace NorvMap;
using namespace mapview_test;

namespace {

// The match is exact on the four edges, with no tolerance, so it suits extents that went through
// no scaling. Where rounding can creep in, the tests compare with a margin instead.
bool same(const GeoRect& a, const GeoRect& b) {
    return a.minX == b.minX && a.minY == b.minY && a.maxX == b.maxX && a.maxY == b.maxY;
}

// Null means the panel is missing, the index is past its controls, or the control there is not an
// icon button. The index is checked before GetControl is asked.
IconButtonEmbedded* button(MapView& map, int panel, size_t i) {
    STPanelBase* p = map.GetPanel(panel);
    if (!p || i >= p->GetControlCount()) return nullptr;
    return dynamic_cast<IconButtonEmbedded*>(p->GetControl(i));
}

// The middle quarter of the whole map, so that moves are not held by its
// edges.
void zoom_to_middle(MapView& map) {
    GeoRect f = map.GetFullExtent();
    // A quarter of each side serves as a half-width, so the result spans half the map each way, a
    // quarter of its area. For x from 0 to 4000, w is 1000, cx is 2000 and the extent runs from
    // 1000 to 3000.
    int32_t w = (f.maxX - f.minX) / 4, h = (f.maxY - f.minY) / 4;
    // Each edge is halved before the addition, so the sum of two large coordinates cannot overflow
    // int32_t.
    int32_t cx = f.minX / 2 + f.maxX / 2, cy = f.minY / 2 + f.maxY / 2;
    map.SetVisibleRect(GeoRect(cx - w, cy - h, cx + w, cy + h), false, true);
}

// The first n buildings of the map.
std::vector<int32_t> buildings(MapView& map, size_t n) {
    // Object ids are probed upwards from 1, and ids without an object are skipped. The search
    // gives up below 100000, so the list can be shorter than n and callers that need the full
    // count must check its size.
    std::vector<int32_t> oids;
    int32_t layer = map.GetLayerIdByTable("UMLRHOUS");
    for (int32_t oid = 1; oid < 100000 && oids.size() < n; ++oid) {
        // The object is fetched only to learn that the id exists; the unique_ptr frees it before
        // the next id is tried.
        std::unique_ptr<GeoObject> o(map.GetProject()->GetObject(layer, oid, true));
        if (o) oids.push_back(oid);
    }
    return oids;
}

// The result is in the same coordinates as the rectangle. Control rectangles are in map-window
// client coordinates, which is what click and drag take.
POINT centre(const RECT& r) {
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

}  // namespace

TEST_F(map_window_fixture, PanelsSitAtTheirPlacesWithTheirButtons) {
    // The frame takes its default size of 800 x 600, and the edge positions below are worked out
    // from those two numbers.
    open();
    ASSERT_TRUE(map->GetSafeHwnd());
    for (int t = 0; t < 6; ++t) ASSERT_NE(map->GetPanel(t), nullptr) << t;
    EXPECT_EQ(map->GetPanel(0)->GetControlCount(), 3u);  // measure, radius, pseudo-3D
    EXPECT_EQ(map->GetPanel(1)->GetControlCount(), 2u);  // back, forward
    EXPECT_NE(map->GetZoomSlider(), nullptr);
    for (int t = 0; t < 6; ++t) {
        RECT r = map->GetPanelRect(t);
        // The rectangle the map computes for a panel is compared with the one the panel really
        // has, so a layout that is computed but not applied shows up here.
        const RECT& actual = map->GetPanel(t)->GetRect();
        EXPECT_TRUE(EqualRect(&r, &actual)) << "panel " << t;
    }
    RECT top_right = map->GetPanelRect(0);
    // Panels keep 10 pixels from the window's edge: the right edge is at 790 here, and the bottom
    // of the banner panel is at 590.
    EXPECT_EQ(top_right.right, 800 - 10);
    EXPECT_EQ(top_right.top, 10);
    RECT banner = map->GetPanelRect(5);
    EXPECT_EQ(banner.bottom, 600 - 10);
    // Valid panel numbers are 0 to 5. The first number past them must throw rather than return an
    // empty rectangle.
    EXPECT_THROW(map->GetPanelRect(6), std::logic_error);
    // Buttons have their icons (the size follows the picture).
    IconButtonEmbedded* back = button(*map, 1, 0);
    ASSERT_NE(back, nullptr);
    // A button is as wide as its picture plus 10 pixels: 26 for the 16-pixel arrow, 42 for the
    // 32-pixel tool icon on the next line.
    EXPECT_EQ(back->GetSize().cx, 16 + 10);
    EXPECT_EQ(button(*map, 0, 0)->GetSize().cx, 32 + 10);
    // The free rectangle leaves the panels out.
    RECT free = map->GetFreeRect();
    // Panel 1 lies on the left and panel 5 on the right, so they bound the free rectangle from
    // those sides.
    EXPECT_GE(free.left, map->GetPanelRect(1).right);
    EXPECT_LE(free.right, map->GetPanelRect(5).left);
    // The panels are drawn: the frame colour around the back button.
    UpdateWindow(frame);
    RECT p1 = map->GetPanelRect(1);
    // The sample is taken half-way down the left edge because theme_frame_edge reads the theme's
    // frame at that same place.
    EXPECT_EQ(pixel(p1.left, (p1.top + p1.bottom) / 2), theme_frame_edge(context->theme));
}

TEST_F(map_window_fixture, ACityWithoutPseudo3DShowsTwoToolButtons) {
    norv_test::window_city city;
    // The flag has to be set before open, which writes the city file from this structure. Without
    // it the third button, pseudo-3D, is not made.
    city.mp3d = false;
    open(city);
    EXPECT_EQ(map->GetPanel(0)->GetControlCount(), 2u);
}

TEST_F(map_window_fixture, BannerTablesMissingOrEmptyGiveEmptyBanners) {
    // Neither row count provides a banner, yet the window must still be created, with a banner
    // control of zero width.
    for (int rows : {-1, 0}) {
        norv_test::window_city city;
        city.toolbar_banners = rows;
        open(city);
        ASSERT_TRUE(map->GetSafeHwnd()) << rows;
        EXPECT_EQ(map->GetToolbarBanner()->GetSize().cx, 0) << rows;
        // The fixture is cycled by hand so that the second pass starts with a fresh city. The
        // framework calls SetUp once before the body and TearDown once after it, so the loop ends
        // with SetUp to keep the pairs matched.
        TearDown();
        SetUp();
    }
}

TEST_F(map_window_fixture, TheWheelZoomsAboutTheCursorAndADragPans) {
    open();
    zoom_to_middle(*map);
    GeoRect before = visible();
    int s0 = scale();
    POINT at{300, 200};
    GeoPoint under;
    // The map point under the cursor is noted before the zoom, to be compared with the point under
    // the same pixel afterwards.
    map->GetEngineView()->GetScreen()->DeviceToMap(&at, &under, 1);
    wheel(at.x, at.y, -120);  // towards the user: zoom in
    // A smaller scale number means a closer view: 1:1000 shows less ground than 1:5000.
    EXPECT_LT(scale(), s0);
    GeoPoint after;
    map->GetEngineView()->GetScreen()->DeviceToMap(&at, &after, 1);
    // Units per pixel are read after the zoom, so the tolerances below are in pixels of the new
    // scale: 12 for the anchor point, 2 for the drag.
    double upp = map->GetEngineView()->GetScreen()->GetUnitsPerPixel();
    EXPECT_NEAR(after.x, under.x, 12 * upp);
    EXPECT_NEAR(after.y, under.y, 12 * upp);
    // A drag moves the map by the drag.
    GeoRect z = visible();
    // Dragging 60 pixels to the left moves the visible extent 60 pixels' worth of map units to the
    // right. The drag is level, so minY must not change at all.
    drag(400, 300, 340, 300);
    GeoRect panned = visible();
    EXPECT_NEAR(double(panned.minX) - z.minX, 60 * upp, 2 * upp);
    EXPECT_EQ(panned.minY, z.minY);
    EXPECT_FALSE(same(before, panned));
}

TEST_F(map_window_fixture, BackAndForwardWalkTheHistory) {
    open();
    IconButtonEmbedded* back = button(*map, 1, 0);
    IconButtonEmbedded* forward = button(*map, 1, 1);
    // Enabled states are read only after an idle pass, here and after the later steps of this
    // test.
    idle();
    EXPECT_FALSE(back->IsEnabled());
    EXPECT_FALSE(forward->IsEnabled());
    zoom_to_middle(*map);
    // The extent is reported directly as a step of its own, so that the later return has a known
    // target in GetStoredExtent.
    map->OnExtentChanged(visible(), false);
    GeoRect first = map->GetStoredExtent();
    // The clock is advanced by hand on both sides of the wheel turn, which keeps that change apart
    // in time from its neighbours.
    win32_clock::advance(5000);
    wheel(400, 300, -120);
    win32_clock::advance(5000);
    GeoRect second = visible();
    idle();
    EXPECT_TRUE(back->IsEnabled());
    EXPECT_FALSE(forward->IsEnabled());
    // A click on the back button goes back and enables forward.
    click(centre(back->GetRect()).x, centre(back->GetRect()).y);
    idle();
    // Going back may land on the stored extent exactly or with its left edge less than 200 map
    // units away.
    EXPECT_TRUE(same(visible(), first) || std::abs(visible().minX - first.minX) < 200);
    EXPECT_TRUE(forward->IsEnabled());
    click(centre(forward->GetRect()).x, centre(forward->GetRect()).y);
    idle();
    EXPECT_LT(std::abs(visible().minX - second.minX), 200);
    // A burst of changes is one step.
    size_t steps = map->GetBackCount();
    GeoRect r = visible();
    // The second argument is false for the first change and true for the next two, which folds
    // them into the step already begun. Three shifts of 100, 200 and 300 units therefore add one
    // entry to the back list.
    for (int i = 1; i <= 3; ++i) {
        GeoRect s = r;
        s.minX += 100 * i, s.maxX += 100 * i;
        map->OnExtentChanged(s, i > 1);
    }
    EXPECT_EQ(map->GetBackCount(), steps + 1);
    // No forward step may remain once new changes have been recorded.
    EXPECT_EQ(map->GetForwardCount(), 0u);
}

TEST_F(map_window_fixture, HistoriesAreBounded) {
    open();
    GeoRect r = visible();
    // Each extent differs from the last and is reported with false, so these would be fifty
    // separate steps if the list had no limit.
    for (int i = 1; i <= 50; ++i) {
        GeoRect s = r;
        s.minX += 10 * i, s.maxX += 10 * i;
        map->OnExtentChanged(s, false);
    }
    EXPECT_EQ(map->GetBackCount(), size_t(MapView::kHistoryLimit));
}

TEST_F(map_window_fixture, TheExtentIsKeptAndRestoredClamped) {
    open();
    GeoRect first = visible();
    zoom_to_middle(*map);
    wheel(400, 300, -120);
    wheel(400, 300, -120);
    // The stored extent is the reference, not the visible one, since it is what the next window
    // starts from.
    GeoRect zoomed = map->GetStoredExtent();
    close();
    map = std::make_unique<MapView>(frame, context.get());
    // The context holds a plain pointer to the map, so it must be pointed at the new window before
    // anything calls through it.
    context->map = map.get();
    // The window gets the size it had before, because another shape would change the extent and
    // spoil the comparison.
    MoveWindow(map->GetSafeHwnd(), 0, 0, 800, 600, TRUE);
    idle();
    GeoRect shown = visible();
    EXPECT_LT(shown.maxX - shown.minX, first.maxX - first.minX);
    double w = double(zoomed.maxX) - zoomed.minX;
    // The centres and then the widths must agree to within 5 per cent of the stored width. Halving
    // the edges before adding them avoids overflow.
    EXPECT_NEAR(double(shown.minX) / 2 + shown.maxX / 2, double(zoomed.minX) / 2 + zoomed.maxX / 2,
                w * 0.05);
    EXPECT_NEAR(double(shown.maxX) - shown.minX, w, w * 0.05);
}

TEST_F(map_window_fixture, TheSliderMovesTheScale) {
    open();
    SliderEmbedded* slider = map->GetZoomSlider();
    ASSERT_NE(slider, nullptr);
    idle();
    int start = slider->GetPosition();
    int s0 = scale();
    // A short click on the zoom-in button: seven pixels up and one zoom.
    POINT in = centre(slider->GetZoomInRect());
    click(in.x, in.y);
    idle();
    EXPECT_LT(scale(), s0);
    // Dragging the thumb to the bottom of the track shows the whole map.
    POINT thumb = slider->GetThumbCentre();
    RECT track = slider->GetScaleRect();
    // The drag ends 5 pixels below the track, so the position has to be held at the end of the
    // track instead of running past it.
    drag(thumb.x, thumb.y, thumb.x, track.bottom + 5);
    idle();
    EXPECT_EQ(slider->GetPosition(), slider->GetTrackLength());
    // The start position was also the end of the track: a newly opened map shows the whole city.
    EXPECT_EQ(start, slider->GetPosition());
}

TEST(SliderScale, PositionsOfTheSegmentBoundariesAndDegenerateRanges) {
    // With this track the scale has three segments: positions 0 to 14 run up to 1:1400, 14 to 63
    // up to 1:5000, and 63 to 161 up to the maximum.
    const int len = 161;
    EXPECT_EQ(SliderEmbedded::PositionOfScale(1400, 250, 100000, len), 14);
    EXPECT_EQ(SliderEmbedded::PositionOfScale(5000, 250, 100000, len), 63);
    // One unit past the boundary still falls on 63, so the position does not jump between
    // segments.
    int p = SliderEmbedded::PositionOfScale(5001, 250, 100000, len);
    EXPECT_EQ(p, 63);
    EXPECT_EQ(SliderEmbedded::PositionOfScale(250, 250, 100000, len), 0);
    EXPECT_EQ(SliderEmbedded::PositionOfScale(100000, 250, 100000, len), len);
    // No division by zero: a minimum at 1:1400 and above, a map within
    // 1:5000, a zero minimum.
    EXPECT_EQ(SliderEmbedded::PositionOfScale(1400, 1400, 100000, len), 14);
    // The minimum of 2000 lies above the scale asked for, and the answer is still the segment
    // boundary.
    EXPECT_EQ(SliderEmbedded::PositionOfScale(1400, 2000, 100000, len), 14);
    // A scale beyond the map's own maximum of 4000 is held at the end of the track.
    EXPECT_EQ(SliderEmbedded::PositionOfScale(6000, 250, 4000, len), len);
    EXPECT_EQ(SliderEmbedded::PositionOfScale(0, 0, 100000, len), 0);
    EXPECT_EQ(SliderEmbedded::ScaleOfPosition(14, 250, 100000, len), 1400);
    EXPECT_EQ(SliderEmbedded::ScaleOfPosition(63, 250, 100000, len), 5000);
    // The end of the track gives 0 and not 100000, so the two functions are not inverses there.
    // The round trip below stops at 154, one step of 7 short of it.
    EXPECT_EQ(SliderEmbedded::ScaleOfPosition(len, 250, 100000, len), 0);
    // With the minimum at 1400 the first segment covers no range of scales, so position 5 inside
    // it gives 1400.
    EXPECT_EQ(SliderEmbedded::ScaleOfPosition(5, 1400, 100000, len), 1400);
    // The round trip keeps positions.
    for (int pos = 0; pos < len; pos += 7)
        EXPECT_NEAR(SliderEmbedded::PositionOfScale(
                        SliderEmbedded::ScaleOfPosition(pos, 250, 100000, len), 250, 100000, len),
                    pos, 1)
            << pos;
}

TEST_F(map_window_fixture, ToolButtonsToggleTheirTools) {
    open();
    IconButtonEmbedded* measure = button(*map, 0, 0);
    IconButtonEmbedded* radius = button(*map, 0, 1);
    POINT m = centre(measure->GetRect()), r = centre(radius->GetRect());
    click(m.x, m.y);
    EXPECT_EQ(map->GetCurrentToolId(), 5);
    // Another tool's button switches straight over, without the first tool being turned off
    // beforehand.
    click(r.x, r.y);
    EXPECT_EQ(map->GetCurrentToolId(), 11);
    // A second click on the button of the running tool falls back to tool 20, the one the identify
    // command also selects.
    click(r.x, r.y);
    EXPECT_EQ(map->GetCurrentToolId(), 20);
    idle();
    EXPECT_FALSE(radius->IsChecked());
    // The pseudo-3D button toggles the option.
    IconButtonEmbedded* p3d = button(*map, 0, 2);
    POINT p = centre(p3d->GetRect());
    click(p.x, p.y);
    // The option starts as true in the test context. The click reaches it through
    // SetPseudo3DOption, which also passes the new value to the map.
    EXPECT_FALSE(context->pseudo3d);
    idle();
    EXPECT_FALSE(p3d->IsChecked());
}

TEST_F(map_window_fixture, SelectionsOfEachKindInTheirColours) {
    open();
    IVLMapProject* project = map->GetProject();
    ASSERT_TRUE(project->FindLayerByTable("UMLRHOUS", true));
    int32_t layer = map->GetLayerIdByTable("UMLRHOUS");
    ASSERT_NE(layer, 0);
    // Kind 0 is the selection named "default" and kind 1 the one named "tr", as the colour checks
    // below show.
    map->SetSelectionColor(0, RGB(0, 0, 255));
    map->SetSelectionColor(1, RGB(255, 0, 255));
    ISelectionSet* set = project->GetSelectionSet();
    ASSERT_NE(set->GetSelection("tr"), nullptr);
    ASSERT_NE(set->GetSelection("tr_sub"), nullptr);
    EXPECT_EQ(set->GetSelection("default")->GetColour(), RGB(0, 0, 255));
    EXPECT_EQ(set->GetSelection("tr")->GetColour(), RGB(255, 0, 255));
    std::vector<int32_t> oids = buildings(*map, 4);
    ASSERT_EQ(oids.size(), 4u);
    // The final true also brings the objects into view, which is why the scale is checked next.
    // The later call passes false.
    map->SelectObjects("UMLRHOUS", 0, {oids[0], oids[1], oids[2]}, true);
    EXPECT_EQ(set->GetSelection("default")->GetCount(), 3);
    EXPECT_TRUE(map->HasSelection());
    int s = scale();
    EXPECT_GE(s, 4950);  // the scale is computed back from the rounded extent
    EXPECT_LE(s, 5500);
    map->SelectObjects("UMLRHOUS", 1, {oids[3]}, false);
    EXPECT_EQ(set->GetSelection("tr")->GetCount(), 1);
    // One call clears both kinds: three objects were in "default" and one in "tr".
    map->ClearSelection();
    EXPECT_FALSE(map->HasSelection());
}

TEST_F(map_window_fixture, PopupCommandsFollowTheMap) {
    open();
    auto commands = CreateMapPopupCommands(map.get());
    // The tests go by index, so the order matters: 0 identify, 1 whole map, 2 and 3 show and clear
    // the selection, 6 radius, 7 and 8 measure.
    ASSERT_EQ(commands.size(), 9u);
    // Returns the call's result together with the answer, so that "not available" can be told from
    // a failed call. True is tested as "not VARIANT_FALSE" because VARIANT_TRUE is -1.
    auto state = [&](int i, bool available) {
        NorvCore::ICommandStatePtr s(commands[size_t(i)].GetInterfacePtr());
        VARIANT_BOOL v = VARIANT_FALSE;
        HRESULT hr = available ? s->get_Available(&v) : s->get_Enabled(&v);
        return std::make_pair(hr, v != VARIANT_FALSE);
    };
    // Identify is offered only while another tool is on.
    EXPECT_FALSE(state(0, true).second);
    map->SetTool(2, false);
    EXPECT_TRUE(state(0, true).second);
    commands[0]->OnCommand();
    EXPECT_EQ(map->GetCurrentToolId(), 20);
    // Show and clear the selection: disabled without one.
    EXPECT_FALSE(state(2, false).second);
    EXPECT_FALSE(state(3, false).second);
    map->SelectObjects("UMLRHOUS", 0, buildings(*map, 1), false);
    EXPECT_TRUE(state(3, false).second);
    commands[3]->OnCommand();
    EXPECT_FALSE(map->HasSelection());
    // The whole map.
    wheel(400, 300, -120);
    commands[1]->OnCommand();
    idle();
    GeoRect full = map->GetFullExtent();
    GeoRect v = visible();
    // The view may reach beyond the map where the window's shape differs from the city's; one unit
    // is allowed for rounding.
    EXPECT_LE(v.minX, full.minX + 1);
    EXPECT_GE(v.maxX, full.maxX - 1);
    // The radius and measure entries follow their tools: offered while the
    // tool holds a circle or a point.
    map->SetTool(11, false);
    EXPECT_EQ(state(6, true).first, S_OK);
    EXPECT_FALSE(state(6, true).second);
    click(400, 300);
    // Input is sent to the frame, so the map-window point is converted first. The circle takes a
    // click for its centre, a move, and a click for its radius.
    win32_input::mouse_move(frame, to_frame(POINT{450, 300}).x, to_frame(POINT{450, 300}).y);
    drain();
    click(450, 300);
    EXPECT_TRUE(state(6, true).second);
    commands[6]->OnCommand();
    EXPECT_FALSE(state(6, true).second);
    map->SetTool(5, false);
    EXPECT_FALSE(state(7, true).second);
    click(400, 300);
    EXPECT_TRUE(state(7, true).second);
    EXPECT_TRUE(state(8, true).second);
    commands[7]->OnCommand();  // the only point goes: both entries too
    EXPECT_FALSE(state(7, true).second);
    EXPECT_FALSE(state(8, true).second);
    map->SetTool(20, false);
    // With the other tool on, the entry still answers S_OK and merely reports itself unavailable.
    EXPECT_EQ(state(6, true).first, S_OK);
    EXPECT_FALSE(state(6, true).second);
}

TEST_F(map_window_fixture, TheContextMenuShowsTheMapCommands) {
    open();
    NorvCore::IPopupMenu* menu = map->GetContextMenu();
    ASSERT_NE(menu, nullptr);
    // A second request must return the same menu, not a new one.
    EXPECT_EQ(map->GetContextMenu(), menu);
}

TEST_F(map_window_fixture, ABannerClickStartsTheAdvertisersSearch) {
    norv_test::window_city city;
    city.toolbar_banners = 3;
    open(city);
    NorvUI::ToolbarBanner& banner = map->GetToolbarBanner()->GetBanner();
    ASSERT_EQ(banner.GetCount(), 3u);
    ASSERT_NE(banner.GetOrg(), 0u);
    HWND b = banner.GetSafeHwnd();
    RECT r;
    GetWindowRect(b, &r);
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    // The banner is a window of its own, so its middle is taken in screen coordinates and
    // converted to the frame's, where the input enters.
    ScreenToClient(frame, &p);
    win32_input::mouse_move(frame, p.x, p.y);
    win32_input::mouse_button(frame, win32_input::button::left, true, p.x, p.y);
    win32_input::mouse_button(frame, win32_input::button::left, false, p.x, p.y);
    drain();
    ASSERT_EQ(context->searches.size(), 1u);
    EXPECT_EQ(context->searches[0].org, banner.GetOrg());
    EXPECT_TRUE(context->searches[0].open_article);
    EXPECT_EQ(context->searches[0].caption, u"Баннер в окне карты");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the criterion after the quote is left open.
    EXPECT_EQ(context->searches[0].description.rfind(
                  u"<description>Показать</description><criterion>\"", 0),
              0u);
    // A release outside the banner does nothing.
    win32_input::mouse_button(frame, win32_input::button::left, true, p.x, p.y);
    win32_input::mouse_move(frame, 5, 5);
    win32_input::mouse_button(frame, win32_input::button::left, false, 5, 5);
    drain();
    EXPECT_EQ(context->searches.size(), 1u);
    // The row shown is kept and the next start goes on from it.
    uint32_t row = banner.GetCurrentRow();
    close();
    map = std::make_unique<MapView>(frame, context.get());
    context->map = map.get();
    // Rows count from 1 to 3 and wrap round: after row 1 comes 2, after row 3 comes 1.
    EXPECT_EQ(map->GetToolbarBanner()->GetBanner().GetCurrentRow(), row % 3 + 1);
}

TEST(LayerTags, MapLayerTagsAndPluginRange) {
    EXPECT_TRUE(IsMapLayerTag(u"Norv_Map_UMLRHOUS"));
    EXPECT_TRUE(IsMapLayerTag(u"norv_map_X"));
    // The prefix alone, with no table name after it, is not a layer tag.
    EXPECT_FALSE(IsMapLayerTag(u"Norv_Map_"));
    EXPECT_EQ(MapLayerTagTable(u"Norv_Map_UMLRHOUS"), "UMLRHOUS");
    // An empty tag is refused as well, although it has no prefix. The next line shows that case
    // does not matter.
    EXPECT_FALSE(HasNoReservedPrefix(u""));
    EXPECT_FALSE(HasNoReservedPrefix(u"NORV_x"));
    EXPECT_TRUE(HasNoReservedPrefix(u"Sketch"));
    EXPECT_TRUE(IsPluginLayerTag(u"5000Plugin:1"));
    EXPECT_FALSE(IsPluginLayerTag(u"9500Other:1"));
    EXPECT_TRUE(IsTransportTable("UMLROSTP"));
    EXPECT_FALSE(IsTransportTable("UMLRHOUS"));
}
