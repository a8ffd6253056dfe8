// The directory pane's search road with stand-in pages of preset counts:
// page order, the active page, the history as it counts its entries, the
// locked current criteria, refused searches that change nothing, the
// pane's object; normalisation on a small city (a featured rubric, a corner
// building, a stop with several bays); the area filter adapters; the
// delayed search slot; and norv-inspect criteria.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "directory/criteria_normalise.h"
#include "directory/criteria_set.h"
#include "directory/delayed_search.h"
#include "directory/directory_collection.h"
#include "directory/directory_toolbar.h"
#include "directory/page_view.h"
#include "directory/spatial_filter.h"
#include "platform/com/bstr_t.h"
#include "platform/com/com_object.h"
#include "platform/com/variant_t.h"
#include "platform/win32/clock.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"
#include "platform/win32/window_constants.h"
#include "tests/directory/road_city.h"
#include "tests/support/inspect_tool.h"
#include "ui/theme/norv_paint_manager.h"
#include "util/resource_string.h"
#include "util/utf8.h"

namespace {

using NorvDirectory::DirectoryCollection;
using NorvDirectory::DirectoryResultList;

_bstr_t B(const char16_t* s) {
    return _bstr_t(s);
}

// A card without behaviour: the pages here need it just to be counted in a result list.
class stub_controller : public com_object<stub_controller, NorvCore::IDirectoryViewCellController> {
public:
    HRESULT OnAttach(NorvCore::IDirectoryViewCell*) override { return S_OK; }
    HRESULT OnDetach() override { return S_OK; }
    bool query_extra(REFIID, void**) { return false; }
};

// A page whose every search finds `count` cards; it records the searches.
class stub_page : public NorvDirectory::IDirectoryPage {
public:
    // The code decides the page's place among the pane's pages and the tag names it. The count
    // stays public so that a test can change it between searches.
    stub_page(std::u16string tag, std::u16string code, int count)
        : tag_(std::move(tag)), code_(std::move(code)), count(count) {}
    std::u16string GetCaption() override { return tag_; }
    std::u16string GetDescription() override { return tag_; }
    std::u16string GetPlacementCode() override { return code_; }
    std::u16string GetTag() override { return tag_; }
    // There is no window behind the page, so tests judge the layout by the rectangles the pane
    // keeps for it.
    HWND GetWindow() override { return nullptr; }
    HWND Create(HWND) override { return nullptr; }
    bool CanRemove() override { return removable; }
    int GetMinWidth() override { return min_width; }
    NorvCore::IDirectoryPtr GetDirectory() override { return nullptr; }
    _com_ptr_t<NorvCore::ICommandAction> GetActivateCommand() override { return nullptr; }
    std::optional<NorvDirectory::ToolInfo> GetToolTipInfo(POINT) override { return std::nullopt; }
    // The list is returned and not stored here; the page holds results only once SetResults has
    // been called. The count is read after the hook has run, so a hook could still change it.
    std::shared_ptr<DirectoryResultList> Search(NorvCore::ICriteriaSet* criteria) override {
        ++searches;
        // Holding a reference keeps the set alive, so a test can compare its address with another
        // page's or read its criteria later.
        seen.push_back(criteria);
        if (on_search) {
            std::function<void()> f = on_search;  // it may clear itself
            f();
        }
        auto list = std::make_shared<DirectoryResultList>();
        // The false flag makes the smart pointer take over the reference that create returns,
        // without adding a second one that nobody would release.
        for (int i = 0; i < count; ++i)
            list->Add(NorvCore::IDirectoryViewCellControllerPtr(
                stub_controller::create<NorvCore::IDirectoryViewCellController>(), false));
        return list;
    }
    void SetResults(std::shared_ptr<DirectoryResultList> r) override { results = std::move(r); }
    std::shared_ptr<DirectoryResultList> GetResults() override { return results; }
    bool IsExternal() override { return true; }

