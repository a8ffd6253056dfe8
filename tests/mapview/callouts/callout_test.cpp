// Callouts on a view: the identify callout, the first layout by the room
// around the anchor, the tail, the title-bar buttons, dragging and resizing
// (with their limits and Escape), callouts out of sight, auto-close, the
// menu button and the links of their HTML.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "map/screen/screen.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "tests/mapview/callouts/callouts_fixture.h"
#include "ui/html/external_link.h"

using namespace callouts_test;
using view_test::building_centre;

namespace {

using Callouts = callouts_fixture;
const std::u16string kHtml = u"<b>Дом 5</b><br>Улица Ленина";

// The division truncates, so an odd width leans left: a button from 386 to 401 has its centre at
// 393. An empty rectangle at zero gives 0,0, which is a real point of the window, so check for
// emptiness before clicking there.
POINT centre(const RECT& r) {
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

TEST_F(Callouts, AnIdentifyClickOpensTheObjectsCalloutWithItsText) {
    open_map();
    click(building_centre(3, 2).x, building_centre(3, 2).y);
    // A missing graphic and a graphic of another class both give null here, so the assertion below
    // covers the two cases.
    auto* c = dynamic_cast<VLCallout*>(view->FindGraphicByName("i_30_36"));
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->IsAutoClose());
    EXPECT_EQ(c->GetButtonCount(), 2);
    EXPECT_EQ(c->GetTabCount(), 1);
    auto tab = c->GetTab(c->GetDefaultTabId());
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->GetTitle(), u"Инфо");
    EXPECT_NE(tab->GetElement()->GetHtml().find(u"b36"), std::u16string::npos);
    paint();
    // This callout was made by the click and not by make_callout, so a draw count above zero also
    // shows that the listener handed it the shared helper.
    EXPECT_GT(helpers.helper->draws, 0);
    RECT b = c->GetBalloon();
    ASSERT_FALSE(IsRectEmpty(&b));
    // The balloon is painted over the map; the text is in it.
    int dark = 0;
    // The helper fills the balloon with white (255) and the frame with grey (128), so a green
    // value under 100 comes from neither fill, which leaves the tab's content.
    for (int x = b.left; x < b.right; ++x)
        for (int y = b.top; y < b.bottom; ++y)
            if (GetGValue(pixel(x, y)) < 100) ++dark;
    EXPECT_GT(dark, 20);
    EXPECT_EQ(pixel(b.right - 2, b.bottom - 2), RGB(255, 255, 255));
    // A click on the balloon does not reach the map underneath.
    view->ClearHighlight(false, true);
    click((b.left + b.right) / 2, b.bottom - 5);
    // The highlight was cleared just before the click, so one found now would mean that the click
    // had passed through to the map.
    EXPECT_FALSE(view->GetHighlight(nullptr, nullptr));
    EXPECT_EQ(GetCapture(), nullptr);
    // Another identify closes it (auto-close) and opens the next one.
    click(building_centre(5, 5).x, building_centre(5, 5).y);
    // The lookup goes by name because c points to a closed callout by now and must not be used.
    EXPECT_EQ(view->FindGraphicByName("i_30_36"), nullptr);
    EXPECT_NE(view->FindGraphicByName("i_30_86"), nullptr);
}

