// The print preview of a city window on the headless window system: the
// pages of what the window shows, scrolling a page at a time with the page
// label, the navigation buttons' states and the page parameters' pop-ups.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "api/commands.h"
#include "map/view/map_view.h"
#include "mapview/callouts/callout.h"
#include "platform/com/bstr_t.h"
#include "platform/toolkit/control.h"
#include "platform/toolkit/edit_window.h"
#include "platform/win32/clock.h"
#include "platform/win32/input.h"
#include "platform/win32/menu.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "platform/win32/window_constants.h"
#include "print/print_check_boxes.h"
#include "print/print_commands.h"
#include "print/print_flow.h"
#include "print/print_html.h"
#include "print/print_layout.h"
#include "print/print_preview.h"
#include "print/print_root.h"
#include "print/print_service.h"
#include "print/printer_settings.h"
#include "shell/city/base_view_first_pane.h"
#include "shell/city/base_view_frame.h"
#include "shell/city/city_window_context.h"
#include "shell/city/view_mode_switcher.h"
#include "tests/shell/citywindow/city_window_fixture.h"
#include "ui/menus/popup_menu.h"
#include "ui/menus/standard_buttons.h"
#include "ui/ribbon/norv_main_ribbon_bar.h"
#include "ui/ribbon/norv_ribbon_group.h"
#include "ui/ribbon/norv_ribbon_tab.h"
#include "util/resource_string.h"
#include "util/utf8.h"

namespace citywindow_test {
namespace {

using NorvPrint::NorvPrintPreview;
using NorvPrint::NorvPrintPreviewView;
using NorvPrint::PrinterSettings;

// The process's printer settings as a test found them, put back after it.
class settings_guard {
public:
    settings_guard() : mode_(PrinterSettings::Get().GetDeviceMode()), margins_(PrinterSettings::Get().GetMargins()) {}
    ~settings_guard() {
        PrinterSettings& s = PrinterSettings::Get();
        if (s.HasPrinter()) s.SetDeviceMode(mode_);
        s.SetMargins(margins_);
    }

private:
    platform_print::device_mode mode_;
    RECT margins_;
};

struct menu_item {
    std::u16string text;
    UINT id;
    bool checked;
};

class print_preview_fixture : public city_window_fixture {
protected:
    void enter() {
        ASSERT_TRUE(PrinterSettings::Get().EnsurePrinter());
        window_context()->GetViewModeSwitcher().SwitchTo(NorvShell::kViewModePrintPreview);
        pump();
    }
    NorvPrintPreview* preview() const { return frame()->GetFirstPane()->GetPrintPreview(); }
    NorvPrintPreviewView* page_view() const { return preview()->GetPreviewView(); }
    NorvPrint::PrintService* service() const { return window_context()->GetPrintService(); }

