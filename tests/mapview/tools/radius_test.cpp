// The radius tool: placing and fixing a circle, its handles (stopping short
// of the centre), moving it, Escape through its states, the smallest
// radius, the cursors, and the circle on the window and on paper.
#include <gtest/gtest.h>

#include <cmath>

#include "map/screen/screen.h"
#include "mapview/tools/radius_title.h"
#include "mapview/tools/radius_tool.h"
#include "platform/gdi/recorder.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "tests/mapview/tools/tools_fixture.h"

using namespace tools_test;

namespace {

// Keeps what the view reports, in order of arrival, so values.back() is the latest measure. The
// second argument of OnMeasureChanged is dropped.
class value_listener : public view_test::recording_listener {
public:
    void OnToolResult(int id) override { results.push_back(id); }
    void OnMeasureChanged(double value, double) override { values.push_back(value); }
    std::vector<int> results;
    std::vector<double> values;
};

class RadiusTool : public tools_fixture {
protected:
    // A circle of 50 pixels (5000 map units) about (320, 200).
    VLToolDrawCircle* open_circle() {
        // The whole map is shown at 100 units a pixel, so the pointer 50 pixels from the centre
        // gives 5000. The move is drained before the second click, so the radius is already set
        // when that click fixes it.
        open();
        view->SetListener(&values);
        view->SetTool(11);
        drain();
        click(320, 200);
        move(370, 200);
        drain();
        click(370, 200);
        return tool<VLToolDrawCircle>(11);
    }
    double radius_px(VLToolDrawCircle* c) { return c->Radius() / units_per_pixel(); }
    // A member of the fixture, so it is still alive while TearDown takes down the view that
    // reports to it.
    value_listener values;
};

// The listener is set before the tool, or the result reported on selection would be missed. The
// pointer goes 30 right and 40 down, a distance of 50 pixels. Until the second click the radius is
// live but HasCircle() stays false: a circle counts only once it is fixed.
TEST_F(RadiusTool, AClickPlacesTheCentreTheRadiusFollowsAndTheNextClickFixesIt) {
    open();
    view->SetListener(&values);
    view->SetTool(11);
    drain();
    EXPECT_EQ(values.results, std::vector<int>{11});
    VLToolDrawCircle* c = tool<VLToolDrawCircle>(11);
    click(320, 200);
    EXPECT_TRUE(c->IsPlacing());
    EXPECT_FALSE(c->HasCircle());
    move(350, 240);
    drain();
    EXPECT_NEAR(radius_px(c), 50, 0.01);
    EXPECT_NEAR(values.values.back(), 5000, 1);
    EXPECT_FALSE(c->HasCircle());
    click(350, 240);
    EXPECT_FALSE(c->IsPlacing());
    EXPECT_TRUE(c->HasCircle());
    // Moves no longer change it.
    move(380, 240);
    drain();
    EXPECT_NEAR(radius_px(c), 50, 0.01);
}

// With the centre at (320, 200) and a radius of 50, the four handles lie 50 pixels out along the
// axes, and the centre still answers at 3 and 4 pixels off. The point (340, 230) is about 36
// pixels from the centre, on neither the circle nor a handle, and yet gives kLine.
TEST_F(RadiusTool, HandlesResizeAndStopTenPixelsShortOfTheCentre) {
    VLToolDrawCircle* c = open_circle();
    ASSERT_TRUE(c->HasCircle());
    EXPECT_EQ(c->HitTest(POINT{370, 200}), VLToolDrawCircle::kEast);
    EXPECT_EQ(c->HitTest(POINT{270, 200}), VLToolDrawCircle::kWest);
    EXPECT_EQ(c->HitTest(POINT{320, 250}), VLToolDrawCircle::kSouth);
    EXPECT_EQ(c->HitTest(POINT{320, 150}), VLToolDrawCircle::kNorth);
    EXPECT_EQ(c->HitTest(POINT{323, 196}), VLToolDrawCircle::kCentre);
    EXPECT_EQ(c->HitTest(POINT{340, 230}), VLToolDrawCircle::kLine);
    // The east handle ends 70 pixels from the centre, which puts the west one at x = 250, where
    // the next press goes.
    drag({{370, 200}, {390, 200}});
    EXPECT_NEAR(radius_px(c), 70, 0.01);
    // West handle toward the centre: 12 pixels away counts, 8 does not (the
    // queue keeps only the last of consecutive moves: each is handled alone).
    move(250, 200);
    press(250, 200);
    // The first drain handles the press and the second the move to 308, which is 12 pixels from
    // the centre and is taken. The move to 312 is only 8 away and is dropped, so the release
    // leaves the radius at 12.
    for (int x : {308, 312}) {
        drain();
        move(x, 200);
    }
    release(312, 200);
    drain();
    EXPECT_NEAR(radius_px(c), 12, 0.01);
    EXPECT_FALSE(c->IsResizing());
    // The north handle, dragged past the centre, gives nothing.
    drag({{320, 188}, {320, 205}});
    // The north handle stood at y = 200 - 12 = 188 and was pulled to 205, beyond the centre. The
    // radius must neither flip over nor grow from the far side.
    EXPECT_TRUE(c->HasCircle());
    EXPECT_NEAR(radius_px(c), 12, 0.01);
    // The line itself follows the pointer anywhere.
    drag({{340, 230}, {320, 300}});
    EXPECT_NEAR(radius_px(c), 100, 0.01);
    EXPECT_EQ(GetCapture(), nullptr);
}

// Device y grows downward and map y upward, so going from 200 to 150 on the window adds 50 pixels'
// worth of units to the map's y, while 20 pixels left subtract from x.
TEST_F(RadiusTool, TheCentreHandleMovesTheCircle) {
    VLToolDrawCircle* c = open_circle();
    GeoPoint before = c->Centre();
    drag({{320, 200}, {300, 150}});
    GeoPoint after = c->Centre();
    EXPECT_NEAR(after.x - before.x, -20 * units_per_pixel(), 1);
    EXPECT_NEAR(after.y - before.y, 50 * units_per_pixel(), 1);
    EXPECT_NEAR(radius_px(c), 50, 0.01);
}

// Each press of the key undoes one state. The first reopens the fixed circle with its radius kept,
// the second clears it and reports 0 to the listener with tool 11 still selected, and only the
// third, with nothing left to clear, returns to tool 20.
TEST_F(RadiusTool, EscapeGoesFromFixedToPlacingToNothingThenToTheDefaultTool) {
    VLToolDrawCircle* c = open_circle();
    key(VK_ESCAPE);
    EXPECT_TRUE(c->IsPlacing());
    EXPECT_GT(c->Radius(), 0);
    key(VK_ESCAPE);
    EXPECT_EQ(c->Radius(), 0);
    EXPECT_FALSE(c->IsPlacing());
    EXPECT_EQ(values.values.back(), 0);
    EXPECT_EQ(view->GetCurrentToolId(), 11);
    key(VK_ESCAPE);
    EXPECT_EQ(view->GetCurrentToolId(), 20);
}

// Escape ends the drag but does not restore the old size: the last move was 400 - 320 = 80 pixels
// out, and 80 stays. The late release must then change nothing.
TEST_F(RadiusTool, EscapeEndsAHandlesDragWhereItWas) {
    VLToolDrawCircle* c = open_circle();
    move(370, 200);
    press(370, 200);
    move(400, 200);
    win32_input::key(VK_ESCAPE, true);
    win32_input::key(VK_ESCAPE, false);
    drain();
    EXPECT_FALSE(c->IsResizing());
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_NEAR(radius_px(c), 80, 0.01);
    EXPECT_TRUE(c->HasCircle());
    release(400, 200);
    drain();
    EXPECT_NEAR(radius_px(c), 80, 0.01);
}

// The double click is passed straight to the tool at (0, 0), far from the circle, to show that it
// clears wherever it falls. The circle placed next has a radius of 0, so the second click has
// nothing to fix and the bounds stay empty.
TEST_F(RadiusTool, ARadiusBelowAThousandthIsNoCircleAndADoubleClickClears) {
    VLToolDrawCircle* c = open_circle();
    EXPECT_TRUE(c->HasCircle());
    c->OnLButtonDblClk(POINT{0, 0}, 0);
    EXPECT_FALSE(c->HasCircle());
    EXPECT_EQ(c->Radius(), 0);
    // Placed with the pointer a hair from the centre.
    click(320, 200);
    c->OnMouseMove(POINT{320, 200}, 0);  // the same point: radius 0
    click(320, 200);
    EXPECT_FALSE(c->HasCircle());
    RECT b = c->Bounds();
    EXPECT_TRUE(IsRectEmpty(&b));
}

TEST_F(RadiusTool, TheCursorTellsTheHandleUnderThePointer) {
    VLToolDrawCircle* c = open_circle();
    struct row {
        POINT p;
        UINT cursor;
    };
    const row rows[] = {{{320, 200}, IDC_SIZEALL},
                        {{370, 200}, IDC_SIZEWE},
                        {{270, 200}, IDC_SIZEWE},
                        {{320, 250}, IDC_SIZENS},
                        {{320, 150}, IDC_SIZENS}};
    // The move is drained first, because OnSetCursor gets no point and has to go by the last
    // position the tool has handled.
    for (const row& r : rows) {
        move(r.p.x, r.p.y);
        drain();
        c->OnSetCursor(HTCLIENT, WM_MOUSEMOVE);
        EXPECT_EQ(cursor_standard_id(GetCursor()), r.cursor) << r.p.x << "," << r.p.y;
    }
}

TEST_F(RadiusTool, TheCircleIsFilledOnTheWindowWithGreenHandlesAndPrintedAsALine) {
    VLToolDrawCircle* c = open_circle();
    UpdateWindow(hwnd);
    // Inside: the map's white tinted orange; the handles green.
    COLORREF inside = pixel(365, 195);  // a street between buildings
    // The point lies about 45 pixels from the centre, just inside the radius of 50. An orange tint
    // takes more from blue than from red, hence the gap of 40; the pixel at (5, 5), far outside,
    // has to stay white.
    EXPECT_GT(GetRValue(inside), GetBValue(inside) + 40);
    EXPECT_EQ(pixel(5, 5), RGB(255, 255, 255));
    COLORREF handle = pixel(370, 200);
    EXPECT_GT(GetGValue(handle), 200);
    EXPECT_LT(GetRValue(handle), 60);
    RECT b = c->Bounds();
    // The bounds reach 6 pixels beyond the circle on each side, here 264 to 376, since the handles
    // stick out over the line.
    EXPECT_EQ(b.left, 320 - 50 - 6);
    EXPECT_EQ(b.right, 320 + 50 + 6);
    // On paper: one ellipse with a dark blue pen and no fill.
    HDC dc = gdi::CreateRecordingDC(800, 600);
    RECT page{0, 0, 800, 600};
    ASSERT_TRUE(view->PrintMap(dc, GeoRect(0, 0, 64000, 40000), &page, false));
    int ellipses = 0;
    // Ellipses drawn with other pens are skipped. The two points of a recorded call are opposite
    // corners of its box, so half their distance in x is the radius.
    for (const gdi::gdi_call& call : gdi::RecordedCalls(dc)) {
        if (call.name != "Ellipse" || call.pen.lopnColor != 0x003399) continue;
        ++ellipses;
        EXPECT_EQ(call.brush.lbStyle, BS_NULL);
        // 80 map units a pixel on the page: 5000 units are 62 or 63 pixels.
        EXPECT_NEAR((call.points[1].x - call.points[0].x) / 2.0, 5000 / 80.0, 1);
    }
    EXPECT_EQ(ellipses, 1);
    DeleteDC(dc);
}

// Searches depth first, starting with the element itself, and returns the first match in document
// order, or an empty element for which is_element() is false.
html::element find_tag(const html::element& e, const std::string& tag) {
    if (e.is_element() && e.tag() == tag) return e;
    for (const html::element& c : e.children())
        if (html::element f = find_tag(c, tag); f.is_element()) return f;
    return {};
}

TEST_F(RadiusTool, TheTitleShowsWithTheCircleInTheWidestVariantThatFits) {
    VLToolDrawCircle* c = open_circle();
    ToolCircleInfoTitle* title = c->Title();
    ASSERT_NE(title, nullptr);
    SIZE s0 = title->VariantSize(0), s1 = title->VariantSize(1), s3 = title->VariantSize(3);
    ASSERT_GT(s0.cx, s1.cx);
    ASSERT_GT(s1.cx, 0);
    struct row {
        int width, variant;
    };
    // The title needs 72 pixels free on its left and 147 on its right, 219 together. A window of
    // exactly s0.cx + 219 takes variant 0, one pixel less falls to variant 1, and a width of 100
    // leaves only variant 3.
    const row rows[] = {{s0.cx + 219, 0}, {s0.cx + 218, 1}, {s1.cx + 219, 1}, {100, 3}};
    for (const row& r : rows) {
        MoveWindow(hwnd, 0, 0, r.width, 400, TRUE);
        drain();
        title->Layout();
        EXPECT_EQ(title->ChosenVariant(), r.variant) << r.width;
        RECT t = title->Rect();
        EXPECT_EQ(t.top, 10);
        // The title is centred between 72 and the width less 147, with a pixel allowed for odd
        // sums. At a width of 100 that span would run from 72 to -47, so variant 3 is left out.
        if (r.variant != 3) {
            EXPECT_NEAR(t.left + t.right, 72 + r.width - 147, 1) << r.width;
        }
    }
    EXPECT_GT(s3.cy, 0);
    RECT b;
    title->GetBounds(&b);
    EXPECT_FALSE(IsRectEmpty(&b));
    c->Clear();
    title->GetBounds(&b);
    EXPECT_TRUE(IsRectEmpty(&b));  // hidden without a circle
}

TEST_F(RadiusTool, TheTitlesLinkClearsTheCircle) {
    VLToolDrawCircle* c = open_circle();
    ToolCircleInfoTitle* title = c->Title();
    UpdateWindow(hwnd);
    // The link is looked up in the variant now showing. Its rectangle is relative to the title, so
    // the title's corner is added to get the window point to click.
    ElementHTMLite& e = title->Element(title->ChosenVariant());
    html::element link = find_tag(e.GetRootElement(), "a");
    ASSERT_TRUE(link.is_element());
    RECT r = e.View().element_rect(link);
    ASSERT_FALSE(IsRectEmpty(&r));
    POINT at{title->Rect().left + (r.left + r.right) / 2,
             title->Rect().top + (r.top + r.bottom) / 2};
    click(at.x, at.y);
    EXPECT_FALSE(c->HasCircle());
    EXPECT_EQ(c->Radius(), 0);
}

}  // namespace
