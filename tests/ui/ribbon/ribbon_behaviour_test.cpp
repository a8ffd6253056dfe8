// The standard ribbon under a user's hands: tooltips after the hover delay
// on the virtual clock, the tooltips helper of other windows, keyboard
// navigation, reduction by width, and its state kept in the registry across
// two processes.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "platform/toolkit/bar_state.h"
#include "tests/support/saved_environment.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/ribbon/ribbon_fixture.h"
#include "ui/ribbon/ribbon_tooltips_helper.h"
#include "util/utf8.h"

// run_child passes this to posix_spawn, so the variables it sets just before the call reach the
// child.
extern char** environ;

using namespace ribbon_test;

namespace {

// Time stands still in a test that holds this, except for its own calls to advance. Declare it
// before the window, so that the ribbon is built and torn down under the stopped clock. The
// destructor turns auto-advance back on and leaves the clock virtual.
struct clock_scope {
    clock_scope() {
        win32_clock::use_virtual(true);
        win32_clock::set_auto_advance(false);
    }
    ~clock_scope() { win32_clock::set_auto_advance(true); }
};

TEST(RibbonTooltips, ACommandShowsItsCaptionShortcutAndDescriptionAfterTheDelay) {
    clock_scope clock;
    window w;
    w.click(centre(w.tab(u"Norv.ToolsTab")->GetRect()));
    TestCommand* overview = w.context.by_tag[u"Norv.MapCommandButtonOverview"];
    // The control is found through the command: the container gives the id under which it holds
    // this command object, and the ribbon's controls bear the same id.
    CXTPControl* c = w.group(u"Norv.ToolsTab", u"Norv.Tools.Map")
                         ->GetControls()
                         ->FindControl(w.context.container->FindId(unknown(overview)));
    ASSERT_TRUE(c && c->IsLaidOut());
    POINT p = centre(c->GetRect());
    win32_input::mouse_move(w.site, p.x, p.y);
    w.pump();
    CXTPToolTipContext* tips = w.bars->GetToolTipContext();
    // The two steps straddle the delay: 50 ms short of it nothing may show, and the next 100 ms
    // end 50 ms past it.
    win32_clock::advance(CXTPToolTipContext::kInitialDelay - 50);
    w.pump();
    EXPECT_FALSE(tips->IsVisible());
    win32_clock::advance(100);
    w.pump();
    ASSERT_TRUE(tips->IsVisible());
    // The title is the caption with the shortcut's name. The fixture gives this command the
    // accelerator 0x10071, whose low byte 0x71 is VK_F2.
    EXPECT_EQ(tips->GetCurrentTool().title, u"Миникарта (F2)");
    EXPECT_EQ(tips->GetCurrentTool().text, u"Обзорная карта города в правом нижнем углу карты.");
    win32_input::mouse_move(w.site, 1000, 250);
    w.pump();
    EXPECT_FALSE(tips->IsVisible());
}

// A window of the program that reports its own tools.
struct tool_window : RibbonToolTipsHelper::IToolTipsHandler {
    std::optional<RibbonToolTipsHelper::ToolInfo> tool;
    // A point outside the rectangle counts as no tool. PtInRect leaves out the right and bottom
    // edges, so for {100, 300, 200, 340} the point (199, 339) hits and (200, 340) does not.
    std::optional<RibbonToolTipsHelper::ToolInfo> GetToolInfo(POINT p) override {
        if (tool && PtInRect(&tool->rect, p)) return tool;
        return std::nullopt;
    }
};

TEST(RibbonTooltips, TheHelperShowsToolsThatAWindowReports) {
    clock_scope clock;
    // Taller than the default 300 pixels, because the reported tool lies at y 300 to 340.
    window w(1280, 500);
    tool_window handler;
    RibbonToolTipsHelper helper(&w.context, w.site, &handler);
    ASSERT_NE(helper.GetSafeHwnd(), nullptr);
    EXPECT_FALSE(IsWindowVisible(helper.GetSafeHwnd()));
    EXPECT_EQ(GetParent(helper.GetSafeHwnd()), w.site);
    RECT hr;
    GetWindowRect(helper.GetSafeHwnd(), &hr);
    EXPECT_EQ(hr.right - hr.left, 2000);
    CXTPToolTipContext* tips = w.bars->GetToolTipContext();
    struct tip_case {
        std::u16string title, text;
        std::u16string shown_title, shown_text;
    };
    // A title that differs from the text is shown; a title equal to the text is dropped, so the
    // same words do not appear twice; an empty title stays empty.
    for (const tip_case& c : {tip_case{u"Масштабная линейка", u"Выбор масштаба карты.",
                                       u"Масштабная линейка", u"Выбор масштаба карты."},
                              tip_case{u"Остановка", u"Остановка", u"", u"Остановка"},
                              tip_case{u"", u"Только текст", u"", u"Только текст"}}) {
        // ToolInfo takes the text before the title, the reverse of tip_case. The 7 is the tool's
        // id, which OnToolHitTest hands back below.
        handler.tool =
            RibbonToolTipsHelper::ToolInfo{c.text, c.title, 7, nullptr, RECT{100, 300, 200, 340}};
        XTPToolInfo info;
        EXPECT_EQ(helper.OnToolHitTest(POINT{150, 320}, &info), 7);
        EXPECT_EQ(info.title, c.shown_title);
        EXPECT_EQ(info.text, c.shown_text);
        // Each pass must wait out the delay from its own mouse move, so whatever the pass before
        // left in the shared tooltip context is cancelled first.
        tips->CancelToolTips();
        helper.RelayEvent(WM_MOUSEMOVE, 0, MAKELPARAM(150, 320));
        win32_clock::advance(CXTPToolTipContext::kInitialDelay + 10);
        w.pump();
        ASSERT_TRUE(tips->IsVisible()) << unicore::to_utf8(c.text);
        EXPECT_EQ(tips->GetToolWindow(), helper.GetSafeHwnd());
        // Leaving the tool (none under the point) takes the tip away.
        helper.RelayEvent(WM_MOUSEMOVE, 0, MAKELPARAM(10, 450));
        EXPECT_FALSE(tips->IsVisible());
    }
    // Without a tool the result is -1, and the null info is accepted here.
    EXPECT_EQ(helper.OnToolHitTest(POINT{10, 10}, nullptr), -1);
}

TEST(RibbonKeyboard, F10ArrowsAndEnterRunACommand) {
    window w;
    w.key(VK_F10);
    ASSERT_TRUE(w.ribbon->IsTrackingMode());
    w.key(VK_RIGHT);
    EXPECT_EQ(w.ribbon->GetSelectedTab(), w.tab(u"Norv.ToolsTab"));
    w.key(VK_RIGHT);
    EXPECT_EQ(w.ribbon->GetSelectedTab(), w.tab(u"Norv.LayersTab"));
    // The hidden preview tab is skipped: round to the search tab.
    w.key(VK_RIGHT);
    EXPECT_EQ(w.ribbon->GetSelectedTab(), w.tab(u"Norv.SearchTab"));
    // The first step goes from the search tab backwards round to the layers tab, again past the
    // hidden preview; the second reaches the tools tab.
    w.key(VK_LEFT);
    w.key(VK_LEFT);
    EXPECT_EQ(w.ribbon->GetSelectedTab(), w.tab(u"Norv.ToolsTab"));
    w.key(VK_DOWN);
    TestCommand* rect = w.context.by_tag[u"Norv.MapCommandButtonZoomRect"];
    // Down enters the tab at its first control. That is the command with code 1000Map:0200,
    // although the fixture hands it out third, after 0300 and 0400.
    EXPECT_EQ(w.ribbon->GetSelected()->GetID(), w.context.container->FindId(unknown(rect)));
    w.key(VK_RETURN);
    // Enter goes through the window's execute_handler to the action container, which calls
    // OnCommand and so raises the count.
    EXPECT_EQ(rect->runs, 1);
    EXPECT_FALSE(w.ribbon->IsTrackingMode());
    // Escape leaves tracking without running anything.
    w.key(VK_F10);
    w.key(VK_DOWN);
    w.key(VK_ESCAPE);
    EXPECT_FALSE(w.ribbon->IsTrackingMode());
    EXPECT_EQ(rect->runs, 1);
}

TEST(RibbonReduction, GroupsReduceAsTheWindowNarrows) {
    struct width_case {
        int width;
        bool all_full;
    };
    // The first element names its type so that the list's element type can be deduced; the others
    // are then converted to it.
    for (width_case c : {width_case{1920, true}, {1280, true}, {800, false}, {400, false}}) {
        window w(c.width, 300);
        w.click(centre(w.tab(u"Norv.ToolsTab")->GetRect()));
        // Gathered over both tabs: one reduced group on either of them makes it false, as is
        // expected at 800 and 400 pixels.
        bool full = true;
        for (NorvRibbonGroup* g : w.tab(u"Norv.ToolsTab")->GetGroups())
            full &= g->GetReductionLevel() == 0;
        w.click(centre(w.tab(u"Norv.SearchTab")->GetRect()));
        for (NorvRibbonGroup* g : w.tab(u"Norv.SearchTab")->GetGroups())
            full &= g->GetReductionLevel() == 0;
        EXPECT_EQ(full, c.all_full) << c.width;
        // What is shown fits, or everything is collapsed.
        bool all_collapsed = true;
        for (NorvRibbonGroup* g : w.tab(u"Norv.SearchTab")->GetGroups())
            all_collapsed &= g->IsReduced();
        if (!all_collapsed) {
            // The search tab was clicked last, so this is the width of its groups. When all of
            // them are collapsed there is nothing left to shrink, and the width is not checked.
            EXPECT_LE(w.ribbon->GetGroupsWidth(), c.width) << c.width;
        }
    }
    // At 400 pixels the search groups (laid out by position records)
    // collapse into their buttons, which open a copy.
    window w(400, 300);
    NorvRibbonGroup* main = w.group(u"Norv.SearchTab", u"Norv.Search.Main");
    ASSERT_TRUE(main->IsReduced());
    w.click(centre(main->GetControlGroupPopup()->GetRect()));
    auto* bar = dynamic_cast<CXTPRibbonGroupPopupBar*>(w.bars->GetTopPopup());
    ASSERT_NE(bar, nullptr);
    // The popup shows a group object of its own. It must be of the positioning kind and have
    // cells, or the fields would have no places in it.
    auto* copy = dynamic_cast<NorvRibbonGroupInfoPositioning*>(bar->GetGroup());
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->GetCells().empty());
    for (const auto& cell : copy->GetCells())
        EXPECT_TRUE(copy->GetControls()->FindControl(cell.id)->IsLaidOut());
}