    std::u16string tag_, code_;
    int count;
    int searches = 0;
    int min_width = 0;
    bool removable = true;
    std::vector<NorvCore::ICriteriaSetPtr> seen;
    std::shared_ptr<DirectoryResultList> results;
    std::function<void()> on_search;
};

// The least the pane needs around it. Without a message loop or a criteria line these tests drive
// the pane by direct calls, and the file stays null, so searches are normalised without a city's
// tables.
struct pane_context : NorvDirectory::DirectoryCityContext {
    NorvData::base_file* GetBaseFile() override { return file; }
    message_pump* GetMessageLoop() override { return nullptr; }
    NorvPaintManager& GetPaintManager() override { return theme; }
    bool HasRouterData() override { return false; }
    DirectoryCollection* GetDirectoryCollection() override { return pane; }
    NorvDirectory::NorvCriteriaView* GetCriteriaView() override { return nullptr; }
    // Records the rubric whose layer was asked for, in order of the calls, so that a test sees
    // both the number and how often it came.
    void ShowRubricLayer(uint32_t r) override { rubric_layers.push_back(r); }
    NorvPaintManager theme;
    DirectoryCollection* pane = nullptr;
    NorvData::base_file* file = nullptr;
    std::vector<uint32_t> rubric_layers;
};

// Holds a pane in a parent window that is never shown. The context is declared before the pane and
// so outlives it, and TearDown drops the pane before the window it was created in.
class road : public ::testing::Test {
protected:
    void SetUp() override {
        win32_clock::use_virtual(true);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &DefWindowProcW;
        wc.lpszClassName = u"RoadTestParent";
        // The result is not looked at: a later test in the same process finds the class registered
        // already, and what counts is that the window below can be made.
        RegisterClassExW(&wc);
        parent = CreateWindowExW(0, u"RoadTestParent", u"", WS_POPUP, 0, 0, 300, 600, nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_NE(parent, nullptr);
        pane = std::make_unique<DirectoryCollection>(parent, &context);
        // The pane takes the context in its constructor, so the context can learn of the pane only
        // afterwards.
        context.pane = pane.get();
        // The layout checks rest on this size, for example the last page ending at 600.
        SetWindowPos(pane->GetSafeHwnd(), nullptr, 0, 0, 300, 600, SWP_NOZORDER);
    }
    void TearDown() override {
        pane.reset();
        DestroyWindow(parent);
    }
    // Returns the page as well as adding it, so the test keeps a hold on its count and its record
    // of searches. A refused page makes AddPage throw, and the exception passes through to the
    // test.
    std::shared_ptr<stub_page> add(const char16_t* tag, const char16_t* code, int count) {
        auto p = std::make_shared<stub_page>(tag, code, count);
        pane->AddPage(p);
        return p;
    }
    NorvCore::ICriteriaSetPtr set_of(const char16_t* key, const _variant_t& value) {
        NorvCore::ICriteriaSetPtr s = NorvUtil::CreateCriteriaSet();
        s->put_Criterion(B(key).raw(), value);
        return s;
    }
    // The caption doubles as the description's text inside one closed element, so it must hold no
    // markup characters of its own.
    void search(int org, const std::u16string& caption = u"Поиск") {
        pane->Search(set_of(u"norv_org_idx", _variant_t(int32_t(org), VT_INT)), caption,
                     u"<criterion>" + caption + u"</criterion>");
    }
    // An empty string stands for no active page, which keeps a comparison from dereferencing null.
    std::u16string active_tag() {
        NorvDirectory::PageView* v = pane->GetActivePage();
        return v ? v->GetPage().GetTag() : u"";
    }
    std::vector<std::u16string> order() {
        std::vector<std::u16string> out;
        for (const auto& v : pane->GetPages()) out.push_back(v->GetPage().GetTag());
        return out;
    }

    HWND parent = nullptr;
    pane_context context;
    std::unique_ptr<DirectoryCollection> pane;
};

TEST_F(road, PagesStandInPlacementOrderAndThePageWithMostResultsIsActive) {
    // The pages are added out of order on purpose. Sorted by code, 0000:0010 comes before
    // 0000:0020 and both before 0010:0500, whatever the order of adding.
    auto transport = add(u"transport", u"0000:0020DirTransport", 2);
    auto plugin = add(u"plugin", u"0010:0500Plugin", 5);
    auto org = add(u"org", u"0000:0010DirOrg", 3);
    EXPECT_EQ(order(), (std::vector<std::u16string>{u"org", u"transport", u"plugin"}));
    // Each page was searched once when added, with the start state.
    EXPECT_EQ(org->searches, 1);
    // Starts as false, so a call that failed without writing the value could not pass the check.
    VARIANT_BOOL initial = VARIANT_FALSE;
    org->seen[0]->get_Exists(B(u"norv_initial").raw(), &initial);
    EXPECT_EQ(initial, VARIANT_TRUE);
    EXPECT_EQ(active_tag(), u"plugin");
    search(1);
    EXPECT_EQ(active_tag(), u"plugin");
    // From here the counts are 3, 2 and 0, so the next search has to move the active page away
    // from the plug-in.
    plugin->count = 0;
    search(2);
    EXPECT_EQ(active_tag(), u"org");  // 3 beats 2 and 0
    // All pages see the same locked set, the pane's current criteria.
    EXPECT_EQ(org->seen.back().GetInterfacePtr(), transport->seen.back().GetInterfacePtr());
    EXPECT_EQ(org->seen.back().GetInterfacePtr(), pane->GetCurrentCriteria());
    // The set is locked once it is the current one: a change through the same interface is refused
    // and not silently applied to what the pages and the history hold.
    EXPECT_EQ(pane->GetCurrentCriteria()->put_Criterion(B(u"norv_name").raw(), _variant_t(u"x")),
              E_FAIL);
    // Nothing found anywhere: the first page in placement order.
    org->count = transport->count = 0;
    search(3);
    EXPECT_EQ(active_tag(), u"org");
    // The headers are laid out top down in placement order, the active page's
    // body below its header.
    const auto& v = pane->GetPages();
    ASSERT_TRUE(v[0]->IsShown() && v[1]->IsShown() && v[2]->IsShown());
    EXPECT_LT(v[0]->GetHeaderRect().top, v[1]->GetHeaderRect().top);
    // The body of the active page gets at least half of the window's 600 pixels.
    EXPECT_GT(v[0]->GetPageRect().bottom - v[0]->GetHeaderRect().bottom, 300 - 1);
    // The page rectangle takes in the header and the body, so the next header begins exactly where
    // it ends, and the last page reaches the window's bottom.
    EXPECT_EQ(v[1]->GetHeaderRect().top, v[0]->GetPageRect().bottom);
    EXPECT_EQ(v[2]->GetPageRect().bottom, 600);
}

TEST_F(road, ADuplicateTagIsRefusedAndADisabledPageIsNeverActive) {
    add(u"org", u"0000:0010DirOrg", 1);
    // The tag alone makes it a duplicate: neither the different code nor the higher count helps,
    // and the pane keeps its single page.
    EXPECT_THROW(add(u"org", u"0010:0100X", 9), std::runtime_error);
    EXPECT_EQ(pane->GetPages().size(), 1u);
    auto big = add(u"big", u"0010:0100Big", 9);
    EXPECT_EQ(active_tag(), u"big");
    // Index 1 is the big page, since 0010 sorts after 0000. Its 9 results would win the next
    // search against 1 if it were not disabled.
    pane->GetPages()[1]->SetDisabled(true);
    search(1);
    EXPECT_EQ(active_tag(), u"org");
    EXPECT_FALSE(pane->GetPages()[1]->IsShown());
}

TEST_F(road, AClickOnAHeaderActivatesItsPageOnlyWhenReleasedOnIt) {
    add(u"org", u"0000:0010DirOrg", 5);
    add(u"transport", u"0000:0020DirTransport", 1);
    ASSERT_EQ(active_tag(), u"org");
    // The rectangles are copied before any click. They stay right for the whole test because the
    // active page, and with it the layout, changes only at the last release.
    RECT t = pane->GetPages()[1]->GetHeaderRect();
    RECT o = pane->GetPages()[0]->GetHeaderRect();
    HWND w = pane->GetSafeHwnd();
    // Packs a point ten pixels in from the left edge and at half the header's height, in the
    // client coordinates mouse messages carry.
    auto at = [](const RECT& r) { return MAKELPARAM(r.left + 10, (r.top + r.bottom) / 2); };
    // Pressed on one header, released on another: nothing.
    SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, at(t));
    EXPECT_TRUE(pane->GetPages()[1]->IsPressed());
    SendMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, at(o));
    // The pressed look follows the pointer: it goes as soon as the pointer leaves the header,
    // although the button is still down.
    EXPECT_FALSE(pane->GetPages()[1]->IsPressed());
    SendMessageW(w, WM_LBUTTONUP, 0, at(o));
    EXPECT_EQ(active_tag(), u"org");
    // The capture ends with the release even when no page was activated; otherwise later mouse
    // messages would still go to the old header.
    EXPECT_EQ(pane->GetCapturingPage(), nullptr);
    SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, at(t));
    SendMessageW(w, WM_LBUTTONUP, 0, at(t));
    EXPECT_EQ(active_tag(), u"transport");
}

