// The print-area tool: the paper's aspect (portrait, landscape with
// swapped axes, a printer without a paper size), a frame from a band, its
// handles (stopping short, keeping the opposite sides), moving it, Escape
// and a window that goes under the resize.
#include <gtest/gtest.h>

#include <cmath>

#include "map/screen/screen.h"
#include "map/view/map_view_host.h"
#include "mapview/tools/print_tool.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "tests/mapview/tools/tools_fixture.h"

using namespace tools_test;

namespace {

// The paper size that test_paper reports, in file variables because the source is a plain function
// without a context. They keep their values from test to test, so a test that installs test_paper
// sets both first.
int paper_w = 0, paper_h = 0;
// Answers true even for a width of zero, so a test can tell a printer that reports a useless size
// from having no source at all.
bool test_paper(HWND, int* w, int* h) {
    *w = paper_w, *h = paper_h;
    return true;
}

class PrintArea : public tools_fixture {
protected:
    // Starts each test without a paper source, whatever was installed before. A test that wants a
    // printer installs test_paper itself, ahead of open_print().
    void SetUp() override {
        tools_fixture::SetUp();
        previous_ = SetPaperSizeSource(nullptr);
    }
    // The base fixture is torn down first and the earlier paper source put back last, the reverse
    // of SetUp.
    void TearDown() override {
        tools_fixture::TearDown();
        SetPaperSizeSource(previous_);
    }
    // Opens the view and selects the print tool by its id, 22, then drains the queue so that the
    // test's first drag meets a tool already in place.
    VLToolPrint* open_print(const view_test::grid_spec& grid = {}) {
        open(grid);
        view->SetTool(22);
        drain();
        return tool<VLToolPrint>(22);
    }
    // The frame is kept in map units. This converts it with the view's present screen, so a
    // rectangle taken before a resize has to be fetched again afterwards.
    RECT frame_device(VLToolPrint* t) {
        RECT r;
        view->GetScreen()->MapRectToDevice(t->Frame(), &r);
        return r;
    }
    // Width over height in map units. The first operand is widened to double before each
    // subtraction, so large coordinates cannot overflow; an empty frame would give zero divided by
    // zero.
    static double map_aspect(const GeoRect& f) {
        return (double(f.maxX) - f.minX) / (double(f.maxY) - f.minY);
    }
    PaperSizeSource previous_ = nullptr;
};

// The height is cut to a whole number: 16000 x 2970 / 2100 is 22628.57. The drag is 100 by 200
// pixels, an aspect of 0.5, so the 0.707 checked afterwards comes from the page and not from the
// pointer; the corner where the button went down stays put.
TEST_F(PrintArea, WithoutAPrinterTheFrameHasTheAspectOfAnA4Page) {
    VLToolPrint* t = open_print();
    ASSERT_TRUE(t->PageMetricsKnown());
    EXPECT_EQ(t->PageWidth(), 16000);
    EXPECT_EQ(t->PageHeight(), 22628);  // 16000 x 2970 / 2100
    drag({{100, 100}, {200, 300}});
    ASSERT_FALSE(t->Frame().minX == t->Frame().maxX);
    EXPECT_NEAR(map_aspect(t->Frame()), 2100.0 / 2970, 0.01);
    RECT r = frame_device(t);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 100);
    // The page extent follows the frame and keeps the aspect.
    EXPECT_NEAR(t->Aspect(), 2100.0 / 2970, 0.01);
}

TEST_F(PrintArea, ALandscapePrinterWithTheXAxisUpGivesFramesWiderThanHigh) {
    paper_w = 2970, paper_h = 2100;
    SetPaperSizeSource(test_paper);
    view_test::grid_spec grid;
    grid.attributes = " xAsis=\"1\"";
    VLToolPrint* t = open_print(grid);
    EXPECT_NEAR(t->Aspect(), 2970.0 / 2100, 0.001);
    for (int i = 0; i < 2; ++i) {  // a second frame keeps the aspect too
        drag({{100 + 10 * i, 100}, {300, 200}});
        ASSERT_FALSE(t->Frame().minX == t->Frame().maxX);
        EXPECT_NEAR(map_aspect(t->Frame()), 2970.0 / 2100, 0.01) << i;
        EXPECT_NEAR(t->Aspect(), 2970.0 / 2100, 0.01) << i;
    }
}

// The source succeeds but gives a width of 0. The tool has to fall back to the same page height as
// without a printer, and the aspect must not become infinite or NaN through the zero.
TEST_F(PrintArea, APrinterWithoutAPaperSizeCountsAsNone) {
    paper_w = 0, paper_h = 2970;
    SetPaperSizeSource(test_paper);
    VLToolPrint* t = open_print();
    EXPECT_EQ(t->PageHeight(), 22628);
    EXPECT_TRUE(std::isfinite(t->Aspect()));
}

// The first drag leaves a frame to lose. The second starts to the right of it, clear of its
// handles, so it is a new band, and its 2 x 2 pixels replace the old frame with an empty one that
// no longer answers a hit test.
TEST_F(PrintArea, ABandOfTwoPixelsOrLessLeavesNoFrame) {
    VLToolPrint* t = open_print();
    drag({{100, 100}, {200, 300}});
    drag({{400, 100}, {402, 102}});
    EXPECT_EQ(t->Frame().minX, t->Frame().maxX);
    EXPECT_EQ(t->HitTest(POINT{400, 100}), 0);
}

