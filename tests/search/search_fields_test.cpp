// The main search group on the headless backend: typing into its fields
// (Cyrillic through WM_CHAR), the suggestions at each field's threshold and
// their cap, choosing one with the keyboard, the criteria, caption and
// description each combination of fields gives, and a search started from
// the group reaching the directory pane's search road (a stand-in page
// records what it was asked).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "directory/criteria_keys.h"
#include "directory/directory_collection.h"
#include "directory/directory_page.h"
#include "platform/com/bstr_t.h"
#include "platform/com/com_object.h"
#include "platform/com/variant_t.h"
#include "platform/toolkit/command_bar.h"
#include "platform/toolkit/edit_window.h"
#include "platform/win32/clock.h"
#include "search/main_search_group.h"
#include "search/search_group_control.h"
#include "tests/search/search_city.h"
#include "tests/ui/ribbon/ribbon_fixture.h"
#include "ui/commands/command_base.h"
#include "util/text.h"
#include "util/utf8.h"

namespace {

using NorvSearch::MainSearchBuilding;
using NorvSearch::MainSearchOrgname;
using NorvSearch::MainSearchRub;
using NorvSearch::MainSearchSite;
using NorvSearch::MainSearchStreet;
using NorvSearch::NorvMainSearchRibbonGroup;
using NorvSearch::SearchComboBox;
using NorvSearch::SearchComboSubStrBase;
using NorvSearch::SearchPhone;

class stub_controller : public com_object<stub_controller, NorvCore::IDirectoryViewCellController> {
public:
    HRESULT OnAttach(NorvCore::IDirectoryViewCell*) override { return S_OK; }
    HRESULT OnDetach() override { return S_OK; }
    bool query_extra(REFIID, void**) { return false; }
};

// A page that records the criteria of every search it is asked.
class stub_page : public NorvDirectory::IDirectoryPage {
public:
    std::u16string GetCaption() override { return u"org"; }
    std::u16string GetDescription() override { return u"org"; }
    std::u16string GetPlacementCode() override { return u"0000:0010DirOrg"; }
    std::u16string GetTag() override { return u"org"; }
    HWND GetWindow() override { return nullptr; }
    HWND Create(HWND) override { return nullptr; }
    bool CanRemove() override { return true; }
    int GetMinWidth() override { return 0; }
    NorvCore::IDirectoryPtr GetDirectory() override { return nullptr; }
    _com_ptr_t<NorvCore::ICommandAction> GetActivateCommand() override { return nullptr; }
    std::optional<NorvDirectory::ToolInfo> GetToolTipInfo(POINT) override { return std::nullopt; }
    std::shared_ptr<NorvDirectory::DirectoryResultList> Search(
        NorvCore::ICriteriaSet* criteria) override {
        seen.push_back(criteria);
        auto list = std::make_shared<NorvDirectory::DirectoryResultList>();
        list->Add(NorvCore::IDirectoryViewCellControllerPtr(
            stub_controller::create<NorvCore::IDirectoryViewCellController>(), false));
        return list;
    }
    void SetResults(std::shared_ptr<NorvDirectory::DirectoryResultList> r) override {
        results = std::move(r);
    }
    std::shared_ptr<NorvDirectory::DirectoryResultList> GetResults() override { return results; }
    bool IsExternal() override { return true; }

    std::vector<NorvCore::ICriteriaSetPtr> seen;
    std::shared_ptr<NorvDirectory::DirectoryResultList> results;
};

// What the pane and the group see of the window.
struct city_context : NorvDirectory::DirectoryCityContext, NorvSearch::SearchContext {
    NorvData::base_file* GetBaseFile() override { return file; }
    message_pump* GetMessageLoop() override { return loop; }
    NorvPaintManager& GetPaintManager() override { return theme; }
    bool HasRouterData() override { return false; }
    NorvDirectory::DirectoryCollection* GetDirectoryCollection() override { return pane; }
    NorvDirectory::NorvCriteriaView* GetCriteriaView() override { return nullptr; }
    // The frame runs the posted search at its next idle pass.
    void PostDelayedSearch(std::weak_ptr<NorvDirectory::DelayedSearch> search) override {
        ++posts;
        pending = std::move(search);
    }
    bool run_pending() {
        auto s = std::exchange(pending, {}).lock();
        if (s) s->RunSearch();
        return false;
    }
    NorvPaintManager theme;
    NorvDirectory::DirectoryCollection* pane = nullptr;
    NorvData::base_file* file = nullptr;
    message_pump* loop = nullptr;
    std::weak_ptr<NorvDirectory::DelayedSearch> pending;
    int posts = 0;
};

std::u16string string_of(NorvCore::ICriteriaSet* set, const char16_t* key) {
    _bstr_t name(key);
    _variant_t v;
    if (FAILED(set->get_Criterion(name.raw(), &v))) return u"<none>";
    if (v.vt == VT_BSTR) return std::u16string(bstr_view(v.bstrVal));
    return u"#" + unicore::decimal_text(static_cast<int32_t>(v));
}

std::vector<std::u16string> keys_of(NorvCore::ICriteriaSet* set) {
    std::vector<std::u16string> out;
    int32_t n = 0;
    set->get_Count(&n);
    for (int32_t i = 0; i < n; ++i) {
        BSTR name = nullptr;
        if (SUCCEEDED(set->get_CriterionName(i, &name))) {
            out.emplace_back(bstr_view(name));
            SysFreeString(name);
        }
    }
    return out;
}

class search_group : public ::testing::Test {
protected:
    void SetUp() override {
        win = std::make_unique<ribbon_test::window>(1600, 300, false);
        context.file = &city.base();
        context.loop = &win->loop;
        idle_id = win->loop.add_idle_handler([this](long) { return context.run_pending(); });
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &DefWindowProcW;
        wc.lpszClassName = u"SearchTestPaneParent";
        RegisterClassExW(&wc);
        pane_parent = CreateWindowExW(0, u"SearchTestPaneParent", u"", WS_POPUP, 0, 0, 300, 600, nullptr,
                                      nullptr, nullptr, nullptr);
        pane = std::make_unique<NorvDirectory::DirectoryCollection>(pane_parent, &context);
        context.pane = pane.get();
        page = std::make_shared<stub_page>();
        pane->AddPage(page);
        NorvRibbonTab* tab = win->ribbon->CreateTab(u"Поиск", u"Norv.SearchTab", u"0010NorvSearch");
        NorvRibbonGroup* g = tab->CreateGroup(
            u"Основной поиск", u"Norv.Search.Main", u"0010NorvMainSearch",
            [](NorvRibbonContext* ctx, NorvRibbonTab* t, const std::u16string& caption,
               const std::u16string& tag, const std::u16string& code, uint16_t id) {
                return std::unique_ptr<NorvRibbonGroup>(
                    NorvMainSearchRibbonGroup::Create(ctx, t, caption, tag, code, id));
            });
        group = dynamic_cast<NorvMainSearchRibbonGroup*>(g);
        ASSERT_NE(group, nullptr);
        group->Build(&context);
        win->bars->RecalcFrameLayout();
        win->pump();
        name = field<MainSearchOrgname>(NorvMainSearchRibbonGroup::kOrgName);
        street = field<MainSearchStreet>(NorvMainSearchRibbonGroup::kStreet);
        house = field<MainSearchBuilding>(NorvMainSearchRibbonGroup::kHouse);
        phone = field<SearchPhone>(NorvMainSearchRibbonGroup::kPhone);
        site = field<MainSearchSite>(NorvMainSearchRibbonGroup::kSite);
        rubric = field<MainSearchRub>(NorvMainSearchRibbonGroup::kRubric);
        ASSERT_TRUE(name && street && house && phone && site && rubric);
        searches_before = page->seen.size();
    }
    void TearDown() override {
        win->loop.remove_idle_handler(idle_id);
        // The pane leaves the window's message loop, which goes with the
        // ribbon's window.
        pane.reset();
        DestroyWindow(pane_parent);
        win.reset();
    }
    template <class F>
    F* field(int id) {
        return dynamic_cast<F*>(group->GetControls()->FindControl(id));
    }
    // Gives the field the keyboard and types text, one WM_CHAR a letter.
    void type(SearchComboBox* f, const std::u16string& text) {
        f->SetFocused(true);
        win->pump();
        for (char16_t c : text) {
            win32_input::key(VK_PACKET, true, std::u16string(1, c));
            win32_input::key(VK_PACKET, false);
        }
        win->pump();
    }
    // Puts a text into a field as typing would, without the keyboard.
    void put(SearchComboBox* f, const std::u16string& text) {
        f->SetEditText(text);
        f->OnEditChanged();
        win->pump();
    }
    std::vector<std::u16string> list_of(SearchComboBox* f) {
        std::vector<std::u16string> out;
        for (int i = 0; i < f->GetCount(); ++i) out.push_back(f->GetItemText(i));
        return out;
    }
    size_t searches() const { return page->seen.size() - searches_before; }
    NorvCore::ICriteriaSet* last() { return page->seen.back(); }

