// The toolkit's ribbon on the headless window system: scripted clicks and
// keys, the virtual clock for tooltips and caret, group reduction by width,
// pop-ups and their lifetime, text editing with the clipboard, and the
// ribbon's settings in the registry.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/toolkit/bar_state.h"
#include "platform/toolkit/command_bars.h"
#include "platform/toolkit/edit_window.h"
#include "platform/toolkit/ribbon.h"
#include "platform/win32/clipboard.h"
#include "platform/win32/clock.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "tests/support/site_window.h"
#include "tests/support/temp_dir.h"

namespace {

// Command ids in the order the site window received them. The fixture constructor empties the
// list, so a second fixture in the same test also starts from nothing.
std::vector<int> commands;

LRESULT site_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    // The low word of wParam is the command id; the high word, which tells where the command came
    // from, is dropped.
    if (m == WM_COMMAND) {
        commands.push_back(LOWORD(static_cast<DWORD>(w)));
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

HWND make_site(int width, int height) {
    return norv_test::make_site_window(u"ToolkitTestSite", site_proc, width, height, u"site");
}

// Runs the message loop until things settle. Each round drains the queue and then does the idle
// work, which may itself cause new messages or a new layout, hence the repetition. It ends after a
// round without messages once the first bar has no layout pending, and after 20 rounds in any
// case, so a window that keeps posting cannot hang the test. Without bars, the first empty round
// ends it.
void pump(CXTPCommandBars* bars = nullptr) {
    for (int round = 0; round < 20; ++round) {
        MSG m;
        bool any = false;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            // The bars see a message before the window does. One they consume must not be
            // dispatched too, or a key meant for an open menu would also reach the focused window.
            if (bars && bars->PreTranslateMessage(m)) continue;
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        if (bars) bars->OnIdle();
        if (!any && (!bars || bars->GetCount() == 0 || !bars->GetAt(0)->IsLayoutPending())) break;
    }
}

POINT centre(const RECT& r) {
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// A frame with a ribbon of two tabs; the first holds three groups.
struct fixture {
    HWND site;
    std::unique_ptr<CXTPCommandBars> bars;
    // This and the pointers below do not own anything: the objects belong to the bars. After a
    // test removes a tab or group, the matching pointer must not be used again.
    CXTPRibbonBar* ribbon;
    CXTPRibbonTab* tab1;
    CXTPRibbonTab* tab2;
    CXTPRibbonGroup* g1;
    CXTPRibbonGroup* g2;
    CXTPRibbonGroup* g3;

    // The width decides how far the groups are reduced: at the default 1000 all are at full size,
    // at 200 they are collapsed.
    explicit fixture(int width = 1000) {
        // The clock is switched before any window or bar exists, so nothing in the fixture starts
        // out on real time.
        win32_clock::use_virtual(true);
        commands.clear();
        site = make_site(width, 400);
        bars = std::make_unique<CXTPCommandBars>(site);
        // A fixed font and size, because caption widths feed the layout and the reduction test
        // expects exact levels at given widths.
        bars->GetPaintManager()->SetFontFace(u"DejaVu Sans", 11);
        uint32_t ids[] = {101, 102, 103};
        bars->GetImageManager()->SetIcons(299, ids, 3);
        uint32_t big[] = {0, 101, 102};
        bars->GetImageManager()->SetIcons(396, big, 3);
        // The cast holds because the bar handed to Add is created as a CXTPRibbonBar in the same
        // expression.
        ribbon =
            static_cast<CXTPRibbonBar*>(bars->Add(std::make_unique<CXTPRibbonBar>(), u"MainBar"));
        tab1 = ribbon->AddTab(u"Поиск", 1);
        tab2 = ribbon->AddTab(u"Инструменты", 2);
        g1 = tab1->AddGroup(u"Основной поиск", 11);
        g1->GetControls()->Add(XTPControlType::xtpControlButton, 101, u"Найти организацию");
        g1->GetControls()->Add(XTPControlType::xtpControlButton, 102, u"Найти адрес");
        g2 = tab1->AddGroup(u"Печать", 12);
        // Ids 201 to 203; the captions are the same, so tests tell these buttons apart by id.
        for (int i = 0; i < 3; ++i)
            g2->GetControls()->Add(XTPControlType::xtpControlButton, 201 + i, u"Печать страницы");
        g3 = tab1->AddGroup(u"Справка", 13);
        auto* popup = static_cast<CXTPControlPopup*>(
            g3->GetControls()->Add(XTPControlType::xtpControlButtonPopup, 301, u"Справка"));
        // In a menu text "&" marks the access key and a tab separates the shortcut text. The empty
        // entry is a separator: it does not become a control but makes the following item begin a
        // group, so this menu has two controls.
        popup->GetPopupBar()->LoadMenu({{311, u"&Справка\tF1", {}, false, false},
                                        {},
                                        {312, u"О &программе", {}, false, false}});
        tab2->AddGroup(u"Карта", 21)
            ->GetControls()
            ->Add(XTPControlType::xtpControlButton, 401, u"Масштаб");
        // Controls have no usable rectangles until a layout has run, and the tests click at the
        // centres of those rectangles.
        bars->RecalcFrameLayout();
        pump(bars.get());
    }
    ~fixture() {
        // The bars were built on the site window, so they go first. The final pump is given no
        // bars because they no longer exist; it only clears messages left in the queue.
        bars.reset();
        DestroyWindow(site);
        pump();
    }
    // Takes site coordinates. The ribbon stands at the site's top left corner, so rectangles of
    // its controls can be used directly, while those in a pop-up need the pop-up's position added.
    void click(POINT p) {
        win32_input::mouse_move(site, p.x, p.y);
        win32_input::mouse_button(site, win32_input::button::left, true, p.x, p.y);
        win32_input::mouse_button(site, win32_input::button::left, false, p.x, p.y);
        pump(bars.get());
    }
    // A point of the ribbon's client area in site coordinates (the ribbon
    // stands at the top left of the site).
    void key(UINT vk) {
        win32_input::key(vk, true);
        win32_input::key(vk, false);
        pump(bars.get());
    }
    // A key that types text (the layout decides which).
    void type(UINT vk, const std::u16string& text) {
        // The text travels with the key press, so the key code and the typed character can differ,
        // as they do on a Russian layout.
        win32_input::key(vk, true, text);
        win32_input::key(vk, false);
        pump(bars.get());
    }
};

TEST(Ribbon, ClickOnAButtonSendsItsCommandOnce) {
    fixture f;
    CXTPControl* b = f.g1->GetControls()->FindControl(102);
    ASSERT_TRUE(b->IsLaidOut());
    f.click(centre(b->GetRect()));
    EXPECT_EQ(commands, std::vector<int>{102});
}

TEST(Ribbon, DisabledAndHiddenControlsDoNotRun) {
    fixture f;
    CXTPControl* b = f.g1->GetControls()->FindControl(101);
    // Kept from before the button is hidden, so that the hit test below can ask about the place
    // where it used to be.
    RECT r = b->GetRect();
    b->SetEnabled(false);
    f.click(centre(r));
    EXPECT_TRUE(commands.empty());
    b->SetEnabled(true);
    b->SetVisible(false);
    pump(f.bars.get());
    EXPECT_FALSE(b->IsLaidOut());
    EXPECT_EQ(f.ribbon->HitTest(centre(r)) == b, false);
    // The update handler decides the state on idle.
    b->SetVisible(true);
    // Runs during OnIdle, which pump calls, so button 102 becomes disabled without the test
    // touching it directly.
    f.bars->update_handler = [](CXTPControl& c) {
        if (c.GetID() == 102) c.SetEnabled(false);
    };
    pump(f.bars.get());
    EXPECT_FALSE(f.g1->GetControls()->FindControl(102)->IsEnabled());
    f.click(centre(f.g1->GetControls()->FindControl(102)->GetRect()));
    EXPECT_TRUE(commands.empty());
}

TEST(Ribbon, PressAndReleaseOutsideDoesNotRun) {
    fixture f;
    CXTPControl* b = f.g1->GetControls()->FindControl(101);
    POINT p = centre(b->GetRect());
    // Press and release are pumped separately here, unlike in click(), so that the pressed state
    // in between can be seen.
    win32_input::mouse_button(f.site, win32_input::button::left, true, p.x, p.y);
    pump(f.bars.get());
    EXPECT_TRUE(b->GetPressed());
    // The release happens well away from the button, which must drop its pressed state without
    // sending the command.
    win32_input::mouse_move(f.site, 900, 300);
    win32_input::mouse_button(f.site, win32_input::button::left, false, 900, 300);
    pump(f.bars.get());
    EXPECT_FALSE(b->GetPressed());
    EXPECT_TRUE(commands.empty());
}

TEST(Ribbon, TabsSwitchByClickAndHiddenTabsStepAside) {
    fixture f;
    EXPECT_EQ(f.ribbon->GetSelectedTab(), f.tab1);
    f.click(centre(f.tab2->GetRect()));
    EXPECT_EQ(f.ribbon->GetSelectedTab(), f.tab2);
    // Controls of a tab that is not selected are not laid out, so they cannot be hit.
    EXPECT_FALSE(f.g1->GetControls()->FindControl(101)->IsLaidOut());
    // Hiding the selected tab moves the selection to one that is still visible, and a hidden tab
    // cannot be selected afterwards.
    f.tab2->SetVisible(false);
    EXPECT_EQ(f.ribbon->GetSelectedTab(), f.tab1);
    EXPECT_FALSE(f.ribbon->SetCurSel(f.tab2));
}

TEST(Ribbon, GroupsReduceAsTheBarNarrows) {
    struct row {
        // Expected reduction levels, where 0 is full size and 3 is collapsed to a single button.
        // At 300 px g1 is at level 1 while g3 is already at 2, so reduction takes more from the
        // right-hand group.
        int width;
        int level_g1, level_g3;
    };
    // Full size at 1000 px; at 300 px the last groups collapse first.
    for (row r : {row{1000, 0, 0}, row{300, 1, 2}, row{200, 3, 3}, row{120, 3, 3}}) {
        fixture f(r.width);
        EXPECT_EQ(f.g3->GetReductionLevel(), r.level_g3) << r.width;
        EXPECT_EQ(f.g1->GetReductionLevel(), r.level_g1) << r.width;
        // The groups fit, or every group is collapsed.
        if (r.level_g1 < 3) {
            EXPECT_LE(f.g3->GetRect().right, r.width) << r.width;
        }
        // A reduced group takes its own controls out of the layout and shows one pop-up button in
        // their place.
        if (f.g3->IsReduced()) {
            EXPECT_FALSE(f.g3->GetControls()->FindControl(301)->IsLaidOut());
            EXPECT_TRUE(f.g3->GetControlGroupPopup()->IsLaidOut());
        }
    }
}

TEST(Ribbon, CollapsedGroupOpensACopyThatRunsTheCommand) {
    fixture f(200);
    ASSERT_TRUE(f.g2->IsReduced());
    f.click(centre(f.g2->GetControlGroupPopup()->GetRect()));
    CXTPPopupBar* popup = f.bars->GetTopPopup();
    ASSERT_NE(popup, nullptr);
    // The top pop-up could also be an ordinary menu, for which this cast gives null and the next
    // assertion stops the test.
    auto* gp = dynamic_cast<CXTPRibbonGroupPopupBar*>(popup);
    ASSERT_NE(gp, nullptr);
    EXPECT_EQ(gp->GetGroup()->GetCopiedFrom(), f.g2);
    // The pop-up holds a copy of the group, so button 202 has to be looked up there: the original
    // is not laid out while its group is collapsed.
    CXTPControl* copy = gp->GetGroup()->GetControls()->FindControl(202);
    ASSERT_TRUE(copy && copy->IsLaidOut());
    RECT wr;
    // The control's rectangle is relative to the pop-up window. With the window at (40, 90) and a
    // centre of (30, 12), the point to click is (70, 102).
    GetWindowRect(popup->GetSafeHwnd(), &wr);
    POINT p = centre(copy->GetRect());
    f.click(POINT{wr.left + p.x, wr.top + p.y});
    EXPECT_EQ(commands, std::vector<int>{202});
    EXPECT_FALSE(f.bars->IsPopupOpen());
}

TEST(Ribbon, DestroyingAGroupWhileItsPopupIsOpenClosesThePopup) {
    fixture f(200);
    ASSERT_TRUE(f.g2->IsReduced());
    f.click(centre(f.g2->GetControlGroupPopup()->GetRect()));
    ASSERT_TRUE(f.bars->IsPopupOpen());
    // Destroys the group, so f.g2 is invalid from here on. The pop-up must close within the call
    // itself, as no messages are pumped before the check.
    f.tab1->RemoveGroup(f.g2);
    EXPECT_FALSE(f.bars->IsPopupOpen());
    // Input where the pop-up was reaches nothing that is gone.
    f.click(POINT{200, 120});
    pump(f.bars.get());
    // The same with a whole tab and a menu of one of its controls.
    fixture g;
    f.click(centre(f.tab1->GetRect()));
    auto* help = static_cast<CXTPControlPopup*>(g.g3->GetControls()->FindControl(301));
    g.click(centre(help->GetRect()));
    ASSERT_TRUE(help->IsPopupOpen());
    // Takes the menu's button with it, so help must not be used after this line.
    g.ribbon->RemoveTab(g.tab1);
    EXPECT_FALSE(g.bars->IsPopupOpen());
    // Were the menu still active, Down would select its first item and Enter would run command
    // 311.
    g.key(VK_DOWN);
    g.key(VK_RETURN);
    EXPECT_TRUE(commands.empty());
}

TEST(Ribbon, MenuOfAPopupButtonByMouseAndKeyboard) {
    fixture f;
    auto* help = static_cast<CXTPControlPopup*>(f.g3->GetControls()->FindControl(301));
    f.click(centre(help->GetRect()));
    CXTPPopupBar* bar = f.bars->GetTopPopup();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetControls()->GetCount(), 2);
    EXPECT_EQ(bar->GetControls()->GetAt(0)->GetShortcutText(), u"F1");
    EXPECT_TRUE(bar->GetControls()->GetAt(1)->GetBeginGroup());
    // Down twice wraps to the first item; Enter runs it.
    f.key(VK_DOWN);
    f.key(VK_DOWN);
    f.key(VK_DOWN);
    EXPECT_EQ(bar->GetSelected(), bar->GetControls()->GetAt(0));
    f.key(VK_RETURN);
    EXPECT_EQ(commands, std::vector<int>{311});
    // Access keys are the typed characters, whatever the key: a letter that
    // is no item's key does nothing, the second item's key (typed in lower
    // case on a Russian layout) runs it.
    f.click(centre(help->GetRect()));
    ASSERT_TRUE(f.bars->IsPopupOpen());
    // The character "з" is not an access key here, so the menu stays open; "п" is the letter
    // marked in the second item and runs 312.
    f.type('P', u"з");
    EXPECT_TRUE(f.bars->IsPopupOpen());
    f.type('G', u"п");
    EXPECT_FALSE(f.bars->IsPopupOpen());
    EXPECT_EQ(commands, (std::vector<int>{311, 312}));
    f.click(centre(help->GetRect()));
    f.key(VK_ESCAPE);
    EXPECT_FALSE(f.bars->IsPopupOpen());
    // A click outside closes the menu without running anything.
    f.click(centre(help->GetRect()));
    f.click(POINT{900, 350});
    EXPECT_FALSE(f.bars->IsPopupOpen());
    EXPECT_EQ(commands, (std::vector<int>{311, 312}));
}

TEST(Ribbon, ALargeSplitButtonDropsDownFromItsLowerPartAndRunsFromItsUpperPart) {
    fixture f;
    auto* split = static_cast<CXTPControlPopup*>(
        f.g3->GetControls()->Add(XTPControlType::xtpControlSplitButtonPopup, 302, u"Слои"));
    split->SetStyle(XTPButtonStyle::xtpButtonIconAndCaptionBelow);
    split->GetPopupBar()->LoadMenu({{321, u"Открыть", {}, false, false}});
    // The button was added after the fixture's layout, so another layout is needed before it has a
    // rectangle.
    f.ribbon->DelayLayout();
    f.bars->RecalcFrameLayout();
    pump(f.bars.get());
    ASSERT_TRUE(split->IsLaidOut());
    // The arrow part is below the icon, as the button is drawn in a group.
    const RECT r = split->GetRect();
    // The place of the arrow part depends on where the button is shown, so the position is passed
    // in. The assertion makes sure the two parts lie one above the other, without which the second
    // click would prove nothing.
    const RECT arrow = split->GetSplitRect(XTPBarPosition::ribbon_group);
    ASSERT_GT(arrow.top, r.top);
    f.click(centre(arrow));
    EXPECT_TRUE(split->IsPopupOpen());
    EXPECT_TRUE(commands.empty());
    f.key(VK_ESCAPE);
    ASSERT_FALSE(f.bars->IsPopupOpen());
    // The upper part is the button.
    f.click(POINT{(r.left + r.right) / 2, r.top + 8});
    EXPECT_FALSE(f.bars->IsPopupOpen());
    EXPECT_EQ(commands, std::vector<int>{302});
}

TEST(Ribbon, TooltipAppearsAfterTheHoverDelayWithBoldTitleAndText) {
    fixture f;
    CXTPControl* b = f.g1->GetControls()->FindControl(101);
    b->SetTooltip(u"Поиск организаций");
    b->SetDescription(u"Поиск по названию организации");
    b->SetShortcutText(u"Ctrl+F");
    // Time now moves only through advance(), so pumping messages cannot use up the hover delay.
    win32_clock::set_auto_advance(false);
    POINT p = centre(b->GetRect());
    win32_input::mouse_move(f.site, p.x, p.y);
    pump(f.bars.get());
    CXTPToolTipContext* tips = f.bars->GetToolTipContext();
    EXPECT_FALSE(tips->IsVisible());
    // Stops 100 short of the delay, when nothing may show yet; the next step of 200 ends 100 past
    // it.
    win32_clock::advance(CXTPToolTipContext::kInitialDelay - 100);
    pump(f.bars.get());
    EXPECT_FALSE(tips->IsVisible());
    win32_clock::advance(200);
    pump(f.bars.get());
    EXPECT_TRUE(tips->IsVisible());
    // The title is the tooltip with the shortcut in brackets after it; the description becomes the
    // text below.
    EXPECT_EQ(tips->GetCurrentTool().title, u"Поиск организаций (Ctrl+F)");
    EXPECT_EQ(tips->GetCurrentTool().text, u"Поиск по названию организации");
    // Leaving the control takes it away.
    win32_input::mouse_move(f.site, 900, 350);
    pump(f.bars.get());
    EXPECT_FALSE(tips->IsVisible());
    // The clock setting outlives the fixture, and its constructor does not reset it, so later
    // tests would otherwise run on a clock that stands still.
    win32_clock::set_auto_advance(true);
}

TEST(Ribbon, KeyboardAccessWalksTabsAndControls) {
    fixture f;
    f.key(VK_F10);
    ASSERT_TRUE(f.ribbon->IsTrackingMode());
    // On the tab row, Left and Right change the selected tab. Down then enters its controls, where
    // Right moves from one button to the next.
    f.key(VK_RIGHT);
    EXPECT_EQ(f.ribbon->GetSelectedTab(), f.tab2);
    f.key(VK_LEFT);
    EXPECT_EQ(f.ribbon->GetSelectedTab(), f.tab1);
    f.key(VK_DOWN);
    EXPECT_EQ(f.ribbon->GetSelected(), f.g1->GetControls()->FindControl(101));
    f.key(VK_RIGHT);
    EXPECT_EQ(f.ribbon->GetSelected(), f.g1->GetControls()->FindControl(102));
    f.key(VK_RETURN);
    EXPECT_EQ(commands, std::vector<int>{102});
    EXPECT_FALSE(f.ribbon->IsTrackingMode());
    // Alt alone enters, Escape leaves.
    win32_input::key(VK_MENU, true);
    win32_input::key(VK_MENU, false);
    pump(f.bars.get());
    EXPECT_TRUE(f.ribbon->IsTrackingMode());
    f.key(VK_ESCAPE);
    EXPECT_FALSE(f.ribbon->IsTrackingMode());
}

TEST(Ribbon, MinimisedRibbonShowsGroupsOnlyAfterATabClick) {
    fixture f;
    // Measured before minimising, to have the full height for comparison with the window's height
    // afterwards.
    int full = f.ribbon->CalcSize(1000).cy;
    f.ribbon->SetRibbonMinimized(true);
    pump(f.bars.get());
    RECT wr;
    GetWindowRect(f.ribbon->GetSafeHwnd(), &wr);
    EXPECT_LT(wr.bottom - wr.top, full);
    EXPECT_FALSE(f.g1->GetControls()->FindControl(101)->IsLaidOut());
    f.click(centre(f.tab1->GetRect()));
    EXPECT_TRUE(f.ribbon->IsMinimizedPopupShown());
    CXTPControl* b = f.g1->GetControls()->FindControl(101);
    ASSERT_TRUE(b->IsLaidOut());
    // Running a command also puts the temporarily shown groups away again.
    f.click(centre(b->GetRect()));
    EXPECT_EQ(commands, std::vector<int>{101});
    EXPECT_FALSE(f.ribbon->IsMinimizedPopupShown());
}

TEST(Ribbon, StateGoesToTheRegistryAndComesBackChecked) {
    norv_test::temp_dir dir;
    // Set before the first fixture, so that the ribbon's settings are written to and read from the
    // temporary folder.
    setenv("NORV_REGISTRY_DIR", dir.path().c_str(), 1);
    {
        // Each step has a fixture in its own scope, so the minimised state in the next one can
        // come only from what was saved.
        fixture f;
        f.ribbon->SetRibbonMinimized(true);
        f.ribbon->SetCurSel(f.tab2);
        EXPECT_TRUE(f.bars->SaveBarState(u"Software\\Velloran\\Norv\\Common\\ribbon_bar"));
    }
    {
        fixture f;
        EXPECT_TRUE(f.bars->LoadBarState(u"Software\\Velloran\\Norv\\Common\\ribbon_bar"));
        EXPECT_TRUE(f.ribbon->IsRibbonMinimized());
    }
    // Values out of range are not taken.
    {
        auto key = CXTPBarState::OpenForWrite(u"Software\\Velloran\\Norv\\Common\\ribbon_bar");
        ASSERT_TRUE(key);
        // Minimized is a yes-or-no value and no tab has the number 0xFFFFFFFF. Loading still
        // succeeds, but both values are ignored and the ribbon keeps its initial state.
        key->WriteNumber(u"Minimized", 7);
        key->WriteNumber(u"SelectedTab", 0xFFFFFFFF);
    }
    {
        fixture f;
        EXPECT_TRUE(f.bars->LoadBarState(u"Software\\Velloran\\Norv\\Common\\ribbon_bar"));
        EXPECT_FALSE(f.ribbon->IsRibbonMinimized());
        EXPECT_EQ(f.ribbon->GetSelectedTab(), f.tab1);
    }
    unsetenv("NORV_REGISTRY_DIR");
}

TEST(Ribbon, QuickAccessCopiesRunTheSameCommand) {
    fixture f;
    CXTPControl* b = f.g1->GetControls()->FindControl(101);
    CXTPControl* copy = f.ribbon->AddToQuickAccess(b);
    ASSERT_NE(copy, nullptr);
    // A copy cannot be copied again: the call returns null.
    EXPECT_EQ(f.ribbon->AddToQuickAccess(copy), nullptr);
    pump(f.bars.get());
    ASSERT_TRUE(copy->IsLaidOut());
    f.click(centre(copy->GetRect()));
    EXPECT_EQ(commands, std::vector<int>{101});
    // A group on the quick-access row opens its copy.
    CXTPControl* gc = f.ribbon->AddToQuickAccess(f.g2->GetControlGroupPopup());
    ASSERT_NE(gc, nullptr);
    pump(f.bars.get());
    f.click(centre(gc->GetRect()));
    EXPECT_TRUE(f.bars->IsPopupOpen());
}

TEST(EditBox, TypingSelectionClipboardAndLimit) {
    fixture f;
    auto* edit = static_cast<CXTPControlEdit*>(
        f.g1->GetControls()->Add(XTPControlType::xtpControlEdit, 150, u"Название"));
    int changes = 0;
    edit->on_change = [&](CXTPControlEdit&) { ++changes; };
    pump(f.bars.get());
    ASSERT_TRUE(edit->IsLaidOut());
    f.click(centre(edit->GetEditRect()));
    // Fetched after the click, which gives the field the keyboard focus.
    CXTPEditWindow* w = edit->GetEditWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(GetFocus(), w->GetSafeHwnd());
    win32_input::type_text(u"Аптека 36,6");
    pump(f.bars.get());
    EXPECT_EQ(edit->GetEditText(), u"Аптека 36,6");
    // One change for each of the 11 typed characters.
    EXPECT_EQ(changes, 11);
    // Shift+Home selects, Ctrl+X cuts, End and Ctrl+V paste it back.
    win32_input::key(VK_SHIFT, true);
    f.key(VK_HOME);
    win32_input::key(VK_SHIFT, false);
    EXPECT_EQ(w->GetSelStart(), 0u);
    EXPECT_EQ(w->GetSelEnd(), 11u);
    win32_input::key(VK_CONTROL, true);
    f.key('X');
    win32_input::key(VK_CONTROL, false);
    pump(f.bars.get());
    EXPECT_EQ(edit->GetEditText(), u"");
    win32_input::type_text(u"№ ");
    win32_input::key(VK_CONTROL, true);
    f.key('V');
    win32_input::key(VK_CONTROL, false);
    pump(f.bars.get());
    EXPECT_EQ(edit->GetEditText(), u"№ Аптека 36,6");
    // Ctrl+Left steps a word, Backspace deletes before the caret.
    win32_input::key(VK_CONTROL, true);
    f.key(VK_LEFT);
    win32_input::key(VK_CONTROL, false);
    // The text has 13 characters. From its end, one word step lands before the final "6" at index
    // 12, because the comma ends a word. Backspace then deletes the comma at index 11.
    EXPECT_EQ(w->GetCaret(), 12u);
    f.key(VK_BACK);
    EXPECT_EQ(edit->GetEditText(), u"№ Аптека 366");
    // A huge clipboard text is cut at the first line and the limit.
    std::u16string big(100000, u'я');
    big += u"\nвторая строка";
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // Two bytes for each character, plus one more character for the terminator that ends clipboard
    // text.
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (big.size() + 1) * 2);
    std::copy_n(big.c_str(), big.size() + 1, static_cast<char16_t*>(GlobalLock(mem)));
    GlobalUnlock(mem);
    // The clipboard owns the memory from here on, so the test must not free it.
    SetClipboardData(CF_UNICODETEXT, mem);
    CloseClipboard();
    w->SelectAll();
    w->Paste();
    // 100000 characters come before the line break, so it is the limit that cuts the text.
    EXPECT_EQ(edit->GetEditText().size(), CXTPEditWindow::kDefaultLimit);
    EXPECT_EQ(edit->GetEditText().find(u'\n'), std::u16string::npos);
    // The caret blinks on the virtual clock.
    win32_clock::set_auto_advance(false);
    // Only the change is checked, because the caret may be in either phase at this moment.
    bool on = w->IsCaretShown();
    win32_clock::advance(CXTPEditWindow::kBlinkMs + 1);
    pump(f.bars.get());
    EXPECT_NE(w->IsCaretShown(), on);
    win32_clock::set_auto_advance(true);
}

TEST(ComboBox, ListChoosesAnEntry) {
    fixture f;
    auto* combo = static_cast<CXTPControlComboBox*>(
        f.g1->GetControls()->Add(XTPControlType::xtpControlComboBox, 160, u""));
    combo->AddString(u"Воронеж");
    combo->AddString(u"Липецк");
    int selected = -1;
    combo->on_select = [&](CXTPControlComboBox& c) { selected = c.GetCurSel(); };
    pump(f.bars.get());
    f.click(centre(combo->GetDropDownRect()));
    ASSERT_TRUE(combo->IsDroppedDown());
    // The first Down selects entry 0 and the second entry 1, which Enter then takes.
    f.key(VK_DOWN);
    f.key(VK_DOWN);
    f.key(VK_RETURN);
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(combo->GetEditText(), u"Липецк");
    // A choice from the list is reported through on_select alone and sends no WM_COMMAND to the
    // site.
    EXPECT_TRUE(commands.empty());
}

// A list opened under the field while typing goes on there (as the search
// fields' suggestions open): the first Escape closes the list and leaves
// the keyboard in the field, the next one leaves the field.
TEST(ComboBox, EscapeClosesTheListBeforeItLeavesTheField) {
    fixture f;
    auto* combo = static_cast<CXTPControlComboBox*>(
        f.g1->GetControls()->Add(XTPControlType::xtpControlComboBox, 160, u""));
    combo->AddString(u"Воронеж");
    combo->AddString(u"Липецк");
    pump(f.bars.get());
    combo->SetFocused(true);
    ASSERT_TRUE(combo->DropDown());
    // Focus is given again after the list has opened, to reach the state in which the user goes on
    // typing under an open list. The assertion on GetFocus below confirms it before Escape is
    // tried.
    combo->SetFocused(true);
    pump(f.bars.get());
    HWND field = combo->GetEditWindow()->GetSafeHwnd();
    ASSERT_EQ(GetFocus(), field);
    // Sent with its character, as a real Escape press would be, so the check covers both the key
    // and the text it produces.
    f.type(VK_ESCAPE, u"\x1b");
    EXPECT_FALSE(combo->IsDroppedDown());
    EXPECT_EQ(GetFocus(), field);
    f.type(VK_ESCAPE, u"\x1b");
    EXPECT_NE(GetFocus(), field);
}

}  // namespace
