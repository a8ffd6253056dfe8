// The info-card painting of callouts: the rectangles of one-tab and
// several-tab cards, the title-bar buttons, how the tab band is shared out
// (the active tab's 60 %, compact tabs, tabs that do not fit, the leftover),
// and what is drawn in which order.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "mapview/callouts/info_card_painting.h"
#include "platform/gdi/recorder.h"
#include "tests/mapview/callouts/callouts_fixture.h"

using namespace callouts_test;

namespace {

// A theme of known sizes that records which images it drew.
class fake_theme : public InfoCardTheme {
public:
    HFONT RegularFont() override { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }
    int RegularFontHeight() override { return 13; }  // a band of 23
    // Sizes are those of the whole image with its frames stacked, so 48 over four frames gives the
    // 12 used for the menu button. Names not listed get an empty size.
    SIZE ImageSize(const char* name) override {
        std::string n = name;
        if (n == info_card::kGripper) return SIZE{10, 10};
        if (n == info_card::kQuickAccess) return SIZE{14, 48};  // frames 12 high
        if (n == info_card::kTopLeft || n == info_card::kTopRight) return SIZE{8, 48};
        return SIZE{0, 0};
    }
    // Nothing is painted here, only noted, so the pixels on the target come from plain fills and
    // text. True reports the image as drawn.
    bool DrawImage(HDC dc, const char* name, int index, int count, const RECT& dst, const RECT&,
                   COLORREF) override {
        drawn.push_back({name, index, count, dst});
        return true;
    }
    COLORREF InfoCardColour(const char* key) override {
        std::string k = key;
        if (k == "RibbonFace") return RGB(228, 228, 228);
        if (k == "BorderActive") return RGB(102, 102, 102);
        return RGB(0, 100, 0);
    }
    void DrawButtonBackground(HDC, const RECT& r, int state) override {
        buttons.push_back({r, state});
    }