    search_test::search_city city;
    std::unique_ptr<ribbon_test::window> win;
    city_context context;
    HWND pane_parent = nullptr;
    std::unique_ptr<NorvDirectory::DirectoryCollection> pane;
    std::shared_ptr<stub_page> page;
    NorvMainSearchRibbonGroup* group = nullptr;
    MainSearchOrgname* name = nullptr;
    MainSearchStreet* street = nullptr;
    MainSearchBuilding* house = nullptr;
    SearchPhone* phone = nullptr;
    MainSearchSite* site = nullptr;
    MainSearchRub* rubric = nullptr;
    size_t searches_before = 0;
    int idle_id = 0;
};

TEST_F(search_group, TheNameFieldSuggestsFromTheThirdLetterAndCapsItsDropDown) {
    type(name, u"Ка");
    EXPECT_EQ(name->GetEditText(), u"Ка");
    EXPECT_EQ(name->GetCount(), 0);
    EXPECT_FALSE(name->IsDroppedDown());
    type(name, u"ф");
    EXPECT_EQ(list_of(name), (std::vector<std::u16string>{u"Кафе Мир", u"Кафе Уют"}));
    EXPECT_TRUE(name->IsDroppedDown());
    // 250 pharmacies: the drop-down shows 200 and "...".
    name->Clear();
    type(name, u"апт");
    ASSERT_EQ(name->GetCount(), 201);
    EXPECT_EQ(name->GetItemText(0), u"Аптека №1");
    EXPECT_EQ(name->GetItemText(199), u"Аптека №200");
    EXPECT_EQ(name->GetItemText(200), u"...");
    // Letters in other cases and a Cyrillic Ё.
    name->Clear();
    type(name, u"ЙНЯ «ё");
    EXPECT_EQ(list_of(name), (std::vector<std::u16string>{u"Кофейня «Ё»"}));
}

TEST_F(search_group, ChoosingASuggestionWithTheKeyboardSearchesForIt) {
    type(name, u"кафе");
    ASSERT_TRUE(name->IsDroppedDown());
    win->key(VK_DOWN);
    win->key(VK_DOWN);
    win->key(VK_RETURN, u"\r");
    EXPECT_EQ(name->GetEditText(), u"Кафе Уют");
    EXPECT_FALSE(name->IsDroppedDown());
    ASSERT_EQ(searches(), 1u);
    EXPECT_EQ(string_of(last(), NorvUtil::CriterionKey::name), u"Кафе Уют");
    // Choosing does not refill the list.
    EXPECT_EQ(name->GetCount(), 2);
}

TEST_F(search_group, EnterInTheNameFieldRunsOneSearchAtTheNextIdlePass) {
    type(name, u"Мир");
    win->key(VK_ESCAPE);
    name->SetFocused(true);
    win32_input::key(VK_RETURN, true, u"\r");
    win32_input::key(VK_RETURN, false);
    // A second request before the idle pass replaces the first.
    group->StartSearch();
    EXPECT_EQ(searches(), 0u);
    win->pump();
    EXPECT_EQ(context.posts, 2);
    ASSERT_EQ(searches(), 1u);
    EXPECT_EQ(keys_of(last()), (std::vector<std::u16string>{u"norv_name"}));
    EXPECT_EQ(string_of(last(), u"norv_name"), u"Мир");
    EXPECT_EQ(pane->GetHistory().GetCount() > 0, true);
}

TEST_F(search_group, StreetAndHouseThresholdsAndTheRecognisedHouse) {
    type(street, u"л");
    EXPECT_EQ(street->GetCount(), 0);
    type(street, u"е");
    EXPECT_EQ(list_of(street), (std::vector<std::u16string>{u"Ленина", u"Лесная"}));
    EXPECT_TRUE(street->IsDroppedDown());
    type(street, u"нина");
    EXPECT_EQ(street->GetSelectedItem(), 1u);
    // An empty house field lists every house of the street without dropping.
    EXPECT_EQ(list_of(house), (std::vector<std::u16string>{u"1", u"3", u"12а"}));
    EXPECT_FALSE(house->IsDroppedDown());
    type(house, u"12");
    EXPECT_EQ(list_of(house), (std::vector<std::u16string>{u"12а"}));
    EXPECT_TRUE(house->IsDroppedDown());
    type(house, u"А");
    EXPECT_EQ(house->GetSelectedItem(), 3u);
    // The street does not count then: the house stands alone.
    EXPECT_FALSE(street->IsSearchEnabled());
    auto q = group->BuildQuery();
    ASSERT_TRUE(q);
    EXPECT_EQ(keys_of(q->criteria), (std::vector<std::u16string>{u"norv_addr:idx"}));
    EXPECT_EQ(q->caption, u"Основной поиск: Адрес: Ленина, 12а");
    // Typing into the street empties the house.
    type(street, u"x");
    EXPECT_EQ(house->GetEditText(), u"");
}

TEST_F(search_group, LeavingTheStreetCompletesItAndEmptiesTheHouse) {
    type(street, u"ми");
    type(house, u"7");
    EXPECT_EQ(street->GetEditText(), u"Мира");
    EXPECT_EQ(street->GetSelectedItem(), 2u);
    EXPECT_EQ(house->GetEditText(), u"7");  // typed after the completion
    type(street, u"");
    put(street, u"Лес");
    type(name, u"");  // the street loses the keyboard
    EXPECT_EQ(street->GetEditText(), u"Лесная");
    EXPECT_EQ(house->GetEditText(), u"");
}

struct combination {
    const char* what;
    const char16_t *name, *street, *house, *phone, *site;
    const char16_t* caption;  // null: no search
    const char16_t* description;
    std::vector<std::u16string> keys;
};

TEST_F(search_group, CaptionDescriptionAndCriteriaOfFieldCombinations) {
    const std::u16string head = u"<caption>Основной поиск</caption><description>Вы искали:</description>";
    const std::vector<combination> table = {
        {"nothing", u"", u"", u"", u"", u"", nullptr, nullptr, {}},
        {"name", u"Кафе", u"", u"", u"", u"", u"Основной поиск: Название: Кафе",
         u"<criterion>\"Кафе\"</criterion>", {u"norv_name"}},
        {"name with markup", u"<b>&\"", u"", u"", u"", u"",
         u"Основной поиск: Название: <b>&\"",
         u"<criterion>\"&lt;b&gt;&amp;&quot;\"</criterion>", {u"norv_name"}},
        {"street alone", u"", u"мира", u"", u"", u"", u"Основной поиск: Улица: Мира",
         u"<criterion>ул. Мира</criterion>", {u"norv_addr:street:idx"}},
        {"street not recognised", u"", u"Мир", u"", u"", u"", nullptr, nullptr, {}},
        {"street and letters-only house", u"", u"Мира", u"абв", u"", u"",
         u"Основной поиск: Улица: Мира", u"<criterion>ул. Мира</criterion>",
         {u"norv_addr:street:idx"}},
        {"phone and site", u"", u"", u"", u"22-33", u"a&b.ru", u"Основной поиск: Телефон: 22-33",
         u"<criterion>т. 22-33</criterion><criterion>a&amp;b.ru</criterion>",
         {u"norv_phone", u"norv_eaddr"}},
        {"site", u"", u"", u"", u"", u"a&b.ru", u"Основной поиск: Сайт или e-mail: a&b.ru",
         u"<criterion>a&amp;b.ru</criterion>", {u"norv_eaddr"}},
        {"name first of all", u"Кафе", u"Мира", u"7", u"1", u"", u"Основной поиск: Название: Кафе",
         u"<criterion>\"Кафе\"</criterion><criterion>Мира, 7</criterion>"
         u"<criterion>т. 1</criterion>",
         {u"norv_name", u"norv_addr:idx", u"norv_phone"}},
    };
    for (const combination& c : table) {
        SCOPED_TRACE(c.what);
        group->ClearAll();
        win->pump();
        put(name, c.name);
        put(street, c.street);
        put(house, c.house);
        put(phone, c.phone);
        put(site, c.site);
        std::unique_ptr<NorvSearch::SearchQuery> q = group->BuildQuery();
        // A house that is not one of the street's is emptied by the search.
        if (std::string(c.what) == "street and letters-only house") {
            EXPECT_EQ(house->GetEditText(), u"");
        }
        if (!c.caption) {
            EXPECT_FALSE(q);
            continue;
        }
        ASSERT_TRUE(q);
        EXPECT_EQ(q->caption, c.caption);
        EXPECT_EQ(q->description, head + c.description);
        std::vector<std::u16string> keys = keys_of(q->criteria), expected = c.keys;
        std::sort(keys.begin(), keys.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(keys, expected);
    }
}

TEST_F(search_group, TheButtonsFollowTheFieldsAndClearEmptiesThemAll) {
    auto* find = group->GetControls()->FindControl(group->GetSearchButtonId());
    auto* clear = group->GetControls()->FindControl(group->GetClearButtonId());
    ASSERT_TRUE(find && clear);
    EXPECT_EQ(find->GetCaption(), u"Найти");
    EXPECT_EQ(clear->GetCaption(), u"Очистить");
    win->pump();
    EXPECT_FALSE(find->IsEnabled());
    EXPECT_FALSE(clear->IsEnabled());
    EXPECT_EQ(find->GetDescription(), u"Для активации поиска укажите хотя бы один критерий");
    put(phone, u"123");
    group->RefreshControls();
    EXPECT_TRUE(find->IsEnabled());
    EXPECT_EQ(find->GetDescription(), u"Выполнение поиска с заданными критериями.");
    clear->OnExecute();
    EXPECT_EQ(phone->GetEditText(), u"");
    // All fields empty: a search asked for through the group ends silently.
    group->StartSearch();
    win->pump();
    EXPECT_EQ(context.posts, 1);
    EXPECT_EQ(searches(), 0u);
}

TEST_F(search_group, PhoneAndSiteRememberWhatWasSearched) {
    for (const char16_t* number : {u"22-33", u"22-33", u"22", u"22-33-44"}) {
        put(phone, number);
        auto q = group->BuildQuery();
        ASSERT_TRUE(q);
    }
    EXPECT_EQ(list_of(phone), (std::vector<std::u16string>{u"22-33", u"22-33-44"}));
}

TEST_F(search_group, BadInputNeitherFreezesNorCrashes) {
    // 10,000 characters pasted: the field keeps its limit, the list stays
    // within its cap.
    std::u16string big(10000, u'а');
    name->SetFocused(true);
    win->pump();
    ASSERT_NE(name->GetEditWindow(), nullptr);
    name->GetEditWindow()->ReplaceSel(big);
    win->pump();
    EXPECT_LE(name->GetEditText().size(), CXTPEditWindow::kDefaultLimit);
    EXPECT_LE(name->GetCount(), 201);
    // Control characters do not reach the criteria.
    name->Clear();
    phone->SetFocused(true);
    put(name, u"Ка\x01\x1b\x7f\tфе");
    EXPECT_EQ(name->GetText(), u"Кафе");
    // Not focused: filled, not shown.
    EXPECT_EQ(list_of(name), (std::vector<std::u16string>{u"Кафе Мир", u"Кафе Уют"}));
    EXPECT_FALSE(name->IsDroppedDown());
    auto q = group->BuildQuery();
    ASSERT_TRUE(q);
    EXPECT_EQ(string_of(q->criteria, u"norv_name"), u"Кафе");
    // One letter on every name: no list below the threshold.
    name->Clear();
    type(name, u"а");
    EXPECT_EQ(name->GetCount(), 0);
}

TEST_F(search_group, OnFiftyThousandNamesShortTextListsNothingAndABroadOneFillsInOneIdleStep) {
    static search_test::big_search_city big;
    context.file = &big.base();
    // One letter on 50,000 names: below the threshold nothing is looked
    // up; the street's threshold is two letters.
    type(name, u"о");
    EXPECT_EQ(name->GetCount(), 0);
    EXPECT_TRUE(name->GetSuggestions().empty());
    EXPECT_FALSE(name->IsDroppedDown());
    type(street, u"у");
    EXPECT_EQ(street->GetCount(), 0);
    // A text a sixth of the names hold: the one idle step after the change
    // fills the capped list and asks for no other.
    std::vector<std::u16string> expected;
    for (const std::u16string& n : big.names())
        if (n.find(u"ООО") != std::u16string::npos && expected.size() < 200) expected.push_back(n);
    ASSERT_EQ(expected.size(), 200u);
    name->Clear();
    name->SetEditText(u"ооо");
    name->OnEditChanged();
    EXPECT_FALSE(name->OnIdle());
    ASSERT_EQ(name->GetCount(), 201);
    EXPECT_EQ(name->GetItemText(200), SearchComboSubStrBase::kMore);
    std::vector<std::u16string> shown = list_of(name);
    shown.pop_back();
    EXPECT_EQ(shown, expected);
    EXPECT_FALSE(name->OnIdle());
    // 10,000 letters pasted: held to the field's limit, no list.
    name->Clear();
    name->SetFocused(true);
    win->pump();
    ASSERT_NE(name->GetEditWindow(), nullptr);
    name->GetEditWindow()->ReplaceSel(std::u16string(10000, u'о'));
    win->pump();
    EXPECT_LE(name->GetEditText().size(), CXTPEditWindow::kDefaultLimit);
    EXPECT_EQ(name->GetCount(), 0);
    context.file = &city.base();
}

TEST_F(search_group, AHouseFieldThatCannotListShowsAnEmptyList) {
    // No street link: the refresh fails inside the idle step, which shows an
    // empty list and goes on.
    house->SetStreetField(nullptr);
    type(house, u"1");
    EXPECT_EQ(house->GetCount(), 0);
    EXPECT_FALSE(house->IsDroppedDown());
    house->SetStreetField(street);
    // No city data: no houses table.
    context.file = nullptr;
    put(street, u"Мира");
    type(house, u"7");
    EXPECT_EQ(house->GetCount(), 0);
}

}  // namespace

namespace {

// The rubric field's tree as it is shown: one line an item, two spaces a
// level, "*" before the selected item.
std::vector<std::u16string> tree_of(MainSearchRub* f) {
    std::vector<std::u16string> out;
    NorvSearch::NorvCustomTreeCtrl& tree = f->GetTreePopupWindow()->GetTree();
    for (HTREEITEM i : tree.GetShownItems())
        out.push_back((i == tree.GetSelectedItem() ? u"*" : u"") +
                      std::u16string(static_cast<size_t>(2 * tree.GetItemLevel(i)), u' ') +
                      tree.GetItemText(i));
    return out;
}

// Clicks an item of the open drop-down, where the bar shows it.
void click_tree_item(MainSearchRub* f, HTREEITEM item) {
    NorvSearch::NorvCustomTreeCtrl& tree = f->GetTreePopupWindow()->GetTree();
    CXTPPopupBar* bar = f->GetDropDownBar();
    ASSERT_TRUE(bar && bar->IsOpen());
    RECT r{};
    ASSERT_TRUE(tree.GetItemRect(item, &r, true));
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    MapWindowPoints(tree.GetSafeHwnd(), bar->GetSafeHwnd(), &p, 1);
    win32_input::mouse_button(bar->GetSafeHwnd(), win32_input::button::left, true, p.x, p.y);
    win32_input::mouse_button(bar->GetSafeHwnd(), win32_input::button::left, false, p.x, p.y);
}

HTREEITEM find_text(NorvSearch::NorvCustomTreeCtrl& tree, const std::u16string& text, int level) {
    for (HTREEITEM i = tree.GetRootItem(); i; i = tree.GetNextItemInTree(i))
        if (tree.GetItemText(i) == text && tree.GetItemLevel(i) == level) return i;
    return nullptr;
}

TEST_F(search_group, TheRubricTreeIsFilteredByNameKeywordAndGroup) {
    // A keyword: the rubrics that have it, under their sections and groups,
    // each with its keyword line; the featured rubric also at the top.  The
    // first opening selects the first rubric found.
    type(rubric, u"ЛЕКАРСТВ");
    EXPECT_TRUE(rubric->IsDroppedDown());
    EXPECT_EQ(tree_of(rubric),
              (std::vector<std::u16string>{u"Аптеки", u"  лекарства", u"Здоровье", u"  Медицина",
                                           u"*    Аптеки", u"      лекарства", u"Еда", u"  Общепит",
                                           u"    Кофейни", u"      лекарства от скуки"}));
    // A group's name brings all its rubrics; opened again, the tree has no
    // selection.
    rubric->Clear();
    type(rubric, u"пит");
    EXPECT_EQ(tree_of(rubric),
              (std::vector<std::u16string>{u"Еда", u"  Общепит", u"    Кафе", u"    Кофейни"}));
    // Down goes into the tree; moving there chooses nothing.
    win->key(VK_DOWN);
    NorvSearch::NorvCustomTreeCtrl& tree = rubric->GetTreePopupWindow()->GetTree();
    EXPECT_EQ(GetFocus(), tree.GetSafeHwnd());
    for (int i = 0; i < 4; ++i) win->key(VK_DOWN);
    EXPECT_EQ(tree_of(rubric)[3], u"*    Кофейни");
    EXPECT_EQ(rubric->GetRubric(), 0u);
    EXPECT_EQ(searches(), 0u);
    // Enter takes it and searches.
    win->key(VK_RETURN, u"\r");
    EXPECT_EQ(rubric->GetEditText(), u"Кофейни");
    ASSERT_EQ(searches(), 1u);
    EXPECT_EQ(string_of(last(), u"norv_rub:idx"), u"#3");
    EXPECT_EQ(pane->GetCurrentSearchCaption(), u"Основной поиск: Рубрика: Кофейни");
    EXPECT_FALSE(rubric->IsDroppedDown());
    // A click on a section or on a keyword line chooses nothing; a click on
    // a rubric chooses it and searches at once.
    rubric->Clear();
    type(rubric, u"кофе");
    ASSERT_TRUE(rubric->IsDroppedDown());
    // The drop-down holds the mouse; over a rubric the tree still shows
    // the hand.
    {
        RECT r{};
        ASSERT_TRUE(tree.GetItemRect(find_text(tree, u"Кофейни", 2), &r, true));
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        MapWindowPoints(tree.GetSafeHwnd(), rubric->GetDropDownBar()->GetSafeHwnd(), &p, 1);
        win32_input::mouse_move(rubric->GetDropDownBar()->GetSafeHwnd(), p.x, p.y);
        win->pump();
        EXPECT_EQ(cursor_standard_id(GetCursor()), IDC_HAND);
    }
    click_tree_item(rubric, find_text(tree, u"Еда", 0));
    win->pump();
    click_tree_item(rubric, find_text(tree, u"кофе", 3));
    win->pump();
    EXPECT_EQ(searches(), 1u);
    EXPECT_EQ(rubric->GetEditText(), u"кофе");
    EXPECT_NE(tree.GetSelectedItem(), find_text(tree, u"кофе", 3));
    click_tree_item(rubric, find_text(tree, u"Кофейни", 2));
    win->pump();
    ASSERT_EQ(searches(), 2u);
    EXPECT_EQ(string_of(last(), u"norv_rub:idx"), u"#3");
    EXPECT_EQ(rubric->GetEditText(), u"Кофейни");
}

TEST_F(search_group, ARubricNamedInFullIsTakenByEnterAndOtherTextIsEmptiedBySearch) {
    // The exact name in other letters: the tree opened again has nothing
    // selected, so Enter takes the rubric by its name without a search...
    ASSERT_TRUE(rubric->DropDown());
    rubric->Clear();
    type(rubric, u"аПТЕКИ");
    ASSERT_TRUE(rubric->IsDroppedDown());
    NorvSearch::NorvCustomTreeCtrl& tree = rubric->GetTreePopupWindow()->GetTree();
    EXPECT_EQ(tree.GetSelectedItem(), nullptr);
    win->key(VK_RETURN, u"\r");
    EXPECT_EQ(rubric->GetRubric(), 1u);
    EXPECT_EQ(searches(), 0u);
    // ... and selects it (its copy at the top comes first); a second Enter
    // searches for it.
    EXPECT_EQ(tree_of(rubric).front(), u"*Аптеки");
    win->key(VK_RETURN, u"\r");
    ASSERT_EQ(searches(), 1u);
    EXPECT_EQ(string_of(last(), u"norv_rub:idx"), u"#1");
    EXPECT_EQ(pane->GetCurrentSearchCaption(), u"Основной поиск: Рубрика: Аптеки");
    // Its caption and description.
    auto q = group->BuildQuery();
    ASSERT_TRUE(q);
    EXPECT_EQ(q->caption, u"Основной поиск: Рубрика: Аптеки");
    EXPECT_NE(q->description.find(u"<criterion>рубрика Аптеки</criterion>"), std::u16string::npos);
    // Typing after the choice resets it: the search empties the field and
    // writes no rubric.
    put(rubric, u"апт");
    EXPECT_EQ(rubric->GetRubric(), 0u);
    EXPECT_FALSE(group->BuildQuery());
    EXPECT_EQ(rubric->GetEditText(), u"");
}

TEST_F(search_group, TheFirstOpeningShowsTheWholeTreeWithTheFeaturedRubricSelected) {
    rubric->SetFocused(true);
    ASSERT_TRUE(rubric->DropDown());
    EXPECT_EQ(tree_of(rubric), (std::vector<std::u16string>{u"*Аптеки", u"Здоровье", u"Еда"}));
    NorvSearch::NorvCustomTreeCtrl& tree = rubric->GetTreePopupWindow()->GetTree();
    // Every section and group is complete; a double click only expands.
    HTREEITEM health = find_text(tree, u"Здоровье", 0);
    EXPECT_EQ(tree.GetItemData(health) & 4u, 4u);
    EXPECT_EQ(tree.GetItemData(find_text(tree, u"Общепит", 1)), 2u * 8 + 2 + 4);
    // Leaving the field closes it; a click within 100 ms of leaving does not
    // reopen it.
    type(name, u"");
    EXPECT_FALSE(rubric->IsDroppedDown());
    RECT arrow = rubric->GetDropDownRect();
    POINT at{(arrow.left + arrow.right) / 2, (arrow.top + arrow.bottom) / 2};
    rubric->OnLButtonDown(at);
    EXPECT_FALSE(rubric->IsDroppedDown());
    win32_clock::advance(150);
    rubric->OnLButtonDown(at);
    EXPECT_TRUE(rubric->IsDroppedDown());
}

}  // namespace

namespace {

// A search control of a plug-in's making, as the group sees it.
struct stub_control : NorvSearch::INorvSearchControl {
    bool IsClearEnabled() override { return !value.empty(); }
    void Clear() override { value.clear(); }
    bool IsSearchEnabled() override { return !value.empty(); }
    bool FillCriteriaSet(NorvCore::ICriteriaSet* set) override {
        _bstr_t key(u"plugin_key");
        return SUCCEEDED(set->put_Criterion(key.raw(), _variant_t(value.c_str())));
    }
    std::u16string GetSearchCaption() override { return caption; }
    std::u16string GetSearchDescription() override { return fragment; }
    std::u16string value, caption, fragment;
};

TEST_F(search_group, APluginSearchGroupKeepsItsOwnTitleAndPicture) {
    NorvRibbonTab* tab = win->ribbon->FindTab(u"Norv.SearchTab");
    auto* plugin = dynamic_cast<NorvSearch::NorvSearchGroupExternal*>(tab->CreateGroup(
        u"Модуль", u"Plugin.Search", u"0500Plugin",
        [](NorvRibbonContext* ctx, NorvRibbonTab* t, const std::u16string& caption,
           const std::u16string& tag, const std::u16string& code, uint16_t id) {
            return std::unique_ptr<NorvRibbonGroup>(
                NorvSearch::NorvSearchGroupExternal::Create(ctx, t, caption, tag, code, id));
        }));
    ASSERT_NE(plugin, nullptr);
    plugin->BuildCommon(&context);
    // The picture: a tooltip needs one; a null icon makes it without an icon.
    EXPECT_EQ(ribbon_test::error_of([&] { plugin->SetGroupImageTooltip(u"t"); }),
              "Нельзя назначить тултип без картинки");
    plugin->SetGroupImage(nullptr);
    EXPECT_EQ(plugin->GetAt(0)->GetID(), plugin->GetPictureId());
    EXPECT_EQ(ribbon_test::error_of([&] { plugin->SetGroupImageTooltip(u"t"); }), "no error");
    EXPECT_EQ(plugin->GetAt(0)->GetTooltip(), u"Модуль");
    // A standard group's picture is its own.
    EXPECT_EQ(ribbon_test::error_of([&] { group->SetGroupImage(nullptr); }),
              "Нельзя изменить картинку у стандартных груп поиска");
    // Nothing to search: a requested search ends silently.
    plugin->StartSearch();
    win->pump();
    EXPECT_EQ(searches(), 0u);
    // Without a title the caption is the control's alone; a fragment that is
    // not XML is left out, the search goes on.
    auto control = std::make_shared<stub_control>();
    control->value = u"v";
    control->caption = u"Модуль: v";
    control->fragment = u"<criterion>v</criterion";
    plugin->AddExtraSearchControl(control);
    auto q = plugin->BuildQuery();
    EXPECT_FALSE(q);  // the description is empty
    plugin->SetQueryDescription(u"", u"Вы искали в модуле:");
    q = plugin->BuildQuery();
    ASSERT_TRUE(q);
    EXPECT_EQ(q->caption, u"Модуль: v");
    EXPECT_EQ(q->description, u"<description>Вы искали в модуле:</description>");
    plugin->SetQueryDescription(u"Модуль", u"");
    control->fragment = u"<criterion>v</criterion>";
    plugin->StartSearch();
    win->pump();
    ASSERT_EQ(searches(), 1u);
    EXPECT_EQ(string_of(last(), u"plugin_key"), u"v");
    EXPECT_EQ(pane->GetCurrentSearchCaption(), u"Модуль: Модуль: v");
    // The group that made the search is gone before the idle pass: nothing
    // runs.
    plugin->StartSearch();
    tab->RemoveGroup(plugin);
    win->pump();
    EXPECT_EQ(searches(), 1u);
}

}  // namespace

namespace {

TEST_F(search_group, AHouseBeyondTheShownListIsStillRecognised) {
    put(street, u"Длинная");
    // Every house of the street, the drop-down capped.
    ASSERT_EQ(house->GetCount(), 201);
    EXPECT_EQ(house->GetItemText(200), u"...");
    EXPECT_EQ(house->GetSuggestions().size(), 251u);
    // "1" matches all of them; the house "1" itself comes last.
    put(house, u"1");
    EXPECT_EQ(house->GetCount(), 201);
    EXPECT_EQ(house->GetSelectedItem(), 257u);
    auto q = group->BuildQuery();
    ASSERT_TRUE(q);
    EXPECT_EQ(string_of(q->criteria, u"norv_addr:idx"), u"#257");
    EXPECT_EQ(q->caption, u"Основной поиск: Адрес: Длинная, 1");
}

}  // namespace

namespace {

TEST_F(search_group, TheRubricatorDialogSearchesARubricAlone) {
    auto* button = group->GetControls()->FindControl(NorvMainSearchRibbonGroup::kRubricator);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetCaption(), u"Показать рубрикатор");
    EXPECT_FALSE(group->IsRubricatorVisible());
    button->OnExecute();
    win->pump();
    NorvSearch::NorvRubricatorDlg* dlg = group->GetRubricator();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(group->IsRubricatorVisible());
    group->RefreshControls();
    EXPECT_TRUE(button->GetChecked());
    // The whole tree, the featured rubric selected, an empty filter box.
    NorvSearch::NorvCustomTreeCtrl& tree = dlg->GetTree();
    EXPECT_EQ(dlg->GetFilterEdit().GetText(), u"");
    EXPECT_EQ(tree.GetItemText(tree.GetSelectedItem()), u"Аптеки");
    EXPECT_EQ(tree.GetParentItem(tree.GetSelectedItem()), nullptr);
    EXPECT_EQ(GetFocus(), dlg->GetFilterEdit().GetSafeHwnd());
    // Four letters of a keyword: the rubrics that have it, opened, with
    // their keyword lines; the first found selected.
    put(name, u"Кафе");
    dlg->GetFilterEdit().SetText(u"");
    SetFocus(dlg->GetFilterEdit().GetSafeHwnd());
    win32_input::type_text(u"ЛЕКА");
    win->pump();
    std::vector<std::u16string> shown;
    for (HTREEITEM i : tree.GetShownItems()) shown.push_back(tree.GetItemText(i));
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"Аптеки", u"лекарства", u"Здоровье", u"Медицина",
                                                  u"Аптеки", u"лекарства", u"Еда", u"Общепит",
                                                  u"Кофейни", u"лекарства от скуки"}));
    EXPECT_EQ(tree.GetItemLevel(tree.GetSelectedItem()), 2);
    // Enter searches it alone, puts its name into the box without
    // filtering again, and into the rubric field.
    win->key(VK_RETURN, u"\r");
    ASSERT_EQ(searches(), 1u);
    std::vector<std::u16string> keys = keys_of(last());
    EXPECT_EQ(std::count(keys.begin(), keys.end(), u"norv_name"), 0);
    EXPECT_EQ(string_of(last(), u"norv_rub:idx"), u"#1");
    EXPECT_EQ(pane->GetCurrentSearchCaption(), u"Рубрика: Аптеки");
    EXPECT_EQ(dlg->GetFilterEdit().GetText(), u"Аптеки");
    EXPECT_EQ(tree.GetShownItems().size(), shown.size());
    EXPECT_EQ(rubric->GetEditText(), u"Аптеки");
    EXPECT_EQ(rubric->GetRubric(), 1u);
    EXPECT_TRUE(dlg->IsVisible());
    // A click on a section or a keyword line does not search.
    for (HTREEITEM item : {find_text(tree, u"Здоровье", 0), find_text(tree, u"лекарства", 1)}) {
        ASSERT_NE(item, nullptr);
        RECT r{};
        ASSERT_TRUE(tree.GetItemRect(item, &r, true));
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        MapWindowPoints(tree.GetSafeHwnd(), dlg->GetSafeHwnd(), &p, 1);
        win32_input::mouse_button(dlg->GetSafeHwnd(), win32_input::button::left, true, p.x, p.y);
        win32_input::mouse_button(dlg->GetSafeHwnd(), win32_input::button::left, false, p.x, p.y);
        win->pump();
    }
    EXPECT_EQ(searches(), 1u);
    // Esc hides it; the button shows it again as it was.
    win32_input::window_focus(dlg->GetSafeHwnd(), true);
    SetFocus(dlg->GetFilterEdit().GetSafeHwnd());
    win->key(VK_ESCAPE, u"\x1b");
    EXPECT_FALSE(group->IsRubricatorVisible());
    button->OnExecute();
    win->pump();
    EXPECT_TRUE(group->IsRubricatorVisible());
    EXPECT_EQ(dlg->GetFilterEdit().GetText(), u"Аптеки");
    button->OnExecute();
    EXPECT_FALSE(group->IsRubricatorVisible());
}

