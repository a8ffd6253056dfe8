// The directory pane's periphery with stand-in pages: the tool bar's states
// through a history of searches, its history lists and the directories
// drop-down, collapse and expand all, hiding a plug-in page (still
// searched), a plug-in's own page hosted as a window, and the criteria
// line's text, its cut at a narrow width and its bound on a huge search.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "directory/criteria_set.h"
#include "directory/criteria_view.h"
#include "directory/custom_page.h"
#include "directory/directory_collection.h"
#include "directory/directory_switch.h"
#include "directory/directory_toolbar.h"
#include "directory/page_view.h"
#include "platform/com/variant_t.h"
#include "platform/win32/clock.h"
#include "platform/win32/window.h"
#include "tests/directory/periphery_pages.h"
#include "util/resource_string.h"
#include "util/utf8.h"

namespace {

using namespace periphery_test;
using NorvDirectory::DirectoryActivateAndEnableCmd;
using NorvDirectory::DirectoryCollection;
using NorvDirectory::DirectoryToolBar;
using NorvDirectory::HistoryRow;
using NorvDirectory::PageView;

_bstr_t B(const std::u16string& s) {
    return _bstr_t(s);
}

// The window's own visible flag (its test parent is never shown).
bool shown(HWND hwnd) {
    return hwnd && (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
}

class periphery : public ::testing::Test {
protected:
    void SetUp() override {
        win32_clock::use_virtual(true);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &DefWindowProcW;
        wc.lpszClassName = u"PeripheryTestParent";
        RegisterClassExW(&wc);
        parent = CreateWindowExW(0, u"PeripheryTestParent", u"", WS_POPUP, 0, 0, 300, 640,
                                 nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(parent, nullptr);
        pane = std::make_unique<DirectoryCollection>(parent, &context);
        context.pane = pane.get();
        SetWindowPos(pane->GetSafeHwnd(), nullptr, 0, 0, 300, 600, SWP_NOZORDER);
        bar = pane->GetToolBar();
        ASSERT_NE(bar, nullptr);
    }
    void TearDown() override {
        line.reset();
        pane.reset();
        DestroyWindow(parent);
    }
    std::shared_ptr<page> add(const char16_t* tag, const char16_t* code, int count, bool external) {
        auto p = std::make_shared<page>(&context, tag, code, count, external);
        pane->AddPage(p);
        return p;
    }
    void search(const std::u16string& caption, const std::u16string& what) {
        NorvCore::ICriteriaSetPtr s = NorvUtil::CreateCriteriaSet();
        s->put_Criterion(B(u"norv_org_idx").raw(), _variant_t(int32_t(1), VT_INT));
        pane->Search(s, caption,
                     u"<caption>" + caption + u"</caption><criterion>" + what + u"</criterion>");
    }
    static std::vector<std::u16string> captions(const std::vector<HistoryRow>& rows) {
        std::vector<std::u16string> out;
        for (const auto& r : rows) out.push_back(r.caption);
        return out;
    }
    static std::vector<size_t> indexes(const std::vector<HistoryRow>& rows) {
        std::vector<size_t> out;
        for (const auto& r : rows) out.push_back(r.index);
        return out;
    }
    // The state of the two history buttons: "<>", "<-", "->", "--".
    std::string steps() {
        return std::string(bar->GetPreviousButton()->IsEnabled() ? "<" : "-") +
               (bar->GetNextButton()->IsEnabled() ? ">" : "-");
    }
    std::vector<std::u16string> popup_captions(CXTPControl* button) {
        auto* history = dynamic_cast<NorvDirectory::DirectorySearchHistoryPopupBar*>(
            button->GetCommandBar());
        EXPECT_NE(history, nullptr);
        std::vector<std::u16string> out;
        if (!history) return out;
        history->Refill();
        for (int i = 0; i < history->GetControls()->GetCount(); ++i)
            out.push_back(history->GetControls()->GetAt(i)->GetCaption());
        return out;
    }

    HWND parent = nullptr;
    pane_context context;
    std::unique_ptr<DirectoryCollection> pane;
    std::unique_ptr<NorvDirectory::NorvCriteriaView> line;
    DirectoryToolBar* bar = nullptr;
};

TEST_F(periphery, TheHistoryButtonsAndListsThroughThreeSearches) {
    add(u"Организации", u"0000:0010DirOrg", 2, false);
    const std::u16string start = unicore::load_resource_string(342);
    // Before the first search there is nowhere to go.
    EXPECT_EQ(steps(), "--");
    EXPECT_EQ(bar->GetPreviousButton()->GetTooltip(), u"Нет предыдущего поиска");
    EXPECT_EQ(bar->GetNextButton()->GetTooltip(), u"Нет следующего поиска");
    EXPECT_TRUE(bar->GetPreviousFiller().GetRows().empty());
    search(u"Аптеки", u"аптека");
    search(u"Банки", u"банк");
    search(u"Кафе", u"кафе");
    // At the live end: back lists the three searches before, nearest first.
    EXPECT_EQ(steps(), "<-");
    EXPECT_EQ(bar->GetPreviousButton()->GetTooltip(),
              u"Переход к результатам предыдущего запроса.\n\nВыпадающий список содержит "
              u"перечень всех выполненных запросов поиска.");
    EXPECT_EQ(captions(bar->GetPreviousFiller().GetRows()),
              (std::vector<std::u16string>{u"Банки", u"Аптеки", start}));
    EXPECT_EQ(popup_captions(bar->GetPreviousButton()),
              (std::vector<std::u16string>{u"Банки", u"Аптеки", start}));
    EXPECT_TRUE(bar->GetNextFiller().GetRows().empty());
    EXPECT_TRUE(popup_captions(bar->GetNextButton()).empty());
    // A click on the previous button: the live search is kept first.
    bar->GetPreviousButton()->OnExecute();
    EXPECT_EQ(pane->GetCurrentSearchCaption(), u"Банки");
    EXPECT_EQ(steps(), "<>");
    EXPECT_EQ(indexes(bar->GetPreviousFiller().GetRows()), (std::vector<size_t>{1, 0}));
    EXPECT_EQ(captions(bar->GetNextFiller().GetRows()), std::vector<std::u16string>{u"Кафе"});
    // The entry shown is in neither list.
    bar->GetPreviousButton()->OnExecute();
    EXPECT_EQ(pane->GetCurrentSearchCaption(), u"Аптеки");
    EXPECT_EQ(captions(bar->GetPreviousFiller().GetRows()), std::vector<std::u16string>{start});
    EXPECT_EQ(captions(bar->GetNextFiller().GetRows()),
              (std::vector<std::u16string>{u"Банки", u"Кафе"}));
    // A row of the forward list makes its search current.
    EXPECT_EQ(popup_captions(bar->GetNextButton()),
              (std::vector<std::u16string>{u"Банки", u"Кафе"}));
    auto* forward = bar->GetNextButton()->GetCommandBar();
    ASSERT_EQ(forward->GetControls()->GetCount(), 2);
    forward->GetControls()->GetAt(1)->OnExecute();
    EXPECT_EQ(pane->GetCurrentSearchCaption(), u"Кафе");
    EXPECT_EQ(steps(), "<-");
    EXPECT_EQ(bar->GetNextButton()->GetTooltip(), u"Нет следующего поиска");
    // Back to the start through the list's last row.
    auto* back = bar->GetPreviousButton()->GetCommandBar();
    popup_captions(bar->GetPreviousButton());
    back->GetControls()->GetAt(back->GetControls()->GetCount() - 1)->OnExecute();
    EXPECT_EQ(pane->GetCurrentSearchCaption(), start);
    EXPECT_EQ(steps(), "->");
    EXPECT_EQ(captions(bar->GetNextFiller().GetRows()),
              (std::vector<std::u16string>{u"Аптеки", u"Банки", u"Кафе"}));
    // A new search from there drops what came after.
    search(u"Школы", u"школа");
    EXPECT_EQ(steps(), "<-");
    EXPECT_EQ(captions(bar->GetPreviousFiller().GetRows()), std::vector<std::u16string>{start});
}

TEST_F(periphery, CollapseAndExpandAllFollowTheActivePagesCards) {
    // No page: both are off, and running them does nothing.
    bar->Update();
    EXPECT_FALSE(bar->GetCollapseButton()->IsEnabled());
    EXPECT_FALSE(bar->GetExpandButton()->IsEnabled());
    bar->GetExpandButton()->OnExecute();
    auto org = add(u"Организации", u"0000:0010DirOrg", 3, false);
    auto other = add(u"Транспорт", u"0000:0020DirTransport", 1, false);
    search(u"Аптеки", u"аптека");
    ASSERT_EQ(pane->GetActivePage()->GetPage().GetTag(), u"Организации");
    ASSERT_EQ(org->cards.size(), 6u);  // the start state's three, then three
    std::vector<card*> shown(org->cards.begin() + 3, org->cards.end());
    // Every card collapsed: collapse all is off, expand all on.
    EXPECT_FALSE(bar->GetCollapseButton()->IsEnabled());
    EXPECT_TRUE(bar->GetExpandButton()->IsEnabled());
    // One card fails; the others expand, all under the statistics mark.
    shown[1]->fails = true;
    bar->GetExpandButton()->OnExecute();
    EXPECT_TRUE(shown[0]->expanded);
    EXPECT_FALSE(shown[1]->expanded);
    EXPECT_TRUE(shown[2]->expanded);
    for (card* c : shown) EXPECT_EQ(c->marks, std::vector<bool>{true});
    EXPECT_FALSE(context.mark);
    EXPECT_FALSE(other->cards.back()->expanded);  // not the active page
    EXPECT_TRUE(bar->GetCollapseButton()->IsEnabled());
    EXPECT_TRUE(bar->GetExpandButton()->IsEnabled());  // the failing one
    shown[1]->fails = false;
    bar->GetExpandButton()->OnExecute();
    EXPECT_FALSE(bar->GetExpandButton()->IsEnabled());
    // Collapse all leaves the mark alone.
    bar->GetCollapseButton()->OnExecute();
    for (card* c : shown) EXPECT_FALSE(c->expanded);
    EXPECT_EQ(shown[0]->marks, (std::vector<bool>{true, false}));
    EXPECT_FALSE(bar->GetCollapseButton()->IsEnabled());
    // The commands behind the buttons carry their tags and placement codes.
    NorvCore::IControlAppearancePtr look(bar->GetCollapseCommand());
    BSTR tag = nullptr;
    ASSERT_EQ(look->get_Tag(&tag), S_OK);
    EXPECT_EQ(_bstr_t(tag, false).view(), u"Norv.DirectoriesCollapse");
    NorvCore::IControlPlacementPtr place(bar->GetExpandCommand());
    BSTR code = nullptr;
    ASSERT_EQ(place->get_PlacementCode(&code), S_OK);
    EXPECT_EQ(_bstr_t(code, false).view(), u"1000directories:0400");
    // A command kept after the pane has gone refuses to run.
    _com_ptr_t<NorvCore::ICommandAction> kept(bar->GetCollapseCommand());
    context.pane = nullptr;
    pane.reset();
    EXPECT_EQ(kept->OnCommand(), E_FAIL);
}

// A card opened on its own (a click on it) is seen at the next idle pass.
TEST(PeripheryIdle, TheToolBarFollowsTheCardsOnIdle) {
    message_pump loop;
    pane_context context;
    context.loop = &loop;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = u"PeripheryIdleParent";
    RegisterClassExW(&wc);
    HWND parent = CreateWindowExW(0, u"PeripheryIdleParent", u"", WS_POPUP, 0, 0, 300, 600,
                                  nullptr, nullptr, nullptr, nullptr);
    {
        DirectoryCollection pane(parent, &context);
        context.pane = &pane;
        SetWindowPos(pane.GetSafeHwnd(), nullptr, 0, 0, 300, 600, SWP_NOZORDER);
        auto org = std::make_shared<page>(&context, u"Организации", u"0000:0010DirOrg", 2, false);
        pane.AddPage(org);
        DirectoryToolBar* bar = pane.GetToolBar();
        ASSERT_NE(bar, nullptr);
        EXPECT_FALSE(bar->GetCollapseButton()->IsEnabled());
        org->cards.back()->expanded = true;
        EXPECT_FALSE(bar->GetCollapseButton()->IsEnabled());
        loop.on_idle(0);
        EXPECT_TRUE(bar->GetCollapseButton()->IsEnabled());
        context.pane = nullptr;
    }
    // The pane took its idle handler with it.
    loop.on_idle(0);
    DestroyWindow(parent);
}

TEST_F(periphery, TheDirectoriesDropDownActivatesAndHidesPluginPages) {
    auto org = add(u"Организации", u"0000:0010DirOrg", 3, false);
    auto transport = add(u"Транспорт", u"0000:0020DirTransport", 1, false);
    auto plugin = add(u"Плагин", u"0010:0100Plugin", 5, true);
    auto& filler = bar->GetDirectoriesFiller();
    std::vector<DirectoryActivateAndEnableCmd*> rows = filler.GetRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->GetCaption(), u"Организации");
    EXPECT_EQ(rows[1]->GetCaption(), u"Транспорт");
    EXPECT_EQ(rows[2]->GetCaption(), u"Плагин");
    EXPECT_EQ(rows[0]->GetCheckState(), DirectoryActivateAndEnableCmd::kNoCheckBox);
    EXPECT_EQ(rows[1]->GetCheckState(), DirectoryActivateAndEnableCmd::kNoCheckBox);
    EXPECT_EQ(rows[2]->GetCheckState(), DirectoryActivateAndEnableCmd::kEnabled);
    EXPECT_EQ(bar->GetDirectoriesControl()->GetCaption(), u"Справочники");
    // It stands at the bar's right end where there is room (here the
    // buttons show their captions), else after the other controls.
    SetWindowPos(pane->GetSafeHwnd(), nullptr, 0, 0, 900, 600, SWP_NOZORDER);
    RECT bar_client{};
    GetClientRect(bar->GetSafeHwnd(), &bar_client);
    EXPECT_EQ(bar_client.right, 900);
    EXPECT_EQ(bar->GetDirectoriesControl()->GetRect().right, bar_client.right - 2);
    SetWindowPos(pane->GetSafeHwnd(), nullptr, 0, 0, 300, 600, SWP_NOZORDER);
    EXPECT_GT(bar->GetDirectoriesControl()->GetRect().left,
              bar->GetExpandButton()->GetRect().right);
    ASSERT_EQ(pane->GetActivePage()->GetPage().GetTag(), u"Плагин");  // most cards
    EXPECT_TRUE(rows[2]->IsActive());
    // A click on a row of the program's own directories only activates it.
    EXPECT_EQ(rows[1]->Toggle(), DirectoryActivateAndEnableCmd::kNoCheckBox);
    EXPECT_EQ(pane->GetActivePage()->GetPage().GetTag(), u"Транспорт");
    EXPECT_TRUE(rows[1]->IsActive());
    // The activation command is checked while its page is active, also
    // when the object model activated it.
    auto checked = [](page& p) {
        NorvCore::ICommandStatePtr state(p.GetActivateCommand().GetInterfacePtr());
        VARIANT_BOOL on = VARIANT_FALSE;
        EXPECT_EQ(state->get_Checked(&on), S_OK);
        return on == VARIANT_TRUE;
    };
    EXPECT_TRUE(checked(*transport));
    NorvCore::IDirectoryCollectionPtr object = pane->GetCOMObject();
    ASSERT_EQ(object->putref_ActiveDirectory(org->dir), S_OK);
    EXPECT_TRUE(checked(*org));
    EXPECT_FALSE(checked(*transport));
    EXPECT_TRUE(rows[0]->IsActive());
    NorvCore::IControlAppearancePtr look(org->GetActivateCommand().GetInterfacePtr());
    BSTR tag = nullptr;
    ASSERT_EQ(look->get_Tag(&tag), S_OK);
    EXPECT_EQ(_bstr_t(tag, false).view(), u"Norv.DirectoryActivations.Организации");
    // Unchecking the plug-in's row hides its page without activating it.
    PageView* plugin_view = pane->GetPages()[2].get();
    ASSERT_TRUE(plugin_view->IsShown());
    EXPECT_EQ(rows[2]->Toggle(), DirectoryActivateAndEnableCmd::kDisabled);
    EXPECT_TRUE(pane->IsDirectoryDisabled(plugin->dir));
    EXPECT_FALSE(plugin_view->IsShown());
    EXPECT_EQ(pane->GetActivePage()->GetPage().GetTag(), u"Организации");
    EXPECT_FALSE(rows[2]->GetChecked());
    // Hidden, it is still searched, and never becomes active.
    const int before = plugin->searches;
    search(u"Аптеки", u"аптека");
    EXPECT_EQ(plugin->searches, before + 1);
    EXPECT_EQ(pane->GetActivePage()->GetPage().GetTag(), u"Организации");
    EXPECT_FALSE(plugin_view->IsShown());
    // Checked again, it shows.
    EXPECT_EQ(rows[2]->Toggle(), DirectoryActivateAndEnableCmd::kEnabled);
    EXPECT_TRUE(plugin_view->IsShown());
    EXPECT_TRUE(rows[2]->GetChecked());
    // A row of a page without its own activation command activates it
    // through the pane.
    DirectoryActivateAndEnableCmd bare(&context, transport->dir, nullptr, true);
    bare.Activate();
    EXPECT_EQ(pane->GetActivePage()->GetPage().GetTag(), u"Транспорт");
    // A page removed takes its row with it.
    ASSERT_TRUE(pane->RemoveDirectory(plugin->dir));
    rows = filler.GetRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1]->GetCaption(), u"Транспорт");
}

