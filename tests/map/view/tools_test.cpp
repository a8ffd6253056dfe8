// Tools: the standard set, the modifier keys, the edge tools, panning by
// either button, the step pans paced by the view's timer, the click
// threshold, zooming by click, and a window destroyed under a drag.
#include <gtest/gtest.h>

#include <cmath>

#include "map/layers/map_project.h"
#include "map/view/basic_tools.h"
#include "map/view/engine_factory.h"
#include "map/view/map_view_host.h"
#include "map/view/resource_module.h"
#include "platform/win32/clock.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "tests/map/view/view_fixture.h"

using namespace view_test;
using win32_input::button;

namespace {

using ViewTools = view_fixture;

int effective(IVLMapView* v) {
    IVLTool* t = v->GetTool(0);
    return t ? t->GetId() : 0;
}

void zoom_to_quarter(IVLMapView* v) {
    GeoRect r(24000, 15000, 40000, 25000);
    v->SetVisibleRect(&r, false, false, true);
}

TEST_F(ViewTools, TheStandardToolsComeInTheirOrderWithTheirNamesAndCursors) {
    open();
    const std::pair<int, const char16_t*> expected[] = {
        {20, u"IDENTIFY"}, {2, u"ZOOMIN"},  {3, u"ZOOMOUT"}, {4, u"PAN"},    {22, u"PRINT"},
        {11, u"RADIUS"},   {5, u"MEASURE"}, {24, u"PANL"},   {25, u"PANR"},  {26, u"PANT"},
        {27, u"PANB"},     {28, u"PANLT"},  {29, u"PANLB"},  {30, u"PANRT"}, {31, u"PANRB"}};
    for (const auto& [id, name] : expected) {
        IVLTool* t = view->GetTool(id);
        ASSERT_NE(t, nullptr) << id;
        EXPECT_EQ(std::u16string(t->GetName()), name);
        EXPECT_EQ(view->FindToolByName(name), t);
    }
    EXPECT_EQ(view->GetCurrentToolId(), 20);
    EXPECT_TRUE(view->GetTool(5)->IsAlwaysDrawn());
    EXPECT_TRUE(view->GetTool(11)->IsAlwaysDrawn());
    EXPECT_FALSE(view->GetTool(20)->IsAlwaysDrawn());
    // Every cursor of the table is a resource of the program.
    for (UINT id : {2001u, 2002u, 2003u, 2004u, 2005u, 2006u, 2007u, 2008u, 2009u, 2010u, 2011u,
                    2012u, 2016u, 2017u})
        EXPECT_NE(view->GetResourceManager()->GetCursor(id), nullptr) << id;
    EXPECT_EQ(view->SetTool(5), 20);
    EXPECT_EQ(view->SelectDefaultTool(), 5);
    EXPECT_EQ(view->GetCurrentToolId(), 20);
}

TEST_F(ViewTools, ShiftAndCtrlSwitchTheEffectiveTool) {
    open();
    EXPECT_EQ(effective(view), 20);
    win32_input::key(VK_SHIFT, true);
    drain();
    EXPECT_EQ(effective(view), 2);  // identify + Shift: zoom in
    win32_input::key(VK_SHIFT, false);
    win32_input::key(VK_CONTROL, true);
    drain();
    EXPECT_EQ(effective(view), 4);  // + Ctrl: pan
    win32_input::key(VK_CONTROL, false);
    drain();
    view->SetTool(2);
    win32_input::key(VK_SHIFT, true);
    drain();
    EXPECT_EQ(effective(view), 20);  // zoom in + Shift: identify
    win32_input::key(VK_SHIFT, false);
    drain();
    EXPECT_EQ(effective(view), 2);
}

TEST_F(ViewTools, EdgeToolsTakeOverWithinSevenPixelsButNotUnderCapture) {
    open();
    win32_input::mouse_move(hwnd, 7, 200);
    drain();
    EXPECT_EQ(effective(view), 24);
    EXPECT_EQ(view->GetCurrentToolId(), 20);  // the selected tool is still identify
    win32_input::mouse_move(hwnd, 8, 200);
    drain();
    EXPECT_EQ(effective(view), 20);
    const std::pair<POINT, int> zones[] = {
        {{632, 200}, 0}, {{633, 200}, 25}, {{300, 7}, 26},   {{300, 393}, 27}, {{5, 5}, 28},
        {{5, 395}, 29},  {{635, 5}, 30},   {{635, 395}, 31}, {{11, 11}, 28},   {{12, 12}, 0}};
    for (const auto& [p, id] : zones) {
        win32_input::mouse_move(hwnd, p.x, p.y);
        drain();
        EXPECT_EQ(effective(view), id ? id : 20) << p.x << "," << p.y;
    }
    SetCapture(hwnd);
    win32_input::mouse_move(hwnd, 3, 200);
    drain();
    EXPECT_EQ(effective(view), 20);
    ReleaseCapture();
}

TEST_F(ViewTools, TheRightButtonPansUnderAToolThatLeavesItAndAClickDoesNot) {
    open();
    zoom_to_quarter(view);
    double u = units_per_pixel();
    GeoRect a = visible();
    win32_input::mouse_move(hwnd, 300, 200);
    win32_input::mouse_button(hwnd, button::right, true, 300, 200);
    win32_input::mouse_move(hwnd, 260, 230);
    win32_input::mouse_button(hwnd, button::right, false, 260, 230);
    drain();
    GeoRect b = visible();
    EXPECT_NEAR(b.minX - a.minX, 40 * u, 2 * u);  // dragged left: the map moves east
    EXPECT_NEAR(b.maxY - a.maxY, 30 * u, 2 * u);  // dragged down: north comes in
    win32_input::mouse_button(hwnd, button::right, true, 260, 230);
    win32_input::mouse_button(hwnd, button::right, false, 260, 230);
    drain();
    EXPECT_EQ(visible().minX, b.minX);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ViewTools, ThreePixelsAreAClickAndFourADrag) {
    open();
    zoom_to_quarter(view);
    POINT p{320, 200};
    GeoRect a = visible();
    win32_input::mouse_move(hwnd, p.x, p.y);
    win32_input::mouse_button(hwnd, button::left, true, p.x, p.y);
    win32_input::mouse_move(hwnd, p.x + 3, p.y);
    win32_input::mouse_button(hwnd, button::left, false, p.x + 3, p.y);
    drain();
    EXPECT_EQ(visible().minX, a.minX);
    win32_clock::advance(1000);  // a second press, not a double click
    win32_input::mouse_button(hwnd, button::left, true, p.x, p.y);
    win32_input::mouse_move(hwnd, p.x + 4, p.y);
    win32_input::mouse_button(hwnd, button::left, false, p.x + 4, p.y);
    drain();
    EXPECT_NEAR(a.minX - visible().minX, 4 * units_per_pixel(), 1.5 * units_per_pixel());
}

TEST_F(ViewTools, BothDragLoopsPanByTheDragAndEscapeCancelsTheStepwiseOne) {
    for (int immediate : {0, 1}) {
        open();
        zoom_to_quarter(view);
        project->SetOption(kOptImmediatePan, immediate);
        view->SetTool(4);
        double u = units_per_pixel();
        GeoRect a = visible();
        win32_input::mouse_move(hwnd, 300, 200);
        win32_input::mouse_button(hwnd, button::left, true, 300, 200);
        win32_input::mouse_move(hwnd, 280, 190);
        win32_input::mouse_move(hwnd, 250, 180);
        win32_input::mouse_button(hwnd, button::left, false, 250, 180);
        drain();
        GeoRect b = visible();
        EXPECT_NEAR(b.minX - a.minX, 50 * u, 2 * u) << immediate;
        EXPECT_NEAR(b.minY - a.minY, -20 * u, 2 * u) << immediate;
        if (immediate) {
            win32_input::mouse_button(hwnd, button::left, true, 300, 200);
            win32_input::mouse_move(hwnd, 250, 180);
            win32_input::key(VK_ESCAPE, true);
            win32_input::mouse_button(hwnd, button::left, false, 250, 180);
            drain();
            EXPECT_EQ(visible().minX, b.minX);
        }
        TearDown();
    }
}

// The step pans: a press on an edge moves the map by the tool's step on
// every tick of the view's timer until the release, which a timer of the
// test's own brings after 175 ms.
HWND release_window = nullptr;
void release_left(HWND hwnd, UINT, UINT_PTR id, DWORD) {
    KillTimer(hwnd, id);
    win32_input::mouse_button(release_window, button::left, false, 4, 200);
}

TEST_F(ViewTools, HoldingTheButtonOnTheLeftEdgeMovesThirtyPixelsATick) {
    for (int immediate : {1, 0}) {
        open();
        zoom_to_quarter(view);
        project->SetOption(kOptImmediatePan, immediate);
        double u = units_per_pixel();
        win32_input::mouse_move(hwnd, 4, 200);
        drain();
        ASSERT_EQ(effective(view), 24);
        GeoRect a = visible();
        release_window = hwnd;
        SetTimer(hwnd, 77, 175, release_left);
        uint64_t t0 = GetTickCount64();
        win32_input::mouse_button(hwnd, button::left, true, 4, 200);
        drain();
        uint64_t held = GetTickCount64() - t0;
        double moved = (a.minX - visible().minX) / u;
        EXPECT_GE(held, 175u);
        EXPECT_NEAR(std::fmod(moved + 1, 30.0), 1, 1.5) << moved;  // whole steps
        EXPECT_GE(moved, 30 * 3 - 2) << immediate;
        EXPECT_LE(moved, 30 * 4 + 2) << immediate;
        EXPECT_NEAR(visible().maxY, a.maxY, 1.5 * u);
        TearDown();
    }
}

// The smooth drag applies the pointer's moves on the ticks of the view's
// timer; the release then adds only what the ticks have not applied.
void release_where_moved(HWND hwnd, UINT, UINT_PTR id, DWORD) {
    KillTimer(hwnd, id);
    win32_input::mouse_button(release_window, button::left, false, 250, 180);
}

TEST_F(ViewTools, ASmoothDragMovesTheMapByTheDragOnceWhateverTheTicksApplied) {
    open();
    zoom_to_quarter(view);
    project->SetOption(kOptImmediatePan, 0);
    view->SetTool(4);
    double u = units_per_pixel();
    GeoRect a = visible();
    release_window = hwnd;
    SetTimer(hwnd, 78, 180, release_where_moved);
    win32_input::mouse_move(hwnd, 300, 200);
    win32_input::mouse_button(hwnd, button::left, true, 300, 200);
    win32_input::mouse_move(hwnd, 250, 180);
    drain();
    GeoRect b = visible();
    EXPECT_NEAR(b.minX - a.minX, 50 * u, 2 * u);
    EXPECT_NEAR(b.minY - a.minY, -20 * u, 2 * u);
}

// A drag whose window is destroyed by a message the drag loop dispatches.
HWND doomed_window = nullptr;
void destroy_window(HWND hwnd, UINT, UINT_PTR id, DWORD) {
    KillTimer(hwnd, id);
    DestroyWindow(doomed_window);
}

TEST_F(ViewTools, AWindowDestroyedUnderADragFreesTheViewOnlyWhenTheDragReturns) {
    for (int immediate : {0, 1}) {
        open();
        project->SetOption(kOptImmediatePan, immediate);
        // The host owns the view this time: its destruction releases it.
        DestroyWindow(hwnd);
        view->SetWindow(nullptr);
        hwnd = CreateMapViewHost(view, nullptr, RECT{0, 0, 640, 400}, WS_POPUP | WS_VISIBLE, true);
        view->SetProject(project.get());
        bool deleted = false;
        auto* g = new probe_graphic(view, 1);
        g->deleted = &deleted;
        view->AddGraphic(g);
        drain();
        doomed_window = hwnd;
        SetTimer(nullptr, 0, 120, destroy_window);
        win32_input::mouse_move(hwnd, 300, 200);
        win32_input::mouse_button(hwnd, button::left, true, 300, 200);
        win32_input::mouse_move(hwnd, 280, 190);
        // The button stays down: the loop runs on timer ticks until the
        // window goes.
        drain();
        EXPECT_FALSE(IsWindow(hwnd));
        EXPECT_TRUE(deleted) << immediate;
        view = nullptr;  // freed with its window
        hwnd = nullptr;
        TearDown();
    }
}

TEST_F(ViewTools, TheZoomToolsZoomByTwoAboutTheClickAndGiveWayToTheDefault) {
    open();
    zoom_to_quarter(view);
    GeoRect a = visible();
    view->SetTool(2);
    click(200, 150);
    GeoRect b = visible();
    EXPECT_NEAR(b.maxX - b.minX, (a.maxX - a.minX) / 2.0, 2 * units_per_pixel());
    EXPECT_EQ(view->GetCurrentToolId(), 20);
    view->SetTool(3);
    click(200, 150);
    GeoRect c = visible();
    EXPECT_NEAR(c.maxX - c.minX, (b.maxX - b.minX) * 2.0, 4 * units_per_pixel());
}

class counting_tool : public view_basic::VLToolBase {
public:
    counting_tool(IVLMapView* v, int id) : VLToolBase(v, id) {}
    int Activate(bool active) override {
        (active ? activated : deactivated)++;
        return 1;
    }
    void Draw(const VLPaintContext&) override { ++draws; }
    const char16_t* GetName() const override { return u"COUNT"; }
    int activated = 0, deactivated = 0, draws = 0;
};

TEST_F(ViewTools, SetToolActivatesAndOnlyTheCurrentOrAlwaysDrawnToolsDraw) {
    open();
    auto* t = new counting_tool(view, 40);
    EXPECT_GT(view->AddTool(t), 0);
    int before = view->SetTool(40);
    EXPECT_EQ(before, 20);
    EXPECT_EQ(t->activated, 1);
    drain();
    EXPECT_GT(t->draws, 0);
    view->SetTool(20);
    EXPECT_EQ(t->deactivated, 1);
    drain();
    int draws = t->draws;
    InvalidateRect(hwnd, nullptr, FALSE);
    drain();
    EXPECT_EQ(t->draws, draws);
    view->RemoveTool(t, true);
    EXPECT_EQ(view->GetTool(40), nullptr);
}

}  // namespace
