// The quick-access toolbar of the main ribbon: the saved choice restored at
// its saved places while the ribbon is built, the program's admission rules,
// and the choice saved again when the window goes.
#include <gtest/gtest.h>

#include "platform/registry/winreg.h"
#include "platform/win32/menu.h"
#include "tests/ui/ribbon/ribbon_fixture.h"
#include "ui/menus/quick_access.h"

using namespace ribbon_test;

namespace {

void clear_saved_state() {
    private_registry();
    RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Velloran\\Norv\\Common\\ribbon_bar");
}

std::vector<std::u16string> toolbar(const window& w) {
    std::vector<std::u16string> out;
    const CXTPRibbonQuickAccessControls* qa = w.ribbon->GetQuickAccessControls();
    for (int i = 0; i < qa->GetCount(); ++i) out.push_back(qa->GetAt(i)->GetCaption());
    return out;
}

CXTPControl* control_of(window& w, const char16_t* group_tag, const char16_t* command_tag) {
    NorvRibbonGroup* g = w.group(u"Norv.ToolsTab", group_tag);
    return g->GetControls()->FindControl(
        w.context.container->FindId(unknown(w.context.by_tag[command_tag])));
}

TEST(QuickAccessRibbon, FirstStartShowsThePrintMenuAndTheOverview) {
    clear_saved_state();
    window w;
    EXPECT_EQ(toolbar(w), (std::vector<std::u16string>{u"Печать", u"Миникарта"}));
    // Copies that run the same commands.
    CXTPControl* print = w.ribbon->GetQuickAccessControls()->GetAt(0);
    EXPECT_EQ(print->GetID(), w.ribbon->GetPrintMenuControl()->GetID());
    w.pump();
    ASSERT_TRUE(print->IsLaidOut());
    w.click(centre(print->GetRect()));
    EXPECT_EQ(w.context.by_tag[u"Norv.PrintMenu"]->runs, 1);
}

TEST(QuickAccessRibbon, TheChoiceComesBackInItsOrderWhateverOrderTheControlsCome) {
    clear_saved_state();
    {
        window w;
        // Zoom out goes between the print menu and the overview; the group
        // of the search tab goes last.
        CXTPControl* zoom = control_of(w, u"Norv.Tools.Map", u"Norv.MapCommandButtonZoomOut");
        ASSERT_NE(w.ribbon->AddToQuickAccess(zoom, 1), nullptr);
        CXTPControl* group =
            w.group(u"Norv.SearchTab", u"Norv.Search.Route")->GetControlGroupPopup();
        ASSERT_NE(w.ribbon->AddToQuickAccess(group), nullptr);
        EXPECT_EQ(toolbar(w), (std::vector<std::u16string>{u"Печать", u"Уменьшить", u"Миникарта",
                                                           u"Как проехать?"}));
        w.ribbon->SaveLoadState(false);
        EXPECT_EQ(w.ribbon->GetQuickAccessControls()->GetCount(),
                  0);  // emptied for the toolkit's state
    }
    window w;
    EXPECT_EQ(toolbar(w), (std::vector<std::u16string>{u"Печать", u"Уменьшить", u"Миникарта",
                                                       u"Как проехать?"}));
    auto* group =
        dynamic_cast<CXTPControlRibbonGroupPopup*>(w.ribbon->GetQuickAccessControls()->GetAt(3));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetRibbonGroup(), w.group(u"Norv.SearchTab", u"Norv.Search.Route"));
}