TEST_F(road, TheHistoryKeepsSixteenEntriesAndSeventeenWhileSteppingBack) {
    auto org = add(u"org", u"0000:0010DirOrg", 1);
    EXPECT_FALSE(pane->CanGoBack());
    // A search stores the state it replaces. The first one therefore leaves a single entry, the
    // start state, while the search itself is live and not yet in the history.
    search(1);
    ASSERT_EQ(pane->GetHistory().GetCount(), 1u);
    EXPECT_EQ(pane->GetHistory().GetEntry(0).caption, unicore::load_resource_string(342));
    // Twenty searches in all have replaced twenty states, counting the start state, and sixteen of
    // them are kept. The captions end in the letters C to U, so each entry can be told apart.
    for (int i = 2; i <= 20; ++i) search(i, u"Поиск " + std::u16string(1, char16_t(u'A' + i)));
    EXPECT_EQ(pane->GetHistory().GetCount(), 16u);
    // Position 16 with entries 0 to 15 means the live end, one past the last entry.
    EXPECT_EQ(pane->GetHistory().GetPosition(), 16u);
    EXPECT_FALSE(pane->CanGoForward());
    const int searched = org->searches;
    // The live search is stored as entry 16 before the step to entry 15, or there would be no way
    // forward to it. That is the one extra entry allowed beyond sixteen.
    pane->GoBack();
    EXPECT_EQ(pane->GetHistory().GetCount(), 17u);
    EXPECT_EQ(pane->GetHistory().GetPosition(), 15u);
    EXPECT_EQ(org->searches, searched);  // shown from its snapshot
    const std::u16string back_caption = pane->GetCurrentSearchCaption();
    pane->GoForward();
    // The position is 16 again, but with seventeen entries it now names the last stored one and
    // not the live end.
    EXPECT_EQ(pane->GetHistory().GetPosition(), 16u);
    EXPECT_FALSE(pane->CanGoForward());  // on the last entry
    EXPECT_EQ(pane->GetCurrentSearchCaption(), u"Поиск " + std::u16string(1, char16_t(u'A' + 20)));
    pane->GoBack();
    EXPECT_EQ(pane->GetCurrentSearchCaption(), back_caption);
    // This search starts from entry 15 of seventeen. Entry 16 is dropped, entries 0 to 15 stay,
    // and the new search is live after them.
    search(99);
    EXPECT_EQ(pane->GetHistory().GetCount(), 16u);
    EXPECT_TRUE(pane->GetHistory().IsAtLiveEnd());
    // Back twice, then a search: the two later entries go.
    pane->GoBack();
    // The first step stored the live search as entry 16 and went to 15, and this one goes to 14.
    pane->GoBack();
    EXPECT_EQ(pane->GetHistory().GetPosition(), 14u);
    const std::u16string shown = pane->GetCurrentSearchCaption();
    search(100);
    // Entries 15 and 16 are gone and 0 to 14 remain, which makes fifteen. The last of them is the
    // state that was on show when the search began.
    EXPECT_EQ(pane->GetHistory().GetCount(), 15u);
    EXPECT_EQ(pane->GetHistory().GetEntry(14).caption, shown);
    pane->GoBack();
    EXPECT_EQ(pane->GetHistory().GetPosition(), 14u);
    // Walked past either end: nothing happens.
    for (int i = 0; i < 40; ++i) pane->GoBack();
    EXPECT_EQ(pane->GetHistory().GetPosition(), 0u);
    EXPECT_FALSE(pane->CanGoBack());
    for (int i = 0; i < 40; ++i) pane->GoForward();
    EXPECT_FALSE(pane->CanGoForward());
    pane->GoToEntry(1000);
    EXPECT_FALSE(pane->CanGoForward());
}

TEST_F(road, ARestoreSearchesAPageAddedLaterOnceAndShowsTheRubricLayer) {
    add(u"org", u"0000:0010DirOrg", 1);
    // The set carries both the index and the name, as the context has no city file to look either
    // of them up in.
    NorvCore::ICriteriaSetPtr rubric = set_of(u"norv_rub:idx", _variant_t(int32_t(7), VT_INT));
    rubric->put_Criterion(B(u"norv_rub:name").raw(), _variant_t(u"Кафе"));
    pane->Search(rubric, u"Рубрика", u"<criterion>рубрика</criterion>");
    search(2);
    auto late = add(u"late", u"0010:0100Late", 4);
    // The one search is the current one, run when the page was added. The stored rubric search was
    // made before that and holds no list for this page.
    EXPECT_EQ(late->searches, 1);
    pane->GoBack();  // to the rubric search
    // The rubric entry lacks the late page's list, so that page is searched with the entry's
    // criteria. The layer list holds a single 7, so it was the restore that asked for the layer
    // and not the first search.
    EXPECT_EQ(late->searches, 2);
    EXPECT_EQ(context.rubric_layers, std::vector<uint32_t>{7});
    pane->GoForward();
    pane->GoBack();
    // Neither step needs a search: the live state was stored with the late page's list on the way
    // back, and the rubric entry has gained its list from the first restore.
    EXPECT_EQ(late->searches, 2);  // the stored list comes back
}

TEST_F(road, RefusedSearchesChangeNothingTheHistoryIncluded) {
    auto org = add(u"org", u"0000:0010DirOrg", 1);
    search(1);
    const size_t entries = pane->GetHistory().GetCount();
    // A bare pointer is enough, as it is only compared. The pane goes on holding this set for as
    // long as every later search is refused.
    NorvCore::ICriteriaSet* before = pane->GetCurrentCriteria();
    const int searched = org->searches;
    // Runs one bad search and checks that history, current criteria, page and counter are as
    // before. The kind of exception is left open because the causes differ, from a failed
    // conversion to bad markup.
    auto refused = [&](NorvCore::ICriteriaSet* set, const std::u16string& description) {
        EXPECT_ANY_THROW(pane->Search(set, u"Поиск", description));
        EXPECT_EQ(pane->GetHistory().GetCount(), entries);
        EXPECT_EQ(pane->GetCurrentCriteria(), before);
        EXPECT_EQ(org->searches, searched);
        EXPECT_EQ(pane->GetSearchCount(), 2u - 1u);
    };
    auto good = u"<description>ok</description>";
    refused(set_of(u"norv_org_idx", _variant_t(u"abc")), good);        // wrong type
    refused(set_of(u"norv_spatial", _variant_t(int32_t(1))), good);    // no filter
    refused(set_of(u"norv_org_idx", _variant_t(int32_t(1))), u"<a>");  // not closed
    refused(set_of(u"norv_org_idx", _variant_t(int32_t(1))), u"plain text");
    refused(nullptr, good);
    // Well formed, so that its length of over ten million characters is the reason for refusing
    // it.
    std::u16string huge =
        u"<description>" + std::u16string(10 * 1024 * 1024, u'x') + u"</description>";
    refused(set_of(u"norv_org_idx", _variant_t(int32_t(1))), huge);
    // A hundred thousand nested elements, none of them closed. The parser must answer with an
    // exception and must not run out of stack on the depth.
    std::u16string deep;
    for (int i = 0; i < 100000; ++i) deep += u"<a>";
    refused(set_of(u"norv_org_idx", _variant_t(int32_t(1))), deep);
    // A key of 100,000 characters is a criterion like any other.
    std::u16string long_key(100000, u'k');
    pane->Search(set_of(long_key.c_str(), _variant_t(u"v")), u"Поиск", good);
    // The counter goes from 1 to 2: the refused searches left no gap in it, and the start state is
    // not counted.
    EXPECT_EQ(pane->GetSearchCount(), 2u);
}