    struct image_call {
        std::string name;
        int index, count;
        RECT dst;
    };
    std::vector<image_call> drawn;
    std::vector<std::pair<RECT, int>> buttons;
};

// Cards are laid out and drawn by direct calls and are never added to the view, so the fixture
// owns them and no view paint changes their rectangles.
class InfoCard : public callouts_fixture {
protected:
    // A callout of the tabs (titles) laid out over a content rectangle.
    VLCallout* card(const std::vector<std::u16string>& titles,
                    RECT content = RECT{100, 100, 400, 250}, int flags = 0) {
        // The map is opened by the first card only, so a test can make several cards on one view.
        if (!view) open_map();
        auto* c = new VLCallout();
        c->Create(view, GeoPoint{0, 0}, "card", u"<p>x</p>", flags);
        c->GetTab(c->GetDefaultTabId())->SetTitle(titles.empty() ? u"" : titles[0]);
        for (size_t i = 1; i < titles.size(); ++i) c->AddTab(titles[i]);
        // The content rectangle is the starting point of the layout: LayoutCallout builds the
        // frame, strip and buttons outwards from it.
        c->TabControl().SetContentRect(content);
        callouts_.emplace_back(c);
        return c;
    }
    void TearDown() override {
        // The callouts were created on the view, so they are destroyed while it still exists.
        callouts_.clear();
        callouts_fixture::TearDown();
    }
    std::vector<RECT> headers(VLCallout* c) {
        std::vector<RECT> out;
        // Rectangles are copied, so a list taken before a second layout keeps the old values for
        // comparison.
        for (const auto& e : c->TabControl().Entries()) out.push_back(e.tab->GetHeaderRect());
        return out;
    }
    int width(const RECT& r) { return r.right - r.left; }
    fake_theme theme;
    std::vector<std::unique_ptr<VLCallout>> callouts_;
};

TEST_F(InfoCard, OneTabHasNoTabBandNoMenuButtonAndIsOneBandLowerThanTwo) {
    VLCallout* one = card({u"Инфо"});
    LayoutCallout(theme, *one);
    RECT a = one->GetBoundsRect();
    EXPECT_EQ(a.left, 100 - 9);
    EXPECT_EQ(a.right, 400 + 9);
    // With a band of 23 over content from 100 to 250, the outer top is 69 and the bottom 268.
    EXPECT_EQ(a.top, 100 - 23 - 8);
    EXPECT_EQ(a.bottom, 250 + 10 + 8);
    EXPECT_TRUE(IsRectEmpty(&one->GetMenuButtonRect()));
    EXPECT_TRUE(IsRectEmpty(&one->TabControl().GetStripRect()));
    RECT grip = one->GetGripRect();
    // The outer right edge is 409, so a gripper 10 wide and 2 from the edge starts at 397.
    EXPECT_EQ(grip.left, a.right - 10 - 2);
    EXPECT_EQ(grip.bottom, a.bottom);
    VLCallout* two = card({u"Инфо", u"Второй"});
    LayoutCallout(theme, *two);
    RECT b = two->GetBoundsRect();
    EXPECT_EQ(a.top - b.top, 23);
    EXPECT_EQ(b.bottom, a.bottom);
    RECT strip = two->TabControl().GetStripRect();
    EXPECT_EQ(strip.left, b.left + 1);
    EXPECT_EQ(strip.top, b.top + 23);
    EXPECT_EQ(strip.bottom, b.top + 46);
    RECT q = two->GetMenuButtonRect();
    EXPECT_EQ(q.right, b.right - 3);
    EXPECT_EQ(q.left, b.right - 14 - 3);
    // The button is centred in the band with the half pixel dropped: (23 - 12) / 2 is 5, so the
    // top is 46 + 23 + 5 = 74.
    EXPECT_EQ(q.top, b.top + 23 + (23 - 12) / 2);
}

TEST_F(InfoCard, TwoTitleBarButtonsAreFifteenPixelsSquareAtTheRightEnd) {
    VLCallout* c = card({u"Инфо"}, RECT{100, 100, 400, 250}, 3);
    ASSERT_EQ(c->GetButtonCount(), 2);
    LayoutCallout(theme, *c);
    const RECT outer = c->GetBoundsRect();
    RECT b0 = c->GetButtonRect(0), b1 = c->GetButtonRect(1);
    EXPECT_EQ(b0.left, outer.right - 23);
    // The step between buttons is 18: with the outer right at 409 they cover 386..401 and
    // 368..383, leaving a gap of 3.
    EXPECT_EQ(b1.left, outer.right - 41);
    EXPECT_EQ(width(b0), 15);
    EXPECT_EQ(b0.bottom - b0.top, 15);
    EXPECT_EQ(b0.top, outer.top + 4);
}

TEST_F(InfoCard, AWideActiveTabTakesSixtyPercentAndTheOthersTheirCompactWidth) {
    std::u16string long_title(60, u'Ш');
    VLCallout* c = card({long_title, u"Второй", u"Третий"}, RECT{100, 100, 300, 250});
    LayoutCallout(theme, *c);
    RECT strip = c->TabControl().GetStripRect(), q = c->GetMenuButtonRect();
    // For this content start is 98 and end is 289, which makes 191 pixels for the tabs. Sixty
    // percent is 114.6, and MulDiv rounds that to 115.
    const int start = strip.left + 6, end = q.left - 3;
    std::vector<RECT> h = headers(c);
    HDC dc = CreateCompatibleDC(nullptr);
    // The theme's font has to be selected before measuring, or the widths would be those of the
    // context's default font.
    SelectObject(dc, theme.RegularFont());
    const int compact = info_card::CompactTabWidth(dc, u"Второй", 0);
    DeleteDC(dc);
    // 60 % of the band, and a share of what the compact tabs leave.
    const int most = MulDiv(end - start, 60, 100);
    EXPECT_EQ(h[0].left, start);
    EXPECT_GE(width(h[0]), most);
    // The active tab may gain a little beyond its share, but less than one more compact tab would
    // need.
    EXPECT_LT(width(h[0]), most + compact);
    // What is left after the compact tabs grows them, never past their full width.
    EXPECT_GE(width(h[1]), compact);
    EXPECT_EQ(h[1].left, h[0].right);
    EXPECT_LE(h[2].right, end);
    EXPECT_EQ(h[0].top, strip.top + 2);
    EXPECT_EQ(h[0].bottom, strip.bottom);
    // The active tab's caption is cut with an ellipsis when drawn.
    HDC rec = gdi::CreateRecordingDC(640, 400);
    DrawCallout(theme, rec, *c);
    bool cut = false;
    // Only the first title begins with this letter, so a match is the active tab's caption. The
    // length test comes first to keep the substr start from wrapping below zero on short texts.
    for (const gdi::gdi_call& call : gdi::RecordedCalls(rec))
        if (call.name == "DrawTextW" && call.text.size() > 3 &&
            call.text.substr(call.text.size() - 3) == u"..." && call.text[0] == u'Ш')
            cut = true;
    EXPECT_TRUE(cut);
    DeleteDC(rec);
}

TEST_F(InfoCard, TabsThatDoNotFitKeepEmptyRectanglesAndAreNotDrawn) {
    std::vector<std::u16string> titles;
    for (int i = 0; i < 12; ++i)
        titles.push_back(u"Вкладка " + std::u16string(1, char16_t(u'А' + i)));
    // Content 120 wide leaves 111 pixels, from 98 to 209, for twelve tabs.
    VLCallout* c = card(titles, RECT{100, 100, 220, 250});
    LayoutCallout(theme, *c);
    std::vector<RECT> h = headers(c);
    int placed = 0, empty = 0;
    // The conditional picks which of the two counters is increased, so placed and empty together
    // make up the number of tabs.
    for (const RECT& r : h) (IsRectEmpty(&r) ? empty : placed)++;
    EXPECT_GT(placed, 1);
    EXPECT_GT(empty, 0);
    HDC rec = gdi::CreateRecordingDC(640, 400);
    DrawCallout(theme, rec, *c);
    int tabs_drawn = 0;
    for (const auto& d : theme.drawn)
        if (d.name == info_card::kTab) ++tabs_drawn;
    // A tab left without a place must not reach the theme at all, so the tab images match the
    // placed headers one for one.
    EXPECT_EQ(tabs_drawn, placed);
    DeleteDC(rec);
}

TEST_F(InfoCard, LeftoverSpaceGrowsCompactTabsInOrderUpToTheirFullWidth) {
    // Here the band runs from 98 to 489, so 391 pixels are shared by three short titles.
    VLCallout* c = card({u"Инфо", u"Два", u"Третья вкладка"}, RECT{100, 100, 500, 250});
    LayoutCallout(theme, *c);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, theme.RegularFont());
    std::vector<RECT> h = headers(c);
    // Room for everything: every tab at its full width, side by side.
    EXPECT_EQ(width(h[0]), info_card::FullTabWidth(dc, u"Инфо", 0));
    EXPECT_EQ(width(h[1]), info_card::FullTabWidth(dc, u"Два", 0));
    EXPECT_EQ(width(h[2]), info_card::FullTabWidth(dc, u"Третья вкладка", 0));
    EXPECT_EQ(h[1].left, h[0].right);
    EXPECT_EQ(h[2].left, h[1].right);
    DeleteDC(dc);
    // A second layout (the tabs had places) keeps them.
    LayoutCallout(theme, *c);
    std::vector<RECT> again = headers(c);
    for (size_t i = 0; i < h.size(); ++i) EXPECT_TRUE(EqualRect(&h[i], &again[i])) << i;
}

