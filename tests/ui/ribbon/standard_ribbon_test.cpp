// The standard ribbon of a city window: its tabs, groups, menus, recent
// cities and plug-in help; tab and group creation with their errors.
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/ui/ribbon/ribbon_fixture.h"
#include "ui/commands/command_id_pool.h"
#include "ui/ribbon/standard_menus.h"
#include "util/ansi.h"
#include "util/utf8.h"

using namespace ribbon_test;

namespace {

// Lists the tags in the order GetGroups() gives them, so that one comparison with a vector checks
// the number of groups, which they are and their order.
std::vector<std::u16string> tags_of(const NorvRibbonTab* tab) {
    std::vector<std::u16string> out;
    for (NorvRibbonGroup* g : tab->GetGroups()) out.push_back(g->GetTag());
    return out;
}

// Walks every control of the bar by index. Labels are controls and appear in the expected lists; a
// separator is only the begin-group flag of the control after it and does not.
std::vector<std::u16string> captions_of(CXTPCommandBar* bar) {
    std::vector<std::u16string> out;
    for (int i = 0; i < bar->GetControls()->GetCount(); ++i)
        out.push_back(bar->GetControls()->GetAt(i)->GetCaption());
    return out;
}

// The same for a ribbon group, which hands out its controls through its own GetCount and GetAt.
std::vector<std::u16string> captions_of_group(const NorvRibbonGroup* g) {
    std::vector<std::u16string> out;
    for (int i = 0; i < g->GetCount(); ++i) out.push_back(g->GetAt(i)->GetCaption());
    return out;
}

TEST(StandardRibbon, TabsAndGroupsInTheirOrder) {
    window w;
    const auto& tabs = w.ribbon->GetNorvTabs();
    // An ASSERT, because the loop and the checks after it index the list up to tabs[3].
    ASSERT_EQ(tabs.size(), 4u);
    struct tab_case {
        const char16_t* tag;
        const char16_t* code;
        const char16_t* caption;
    };
    // The digits at the head of the codes give the order: 0010 comes before 0020 and so on. Gaps
    // are left between them, so a tab coded 0015X can go between the first two, as the CreateTab
    // test does.
    const tab_case want[] = {
        {u"Norv.SearchTab", u"0010NorvSearch", u"Поиск"},
        {u"Norv.ToolsTab", u"0020NorvTools", u"Инструменты"},
        {u"Norv.LayersTab", u"0030NorvLayers", u"Слои"},
        {u"Norv.PrintPreviewTab", u"0040NorvPrintPreview", u"Предварительный просмотр"}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(tabs[i]->GetTag(), want[i].tag);
        EXPECT_EQ(tabs[i]->GetPlacementCode(), want[i].code);
        EXPECT_EQ(tabs[i]->GetCaption(), want[i].caption);
        EXPECT_EQ(w.ribbon->GetTab(static_cast<int>(i)), tabs[i]);  // the toolkit's order too
        // The id of a living tab has to stay taken in the shared pool, or the pool could give the
        // same number to another control. The pool works with 16-bit ids, hence the cast.
        EXPECT_TRUE(
            NorvUtil::ControlIds().pool.IsAllocated(static_cast<uint16_t>(tabs[i]->GetID())));
    }
    // The print preview tab is made together with the others but starts hidden, so it counts among
    // the four and its groups can be checked below.
    EXPECT_FALSE(tabs[3]->IsVisible());
    EXPECT_EQ(w.ribbon->GetSelectedTab(), tabs[0]);

    // Route and Transport are there only with router data; the next test switches that off and is
    // left with Main.
    EXPECT_EQ(tags_of(tabs[0]),
              (std::vector<std::u16string>{u"Norv.Search.Main", u"Norv.Search.Route",
                                           u"Norv.Search.Transport"}));
    EXPECT_EQ(tags_of(tabs[1]),
              (std::vector<std::u16string>{u"Norv.Tools.Map", u"Norv.Tools.Print"}));
    EXPECT_EQ(tags_of(tabs[2]), (std::vector<std::u16string>{u"Norv.Layers.Legend"}));
    EXPECT_EQ(tags_of(tabs[3]), (std::vector<std::u16string>{
                                    u"Norv.PrintPreview.Print", u"Norv.PrintPreview.PageParams",
                                    u"Norv.PrintPreview.Areas", u"Norv.PrintPreview.Navigate"}));
    EXPECT_EQ(tabs[0]->FindGroup(u"Norv.Search.Route")->GetCaption(), u"Как проехать?");
    EXPECT_EQ(tabs[1]->FindGroup(u"Norv.Tools.Map")->GetCaption(), u"Работа с картой");
    EXPECT_EQ(tabs[2]->FindGroup(u"Norv.Layers.Legend")->GetCaption(), u"Показать / Скрыть");
    // The search groups are the kind their subsystem makes; the others plain.
    EXPECT_NE(
        dynamic_cast<NorvRibbonGroupInfoPositioning*>(tabs[0]->FindGroup(u"Norv.Search.Main")),
        nullptr);
    EXPECT_EQ(dynamic_cast<NorvRibbonGroupInfoPositioning*>(tabs[1]->FindGroup(u"Norv.Tools.Map")),
              nullptr);
    // Group icons: both sizes under the group id.
    CXTPImageManager* images = w.bars->GetImageManager();
    for (const char16_t* tag :
         {u"Norv.Search.Main", u"Norv.Search.Route", u"Norv.Search.Transport"}) {
        // The group id doubles as the key of its icon in the image manager.
        uint32_t id = static_cast<uint32_t>(tabs[0]->FindGroup(tag)->GetID());
        EXPECT_TRUE(images->HasSize(id, 16) && images->HasSize(id, 32)) << unicore::to_utf8(tag);
    }
    // The strips of the frame's image list.
    for (uint32_t id : {57670u, 32815u, 57665u, 32808u, 32807u, 278u})
        EXPECT_TRUE(images->HasSize(id, 16)) << id;
    // 277 and 400 are asked for at 32 pixels only: 277 is the icon of the application button and
    // 400 that of a recent city, in a menu whose icon size is 32.
    for (uint32_t id : {277u, 57670u, 32815u, 57665u, 32808u, 32807u, 278u, 400u})
        EXPECT_TRUE(images->HasSize(id, 32)) << id;
}

TEST(StandardRibbon, WithoutTransportDataOnlyTheMainSearchGroup) {
    // The context is changed through the constructor, because the ribbon is already built and
    // filled when the constructor returns.
    window w(1280, 300, true, [](TestContext& c) { c.router_data = false; });
    EXPECT_EQ(tags_of(w.tab(u"Norv.SearchTab")),
              (std::vector<std::u16string>{u"Norv.Search.Main"}));
}

TEST(StandardRibbon, ContentOfTheToolsGroupsAndThePrintShortcuts) {
    window w;
    NorvRibbonGroup* map = w.group(u"Norv.ToolsTab", u"Norv.Tools.Map");
    // Ordered by placement code, whatever order the commands came in.
    EXPECT_EQ(captions_of_group(map),
              (std::vector<std::u16string>{u"Увеличить фрагмент", u"Увеличить", u"Уменьшить",
                                           u"Миникарта", u"Линейка", u"Радиус", u"Объемные дома"}));
    CXTPControl* print = w.ribbon->GetPrintMenuControl();
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(print->GetShortcutText(), u"Ctrl+P");
    EXPECT_EQ(print->GetTooltip(), u"Печать");
    EXPECT_EQ(print->GetDescription(), u"Печать фрагмента карты и/или информации из справочника.");
    // Two print-menu commands have shortcuts: Ctrl+P (the ribbon's) and F7.
    EXPECT_EQ(w.context.accelerators->RecordCount(), 3u);  // with the overview's F2
}

TEST(StandardRibbon, TabRowControlsAndTheApplicationMenu) {
    // Five recent cities go in and three come out. Велловск is the current city, Заречье is
    // missing from the known ones; Северск, Приозёрск and Старый stay in their given order.
    window w(1280, 300, true, [](TestContext& c) {
        c.recent = {u"Северск", u"Велловск", u"Заречье", u"Приозёрск", u"Старый"};
        c.known = {u"Северск", u"Велловск", u"Приозёрск", u"Старый"};
        c.city = u"Велловск";
    });
    CXTPControlPopup* options = w.ribbon->GetOptionsPopup();
    CXTPControlPopup* help = w.ribbon->GetHelpPopup();
    ASSERT_TRUE(options && help);
    EXPECT_EQ(options->GetID(), 32824);
    EXPECT_EQ(options->GetCaption(), u"Параметры");
    // The icon id is not the control id here: control 32824 shows image 278, one of the strips
    // checked in the first test.
    EXPECT_EQ(options->GetIconId(), 278);
    EXPECT_TRUE(options->GetRightAligned() && options->GetManualUpdate());
    // The ampersand marks the access key and is part of the caption, so moving it to another
    // letter breaks this comparison.
    EXPECT_EQ(captions_of(options->GetPopupBar()),
              (std::vector<std::u16string>{u"&Общие", u"&Дополнительные модули"}));
    EXPECT_EQ(help->GetID(), 57670);
    EXPECT_EQ(help->GetType(), XTPControlType::xtpControlButtonPopup);
    EXPECT_EQ(captions_of(help->GetPopupBar()),
              (std::vector<std::u16string>{u"&Справка", u"&О программе"}));
    // Entry 1 is "&О программе". The plug-in sub-menu is later put at this same index, in front of
    // it.
    EXPECT_TRUE(help->GetPopupBar()->GetControls()->GetAt(1)->GetBeginGroup());
    // Right-aligned at the right end of the tab row, help last.
    EXPECT_LT(options->GetRect().right, help->GetRect().left + 1);
    // The window is 1280 wide, so help has to end within its last 80 pixels.
    EXPECT_GT(help->GetRect().right, 1200);

    CXTPControlPopup* app = w.ribbon->GetSystemButton();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->GetID(), 265);
    EXPECT_EQ(app->GetIconId(), 277);
    CXTPPopupBar* menu = app->GetPopupBar();
    EXPECT_EQ(menu->GetIconSize(), 32);
    // The current city (Велловск) and the one the collection does not know
    // (Заречье) are left out.
    EXPECT_EQ(captions_of(menu),
              (std::vector<std::u16string>{u"&Открыть другой город", u"Печать", u"Параметры",
                                           u"Подробнее о Веллоран", u"Последние базы", u"Северск",
                                           u"Приозёрск", u"Старый", u"Выход"}));
    // With three cities left the menu has nine entries: 0 another city, 1 print, 2 options, 3
    // help, 4 the label, 5 to 7 the cities, 8 exit. Another number of recent cities moves the exit
    // entry and every index that refers to it.
    CXTPControls* items = menu->GetControls();
    EXPECT_EQ(items->GetAt(0)->GetID(), 32815);
    EXPECT_TRUE(items->GetAt(1)->GetBeginGroup());
    // Matched by id and not by pointer: the entry and the ribbon's print control stand for one
    // command.
    EXPECT_EQ(items->GetAt(1)->GetID(), w.ribbon->GetPrintMenuControl()->GetID());
    // Its caption differs from that of the help control in the tab row, but both carry the id
    // 57670.
    EXPECT_EQ(items->GetAt(3)->GetID(), 57670);
    EXPECT_EQ(items->GetAt(4)->GetType(), XTPControlType::xtpControlLabel);
    EXPECT_TRUE(items->GetAt(4)->GetBeginGroup());
    EXPECT_EQ(items->GetAt(5)->GetIconId(), 400);
    EXPECT_EQ(items->GetAt(8)->GetID(), 57665);
    EXPECT_TRUE(items->GetAt(8)->GetBeginGroup());
    // The options page of the menu: 32-pixel icons, the label 420 first.
    auto* page = static_cast<CXTPControlPopup*>(items->GetAt(2))->GetPopupBar();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetIconSize(), 32);
    EXPECT_EQ(captions_of(page),
              (std::vector<std::u16string>{u"Параметры", u"&Общие", u"&Дополнительные модули"}));
    EXPECT_EQ(page->GetControls()->GetAt(0)->GetID(), 420);
    EXPECT_EQ(page->GetControls()->GetAt(0)->GetType(), XTPControlType::xtpControlLabel);
    // The tab row's own options pop-up is unchanged by its copy.
    EXPECT_EQ(options->GetPopupBar()->GetControls()->GetCount(), 2);

    // A recent city opens from the menu, which closes.
    w.click(centre(app->GetRect()));
    // The menu has to be open before its window rectangle is read below.
    ASSERT_TRUE(app->IsPopupOpen());
    RECT wr;
    GetWindowRect(menu->GetSafeHwnd(), &wr);
    // Entry 6 is the second city left, Приозёрск. An entry's rectangle is relative to the menu's
    // window, so the window's origin is added for the click: a centre of (40, 60) in a menu at (8,
    // 30) is clicked at (48, 90).
    POINT p = centre(items->GetAt(6)->GetRect());
    w.click(POINT{wr.left + p.x, wr.top + p.y});
    EXPECT_EQ(w.context.opened, std::vector<std::u16string>{u"Приозёрск"});
    EXPECT_FALSE(w.bars->IsPopupOpen());
    // "Открыть другой город" is a command of the frame.
    w.click(centre(app->GetRect()));
    p = centre(items->GetAt(0)->GetRect());
    // Uses wr from the first opening, which holds because the button has not moved and the menu
    // opens at the same place again.
    w.click(POINT{wr.left + p.x, wr.top + p.y});
    // The list holds this one id, so the recent city opened before did not pass through the
    // frame's commands; it was recorded in context.opened alone.
    EXPECT_EQ(w.executed, std::vector<int>{32815});
}