TEST_F(Callouts, TheFirstPaintPlacesTheBalloonByTheRoomAroundTheAnchor) {
    open_map();
    struct row {
        POINT anchor;
        bool left_of, below;
    };
    // In a window 640 wide, an anchor at x 620 leaves 20 pixels to its right, and one at y 20
    // leaves 20 above it, so those rows expect the opposite side. The first row has room for the
    // usual place, above and to the right.
    const row rows[] = {
        {{200, 300}, false, false}, {{620, 300}, true, false}, {{200, 20}, false, true}};
    for (const row& r : rows) {
        VLCallout* c = make_callout(r.anchor, {{u"", kHtml}});
        RECT b = c->GetBalloon();
        ASSERT_FALSE(IsRectEmpty(&b));
        // Being left of the anchor by more than half the width puts the balloon's middle left of
        // the anchor: one 200 wide at anchor 620 has to start before 520.
        if (r.left_of)
            EXPECT_LT(b.left, r.anchor.x - (b.right - b.left) / 2) << r.anchor.x;
        else
            EXPECT_GT(b.right, r.anchor.x + 20) << r.anchor.x;
        if (r.below)
            EXPECT_GT(b.top, r.anchor.y) << r.anchor.y;
        else
            EXPECT_LT(b.bottom, r.anchor.y) << r.anchor.y;
        // Within the window.
        RECT bounds = c->GetBoundsRect();
        EXPECT_GE(bounds.left, 0);
        EXPECT_LE(bounds.right, 640);
        EXPECT_GE(bounds.top, 0);
        POINT tail[3];
        // The middle one of the three points is the tip, the outer two are the base on the frame.
        EXPECT_TRUE(c->GetTailPoints(tail));
        EXPECT_EQ(tail[1].x, r.anchor.x);
        EXPECT_EQ(tail[1].y, r.anchor.y);
        // All rows use the name "test", so the old callout is closed and the queue drained before
        // the next one is made.
        c->Close();
        drain();
    }
}

// The first paint keeps the balloon within the map's free area (off the
// panels at the window's edges), its tail still on the anchor.
TEST_F(Callouts, TheFirstBalloonStaysWithinTheFreeArea) {
    open_map();
    // The anchors below lie 10 pixels inside two edges of this area, so a balloon placed by the
    // window's size alone could cross them.
    const RECT free{60, 50, 560, 440};  // panels left, right and at the top
    view->SetFreeArea(free);
    for (POINT anchor : {POINT{70, 60}, POINT{550, 60}, POINT{70, 430}}) {
        VLCallout* c = make_callout(anchor, {{u"", kHtml}});
        // The outer rectangle is tested, frame included. With the helper's 9 pixels at each side,
        // 20 above and 10 below, the balloon itself has to keep to 69..551 across and 70..430
        // down.
        RECT b = c->GetBoundsRect();
        ASSERT_FALSE(IsRectEmpty(&b));
        EXPECT_GE(b.left, free.left) << anchor.x << "," << anchor.y;
        EXPECT_LE(b.right, free.right) << anchor.x << "," << anchor.y;
        EXPECT_GE(b.top, free.top) << anchor.x << "," << anchor.y;
        EXPECT_LE(b.bottom, free.bottom) << anchor.x << "," << anchor.y;
        POINT tail[3];
        // Keeping the balloon inside the area can push it over its anchor, and then there is no
        // tail to check.
        if (c->GetTailPoints(tail)) {  // the anchor, through map units and back
            EXPECT_NEAR(tail[1].x, anchor.x, 1);
            EXPECT_NEAR(tail[1].y, anchor.y, 1);
        }
        c->Close();
        drain();
    }
}

TEST_F(Callouts, AnAnchorInsideTheBalloonHasNoTail) {
    open_map();
    VLCallout* c = make_callout(POINT{300, 300}, {{u"", kHtml}});
    RECT b = c->GetBoundsRect();
    // MoveBy takes an offset, so this is target minus present centre: a centre at 380,220 moves by
    // -80,80 and lands on the anchor.
    c->MoveBy(300 - centre(b).x, 300 - centre(b).y);
    POINT tail[3];
    EXPECT_FALSE(c->GetTailPoints(tail));
    // Beside it (within its height): the tail leaves the side.
    c->MoveBy(200, 0);
    // Moved 200 right of the anchor, the callout leaves it outside as long as the outer rectangle
    // is narrower than 400 pixels.
    ASSERT_TRUE(c->GetTailPoints(tail));
    EXPECT_EQ(tail[0].x, c->GetBoundsRect().left);
    EXPECT_EQ(tail[2].y - tail[0].y, 25);
}