TEST_F(periphery, AHistoryEntryWhosePageHasGone) {
    add(u"Организации", u"0000:0010DirOrg", 2, false);
    auto plugin = add(u"Плагин", u"0010:0100Plugin", 5, true);
    search(u"Аптеки", u"аптека");
    search(u"Банки", u"банк");
    ASSERT_TRUE(pane->RemoveDirectory(plugin->dir));
    // The entries still hold the plug-in's lists; stepping shows the rest.
    bar->GetPreviousButton()->OnExecute();
    EXPECT_EQ(pane->GetCurrentSearchCaption(), u"Аптеки");
    ASSERT_EQ(pane->GetPages().size(), 1u);
    EXPECT_EQ(pane->GetActivePage()->GetPage().GetTag(), u"Организации");
    EXPECT_EQ(steps(), "<>");
    bar->GetNextButton()->OnExecute();
    EXPECT_EQ(pane->GetCurrentSearchCaption(), u"Банки");
    // A list row of an index that is no longer there does nothing.
    NorvDirectory::PopupHistoryButton stale(bar, 99);
    stale.OnExecute();
    EXPECT_EQ(pane->GetCurrentSearchCaption(), u"Банки");
}

TEST_F(periphery, APluginsOwnPageIsHostedAsAWindow) {
    add(u"Организации", u"0000:0010DirOrg", 2, false);
    NorvCore::ICustomPageCollectionPtr pages(pane->GetCOMObject().GetInterfacePtr());
    ASSERT_TRUE(pages);
    auto* raw = new plugin_page;
    NorvCore::ICustomPagePtr object(static_cast<NorvCore::ICustomPage*>(raw));
    ASSERT_EQ(pages->AddPage(object), S_OK);
    ASSERT_EQ(pane->GetPages().size(), 2u);
    PageView* view = pane->GetPages()[1].get();
    auto* custom = dynamic_cast<NorvDirectory::DirectoryPageCOMCustom*>(&view->GetPage());
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->GetPlacementCode(), u"1000:0100");
    EXPECT_EQ(custom->GetCaption(), u"Заметки");
    EXPECT_TRUE(custom->IsExternal());
    // It takes no part in searches and is not asked for its control before
    // it is shown with a size.
    search(u"Аптеки", u"аптека");
    EXPECT_FALSE(custom->GetResults());
    EXPECT_EQ(raw->control_calls, 0);
    ASSERT_EQ(pages->ActivatePage(object), S_OK);
    ASSERT_NE(custom->GetWindow(), nullptr);
    EXPECT_EQ(raw->control_calls, 1);
    ASSERT_NE(raw->window, nullptr);
    EXPECT_EQ(GetParent(raw->window), custom->GetWindow());
    RECT host{}, child{};
    GetClientRect(custom->GetWindow(), &host);
    GetClientRect(raw->window, &child);
    EXPECT_GT(host.bottom, 0);
    EXPECT_TRUE(EqualRect(&host, &child));
    EXPECT_TRUE(shown(custom->GetWindow()));
    EXPECT_TRUE(shown(raw->window));
    NorvCore::ICustomPagePtr active;
    ASSERT_EQ(pages->get_ActivePage(&active), S_OK);
    EXPECT_EQ(active.GetInterfacePtr(), object.GetInterfacePtr());
    // Its row has a check box: off hides the page's window, on shows it.
    std::vector<DirectoryActivateAndEnableCmd*> rows = bar->GetDirectoriesFiller().GetRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1]->GetCaption(), u"Заметки");
    EXPECT_EQ(rows[1]->Toggle(), DirectoryActivateAndEnableCmd::kDisabled);
    EXPECT_FALSE(shown(custom->GetWindow()));
    EXPECT_EQ(rows[1]->Toggle(), DirectoryActivateAndEnableCmd::kEnabled);
    rows[1]->Activate();
    EXPECT_TRUE(shown(custom->GetWindow()));
    EXPECT_EQ(raw->control_calls, 1);  // asked once
    // Removed, the host lets the plug-in know and goes.
    ASSERT_EQ(pages->RemovePage(object), S_OK);
    EXPECT_TRUE(raw->host_gone);
    EXPECT_EQ(pane->GetPages().size(), 1u);
}