    // The commands of a ribbon group of the preview tab, by tag.
    _com_ptr_t<IUnknown> command(const std::u16string& group, const std::u16string& tag) {
        for (auto& c : window_context()->GetCommands(group)) {
            NorvCore::IControlAppearancePtr appearance(c.GetInterfacePtr());
            if (!appearance) continue;
            BSTR raw = nullptr;
            if (FAILED(appearance->get_Tag(&raw))) continue;
            if (std::u16string(_bstr_t(raw, false).view()) == tag) return c;
        }
        return nullptr;
    }
    // The items of a pop-up command's menu as the window would show them.
    std::vector<menu_item> items(IUnknown* popup_command) {
        std::vector<menu_item> out;
        NorvCore::ICommandPopupPtr popup(popup_command);
        if (!popup) return out;
        IUnknown* raw = nullptr;
        if (FAILED(popup->get_PopupControl(&raw)) || !raw) return out;
        _com_ptr_t<IUnknown> control(raw, false);
        NorvUtil::Private::IPopupMenuInternalPtr menu(control.GetInterfacePtr());
        HMENU h = nullptr;
        if (!menu || FAILED(menu->PrepareMenu(nullptr, &h)) || !h) return out;
        for (int i = 0; i < GetMenuItemCount(h); ++i) {
            char16_t text[256] = {};
            GetMenuStringW(h, UINT(i), text, 256, MF_BYPOSITION);
            UINT id = GetMenuItemID(h, i);
            bool checked = (GetMenuState(h, UINT(i), MF_BYPOSITION) & MF_CHECKED) != 0;
            if (id != 0 && id != 0xFFFFFFFF) out.push_back({text, id, checked});
        }
        DestroyMenu(h);
        return out;
    }
    void choose(const menu_item& item) {
        SendMessageW(frame_window(), WM_COMMAND, item.id, 0);
        pump();
    }
    static bool state(IUnknown* command, HRESULT (NorvCore::ICommandState::*get)(VARIANT_BOOL*)) {
        NorvCore::ICommandStatePtr s(command);
        VARIANT_BOOL v = VARIANT_FALSE;
        EXPECT_TRUE(s);
        if (s) {
            EXPECT_EQ(((*s).*get)(&v), S_OK);
        }
        return v != VARIANT_FALSE;
    }
    settings_guard guard_;
};

TEST(PreviewScroll, ThePageOfAThumbPositionAndTheMinimisedWindow) {
    struct row {
        int client_height, pages, track, page;
    } rows[] = {
        {500, 5, 0, 1},     {500, 5, 249, 1},  {500, 5, 250, 2},   {500, 5, 1000, 3},
        {500, 5, 1249, 3},  {500, 5, 1250, 4},  {500, 5, 2000, 5}, {500, 5, 99999, 5}, {500, 0, 700, 1},
        // A minimised window has no client height: no division by it.
        {0, 5, 1250, 1},    {0, 0, 0, 1},      {-3, 5, 10, 1},
    };
    for (const row& r : rows) {
        NorvPrint::PreviewScroll s;
        s.client_height = r.client_height;
        s.page_count = r.pages;
        EXPECT_EQ(s.PageOfTrack(r.track), r.page)
            << r.client_height << " " << r.pages << " " << r.track;
    }
    NorvPrint::PreviewScroll s;
    s.client_height = 400;
    s.page_count = 3;
    EXPECT_EQ(s.Extent(), 1200);
    EXPECT_EQ(s.MaxPosition(), 800);
    s.page_count = 0;
    EXPECT_EQ(s.Extent(), 400);  // one client height without pages
    EXPECT_EQ(s.MaxPosition(), 0);
}

TEST(PaperCaption, CentimetresWithTwoDecimals) {
    EXPECT_EQ(NorvPrint::PaperCaption(u"A4", 21000, 29700), u"A4 21.00 см x 29.70 см");
    EXPECT_EQ(NorvPrint::PaperCaption(u"Letter", 21590, 27940), u"Letter 21.59 см x 27.94 см");
}

TEST_F(print_preview_fixture, ThePreviewShowsTheWindowsPagesAndStartsAtPageOne) {
    open();
    enter();
    NorvPrintPreviewView* view = page_view();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->HasPage());
    EXPECT_EQ(view->GetCurrentPage(), 1);
    const int pages = view->GetPageCount();
    EXPECT_GE(pages, 1);
    EXPECT_EQ(pages, service()->GetDrawer().GetPageCount());
    // The sheet of the printer's paper, fitted whole into the window.
    SIZE sheet = view->GetSheetSize();
    ASSERT_GT(sheet.cx, 0);
    EXPECT_GT(sheet.cy, sheet.cx);  // portrait
    RECT page = view->GetPageRect();
    ASSERT_GT(page.right - page.left, 100);
    EXPECT_NEAR(double(page.bottom - page.top) / (page.right - page.left),
                double(sheet.cy) / sheet.cx, 0.01);
    // The tree was built from the window: its directory holds the start
    // list's cards.
    NorvPrint::PrintElementTree& tree = service()->GetTree();
    EXPECT_TRUE(tree.IsElementEnabled(tree.DirectoryIndex()));
    EXPECT_TRUE(tree.IsElementEnabled(tree.MapIndex()));
    EXPECT_FALSE(tree.IsElementEnabled(tree.CommentIndex()));  // no comment set
    // The page is drawn once into the bitmap cache and kept while it stays.
    UpdateWindow(view->GetSafeHwnd());
    const int rebuilds = view->GetCacheRebuilds();
    EXPECT_GE(rebuilds, 1);
    InvalidateRect(view->GetSafeHwnd(), nullptr, TRUE);
    UpdateWindow(view->GetSafeHwnd());
    EXPECT_EQ(view->GetCacheRebuilds(), rebuilds);
    // Leaving and entering again starts at page 1 with a new tree.
    NorvPrint::PrintElementPtr root = service()->GetDrawer().GetRoot();
    window_context()->GetViewModeSwitcher().SwitchTo(NorvShell::kViewModeStandard);
    pump();
    EXPECT_FALSE(view->HasPage());
    EXPECT_EQ(preview()->PageCount(), 0);
    enter();
    EXPECT_EQ(view->GetCurrentPage(), 1);
    EXPECT_NE(service()->GetDrawer().GetRoot(), root);
}

TEST_F(print_preview_fixture, ScrollingMovesAPageAtATimeAndTheLabelFollowsTheThumb) {
    open();
    // Landscape sheets with wide margins take the map and the cards apart.
    PrinterSettings::Get().EnsurePrinter();
    PrinterSettings::Get().SetOrientation(2);
    PrinterSettings::Get().SetMargins(PrinterSettings::kPresets[3].margins);
    enter();
    NorvPrintPreviewView* view = page_view();
    ASSERT_NE(view, nullptr);
    const int pages = view->GetPageCount();
    ASSERT_GE(pages, 2);
    const int h = view->GetScroll().client_height;
    ASSERT_GT(h, 0);
    EXPECT_EQ(view->GetScroll().Extent(), pages * h);
    // Line up on page 1 does nothing.
    SendMessageW(view->GetSafeHwnd(), WM_VSCROLL, NorvPrintPreviewView::kLineUp, 0);
    EXPECT_EQ(view->GetCurrentPage(), 1);
    EXPECT_EQ(view->GetScroll().position, 0);
    SendMessageW(view->GetSafeHwnd(), WM_VSCROLL, NorvPrintPreviewView::kLineDown, 0);
    EXPECT_EQ(view->GetCurrentPage(), 2);
    EXPECT_EQ(view->GetScroll().position, h);
    // The last page: line down does nothing.
    SendMessageW(view->GetSafeHwnd(), WM_VSCROLL, NorvPrintPreviewView::kBottom, 0);
    EXPECT_EQ(view->GetCurrentPage(), pages);
    SendMessageW(view->GetSafeHwnd(), WM_VSCROLL, NorvPrintPreviewView::kLineDown, 0);
    EXPECT_EQ(view->GetCurrentPage(), pages);
    EXPECT_EQ(view->GetScroll().position, view->GetScroll().MaxPosition());
    // Dragging the thumb to the middle of page 2 shows "Стр. 2 из N".
    SendMessageW(view->GetSafeHwnd(), WM_VSCROLL, NorvPrintPreviewView::kTop, 0);
    EXPECT_EQ(view->GetCurrentPage(), 1);
    const int track = h + h / 3;  // page 2 is nearest the top
    SendMessageW(view->GetSafeHwnd(), WM_VSCROLL,
                 MAKEWPARAM(NorvPrintPreviewView::kThumbTrack, WORD(track)), 0);
    EXPECT_EQ(view->GetCurrentPage(), 2);
    EXPECT_TRUE(view->IsPageLabelShown());
    std::u16string expected = u"Стр. 2 из " + unicore::from_utf8(std::to_string(pages));
    EXPECT_EQ(view->GetPageLabelText(), expected);
    RECT client;
    GetClientRect(view->GetSafeHwnd(), &client);
    EXPECT_LE(view->GetPageLabelRect().right, client.right - NorvPrintPreviewView::kLabelMargin + 10);
    SendMessageW(view->GetSafeHwnd(), WM_VSCROLL, NorvPrintPreviewView::kEndScroll, 0);
    EXPECT_FALSE(view->IsPageLabelShown());
    // The keyboard steps too.
    SendMessageW(view->GetSafeHwnd(), WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(view->GetCurrentPage(), 1);
    SendMessageW(view->GetSafeHwnd(), WM_KEYDOWN, VK_NEXT, 0);
    EXPECT_EQ(view->GetCurrentPage(), 2);
    // Resizing keeps the current page at the top of the scroll range.
    RECT r;
    GetWindowRect(frame_window(), &r);
    SetWindowPos(frame_window(), nullptr, 0, 0, r.right - r.left - 100, r.bottom - r.top - 100,
                 SWP_NOMOVE | SWP_NOZORDER);
    pump();
    EXPECT_EQ(view->GetCurrentPage(), 2);
    EXPECT_EQ(view->GetScroll().position, view->GetScroll().client_height);
    // Minimised (no client height) the thumb stands for page 1 without
    // dividing by zero.
    SetWindowPos(view->GetSafeHwnd(), nullptr, 0, 0, 300, 0, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(view->GetScroll().client_height, 0);
    SendMessageW(view->GetSafeHwnd(), WM_VSCROLL,
                 MAKEWPARAM(NorvPrintPreviewView::kThumbTrack, WORD(500)), 0);
    EXPECT_EQ(view->GetCurrentPage(), 1);
}

TEST_F(print_preview_fixture, NavigationButtonsFollowThePageAndElementsLeaveThePages) {
    open();
    PrinterSettings::Get().EnsurePrinter();
    PrinterSettings::Get().SetOrientation(2);
    PrinterSettings::Get().SetMargins(PrinterSettings::kPresets[3].margins);
    enter();
    _com_ptr_t<IUnknown> prev = command(u"Norv.PrintPreview.Navigate", u"Norv.PrintCommandButtonPrevPage");
    _com_ptr_t<IUnknown> next = command(u"Norv.PrintPreview.Navigate", u"Norv.PrintCommandButtonNextPage");
    ASSERT_TRUE(prev);
    ASSERT_TRUE(next);
    const int pages = preview()->PageCount();
    ASSERT_GE(pages, 2);
    EXPECT_FALSE(state(prev, &NorvCore::ICommandState::get_Enabled));
    EXPECT_TRUE(state(next, &NorvCore::ICommandState::get_Enabled));
    NorvCore::ICommandActionPtr(next.GetInterfacePtr())->OnCommand();
    EXPECT_EQ(preview()->CurrentPage(), 2);
    EXPECT_TRUE(state(prev, &NorvCore::ICommandState::get_Enabled));
    for (int i = 2; i < pages; ++i) NorvCore::ICommandActionPtr(next.GetInterfacePtr())->OnCommand();
    EXPECT_EQ(preview()->CurrentPage(), pages);
    EXPECT_FALSE(state(next, &NorvCore::ICommandState::get_Enabled));
    // The map and the directory switched off leave the pages: one page with
    // the header and the criteria line, and the preview goes back to it.
    NorvPrint::PrintElementTree& tree = service()->GetTree();
    tree.SetElementEnabled(tree.MapIndex(), false, &service()->GetDrawer());
    tree.SetElementEnabled(tree.CalloutsIndex(), false, &service()->GetDrawer());
    tree.SetElementEnabled(tree.DirectoryIndex(), false, &service()->GetDrawer());
    page_view()->Refresh();
    EXPECT_EQ(preview()->PageCount(), 1);
    EXPECT_EQ(preview()->CurrentPage(), 1);
    EXPECT_FALSE(state(next, &NorvCore::ICommandState::get_Enabled));
}

TEST_F(print_preview_fixture, ThePageParametersPopupsShowAndChangeTheSettings) {
    open();
    PrinterSettings& settings = PrinterSettings::Get();
    settings.EnsurePrinter();
    settings.SetOrientation(1);
    settings.SetMargins(PrinterSettings::kDefaultMargins);
    enter();
    const std::u16string group = u"Norv.PrintPreview.PageParams";
    ASSERT_TRUE(command(group, u"Norv.PrintCommandButtonPrintParams"));
    // Orientation: portrait checked; landscape lays the pages out again on
    // a landscape sheet; choosing it again changes nothing.
    _com_ptr_t<IUnknown> orientation = command(group, u"Norv.PrintPreviewPageOrientation");
    std::vector<menu_item> o = items(orientation);
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o[0].text, unicore::load_resource_string(468));
    EXPECT_TRUE(o[0].checked);
    EXPECT_FALSE(o[1].checked);
    choose(o[1]);
    EXPECT_EQ(settings.GetOrientation(), 2);
    SIZE sheet = page_view()->GetSheetSize();
    EXPECT_GT(sheet.cx, sheet.cy);
    o = items(orientation);
    ASSERT_EQ(o.size(), 2u);
    EXPECT_TRUE(o[1].checked);
    // Margins: the default ones are the narrow preset, no custom item.
    _com_ptr_t<IUnknown> margins = command(group, u"Norv.PrintPreviewMargin");
    std::vector<menu_item> m = items(margins);
    ASSERT_EQ(m.size(), 5u);  // four presets and the page set-up
    EXPECT_FALSE(m[0].checked);
    EXPECT_TRUE(m[1].checked);
    EXPECT_EQ(m[1].text, u"Узкие поля");
    // Margins of 20 mm each: a checked custom item comes first; choosing
    // the normal preset removes it.
    ASSERT_TRUE(settings.SetMargins(RECT{2000, 2000, 2000, 2000}));
    m = items(margins);
    ASSERT_EQ(m.size(), 6u);
    EXPECT_EQ(m[0].text, u"Пользовательские поля");
    EXPECT_TRUE(m[0].checked);
    choose(m[1]);
    RECT normal = PrinterSettings::kPresets[0].margins, now = settings.GetMargins();
    EXPECT_TRUE(EqualRect(&now, &normal));
    m = items(margins);
    ASSERT_EQ(m.size(), 5u);
    EXPECT_TRUE(m[0].checked);
    // Paper: the printer's papers in the order of their names, the current
    // one checked.
    _com_ptr_t<IUnknown> paper = command(group, u"Norv.PrintPreviewPageSize");
    std::vector<menu_item> p = items(paper);
    ASSERT_EQ(p.size(), settings.GetPrinter().papers.size());
    for (size_t i = 1; i < p.size(); ++i) EXPECT_LT(p[i - 1].text, p[i].text);
    int checked = 0;
    for (const menu_item& it : p) checked += it.checked;
    EXPECT_EQ(checked, 1);
}

}  // namespace
}  // namespace citywindow_test