TEST_F(Callouts, AButtonRunsWhenPressedAndReleasedOnItAndCloseWaitsForItsCallback) {
    open_map();
    // The flags of 7 give this callout two buttons and auto-close, as the next checks show;
    // callouts made with the default flags of 0 start without buttons.
    VLCallout* c = make_callout(POINT{300, 300}, {{u"", kHtml}}, 7);
    ASSERT_EQ(c->GetButtonCount(), 2);
    EXPECT_TRUE(c->IsAutoClose());
    EXPECT_FALSE(c->GetButtonChecked(1));
    // The rectangles exist already because make_callout has painted, and they stay valid since
    // nothing below moves the callout. Button 0 is the rightmost, with button 1 18 pixels to its
    // left.
    POINT close = centre(c->GetButtonRect(0)), pin = centre(c->GetButtonRect(1));
    // Pressed on the pin, released on the close button: neither runs.
    move(pin.x, pin.y);
    press(pin.x, pin.y);
    release(close.x, close.y);
    drain();
    EXPECT_EQ(view->FindGraphicByName("test"), c);
    EXPECT_FALSE(c->GetButtonChecked(1));
    // The pin: checked, the callout no longer closes itself.
    press(pin.x, pin.y);
    release(pin.x, pin.y);
    drain();
    EXPECT_TRUE(c->GetButtonChecked(1));
    EXPECT_FALSE(c->IsAutoClose());
    EXPECT_EQ(c->GetButtonState(1) & VLCallout::kChecked, VLCallout::kChecked);
    // Auto-close was switched off by the pin, so this call has to pass the callout over.
    view->CloseAutoCloseCallouts();
    EXPECT_EQ(view->FindGraphicByName("test"), c);
    // The close button: removed (and deleted) after its callback returned.
    move(close.x, close.y);
    press(close.x, close.y);
    release(close.x, close.y);
    drain();
    // From here c must not be used, so the checks go through the view and the listener. Exactly
    // one removal shows that the close was not reported twice.
    EXPECT_EQ(view->FindGraphicByName("test"), nullptr);
    EXPECT_EQ(helpers.removed.size(), 1u);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Callouts, BadButtonsAndIndexesReadAsNothing) {
    open_map();
    VLCallout* c = make_callout(POINT{300, 300}, {{u"", kHtml}});
    // A refused button gives -1, since 0 is the index of a first button, and it leaves the count
    // unchanged.
    EXPECT_EQ(c->AddButton(nullptr, nullptr, false, false), -1);
    EXPECT_EQ(c->AddStandardButton(999, nullptr, false, false), -1);
    EXPECT_EQ(c->GetButtonCount(), 0);
    EXPECT_EQ(c->GetButtonState(3), 0);
    EXPECT_FALSE(c->GetButtonChecked(-1));
    EXPECT_EQ(c->GetButtonImage(0), nullptr);
    // There is nothing to read back here: the test passes if an index past the end returns
    // quietly.
    c->SetButtonChecked(5, true);
}

