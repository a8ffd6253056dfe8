// The measure tool: clicked points and their lengths as the listener hears
// them, Escape and the double click, the labels on screen and on paper, the
// delete button, the label cursor, and the distances of other map units.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "map/screen/screen.h"
#include "mapview/tools/measure_tool.h"
#include "platform/gdi/recorder.h"
#include "platform/win32/clock.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "tests/mapview/tools/tools_fixture.h"

using namespace tools_test;

namespace {

// What the measure and radius tools tell the listener.
class measure_listener : public view_test::recording_listener {
public:
    void OnToolResult(int id) override { results.push_back(id); }
    void OnMeasureCleared() override { ++cleared; }
    void OnMeasureChanged(double value, double factor) override {
        values.push_back(value);
        factors.push_back(factor);
    }
    std::vector<int> results;
    int cleared = 0;
    std::vector<double> values, factors;
};

class MeasureTool : public tools_fixture {
protected:
    VLToolMeaser* open_measure() {
        open();
        view->SetListener(&measures);
        view->SetTool(5);
        drain();
        return tool<VLToolMeaser>(5);
    }
    // The texts the labels of one paint of the line draw, in order.
    std::vector<std::u16string> screen_labels() {
        HDC dc = gdi::CreateRecordingDC(640, 400);
        VLPaintContext ctx{dc, nullptr, 640, 400, 0};
        view->GetGraphic(index_of("tool_rules"))->Draw(ctx);
        std::vector<std::u16string> texts = label_texts(dc);
        DeleteDC(dc);
        return texts;
    }
    static std::vector<std::u16string> label_texts(HDC dc) {
        std::vector<std::u16string> out;
        for (const gdi::gdi_call& c : gdi::RecordedCalls(dc))
            if (c.name == "DrawTextW" && !c.text.empty() &&
                (c.text.find(u" м") != std::u16string::npos ||
                 c.text.find(u"км") != std::u16string::npos))
                out.push_back(c.text);
        // Each label measures its text, then draws it.
        std::vector<std::u16string> drawn;
        for (size_t i = 1; i < out.size(); i += 2) drawn.push_back(out[i]);
        return drawn;
    }
    int index_of(const std::string& tag) {
        for (int i = 0; i < view->GetGraphicCount(); ++i)
            if (view->GetGraphic(i) && view->GetGraphic(i)->GetTag() == tag) return i;
        return -1;
    }
    measure_listener measures;
};

TEST(FormatDistance, WholeMetresBelowAKilometreThenKilometresWithTwoDecimals) {
    struct row {
        double value, units_per_metre;
        const char16_t* text;
    };
    const row rows[] = {
        {0, 100, u"0 м"},          {99949, 100, u"999 м"},    {99950, 100, u"1000 м"},
        {100000, 100, u"1.00 км"}, {123456, 100, u"1.23 км"}, {99949, 1000, u"100 м"},
        {2500, 1, u"2.50 км"},     {150, 0, u"2 м"},  // no unit factor: 100 a metre
    };
    for (const row& r : rows)
        EXPECT_EQ(FormatDistance(r.value, u"", r.units_per_metre), r.text) << r.value;
    EXPECT_EQ(FormatDistance(99949, u"Всего=", 100), u"Всего=999 м");
}

TEST_F(MeasureTool, ThreeClicksGiveTheLengthOfTheLineInMapUnitsAndTheUnitsOfAMetre) {
    VLToolMeaser* m = open_measure();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(measures.results, std::vector<int>{5});
    ASSERT_EQ(measures.values.size(), 1u);
    EXPECT_EQ(measures.values[0], 0);
    EXPECT_EQ(measures.factors[0], 100);  // the grid's unit factor 0.01 m a unit
    // 100 map units a pixel: (100, 100) → (400, 100) → (400, 300).
    click(100, 100);
    click(400, 100);
    click(400, 300);
    ASSERT_EQ(m->Points().size(), 3u);
    EXPECT_NEAR(m->Total(), 30000 + 20000, 1);
    EXPECT_NEAR(measures.values.back(), 50000, 1);
    EXPECT_EQ(std::u16string(FormatDistance(measures.values.back(), u"", measures.factors.back())),
              u"500 м");
    EXPECT_EQ(screen_labels(), (std::vector<std::u16string>{u"0 м", u"300 м", u"500 м"}));
    // The view did not pan or identify.
    EXPECT_EQ(listener.highlight_changes, 0);
    EXPECT_EQ(view->GetCurrentToolId(), 5);
}

TEST_F(MeasureTool, EscapeTakesBackTheLastPointThenReturnsToTheDefaultTool) {
    VLToolMeaser* m = open_measure();
    click(100, 100);
    click(300, 100);
    key(VK_ESCAPE);
    EXPECT_EQ(m->Points().size(), 1u);
    EXPECT_EQ(measures.values.back(), 0);
    key(VK_ESCAPE);
    EXPECT_TRUE(m->Points().empty());
    EXPECT_EQ(view->GetCurrentToolId(), 5);
    key(VK_ESCAPE);
    EXPECT_EQ(view->GetCurrentToolId(), 20);
    EXPECT_EQ(measures.cleared, 1);  // deactivated
    // The line stays on the map under another tool, the tool still draws.
    view->SetTool(5);
    click(100, 100);
    click(300, 100);
    view->SetTool(20);
    EXPECT_EQ(m->Points().size(), 2u);
    EXPECT_EQ(screen_labels().size(), 2u);
    m->Clear();
    EXPECT_TRUE(m->Points().empty());
    EXPECT_EQ(measures.values.back(), 0);
}

TEST_F(MeasureTool, ADoubleClickEmptiesTheLine) {
    VLToolMeaser* m = open_measure();
    click(100, 100);
    click(300, 100);
    EXPECT_EQ(m->OnLButtonDblClk(POINT{300, 100}, 0), 1);
    EXPECT_TRUE(m->Points().empty());
}

TEST_F(MeasureTool, WithoutEveryVertexOnlyTheFirstAndTheLastHaveLabels) {
    VLToolMeaser* m = open_measure();
    click(100, 100);
    click(200, 100);
    click(300, 100);
    click(300, 200);
    EXPECT_EQ(screen_labels().size(), 4u);
    m->SetLabelEveryVertex(false);
    EXPECT_EQ(screen_labels(), (std::vector<std::u16string>{u"0 м", u"300 м"}));
}

TEST_F(MeasureTool, TheLineAndItsLabelsShowOnTheWindow) {
    VLToolMeaser* m = open_measure();
    click(100, 300);
    click(500, 300);
    move(500, 200);  // the live segment follows the pointer
    drain();
    UpdateWindow(hwnd);
    // The line's inner pen and, above each vertex, the white label box.
    EXPECT_EQ(pixel(300, 300), RGB(0, 255, 0));
    EXPECT_EQ(pixel(300, 302), RGB(0, 0x7F, 0));
    EXPECT_EQ(pixel(100 - 14, 300 - 18 - 3), RGB(255, 255, 255));
    EXPECT_EQ(pixel(500 - 14, 300 - 18 - 3), RGB(255, 255, 255));
    // The last label's delete button lies right of its box.
    RECT button = m->Labels().DeleteButtonRect();
    ASSERT_FALSE(IsRectEmpty(&button));
    EXPECT_GT(button.left, 500 + 17);
    EXPECT_LT(button.bottom, 300 - 18 + 1);
    EXPECT_EQ(button.right - button.left, 11);
}

TEST_F(MeasureTool, TheDeleteButtonTakesAwayOnePointAClick) {
    VLToolMeaser* m = open_measure();
    click(100, 300);
    click(300, 300);
    click(500, 300);
    UpdateWindow(hwnd);
    RECT b = m->Labels().DeleteButtonRect();
    ASSERT_FALSE(IsRectEmpty(&b));
    POINT c{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
    click(c.x, c.y);
    EXPECT_EQ(m->Points().size(), 2u);
    // The click did not add a point either, and the button moved on.
    UpdateWindow(hwnd);
    RECT after = m->Labels().DeleteButtonRect();
    EXPECT_LT(after.left, b.left - 100);
}

TEST_F(MeasureTool, TheCursorShowsTheTotalAndTheSegmentAndIsMadeOnlyWhenTheyChange) {
    VLToolMeaser* m = open_measure();
    click(100, 100);
    click(300, 100);
    MeasureLabels& labels = m->Labels();
    HCURSOR c1 = labels.GetCursor(30000, 10000);
    ASSERT_NE(c1, nullptr);
    EXPECT_EQ(cursor_standard_id(c1), 0u);
    EXPECT_EQ(labels.GetCursor(30000, 10000), c1);
    int w, h, hx, hy;
    std::vector<uint32_t> px;
    ASSERT_TRUE(cursor_pixels(c1, &w, &h, &hx, &hy, &px));
    EXPECT_EQ(hx, 0);
    EXPECT_EQ(hy, 0);
    EXPECT_GT(w, 12 + 21 + 40);  // the pointer, the box and two lines of text
    // Transparent where the key colour was: right of the pointer, above the box.
    EXPECT_EQ(px[size_t(h - 1) * w + 2] >> 24, 0u);
    // Black pointer tip, white box inside.
    EXPECT_EQ(px[0] & 0xFFFFFF, 0u);
    EXPECT_EQ(px[size_t(6) * w + 12 + 5] & 0xFFFFFF, 0xFFFFFFu);
    HCURSOR c2 = labels.GetCursor(30000, 12000);
    EXPECT_NE(c2, nullptr);
    // Over the map, the tool sets the label cursor of the live lengths.
    move(300, 200);
    drain();
    m->OnSetCursor(HTCLIENT, WM_MOUSEMOVE);
    EXPECT_EQ(cursor_standard_id(GetCursor()), 0u);
    EXPECT_NEAR(m->LiveSegment(), 10000, 1);
}

TEST_F(MeasureTool, PrintedLabelsShowTheRunningDistancesOfTheScreen) {
    ASSERT_NE(open_measure(), nullptr);
    click(100, 100);
    click(400, 100);
    click(400, 300);
    std::vector<std::u16string> on_screen = screen_labels();
    HDC dc = gdi::CreateRecordingDC(800, 600);
    RECT page{0, 0, 800, 600};
    ASSERT_TRUE(view->PrintMap(dc, GeoRect(0, 0, 64000, 40000), &page, false));
    std::vector<std::u16string> printed = label_texts(dc);
    EXPECT_EQ(printed, on_screen);
    // The printed line: three pens, outer to inner.
    std::vector<COLORREF> pens;
    for (const gdi::gdi_call& c : gdi::RecordedCalls(dc))
        if (c.name == "Polyline" && (c.pen.lopnColor & 0xFF00FF) == 0)
            pens.push_back(c.pen.lopnColor);
    EXPECT_EQ(pens, (std::vector<COLORREF>{0x007F00, 0x00BF00, 0x00FF00}));
    DeleteDC(dc);
}

}  // namespace
