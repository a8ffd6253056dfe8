// The program's tools on the real map window, with scripted presses, drags
// and keys: identify and its callout, zoom by rectangle and click, the edge
// pans on the view's timer, the measure and radius tools with their dialog,
// the print-area frame, a callout moved, resized, switched and closed, the
// overview mini-map, Escape in every drag and a window closed under a drag.
#include <gtest/gtest.h>

#include <cmath>

#include "map/layers/map_project.h"
#include "map/screen/screen.h"
#include "map/view/listener.h"
#include "mapview/map_overview.h"
#include "mapview/tools/measure_tool.h"
#include "mapview/tools/print_tool.h"
#include "mapview/tools/radius_title.h"
#include "mapview/tools/radius_tool.h"
#include "mapview/tools/rubber_band.h"
#include "platform/win32/clock.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "tests/mapview/window/window_fixture.h"

using namespace window_test;

namespace {

using WindowTools = window_fixture;

// Converted before the subtraction, so that a very wide extent cannot overflow the integer
// coordinates.
double width_of(const GeoRect& r) {
    return double(r.maxX) - r.minX;
}

POINT centre(const RECT& r) {
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Keeps the last text it is given. A null text is stored as an empty one, so a test needs to check
// only for emptiness.
class text_sink : public IVLTextSink {
public:
    void SetText(const char16_t* t) override { text = t ? t : u""; }
    std::u16string text;
};

TEST_F(WindowTools, AnIdentifyClickOpensTheBuildingsCalloutWithItsAddressText) {
    open();
    zoom_to_middle();
    int32_t layer = 0, ho = 0;
    VLCallout* c = identify_building(&layer, &ho);
    ASSERT_NE(c, nullptr);
    // The tag joins the layer and the object: object 17 of layer 3 gives i_3_17.
    EXPECT_EQ(c->GetTag(), "i_" + std::to_string(layer) + "_" + std::to_string(ho));
    EXPECT_NE(c->GetDrawHelper(), nullptr);  // the listener attached it
    text_sink expected;
    // The listener is asked directly for the object's text, so the comparison below holds whatever
    // address the generated city gave this building.
    map->GetEngineView()->GetListener()->GetObjectText(layer, ho, &expected);
    ASSERT_FALSE(expected.text.empty());
    auto* tab = dynamic_cast<CalloutTab*>(c->GetTab(c->GetDefaultTabId()).get());
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->GetText(), expected.text);
    idle();
    RECT b = c->GetBalloon();
    ASSERT_FALSE(IsRectEmpty(&b));
    // Painted: white content with dark text in it.
    int dark = 0;
    // White has a red value of 255, so only pixels well below it count; more than 20 of them means
    // that text was drawn, not just an empty balloon.
    for (int x = b.left; x < b.right; ++x)
        for (int y = b.top; y < b.bottom; ++y)
            if (GetRValue(pixel(x, y)) < 90) ++dark;
    EXPECT_GT(dark, 20);
}

TEST_F(WindowTools, TheZoomToolZoomsByARectangleAndByAClick) {
    open();
    zoom_to_middle();
    map->GetProject()->SetOption(kOptZoomAboutCursor, 1);  // bands from the corner
    GeoRect a = visible();
    // The scale is read before the first zoom, because the band's 160 pixels are measured in it.
    // The tolerances of 3 * u are three pixels of this old scale.
    const double u = units_per_pixel();
    map->SetTool(2, false);
    drag(300, 250, 460, 350);  // 160 pixels of 800: the band's area is shown
    GeoRect b = visible();
    EXPECT_NEAR(width_of(b), 160 * u, 3 * u);
    // One zoom hands the window back to tool 20, which is why the zoom tool has to be chosen again
    // before the click.
    EXPECT_EQ(map->GetCurrentToolId(), 20);
    map->SetTool(2, false);
    click(400, 300);
    // The click doubles the scale: about 160 * u across becomes about 80 * u.
    EXPECT_NEAR(width_of(visible()), width_of(b) / 2, 3 * u);
    EXPECT_LT(width_of(b), width_of(a));
}

TEST_F(WindowTools, TheEdgePansMoveTheMapOnTheViewsTimer) {
    open();
    zoom_to_middle();
    const double u = units_per_pixel();
    RECT client;
    GetClientRect(map->GetSafeHwnd(), &client);
    const POINT edge{3, client.bottom / 2};  // the left edge, between the panels
    move(edge.x, edge.y);
    drain();
    // The pointer's place alone must have made the edge pan the effective tool; otherwise the
    // press below would start some other drag.
    ASSERT_EQ(map->GetEngineView()->GetTool(0)->GetId(), 24);
    GeoRect a = visible();
    press(edge.x, edge.y);
    // A timer callback is a plain function pointer, so the lambda cannot capture; the window and
    // the point reach it through statics.
    static HWND frame_window;
    static POINT release_at;
    frame_window = frame;
    release_at = to_frame(edge);
    // The release has to arrive while the queue is being run with the button held. After 230 ms
    // four whole ticks of 50 ms have passed (200 ms), and a fifth is allowed for a late release:
    // between 118 and 152 pixels with the slack.
    SetTimer(frame, 51, 230, [](HWND w, UINT, UINT_PTR id, DWORD) {
        KillTimer(w, id);
        win32_input::mouse_button(frame_window, win32_input::button::left, false, release_at.x,
                                  release_at.y);
    });
    drain();
    // Panning at the left edge lowers minX, so the difference is positive.
    const double moved = (a.minX - visible().minX) / u;
    EXPECT_GE(moved, 30 * 4 - 2);  // 30 pixels a tick of 50 ms
    EXPECT_LE(moved, 30 * 5 + 2);
}

TEST_F(WindowTools, MeasuringThreePointsGivesTheLengthAndTheWalkingTime) {
    open();
    zoom_to_middle();
    const double u = units_per_pixel();
    map->SetTool(5, true);
    idle();
    NorvMap::MesuareDlg* d = dialog();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->IsVisibleWindow());
    EXPECT_TRUE(d->ShowsPrompt());
    EXPECT_EQ(d->ValueText(), u"*Кликом на карте укажите первую точку отрезка");
    click(200, 300);
    click(500, 300);
    click(500, 500);
    auto* m = tool<VLToolMeaser>(5);
    ASSERT_EQ(m->Points().size(), 3u);
    const double length = m->Total();
    // 300 pixels across and then 200 down make 500.
    EXPECT_NEAR(length, 500 * u, 2 * u);
    const double metres = length / UnitsPerMetre(map->GetProject());
    // The expected text comes from the same formatter, fed with the tool's own total, so this
    // checks that the dialog shows the tool's current value with the city's scale.
    NorvMap::MeasureText expected =
        NorvMap::FormatMeasure(5, length, UnitsPerMetre(map->GetProject()), true);
    EXPECT_EQ(d->ValueText(), expected.text);
    EXPECT_FALSE(d->ShowsPrompt());
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(d->ValueText().rfind(u"Расстояние: ", 0), 0u);
    EXPECT_NE(d->ValueText().find(NorvMap::WalkingTime(metres)), std::u16string::npos);
    EXPECT_NE(NorvMap::WalkingTime(metres), u"");
    // The nodes' check box clears the middle label; Escape takes the last
    // point back; the clear button empties the line.
    EXPECT_TRUE(d->NodesChecked());
    // The messages go straight to the item's window, so the point (5, 5) is in the item's own
    // coordinates.
    SendMessageW(d->Item(NorvMap::MesuareDlg::kNodes), WM_LBUTTONDOWN, MK_LBUTTON,
                 MAKELPARAM(5, 5));
    SendMessageW(d->Item(NorvMap::MesuareDlg::kNodes), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_FALSE(m->GetLabelEveryVertex());
    // A key is sent without naming a window and goes to the one with the focus, so the map must
    // have it for Escape to reach the tool.
    SetFocus(map->GetSafeHwnd());
    key(VK_ESCAPE);
    drain();
    EXPECT_EQ(m->Points().size(), 2u);
    SendMessageW(d->Item(NorvMap::MesuareDlg::kClear), WM_LBUTTONDOWN, MK_LBUTTON,
                 MAKELPARAM(5, 5));
    SendMessageW(d->Item(NorvMap::MesuareDlg::kClear), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(m->Points().empty());
    EXPECT_TRUE(d->ShowsPrompt());
    // Another tool: the dialog goes.
    map->SetTool(20, true);
    idle();
    EXPECT_FALSE(d->IsVisibleWindow());
}

TEST_F(WindowTools, TheRadiusCircleIsResizedByItsHandlesAndTheDialogFollows) {
    open();
    zoom_to_middle();
    const double u = units_per_pixel();
    map->SetTool(11, true);
    idle();
    click(400, 350);
    // The first click sets the centre and the second the rim, 460 - 400 = 60 pixels away. The move
    // is handled before the second click.
    move(460, 350);
    drain();
    click(460, 350);
    auto* c = tool<VLToolDrawCircle>(11);
    ASSERT_TRUE(c->HasCircle());
    EXPECT_NEAR(c->Radius() / u, 60, 0.5);
    // The east handle out by 40, the south one in by 20.
    drag(460, 350, 500, 350);
    EXPECT_NEAR(c->Radius() / u, 100, 0.5);
    // With the radius at 100 the south handle lies at y = 350 + 100 = 450; letting it go at 430
    // leaves 430 - 350 = 80.
    press(400, 450);
    move(400, 430);
    drain();
    release(400, 430);
    drain();
    EXPECT_NEAR(c->Radius() / u, 80, 0.5);
    NorvMap::MesuareDlg* d = dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(
        d->ValueText(),
        NorvMap::FormatMeasure(11, c->Radius(), UnitsPerMetre(map->GetProject()), false).text);
    EXPECT_EQ(d->ValueText().rfind(u"Радиус: ", 0), 0u);
    EXPECT_TRUE(IsWindowVisible(d->Item(NorvMap::MesuareDlg::kLink)));
    // The title is shown above the map.
    RECT title;
    ASSERT_NE(c->Title(), nullptr);
    c->Title()->GetBounds(&title);
    EXPECT_FALSE(IsRectEmpty(&title));
}

// Stands in for the printer's paper, so that the expected aspect is fixed at 2970 / 2100, about
// 1.41.
bool landscape(HWND, int* w, int* h) {
    *w = 2970, *h = 2100;
    return true;
}

TEST_F(WindowTools, ThePrintAreaFrameKeepsThePapersAspect) {
    PaperSizeSource previous = SetPaperSizeSource(landscape);
    open();
    zoom_to_middle();
    map->SetTool(22, false);
    idle();
    auto* t = tool<VLToolPrint>(22);
    // The drag is 100 wide and 200 high while the paper is wider than high, so a frame that merely
    // copied the dragged rectangle would fail the aspect check.
    drag(200, 200, 300, 400);
    GeoRect f = t->Frame();
    ASSERT_NE(f.minX, f.maxX);
    EXPECT_NEAR(width_of(f) / (double(f.maxY) - f.minY), 2970.0 / 2100, 0.01);
    // Its right handle: wider, still the paper's aspect.
    RECT d;
    // The frame is kept in map units; its right handle has to be found in pixels, at the middle of
    // the right side.
    map->GetEngineView()->GetScreen()->MapRectToDevice(f, &d);
    drag(d.right, (d.top + d.bottom) / 2, d.right + 50, (d.top + d.bottom) / 2);
    GeoRect g = t->Frame();
    EXPECT_GT(width_of(g), width_of(f));
    EXPECT_NEAR(width_of(g) / (double(g.maxY) - g.minY), 2970.0 / 2100, 0.01);
    SetPaperSizeSource(previous);
}

TEST_F(WindowTools, ACalloutIsDraggedResizedSwitchedAndClosedByItsButton) {
    open();
    zoom_to_middle();
    int32_t layer = 0, oid = 0;
    VLCallout* c = identify_building(&layer, &oid);
    ASSERT_NE(c, nullptr);
    int second = c->AddTab(u"Второй");
    c->GetTab(second)->SetText(u"<p>Вторая вкладка</p>");
    // The new tab changes the callout's layout, so the header's rectangle is read only after the
    // window has caught up.
    idle();
    // Switched by its header.
    POINT header = centre(c->GetTab(second)->GetHeaderRect());
    ASSERT_FALSE(IsRectEmpty(&c->TabControl().GetStripRect()));
    click(header.x, header.y);
    EXPECT_EQ(c->GetActiveTabId(), second);
    // Dragged by its title band.
    RECT b = c->GetBalloon();
    POINT title{c->GetBoundsRect().left + 12, c->GetBoundsRect().top + 8};
    press(title.x, title.y);
    // The queue is drained after each step, so the press has taken hold of the callout before the
    // pointer moves.
    drain();
    move(title.x + 40, title.y + 15);
    drain();
    release(title.x + 40, title.y + 15);
    drain();
    EXPECT_EQ(c->GetBalloon().left, b.left + 40);
    EXPECT_EQ(c->GetBalloon().top, b.top + 15);
    // Resized by its grip.
    b = c->GetBalloon();
    POINT grip = centre(c->GetGripRect());
    press(grip.x, grip.y);
    drain();
    move(grip.x + 30, grip.y + 25);
    drain();
    release(grip.x + 30, grip.y + 25);
    drain();
    EXPECT_EQ(c->GetBalloon().right, b.right + 30);
    EXPECT_EQ(c->GetBalloon().bottom, b.bottom + 25);
    // Closed by its close button (the rightmost one).
    POINT close = centre(c->GetButtonRect(0));
    click(close.x, close.y);
    EXPECT_TRUE(callouts().empty());
}

TEST_F(WindowTools, DraggingTheOverviewsFrameShowsItsArea) {
    open();
    zoom_to_middle();
    map->SetOverviewVisible(true);
    idle();
    HWND o = map->GetOverviewWindow();
    ASSERT_NE(o, nullptr);
    ASSERT_TRUE(IsWindowVisible(o));
    RECT orect;
    GetWindowRect(o, &orect);
    RECT client;
    // Despite the name this is the window's rectangle in screen coordinates, so it can be compared
    // with the overview's.
    GetWindowRect(map->GetSafeHwnd(), &client);
    EXPECT_EQ(orect.right, client.right - 10);
    // A click recentres there without a new scale.
    NorvMap::MapOverview* overview = NorvMap::MapOverview::FromWindow(o);
    ASSERT_NE(overview, nullptr);
    GeoRect a = visible();
    const int b = NorvMap::MapOverview::kBorder;
    // The overview's corner relative to the map window, because the click and drag helpers take
    // points there. The picture starts kBorder pixels further in.
    POINT o_tl{orect.left - client.left, orect.top - client.top};
    const SIZE pic = overview->PictureSize();
    // Off the picture's middle by 15 and 10 pixels, so that the click has to move the map.
    POINT p{pic.cx / 2 + 15, pic.cy / 2 + 10};
    GeoPoint target = overview->PictureToMap(p);
    click(o_tl.x + b + p.x, o_tl.y + b + p.y);
    GeoRect c1 = visible();
    EXPECT_NEAR(width_of(c1), width_of(a), 2);
    EXPECT_NEAR((double(c1.minX) + c1.maxX) / 2, target.x, 2);
    EXPECT_NEAR((double(c1.minY) + c1.maxY) / 2, target.y, 2);
    // The frame follows the map's extent.
    RECT frame = overview->ComputeFrame();
    // The way back: the new extent, turned into the overview's frame, must be centred on the
    // clicked point, give or take rounding.
    EXPECT_NEAR((frame.left + frame.right) / 2.0, p.x, 1.5);
    EXPECT_NEAR((frame.top + frame.bottom) / 2.0, p.y, 1.5);
    // A drag from the corner (option 10 on) shows the dragged frame.
    map->GetProject()->SetOption(kOptZoomAboutCursor, 1);
    drag(o_tl.x + b + 20, o_tl.y + b + 20, o_tl.x + b + 60, o_tl.y + b + 50);
    GeoRect d = visible();
    EXPECT_LT(width_of(d), width_of(c1));
    EXPECT_EQ(GetFocus(), map->GetSafeHwnd());
    // Escape in the overview hides it.
    SetFocus(o);
    // The overview takes Escape as a character, so the key is sent with its text, which the key()
    // helper leaves out.
    win32_input::key(VK_ESCAPE, true, u"\x1b");
    win32_input::key(VK_ESCAPE, false);
    drain();
    EXPECT_FALSE(map->IsOverviewVisible());
}

TEST_F(WindowTools, EscapeEndsEveryDrag) {
    open();
    zoom_to_middle();
    // The button is released after Escape, as a user would do it. A drag that Escape had not ended
    // would be completed by that release and show in the checks that follow.
    auto escape_during = [&](int x1, int y1, int x2, int y2) {
        press(x1, y1);
        move(x2, y2);
        key(VK_ESCAPE);
        release(x2, y2);
        drain();
    };
    // A pan (stepwise, so that it does not move the map).
    map->GetProject()->SetOption(kOptImmediatePan, 1);
    GeoRect a = visible();
    escape_during(400, 300, 350, 280);
    EXPECT_EQ(visible().minX, a.minX);
    EXPECT_EQ(GetCapture(), nullptr);
    // A zoom band.
    map->SetTool(2, false);
    escape_during(300, 300, 360, 340);
    EXPECT_EQ(width_of(visible()), width_of(a));
    EXPECT_FALSE(RubberBandRunning());
    // A print frame's resize.
    map->SetTool(22, false);
    drag(200, 200, 300, 400);
    auto* p = tool<VLToolPrint>(22);
    RECT d;
    map->GetEngineView()->GetScreen()->MapRectToDevice(p->Frame(), &d);
    escape_during(d.right, (d.top + d.bottom) / 2, d.right + 30, (d.top + d.bottom) / 2);
    EXPECT_FALSE(p->IsResizing());
    EXPECT_EQ(GetCapture(), nullptr);
    // A radius handle.
    map->SetTool(11, false);
    click(400, 350);
    move(450, 350);
    drain();
    click(450, 350);
    auto* c = tool<VLToolDrawCircle>(11);
    // Done step by step instead of with escape_during, so that the resize can be seen running
    // before Escape and ended after it, with the button still down.
    press(450, 350);
    drain();
    EXPECT_TRUE(c->IsResizing());
    move(470, 350);
    drain();
    key(VK_ESCAPE);
    drain();
    EXPECT_FALSE(c->IsResizing());
    release(470, 350);
    drain();
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(WindowTools, ClosingTheWindowUnderADragEndsItSafely) {
    open();
    zoom_to_middle();
    static HWND doomed;
    doomed = frame;
    // A timer without a window gets its id from the system, so the callback stops it by the id it
    // receives. It fires while the queue is run with the button held, and so destroys the window
    // in the middle of the drag.
    SetTimer(nullptr, 0, 150, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        DestroyWindow(doomed);
    });
    press(400, 300);
    move(380, 290);
    drain();
    EXPECT_FALSE(IsWindow(frame));
    // The handle and the context's pointer are cleared before the map object is deleted, so
    // neither is left pointing at something gone. The last drain handles what is still queued for
    // the closed window.
    frame = nullptr;
    context->map = nullptr;
    map.reset();  // the map window object goes after its window
    drain();
}

}  // namespace