TEST_F(Callouts, ADragMovesTheBalloonButNotFartherThanHalfTheWindowFromItsAnchor) {
    open_map();
    VLCallout* c = make_callout(POINT{300, 300}, {{u"", kHtml}});
    RECT before = c->GetBalloon();
    // The band is the 20 pixels between the outer top and the balloon, so 6 down is inside it.
    // With no buttons in this callout the press can only start a drag.
    POINT title{before.left + 5, c->GetBoundsRect().top + 6};  // on the title band
    move(title.x, title.y);
    press(title.x, title.y);
    drain();
    EXPECT_EQ(c->GetDragMode(), 1);
    // The balloon follows the distance from the press point, not the pointer's position, so it
    // moves by exactly 30 and 10.
    move(title.x + 30, title.y + 10);
    drain();
    EXPECT_EQ(c->GetBalloon().left, before.left + 30);
    EXPECT_EQ(c->GetBalloon().top, before.top + 10);
    // 500 pixels further is more than half of 640 from the anchor: refused.
    move(title.x + 530, title.y + 10);
    drain();
    // A refused move leaves the balloon at its last accepted place; it is not pulled along to the
    // limit of 320 pixels.
    EXPECT_EQ(c->GetBalloon().left, before.left + 30);
    release(title.x + 530, title.y + 10);
    drain();
    EXPECT_EQ(c->GetDragMode(), 0);
    EXPECT_EQ(GetCapture(), nullptr);
    // Escape ends a drag where it is.
    press(title.x + 30, title.y + 10);
    drain();
    // The title moved with the balloon, so this drag began 30 pixels further right. Ten more
    // pixels bring the left edge to 40 past the start.
    move(title.x + 40, title.y + 10);
    drain();
    win32_input::key(VK_ESCAPE, true);
    win32_input::key(VK_ESCAPE, false);
    drain();
    EXPECT_EQ(c->GetDragMode(), 0);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(c->GetBalloon().left, before.left + 40);
    // The left button was never released after the last press, so this move shows that Escape, and
    // not a button-up, ended the drag.
    move(title.x + 100, title.y + 10);
    drain();
    EXPECT_EQ(c->GetBalloon().left, before.left + 40);
}

TEST_F(Callouts, TheGripResizesDownToTheSmallestTabSize) {
    open_map();
    VLCallout* c = make_callout(POINT{200, 350}, {{u"", kHtml}});
    RECT b = c->GetBalloon();
    // The grip's centre lies 4 pixels right of the balloon and 5 below it. The moves below add
    // these differences to name the edge they ask for, so b.left + 20 asks for a width of 20.
    POINT grip = centre(c->GetGripRect());
    move(grip.x, grip.y);
    press(grip.x, grip.y);
    drain();
    EXPECT_EQ(c->GetDragMode(), 2);
    move(grip.x + 40, grip.y + 20);
    drain();
    EXPECT_EQ(c->GetBalloon().right, b.right + 40);
    EXPECT_EQ(c->GetBalloon().bottom, b.bottom + 20);
    EXPECT_EQ(c->GetBalloon().left, b.left);
    // Narrower than the smallest width only: the width stops at it.
    move(b.left + 20 + (grip.x - b.right), grip.y + 20);
    drain();
    EXPECT_EQ(c->GetBalloon().right - c->GetBalloon().left, CalloutTab::kMinWidth);
    EXPECT_EQ(c->GetBalloon().bottom, b.bottom + 20);
    // Smaller in both: refused.
    move(b.left + 20 + (grip.x - b.right), b.top + 5 + (grip.y - b.bottom));
    drain();
    // This move asks for a height of 5 as well as a width of 20. The whole step is dropped and the
    // bottom stays at its earlier 20 pixels past the start.
    EXPECT_EQ(c->GetBalloon().bottom, b.bottom + 20);
    release(grip.x, grip.y);
    drain();
    EXPECT_EQ(c->TabControl().GetContentRect().right, c->GetBalloon().right);
}

void zoom_in(IVLMapView* v) {
    GeoRect r(16000, 10000, 48000, 30000);  // 50 map units a pixel
    v->SetVisibleRect(&r, false, false, true);
}