namespace citywindow_test {
namespace {

TEST_F(print_preview_fixture, TheCheckBoxesChooseWhatGoesOnTheSheet) {
    open();
    PrinterSettings::Get().EnsurePrinter();
    PrinterSettings::Get().SetOrientation(1);
    PrinterSettings::Get().SetMargins(PrinterSettings::kDefaultMargins);
    enter();
    NorvPrint::PreviewCheckBoxSet& boxes = window_context()->GetPreviewCheckBoxes();
    NorvPrint::PrintElementTree& tree = service()->GetTree();
    EXPECT_EQ(boxes.GetState(NorvPrint::kCheckBoxMap), 1);
    EXPECT_EQ(boxes.GetState(NorvPrint::kCheckBoxDirectory), 1);
    EXPECT_EQ(boxes.GetState(NorvPrint::kCheckBoxFillSheet), 0);
    EXPECT_TRUE(boxes.IsEnabled(NorvPrint::kCheckBoxMap));
    EXPECT_TRUE(boxes.IsEnabled(NorvPrint::kCheckBoxFillSheet));
    EXPECT_TRUE(boxes.IsEnabled(NorvPrint::kCheckBoxDirectory));  // the start list's cards
    const int pages = preview()->PageCount();
    // The directory's cards leave the pages and come back.
    boxes.Toggle(NorvPrint::kCheckBoxDirectory);
    EXPECT_FALSE(tree.IsElementEnabled(tree.DirectoryIndex()));
    EXPECT_EQ(boxes.GetState(NorvPrint::kCheckBoxDirectory), 0);
    EXPECT_LE(preview()->PageCount(), pages);
    boxes.Toggle(NorvPrint::kCheckBoxDirectory);
    EXPECT_TRUE(tree.IsElementEnabled(tree.DirectoryIndex()));
    EXPECT_EQ(preview()->PageCount(), pages);
    // The map switched off takes the callouts with it, and the fill-sheet
    // and map-cards boxes are disabled; on again, the callouts stay off.
    boxes.Toggle(NorvPrint::kCheckBoxMap);
    EXPECT_FALSE(tree.IsElementEnabled(tree.MapIndex()));
    EXPECT_FALSE(tree.IsElementEnabled(tree.CalloutsIndex()));
    EXPECT_FALSE(boxes.IsEnabled(NorvPrint::kCheckBoxFillSheet));
    EXPECT_FALSE(boxes.IsEnabled(NorvPrint::kCheckBoxMapCards));
    boxes.Toggle(NorvPrint::kCheckBoxMap);
    EXPECT_TRUE(tree.IsElementEnabled(tree.MapIndex()));
    EXPECT_FALSE(tree.IsElementEnabled(tree.CalloutsIndex()));
    // The fill-sheet flag.
    boxes.Toggle(NorvPrint::kCheckBoxFillSheet);
    EXPECT_EQ(boxes.GetState(NorvPrint::kCheckBoxFillSheet), 1);
    // Types out of range are refused.
    for (int bad : {-1, 4}) {
        try {
            boxes.GetState(bad);
            ADD_FAILURE() << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Wrong value from CheckBoxType enum");
        }
        EXPECT_THROW(boxes.Toggle(bad), std::runtime_error);
        EXPECT_THROW(boxes.IsEnabled(bad), std::runtime_error);
    }
    // The four boxes stand in the areas group in their order.
    NorvRibbonTab* tab = ribbon()->FindTab(u"Norv.PrintPreviewTab");
    ASSERT_NE(tab, nullptr);
    NorvRibbonGroup* areas = nullptr;
    for (int i = 0; i < tab->GetGroupCount(); ++i)
        if (auto* g = dynamic_cast<NorvRibbonGroup*>(tab->GetGroup(i)))
            if (g->GetTag() == u"Norv.PrintPreview.Areas") areas = g;
    ASSERT_NE(areas, nullptr);
    std::vector<std::u16string> captions;
    for (int i = 0; i < areas->GetControls()->GetCount(); ++i)
        captions.push_back(areas->GetControls()->GetAt(i)->GetCaption());
    ASSERT_GE(captions.size(), 4u);
    EXPECT_EQ(captions[0], unicore::load_resource_string(485));
    EXPECT_EQ(captions[1], unicore::load_resource_string(486));
    EXPECT_EQ(captions[2], unicore::load_resource_string(568));
    EXPECT_EQ(captions[3], unicore::load_resource_string(488));
}

}  // namespace
}  // namespace citywindow_test