TEST(StandardRibbon, CreateTabOrdersByCodeAndRefusesBadArguments) {
    window w;
    // The arguments are caption, tag and code. 0015X sorts after 0010NorvSearch and before
    // 0020NorvTools, so x goes to index 1, and y with the same code then pushes it to 2.
    NorvRibbonTab* x = w.ribbon->CreateTab(u"Икс", u"Test.X", u"0015X");
    NorvRibbonTab* y = w.ribbon->CreateTab(u"Игрек", u"Test.Y", u"0015X");
    const auto& tabs = w.ribbon->GetNorvTabs();
    ASSERT_EQ(tabs.size(), 6u);
    EXPECT_EQ(tabs[0]->GetTag(), u"Norv.SearchTab");
    EXPECT_EQ(tabs[1], y);  // an equal code goes before
    EXPECT_EQ(tabs[2], x);
    EXPECT_EQ(tabs[3]->GetTag(), u"Norv.ToolsTab");
    EXPECT_EQ(w.ribbon->GetTab(1), y);
    // Inserting tabs must not move the selection off the search tab.
    EXPECT_EQ(w.ribbon->GetSelectedTab(), tabs[0]);
    // Caption and code are new here and only the tag repeats, so the tag alone decides what a
    // duplicate is.
    EXPECT_EQ(error_of([&] { w.ribbon->CreateTab(u"Z", u"Test.X", u"9999"); }),
              "duplicate tab tag");
    // Each of the three calls empties one argument and keeps the other two valid, with a tag not
    // yet in use, so the error can come only from the empty one.
    EXPECT_EQ(error_of([&] { w.ribbon->CreateTab(u"", u"Test.Z", u"1"); }), "invalid arguments");
    EXPECT_EQ(error_of([&] { w.ribbon->CreateTab(u"Z", u"", u"1"); }), "invalid arguments");
    EXPECT_EQ(error_of([&] { w.ribbon->CreateTab(u"Z", u"Test.Z", u""); }), "invalid arguments");
    // An empty tag is an error of the caller and throws; a tag that no tab has is an ordinary
    // answer, nullptr.
    EXPECT_EQ(error_of([&] { w.ribbon->FindTab(u""); }), "invalid argument");
    EXPECT_EQ(w.ribbon->FindTab(u"Test.None"), nullptr);
    EXPECT_EQ(w.ribbon->FindTab(u"Test.X"), x);
    // Four standard tabs and two new ones: the refused calls have left nothing behind in the list.
    EXPECT_EQ(w.ribbon->GetNorvTabs().size(), 6u);
    // A tab that goes leaves the list and gives its id back.
    uint16_t id = static_cast<uint16_t>(x->GetID());
    // x is not touched after this call, which is why its id was read before it.
    w.ribbon->RemoveTab(x);
    EXPECT_EQ(w.ribbon->FindTab(u"Test.X"), nullptr);
    EXPECT_FALSE(NorvUtil::ControlIds().pool.IsAllocated(id));
}