TEST_F(Callouts, ACalloutOutOfSightTakesNoMouseMessages) {
    open_map();
    GeoRect quarter(24000, 15000, 40000, 25000);  // 25 map units a pixel
    view->SetVisibleRect(&quarter, false, false, true);
    VLCallout* c = make_callout(POINT{300, 300}, {{u"", kHtml}});
    POINT in_it = centre(c->GetBoundsRect());
    // Calling ProcessMessage directly leaves out the view's own routing, so the result is the
    // callout's answer alone. True here is the counterpart to the refusals after the pan.
    EXPECT_TRUE(c->ProcessMessage(WM_MOUSEWHEEL, 0, MAKELPARAM(in_it.x, in_it.y)));
    view->Pan(16000, 0, false);  // the map, and the anchor, move 640 pixels left
    drain();
    EXPECT_FALSE(c->IsVisible());
    // The point is taken again from the moved rectangle, so the refusals come from the callout
    // being out of sight and not from missing it.
    POINT now = centre(c->GetBoundsRect());
    EXPECT_FALSE(c->ProcessMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(now.x, now.y)));
    EXPECT_FALSE(c->ProcessMessage(WM_MOUSEWHEEL, 0, MAKELPARAM(now.x, now.y)));
}

TEST_F(Callouts, TheMapMovesTheBalloonWithItsAnchor) {
    open_map();
    zoom_in(view);
    VLCallout* c = make_callout(POINT{300, 300}, {{u"", kHtml}});
    RECT b = c->GetBalloon();
    view->Pan(-1000, 500, false);  // 20 pixels right, 10 down
    drain();
    EXPECT_EQ(c->GetDeviceAnchor().x, 320);
    EXPECT_EQ(c->GetBalloon().left, b.left + 20);
    EXPECT_EQ(c->GetBalloon().top, b.top + 10);
    // Both points are in map units. The anchor is the tip of the tail, and the tail does not count
    // as inside.
    EXPECT_TRUE(c->IsMapPointInside(c->GetBalloonCenter()));
    EXPECT_FALSE(c->IsMapPointInside(c->GetAnchor()));
}

TEST_F(Callouts, TheMenuButtonShowsTheTabsMenuAtItsCornerAndItsCloseClearsTheHotState) {
    open_map();
    // Two tabs are needed, because the helper gives a callout with one tab an empty menu button.
    VLCallout* c = make_callout(POINT{300, 350}, {{u"", kHtml}, {u"Второй", u"<p>2</p>"}});
    ASSERT_EQ(c->GetTabCount(), 2);
    RECT m = c->GetMenuButtonRect();
    ASSERT_FALSE(IsRectEmpty(&m));
    POINT p = centre(m);
    move(p.x, p.y);
    drain();
    EXPECT_EQ(c->GetMenuButtonState() & VLCallout::kHot, VLCallout::kHot);
    press(p.x, p.y);
    release(p.x, p.y);
    drain();
    ASSERT_EQ(helpers.helper->menus.size(), 1u);
    // The button's rectangle is in window coordinates while the menu is asked for in screen
    // coordinates, hence the conversion.
    POINT corner{m.left, m.bottom};
    ClientToScreen(hwnd, &corner);
    EXPECT_EQ(helpers.helper->menus[0].x, corner.x);
    EXPECT_EQ(helpers.helper->menus[0].y, corner.y);
    EXPECT_TRUE(c->IsMenuOpen());
    // The test helper only records the menu and marks it open, so the test has to report the
    // closing itself. The pointer is still on the button, yet the hot state must go.
    c->SetMenuOpen(false);
    EXPECT_EQ(c->GetMenuButtonState() & VLCallout::kHot, 0);
}

TEST_F(Callouts, LinksOfTheHtmlLeaveOnlyForWebAndMailAddresses) {
    open_map();
    std::vector<std::u16string> opened;
    // The new opener holds a reference to the local vector, so the previous one has to be put back
    // before the test returns. The checks in between are EXPECTs, which do not leave the test
    // early.
    NorvUtil::ExternalLinkOpener previous =
        NorvUtil::SetExternalLinkOpener([&](const std::u16string& url) { opened.push_back(url); });
    VLCallout* c = make_callout(POINT{300, 300}, {{u"", kHtml}});
    for (const char16_t* url :
         {u"https://example.org/a", u"file:///etc/passwd", u"javascript:alert(1)",
          u"mailto:info@example.org", u"C:\\Windows\\notepad.exe"})
        c->OnLink(url);
    EXPECT_EQ(opened,
              (std::vector<std::u16string>{u"https://example.org/a", u"mailto:info@example.org"}));
    NorvUtil::SetExternalLinkOpener(previous);
}