TEST_F(road, ASearchFiredWhileOneRunsIsRefusedAndTheRunningOneCompletes) {
    auto org = add(u"org", u"0000:0010DirOrg", 2);
    bool refused = false;
    org->on_search = [&] {
        // Cleared before the inner search, so the hook acts once and could not recurse if that
        // search were let through.
        org->on_search = nullptr;
        try {
            // The exception is caught here, inside the page's own search. If it escaped, it would
            // pass through the running outer search and spoil what the test wants to see complete.
            search(77);
        } catch (const std::runtime_error&) {
            refused = true;
        }
    };
    search(5, u"Первый");
    EXPECT_TRUE(refused);
    EXPECT_EQ(pane->GetCurrentSearchCaption(), u"Первый");
    _variant_t org_idx;
    pane->GetCurrentCriteria()->get_Criterion(B(u"norv_org_idx").raw(), &org_idx);
    // The criteria are still those of the outer search, 5 and not 77, and the history has gained
    // one entry, the start state, with no trace of the inner attempt.
    EXPECT_EQ(org_idx.intVal, 5);
    EXPECT_EQ(pane->GetHistory().GetCount(), 1u);
}

TEST_F(road, ThePanesObjectChecksItsArgumentsAndFailsOnceThePaneHasGone) {
    add(u"org", u"0000:0010DirOrg", 1);
    // This reference keeps the object alive on its own, past the end of the pane, which the last
    // part of the test depends on.
    NorvCore::IDirectoryCollectionPtr object = pane->GetCOMObject();
    ASSERT_TRUE(object);
    EXPECT_EQ(pane->GetCOMObject().GetInterfacePtr(), object.GetInterfacePtr());
    // Building the pointer from another interface asks the object for this one and leaves it null
    // if it is not supported.
    NorvCore::ICustomPageCollectionPtr pages(object.GetInterfacePtr());
    ASSERT_TRUE(pages);
    NorvCore::ICriteriaSetPtr empty = NorvUtil::CreateCriteriaSet();
    NorvCore::ICriteriaSetPtr some = set_of(u"norv_name", _variant_t(u"x"));
    _bstr_t caption(u"Поиск"), good(u"<criterion>x</criterion>"), bad(u"<criterion>x");
    // Arguments that can be judged by themselves give E_INVALIDARG: no set, an empty set, no
    // caption, or a description that is not closed. A value of the wrong type shows up later,
    // while the search is prepared, and gives E_FAIL.
    EXPECT_EQ(object->Search(nullptr, caption.raw(), good.raw()), E_INVALIDARG);
    EXPECT_EQ(object->Search(empty, caption.raw(), good.raw()), E_INVALIDARG);
    EXPECT_EQ(object->Search(some, nullptr, good.raw()), E_INVALIDARG);
    EXPECT_EQ(object->Search(some, caption.raw(), bad.raw()), E_INVALIDARG);
    EXPECT_EQ(pane->GetHistory().GetCount(), 0u);
    EXPECT_EQ(
        object->Search(set_of(u"norv_org_idx", _variant_t(u"abc")), caption.raw(), good.raw()),
        E_FAIL);
    EXPECT_EQ(object->Search(some, caption.raw(), good.raw()), S_OK);
    EXPECT_EQ(pane->GetHistory().GetCount(), 1u);
    NorvCore::ICriteriaSetPtr current;
    ASSERT_EQ(object->get_CurrentSearchCriteria(&current), S_OK);
    // The lock holds for callers of the object too: they receive the current set but cannot change
    // it.
    EXPECT_EQ(current->put_Criterion(B(u"norv_name").raw(), _variant_t(u"y")), E_FAIL);
    BSTR text = nullptr;
    ASSERT_EQ(object->get_CurrentSearchCaption(&text), S_OK);
    EXPECT_EQ(std::u16string(bstr_view(text)), u"Поиск");
    // The string returned belongs to the caller, who has to free it.
    SysFreeString(text);
    NorvCore::IDirectoryPtr found;
    EXPECT_EQ(object->get_Directory(B(u"nobody").raw(), &found), E_FAIL);
    EXPECT_EQ(object->get_CurrentSearchCaption(nullptr), E_POINTER);
    pane.reset();
    context.pane = nullptr;
    EXPECT_EQ(object->get_CurrentSearchCaption(&text), E_FAIL);
    EXPECT_EQ(object->Search(some, caption.raw(), good.raw()), E_FAIL);
    NorvCore::ICustomPagePtr page;
    EXPECT_EQ(pages->get_ActivePage(&page), E_FAIL);
    // The null pointer is checked before the pane is looked for, so the answer is the same with
    // and without a pane.
    EXPECT_EQ(object->get_CurrentSearchCaption(nullptr), E_POINTER);
}

// The width is worked out anew at each call: 40 stays under the floor of 133, and 300 goes above
// it, with nothing told to the pane in between.
TEST_F(road, TheMinimumWidthIsTheWidestPagesAndNeverBelow133) {
    EXPECT_EQ(pane->GetMinWidth(), 133);
    auto p = add(u"org", u"0000:0010DirOrg", 1);
    p->min_width = 40;
    EXPECT_EQ(pane->GetMinWidth(), 133);
    p->min_width = 300;
    EXPECT_EQ(pane->GetMinWidth(), 300);
}

TEST_F(road, AWindowTooLowShowsTheHeadersThatFitActivePageFirst) {
    add(u"a", u"0000:0010A", 1);
    add(u"b", u"0000:0020B", 3);
    add(u"c", u"0000:0030C", 2);
    ASSERT_EQ(active_tag(), u"b");
    const int header =
        pane->GetPages()[0]->GetHeaderRect().bottom - pane->GetPages()[0]->GetHeaderRect().top;
    ASSERT_GT(header, 0);
    // Room (the lower half below the pane's tool bar) for two headers: the
    // active one and the next by count; they stand in placement order.
    ASSERT_NE(pane->GetToolBar(), nullptr);
    const int bar = pane->GetToolBar()->GetHeight();
    // Without the tool bar this leaves four headers and 2 pixels. Half of that is two headers and
    // 1 pixel, so a third does not fit. The active page b takes the first place, c with 2 results
    // the second, and a with 1 is left out.
    SetWindowPos(pane->GetSafeHwnd(), nullptr, 0, 0, 300, 4 * header + 2 + bar, SWP_NOZORDER);
    const auto& v = pane->GetPages();
    EXPECT_FALSE(v[0]->IsShown());
    EXPECT_TRUE(v[1]->IsShown());
    EXPECT_TRUE(v[2]->IsShown());
    EXPECT_LT(v[1]->GetHeaderRect().top, v[2]->GetHeaderRect().top);
    // Not even the active page's header fits: nothing is shown.
    SetWindowPos(pane->GetSafeHwnd(), nullptr, 0, 0, 300, header + bar, SWP_NOZORDER);
    // One header's height below the tool bar leaves half a header of room, too little even for the
    // active page.
    EXPECT_FALSE(v[0]->IsShown() || v[1]->IsShown() || v[2]->IsShown());
}