namespace citywindow_test {
namespace {

TEST_F(print_preview_fixture, TheCommentPanelSetsAndClearsThePrintedComment) {
    open();
    PrinterSettings::Get().EnsurePrinter();
    PrinterSettings::Get().SetOrientation(1);
    PrinterSettings::Get().SetMargins(PrinterSettings::kDefaultMargins);
    // Outside print preview the panel does not show.
    preview()->ShowCommentWindow(true);
    EXPECT_FALSE(preview()->IsCommentWindowVisible());
    enter();
    _com_ptr_t<IUnknown> comment = command(u"Norv.PrintPreview.Areas", u"Norv.PrintCommandButtonComment");
    ASSERT_TRUE(comment);
    EXPECT_FALSE(state(comment, &NorvCore::ICommandState::get_Checked));
    NorvCore::ICommandActionPtr(comment.GetInterfacePtr())->OnCommand();
    EXPECT_TRUE(state(comment, &NorvCore::ICommandState::get_Checked));
    NorvPrint::NorvPrintPreviewComments* panel = preview()->GetComments();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(IsWindowVisible(panel->GetSafeHwnd()));
    // The page view moves below the panel.
    RECT pr, vr;
    GetWindowRect(panel->GetSafeHwnd(), &pr);
    GetWindowRect(page_view()->GetSafeHwnd(), &vr);
    EXPECT_EQ(vr.top, pr.bottom);
    NorvPrint::PrintElementTree& tree = service()->GetTree();
    EXPECT_FALSE(tree.IsElementEnabled(tree.CommentIndex()));
    // Setting an empty comment clears it.
    panel->Set();
    EXPECT_FALSE(service()->GetComment().HasComment());
    EXPECT_FALSE(tree.IsElementEnabled(tree.CommentIndex()));
    // A comment is kept escaped and printed.
    panel->GetEdit().SetText(u"Встреча у <входа> & кафе");
    panel->Set();
    EXPECT_TRUE(service()->GetComment().HasComment());
    EXPECT_EQ(service()->GetComment().GetCommentText(), u"Встреча у &lt;входа&gt; &amp; кафе");
    EXPECT_TRUE(tree.IsElementEnabled(tree.CommentIndex()));
    // It stays for the next preview.
    window_context()->GetViewModeSwitcher().SwitchTo(NorvShell::kViewModeStandard);
    pump();
    enter();
    EXPECT_TRUE(service()->GetComment().HasComment());
    EXPECT_TRUE(service()->GetTree().IsElementEnabled(service()->GetTree().CommentIndex()));
    EXPECT_TRUE(preview()->IsCommentWindowVisible());
    // Clear empties it; close hides the panel.
    panel->Clear();
    EXPECT_FALSE(service()->GetComment().HasComment());
    EXPECT_TRUE(panel->GetEdit().GetText().empty());
    EXPECT_FALSE(service()->GetTree().IsElementEnabled(service()->GetTree().CommentIndex()));
    panel->Close();
    EXPECT_FALSE(preview()->IsCommentWindowVisible());
    EXPECT_FALSE(IsWindowVisible(panel->GetSafeHwnd()));
}

}  // namespace
}  // namespace citywindow_test