TEST_F(search_group, TheRubricTextOfTheDialog) {
    using NorvSearch::NorvRubricatorDlg;
    EXPECT_EQ(NorvRubricatorDlg::MakeRubricText(&city.base(), 1, 349, false), u"Рубрика: Аптеки");
    EXPECT_EQ(NorvRubricatorDlg::MakeRubricText(&city.base(), 3, 539, true),
              u"<criterion>рубрика Кофейни</criterion>");
    EXPECT_EQ(NorvRubricatorDlg::MakeRubricText(&city.base(), 999, 349, false), u"");
    EXPECT_EQ(NorvRubricatorDlg::MakeRubricText(nullptr, 1, 349, false), u"");
}

}  // namespace

namespace {

// A plug-in's search command: a command of the ribbon that also answers
// ISearchGroupControl, with answers the test sets.
class SearchCommand : public ribbon_test::TestCommand, public NorvCore::ISearchGroupControl {
public:
    SearchCommand(const char16_t* code, const char16_t* tag, const char16_t* caption,
                  const char16_t* description, int32_t accel)
        : TestCommand(code, tag, caption, description, accel) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return TestCommand::QueryInterface(iid, out);
    }
    ULONG AddRef() override { return TestCommand::AddRef(); }
    ULONG Release() override { return TestCommand::Release(); }