TEST(QuickAccessRibbon, APluginCommandTakesItsSavedPlaceWhenItComes) {
    clear_saved_state();
    {
        window w;
        NorvRibbonGroup* g =
            w.tab(u"Norv.ToolsTab")->CreateGroup(u"Плагин", u"Plugin.Group", u"0030");
        CXTPControl* c =
            g->AddControl(unknown(w.context.add(u"1:1", u"Plugin.Command", u"Плагин")));
        ASSERT_NE(w.ribbon->AddToQuickAccess(c, 0), nullptr);
        EXPECT_EQ(toolbar(w), (std::vector<std::u16string>{u"Плагин", u"Печать", u"Миникарта"}));
        w.ribbon->SaveLoadState(false);
    }
    window w;
    EXPECT_EQ(toolbar(w), (std::vector<std::u16string>{u"Печать", u"Миникарта"}));
    // The plug-in adds its command later: it goes before the items saved after it.
    NorvRibbonGroup* g = w.tab(u"Norv.ToolsTab")->CreateGroup(u"Плагин", u"Plugin.Group", u"0030");
    g->AddControl(unknown(w.context.add(u"1:1", u"Plugin.Command", u"Плагин")));
    EXPECT_EQ(toolbar(w), (std::vector<std::u16string>{u"Плагин", u"Печать", u"Миникарта"}));
}

TEST(QuickAccessRibbon, ItemsThatNeverCameAreNotSavedAgain) {
    clear_saved_state();
    {
        window w;
        NorvRibbonGroup* g =
            w.tab(u"Norv.ToolsTab")->CreateGroup(u"Плагин", u"Plugin.Group", u"0030");
        w.ribbon->AddToQuickAccess(
            g->AddControl(unknown(w.context.add(u"1:1", u"Plugin.Command", u"Плагин"))));
        w.ribbon->SaveLoadState(false);
    }
    {
        window w;
        w.ribbon->SaveLoadState(false);
    }  // the plug-in is not there this time
    window w;
    NorvRibbonGroup* g = w.tab(u"Norv.ToolsTab")->CreateGroup(u"Плагин", u"Plugin.Group", u"0030");
    g->AddControl(unknown(w.context.add(u"1:1", u"Plugin.Command", u"Плагин")));
    EXPECT_EQ(toolbar(w), (std::vector<std::u16string>{u"Печать", u"Миникарта"}));
}

// A command that may refuse the toolbar.
class Picky : public TestCommand, public NorvCore::ICommandQuickAccessOptions {
public:
    Picky() : TestCommand(u"1:5", u"Test.Picky", u"Разборчивая") {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return TestCommand::QueryInterface(iid, out);
    }
    ULONG AddRef() override { return TestCommand::AddRef(); }
    ULONG Release() override { return TestCommand::Release(); }
    HRESULT IsQuickAccessEnabled(VARIANT_BOOL* out) override {
        *out = allowed ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    bool allowed = false;

protected:
    void* FindInterface(REFIID iid) override {
        if (iid == NorvCore::ICommandQuickAccessOptions::iid)
            return static_cast<NorvCore::ICommandQuickAccessOptions*>(this);
        return TestCommand::FindInterface(iid);
    }
};

TEST(QuickAccessRibbon, TheProgramsRulesOfAdmission) {
    clear_saved_state();
    window w;
    NorvRibbonGroup* g = w.tab(u"Norv.ToolsTab")->CreateGroup(u"Тест", u"Test.Group", u"0030");
    auto* picky = NorvUtil::MakeCommand<Picky>();
    _com_ptr_t<IUnknown> hold(static_cast<NorvCore::ICommandAction*>(picky), false);
    CXTPControl* c = g->AddControl(hold);
    EXPECT_FALSE(w.ribbon->IsAllowQuickAccessControl(c));
    EXPECT_EQ(w.ribbon->AddToQuickAccess(c), nullptr);
    picky->allowed = true;
    EXPECT_NE(w.ribbon->AddToQuickAccess(c), nullptr);
    // Its item is on the toolbar now: a second copy is refused.
    EXPECT_EQ(w.ribbon->AddToQuickAccess(c), nullptr);
    // A toolkit button without a command: only the radius-search button.
    CXTPControl* plain =
        g->GetControls()->Add(XTPControlType::xtpControlButton, 32801, u"Без команды");
    EXPECT_EQ(w.ribbon->AddToQuickAccess(plain), nullptr);
    CXTPControl* radius =
        g->GetControls()->Add(XTPControlType::xtpControlButton, 32800, u"Поиск в радиусе");
    EXPECT_NE(w.ribbon->AddToQuickAccess(radius), nullptr);
    // Groups may go there; fields may not (the toolkit's own test).
    EXPECT_NE(w.ribbon->AddToQuickAccess(g->GetControlGroupPopup()), nullptr);
    CXTPControl* edit = g->GetControls()->Add(XTPControlType::xtpControlEdit, 32802, u"Поле");
    EXPECT_EQ(w.ribbon->AddToQuickAccess(edit), nullptr);
}

// The quick-access menus: what they offer, as the program adjusts them, and
// what their entries do.
struct menu_probe {
    std::vector<UINT> ids;
    std::map<UINT, UINT> states;
    // The menu's lines: an item's id, 0 for a separator.
    std::vector<UINT> lines;
    UINT choose = 0;
    int shown = 0;
    void attach(window& w) {
        w.bars->track_menu = [this](HMENU menu, POINT) -> UINT {
            ++shown;
            ids.clear();
            states.clear();
            lines.clear();
            for (int i = 0; i < GetMenuItemCount(menu); ++i) {
                bool separator =
                    (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR) != 0;
                lines.push_back(separator ? 0 : GetMenuItemID(menu, i));
                UINT id = GetMenuItemID(menu, i);
                if (id == 0 || id == 0xFFFFFFFF) continue;
                ids.push_back(id);
                states[id] = GetMenuState(menu, id, MF_BYCOMMAND);
            }
            return choose;
        };
    }
    bool has(UINT id) const { return std::find(ids.begin(), ids.end(), id) != ids.end(); }
    bool grayed(UINT id) const { return (states.at(id) & MF_GRAYED) != 0; }
    // Separators only between items: none first, last or twice in a row.
    bool tidy() const {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == 0 && (i == 0 || i + 1 == lines.size() || lines[i - 1] == 0))
                return false;
        return true;
    }
};