namespace citywindow_test {
namespace {

TEST_F(print_preview_fixture, AnElementSwitchedOnIsHighlightedForTwoSeconds) {
    open();
    PrinterSettings::Get().EnsurePrinter();
    PrinterSettings::Get().SetOrientation(1);
    PrinterSettings::Get().SetMargins(PrinterSettings::kDefaultMargins);
    enter();
    NorvPrint::PreviewCheckBoxSet& boxes = window_context()->GetPreviewCheckBoxes();
    NorvPrint::PrintElementTree& tree = service()->GetTree();
    NorvPrintPreviewView* view = page_view();
    // Switched off: no highlight.
    boxes.Toggle(NorvPrint::kCheckBoxDirectory);
    EXPECT_TRUE(view->GetHighlighter().GetEntries().empty());
    win32_clock::set_auto_advance(false);
    const uint64_t start = win32_clock::now();
    boxes.Toggle(NorvPrint::kCheckBoxDirectory);
    const auto& entries = view->GetHighlighter().GetEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].element, tree.GetElement(tree.DirectoryIndex()).get());
    EXPECT_EQ(entries[0].colour, RGB(255, 0, 0));
    EXPECT_TRUE(view->IsHighlightTimerRunning());
    // The fade's steps: 255 at the start, 64 after 1.5 s, 0 at 2 s.
    EXPECT_EQ(NorvPrint::PrintElementHilighter::Opacity(entries[0], start), 255);
    EXPECT_EQ(NorvPrint::PrintElementHilighter::Opacity(entries[0], start + 1500), 64);
    EXPECT_EQ(NorvPrint::PrintElementHilighter::Opacity(entries[0], start + 2000), 0);
    EXPECT_EQ(NorvPrint::PrintElementHilighter::Opacity(entries[0], start + 9000), 0);
    // On the clock's ticks it stays up to 2 s and then goes with the timer.
    for (int t = 100; t <= 2000; t += 100) {
        win32_clock::advance(100);
        pump();
    }
    EXPECT_EQ(view->GetHighlighter().GetEntries().size(), 1u);
    for (int t = 0; t < 3; ++t) {
        win32_clock::advance(100);
        pump();
    }
    EXPECT_TRUE(view->GetHighlighter().GetEntries().empty());
    EXPECT_FALSE(view->IsHighlightTimerRunning());
    win32_clock::set_auto_advance(true);
    // Switching it off removes its highlight at once.
    boxes.Toggle(NorvPrint::kCheckBoxDirectory);
    boxes.Toggle(NorvPrint::kCheckBoxDirectory);
    EXPECT_EQ(view->GetHighlighter().GetEntries().size(), 1u);
    boxes.Toggle(NorvPrint::kCheckBoxDirectory);
    EXPECT_TRUE(view->GetHighlighter().GetEntries().empty());
}

TEST(PrintElementHilighter, RectanglesAndElementsComeAndGo) {
    NorvPrint::PrintElementHilighter h;
    int a = 0, b = 0;
    auto* ea = reinterpret_cast<const NorvPrint::IPrintElement*>(&a);
    auto* eb = reinterpret_cast<const NorvPrint::IPrintElement*>(&b);
    const RECT r1{0, 0, 10, 10}, r2{5, 5, 20, 20};
    h.HighlightRect(ea, r1, NorvPrint::PrintElementHilighter::kFragment, 1000);
    h.HighlightRect(ea, r2, NorvPrint::PrintElementHilighter::kRed, 1000);
    h.Highlight(eb, NorvPrint::PrintElementHilighter::kRed, 1500);
    EXPECT_EQ(h.GetEntries().size(), 3u);
    h.RemoveRect(ea, r1);
    ASSERT_EQ(h.GetEntries().size(), 2u);
    EXPECT_TRUE(EqualRect(&h.GetEntries()[0].rect, &r2));
    // A new highlight of an element replaces its earlier ones.
    h.Highlight(eb, NorvPrint::PrintElementHilighter::kRed, 1600);
    EXPECT_EQ(h.GetEntries().size(), 2u);
    EXPECT_TRUE(h.Tick(3000));   // exactly 2 s old: still there
    EXPECT_EQ(h.GetEntries().size(), 2u);
    EXPECT_TRUE(h.Tick(3001));   // the rectangle went
    EXPECT_EQ(h.GetEntries().size(), 1u);
    h.RemoveElement(eb, 3001);
    EXPECT_FALSE(h.Tick(3001));
}

}  // namespace
}  // namespace citywindow_test

