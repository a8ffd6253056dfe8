// The main search group in its city window (headless): a circle drawn with
// the radius tool is a search of its own, put as the circle's area filter,
// and the map is back at its default tool afterwards; a street and a house
// recognised in the fields select the building on the map after the search;
// the cards are painted as the search ends, before the map redraws its marks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/tbl_address_elem.h"
#include "data/tbl_street.h"
#include "directory/directory_collection.h"
#include "map/view/map_view.h"
#include "mapview/map_view.h"
#include "mapview/tools/radius_tool.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "platform/com/bstr_t.h"
#include "platform/com/variant_t.h"
#include "search/main_search_group.h"
#include "shell/city/base_view_frame.h"
#include "shell/city/city_window_context.h"
#include "storage/base_file.h"
#include "tests/shell/citywindow/city_window_fixture.h"
#include "ui/ribbon/norv_main_ribbon_bar.h"
#include "ui/ribbon/norv_ribbon_tab.h"

using namespace citywindow_test;

namespace {

class SearchInWindow : public city_window_fixture {
protected:
    void open_window() {
        open({}, 1200, 860);
        NorvRibbonTab* tab = ribbon()->FindTab(u"Norv.SearchTab");
        ASSERT_NE(tab, nullptr);
        group = dynamic_cast<NorvSearch::NorvMainSearchRibbonGroup*>(
            tab->FindGroup(u"Norv.Search.Main"));
        ASSERT_NE(group, nullptr);
    }
    template <class F>
    F* field(int id) {
        return dynamic_cast<F*>(group->GetControls()->FindControl(id));
    }
    bool has(NorvCore::ICriteriaSet* set, const char16_t* key) {
        _bstr_t name(key);
        VARIANT_BOOL b = VARIANT_FALSE;
        return SUCCEEDED(set->get_Exists(name.raw(), &b)) && b == VARIANT_TRUE;
    }
    NorvSearch::NorvMainSearchRibbonGroup* group = nullptr;
};

TEST_F(SearchInWindow, ACircleOnTheMapIsASearchAndTheMapGoesBackToItsDefaultTool) {
    open_window();
    EXPECT_FALSE(group->IsSearchEnabled());
    map()->SetTool(VLToolDrawCircle::kId, true);
    pump();
    RECT m = rect_in_frame(map()->GetSafeHwnd());
    POINT c{(m.left + m.right) / 2, (m.top + m.bottom) / 2};
    click(c);
    move_to(POINT{c.x + 60, c.y});
    pump();
    click(POINT{c.x + 60, c.y});
    auto* tool = dynamic_cast<VLToolDrawCircle*>(
        map()->GetEngineView()->GetTool(VLToolDrawCircle::kId));
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(tool->HasCircle());
    EXPECT_TRUE(group->IsSearchEnabled());
    std::unique_ptr<NorvSearch::SearchQuery> q = group->BuildQuery();
    ASSERT_TRUE(q);
    EXPECT_EQ(q->caption, u"Основной поиск: Поиск в заданном радиусе");
    EXPECT_NE(q->description.find(u"<criterion>в заданном радиусе</criterion>"),
              std::u16string::npos);
    EXPECT_TRUE(has(q->criteria, u"norv_spatial"));
    EXPECT_NE(map()->GetCurrentToolId(), VLToolDrawCircle::kId);
    // "Очистить" leaves the circle.
    group->ClearAll();
    EXPECT_TRUE(tool->HasCircle());
    // A name and the circle: the caption is the name's, both criteria go.
    auto* name = field<NorvSearch::MainSearchOrgname>(NorvSearch::NorvMainSearchRibbonGroup::kOrgName);
    name->SetEditText(u"Маг");
    name->OnEditChanged();
    q = group->BuildQuery();
    ASSERT_TRUE(q);
    EXPECT_EQ(q->caption, u"Основной поиск: Название: Маг");
    EXPECT_TRUE(has(q->criteria, u"norv_spatial"));
    EXPECT_TRUE(has(q->criteria, u"norv_name"));
}

TEST_F(SearchInWindow, AStreetAndAHouseSelectTheBuildingOnTheMapAfterTheSearch) {
    open_window();
    NorvData::base_file* file = window_context()->GetBaseFile();
    auto* houses = file->tables().get<NorvData::tbl_address_elem>();
    auto* streets = file->tables().get<NorvData::tbl_street>();
    ASSERT_TRUE(houses && streets);
    // The first house with a map object, its street and number.
    uint32_t address = 0;
    for (uint32_t a = 1; a <= houses->size() && !address; ++a)
        if (houses->map_oid_of(a)) address = a;
    ASSERT_NE(address, 0u);
    auto record = houses->new_query_address()->read(address);
    ASSERT_TRUE(record);
    auto* street = field<NorvSearch::MainSearchStreet>(NorvSearch::NorvMainSearchRibbonGroup::kStreet);
    auto* house = field<NorvSearch::MainSearchBuilding>(NorvSearch::NorvMainSearchRibbonGroup::kHouse);
    street->SetEditText(record->street.text());
    street->OnEditChanged();
    pump();
    house->SetEditText(record->building);
    house->OnEditChanged();
    pump();
    ASSERT_FALSE(map()->HasSelection());
    group->StartSearch();
    pump();
    NorvDirectory::DirectoryCollection* pane = window_context()->GetDirectoryCollection();
    _bstr_t key(u"norv_addr:idx");
    _variant_t v;
    ASSERT_EQ(pane->GetCurrentCriteria()->get_Criterion(key.raw(), &v), S_OK);
    EXPECT_EQ(static_cast<int32_t>(v), static_cast<int32_t>(house->GetSelectedItem()));
    EXPECT_TRUE(map()->HasSelection());
}

// Whether a window and its children have nothing left to paint.
bool painted(HWND hwnd) {
    bool clean = !GetUpdateRect(hwnd, nullptr, FALSE);
    EnumChildWindows(
        hwnd,
        [](HWND child, LPARAM p) -> BOOL {
            if (IsWindowVisible(child) && GetUpdateRect(child, nullptr, FALSE))
                *reinterpret_cast<bool*>(p) = false;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&clean));
    return clean;
}

TEST_F(SearchInWindow, TheCardsArePaintedAsTheSearchEndsBeforeTheMapRedrawsItsMarks) {
    open_window();
    auto* name = field<NorvSearch::MainSearchOrgname>(NorvSearch::NorvMainSearchRibbonGroup::kOrgName);
    ASSERT_NE(name, nullptr);
    name->SetEditText(u"Маг");
    name->OnEditChanged();
    pump();
    NorvDirectory::DirectoryCollection* pane = window_context()->GetDirectoryCollection();
    ASSERT_TRUE(pane && IsWindowVisible(pane->GetSafeHwnd()));
    const uint32_t before = pane->GetSearchCount();
    group->StartSearch();
    // The window's messages up to its paints, which come when nothing else
    // waits: the posted search runs.
    auto drain = [&] {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, WM_PAINT - 1, PM_REMOVE) ||
               PeekMessageW(&m, nullptr, WM_PAINT + 1, 0xffffffff, PM_REMOVE)) {
            if (frame()->PreTranslateMessage(m)) continue;
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    };
    drain();
    frame()->OnIdle(0);
    drain();
    ASSERT_EQ(pane->GetSearchCount(), before + 1);
    ASSERT_NE(pane->GetActivePage(), nullptr);
    // The found organisations' marks left the map to redraw; the cards and
    // the criteria line are on the screen already.
    EXPECT_FALSE(painted(map()->GetSafeHwnd()));
    EXPECT_TRUE(painted(pane->GetSafeHwnd()));
    pump();
    EXPECT_TRUE(painted(map()->GetSafeHwnd()));
}

}  // namespace