TEST(StandardRibbon, CreateGroupOrdersByCodeAndRefusesBadArguments) {
    window w;
    NorvRibbonTab* tools = w.tab(u"Norv.ToolsTab");
    NorvRibbonGroup* g = tools->CreateGroup(u"Плагин", u"Test.G", u"0015Plugin");
    EXPECT_EQ(tags_of(tools),
              (std::vector<std::u16string>{u"Norv.Tools.Map", u"Test.G", u"Norv.Tools.Print"}));
    EXPECT_EQ(tools->GetGroup(1), g);
    // LowerBound gives the index of the first group whose code is not less than the argument. For
    // a code already present that is the group itself, so a new group with an equal code goes in
    // front of it.
    EXPECT_EQ(tools->LowerBound(u"0015Plugin"), 1);
    EXPECT_EQ(tools->LowerBound(u"0020NorvPrint"), 2);
    // Codes compare as text, not as numbers: "9" is greater than "0020...", so the result is 3,
    // the number of groups, which means the end.
    EXPECT_EQ(tools->LowerBound(u"9"), 3);
    EXPECT_EQ(error_of([&] { tools->CreateGroup(u"Плагин", u"Test.G", u"0001"); }),
              "duplicate group tag");
    // The same tag in another tab is allowed.
    EXPECT_NO_THROW(w.tab(u"Norv.LayersTab")->CreateGroup(u"Плагин", u"Test.G", u"0001"));
    EXPECT_EQ(error_of([&] { tools->CreateGroup(u"", u"Test.H", u"1"); }), "invalid arguments");
    EXPECT_EQ(error_of([&] { tools->CreateGroup(u"H", u"", u"1"); }), "invalid arguments");
    EXPECT_EQ(error_of([&] { tools->CreateGroup(u"H", u"Test.H", u""); }), "invalid arguments");
    EXPECT_EQ(error_of([&] { tools->FindGroup(u""); }), "invalid argument");
    EXPECT_EQ(tools->FindGroup(u"Test.None"), nullptr);
    // A group that goes leaves its tab, its icon and its id.
    uint16_t id = static_cast<uint16_t>(g->GetID());
    // The group is given an icon first; without one the count of 0 after the removal would prove
    // nothing.
    w.context.SetCommandIcon(id, unknown(w.context.by_tag[u"Norv.PrintMenu"]));
    tools->RemoveGroup(g);
    EXPECT_EQ(tools->FindGroup(u"Test.G"), nullptr);
    EXPECT_EQ(w.context.icons.count(id), 0u);
    EXPECT_FALSE(NorvUtil::ControlIds().pool.IsAllocated(id));
    // Looking up a control by an id the group lacks throws, unlike FindGroup and FindTab, which
    // return nullptr for an unknown tag.
    EXPECT_EQ(error_of([&] { w.group(u"Norv.ToolsTab", u"Norv.Tools.Map")->GetControlById(1); }),
              "В группе не найден контрол с заданным ID");
}