void right_click(window& w, POINT p) {
    win32_input::mouse_move(w.site, p.x, p.y);
    win32_input::mouse_button(w.site, win32_input::button::right, true, p.x, p.y);
    win32_input::mouse_button(w.site, win32_input::button::right, false, p.x, p.y);
    w.pump();
}

TEST(QuickAccessRibbon, TheMenusAddAndRemoveCopiesPlaceTheRowAndMinimise) {
    clear_saved_state();
    window w;
    menu_probe menu;
    menu.attach(w);
    w.click(centre(w.tab(u"Norv.ToolsTab")->GetRect()));
    CXTPControl* zoom = control_of(w, u"Norv.Tools.Map", u"Norv.MapCommandButtonZoomIn");
    ASSERT_TRUE(zoom->IsLaidOut());
    // On a ribbon control: add; the program hides customising.
    menu.choose = CXTPRibbonBar::kAddToQuickAccess;
    right_click(w, centre(zoom->GetRect()));
    ASSERT_EQ(menu.shown, 1);
    EXPECT_TRUE(menu.has(CXTPRibbonBar::kAddToQuickAccess));
    EXPECT_FALSE(menu.grayed(CXTPRibbonBar::kAddToQuickAccess));
    EXPECT_FALSE(menu.has(CXTPRibbonBar::kCustomize));
    EXPECT_FALSE(menu.grayed(CXTPRibbonBar::kMinimize));
    EXPECT_EQ(toolbar(w), (std::vector<std::u16string>{u"Печать", u"Миникарта", u"Увеличить"}));
    // Its item is there now: adding is offered greyed.
    menu.choose = 0;
    right_click(w, centre(zoom->GetRect()));
    EXPECT_TRUE(menu.grayed(CXTPRibbonBar::kAddToQuickAccess));
    // On the copy: remove.
    w.pump();
    CXTPControl* copy = w.ribbon->GetQuickAccessControls()->GetAt(2);
    menu.choose = CXTPRibbonBar::kRemoveFromQuickAccess;
    right_click(w, centre(copy->GetRect()));
    EXPECT_TRUE(menu.has(CXTPRibbonBar::kRemoveFromQuickAccess));
    EXPECT_EQ(toolbar(w), (std::vector<std::u16string>{u"Печать", u"Миникарта"}));
    // Elsewhere: the row's menu, without the command list; the row goes
    // below the ribbon and comes back.
    RECT tabs = w.ribbon->GetTabRowRect();
    menu.choose = CXTPRibbonBar::kQuickAccessBelow;
    right_click(w, POINT{700, tabs.top + 5});
    EXPECT_EQ(menu.lines, (std::vector<UINT>{CXTPRibbonBar::kQuickAccessBelow, 0,
                                             CXTPRibbonBar::kMinimize}));
    EXPECT_FALSE(menu.has(CXTPRibbonBar::kCommandList));
    EXPECT_FALSE(menu.has(CXTPRibbonBar::kCustomize));
    EXPECT_TRUE(w.ribbon->IsQuickAccessBelowRibbon());
    menu.choose = CXTPRibbonBar::kQuickAccessAbove;
    right_click(w, POINT{700, w.ribbon->GetTabRowRect().top + 5});
    EXPECT_FALSE(w.ribbon->IsQuickAccessBelowRibbon());
    menu.choose = CXTPRibbonBar::kMinimize;
    right_click(w, POINT{700, w.ribbon->GetTabRowRect().top + 5});
    EXPECT_TRUE(w.ribbon->IsRibbonMinimized());
    // While the frame is compact the ribbon cannot be minimised from the menu.
    w.context.compact = true;
    menu.choose = 0;
    right_click(w, POINT{700, w.ribbon->GetTabRowRect().top + 5});
    EXPECT_TRUE(menu.grayed(CXTPRibbonBar::kMinimize));
}

