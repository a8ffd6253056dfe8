// Info-positioning groups: controls placed by their position records, in
// columns of rows with captions at their left, checked by the layout's
// formulas (H = 66, the content height of the green theme's groups).
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/toolkit/draw.h"
#include "tests/ui/ribbon/ribbon_fixture.h"

using namespace ribbon_test;
using ControlsPositionsUtils::panel_pos;

namespace {

// A control of a fixed size.
class Fixed : public CXTPControlButton {
public:
    Fixed(int w, int h) : size_{w, h} {}
    SIZE GetSize(HDC, XTPBarPosition) override { return size_; }
    std::unique_ptr<CXTPControl> CreateCopy() const override {
        return std::make_unique<Fixed>(size_.cx, size_.cy);
    }

private:
    SIZE size_;
};

struct info_window : window {
    NorvRibbonGroupInfoPositioning* group;
    int next_id = 100;
    info_window() : window(1280, 300, false) {
        NorvRibbonTab* tab = ribbon->CreateTab(u"Поиск", u"Test.Search", u"0010");
        group = static_cast<NorvRibbonGroupInfoPositioning*>(tab->CreateGroup(
            u"Основной поиск", u"Test.Main", u"0010",
            [](NorvRibbonContext* c, NorvRibbonTab* t, const std::u16string& caption,
               const std::u16string& tag, const std::u16string& code,
               uint16_t id) -> std::unique_ptr<NorvRibbonGroup> {
                return NorvRibbonGroupInfoPositioning::Create(c, t, caption, tag, code, id);
            }));
    }
    int add(const panel_pos& pos, int w, int h) {
        int id = next_id++;
        group->RegisterPosInfo(id, pos);
        group->GetControls()->Add(std::make_unique<Fixed>(w, h), id);
        return id;
    }
    void layout() {
        ribbon->Layout();
        pump();
    }
    RECT cell(int id) {
        for (const auto& c : group->GetCells())
            if (c.id == id) return c.rect;
        ADD_FAILURE() << "no cell for " << id;
        return RECT{};
    }
    CXTPControl* control(int id) { return group->GetControls()->FindControl(id); }
    int caption_width(const std::u16string& text) {
        HDC dc = GetDC(ribbon->GetSafeHwnd());
        SIZE s = xtp_draw::text_size(dc, text, bars->GetPaintManager()->GetRegularFont(), true);
        ReleaseDC(ribbon->GetSafeHwnd(), dc);
        return s.cx;
    }
};

bool same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
std::string str(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}
#define EXPECT_RECT(a, l, t, r, b) EXPECT_TRUE(same((a), RECT{l, t, r, b})) << str(a)

TEST(InfoPositioning, FirstColumnAndTheControlsPlaceInTheGroup) {
    info_window w;
    int a = w.add(panel_pos(u"1", u"1", u"1", false, false), 100, 22);
    w.layout();
    ASSERT_EQ(w.group->GetContentHeight(), 66);
    EXPECT_RECT(w.cell(a), 5, 0, 105, 22);
    EXPECT_EQ(w.group->GetRect().right - w.group->GetRect().left, 107);
    RECT g = w.group->GetRect();
    EXPECT_RECT(w.control(a)->GetRect(), g.left + 7, g.top + 2, g.left + 107, g.top + 24);
    EXPECT_RECT(w.control(a)->GetRowRect(), g.left + 7, g.top, g.left + 107, g.top + 66);
    EXPECT_TRUE(w.control(a)->IsLaidOut());
    EXPECT_TRUE(w.control(a)->GetBeginGroup());
}

TEST(InfoPositioning, SizesFromTheRecord) {
    struct size_case {
        panel_pos pos;
        int w, h;  // measured
        int want_w, want_h;
    };
    auto with = [](uint32_t min_w, uint32_t rows, bool is_default) {
        panel_pos p(u"1", u"1", u"1", is_default, false);
        p.min_width = min_w;
        p.height_in_rows = rows;
        return p;
    };
    for (const size_case& c : std::vector<size_case>{
             {with(80, 0, false), 120, 22, 80, 22},  // a fixed width, not a lower bound
             {with(80, 0, false), 40, 22, 80, 22},
             {with(0, 2, false), 50, 22, 50, 44},  // 66 x 2 / 3
             {with(0, 1, false), 50, 30, 50, 22},
             {with(0, 4, false), 50, 30, 50, 30},          // out of range: measured
             {with(80, 2, true), 120, 22, 120, 22},        // default keeps the measured size
             {with(1000000, 0, false), 50, 22, 4096, 22},  // bounded
         }) {
        info_window w;
        int id = w.add(c.pos, c.w, c.h);
        w.layout();
        RECT r = w.cell(id);
        EXPECT_EQ(r.right - r.left, c.want_w) << c.pos.min_width << " " << c.pos.height_in_rows;
        EXPECT_EQ(r.bottom - r.top, c.want_h) << c.pos.min_width << " " << c.pos.height_in_rows;
    }
}

TEST(InfoPositioning, RowsColumnsAndTheirGaps) {
    info_window w;
    // Side by side in one row, by order in row as text: "100" before "20".
    int r20 = w.add(panel_pos(u"a", u"1", u"20", false, false), 40, 22);
    int r100 = w.add(panel_pos(u"a", u"1", u"100", false, false), 30, 22);
    // Two rows more under it, and a fourth that does not fit: a new column
    // 3 pixels after, without a separator.
    int row2 = w.add(panel_pos(u"a", u"2", u"1", false, false), 50, 22);
    int row3 = w.add(panel_pos(u"a", u"3", u"1", false, false), 50, 22);
    int row4 = w.add(panel_pos(u"a", u"4", u"1", false, false), 50, 22);
    // Column ids that differ only in case: next in order, separate columns.
    int upper = w.add(panel_pos(u"B", u"1", u"1", false, false), 20, 22);
    int lower = w.add(panel_pos(u"b", u"2", u"1", false, false), 20, 22);
    w.layout();
    EXPECT_RECT(w.cell(r100), 5, 0, 35, 22);
    EXPECT_RECT(w.cell(r20), 35, 0, 75, 22);
    // The lower rows stretch to the width of the first (no bound, not default).
    EXPECT_RECT(w.cell(row2), 5, 22, 75, 44);
    EXPECT_RECT(w.cell(row3), 5, 44, 75, 66);
    EXPECT_RECT(w.cell(row4), 78, 0, 128, 22);  // 5 + 70 + 3
    EXPECT_FALSE(w.control(row4)->GetBeginGroup());
    // "a" < "B" = "b" (case ignored): new column ids start 9 after the last.
    EXPECT_RECT(w.cell(upper), 137, 0, 157, 22);  // 78 + 50 + 9
    EXPECT_TRUE(w.control(upper)->GetBeginGroup());
    EXPECT_RECT(w.cell(lower), 166, 0, 186, 22);
    EXPECT_TRUE(w.control(lower)->GetBeginGroup());
    EXPECT_EQ(w.group->GetCellBounds().right, 186);
}

TEST(InfoPositioning, TallControlsStandInAColumnOfTheirOwnCentred) {
    info_window w;
    int small = w.add(panel_pos(u"1", u"1", u"1", false, false), 30, 22);
    int tall = w.add(panel_pos(u"1", u"2", u"1", false, false), 40, 50);  // 2 x 66 < 3 x 50
    int full = w.add(panel_pos(u"1", u"3", u"1", false, true), 40, 22);   // take_full_height
    w.layout();
    EXPECT_RECT(w.cell(small), 5, 0, 35, 22);
    EXPECT_RECT(w.cell(tall), 38, 8, 78, 58);    // (66 - 50) / 2
    EXPECT_RECT(w.cell(full), 81, 22, 121, 44);  // (66 - 22) / 2
    // A large button is full height too.
    info_window b;
    int big = b.add(panel_pos(u"1", u"1", u"1", false, false), 40, 60);
    b.control(big)->SetStyle(XTPButtonStyle::xtpButtonIconAndCaptionBelow);
    int next = b.add(panel_pos(u"1", u"2", u"1", false, false), 30, 22);
    b.layout();
    EXPECT_RECT(b.cell(big), 5, 3, 45, 63);
    // A row that does not fit below it opens the next column.
    EXPECT_RECT(b.cell(next), 48, 0, 78, 22);
}

TEST(InfoPositioning, RowsStretchToTheirColumnSharingTheExtra) {
    info_window w;
    w.add(panel_pos(u"1", u"1", u"1", false, false), 95, 22);
    int b = w.add(panel_pos(u"1", u"2", u"1", false, false), 30, 22);
    int c = w.add(panel_pos(u"1", u"2", u"2", false, false), 30, 22);
    int d = w.add(panel_pos(u"1", u"2", u"3", false, false), 30, 22);
    w.layout();
    // 5 pixels among three: 2, 2 and 1.
    EXPECT_RECT(w.cell(b), 5, 22, 37, 44);
    EXPECT_RECT(w.cell(c), 37, 22, 69, 44);
    EXPECT_RECT(w.cell(d), 69, 22, 100, 44);
    // One at its max_width does not grow; the others share the extra.
    info_window m;
    m.add(panel_pos(u"1", u"1", u"1", false, false), 95, 22);
    int e = m.add(panel_pos(u"1", u"2", u"1", false, false), 30, 22);
    panel_pos bounded(u"1", u"2", u"2", false, false);
    bounded.max_width = 30;
    int f = m.add(bounded, 30, 22);
    panel_pos fixed(u"1", u"2", u"3", true, false);  // default: never stretches
    int g = m.add(fixed, 30, 22);
    m.layout();
    EXPECT_RECT(m.cell(e), 5, 22, 40, 44);
    EXPECT_RECT(m.cell(f), 40, 22, 70, 44);
    EXPECT_RECT(m.cell(g), 70, 22, 100, 44);
}

TEST(InfoPositioning, CaptionsShareACaptionColumn) {
    info_window w;
    int name = w.add(panel_pos(u"1", u"1", u"1", u"Название", false, false), 100, 22);
    int address = w.add(panel_pos(u"1", u"2", u"1", u"Адрес", false, false), 100, 22);
    w.layout();
    int cw = w.caption_width(u"Название");
    ASSERT_GT(cw, w.caption_width(u"Адрес"));
    int a = cw + 3;
    // The controls start at one x after the caption column; the captions at 5.
    EXPECT_RECT(w.cell(name), 5 + a, 0, 5 + a + 100, 22);
    EXPECT_RECT(w.cell(address), 5 + a, 22, 5 + a + 100, 44);
    const auto* c1 = w.group->GetExternalCaption(name);
    const auto* c2 = w.group->GetExternalCaption(address);
    ASSERT_TRUE(c1 && c2);
    EXPECT_EQ(c1->offset, -a);
    EXPECT_EQ(c2->offset, -a);
    EXPECT_EQ(c1->text, u"Название");
    // Captions draw in the theme's ribbon text colour, left of their controls.
    RECT client;
    GetClientRect(w.ribbon->GetSafeHwnd(), &client);
    BITMAPINFO bi{};
    bi.bmiHeader = {
        sizeof(BITMAPINFOHEADER), client.right, -client.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    w.ribbon->DrawCommandBar(dc, client);
    GdiFlush();
    RECT r = w.control(address)->GetRect();
    COLORREF text =
        static_cast<CXTPRibbonTheme*>(w.bars->GetPaintManager())->GetRibbonControlTextColor();
    auto at = [&](int x, int y) {
        uint32_t p = static_cast<uint32_t*>(bits)[static_cast<size_t>(y) * client.right + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    };
    int ink = 0, stray = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left - a; x < r.left; ++x) ink += at(x, y) == text;
        for (int x = r.left - a - 6; x < r.left - a; ++x) stray += at(x, y) == text;
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bm);
    EXPECT_GT(ink, 3);
    EXPECT_EQ(stray, 0);
}

TEST(InfoPositioning, OnlyTheLastReductionIsTaken) {
    info_window w;
    int a = w.add(panel_pos(u"1", u"1", u"1", false, false), 100, 22);
    w.layout();
    EXPECT_FALSE(w.group->OnReduceSize(1));
    EXPECT_FALSE(w.group->OnReduceSize(2));
    EXPECT_TRUE(w.group->OnReduceSize(3));
    EXPECT_FALSE(w.group->OnReduceSize(3));
    HDC dc = GetDC(w.ribbon->GetSafeHwnd());
    w.group->OnAdjustBorders(dc, w.group->GetRect());
    ReleaseDC(w.ribbon->GetSafeHwnd(), dc);
    EXPECT_FALSE(w.control(a)->IsLaidOut());
    EXPECT_TRUE(w.group->GetControlGroupPopup()->IsLaidOut());
    // In a narrow ribbon the group collapses straight away.
    SetWindowPos(w.site, nullptr, 0, 0, 60, 300, SWP_NOMOVE | SWP_NOZORDER);
    w.bars->RecalcFrameLayout();
    w.pump();
    EXPECT_TRUE(w.group->IsReduced());
    EXPECT_FALSE(w.control(a)->IsLaidOut());
    SetWindowPos(w.site, nullptr, 0, 0, 1280, 300, SWP_NOMOVE | SWP_NOZORDER);
    w.bars->RecalcFrameLayout();
    w.pump();
    EXPECT_FALSE(w.group->IsReduced());
    EXPECT_TRUE(w.control(a)->IsLaidOut());
}

TEST(InfoPositioning, CommandsBringTheirRecordAndCaption) {
    info_window w;
    TestCommand* c = w.context.add(
        u"<control_pos><size min_width=\"90\"/><position column_id=\"5\" row_id=\"1\" "
        u"order_in_row=\"1\""
        u" draw_external_caption=\"true\"/></control_pos>",
        u"Plugin.Find", u"Искать");
    CXTPControl* control = w.group->AddControl(unknown(c));
    const panel_pos& pos = w.group->GetPosInfo(control->GetID());
    EXPECT_EQ(pos.column_id, u"5");
    EXPECT_EQ(pos.min_width, 90u);
    EXPECT_EQ(pos.external_caption, u"Искать");
    EXPECT_TRUE(pos.draw_external_caption);
    // A text that is no record is read as a plain code.
    TestCommand* d = w.context.add(u"<control_pos/>", u"Plugin.Other", u"Другое");
    const panel_pos& plain = w.group->GetPosInfo(w.group->AddControl(unknown(d))->GetID());
    EXPECT_EQ(plain.row_id, u"<control_pos/>");
    TestCommand* e = w.context.add(u"7:3", u"Plugin.Third", u"Третье");
    const panel_pos& coded = w.group->GetPosInfo(w.group->AddControl(unknown(e))->GetID());
    EXPECT_EQ(coded.column_id, u"7");
    EXPECT_EQ(coded.row_id, u"3");
    w.layout();
    EXPECT_EQ(w.cell(control->GetID()).right - w.cell(control->GetID()).left, 90);
    // A second record for an id is refused; the control that brought it is
    // not left behind without one.
    int taken = w.add(panel_pos(u"9", u"1", u"1", false, false), 10, 10);
    try {
        w.group->RegisterPosInfo(taken, panel_pos());
        ADD_FAILURE();
    } catch (const std::runtime_error& err) {
        EXPECT_STREQ(err.what(), "Pos info для данного контрола уже зарегистрирован");
    }
    try {
        w.group->GetPosInfo(99999);
        ADD_FAILURE();
    } catch (const std::runtime_error& err) {
        EXPECT_STREQ(err.what(), "Не найдено pos info для данного контрола");
    }
    // Removing a command forgets its record.
    int id = control->GetID();
    w.group->RemoveControl(unknown(c));
    EXPECT_FALSE(w.group->HasPosInfo(id));
    EXPECT_EQ(w.group->GetControls()->FindControl(id), nullptr);
    // A control added without a record is left out of the layout.
    w.group->GetControls()->Add(std::make_unique<Fixed>(10, 10), 4321);
    w.layout();
    EXPECT_FALSE(w.group->GetControls()->FindControl(4321)->IsLaidOut());
}

TEST(InfoPositioning, ACopyPlacesItsClonesTheSameWay) {
    info_window w;
    int a = w.add(panel_pos(u"1", u"1", u"1", u"Название", false, false), 100, 22);
    int b = w.add(panel_pos(u"2", u"1", u"1", false, true), 40, 60);
    w.layout();
    auto copy = w.group->CreateCopy();
    copy->Copy(w.group);
    auto* info = dynamic_cast<NorvRibbonGroupInfoPositioning*>(copy.get());
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->HasPosInfo(a) && info->HasPosInfo(b));
    // Shown in a pop-up bar of the same command bars, as a collapsed group's.
    CXTPRibbonGroupPopupBar bar(std::move(copy));
    bar.SetCommandBars(w.bars.get());
    EXPECT_EQ(bar.CalcSize(0).cx - 6, w.group->GetRect().right - w.group->GetRect().left);
}

}  // namespace