TEST(StandardRibbon, TabsGroupsAndControlIdsGoBackWithTheWindow) {
    // Counted before the window exists and compared later, rather than expecting zero, since other
    // objects of the process may hold ids too.
    size_t before = 0;
    // The counter is wider than the 16-bit ids, so the loop would end even if the last id were
    // 65535. Each taken id adds 1.
    for (uint32_t id = NorvUtil::kFirstControlId; id <= NorvUtil::kLastControlId; ++id)
        before += NorvUtil::ControlIds().pool.IsAllocated(static_cast<uint16_t>(id));
    {
        // The inner scope destroys the window before the second count. The plug-in entry is added
        // because its button takes an id from the pool as well.
        window w;
        w.ribbon->AddPluginHelpEntry(u"Справка модуля", u"plugin.chm::/index.htm", nullptr);
    }
    size_t after = 0;
    for (uint32_t id = NorvUtil::kFirstControlId; id <= NorvUtil::kLastControlId; ++id)
        after += NorvUtil::ControlIds().pool.IsAllocated(static_cast<uint16_t>(id));
    EXPECT_EQ(after, before);
}

TEST(StandardRibbon, PluginHelpEntriesShareOneSubMenu) {
    window w;
    // The first entry brings the sub-menu into being and the second joins it. This one has no
    // icon, to compare with b.
    PluginHelpButton* a = w.ribbon->AddPluginHelpEntry(u"Модуль А", u"a.chm::/index.htm", nullptr);
    _com_ptr_t<IUnknown> icon(unknown(w.context.by_tag[u"Norv.PrintMenu"]));
    PluginHelpButton* b = w.ribbon->AddPluginHelpEntry(u"Модуль Б", u"b.chm::/Справка.htm", icon);
    CXTPPopupBar* help = w.ribbon->GetHelpPopup()->GetPopupBar();
    // Three and not four: the two standard entries and one sub-menu for both plug-ins, placed
    // between them.
    ASSERT_EQ(help->GetControls()->GetCount(), 3);
    auto* sub = dynamic_cast<CXTPControlPopup*>(help->GetControls()->GetAt(1));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetID(), 32825);
    EXPECT_EQ(sub->GetCaption(), u"Справка к дополнительным модулям");
    EXPECT_TRUE(sub->GetManualUpdate());
    EXPECT_EQ(captions_of(sub->GetPopupBar()),
              (std::vector<std::u16string>{u"Модуль А", u"Модуль Б"}));
    // A button uses its own id as its icon id, and its icon is stored in the context under that
    // number. Without an icon the id is still taken, but nothing is stored, as the counts below
    // show.
    EXPECT_EQ(a->GetIconId(), a->GetID());
    EXPECT_TRUE(NorvUtil::ControlIds().pool.IsAllocated(static_cast<uint16_t>(b->GetID())));
    EXPECT_EQ(w.context.icons.count(static_cast<uint16_t>(b->GetID())), 1u);
    EXPECT_EQ(w.context.icons.count(static_cast<uint16_t>(a->GetID())), 0u);
    // The topic is kept in the system code page and shown when executed.
    EXPECT_EQ(b->GetTopic(), unicore::wide_to_ansi(u"b.chm::/Справка.htm"));
    b->OnExecute();
    ASSERT_EQ(w.context.topics.size(), 1u);
    EXPECT_EQ(w.context.topics[0], unicore::wide_to_ansi(u"b.chm::/Справка.htm"));
    // Going, a button takes its icon and id with it.
    uint16_t id = static_cast<uint16_t>(b->GetID());
    // The removal ends b, so its id was read beforehand.
    sub->GetPopupBar()->GetControls()->Remove(b);
    EXPECT_EQ(w.context.icons.count(id), 0u);
    EXPECT_FALSE(NorvUtil::ControlIds().pool.IsAllocated(id));
}

TEST(StandardRibbon, PluginHelpNeedsTheHelpMenu) {
    // The third argument, false, gives a window whose ribbon has no help menu.
    window w(1280, 300, false);
    EXPECT_EQ(error_of([&] { w.ribbon->AddPluginHelpEntry(u"М", u"t", nullptr); }),
              "Нет меню справки");
    // A help control that is not a pop-up.
    w.ribbon->AddTabRowControl(std::make_unique<CXTPControlButton>(), 57670);
    // The id 57670 is now found, but on a plain button with no menu to add to, so the error is the
    // same as with no control at all.
    EXPECT_EQ(error_of([&] { w.ribbon->AddPluginHelpEntry(u"М", u"t", nullptr); }),
              "Нет меню справки");
}

}  // namespace
