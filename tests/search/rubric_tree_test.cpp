// The rubric tree on the headless backend, over cities written for it: the
// filling for an empty, a short and a long filter, featured rubrics at the
// top in their order, the lazy completion of sections and groups by double
// click, the items a click chooses, rubrics that cannot be opened, the
// red message of an empty tree, the marks of the filter text and the
// rubrics' underline as painted, and a tree of 10,000 rubrics.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/win32/clock.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "search/rubric_tree.h"
#include "search/search_context.h"
#include "storage/base_file.h"
#include "tests/support/site_window.h"
#include "tests/support/temp_file.h"
#include "tools/citywriter/block_directory_writer.h"
#include "tools/citywriter/city_file_writer.h"
#include "tools/citywriter/city_model.h"
#include "tools/citywriter/city_tables_writer.h"
#include "tools/citywriter/org_model.h"
#include "tools/citywriter/org_sections_writer.h"
#include "util/text.h"

namespace {

using NorvSearch::NorvCustomTree;
using NorvSearch::NorvCustomTreeCtrl;
using NorvSearch::NorvRubricatorTreeFill;

// A city with only a directory's rubric tree (and one organisation).
class rubric_city {
public:
    explicit rubric_city(const citywriter::org_model& rubrics) {
        citywriter::city_model geo;
        geo.name = u"Рубрикино";
        geo.streets.push_back({0, u"Главная", true, true, {11}});
        citywriter::city_model::address_row a;
        a.street = 1;
        a.building = u"1";
        a.map_oid = 101;
        a.is_map = a.is_dir = true;
        geo.addresses.push_back(a);
        geo.next_oid = 1000;
        citywriter::org_model m = rubrics;
        citywriter::org_entry o;
        o.name = u"Одна";
        o.id = 1;
        o.rubrics = {1};
        m.orgs.push_back(o);
        citywriter::org_branch_entry b;
        b.org = 1;
        b.addresses = {1};
        m.branches.push_back(b);
        citywriter::named_sections sections = citywriter::geography_sections(geo);
        for (auto& s : citywriter::org_sections(m, geo)) sections.push_back(std::move(s));
        citywriter::city_file_writer w;
        w.header.name = geo.name;
        citywriter::block_directory_writer data;
        citywriter::add_sections(data, sections);
        w.blocks.add("data", data.finish());
        file_.write(w.finish());
        base_ = std::make_unique<NorvData::base_file>(file_.wpath());
    }
    NorvData::base_file& base() { return *base_; }

private:
    norv_test::temp_file file_;
    std::unique_ptr<NorvData::base_file> base_;
};

//   Услуги / Ремонт: " Альфа" (1), "Замки" (2, "ключи")
//          / Быт:    " Бета" (3), "Химчистка" (4, "чистка ковров")
//   Торговля / Продукты: " Гамма" (5), "Хлеб" (6)
citywriter::org_model small_tree() {
    citywriter::org_model m;
    m.rub1 = {u"Услуги", u"Торговля"};
    m.rub2 = {{u"Ремонт", 1}, {u"Быт", 1}, {u"Продукты", 2}};
    m.rub3 = {{u" Альфа", 1, 0, {}}, {u"Замки", 1, 0, {u"ключи"}},
              {u" Бета", 2, 0, {}},  {u"Химчистка", 2, 0, {u"чистка ковров"}},
              {u" Гамма", 3, 0, {}}, {u"Хлеб", 3, 0, {}}};
    return m;
}

struct context : NorvSearch::SearchContext {
    NorvData::base_file* GetBaseFile() override { return file; }
    NorvDirectory::DirectoryCollection* GetDirectoryCollection() override { return nullptr; }
    void PostDelayedSearch(std::weak_ptr<NorvDirectory::DelayedSearch>) override {}
    message_pump* GetMessageLoop() override { return nullptr; }
    NorvData::base_file* file = nullptr;
};

// A filler whose owner counts the choices.
struct counting_fill : NorvRubricatorTreeFill {
    void OnChoose() override { ++chosen; }
    int chosen = 0;
};

void pump() {
    for (int round = 0; round < 10; ++round) {
        MSG m;
        bool any = false;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        if (!any) break;
    }
}

class rubric_tree : public ::testing::Test {
protected:
    void SetUp() override {
        win32_clock::use_virtual(true);
        city = std::make_unique<rubric_city>(small_tree());
        ctx.file = &city->base();
        site = norv_test::make_site_window(u"RubricTreeTestSite", norv_test::white_site_proc, 400,
                                           300);
        win32_input::window_focus(site, true);
        host = std::make_unique<NorvCustomTree>(&fill, 300, 240, site);
        ShowWindow(host->GetSafeHwnd(), SW_SHOW);
        fill.Attach(&host->GetTree(), &ctx);
        pump();
    }
    void TearDown() override {
        host.reset();
        DestroyWindow(site);
    }
    NorvCustomTreeCtrl& tree() { return host->GetTree(); }
    // The shown items: two spaces a level, "*" before the selected one,
    // "[+]" after an item with children that is closed.
    std::vector<std::u16string> shown() {
        std::vector<std::u16string> out;
        for (HTREEITEM i : tree().GetShownItems()) {
            std::u16string s = (i == tree().GetSelectedItem() ? u"*" : u"") +
                               std::u16string(size_t(2 * tree().GetItemLevel(i)), u' ') +
                               tree().GetItemText(i);
            if (tree().ItemHasChildren(i) && !tree().GetItemState(i, TVIS_EXPANDED)) s += u" [+]";
            out.push_back(s);
        }
        return out;
    }
    HTREEITEM find(const std::u16string& text) {
        for (HTREEITEM i = tree().GetRootItem(); i; i = tree().GetNextItemInTree(i))
            if (tree().GetItemText(i) == text && tree().GetParentItem(i)) return i;
        for (HTREEITEM i = tree().GetRootItem(); i; i = tree().GetNextItemInTree(i))
            if (tree().GetItemText(i) == text) return i;
        return nullptr;
    }
    POINT at(HTREEITEM item) {
        RECT r{};
        EXPECT_TRUE(tree().GetItemRect(item, &r, true));
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        MapWindowPoints(tree().GetSafeHwnd(), site, &p, 1);
        return p;
    }
    void click(HTREEITEM item, bool twice = false) {
        POINT p = at(item);
        for (int i = 0; i < (twice ? 2 : 1); ++i) {
            win32_input::mouse_button(site, win32_input::button::left, true, p.x, p.y);
            win32_input::mouse_button(site, win32_input::button::left, false, p.x, p.y);
            pump();
        }
    }