    HRESULT get_SearchEnabled(VARIANT_BOOL* out) override {
        if (throws) throw std::runtime_error("plug-in");
        *out = search_enabled;
        return fail ? E_FAIL : S_OK;
    }
    HRESULT get_ClearEnabled(VARIANT_BOOL* out) override {
        *out = clear_enabled;
        return fail ? E_FAIL : S_OK;
    }
    HRESULT FillCriteriaSet(NorvCore::ICriteriaSet* set, VARIANT_BOOL* out) override {
        ++fills;
        _bstr_t key(u"plugin_key");
        set->put_Criterion(key.raw(), _variant_t(u"v"));
        *out = filled;
        return S_OK;
    }
    HRESULT get_SearchDescription(BSTR* out) override {
        *out = SysAllocString(u"<criterion>X</criterion>");
        return S_OK;
    }
    HRESULT get_SearchCaption(BSTR* out) override {
        *out = SysAllocString(u"X");
        return S_OK;
    }
    HRESULT Clear() override {
        ++clears;
        return S_OK;
    }
    VARIANT_BOOL search_enabled = VARIANT_TRUE, clear_enabled = VARIANT_TRUE, filled = VARIANT_TRUE;
    bool fail = false, throws = false;
    int fills = 0, clears = 0;

protected:
    void* FindInterface(REFIID iid) override {
        if (iid == NorvCore::ISearchGroupControl::iid)
            return static_cast<NorvCore::ISearchGroupControl*>(this);
        return TestCommand::FindInterface(iid);
    }
};