TEST_F(periphery, APluginPageThatFailsToMakeItsWindowStaysEmpty) {
    add(u"Организации", u"0000:0010DirOrg", 2, false);
    NorvCore::ICustomPageCollectionPtr pages(pane->GetCOMObject().GetInterfacePtr());
    for (auto how : {plugin_page::mode::fail, plugin_page::mode::not_a_window}) {
        auto* raw = new plugin_page;
        raw->how = how;
        NorvCore::ICustomPagePtr object(static_cast<NorvCore::ICustomPage*>(raw));
        ASSERT_EQ(pages->AddPage(object), S_OK);
        ASSERT_EQ(pages->ActivatePage(object), S_OK);
        auto* custom =
            dynamic_cast<NorvDirectory::DirectoryPageCOMCustom*>(&pane->GetPages()[1]->GetPage());
        ASSERT_NE(custom, nullptr);
        EXPECT_EQ(raw->control_calls, 1);
        EXPECT_TRUE(custom->HasFailed());
        EXPECT_EQ(custom->GetControlWindow(), nullptr);
        // A new size does not ask again; the pane goes on working.
        SetWindowPos(pane->GetSafeHwnd(), nullptr, 0, 0, 280, 560, SWP_NOZORDER);
        SetWindowPos(pane->GetSafeHwnd(), nullptr, 0, 0, 300, 600, SWP_NOZORDER);
        EXPECT_EQ(raw->control_calls, 1);
        search(u"Банки", u"банк");
        EXPECT_EQ(pane->GetCurrentSearchCaption(), u"Банки");
        ASSERT_EQ(pages->RemovePage(object), S_OK);
    }
    // Placement codes, and objects that are no page.
    auto* empty_code = new plugin_page;
    empty_code->code = u"";
    NorvCore::ICustomPagePtr object(static_cast<NorvCore::ICustomPage*>(empty_code));
    ASSERT_EQ(pages->AddPage(object), S_OK);
    EXPECT_EQ(pane->GetPages()[1]->GetPage().GetPlacementCode(), u"1000:");
    class bare : public com_object<bare, NorvCore::ICustomPage> {
    public:
        bool query_extra(REFIID, void**) { return false; }
        HRESULT CanRemove(VARIANT_BOOL* out) override {
            *out = VARIANT_TRUE;
            return S_OK;
        }
        HRESULT get_Control(IUnknown** out) override {
            *out = nullptr;
            return E_FAIL;
        }
    };
    NorvCore::ICustomPagePtr no_appearance(bare::create<NorvCore::ICustomPage>(), false);
    EXPECT_EQ(pages->AddPage(no_appearance), E_FAIL);  // "invalid page"
    EXPECT_EQ(pane->GetPages().size(), 2u);
}