TEST_F(Callouts, AWheelBesideACalloutZoomsTheMapAndOnItIsTheCalloutsOwn) {
    open_map();
    VLCallout* c = make_callout(POINT{300, 300}, {{u"", kHtml}});
    GeoRect a = visible();
    win32_input::mouse_wheel(hwnd, -120, 500, 100);
    drain();
    EXPECT_LT(visible().maxX - visible().minX, a.maxX - a.minX);
    GeoRect b = visible();
    // The balloon's place is read after the first wheel, since the zoom may have moved it. The
    // second wheel turns the other way and would widen the view if it reached the map.
    POINT on = centre(c->GetBalloon());
    win32_input::mouse_wheel(hwnd, 120, on.x, on.y);
    drain();
    EXPECT_EQ(visible().maxX - visible().minX, b.maxX - b.minX);
}

TEST_F(Callouts, ASizedCalloutTakesItsBalloonAtItsOffsetFromTheAnchor) {
    open_map();
    auto* c = new VLCallout();
    c->SetDrawHelper(helpers.helper);
    // The helper has to be set before this call for the layout to happen at once; in make_callout
    // it arrives only with AddGraphic. The offsets count from the anchor: 200 + 30 = 230 and 250 -
    // 120 = 130.
    c->CreateSized(view, map_point(POINT{200, 250}), 30, -120, 220, 90, "sized", kHtml, 0);
    RECT b = c->GetBalloon();
    EXPECT_EQ(b.left, 230);
    EXPECT_EQ(b.top, 130);
    EXPECT_EQ(b.right - b.left, 220);
    EXPECT_EQ(b.bottom - b.top, 90);
    EXPECT_TRUE(c->IsVisible());
    EXPECT_EQ(c->TabControl().GetContentRect().right, b.right);
    EXPECT_GT(helpers.helper->layouts, 0);  // laid out at once, with its helper
    view->AddGraphic(c);
    paint();
    EXPECT_EQ(c->GetBalloon().left, 230);  // the first paint keeps it
}

}  // namespace

namespace {

// Offsets and sizes from the object model are any int: the balloon is
// made without overflow, keeps the size's sign, and paints.
TEST_F(Callouts, ASizedCalloutWithExtremeOffsetsAndSizesStaysWhole) {
    open_map();
    struct row {
        int dx, dy, width, height;
    };
    // Plain int sums would overflow here: 200 + INT_MAX does not fit in the first row's right
    // edge. In the last row the horizontal sum fits, 200 + INT_MIN + INT_MAX = 199, but the
    // vertical one does not.
    const row rows[] = {{0, 0, INT_MAX, INT_MAX},
                        {INT_MAX, INT_MAX, 100, 80},
                        {INT_MIN, INT_MIN, 100, 80},
                        {-5, -5, INT_MAX, 10},
                        {INT_MIN, INT_MAX, INT_MAX, INT_MAX}};
    for (const row& r : rows) {
        auto* c = new VLCallout();
        c->SetDrawHelper(helpers.helper);
        c->CreateSized(view, map_point(POINT{200, 250}), r.dx, r.dy, r.width, r.height, "sized",
                       kHtml, 0);
        RECT b = c->GetBalloon();
        // A sum that wrapped round would put the right edge left of the left one.
        EXPECT_GT(b.right, b.left) << r.dx << " " << r.width;
        EXPECT_GT(b.bottom, b.top) << r.dy << " " << r.height;
        view->AddGraphic(c);
        paint();
        c->Close();
        drain();
    }
}

}  // namespace
