// The view's part of the tools: the standard table it asks its factory for,
// the modifier keys, the edge tools, the right button handed to the pan
// tool's drag, activation and drawing, and a window destroyed under a
// tool's modal loop.  The tools are the tests' stand-ins (probe_objects.h);
// the program's tools have tests of their own.
#include <gtest/gtest.h>

#include <iterator>

#include "map/layers/map_project.h"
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

TEST_F(ViewTools, TheStandardToolsComeInTheirOrderWithTheirStepsAndCursors) {
    open();
    struct row {
        int id, step_x, step_y;
        UINT cursor;
    };
    const row table[] = {{20, 0, 0, 2001},    {2, 0, 0, 2011},     {3, 0, 0, 2012},
                         {4, 0, 0, 2009},     {22, 0, 0, 2017},    {11, 0, 0, 2017},
                         {5, 0, 0, 2016},     {24, -30, 0, 2003},  {25, 30, 0, 2006},
                         {26, 0, -30, 2010},  {27, 0, 30, 2002},   {28, -30, -30, 2005},
                         {29, -30, 30, 2004}, {30, 30, -30, 2008}, {31, 30, 30, 2007}};
    ASSERT_EQ(probes->calls.size(), std::size(table));
    for (size_t i = 0; i < std::size(table); ++i) {
        const row& r = table[i];
        EXPECT_EQ(probes->calls[i].id, r.id) << i;
        EXPECT_EQ(probes->calls[i].step_x, r.step_x) << r.id;
        EXPECT_EQ(probes->calls[i].step_y, r.step_y) << r.id;
        auto* t = dynamic_cast<probe_tool*>(view->GetTool(r.id));
        ASSERT_NE(t, nullptr) << r.id;
        EXPECT_EQ(t->cursor, r.cursor) << r.id;
        // Every cursor of the table is a resource of the program.
        EXPECT_NE(view->GetResourceManager()->GetCursor(r.cursor), nullptr) << r.id;
    }
    EXPECT_EQ(view->FindToolByName(u"PROBE"), view->GetTool(20));  // the first of the list
    EXPECT_EQ(view->GetCurrentToolId(), 20);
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

TEST_F(ViewTools, ARightButtonPressNoToolTakesGoesToThePanToolsDrag) {
    open();
    auto* pan = dynamic_cast<probe_tool*>(view->GetTool(4));
    ASSERT_NE(pan, nullptr);
    win32_input::mouse_move(hwnd, 300, 200);
    win32_input::mouse_button(hwnd, button::right, true, 300, 200);
    win32_input::mouse_button(hwnd, button::right, false, 300, 200);
    drain();
    ASSERT_EQ(pan->drags.size(), 1u);
    EXPECT_EQ(pan->drags[0].start.x, 300);
    EXPECT_EQ(pan->drags[0].start.y, 200);
    EXPECT_TRUE(pan->drags[0].right);
    EXPECT_EQ(pan->cursor_calls, 2);  // its cursor before and after the drag
    // Under the zoom tool as well.
    view->SetTool(2);
    win32_input::mouse_button(hwnd, button::right, true, 250, 150);
    drain();
    EXPECT_EQ(pan->drags.size(), 2u);
}

// A window destroyed by a message a tool's loop dispatches.
HWND doomed_window = nullptr;
void destroy_window(HWND hwnd, UINT, UINT_PTR id, DWORD) {
    KillTimer(hwnd, id);
    DestroyWindow(doomed_window);
}

TEST_F(ViewTools, AWindowDestroyedUnderAToolsLoopFreesTheViewOnlyWhenTheLoopReturns) {
    open();
    // The host owns the view this time: its destruction releases it.
    DestroyWindow(hwnd);
    view->SetWindow(nullptr);
    hwnd = CreateMapViewHost(view, nullptr, RECT{0, 0, 640, 400}, WS_POPUP | WS_VISIBLE, true);
    view->SetProject(project.get());
    dynamic_cast<probe_tool*>(view->GetTool(20))->modal = true;
    bool deleted = false;
    auto* g = new probe_graphic(view, 1);
    g->deleted = &deleted;
    view->AddGraphic(g);
    drain();
    doomed_window = hwnd;
    SetTimer(nullptr, 0, 120, destroy_window);
    win32_input::mouse_move(hwnd, 300, 200);
    win32_input::mouse_button(hwnd, button::left, true, 300, 200);
    // The loop runs on timer ticks until the window goes.
    drain();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_TRUE(deleted);
    view = nullptr;  // freed with its window
    hwnd = nullptr;
}

TEST_F(ViewTools, SetToolActivatesAndOnlyTheCurrentOrAlwaysDrawnToolsDraw) {
    open();
    auto* t = new probe_tool(view, 40, 0, 0);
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