TEST(RibbonLifetime, AGroupGoneUnderItsQuickAccessButtonIsNotTouched) {
    window w;
    NorvRibbonGroup* g = w.tab(u"Norv.LayersTab")->CreateGroup(u"Плагин", u"Test.Plugin", u"0020");
    g->AddControl(unknown(w.context.add(u"1:1", u"Test.Cmd", u"Команда")));
    CXTPControl* qa = w.ribbon->AddToQuickAccess(g->GetControlGroupPopup());
    ASSERT_NE(qa, nullptr);
    // The new button has a rectangle to click only after layout, which the pump brings about.
    w.pump();
    w.click(centre(qa->GetRect()));
    ASSERT_TRUE(w.bars->IsPopupOpen());
    // The group goes while its popup is open, so the popup has to close within this call; no
    // messages are pumped before the check. From here on g must not be used.
    w.tab(u"Norv.LayersTab")->RemoveGroup(g);
    EXPECT_FALSE(w.bars->IsPopupOpen());
    // The button stays on the row and opens nothing now.
    w.click(centre(qa->GetRect()));
    EXPECT_FALSE(w.bars->IsPopupOpen());
    EXPECT_EQ(static_cast<CXTPControlRibbonGroupPopup*>(qa)->GetRibbonGroup(), nullptr);
}