// ---- the criteria line ----------------------------------------------------------------------

class criteria_line : public periphery {
protected:
    void SetUp() override {
        periphery::SetUp();
        line = std::make_unique<NorvDirectory::NorvCriteriaView>(parent, &context);
        context.line = line.get();
        SetWindowPos(line->GetSafeHwnd(), nullptr, 0, 0, 600, line->GetHeight(), SWP_NOZORDER);
        add(u"Организации", u"0000:0010DirOrg", 2, false);
    }
};

TEST_F(criteria_line, SaysWhatWasSearchedAndCutsAtANarrowWidth) {
    struct row {
        std::u16string description;
        std::u16string body;
        std::u16string caption;
        std::u16string tip;
    };
    const row table[] = {
        {u"<caption>Аптеки</caption><criterion>аптека</criterion>", u"Аптеки. <b>аптека</b>",
         u"Аптеки", u"  аптека"},
        {u"<caption>Адрес</caption><description>улица</description><criterion>Ленина</"
         u"criterion><description>дом</description><criterion>5</criterion>",
         u"Адрес. улица <b>Ленина</b> дом <b>5</b>", u"Адрес", u"улица\n  Ленина\nдом\n  5"},
        {u"<caption>Кафе &amp; бары</caption><criterion>&lt;кофе&gt;</criterion>",
         u"Кафе &amp; бары. <b>&lt;кофе&gt;</b>", u"Кафе & бары", u"  <кофе>"},
    };
    const int height = line->GetHeight();
    EXPECT_GT(height, 0);
    EXPECT_EQ(line->GetFontFace(), u"Tahoma");
    EXPECT_EQ(line->GetFontSize(), 10);
    for (const row& r : table) {
        SCOPED_TRACE(std::string(unicore::to_utf8(r.description)));
        NorvCore::ICriteriaSetPtr s = NorvUtil::CreateCriteriaSet();
        s->put_Criterion(B(u"norv_org_idx").raw(), _variant_t(int32_t(1), VT_INT));
        pane->Search(s, r.caption, r.description);
        EXPECT_TRUE(line->HasContent());
        EXPECT_EQ(line->GetBody(), r.body);
        EXPECT_EQ(line->GetTooltipCaption(), r.caption);
        EXPECT_EQ(line->GetTooltipText(), r.tip);
        EXPECT_FALSE(line->IsCutAt(600));
        EXPECT_EQ(line->GetShownBody(600), r.body);
        EXPECT_TRUE(line->IsCutAt(40));
        // At 60 pixels: a beginning of the line and the ellipsis.
        const std::u16string cut = line->GetShownBody(60);
        EXPECT_LT(cut.size(), r.body.size());
        ASSERT_FALSE(cut.empty());
        EXPECT_EQ(cut.back(), u'…');
        EXPECT_EQ(r.body.compare(0, cut.size() - 1, cut, 0, cut.size() - 1), 0);
        EXPECT_EQ(line->GetHeight(), height);
    }
    // The tooltip covers the line.
    auto tool = line->GetToolInfo(POINT{10, 2});
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->title, u"Кафе & бары");
    EXPECT_FALSE(line->GetToolInfo(POINT{10, height + 5}));
    // Back through the tool bar, the line follows the history.
    bar->GetPreviousButton()->OnExecute();
    EXPECT_EQ(line->GetBody(), table[1].body);
}