NorvSearch::NorvSearchGroupExternal* make_plugin_group(ribbon_test::window& win,
                                                       NorvSearch::SearchContext& context) {
    NorvRibbonTab* tab = win.ribbon->FindTab(u"Norv.SearchTab");
    auto* plugin = dynamic_cast<NorvSearch::NorvSearchGroupExternal*>(tab->CreateGroup(
        u"Модуль", u"Plugin.Search", u"0500Plugin",
        [](NorvRibbonContext* ctx, NorvRibbonTab* t, const std::u16string& caption,
           const std::u16string& tag, const std::u16string& code, uint16_t id) {
            return std::unique_ptr<NorvRibbonGroup>(
                NorvSearch::NorvSearchGroupExternal::Create(ctx, t, caption, tag, code, id));
        }));
    if (plugin) plugin->BuildCommon(&context);
    return plugin;
}

TEST_F(search_group, PluginControlsSearchThroughTheirSearchGroupControl) {
    NorvSearch::NorvSearchGroupExternal* plugin = make_plugin_group(*win, context);
    ASSERT_NE(plugin, nullptr);
    plugin->SetQueryDescription(u"Модуль", u"Вы искали в модуле:");
    auto* command = NorvUtil::MakeCommand<SearchCommand>(u"0100", u"Plugin.Find", u"Искать",
                                                         u"Найти в модуле", 0);
    _com_ptr_t<NorvCore::ICommandAction> keep(static_cast<NorvCore::ICommandAction*>(command),
                                              false);
    CXTPControl* control = plugin->AddControl(static_cast<NorvCore::ICommandAction*>(command));
    ASSERT_NE(control, nullptr);
    auto* adapter = dynamic_cast<NorvSearch::INorvSearchControl*>(control);
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(control->GetCaption(), u"Искать");
    EXPECT_EQ(control->GetDescription(), u"Найти в модуле");
    // Only VARIANT_TRUE enables; any non-zero fill counts.
    command->search_enabled = 1;
    EXPECT_FALSE(adapter->IsSearchEnabled());
    EXPECT_FALSE(plugin->IsSearchEnabled());
    command->search_enabled = VARIANT_TRUE;
    command->filled = 1;
    auto q = plugin->BuildQuery();
    ASSERT_TRUE(q);
    EXPECT_EQ(q->caption, u"Модуль: X");
    EXPECT_EQ(q->description,
              u"<caption>Модуль</caption><description>Вы искали в модуле:"
              u"</description><criterion>X</criterion>");
    EXPECT_EQ(string_of(q->criteria, u"plugin_key"), u"v");
    // Failing and throwing plug-ins count as not enabled and not filled.
    command->fail = true;
    EXPECT_FALSE(adapter->IsClearEnabled());
    EXPECT_FALSE(adapter->IsSearchEnabled());
    command->fail = false;
    command->throws = true;
    EXPECT_FALSE(adapter->IsSearchEnabled());
    int fills = command->fills;
    EXPECT_FALSE(plugin->BuildQuery());
    EXPECT_EQ(command->fills, fills);
    command->throws = false;
    plugin->ClearAll();
    EXPECT_EQ(command->clears, 1);
    // The toolkit's copy of the control is inert as a search control.
    std::unique_ptr<CXTPControl> copy = control->Clone();
    auto* copied = dynamic_cast<NorvSearch::INorvSearchControl*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_FALSE(copied->IsSearchEnabled());
    EXPECT_FALSE(copied->FillCriteriaSet(q->criteria));
    // A plain command without ISearchGroupControl is refused; the group
    // keeps what it had.
    auto* plain = ribbon_test::make_command(u"0200", u"Plugin.Plain", u"Просто");
    _com_ptr_t<NorvCore::ICommandAction> keep_plain(static_cast<NorvCore::ICommandAction*>(plain),
                                                    false);
    EXPECT_EQ(ribbon_test::error_of([&] { plugin->AddControl(ribbon_test::unknown(plain)); }),
              "Контрол, добавляемый в группу поиска не поддерживает интерфейс ISearchGroupControl");
    EXPECT_EQ(plugin->GetItems().size(), 1u);
}