namespace citywindow_test {
namespace {

TEST(ColumnCaption, TheNumberAndItsWordForm) {
    const std::pair<int, const char16_t*> rows[] = {
        {1, u"1 столбец"}, {2, u"2 столбца"}, {4, u"4 столбца"}, {5, u"5 столбцов"}, {9, u"9 столбцов"}};
    for (auto& r : rows) EXPECT_EQ(NorvPrint::ColumnCaption(r.first), r.second);
}

// The distinct left edges of the container's children on their pages.
std::set<LONG> column_lefts(NorvPrint::PrintElementAndJobWithColumnLayoutImpl& c, int pages) {
    std::set<LONG> lefts;
    auto layout = c.GetTaskLayout();
    if (!layout) return lefts;
    for (int i = 0; i < c.GetCount(); ++i) {
        NorvPrint::PrintElementPtr e = c.GetElement(i);
        for (int p = 1; p <= pages; ++p)
            for (int k = 0; k < layout->GetPieceCount(e.get(), p); ++k)
                lefts.insert(layout->GetPieceTargetRect(e.get(), p, k).left);
    }
    return lefts;
}

TEST_F(print_preview_fixture, TheColumnMenuOfTheCardsLaysThemOutAgain) {
    open();
    PrinterSettings::Get().EnsurePrinter();
    PrinterSettings::Get().SetOrientation(1);
    PrinterSettings::Get().SetMargins(PrinterSettings::kDefaultMargins);
    enter();
    NorvPrint::PrintElementTree& tree = service()->GetTree();
    auto directory = std::dynamic_pointer_cast<NorvPrint::PrintElementAndJobWithColumnLayoutImpl>(
        tree.GetElement(tree.DirectoryIndex()));
    ASSERT_TRUE(directory);
    ASSERT_GE(directory->GetCount(), 2);
    // The container under a point of its cards on the page.
    NorvPrintPreviewView* view = page_view();
    auto root_layout = service()->GetDrawer().GetRoot()->GetLayoutInt()->GetTaskLayout();
    const int page = root_layout->GetFirstPage(directory.get());
    ASSERT_GE(page, 1);
    view->SetPage(page, true);
    RECT piece = root_layout->GetPieceSourceRect(directory.get(), page, 0);
    POINT inside = view->SheetToClient(POINT{(piece.left + piece.right) / 2, piece.top + 5});
    EXPECT_EQ(view->ColumnContainerAt(inside), directory);
    RECT pr = view->GetPageRect();
    EXPECT_EQ(view->ColumnContainerAt(POINT{pr.left + 2, pr.top + 2}), nullptr);  // the margin
    // Portrait A4 holds more than one column of cards: the menu offers
    // 1 to the columns that fit, the current count checked.
    const int pages = view->GetPageCount();
    const int fit = directory->GetFitColumns();
    ASSERT_GE(fit, 2);
    const int current = directory->GetColumnCount();
    ASSERT_GE(current, 2);
    EXPECT_EQ(column_lefts(*directory, pages).size(), size_t(current));
    std::vector<_com_ptr_t<IUnknown>> commands = NorvPrint::CreateColumnCommands(
        static_cast<NorvPrint::PrintCityContext*>(window_context()), directory);
    ASSERT_EQ(commands.size(), size_t(std::min(fit, 9)));
    for (int n = 1; n <= int(commands.size()); ++n)
        EXPECT_EQ(state(commands[n - 1], &NorvCore::ICommandState::get_Checked), n == current) << n;
    // Choosing the current count only makes the choice the user's.
    EXPECT_FALSE(directory->IsManualColumns());
    NorvCore::ICommandActionPtr(commands[current - 1].GetInterfacePtr())->OnCommand();
    EXPECT_TRUE(directory->IsManualColumns());
    EXPECT_EQ(directory->GetColumnCount(), current);
    // One column: the cards are laid out again under each other.
    NorvCore::ICommandActionPtr(commands[0].GetInterfacePtr())->OnCommand();
    EXPECT_EQ(directory->GetColumnCount(), 1);
    EXPECT_TRUE(state(commands[0], &NorvCore::ICommandState::get_Checked));
    EXPECT_TRUE(service()->GetDrawer().IsLaidOut());
    EXPECT_EQ(column_lefts(*directory, view->GetPageCount()).size(), 1u);
}

}  // namespace
}  // namespace citywindow_test