    std::unique_ptr<rubric_city> city;
    context ctx;
    counting_fill fill;
    HWND site = nullptr;
    std::unique_ptr<NorvCustomTree> host;
};

using lines = std::vector<std::u16string>;

TEST_F(rubric_tree, AnEmptyFilterBuildsEverythingClosedWithTheFeaturedOnTop) {
    fill.Fill(u"", 0);
    // Featured rubrics reported as Альфа, Бета, Гамма stand as Альфа,
    // Гамма, Бета; the first is selected; the sections are closed.
    EXPECT_EQ(shown(), (lines{u"*Альфа", u"Гамма", u"Бета", u"Услуги [+]", u"Торговля [+]"}));
    EXPECT_EQ(fill.GetSelectedKind(), NorvRubricatorTreeFill::kRubric);
    EXPECT_EQ(fill.GetSelectedRubricId(), 1u);
    // Every section and group is loaded; the sections are bold.
    for (HTREEITEM i = tree().GetRootItem(); i; i = tree().GetNextItemInTree(i)) {
        uint32_t d = static_cast<uint32_t>(tree().GetItemData(i));
        if ((d & 3) == 1 || (d & 3) == 2) {
            EXPECT_EQ(d & 4, 4u);
        }
        EXPECT_EQ(tree().GetItemState(i, TVIS_BOLD) != 0, (d & 3) == 1);
    }
    // A double click on a loaded section only opens it.
    size_t count = tree().GetCount();
    click(find(u"Торговля"), true);
    EXPECT_EQ(tree().GetCount(), count);
    EXPECT_TRUE(tree().GetItemState(find(u"Торговля"), TVIS_EXPANDED));
    // Names, case ignored; the featured copy comes first.
    EXPECT_EQ(fill.FindRubricIdByName(u"зАМКИ"), 2u);
    EXPECT_EQ(fill.FindRubricIdByName(u"гамма"), 5u);
    EXPECT_EQ(fill.FindRubricIdByName(u"Ремонт"), 0u);  // a group is no rubric
    // Filling again with a chosen rubric selects it (its featured copy).
    fill.Fill(u"", 3);
    EXPECT_EQ(shown()[2], u"*Бета");
    fill.Fill(u"", 4);
    EXPECT_EQ(tree().GetItemText(tree().GetSelectedItem()), u"Химчистка");
    EXPECT_EQ(tree().GetItemLevel(tree().GetSelectedItem()), 2);
}

TEST_F(rubric_tree, AShortFilterOpensOnlyTheBranchOfTheFirstFoundAndDoubleClicksComplete) {
    fill.Fill(u"х", 0);
    EXPECT_FALSE(fill.IsLongFilter());
    EXPECT_EQ(shown(), (lines{u"Услуги", u"  Быт", u"*    Химчистка", u"Торговля [+]"}));
    HTREEITEM trade = find(u"Торговля");
    // Never opened: a double click (which selects it) only opens it.
    click(trade, true);
    EXPECT_EQ(shown(), (lines{u"Услуги", u"  Быт", u"    Химчистка", u"*Торговля", u"  Продукты",
                              u"    Хлеб"}));
    EXPECT_EQ(tree().GetItemData(trade) & 4, 0u);
    // Opened once: a double click loads the rest of it.
    click(trade, true);
    EXPECT_EQ(tree().GetItemData(trade), 2u * 8 + 1 + 4);
    EXPECT_EQ(tree().GetItemData(find(u"Продукты")), 3u * 8 + 2 + 4);
    EXPECT_EQ(shown(), (lines{u"Услуги", u"  Быт", u"    Химчистка", u"*Торговля", u"  Продукты",
                              u"    Хлеб", u"    Гамма"}));
    // A group the same way; the rubric it held stays once.
    click(find(u"Быт"), true);
    EXPECT_EQ(shown(), (lines{u"Услуги", u"*  Быт", u"    Химчистка", u"    Бета", u"Торговля",
                              u"  Продукты", u"    Хлеб", u"    Гамма"}));
    // A section gets the groups it lacked (closed), with their rubrics.
    click(find(u"Услуги"), true);
    EXPECT_EQ(shown(), (lines{u"*Услуги", u"  Быт", u"    Химчистка", u"    Бета", u"  Ремонт [+]",
                              u"Торговля", u"  Продукты", u"    Хлеб", u"    Гамма"}));
    tree().Expand(find(u"Ремонт"), TVE_EXPAND);
    EXPECT_EQ(shown()[5], u"    Альфа");
    EXPECT_EQ(shown()[6], u"    Замки");
}

TEST_F(rubric_tree, ALongFilterOpensEverythingWithKeywordLinesThatChooseNothing) {
    fill.Fill(u"ключ", 0);
    EXPECT_TRUE(fill.IsLongFilter());
    EXPECT_EQ(shown(), (lines{u"Услуги", u"  Ремонт", u"*    Замки", u"      ключи"}));
    HTREEITEM keywords = find(u"ключи");
    EXPECT_TRUE(fill.IsInfoItem(keywords));
    // A click on the keyword line neither selects nor chooses.
    click(keywords);
    EXPECT_EQ(tree().GetItemText(tree().GetSelectedItem()), u"Замки");
    EXPECT_EQ(fill.chosen, 0);
    // A click on a section selects it and reports a choice (which owners
    // ignore for anything but a rubric); a click on a rubric as well.
    click(find(u"Услуги"));
    EXPECT_EQ(fill.GetSelectedKind(), NorvRubricatorTreeFill::kSection);
    EXPECT_EQ(fill.chosen, 1);
    click(find(u"Замки"));
    EXPECT_EQ(fill.GetSelectedRubricId(), 2u);
    EXPECT_EQ(fill.chosen, 2);
    // The hand over a rubric, the arrow over a section.
    POINT over = at(find(u"Замки"));
    win32_input::mouse_move(site, over.x, over.y);
    pump();
    EXPECT_EQ(cursor_standard_id(GetCursor()), IDC_HAND);
    over = at(find(u"Услуги"));
    win32_input::mouse_move(site, over.x, over.y);
    pump();
    EXPECT_EQ(cursor_standard_id(GetCursor()), IDC_ARROW);
    // A rubric cannot be opened by the user once closed.
    HTREEITEM locks = find(u"Замки");
    tree().Expand(locks, TVE_COLLAPSE);
    SetFocus(tree().GetSafeHwnd());
    win32_input::key(VK_RIGHT, true);
    win32_input::key(VK_RIGHT, false);
    pump();
    EXPECT_FALSE(tree().GetItemState(locks, TVIS_EXPANDED));
    // Two filters on a featured rubric: its copy at the top with the line.
    fill.Fill(u"чистка", 0);
    EXPECT_EQ(shown(), (lines{u"Услуги", u"  Быт", u"*    Химчистка", u"      чистка ковров"}));
}

TEST_F(rubric_tree, AnEmptyTreeSaysSoInRedAndTheFilterIsMarkedInGreen) {
    auto pixels = [&](const RECT& tree_rect, COLORREF c) {
        RECT r = tree_rect;
        MapWindowPoints(tree().GetSafeHwnd(), site, reinterpret_cast<POINT*>(&r), 2);
        frame_buffer_view fb = window_frame_buffer(site);
        int n = 0;
        uint32_t want = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
        for (int y = std::max<int>(0, r.top); y < std::min<int>(fb.height, r.bottom); ++y)
            for (int x = std::max<int>(0, r.left); x < std::min<int>(fb.width, r.right); ++x)
                n += (fb.pixels[y * fb.stride + x] & 0xFFFFFF) == want;
        return n;
    };
    fill.Fill(u"ъъъ", 0);
    EXPECT_EQ(tree().GetCount(), 0u);
    InvalidateRect(tree().GetSafeHwnd(), nullptr, FALSE);
    pump();
    RECT client;
    GetClientRect(tree().GetSafeHwnd(), &client);
    // Red text, centred: in the middle band, not in the top and bottom ones.
    HDC dc = CreateCompatibleDC(nullptr);
    size_t wrapped = tree().WrapEmptyMessage(dc, client.right - 8).size();
    DeleteDC(dc);
    EXPECT_GE(wrapped, 3u);
    int band = client.bottom / 4;
    EXPECT_GT(
        pixels(RECT{0, band, client.right, client.bottom - band}, NorvCustomTreeCtrl::kEmptyText),
        20);
    EXPECT_EQ(pixels(RECT{0, 0, client.right, band / 2}, NorvCustomTreeCtrl::kEmptyText), 0);
    // A filter that matches: its text on green in the rubric, the rubric
    // underlined in blue; the section is not marked.
    fill.Fill(u"хлеб", 0);
    InvalidateRect(tree().GetSafeHwnd(), nullptr, FALSE);
    pump();
    RECT bread{}, trade{};
    ASSERT_TRUE(tree().GetItemRect(find(u"Хлеб"), &bread, true));
    ASSERT_TRUE(tree().GetItemRect(find(u"Торговля"), &trade, true));
    EXPECT_GT(pixels(bread, NorvCustomTreeCtrl::kHighlight), 40);
    EXPECT_GE(pixels(RECT{bread.left, bread.bottom - 2, bread.right, bread.bottom - 1},
                     NorvCustomTreeCtrl::kRubric),
              bread.right - bread.left - 1);
    EXPECT_EQ(pixels(trade, NorvCustomTreeCtrl::kHighlight), 0);
    EXPECT_EQ(pixels(client, NorvCustomTreeCtrl::kEmptyText), 0);
}

TEST(rubric_tree_big, TenThousandRubricsFillAndSearchByName) {
    win32_clock::use_virtual(true);
    citywriter::org_model m;
    for (int s = 1; s <= 10; ++s) {
        m.rub1.push_back(u"Раздел " + unicore::decimal_text(s));
        for (int g = 1; g <= 10; ++g) {
            uint32_t group = static_cast<uint32_t>(m.rub2.size() + 1);
            m.rub2.push_back({u"Группа " + unicore::decimal_text(group), static_cast<uint32_t>(s)});
            for (int r = 0; r < 100; ++r)
                m.rub3.push_back({std::u16string(r == 0 ? u" " : u"") + u"Рубрика " +
                                      unicore::decimal_text(m.rub3.size() + 1),
                                  group,
                                  0,
                                  {}});
        }
    }
    rubric_city city(m);
    context ctx;
    ctx.file = &city.base();
    HWND site =
        norv_test::make_site_window(u"RubricTreeBigSite", norv_test::white_site_proc, 400, 300);
    counting_fill fill;
    auto host = std::make_unique<NorvCustomTree>(&fill, 300, 240, site);
    fill.Attach(&host->GetTree(), &ctx);
    fill.Fill(u"", 0);
    // 10 sections, 100 groups, 10,000 rubrics and 100 featured copies.
    EXPECT_EQ(host->GetTree().GetCount(), 10u + 100 + 10000 + 100);
    EXPECT_EQ(fill.FindRubricIdByName(u"рубрика 9999"), 9999u);
    fill.Fill(u"рубрика 999", 0);  // 999 and 9990 .. 9999
    EXPECT_EQ(fill.GetSelectedRubricId(), 999u);
    host.reset();
    DestroyWindow(site);
}

}  // namespace