TEST_F(InfoCard, TheCardIsDrawnPartByPartWithTheActiveTabsFrames) {
    VLCallout* c = card({u"Инфо", u"Второй"}, RECT{100, 100, 400, 250}, 1);
    LayoutCallout(theme, *c);
    HDC rec = gdi::CreateRecordingDC(640, 400);
    DrawCallout(theme, rec, *c);
    std::vector<std::string> order;
    for (const auto& d : theme.drawn) order.push_back(d.name);
    // The list holds the theme's images only; fills, captions and button backgrounds do not pass
    // through DrawImage. The order matters because later parts are painted over earlier ones.
    const std::vector<std::string> expected = {
        info_card::kTopLeft, info_card::kTopRight, info_card::kTopCenter, info_card::kQuickAccess,
        info_card::kGripper, info_card::kGroups,   info_card::kTab,       info_card::kTab};
    EXPECT_EQ(order, expected);
    // Positions 6 and 7 are the two tabs in tab order, so this check depends on the order compared
    // just above. Frame 3 marks the active tab and frame 0 the other.
    EXPECT_EQ(theme.drawn[6].index, 3);  // the active tab
    EXPECT_EQ(theme.drawn[7].index, 0);
    // Flags of 1 give the card a single title-bar button, hence one background.
    EXPECT_EQ(theme.buttons.size(), 1u);
    // The tab band in the face colour.
    EXPECT_EQ(GetPixel(rec, c->TabControl().GetStripRect().left + 2,
                       c->TabControl().GetStripRect().top + 1),
              RGB(228, 228, 228));
    DeleteDC(rec);
}

}  // namespace