namespace citywindow_test {
namespace {

std::string run_tool(const std::string& cmd) {
    std::string out;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

bool have_pdftotext() {
    return run_tool("pdftotext -v").find("pdftotext version") != std::string::npos;
}

std::u16string text_of(IUnknown* command, HRESULT (NorvCore::IControlAppearance::*get)(BSTR*)) {
    NorvCore::IControlAppearancePtr a(command);
    BSTR raw = nullptr;
    if (!a || FAILED(((*a).*get)(&raw))) return u"";
    return std::u16string(_bstr_t(raw, false).view());
}

// The preview of a window with callouts opened on its map, printing into a
// PDF file that the test reads back.
class callout_preview_fixture : public print_preview_fixture {
protected:
    void open_with_pdf_printer() {
        open();
        platform_print::device_mode m;
        m.printer = platform_print::kFilePrinter;
        m.paper = "iso_a4_210x297mm";
        m.orientation = 1;
        m.file = dir / "printed.pdf";
        pdf = m.file;
        ASSERT_TRUE(PrinterSettings::Get().SetDeviceMode(m));
        PrinterSettings::Get().SetMargins(PrinterSettings::kDefaultMargins);
    }
    // A callout at the given share of the visible map with a text of its
    // own, its balloon up and right of the anchor.
    VLCallout* add_callout(double fx, double fy, const std::u16string& text) {
        IVLMapView* engine = window_context()->GetEngineView();
        const GeoRect v = visible();
        GeoPoint at{int32_t(v.minX + (v.maxX - v.minX) * fx), int32_t(v.minY + (v.maxY - v.minY) * fy)};
        auto* c = new VLCallout;
        c->CreateSized(engine, at, 20, -90, 170, 60, "print-test",
                       u"<html><body>" + text + u"</body></html>", 0);
        c->SetTitle(u"Карточка");
        engine->AddGraphic(c);
        return c;
    }
    std::shared_ptr<NorvPrint::MapPrintElement> map_element() {
        NorvPrint::PrintElementTree& tree = service()->GetTree();
        return std::dynamic_pointer_cast<NorvPrint::MapPrintElement>(tree.GetElement(tree.MapIndex()));
    }
    // Every page printed into the PDF; its text.
    std::string printed_text() {
        NorvPrint::PrintDialogResult r;
        r.action = NorvPrint::PrintDialogResult::Action::Print;
        r.mode = PrinterSettings::Get().GetDeviceMode();
        std::string error;
        EXPECT_TRUE(NorvPrint::RunPrintDialogResult(PrinterSettings::Get(), service()->GetDrawer(), r,
                                                    1, &error))
            << error;
        page_view()->OnPrinterChanged();
        return run_tool("pdftotext -enc UTF-8 " + pdf + " -");
    }
    // The middle of a callout's balloon on the shown page.
    POINT balloon_point(const NorvPrint::CalloutPrintElement& c) {
        UpdateWindow(page_view()->GetSafeHwnd());
        const RECT b = page_view()->GetBalloonClientRect(c);
        return POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
    }
    // The share of a balloon's pixels on the window in the grey of the
    // hatch of a callout switched off.
    double hatched(const NorvPrint::CalloutPrintElement& c) {
        balloon_point(c);
        RECT b = page_view()->GetBalloonClientRect(c);
        const RECT at = rect_in_frame(page_view()->GetSafeHwnd());
        OffsetRect(&b, at.left, at.top);
        int grey = 0, all = 0;
        for (int y = b.top + 2; y < b.bottom - 2; ++y)
            for (int x = b.left + 2; x < b.right - 2; ++x, ++all)
                grey += pixel(POINT{x, y}) == RGB(192, 192, 192);
        return all ? double(grey) / all : 0;
    }
    // Runs the command of the point's menu with the given tag.
    bool choose_at(POINT client, const std::u16string& tag) {
        for (auto& c : page_view()->ContextCommands(client))
            if (text_of(c, &NorvCore::IControlAppearance::get_Tag) == tag)
                return NorvCore::ICommandActionPtr(c.GetInterfacePtr())->OnCommand() == S_OK;
        return false;
    }
    // The pages the callout set has a piece on.
    int card_pages() {
        NorvPrint::PrintElementTree& tree = service()->GetTree();
        auto layout = service()->GetDrawer().GetRoot()->GetLayoutInt()->GetTaskLayout();
        NorvPrint::PrintElementPtr set = tree.GetElement(tree.CalloutsIndex());
        int pieces = 0;
        for (int p = 1; p <= page_view()->GetPageCount(); ++p)
            pieces += layout->GetPieceCount(set.get(), p) > 0 ? 1 : 0;
        return pieces;
    }
    std::string pdf;
};

TEST_F(callout_preview_fixture, TheCalloutsSwitchesTakeItOffThePagesAndMoveItsCard) {
    if (!have_pdftotext()) GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
    open_with_pdf_printer();
    add_callout(0.5, 0.5, u"Калитка Лукоморье");
    enter();
    auto map = map_element();
    ASSERT_TRUE(map);
    ASSERT_EQ(map->GetCount(), 1);
    NorvPrint::CalloutElementPtr c = map->GetCallout(0);
    ASSERT_TRUE(c->IsFullMode()) << c->GetPictureSize().cx << " x " << c->GetPictureSize().cy
                                 << " on a map of " << map->GetMapRect().right - map->GetMapRect().left << " x "
                                 << map->GetMapRect().bottom - map->GetMapRect().top;
    ASSERT_TRUE(c->IsFullViewAllowed());
    NorvPrintPreviewView* view = page_view();
    ASSERT_EQ(view->GetCurrentPage(), 1);
    // Its balloon on the page offers the view switch and the printing
    // switch, with the texts of the state it is in.
    POINT on = balloon_point(*c);
    const RECT balloon = view->GetBalloonClientRect(*c);
    ASSERT_GT(balloon.right - balloon.left, 0);
    // The balloon lies on the map, on the page.
    const RECT page = view->GetPageRect();
    EXPECT_GE(balloon.left, page.left);
    EXPECT_LE(balloon.bottom, page.bottom);
    EXPECT_EQ(view->CalloutAt(on), c);
    std::vector<_com_ptr_t<IUnknown>> commands = view->ContextCommands(on);
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(text_of(commands[0], &NorvCore::IControlAppearance::get_Tag), u"Norv.PrintCalloutViewMode");
    EXPECT_EQ(text_of(commands[0], &NorvCore::IControlAppearance::get_Caption), u"Переключиться в простой режим");
    EXPECT_EQ(text_of(commands[1], &NorvCore::IControlAppearance::get_Tag), u"Norv.PrintCalloutPrinting");
    EXPECT_EQ(text_of(commands[1], &NorvCore::IControlAppearance::get_Caption), u"Отключить для печати");
    // Beside the balloon, on the map, there is no callout to switch.
    POINT beside{balloon.left - 10, balloon.bottom + 10};
    EXPECT_EQ(view->CalloutAt(beside), nullptr);
    // Printed in full view, its text is on the sheet; switched off for
    // printing it is not, though the preview still shows where it is.
    EXPECT_NE(printed_text().find("Калитка Лукоморье"), std::string::npos);
    const int pages = view->GetPageCount();
    EXPECT_LT(hatched(*c), 0.02);
    ASSERT_TRUE(choose_at(balloon_point(*c), u"Norv.PrintCalloutPrinting"));
    EXPECT_FALSE(c->IsPrinting());
    EXPECT_EQ(view->GetPageCount(), pages);
    // The preview shows it as a grey cross-hatched box, drawn at the size
    // it is shown (not shrunk with the page).
    EXPECT_GT(hatched(*c), 0.1);
    EXPECT_EQ(text_of(view->ContextCommands(balloon_point(*c))[1], &NorvCore::IControlAppearance::get_Caption),
              u"Включить для печати");
    EXPECT_EQ(printed_text().find("Калитка Лукоморье"), std::string::npos);
    // On again and into simple view: its content becomes a numbered card
    // of the callout set below the map.
    ASSERT_TRUE(choose_at(balloon_point(*c), u"Norv.PrintCalloutPrinting"));
    EXPECT_TRUE(c->IsPrinting());
    EXPECT_EQ(card_pages(), 0);
    ASSERT_TRUE(choose_at(balloon_point(*c), u"Norv.PrintCalloutViewMode"));
    EXPECT_FALSE(c->IsFullMode());
    EXPECT_GE(card_pages(), 1);
    EXPECT_EQ(c->GetLabel(), u"1");
    EXPECT_EQ(text_of(view->ContextCommands(balloon_point(*c))[0], &NorvCore::IControlAppearance::get_Caption),
              u"Переключиться в полный режим");
    std::string text = printed_text();
    EXPECT_NE(text.find("Калитка Лукоморье"), std::string::npos);
    EXPECT_NE(text.find("Карточка"), std::string::npos);  // the card's title
    // Its card switched off leaves the pages.
    ASSERT_TRUE(choose_at(balloon_point(*c), u"Norv.PrintCalloutPrinting"));
    EXPECT_EQ(card_pages(), 0);
    EXPECT_EQ(printed_text().find("Калитка Лукоморье"), std::string::npos);
    // With the callout set off, switching the card on brings the set back.
    NorvPrint::PrintElementTree& tree = service()->GetTree();
    tree.SetElementEnabled(tree.CalloutsIndex(), false, &service()->GetDrawer());
    view->Refresh();
    ASSERT_TRUE(choose_at(balloon_point(*c), u"Norv.PrintCalloutPrinting"));
    EXPECT_TRUE(tree.IsElementEnabled(tree.CalloutsIndex()));
    EXPECT_GE(card_pages(), 1);
    EXPECT_NE(printed_text().find("Калитка Лукоморье"), std::string::npos);
}

TEST_F(callout_preview_fixture, TheMapCardsBoxSwitchesEveryCalloutAndTheSet) {
    open_with_pdf_printer();
    add_callout(0.3, 0.4, u"Первая");
    add_callout(0.5, 0.5, u"Вторая");
    add_callout(0.7, 0.6, u"Третья");
    enter();
    auto map = map_element();
    ASSERT_TRUE(map);
    ASSERT_EQ(map->GetCount(), 3);
    NorvPrint::PreviewCheckBoxSet& boxes = window_context()->GetPreviewCheckBoxes();
    NorvPrint::PrintElementTree& tree = service()->GetTree();
    EXPECT_TRUE(boxes.IsEnabled(NorvPrint::kCheckBoxMapCards));
    EXPECT_EQ(boxes.GetState(NorvPrint::kCheckBoxMapCards), 1);
    // One of three printing: partly checked.
    map->GetCallout(0)->SetPrinting(false);
    map->GetCallout(1)->SetPrinting(false);
    EXPECT_EQ(boxes.GetState(NorvPrint::kCheckBoxMapCards), 2);
    boxes.Toggle(NorvPrint::kCheckBoxMapCards);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(map->GetCallout(i)->IsPrinting()) << i;
    EXPECT_EQ(boxes.GetState(NorvPrint::kCheckBoxMapCards), 1);
    EXPECT_TRUE(tree.IsElementEnabled(tree.CalloutsIndex()));
    // Again: all off, and the set with them.
    boxes.Toggle(NorvPrint::kCheckBoxMapCards);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(map->GetCallout(i)->IsPrinting()) << i;
    EXPECT_EQ(boxes.GetState(NorvPrint::kCheckBoxMapCards), 0);
    EXPECT_FALSE(tree.IsElementEnabled(tree.CalloutsIndex()));
    // The map off disables the box.
    boxes.Toggle(NorvPrint::kCheckBoxMap);
    EXPECT_FALSE(boxes.IsEnabled(NorvPrint::kCheckBoxMapCards));
}

}  // namespace
}  // namespace citywindow_test

namespace citywindow_test {
namespace {

TEST_F(print_preview_fixture, TheCommentFieldTakesSeveralLinesBesideItsPicture) {
    open();
    PrinterSettings::Get().EnsurePrinter();
    PrinterSettings::Get().SetOrientation(1);
    PrinterSettings::Get().SetMargins(PrinterSettings::kDefaultMargins);
    enter();
    preview()->ShowCommentWindow(true);
    pump();
    NorvPrint::NorvPrintPreviewComments* panel = preview()->GetComments();
    ASSERT_NE(panel, nullptr);
    NorvPrint::PrintPreviewCommentEdit& edit = panel->GetEdit();
    // Shown, the field has the focus and no prompt; without the focus and
    // empty it shows the prompt.
    EXPECT_EQ(GetFocus(), edit.GetSafeHwnd());
    EXPECT_FALSE(edit.IsPromptShown());
    EXPECT_EQ(edit.GetPrompt(), unicore::load_resource_string(581));
    SetFocus(page_view()->GetSafeHwnd());
    pump();
    EXPECT_TRUE(edit.IsPromptShown());
    // The wide panel: picture and caption on the left, the field between
    // them and the buttons, the buttons 30 pixels from the right.
    RECT c;
    GetClientRect(panel->GetSafeHwnd(), &c);
    const RECT pic = panel->GetPictureRect();
    EXPECT_EQ(pic.right - pic.left, 48);
    EXPECT_EQ(pic.top, 10);
    EXPECT_TRUE(panel->HasPicture());
    for (int id : {NorvPrint::NorvPrintPreviewComments::kSet, NorvPrint::NorvPrintPreviewComments::kClear,
                   NorvPrint::NorvPrintPreviewComments::kClose})
        EXPECT_TRUE(panel->HasButtonIcon(id)) << id;
    const RECT field = panel->GetEditRect();
    const RECT set = panel->GetButtonRect(NorvPrint::NorvPrintPreviewComments::kSet);
    EXPECT_GT(field.left, pic.right);
    EXPECT_EQ(field.top, 5);
    EXPECT_EQ(field.bottom, c.bottom - 5);
    EXPECT_EQ(field.right, set.left - 30);
    EXPECT_EQ(set.right, c.right - 30);
    // Typed in two lines, the comment prints them as two lines.
    SetFocus(edit.GetSafeHwnd());
    win32_input::type_text(u"Встреча у входа");
    win32_input::key(VK_RETURN, true);
    win32_input::key(VK_RETURN, false);
    win32_input::type_text(u"в 10:00");
    pump();
    EXPECT_EQ(edit.GetText(), u"Встреча у входа\nв 10:00");
    EXPECT_EQ(edit.GetLines().size(), 2u);
    panel->Set();
    EXPECT_EQ(service()->GetComment().GetCommentText(), u"Встреча у входа\r\nв 10:00");
    NorvPrint::PrintElementTree& tree = service()->GetTree();
    auto comment = std::dynamic_pointer_cast<NorvPrint::CommentPrintElement>(
        tree.GetElement(tree.CommentIndex()));
    ASSERT_TRUE(comment);
    EXPECT_NE(comment->GetDocument().find(u"Встреча у входа<br>в 10:00"), std::u16string::npos);
    // A narrow panel: no picture, the field takes the width.
    SetWindowPos(panel->GetSafeHwnd(), nullptr, 0, 0, 300, NorvPrint::NorvPrintPreviewComments::kHeight,
                 SWP_NOMOVE | SWP_NOZORDER);
    const RECT none = panel->GetPictureRect();
    EXPECT_TRUE(IsRectEmpty(&none));
    const RECT narrow = panel->GetEditRect();
    EXPECT_EQ(narrow.left, 30);
    EXPECT_GT(narrow.bottom - narrow.top, 3 * edit.GetLineHeight());
}

}  // namespace
}  // namespace citywindow_test

namespace citywindow_test {
namespace {

// A callout too wide for half the map is forced into its simple view, and
// its menu offers only the printing switch.
TEST_F(callout_preview_fixture, ACalloutTooWideForTheMapOffersNoViewSwitch) {
    open_with_pdf_printer();
    std::u16string wide = u"<nobr>";
    for (int i = 0; i < 40; ++i) wide += u"Очень длинная строка ";
    add_callout(0.5, 0.5, wide + u"</nobr>");
    enter();
    auto map = map_element();
    ASSERT_TRUE(map);
    ASSERT_EQ(map->GetCount(), 1);
    NorvPrint::CalloutElementPtr c = map->GetCallout(0);
    EXPECT_FALSE(c->IsFullMode());
    EXPECT_FALSE(c->IsFullViewAllowed());
    std::vector<_com_ptr_t<IUnknown>> commands =
        NorvPrint::CreateCalloutCommands(static_cast<NorvPrint::PrintCityContext*>(window_context()), c);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(text_of(commands[0], &NorvCore::IControlAppearance::get_Tag), u"Norv.PrintCalloutPrinting");
    // Its numbered card is in the callout set.
    EXPECT_EQ(c->GetLabel(), u"1");
    EXPECT_GE(card_pages(), 1);
}

}  // namespace
}  // namespace citywindow_test