TEST_F(search_group, CopiesOfAFieldShowItsText) {
    std::unique_ptr<CXTPControl> copy = name->Clone();
    auto* name2 = dynamic_cast<MainSearchOrgname*>(copy.get());
    ASSERT_NE(name2, nullptr);
    type(name, u"Каф");
    EXPECT_EQ(name2->GetEditText(), u"Каф");
    name->Clear();
    EXPECT_EQ(name2->GetEditText(), u"");
    // The rubric field's copies share its tree and chosen rubric.
    std::unique_ptr<CXTPControl> rcopy = rubric->Clone();
    auto* rubric2 = dynamic_cast<MainSearchRub*>(rcopy.get());
    ASSERT_NE(rubric2, nullptr);
    rubric->SetRubric(u"Кафе", 2, u"кафе");
    EXPECT_EQ(rubric2->GetEditText(), u"Кафе");
    EXPECT_EQ(rubric2->GetRubric(), 2u);
    EXPECT_EQ(rubric2->GetTreePopupWindow(), rubric->GetTreePopupWindow());
    // A copy that showed the tree last going leaves the tree to the field.
    win->ribbon->GetControls()->Add(std::move(rcopy));
    win->bars->RecalcFrameLayout();
    win->pump();
    ASSERT_TRUE(rubric2->DropDown());
    HWND tree_window = rubric->GetTreePopupWindow()->GetSafeHwnd();
    EXPECT_EQ(GetParent(tree_window), rubric2->GetDropDownBar()->GetSafeHwnd());
    win->ribbon->GetControls()->Remove(rubric2);
    win->pump();
    EXPECT_TRUE(IsWindow(tree_window));
    rubric->SetRubric(u"Кофейни", 3, u"коф");
    EXPECT_EQ(rubric->GetRubric(), 3u);
    ASSERT_TRUE(rubric->DropDown());
    EXPECT_EQ(GetParent(tree_window), rubric->GetDropDownBar()->GetSafeHwnd());
    EXPECT_TRUE(IsWindowVisible(tree_window));
}

}  // namespace