TEST_F(criteria_line, AHugeSearchIsHeldToOneLine) {
    // Just under the description's limit of a megabyte.
    std::u16string words;
    while (words.size() < 500000) words += u"аптека ";
    NorvCore::ICriteriaSetPtr s = NorvUtil::CreateCriteriaSet();
    s->put_Criterion(B(u"norv_org_idx").raw(), _variant_t(int32_t(1), VT_INT));
    pane->Search(s, u"Аптеки", u"<caption>Аптеки</caption><criterion>" + words + u"</criterion>");
    EXPECT_LE(line->GetBody().size(), NorvDirectory::NorvCriteriaView::kMaxLineChars + 1);
    EXPECT_EQ(line->GetBody().substr(0, 12), u"Аптеки. <b>а");
    EXPECT_EQ(line->GetBody().back(), u'…');
    EXPECT_LE(line->GetTooltipText().size(), NorvDirectory::NorvCriteriaView::kMaxTipChars + 1);
    EXPECT_TRUE(line->IsCutAt(600));
    const std::u16string shown = line->GetShownBody(600);
    EXPECT_LT(shown.size(), 400u);
    EXPECT_EQ(shown.back(), u'…');
    // Over the limit: refused, the line keeps the search before.
    words += std::u16string(600000, u'я');
    EXPECT_THROW(pane->Search(s, u"Много", u"<criterion>" + words + u"</criterion>"),
                 std::runtime_error);
    EXPECT_EQ(line->GetTooltipCaption(), u"Аптеки");
}

TEST(CriteriaLineCut, NeverSplitsATagOrAnEntity) {
    using NorvDirectory::NorvCriteriaView;
    struct row {
        std::u16string html;
        size_t limit;
        std::u16string cut;
    };
    const row table[] = {
        {u"Аптеки", 10, u"Аптеки"},
        {u"Аптеки. <b>аптека</b>", 10, u"Аптеки. …"},         // inside "<b>"
        {u"Аптеки. <b>аптека</b>", 13, u"Аптеки. <b>ап…"},    // after it
        {u"Кафе &amp; бары", 7, u"Кафе …"},                   // inside "&amp;"
        {u"Кафе &amp; бары", 11, u"Кафе &amp; …"},            // after it
        {u"a\U0001F600b", 2, u"a…"},                            // a surrogate pair
    };
    for (const row& r : table)
        EXPECT_EQ(NorvCriteriaView::CutHtml(r.html, r.limit), r.cut)
            << std::string(unicore::to_utf8(r.html));
}

}  // namespace
