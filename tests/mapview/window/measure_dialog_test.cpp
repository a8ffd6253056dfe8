// The measure dialog's texts (distances, walking times, the prompts) and its
// place beside the map window; the overview without a banner and over a map
// window without a size.
#include <gtest/gtest.h>

#include "mapview/map_overview.h"
#include "mapview/tools/measure_tool.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"
#include "tests/mapview/window/window_fixture.h"

using namespace window_test;
using NorvMap::FormatMeasure;

namespace {

TEST(MeasureText, DistancesAndWalkingTimes) {
    struct row {
        double metres;
        const char16_t* text;
    };
    const row rows[] = {
        {999.6, u"Расстояние: 1000 м (12 - 20 мин. пешком)"},
        {1000, u"Расстояние: 1.00 км (12 - 20 мин. пешком)"},
        {200, u"Расстояние: 200 м (меньше 5 мин. пешком)"},
        {600, u"Расстояние: 600 м (7 - 12 мин. пешком)"},
        {7500, u"Расстояние: 7.50 км (1 ч. 30 мин. - 2 ч. 30 мин. пешком)"},
        {30000, u"Расстояние: 30.00 км (6 ч. 0 мин. - 10 ч. пешком)"},
        {100000, u"Расстояние: 100.00 км (0.8 - 1.4 д. пешком)"},
        {0.4, u"Расстояние: 0 м"},
    };
    // The tools report map units with the map units of a metre: 100 here.
    for (const row& r : rows)
        EXPECT_EQ(FormatMeasure(5, r.metres * 100, 100, true).text, r.text) << r.metres;
    // A city of a thousand units a metre measures in its own metres.
    EXPECT_EQ(FormatMeasure(5, 600000, 1000, true).text, u"Расстояние: 600 м (7 - 12 мин. пешком)");
    EXPECT_EQ(FormatMeasure(11, 40000, 100, false).text, u"Радиус: 400 м (5 - 8 мин. пешком)");
    EXPECT_EQ(FormatMeasure(0, 25000, 100, false).text, u"250 м (меньше 5 мин. пешком)");
}

TEST(MeasureText, EmptyToolsShowTheirPromptsInItalics) {
    NorvMap::MeasureText radius = FormatMeasure(11, 0, 100, false);
    EXPECT_TRUE(radius.prompt);
    EXPECT_EQ(radius.text, u"*Кликом на карте укажите центр радиуса");
    NorvMap::MeasureText measure = FormatMeasure(5, 0, 100, false);
    EXPECT_TRUE(measure.prompt);
    EXPECT_EQ(measure.text, u"*Кликом на карте укажите первую точку отрезка");
    // One point measures 0 metres, but it is a measurement.
    EXPECT_FALSE(FormatMeasure(5, 0, 100, true).prompt);
}

using MeasureDialog = window_fixture;

TEST_F(MeasureDialog, ItKeepsItsOffsetFromTheMapButNeverLeavesTheScreen) {
    open();
    map->SetTool(5, true);
    idle();
    NorvMap::MesuareDlg* d = dialog();
    ASSERT_NE(d, nullptr);
    RECT m, r;
    GetWindowRect(map->GetSafeHwnd(), &m);
    GetWindowRect(d->GetSafeHwnd(), &r);
    // Centred over the top of the map, 33 pixels down.
    EXPECT_EQ(r.top, m.top + 33);
    EXPECT_NEAR((r.left + r.right) / 2.0, (m.left + m.right) / 2.0, 1);
    // Moved by the user: the offset is kept when the map window moves.
    SetWindowPos(d->GetSafeHwnd(), nullptr, r.left + 40, r.top + 20, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
    drain();
    EXPECT_EQ(d->Offset().x, r.left + 40 - m.left);
    EXPECT_EQ(d->Offset().y, 53);
    MoveWindow(frame, 100, 50, 800, 600, TRUE);
    d->Reposition();
    RECT m2, r2;
    GetWindowRect(map->GetSafeHwnd(), &m2);
    GetWindowRect(d->GetSafeHwnd(), &r2);
    EXPECT_EQ(r2.left - m2.left, d->Offset().x);
    EXPECT_EQ(r2.top - m2.top, 53);
    // Far to the right: it stops at the screen's edge.
    MoveWindow(frame, GetSystemMetrics(SM_CXSCREEN) - 200, 50, 800, 600, TRUE);
    d->Reposition();
    GetWindowRect(d->GetSafeHwnd(), &r2);
    EXPECT_EQ(r2.right, GetSystemMetrics(SM_CXSCREEN));
    // Closed: hidden, and the map returns to its default tool.
    SendMessageW(d->GetSafeHwnd(), WM_CLOSE, 0, 0);
    idle();
    EXPECT_FALSE(d->IsVisibleWindow());
    EXPECT_EQ(map->GetCurrentToolId(), 20);
}

TEST_F(MeasureDialog, TheRadiusToolShowsItsPromptAndTheLinkOnlyWithACircle) {
    open();
    map->SetTool(11, true);
    idle();
    NorvMap::MesuareDlg* d = dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->ShowsPrompt());
    EXPECT_FALSE(IsWindowVisible(d->Item(NorvMap::MesuareDlg::kLink)));
    EXPECT_FALSE(IsWindowVisible(d->Item(NorvMap::MesuareDlg::kNodes)));
    EXPECT_FALSE(IsWindowVisible(d->Item(NorvMap::MesuareDlg::kLinkPlace)));
    click(400, 300);
    move(450, 300);
    drain();
    click(450, 300);
    EXPECT_FALSE(d->ShowsPrompt());
    EXPECT_TRUE(IsWindowVisible(d->Item(NorvMap::MesuareDlg::kLink)));
}

TEST_F(MeasureDialog, AnOverviewWithoutABannerTakesItsOwnWidthAndAMapWithoutSizeDividesNothing) {
    norv_test::window_city city;
    city.toolbar_banners = -1;  // no banner to take the width from
    open(city);
    map->SetOverviewVisible(true);
    idle();
    NorvMap::MapOverview* o = NorvMap::MapOverview::FromWindow(map->GetOverviewWindow());
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->PictureSize().cx, NorvMap::MapOverview::kDefaultWidth);
    EXPECT_GT(o->PictureSize().cy, 0);
    // The map window loses its size: a drag in the overview keeps the
    // picture's aspect instead of dividing by zero.
    MoveWindow(map->GetSafeHwnd(), 0, 0, 0, 0, TRUE);
    drain();
    SendMessageW(map->GetOverviewWindow(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    SendMessageW(map->GetOverviewWindow(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(60, 50));
    RECT f = o->Frame();
    EXPECT_GT(f.right, f.left);
    EXPECT_GT(f.bottom, f.top);
    SendMessageW(map->GetOverviewWindow(), WM_LBUTTONUP, 0, MAKELPARAM(60, 50));
    EXPECT_FALSE(o->IsDragging());
}

TEST_F(MeasureDialog, EscapeInTheDialogIsTheMapsAndTheFocusGoesBack) {
    open();
    map->SetTool(5, true);
    idle();
    click(300, 300);
    click(400, 300);
    auto* m = tool<VLToolMeaser>(5);
    ASSERT_EQ(m->Points().size(), 2u);
    NorvMap::MesuareDlg* d = dialog();
    ASSERT_NE(d, nullptr);
    SetActiveWindow(d->GetSafeHwnd());
    SetFocus(d->GetSafeHwnd());
    key(VK_ESCAPE);
    idle();
    EXPECT_EQ(m->Points().size(), 1u);
    EXPECT_EQ(GetFocus(), map->GetSafeHwnd());
}

TEST_F(MeasureDialog, EscapeDuringADragInTheOverviewHidesItAndEndsTheDrag) {
    open();
    map->SetOverviewVisible(true);
    idle();
    HWND o = map->GetOverviewWindow();
    NorvMap::MapOverview* overview = NorvMap::MapOverview::FromWindow(o);
    ASSERT_NE(overview, nullptr);
    SendMessageW(o, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 30));
    EXPECT_TRUE(overview->IsDragging());
    EXPECT_EQ(GetCapture(), o);
    SendMessageW(o, WM_CHAR, VK_ESCAPE, 0);
    EXPECT_FALSE(IsWindowVisible(o));
    EXPECT_FALSE(overview->IsDragging());
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_FALSE(map->IsOverviewVisible());
}

}  // namespace

// Every item draws with the value line's font, each text fits its item as
// measured with that font («Очистить» is not cut), and the first row keeps
// clear of the dialog's top edge.
TEST_F(MeasureDialog, TextsFitTheirItemsInOneFont) {
    open();
    for (int tool : {5, 11}) {
        map->SetTool(tool, true);
        idle();
        if (tool == 11) {  // a circle, for the link
            click(400, 300);
            move(450, 300);
            drain();
            click(450, 300);
        }
        NorvMap::MesuareDlg* d = dialog();
        ASSERT_NE(d, nullptr);
        using D = NorvMap::MesuareDlg;
        // The same face and size (the value line is in italics while it
        // shows its prompt).
        auto font_of = [&](int id) {
            LOGFONTW lf{};
            GetObjectW(d->ItemFont(id), sizeof lf, &lf);
            return std::make_pair(lf.lfHeight, std::u16string(lf.lfFaceName));
        };
        const auto value_font = font_of(D::kValue);
        ASSERT_NE(value_font.first, 0);
        for (int id : {D::kClear, D::kNodes, D::kLink}) {
            EXPECT_EQ(font_of(id), value_font) << id;
            if (!IsWindowVisible(d->Item(id))) continue;
            RECT c;
            GetClientRect(d->Item(id), &c);
            EXPECT_LE(d->ItemTextWidth(id), c.right) << id << " in tool " << tool;
        }
        RECT v;
        GetWindowRect(d->Item(D::kValue), &v);
        POINT top{v.left, v.top};
        ScreenToClient(d->GetSafeHwnd(), &top);
        EXPECT_GE(top.y, 4);
    }
}