// Handle 1 also answers a few pixels off the corner. The drag ends 60 pixels right of and 100
// below the opposite corner, which would turn the frame inside out; both moving edges stop 10
// pixels before the fixed ones instead.
TEST_F(PrintArea, TheTopLeftHandlePastTheOppositeCornerStopsTenPixelsShort) {
    VLToolPrint* t = open_print();
    drag({{100, 100}, {200, 300}});
    RECT r = frame_device(t);
    EXPECT_EQ(t->HitTest(POINT{r.left + 2, r.top - 3}), 1);
    drag({{r.left, r.top}, {r.right + 60, r.bottom + 100}});
    RECT n = frame_device(t);
    EXPECT_NEAR(n.top, r.bottom - 10, 1);
    EXPECT_NEAR(n.left, r.right - 10, 1);
    EXPECT_NEAR(n.bottom, r.bottom, 1);
    EXPECT_NEAR(map_aspect(t->Frame()), 2100.0 / 2970, 0.1);
}

// On the right handle only the horizontal move counts: 59 pixels right make the frame 59 wider,
// the 20 down are ignored, and the height follows from the aspect.
TEST_F(PrintArea, ASideHandleKeepsTheOppositeSidesAndTheAspect) {
    VLToolPrint* t = open_print();
    drag({{100, 100}, {200, 300}});
    RECT r = frame_device(t);
    POINT right{r.right, (r.top + r.bottom) / 2};
    ASSERT_EQ(t->HitTest(right), 4);
    drag({right, {r.right + 59, right.y + 20}});
    RECT n = frame_device(t);
    EXPECT_EQ(n.left, r.left);
    EXPECT_EQ(n.top, r.top);
    EXPECT_NEAR(n.right - n.left, r.right + 59 - r.left, 1);
    EXPECT_NEAR(map_aspect(t->Frame()), 2100.0 / 2970, 0.01);
    // The bottom handle: the height rules, the left and top stay.
    POINT bottom{(n.left + n.right) / 2, n.bottom};
    ASSERT_EQ(t->HitTest(bottom), 6);
    drag({bottom, {bottom.x, n.bottom - 80}});
    RECT m = frame_device(t);
    EXPECT_EQ(m.left, n.left);
    EXPECT_EQ(m.top, n.top);
    EXPECT_NEAR(m.bottom - m.top, n.bottom - 80 - n.top, 1);
}

// The move and both Escape messages are queued before the drain, so the drag handles them in that
// order: the frame is already 50 right and 20 down when Escape arrives, and it stays there. The
// release that comes after the drag has ended must not move it again.
TEST_F(PrintArea, TheCentreMovesTheFrameAndEscapeStillAppliesTheLastRectangle) {
    VLToolPrint* t = open_print();
    drag({{100, 100}, {200, 300}});
    RECT r = frame_device(t);
    POINT c{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ASSERT_EQ(t->HitTest(c), VLToolPrint::kCentre);
    move(c.x, c.y);
    press(c.x, c.y);
    move(c.x + 50, c.y + 20);
    win32_input::key(VK_ESCAPE, true);
    win32_input::key(VK_ESCAPE, false);
    drain();
    EXPECT_FALSE(t->IsResizing());
    EXPECT_EQ(GetCapture(), nullptr);
    RECT n = frame_device(t);
    EXPECT_NEAR(n.left, r.left + 50, 1);
    EXPECT_NEAR(n.top, r.top + 20, 1);
    release(c.x + 50, c.y + 20);
    drain();
    n = frame_device(t);
    EXPECT_NEAR(n.left, r.left + 50, 1);
}

// The pixels are read with the print tool selected, then again after switching to tool 20, which
// leaves the bare map. XOR with 0xFFFFFF undoes the inversion, so a white map pixel reads as black
// under the frame. The inside must be equal both times, as the frame is not filled.
TEST_F(PrintArea, TheFrameIsDrawnOnlyByTheSelectedToolWithItsHandles) {
    VLToolPrint* t = open_print();
    drag({{100, 100}, {200, 300}});
    UpdateWindow(hwnd);
    RECT r = frame_device(t);
    // XOR white: what the map shows there, inverted.
    COLORREF on_handle = pixel(r.left + 1, r.top - 4);  // in handle 1's square
    COLORREF on_edge = pixel(r.left + 20, r.top);
    COLORREF inside = pixel(r.left + 20, r.top + 20);
    view->SetTool(20);
    UpdateWindow(hwnd);
    EXPECT_EQ(on_handle, pixel(r.left + 1, r.top - 4) ^ 0xFFFFFF);
    EXPECT_EQ(on_edge, pixel(r.left + 20, r.top) ^ 0xFFFFFF);
    EXPECT_EQ(inside, pixel(r.left + 20, r.top + 20));
    EXPECT_FALSE(t->IsAlwaysDrawn());
}

// A timer callback without captures can reach the window only through a variable at this level.
HWND doomed = nullptr;

// The window is made anew so that it owns the view and frees it when destroyed. No release is ever
// queued, so only the timer's DestroyWindow can end the resize. Afterwards the view pointer is
// stale and is cleared before TearDown.
TEST_F(PrintArea, AWindowDestroyedUnderAResizeEndsItSafely) {
    open();
    DestroyWindow(hwnd);
    view->SetWindow(nullptr);
    hwnd = CreateMapViewHost(view, nullptr, RECT{0, 0, 640, 400}, WS_POPUP | WS_VISIBLE, true);
    view->SetProject(project.get());
    view->SetTool(22);
    drain();
    drag({{100, 100}, {200, 300}});
    auto* t = tool<VLToolPrint>(22);
    RECT r = frame_device(t);
    doomed = hwnd;
    SetTimer(nullptr, 0, 120, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        DestroyWindow(doomed);
    });
    move(r.right, (r.top + r.bottom) / 2);
    press(r.right, (r.top + r.bottom) / 2);
    move(r.right + 30, (r.top + r.bottom) / 2);
    drain();
    EXPECT_FALSE(IsWindow(hwnd));
    view = nullptr;  // freed with its window
    hwnd = nullptr;
}

}  // namespace