// A right click on a group beside its controls (its caption) offers the
// whole group for the quick-access row, as the group's own menu should: the
// entry to add it first, the separators only between entries.  The copy on
// the row stands for the group; a second time adding is greyed.
TEST(QuickAccessRibbon, AGroupsCaptionMenuPutsTheGroupOnTheRow) {
    clear_saved_state();
    window w;
    menu_probe menu;
    menu.attach(w);
    w.click(centre(w.tab(u"Norv.ToolsTab")->GetRect()));
    w.pump();
    NorvRibbonGroup* g = w.group(u"Norv.ToolsTab", u"Norv.Tools.Map");
    const RECT& r = g->GetRect();
    const POINT caption{(r.left + r.right) / 2, r.bottom - 4};
    ASSERT_EQ(w.ribbon->HitTest(caption), nullptr) << "the point lies beside the controls";
    menu.choose = CXTPRibbonBar::kAddToQuickAccess;
    right_click(w, caption);
    ASSERT_EQ(menu.shown, 1);
    ASSERT_FALSE(menu.lines.empty());
    EXPECT_EQ(menu.lines.front(), UINT(CXTPRibbonBar::kAddToQuickAccess));
    EXPECT_FALSE(menu.grayed(CXTPRibbonBar::kAddToQuickAccess));
    EXPECT_TRUE(menu.tidy());
    EXPECT_FALSE(menu.has(CXTPRibbonBar::kCustomize));
    EXPECT_FALSE(menu.has(CXTPRibbonBar::kCommandList));
    EXPECT_EQ(toolbar(w), (std::vector<std::u16string>{u"Печать", u"Миникарта", g->GetCaption()}));
    // Its item is on the row now.
    menu.choose = 0;
    right_click(w, caption);
    EXPECT_TRUE(menu.grayed(CXTPRibbonBar::kAddToQuickAccess));
    // The row keeps it for the next window.
    w.ribbon->SaveLoadState(false);
    window again;
    EXPECT_EQ(toolbar(again),
              (std::vector<std::u16string>{u"Печать", u"Миникарта", g->GetCaption()}));
}

}  // namespace