// ---- the state across processes ----------------------------------------------------

constexpr const char* kChildEnv = "NORV_RIBBON_STATE_CHILD_OUT";

// The second process: a new window with the standard ribbon, which loads the
// state the first one saved, and reports what it found.
int child_main(const char* out) {
    // The constructor calls private_registry, which takes the parent's folder from
    // NORV_RIBBON_TEST_REGISTRY, so the ribbon built here reads the parent's saved state.
    window w;
    std::ofstream f(out);
    std::string toolbar;
    const CXTPRibbonQuickAccessControls* qa = w.ribbon->GetQuickAccessControls();
    for (int i = 0; i < qa->GetCount(); ++i)
        toolbar += (i ? "|" : "") + unicore::to_utf8(qa->GetAt(i)->GetCaption());
    // One line of four words parted by spaces, such as "minimized below none
    // Печать|Уменьшить|Миникарта". The parent reads it word by word, so captions on the toolbar
    // must hold no spaces.
    f << (w.ribbon->IsRibbonMinimized() ? "minimized" : "normal") << " "
      << (w.ribbon->IsQuickAccessBelowRibbon() ? "below" : "above") << " "
      << (w.ribbon->GetSelectedTab() ? "selected" : "none") << " " << toolbar << "\n";
    return f ? 0 : 1;
}

