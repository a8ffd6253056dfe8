// Printing and export: the page check, a printed map with the graphics and
// the notice line, the map drawn into another device without selections,
// and the page and map rectangles of a page.
#include <gtest/gtest.h>

#include "map/layers/map_project.h"
#include "platform/gdi/recorder.h"
#include "platform/shell/message_box.h"
#include "tests/map/view/view_fixture.h"

using namespace view_test;

namespace {

using ViewPrint = view_fixture;

bool white(COLORREF c) {
    return c == RGB(255, 255, 255);
}

TEST_F(ViewPrint, AnOversizedPageIsRefusedWithAMessageAndNothingPrinted) {
    open();
    std::string caption, text;
    platform::set_message_box_hook([&](const std::string& c, const std::string& t, unsigned) {
        caption = c;
        text = t;
    });
    HDC dc = gdi::CreateRecordingDC(800, 600);
    // 10000 device pixels on an 800-pixel device: 31750 > 30000 by the page rule.
    RECT page{0, 0, 10000, 100};
    EXPECT_FALSE(view->PrintMap(dc, GeoRect(0, 0, 64000, 40000), &page, true));
    EXPECT_EQ(text, "Очень большой размер листа");
    EXPECT_EQ(caption, "test view");
    EXPECT_TRUE(gdi::RecordedCalls(dc).empty());
    EXPECT_FALSE(view->MapRectToPage(dc, GeoRect(0, 0, 64000, 40000), &page));
    // A page just within the rule prints.
    text.clear();
    RECT fits{0, 0, 9448, 100};
    EXPECT_TRUE(view->PrintMap(dc, GeoRect(0, 0, 64000, 40000), &fits, false));
    EXPECT_TRUE(text.empty());
    DeleteDC(dc);
}

TEST_F(ViewPrint, APrintedMapCarriesTheGraphicsAndTheNoticeInItsCorner) {
    open();
    auto* g = new probe_graphic(view, 100);
    view->AddGraphic(g);
    HDC dc = gdi::CreateRecordingDC(800, 600);
    RECT page{0, 0, 800, 600};
    ASSERT_TRUE(view->PrintMap(dc, GeoRect(0, 0, 64000, 40000), &page, true));
    // 80 map units a pixel: the map is 800 x 500 from the page's corner.
    EXPECT_EQ(page.left, 0);
    EXPECT_EQ(page.top, 0);
    EXPECT_NEAR(page.right, 800, 1);
    EXPECT_NEAR(page.bottom, 500, 1);
    EXPECT_EQ(g->printed, 1);
    EXPECT_FALSE(white(GetPixel(dc, 25 + 50 * 3, 475 - 50 * 2)));  // building (3, 2)
    EXPECT_TRUE(white(GetPixel(dc, 50 + 50 * 3, 475 - 50 * 2)));   // the street beside it
    // The notice line: what a print with it has over one without, all of it
    // in the bottom-right corner of the map.
    HDC plain = gdi::CreateRecordingDC(800, 600);
    RECT page2{0, 0, 800, 600};
    ASSERT_TRUE(view->PrintMap(plain, GeoRect(0, 0, 64000, 40000), &page2, false));
    int changed = 0, outside = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            if (GetPixel(dc, x, y) == GetPixel(plain, x, y)) continue;
            ++changed;
            outside += x < 500 || y < 460 || y >= 500;
        }
    EXPECT_GT(changed, 20);
    EXPECT_EQ(outside, 0);
    DeleteDC(plain);
    DeleteDC(dc);
}

TEST_F(ViewPrint, DrawToDCDrawsTheMapWithoutSelections) {
    open();
    view->SelectObject(30, 1 + 2 * 16 + 3, kSelectSelection, 0, false, true);
    POINT b = building_centre(3, 2);
    COLORREF on_screen = pixel(b.x, b.y);
    HDC dc = gdi::CreateRecordingDC(640, 400);
    RECT r{0, 0, 640, 400};
    ASSERT_TRUE(view->DrawToDC(dc, GeoRect(0, 0, 64000, 40000), &r));
    COLORREF exported = GetPixel(dc, b.x, b.y);
    EXPECT_FALSE(white(exported));
    EXPECT_NE(exported, on_screen);  // the selection colour stays on the screen
    POINT other = building_centre(4, 2);
    EXPECT_EQ(exported, GetPixel(dc, other.x, other.y));
    DeleteDC(dc);
}

TEST_F(ViewPrint, PageAndMapRectanglesConvertBothWays) {
    open();
    HDC dc = gdi::CreateRecordingDC(800, 600);
    GeoRect map(0, 0, 64000, 40000);
    RECT page{0, 0, 800, 600};
    ASSERT_TRUE(view->MapRectToPage(dc, map, &page));
    EXPECT_NEAR(page.right, 800, 1);
    EXPECT_NEAR(page.bottom, 500, 1);
    // The map rectangle a page shows.
    GeoRect back = map;
    ASSERT_TRUE(view->PageRectToMap(dc, &back, page));
    EXPECT_NEAR(back.minX, 0, 160);  // within two pixels
    EXPECT_NEAR(back.maxX, 64000, 160);
    EXPECT_NEAR(back.minY, 0, 160);
    EXPECT_NEAR(back.maxY, 40000, 160);
    DeleteDC(dc);
}

TEST_F(ViewPrint, WithoutAProjectNothingPrints) {
    open_empty();
    HDC dc = gdi::CreateRecordingDC(100, 100);
    RECT r{0, 0, 100, 100};
    EXPECT_FALSE(view->PrintMap(dc, GeoRect(0, 0, 10, 10), &r, true));
    EXPECT_FALSE(view->DrawToDC(dc, GeoRect(0, 0, 10, 10), &r));
    EXPECT_FALSE(view->MapRectToPage(dc, GeoRect(0, 0, 10, 10), &r));
    DeleteDC(dc);
}

}  // namespace