// A plug-in's directory: appearance, placement, its own search, the pane's
// service.
class plugin_directory
    : public com_object<plugin_directory, NorvCore::IDirectoryCustom, NorvCore::IControlAppearance,
                        NorvCore::IControlPlacement, NorvCore::IDirectoryEx> {
public:
    // Adds nothing to the interfaces listed in the base, so asking for another one fails.
    bool query_extra(REFIID, void**) { return false; }
    HRESULT CanRemove(VARIANT_BOOL* out) override {
        *out = removable ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_MinWidth(int32_t* out) override {
        *out = 150;
        return S_OK;
    }
    // S_FALSE with a null pointer says that there is no factory, which is not an error.
    HRESULT get_ViewCellFactory(NorvCore::IDirectoryViewCellFactory** out) override {
        *out = nullptr;
        return S_FALSE;
    }
    // A new object starts without references, so one is added for the caller before it is handed
    // out.
    HRESULT Search(NorvCore::ICriteriaSet*, NorvCore::IDirectorySearchCursor** out) override {
        *out = new cursor;
        (*out)->AddRef();
        return S_OK;
    }
    HRESULT get_Tag(BSTR* out) override { return give(u"Plugin.Dir", out); }
    HRESULT get_Caption(BSTR* out) override { return give(u"Плагин", out); }
    // Fails on purpose, to make the page fall back on the caption.
    HRESULT get_Description(BSTR* out) override { return E_FAIL; }
    HRESULT get_Icon(IUnknown** out) override {
        *out = nullptr;
        return S_FALSE;
    }
    HRESULT get_PlacementCode(BSTR* out) override { return give(u"0100Plugin", out); }
    // Keeping the service lets the test call it after the plug-in's view has gone.
    HRESULT SetDirectoryService(NorvCore::IDirectoryService* s) override {
        service = s;
        return S_OK;
    }
    // Two cards, then a failure.
    class cursor : public com_object<cursor, NorvCore::IDirectorySearchCursor> {
    public:
        HRESULT Next(NorvCore::IDirectoryViewCellController** out) override {
            // Calls one and two return a card, the third fails. The page has to treat that as the
            // end of the list and keep what it has.
            if (++calls > 2) return E_FAIL;
            *out = stub_controller::create<NorvCore::IDirectoryViewCellController>();
            return S_OK;
        }
        bool query_extra(REFIID, void**) { return false; }
        int calls = 0;
    };
    // Detach gives up ownership of the string, so the caller receives it and frees it.
    static HRESULT give(const char16_t* t, BSTR* out) {
        *out = _bstr_t(t).Detach();
        return S_OK;
    }
    bool removable = true;
    NorvCore::IDirectoryServicePtr service;
};

TEST_F(road, APluginDirectoryThroughThePanesObject) {
    add(u"org", u"0000:0010DirOrg", 3);
    NorvCore::IDirectoryCollectionPtr object = pane->GetCOMObject();
    plugin_directory* raw = new plugin_directory;
    NorvCore::IDirectoryPtr dir(static_cast<NorvCore::IDirectoryCustom*>(raw));
    EXPECT_EQ(object->AddDirectory(nullptr), E_INVALIDARG);
    ASSERT_EQ(object->AddDirectory(dir), S_OK);
    EXPECT_EQ(object->AddDirectory(dir), E_FAIL);  // the same tag again
    ASSERT_EQ(order(), (std::vector<std::u16string>{u"org", u"Plugin.Dir"}));
    auto& page = pane->GetPages()[1]->GetPage();
    // The pane puts 0010: before the plug-in's own code 0100Plugin, which places it after pages
    // whose codes begin with 0000.
    EXPECT_EQ(page.GetPlacementCode(), u"0010:0100Plugin");
    EXPECT_EQ(page.GetDescription(), u"Плагин");  // the caption when it has none
    // The cursor failed on its third card: the page keeps the first two.
    ASSERT_TRUE(page.GetResults());
    EXPECT_EQ(page.GetResults()->GetCount(), 2u);
    EXPECT_GE(pane->GetMinWidth(), 150);
    NorvCore::IDirectoryPtr found;
    ASSERT_EQ(object->get_Directory(B(u"Plugin.Dir").raw(), &found), S_OK);
    EXPECT_EQ(found.GetInterfacePtr(), dir.GetInterfacePtr());
    ASSERT_EQ(object->putref_ActiveDirectory(dir), S_OK);
    NorvCore::IDirectoryPtr active;
    ASSERT_EQ(object->get_ActiveDirectory(&active), S_OK);
    EXPECT_EQ(active.GetInterfacePtr(), dir.GetInterfacePtr());
    // The pane's service: no ribbon here, so no tool bar of its own.
    ASSERT_TRUE(raw->service);
    // Starts as a pointer that is neither null nor usable, so the null found afterwards proves
    // that the call wrote it.
    NorvCore::IControlSet* bar = reinterpret_cast<NorvCore::IControlSet*>(1);
    EXPECT_EQ(raw->service->get_PersonalToolbar(&bar), S_FALSE);
    EXPECT_EQ(bar, nullptr);
    raw->removable = false;
    // The plug-in's refusal is reported as S_FALSE and the directory stays, so the same call
    // succeeds once it agrees. A further one finds nothing to remove and gives E_FAIL.
    EXPECT_EQ(object->RemoveDirectory(dir), S_FALSE);
    raw->removable = true;
    EXPECT_EQ(object->RemoveDirectory(dir), S_OK);
    EXPECT_EQ(object->RemoveDirectory(dir), E_FAIL);
    EXPECT_EQ(order(), std::vector<std::u16string>{u"org"});
    EXPECT_EQ(raw->service->get_PersonalToolbar(&bar), E_FAIL);  // its view is gone
    // Anything else is no page.
    NorvCore::ICriteriaSetPtr not_a_directory = NorvUtil::CreateCriteriaSet();
    // Only the IUnknown part of this pointer is real. The pane can turn it away just by asking for
    // the interfaces it needs, and must do so before it calls any directory method.
    EXPECT_EQ(object->AddDirectory(
                  reinterpret_cast<NorvCore::IDirectory*>(not_a_directory.GetInterfacePtr())),
              E_FAIL);
}

TEST(CriteriaHelper, MarksFamiliesAsTheyAreRead) {
    auto set_of = [](std::vector<const char16_t*> keys) {
        NorvCore::ICriteriaSetPtr s = NorvUtil::CreateCriteriaSet();
        for (const char16_t* k : keys) s->put_Criterion(B(k).raw(), _variant_t(int32_t(1)));
        return s;
    };
    auto used_all = [](NorvCore::IDirectoryCriteriaHelper* h) {
        VARIANT_BOOL v = VARIANT_FALSE;
        EXPECT_EQ(h->get_UsedAll(&v), S_OK);
        return v != VARIANT_FALSE;
    };
    _variant_t out;
    auto both = set_of({u"norv_addr:idx", u"norv_addr:street:idx"});
    auto h = NorvUtil::CreateDirectoryCriteriaHelper(both);
    // Reading the street's key marks norv_addr:street: alone, so norv_addr:idx is still unread.
    // Read the other way round, norv_addr:idx marks norv_addr: and with it the street's key
    // beneath.
    EXPECT_EQ(h->get_Criterion(B(u"norv_addr:street:idx").raw(), &out), S_OK);
    EXPECT_FALSE(used_all(h));
    h = NorvUtil::CreateDirectoryCriteriaHelper(both);
    EXPECT_EQ(h->get_Criterion(B(u"norv_addr:idx").raw(), &out), S_OK);
    EXPECT_TRUE(used_all(h));
    auto name = set_of({u"norv_name"});
    h = NorvUtil::CreateDirectoryCriteriaHelper(name);
    VARIANT_BOOL exists = VARIANT_FALSE;
    // Asking whether a key exists does not count as reading it.
    EXPECT_EQ(h->get_Exists(B(u"norv_name").raw(), &exists), S_OK);
    EXPECT_EQ(exists, VARIANT_TRUE);
    EXPECT_FALSE(used_all(h));
    // A key the set lacks gives S_FALSE and empties the result, which still held a value from the
    // call before. It marks nothing as used.
    EXPECT_EQ(h->get_Criterion(B(u"norv_phone").raw(), &out), S_FALSE);
    EXPECT_EQ(out.vt, VT_EMPTY);
    EXPECT_FALSE(used_all(h));
    EXPECT_EQ(h->get_Criterion(B(u"norv_name").raw(), &out), S_OK);
    EXPECT_TRUE(used_all(h));
    EXPECT_EQ(h->get_Criterion(nullptr, &out), E_INVALIDARG);
    EXPECT_EQ(h->get_Criterion(B(u"norv_name").raw(), nullptr), E_POINTER);
    // With no criteria there is nothing left unread, so an empty set counts as used from the
    // start.
    EXPECT_TRUE(used_all(NorvUtil::CreateDirectoryCriteriaHelper(set_of({}))));
    // The bay's key has a family of its own; the snapshot does not follow
    // the set.
    auto stop = set_of({u"norv_statiton:bay", u"norv_station:idx"});
    h = NorvUtil::CreateDirectoryCriteriaHelper(stop);
    // Added after the helper was made, so the helper neither finds it nor waits for it to be read.
    stop->put_Criterion(B(u"norv_rub:idx").raw(), _variant_t(int32_t(2)));
    EXPECT_EQ(h->get_Criterion(B(u"norv_rub:idx").raw(), &out), S_FALSE);
    EXPECT_EQ(h->get_Criterion(B(u"norv_station:idx").raw(), &out), S_OK);
    EXPECT_FALSE(used_all(h));
    EXPECT_EQ(h->get_Criterion(B(u"norv_statiton:bay").raw(), &out), S_OK);
    EXPECT_TRUE(used_all(h));
    // The family is the key up to and including its last colon; a key without a colon is a family
    // by itself.
    EXPECT_EQ(NorvUtil::CriterionFamily(u"norv_addr:street:name"), u"norv_addr:street:");
    EXPECT_EQ(NorvUtil::CriterionFamily(u"norv_name"), u"norv_name");
}

// ---- normalisation on a small city -----------------------------------------------------------

class normalise : public ::testing::Test {
protected:
    // Normalisation changes the set in place, so the set built here is also the result. Each test
    // has a city of its own, built along with the fixture.
    NorvCore::ICriteriaSetPtr run(std::vector<std::pair<const char16_t*, _variant_t>> items) {
        NorvCore::ICriteriaSetPtr s = NorvUtil::CreateCriteriaSet();
        for (auto& [k, v] : items) s->put_Criterion(B(k).raw(), v);
        NorvDirectory::NormaliseCriteria(s, &city.base());
        return s;
    }
    static _variant_t get(NorvCore::ICriteriaSet* s, const char16_t* key) {
        _variant_t v;
        EXPECT_EQ(s->get_Criterion(B(key).raw(), &v), S_OK) << unicore::to_utf8(key);
        return v;
    }
    // For keys that may rightly be absent, where get would report a failure.
    static bool has(NorvCore::ICriteriaSet* s, const char16_t* key) {
        VARIANT_BOOL yes = VARIANT_FALSE;
        s->get_Exists(B(key).raw(), &yes);
        return yes != VARIANT_FALSE;
    }
    static std::u16string text(NorvCore::ICriteriaSet* s, const char16_t* key) {
        _variant_t v = get(s, key);
        // The type is checked before the string is read, since the variant is a union and another
        // type would be taken for a pointer.
        EXPECT_EQ(v.vt, VT_BSTR);
        return v.vt == VT_BSTR ? std::u16string(bstr_view(v.bstrVal)) : u"?";
    }
    road_test::road_city city;
};

TEST_F(normalise, RubricNamesAndIndexes) {
    // A featured rubric's name loses its leading space.
    auto s = run({{u"norv_rub:idx", _variant_t(u"1")}});
    // The index came in as the text "1" and leaves as a number.
    EXPECT_EQ(get(s, u"norv_rub:idx").vt, VT_INT);
    EXPECT_EQ(text(s, u"norv_rub:name"), u"Аптеки");
    // One rubric holds the text: its index; two hold it: none.
    s = run({{u"norv_rub:name", _variant_t(u"бары")}});
    // The name need not be complete: "бары" is found within "Кафе-бары", which is row 3.
    EXPECT_EQ(get(s, u"norv_rub:idx").intVal, 3);
    s = run({{u"norv_rub:name", _variant_t(u"Кафе")}});
    // Rubrics 2 and 3 both contain "Кафе". The exact match on rubric 2 does not win: the index
    // becomes 0 and the name is emptied.
    EXPECT_EQ(get(s, u"norv_rub:idx").intVal, 0);
    EXPECT_EQ(text(s, u"norv_rub:name"), u"");
    s = run({{u"norv_rub:idx", _variant_t(int32_t(99), VT_INT)}});
    // The city has three rubrics, so 99 is set to 0 and not left as a number that later lookups
    // would use.
    EXPECT_EQ(get(s, u"norv_rub:idx").intVal, 0);
}

TEST_F(normalise, AnAddressOfACornerBuildingBecomesItsFirstAddress) {
    auto s = run({{u"norv_addr:idx", _variant_t(int32_t(3), VT_INT)}});
    // Address 3 is Мира 2 on map object 101. The first address of that object is address 1, Ленина
    // 1, so the house and even the street change along with the index.
    EXPECT_EQ(get(s, u"norv_addr:idx").intVal, 1);
    EXPECT_EQ(get(s, u"norv_addr:mapidx").intVal, 101);
    EXPECT_EQ(text(s, u"norv_addr:building_name"), u"1");
    _variant_t street = get(s, u"norv_addr:street:idx");
    // The street's index is unsigned, unlike the address's, so code reading it has to look at the
    // matching member.
    EXPECT_EQ(street.vt, VT_UINT);
    EXPECT_EQ(street.uintVal, 1u);
    EXPECT_EQ(text(s, u"norv_addr:street:name"), u"Ленина");
    // The same from the map object, and from the street's name and house.
    s = run({{u"norv_addr:mapidx", _variant_t(int32_t(101), VT_INT)}});
    EXPECT_EQ(get(s, u"norv_addr:idx").intVal, 1);
    s = run({{u"norv_addr:street:name", _variant_t(u"Мира")},
             {u"norv_addr:building_name", _variant_t(u"7")}});
    // Мира 7 is address 4, the sole address on object 102, so here nothing is moved to another
    // one.
    EXPECT_EQ(get(s, u"norv_addr:idx").intVal, 4);
    EXPECT_EQ(get(s, u"norv_addr:mapidx").intVal, 102);
    // A street alone; a street the city lacks; a house without a street.
    s = run({{u"norv_addr:street:name", _variant_t(u"Мира")}});
    EXPECT_EQ(get(s, u"norv_addr:street:idx").intVal, 2);
    // A street by itself does not make up an address: the address key stays absent and is not set
    // to 0.
    EXPECT_FALSE(has(s, u"norv_addr:idx"));
    s = run({{u"norv_addr:street:name", _variant_t(u"Нет такой")}});
    EXPECT_EQ(get(s, u"norv_addr:street:idx").intVal, 0);
    EXPECT_EQ(text(s, u"norv_addr:street:name"), u"");
    EXPECT_FALSE(has(s, u"norv_addr:idx"));
    s = run({{u"norv_addr:building_name", _variant_t(u"7")}});
    // Here a house was asked for and could not be resolved, so the address keys are present with 0
    // and the house number is emptied.
    EXPECT_EQ(get(s, u"norv_addr:idx").intVal, 0);
    EXPECT_EQ(get(s, u"norv_addr:mapidx").intVal, 0);
    EXPECT_EQ(text(s, u"norv_addr:building_name"), u"");
}

TEST_F(normalise, StopsAndBays) {
    // Either bay of a stop with two gives the stop.
    for (const char16_t* bay : {u"9001", u"9002"}) {
        // The bay comes in as text; it is turned into a number and then looked up among the bays
        // of the stops.
        auto s = run({{u"norv_statiton:bay", _variant_t(bay)}});
        EXPECT_EQ(get(s, u"norv_statiton:bay").vt, VT_INT);
        _variant_t stop = get(s, u"norv_station:idx");
        EXPECT_EQ(stop.vt, VT_INT);
        EXPECT_EQ(stop.intVal, 1);
        EXPECT_EQ(text(s, u"norv_station:name"), u"Площадь Ленина");
    }
    auto s = run({{u"norv_statiton:bay", _variant_t(int32_t(5555), VT_INT)}});
    // An unknown bay adds no stop at all, where an unknown rubric would give 0.
    EXPECT_FALSE(has(s, u"norv_station:idx"));
    s = run({{u"norv_station:idx", _variant_t(3u)}});
    // An unsigned index is turned into a signed one. The stop has no bays and is still found, as
    // the index alone leads to it.
    EXPECT_EQ(get(s, u"norv_station:idx").vt, VT_INT);
    EXPECT_EQ(text(s, u"norv_station:name"), u"Депо");
    // The start and the end are resolved independently, here one from its name and the other from
    // its index.
    s = run({{u"norv_start_station:name", _variant_t(u"Вокзал")},
             {u"norv_end_station:idx", _variant_t(int32_t(1), VT_INT)}});
    EXPECT_EQ(get(s, u"norv_start_station:idx").intVal, 2);
    EXPECT_EQ(text(s, u"norv_end_station:name"), u"Площадь Ленина");
}

TEST_F(normalise, TypesAndErrors) {
    auto s = run({{u"norv_org_idx", _variant_t(u"15")}, {u"norv_initial", _variant_t(u"1")}});
    EXPECT_EQ(get(s, u"norv_org_idx").vt, VT_INT);
    EXPECT_EQ(get(s, u"norv_org_idx").intVal, 15);
    EXPECT_EQ(get(s, u"norv_initial").vt, VT_BOOL);
    EXPECT_THROW(run({{u"norv_org_idx", _variant_t(u"abc")}}), _com_error);
    // Two outcomes pass: the conversion to an object fails with a COM error, or the filter check
    // refuses the value with its own message. Getting through without an exception is the failure.
    try {
        run({{u"norv_spatial", _variant_t(int32_t(1))}});
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid spatial filter");
    } catch (const _com_error&) {
        // A number does not even convert to an object.
    }
    EXPECT_THROW(NorvDirectory::NormaliseCriteria(nullptr, &city.base()), std::exception);
    // Without tables nothing is found, nothing fails.
    NorvCore::ICriteriaSetPtr t = NorvUtil::CreateCriteriaSet();
    t->put_Criterion(B(u"norv_rub:name").raw(), _variant_t(u"Кафе"));
    NorvDirectory::NormaliseCriteria(t, nullptr);
    // Without a file the name cannot be resolved, and the index is 0 just as for a name that is
    // not found.
    EXPECT_EQ(get(t, u"norv_rub:idx").intVal, 0);
}

TEST_F(normalise, TheInspectorPrintsTheNormalisedSet) {
    norv_test::tool_result r = norv_test::run_inspect("criteria " + city.path() +
                                                      " norv_statiton:bay=9002 norv_org_idx=15");
    EXPECT_EQ(r.status, 0) << r.out;
    // The lines come sorted by key and not in the order of the arguments, and the stop's two keys
    // were added from bay 9002.
    EXPECT_EQ(r.out,
              "norv_org_idx VT_INT 15\n"
              "norv_station:idx VT_INT 1\n"
              "norv_station:name VT_BSTR Площадь Ленина\n"
              "norv_statiton:bay VT_INT 9002\n");
    r = norv_test::run_inspect("criteria " + city.path() + " norv_org_idx=abc");
    EXPECT_EQ(r.status, 1);
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // prefix.
    EXPECT_EQ(r.out.rfind("error: ", 0), 0u) << r.out;
}

// ---- area filters -----------------------------------------------------------------------------

class counting_filter : public com_object<counting_filter, NorvCore::ISpatialFilter> {
public:
    // Counts the call before it may fail, so failed checks are counted too.
    HRESULT Check(NorvCore::IMapPoint*, VARIANT_BOOL* out) override {
        ++checks;
        if (fail) return E_FAIL;
        *out = VARIANT_TRUE;
        return S_OK;
    }
    // Borrows the bounds of a plain rectangle, x from 0 to 100 and y from -50 to 50, by wrapping
    // it in a filter object that lives just for this call.
    HRESULT get_Bounds(NorvCore::IMapRect** out) override {
        std::unique_ptr<NorvData::i_filter_spatial> box =
            std::make_unique<NorvData::rect_filter>(0, 100, -50, 50);
        return NorvDirectory::CreateSpatialFilterObject(box)->get_Bounds(out);
    }
    bool query_extra(REFIID, void**) { return false; }
    int checks = 0;
    bool fail = false;
};

TEST(SpatialFilter, TheWrapperTestsItsBoundsBeforeAskingTheFilter) {
    counting_filter* raw = new counting_filter;
    NorvCore::ISpatialFilterPtr filter(static_cast<NorvCore::ISpatialFilter*>(raw));
    NorvDirectory::SpatialFilterWrapper wrapper(filter);
    int32_t a, b, c, d;
    wrapper.get_bounds(a, b, c, d);
    EXPECT_EQ((std::vector<int32_t>{a, b, c, d}), (std::vector<int32_t>{0, 100, -50, 50}));
    EXPECT_TRUE(wrapper.check_point(100, 50));  // on the border: asked
    // The count tells who gave the answer: a point on the border reaches the filter, while the two
    // points outside leave the count at 1.
    EXPECT_EQ(raw->checks, 1);
    EXPECT_FALSE(wrapper.check_point(101, 0));  // one unit out: not asked
    EXPECT_FALSE(wrapper.check_point(0, -51));
    EXPECT_EQ(raw->checks, 1);
    raw->fail = true;
    // The point lies within the bounds, so the filter is asked; its failure counts as outside.
    EXPECT_FALSE(wrapper.check_point(10, 10));
}

TEST(SpatialFilter, CoordinatesOutsideTheIntegerRangeAreHeldToIt) {
    // Converting a double that does not fit an integer is undefined in C++, so the range has to be
    // checked before the cast. Not-a-number compares false with everything and needs a case of its
    // own, which gives 0.
    EXPECT_EQ(NorvDirectory::MapUnitsOf(1e300), INT32_MAX);
    EXPECT_EQ(NorvDirectory::MapUnitsOf(-1e300), INT32_MIN);
    EXPECT_EQ(NorvDirectory::MapUnitsOf(std::nan("")), 0);
    EXPECT_EQ(NorvDirectory::MapUnitsOf(-2.9), -2);  // toward zero
    EXPECT_EQ(NorvDirectory::MapUnitsOf(2.9), 2);
}

TEST(SpatialFilter, TheObjectOverAnInternalFilter) {
    std::unique_ptr<NorvData::i_filter_spatial> none;
    NorvCore::ISpatialFilterPtr empty = NorvDirectory::CreateSpatialFilterObject(none);
    NorvCore::IMapPointPtr p(NorvUtil::MapPointFromXY(5, 5), false);
    // Starts as true, so the false below must have been written by the call.
    VARIANT_BOOL in = VARIANT_TRUE;
    EXPECT_EQ(empty->Check(p, &in), S_OK);
    EXPECT_EQ(in, VARIANT_FALSE);
    NorvCore::IMapRectPtr rect;
    // An object over no filter contains no point and has no rectangle to report, so this is an
    // error and not an empty one.
    EXPECT_EQ(empty->get_Bounds(&rect), E_FAIL);
    std::unique_ptr<NorvData::i_filter_spatial> circle = NorvData::CreateCircleFilter(0, 0, 10);
    NorvCore::ISpatialFilterPtr round = NorvDirectory::CreateSpatialFilterObject(circle);
    // The pointer is passed by reference and emptied, so the caller cannot go on using or free a
    // filter that the object now owns.
    EXPECT_EQ(circle, nullptr);  // taken over
    EXPECT_EQ(round->Check(p, &in), S_OK);
    EXPECT_EQ(in, VARIANT_TRUE);
    // Inside the bounding square of 10 but about 12.6 from the centre, so it is the circle itself
    // that rules the point out and not its bounds.
    NorvCore::IMapPointPtr far(NorvUtil::MapPointFromXY(8.9, 8.9), false);
    EXPECT_EQ(round->Check(far, &in), S_OK);
    EXPECT_EQ(in, VARIANT_FALSE);
    EXPECT_EQ(round->Check(nullptr, &in), E_INVALIDARG);
    EXPECT_EQ(round->Check(p, nullptr), E_POINTER);
    ASSERT_EQ(round->get_Bounds(&rect), S_OK);
    double max_x = 0;
    rect->get_MaxX(&max_x);
    // The centre's 0 plus the radius of 10.
    EXPECT_EQ(max_x, 10);
    // A search takes the object as its area.
    NorvCore::ICriteriaSetPtr s = NorvUtil::CreateCriteriaSet();
    s->put_Criterion(B(u"norv_spatial").raw(),
                     _variant_t(static_cast<IUnknown*>(round.GetInterfacePtr())));
    // The criterion holds a plain IUnknown, and normalisation asks it for the filter interface.
    // That needs no city tables, so a null base will do.
    EXPECT_NO_THROW(NorvDirectory::NormaliseCriteria(s, nullptr));
}

// ---- the delayed search -----------------------------------------------------------------------

struct recording_search : NorvDirectory::DelayedSearch {
    void RunSearch() override { ++runs; }
    int runs = 0;
};

TEST(DelayedSearch, TheLastPostRunsOnceAndAGoneAskerDoesNothing) {
    NorvUtil::DelayedAction* posted = nullptr;
    // The callback stores the action and does not run it, which leaves the test to play the idle
    // pass and to choose when it comes.
    NorvDirectory::DelayedSearchSlot slot([&](NorvUtil::DelayedAction* a) { posted = a; });
    auto first = std::make_shared<recording_search>();
    auto second = std::make_shared<recording_search>();
    slot.Post(first);
    // Replaces the first asker in the slot, which has room for one, so the first never runs.
    slot.Post(second);
    ASSERT_EQ(posted, &slot);
    posted->Run(0);
    // The first run emptied the slot, so a second pass over the same action finds nothing to do.
    posted->Run(0);
    EXPECT_EQ(first->runs, 0);
    EXPECT_EQ(second->runs, 1);
    slot.Post(first);
    // This was the last strong reference. The slot does not keep its asker alive, so the request
    // lapses with it.
    first.reset();  // the group went before the idle pass
    EXPECT_FALSE(slot.IsPending());
    slot.Run(0);
    slot.Post(second);
    // The asker still exists this time, so it is Clear alone that keeps the search from running
    // and the count at 1.
    slot.Clear();  // the window closes
    slot.Run(0);
    EXPECT_EQ(second->runs, 1);
}

}  // namespace