// Initialised before main, so a process started with the variable set reports and exits without
// running a test. In an ordinary run the variable is absent and this is just 0.
const int child_run = [] {
    if (const char* out = std::getenv(kChildEnv)) std::exit(child_main(out));
    return 0;
}();

std::string run_child(const std::string& dir) {
    std::string out = dir + "/child.txt";
    std::string exe = "/proc/self/exe";
    // argv wants writable, null-terminated strings, so the path is copied into a buffer and its
    // end added by hand.
    std::vector<char> path(exe.begin(), exe.end());
    path.push_back(0);
    char* argv[] = {path.data(), nullptr};
    setenv(kChildEnv, out.c_str(), 1);
    setenv("NORV_RIBBON_TEST_REGISTRY", dir.c_str(), 1);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ);
    // The child has its own copy of the environment by now. Left set, kChildEnv would pass to any
    // process started later.
    unsetenv(kChildEnv);
    unsetenv("NORV_RIBBON_TEST_REGISTRY");
    if (spawned != 0) return "spawn failed";
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
    std::ifstream in(out);
    std::string a, b, c, d;
    in >> a >> b >> c >> d;
    return a + " " + b + " " + c + " " + d;
}

TEST(RibbonState, SavedByOneProcessAndLoadedByTheNext) {
    // Called before the folder is changed: it sets NORV_REGISTRY_DIR once per process, and if the
    // window below made the first call, it would replace the path set here.
    private_registry();
    norv_test::saved_environment saved({"NORV_REGISTRY_DIR"});
    norv_test::temp_dir dir;
    setenv("NORV_REGISTRY_DIR", dir.path().c_str(), 1);
    {
        window w;
        EXPECT_FALSE(w.ribbon->IsRibbonMinimized());
        w.ribbon->SetRibbonMinimized(true);
        w.ribbon->ShowQuickAccessBelowRibbon(true);
        NorvRibbonGroup* map = w.group(u"Norv.ToolsTab", u"Norv.Tools.Map");
        TestCommand* zoom_out = w.context.by_tag[u"Norv.MapCommandButtonZoomOut"];
        ASSERT_NE(
            w.ribbon->AddToQuickAccess(
                map->GetControls()->FindControl(w.context.container->FindId(unknown(zoom_out))), 1),
            nullptr);
        w.ribbon->SaveLoadState(false);
    }
    // The other process finds the choice by the commands' tags, not by
    // their ids.
    EXPECT_EQ(run_child(dir.path()), "minimized below none Печать|Уменьшить|Миникарта");
    // Values that do not name a state are not taken.
    {
        // The block closes the key before the second child reads it. Only these two numbers are
        // replaced, so the toolbar keeps its three items while the ribbon falls back to normal and
        // above, with a tab selected again.
        auto key = CXTPBarState::OpenForWrite(NorvMainRibbonBar::kStateKey);
        ASSERT_TRUE(key);
        key->WriteNumber(u"Minimized", 2);
        key->WriteNumber(u"QuickAccessBelow", 0xFFFFFFFF);
    }
    EXPECT_EQ(run_child(dir.path()), "normal above selected Печать|Уменьшить|Миникарта");
}

}  // namespace
