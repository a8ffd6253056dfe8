// The result grid on the headless backend with stand-in cards: rows
// stacked and measured lazily without the view jumping, scrolling by wheel
// and scroll bar, clicks that reach the link under them and no other,
// hover and capture, the fades on the virtual clock, the context menu's
// commands, the clipboard's "HTML Format" offset by offset, tool tips,
// "nothing found", the page frame, and bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "directory/grid_menu.h"
#include "directory/html_param_context.h"
#include "directory/row_fade.h"
#include "platform/shell/message_box.h"
#include "platform/win32/clipboard.h"
#include "tests/directory_grid/grid_fixture.h"
#include "ui/html/element_htmlite.h"
#include "util/utf8.h"

using namespace grid_test;
using NorvDirectory::DirectoryViewGrid;

namespace {

struct clock_env : ::testing::Environment {
    void SetUp() override {
        win32_clock::use_virtual(true);
        win32_clock::set_auto_advance(false);
    }
};
const auto* env = ::testing::AddGlobalTestEnvironment(new clock_env);

std::vector<card_ptr> cards_of_heights(const std::vector<int>& heights) {
    std::vector<card_ptr> out;
    for (int h : heights) out.push_back(make_card(block(h)));
    return out;
}

// ---- stacking, lazy measuring and scrolling ------------------------------------------------

TEST(ResultGrid, StacksRowsMeasuringOnlyWhatIsInViewAndTheRestAtIdle) {
    grid_window w;  // 400 wide cells, 300 high
    ASSERT_EQ(w.grid->GetClientWidth(), 417 - DirectoryViewGrid::ScrollBarWidth());
    std::vector<int> heights;
    for (int i = 0; i < 60; ++i) heights.push_back(40 + (i % 5) * 10);
    auto cards = cards_of_heights(heights);
    w.show(cards);
    ASSERT_EQ(w.grid->GetRowCount(), 60u);
    // The rows in view are measured, those far below are not (their
    // documents were never loaded).
    EXPECT_TRUE(w.grid->IsRowMeasured(0));
    EXPECT_EQ(w.grid->GetRowHeight(0), 40);
    EXPECT_FALSE(w.grid->IsRowMeasured(59));
    EXPECT_EQ(cards[59]->contents, 0);
    // Rows are contiguous at every moment.
    for (size_t i = 1; i < w.grid->GetRowCount(); ++i)
        EXPECT_EQ(w.grid->GetRowTop(i), w.grid->GetRowTop(i - 1) + w.grid->GetRowHeight(i - 1));
    w.idle_until_measured();
    int64_t sum = 0;
    for (size_t i = 0; i < 60; ++i) {
        EXPECT_TRUE(w.grid->IsRowMeasured(i));
        EXPECT_EQ(w.grid->GetRowHeight(i), heights[i]) << i;
        sum += heights[i];
    }
    EXPECT_EQ(w.grid->GetContentHeight(), sum);
    EXPECT_EQ(w.grid->GetMaxScrollY(), sum - 300);
    // Far rows let go of their documents once measured.
    EXPECT_LT(w.grid->GetLiveLayoutCount(), 30u);
}

TEST(ResultGrid, MeasuringRowsAboveTheViewDoesNotMoveTheRowAtTheTop) {
    grid_window w;
    // Every row is 100 high; the estimate before anything is measured is 80.
    std::vector<card_ptr> cards = cards_of_heights(std::vector<int>(40, 100));
    auto list = std::make_shared<NorvDirectory::DirectoryResultList>();
    for (auto& c : cards) list->Add(c);
    list->first_visible_index = 20;
    list->first_visible_offset = 30;
    w.grid->SetResults(list);
    // Row 20 is at the top, 30 pixels into it, whatever the rows above are.
    const int64_t top20 = w.grid->GetRowTop(20);
    EXPECT_EQ(w.grid->GetScrollY(), top20 + 30);
    EXPECT_FALSE(w.grid->IsRowMeasured(0));
    w.idle_until_measured();
    EXPECT_EQ(w.grid->GetRowTop(20), 2000);
    EXPECT_EQ(w.grid->GetScrollY(), 2030);
    w.paint();
    EXPECT_EQ(list->first_visible_index, 20);
    EXPECT_EQ(list->first_visible_offset, 30);
}

TEST(ResultGrid, AListShownAgainComesBackWhereItWasOrAtTheRowsBottom) {
    grid_window w;
    auto cards = cards_of_heights({60, 60, 60, 30, 60, 60, 60, 60, 60, 60});
    auto list = std::make_shared<NorvDirectory::DirectoryResultList>();
    for (auto& c : cards) list->Add(c);
    list->first_visible_index = 3;
    list->first_visible_offset = 40;
    w.grid->SetResults(list);
    // Row 3 is 30 high: the view starts at its bottom (rows above it may
    // still be estimates; the row's place is what counts).
    EXPECT_EQ(w.grid->GetRowHeight(3), 30);
    EXPECT_EQ(w.grid->GetScrollY(), w.grid->GetRowTop(3) + 30);
    w.paint();
    EXPECT_EQ(list->first_visible_index, 4);
    EXPECT_EQ(list->first_visible_offset, 0);
    list->first_visible_index = 2;
    list->first_visible_offset = 40;
    w.grid->SetResults(list);
    EXPECT_EQ(w.grid->GetScrollY(), w.grid->GetRowTop(2) + 40);
    w.idle_until_measured();
    EXPECT_EQ(w.grid->GetScrollY(), 120 + 40);
}

TEST(ResultGrid, ScrollsByWheelAndByScrollBarWithTheLineAndPageSteps) {
    grid_window w;
    auto cards = cards_of_heights(std::vector<int>(100, 50));
    w.show(cards);
    w.idle_until_measured();
    ASSERT_EQ(w.grid->GetContentHeight(), 5000);
    EXPECT_EQ(w.grid->GetLineStep(), 50);
    EXPECT_EQ(w.grid->GetPageStep(), 500);
    // One notch down: three lines (the wheel goes to the focus window).
    SetFocus(w.hwnd());
    win32_input::mouse_wheel(w.top, -120, 100, 100);
    w.pump();
    EXPECT_EQ(w.grid->GetScrollY(), 150);
    win32_input::mouse_wheel(w.top, 120, 100, 100);
    w.pump();
    EXPECT_EQ(w.grid->GetScrollY(), 0);
    // The scroll bar: the lower arrow a line, the track below the thumb a
    // page, the thumb dragged by its track.
    const int bar_x = w.grid->GetClientWidth() + 5;
    w.click(bar_x, 295);
    EXPECT_EQ(w.grid->GetScrollY(), 50);
    w.click(bar_x, 250);
    EXPECT_EQ(w.grid->GetScrollY(), 550);
    w.click(bar_x, 5);
    EXPECT_EQ(w.grid->GetScrollY(), 500);
    // Never above the top or below the end.
    for (int i = 0; i < 100; ++i) w.click(bar_x, 295);
    EXPECT_EQ(w.grid->GetScrollY(), 5000 - 300);
    // No keyboard: keys change nothing.
    SetFocus(w.hwnd());
    win32_input::key(VK_HOME, true);
    win32_input::key(VK_HOME, false);
    w.pump();
    EXPECT_EQ(w.grid->GetScrollY(), 5000 - 300);
}

TEST(ResultGrid, PaintsOnlyTheRowsInTheClipWithZebraBackgrounds) {
    grid_window w;
    w.context.animation.value = false;
    auto cards = cards_of_heights(std::vector<int>(200, 50));
    w.show(cards);
    w.paint();
    EXPECT_EQ(w.pixel(10, 10), 0xFFFFFFu);  // row 0: white
    EXPECT_EQ(w.pixel(10, 60), 0xEDEDEDu);  // row 1: grey
    // Only rows in view were ever built.
    int built = 0;
    for (auto& c : cards) built += c->contents > 0;
    EXPECT_LE(built, 8);
    EXPECT_GE(built, 6);
}

// ---- the mouse -----------------------------------------------------------------------------

const char16_t* kLinkCard =
    u"<div style=\"height:100px\">"
    u"<p style=\"margin:0\"><a href=\"org:1\" id=\"first\">первая</a></p>"
    u"<p style=\"margin:0;padding-top:30px\"><a href=\"org:2\"><span "
    u"id=\"inner\">вторая</span></a></p>"
    u"<p style=\"margin:0;padding-top:20px\" id=\"plain\">текст</p>"
    u"</div>";

TEST(ResultGrid, AClickReachesTheLinkUnderItAndNoOther) {
    grid_window w;
    auto a = make_card(kLinkCard), b = make_card(kLinkCard);
    w.show({a, b});
    w.paint();
    auto* cell = static_cast<NorvDirectory::DirectoryHTMLViewCellCOMObject*>(w.grid->GetRowCell(0));
    ASSERT_TRUE(cell->GetDocument());
    RECT first = cell->GetDocument()->View().element_rect(cell->GetDocument()->FindById(u"first"));
    RECT inner = cell->GetDocument()->View().element_rect(cell->GetDocument()->FindById(u"inner"));
    RECT plain = cell->GetDocument()->View().element_rect(cell->GetDocument()->FindById(u"plain"));
    ASSERT_LT(first.bottom, inner.top);
    // The second link, in the second row (100 pixels down): only its OnLink.
    w.click(inner.left + 2, 100 + (inner.top + inner.bottom) / 2);
    EXPECT_TRUE(a->links.empty());
    ASSERT_EQ(b->links.size(), 1u);
    EXPECT_EQ(b->links[0], u"org:2");
    EXPECT_TRUE(b->clicks.empty());
    // Plain text with an id: OnClick with it.
    w.click(plain.left + 2, (plain.top + plain.bottom) / 2);
    ASSERT_EQ(a->clicks.size(), 1u);
    EXPECT_EQ(a->clicks[0], u"plain");
    EXPECT_TRUE(a->links.empty());
    // A drag of more than a pixel is no click; one pixel each way is.
    w.click(first.left + 2, (first.top + first.bottom) / 2, first.left + 4,
            (first.top + first.bottom) / 2);
    EXPECT_TRUE(a->links.empty());
    w.click(first.left + 2, (first.top + first.bottom) / 2, first.left + 3,
            (first.top + first.bottom) / 2 + 1);
    ASSERT_EQ(a->links.size(), 1u);
    EXPECT_EQ(a->links[0], u"org:1");
}

TEST(ResultGrid, HoverFollowsTheMouseAndCaptureHoldsTheClick) {
    grid_window w;
    w.context.animation.value = true;
    auto cards = cards_of_heights({100, 100, 100});
    w.show(cards);
    w.paint();
    w.move(50, 50);
    EXPECT_EQ(w.grid->GetActiveCell(), w.grid->GetRowCell(0));
    // The new active row's flash ends at once.
    EXPECT_FALSE(w.grid->GetAnimation().HasFade(w.grid->GetRowCell(0)));
    w.move(50, 150);
    EXPECT_EQ(w.grid->GetActiveCell(), w.grid->GetRowCell(1));
    // The row left fades its border out, fast.
    EXPECT_TRUE(w.grid->GetAnimation().HasFade(w.grid->GetRowCell(0)));
    // The pointer leaves for another window: no active cell.
    HWND other = norv_test::make_site_window(u"Norv_GridOther", norv_test::white_site_proc, 50, 50);
    MoveWindow(other, 600, 0, 50, 50, TRUE);
    MSG m{};
    m.hwnd = other;
    m.message = WM_MOUSEMOVE;
    w.context.loop.pre_translate(m);
    EXPECT_EQ(w.grid->GetActiveCell(), nullptr);
    DestroyWindow(other);
    // A press captures the mouse; released elsewhere it clicks nothing.
    win32_clock::advance(1000);
    win32_input::mouse_move(w.top, 50, 50);
    win32_input::mouse_button(w.top, win32_input::button::left, true, 50, 50);
    w.pump();
    EXPECT_EQ(GetCapture(), w.hwnd());
    win32_input::mouse_button(w.top, win32_input::button::left, false, 50, 250);
    w.pump();
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_TRUE(cards[0]->clicks.empty());
    EXPECT_TRUE(cards[2]->clicks.empty());
}

TEST(ResultGrid, TheCursorIsTheHandOverALinkUnlessTheControllerTakesIt) {
    grid_window w;
    auto a = make_card(kLinkCard);
    w.show({a});
    w.paint();
    auto* cell = static_cast<NorvDirectory::DirectoryHTMLViewCellCOMObject*>(w.grid->GetRowCell(0));
    RECT first = cell->GetDocument()->View().element_rect(cell->GetDocument()->FindById(u"first"));
    NorvCore::IDevPointPtr over_link(NorvUtil::DevPointFromXY(first.left + 2, first.top + 2),
                                     false);
    NorvCore::IDevPointPtr below(NorvUtil::DevPointFromXY(300, 95), false);
    VARIANT_BOOL done = VARIANT_FALSE;
    EXPECT_EQ(cell->OnSetCursor(over_link, &done), S_OK);
    EXPECT_EQ(done, VARIANT_TRUE);
    EXPECT_EQ(cursor_standard_id(GetCursor()), static_cast<UINT>(IDC_HAND));
    EXPECT_EQ(a->cursors.back(), u"first");
    cell->OnSetCursor(below, &done);
    EXPECT_EQ(cursor_standard_id(GetCursor()), static_cast<UINT>(IDC_ARROW));
    // Through the window: the row under the cursor's position.
    POINT screen{first.left + 2, first.top + 2};
    ClientToScreen(w.hwnd(), &screen);
    SetCursorPos(screen.x, screen.y);
    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_CROSS)));
    EXPECT_EQ(SendMessageW(w.hwnd(), WM_SETCURSOR, reinterpret_cast<WPARAM>(w.hwnd()),
                           MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
              TRUE);
    EXPECT_EQ(cursor_standard_id(GetCursor()), static_cast<UINT>(IDC_HAND));
    a->take_cursor = true;
    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_CROSS)));
    cell->OnSetCursor(over_link, &done);
    EXPECT_EQ(cursor_standard_id(GetCursor()), static_cast<UINT>(IDC_CROSS));
}

// ---- fades ---------------------------------------------------------------------------------

TEST(ResultGrid, ANewListFlashesAndFadesBackOnTheTimer) {
    grid_window w;
    auto cards = cards_of_heights({100, 100, 100});
    w.show(cards);
    auto& anim = w.grid->GetAnimation();
    ASSERT_EQ(anim.GetFadeCount(), 3u);
    EXPECT_TRUE(anim.IsTimerRunning());
    // Waiting fades start at the first paint: the row is the flash colour.
    win32_clock::advance(5000);
    w.paint();
    EXPECT_EQ(anim.GetFadeAlpha(w.grid->GetRowCell(0)), 0);
    // buffer x a + picture x (255 - a), over 256, the remainder dropped.
    auto blend = [](uint32_t row, uint32_t flash, int a) {
        return (row * a + flash * (255 - a)) / 256;
    };
    const uint32_t at_start = w.pixel(300, 50);
    EXPECT_EQ((at_start >> 16) & 0xFF, blend(255, 255, 0));
    EXPECT_EQ((at_start >> 8) & 0xFF, blend(255, 210, 0));
    EXPECT_EQ(at_start & 0xFF, blend(255, 150, 0));
    // Half way: between the flash and white.
    win32_clock::advance(500);
    w.pump();
    w.paint();
    EXPECT_EQ(anim.GetFadeAlpha(w.grid->GetRowCell(0)), 128);
    const uint32_t half = w.pixel(300, 50);
    EXPECT_EQ((half >> 16) & 0xFF, blend(255, 255, 128));
    EXPECT_EQ((half >> 8) & 0xFF, blend(255, 210, 128));
    EXPECT_EQ(half & 0xFF, blend(255, 150, 128));
    // After a second the timer purges them, stops and shows the plain rows.
    win32_clock::advance(550);
    for (int i = 0; i < 10 && anim.GetFadeCount() > 0; ++i) {
        win32_clock::advance(50);
        w.pump();
    }
    EXPECT_EQ(anim.GetFadeCount(), 0u);
    EXPECT_FALSE(anim.IsTimerRunning());
    w.pump();
    EXPECT_EQ(w.pixel(300, 50), 0xFFFFFFu);
    EXPECT_EQ(w.pixel(300, 150), 0xEDEDEDu);
}

// The fade's blend gives every byte (dst * a + src * (255 - a)) / 256, for
// every weight and every pair of bytes, also in what is left after the runs
// of sixteen bytes: runs of four and a tail shorter than four bytes.
TEST(ResultGrid, AFadesBlendIsExactForEveryWeightAndByte) {
    for (size_t size : {65536 + 3, 65536 + 15}) {
        std::vector<uint8_t> dst(size), src(size), want(size);
        for (int a = 0; a <= 255; ++a) {
            for (size_t i = 0; i < dst.size(); ++i) {
                // Every pair of bytes, the pairs shifted against the runs.
                const size_t k = (i + size) & 0xFFFF;
                dst[i] = static_cast<uint8_t>(k & 0xFF);
                src[i] = static_cast<uint8_t>((k >> 8) & 0xFF);
                want[i] = static_cast<uint8_t>((dst[i] * a + src[i] * (255 - a)) / 256);
            }
            NorvDirectory::DirectoryAnimation::BlendBytes(dst.data(), src.data(), dst.size(), a);
            ASSERT_TRUE(dst == want) << "weight " << a << ", " << size << " bytes";
        }
    }
}

TEST(ResultGrid, FadesFollowTheAnimationOptionAndOneFadeACell) {
    grid_window w;
    auto cards = cards_of_heights({100, 100});
    w.show(cards);
    auto& anim = w.grid->GetAnimation();
    // A second list within 100 ms replaces every fade of the first.
    win32_clock::advance(50);
    w.show(cards);
    EXPECT_EQ(anim.GetFadeCount(), 2u);
    anim.Start(w.grid->GetRowCell(0), false,
               &NorvDirectory::DirectoryAnimation::DrawActiveCellBorder, 0, false);
    EXPECT_EQ(anim.GetFadeCount(), 2u);
    // Off: the next paint ends every fade and no change starts one.
    w.context.animation.value = false;
    w.paint();
    EXPECT_EQ(anim.GetFadeCount(), 0u);
    NorvCore::IDirectoryHTMLViewCellPtr html(w.grid->GetRowCell(1));
    html->Update();
    EXPECT_EQ(anim.GetFadeCount(), 0u);
}

TEST(ResultGrid, AChangedCardIsMeasuredAgainAndFlashesOnce) {
    grid_window w;
    auto cards = cards_of_heights({100, 100, 100});
    w.show(cards);
    w.paint();
    win32_clock::advance(2000);
    for (int i = 0; i < 5; ++i) {
        win32_clock::advance(60);
        w.pump();
    }
    ASSERT_EQ(w.grid->GetAnimation().GetFadeCount(), 0u);
    const int builds = cards[1]->contents;
    cards[1]->html = block(150);
    NorvCore::IDirectoryHTMLViewCellPtr html(w.grid->GetRowCell(1));
    EXPECT_EQ(html->Update(), S_OK);
    EXPECT_EQ(html->Update(), S_OK);
    EXPECT_TRUE(w.grid->GetAnimation().HasFade(w.grid->GetRowCell(1)));
    w.paint();
    EXPECT_EQ(cards[1]->contents, builds + 1);  // one rebuild for two updates
    EXPECT_EQ(w.grid->GetRowHeight(1), 150);
    EXPECT_EQ(w.grid->GetRowTop(2), 250);
}

// ---- the context menu and the clipboard ----------------------------------------------------

std::u16string placement_of(IUnknown* item) {
    NorvCore::IControlPlacementPtr p(item);
    _bstr_t code;
    if (p) p->get_PlacementCode(code.GetAddress());
    return std::u16string(code.view());
}

TEST(ResultGrid, TheMenuOffersCollapseOrExpandAndCopyAndTheirCommandsAct) {
    grid_window w;
    auto a = make_card(block(100));
    a->expandable = true;
    a->copyable = true;
    a->clip_text = u"Аптека";
    auto plain = make_card(block(100));
    w.show({a, plain});
    w.paint();
    POINT screen{50, 50};
    ClientToScreen(w.hwnd(), &screen);
    ASSERT_TRUE(w.grid->OnContextMenu(screen));
    auto menu = w.context.last_menu;
    ASSERT_EQ(menu->shows, 1);
    // A collapsed card: expand and copy.
    ASSERT_EQ(menu->items.size(), 2u);
    EXPECT_EQ(placement_of(menu->items[0]), u"01000CellCtxCtl:0200");
    EXPECT_EQ(placement_of(menu->items[1]), u"02000CellCtx:0500");
    NorvCore::IControlAppearancePtr look(menu->items[1].GetInterfacePtr());
    _bstr_t caption;
    look->get_Caption(caption.GetAddress());
    EXPECT_EQ(std::u16string(caption.view()), u"Копировать");
    // Expanding sets the auto-open mark for the time of the call.
    bool mark_during = false;
    a->on_expand = [&] {
        _variant_t v;
        _bstr_t key(NorvDirectory::kAdArticleAutoOpenMark);
        w.context.exec->get_CustomInfo(key.raw(), &v);
        mark_during = v.vt == VT_BOOL && v.boolVal == VARIANT_TRUE;
    };
    NorvCore::ICommandActionPtr expand(menu->items[0].GetInterfacePtr());
    EXPECT_EQ(expand->OnCommand(), S_OK);
    EXPECT_EQ(a->expands, 1);
    EXPECT_TRUE(mark_during);
    _variant_t after;
    _bstr_t key(NorvDirectory::kAdArticleAutoOpenMark);
    w.context.exec->get_CustomInfo(key.raw(), &after);
    EXPECT_EQ(after.boolVal, VARIANT_FALSE);
    // Now expanded: collapse and copy; the old menu's commands are unbound.
    ASSERT_TRUE(w.grid->OnContextMenu(screen));
    auto menu2 = w.context.last_menu;
    ASSERT_EQ(menu2->items.size(), 2u);
    EXPECT_EQ(placement_of(menu2->items[0]), u"01000CellCtxCtl:0100");
    EXPECT_EQ(expand->OnCommand(), E_FAIL);
    NorvCore::ICommandActionPtr collapse(menu2->items[0].GetInterfacePtr());
    EXPECT_EQ(collapse->OnCommand(), S_OK);
    EXPECT_EQ(a->collapses, 1);
    NorvCore::ICommandActionPtr copy(menu2->items[1].GetInterfacePtr());
    EXPECT_EQ(copy->OnCommand(), S_OK);
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE t = GetClipboardData(CF_UNICODETEXT);
    ASSERT_TRUE(t);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(t))), u"Аптека");
    GlobalUnlock(t);
    CloseClipboard();
    // A card that can do none of it: only its own items (none), still shown.
    POINT second{50, 150};
    ClientToScreen(w.hwnd(), &second);
    ASSERT_TRUE(w.grid->OnContextMenu(second));
    EXPECT_TRUE(w.context.last_menu->items.empty());
    // Below the rows: no menu.
    POINT none{50, 290};
    ClientToScreen(w.hwnd(), &none);
    EXPECT_FALSE(w.grid->OnContextMenu(none));
}

TEST(ClipboardHtmlFormat, HeaderOffsetsAreThoseOfTheFormat) {
    const std::string s = NorvDirectory::MakeClipboardHtmlFormat(u"0123456789");
    EXPECT_EQ(s,
              "Version:0.9\r\nStartHTML:00000097\r\nEndHTML:00000182\r\n"
              "StartFragment:00000134\r\nEndFragment:00000146\r\n<html><body>\r\n"
              "<!--StartFragment -->\r\n0123456789\r\n<!--EndFragment-->\r\n</body>\r\n</html>");
    EXPECT_EQ(s.size(), 182u);
    EXPECT_EQ(s.compare(97, 6, "<html>"), 0);
    EXPECT_EQ(s.compare(134, 10, "0123456789"), 0);
    EXPECT_EQ(s.compare(146, 18, "<!--EndFragment-->"), 0);
    // Offsets count UTF-8 bytes.
    const std::string r = NorvDirectory::MakeClipboardHtmlFormat(u"Ёж");
    EXPECT_NE(r.find("EndHTML:00000176"), std::string::npos);
    EXPECT_NE(r.find("EndFragment:00000140"), std::string::npos);
}

struct copier : com_object<copier, NorvCore::IDirectoryClipboardViewCellController> {
    std::u16string text, html;
    bool fail_html = false;
    HRESULT MakeClipboardContentText(BSTR* out) override {
        *out = bstr_from(text);
        return S_OK;
    }
    HRESULT MakeClipboardContentHTML(BSTR* out) override {
        if (fail_html) return E_FAIL;
        *out = bstr_from(html);
        return S_OK;
    }
};

TEST(ResultGrid, CopiesACardAsHtmlFormatAndText) {
    grid_window w;
    _com_ptr_t<copier> c(copier::create<copier>(), false);
    c->text = u"Банк";
    c->html = u"<b>Банк</b>";
    ASSERT_TRUE(w.grid->CopyCellToClipboard(c));
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE h = GetClipboardData(RegisterClipboardFormatW(u"HTML Format"));
    ASSERT_TRUE(h);
    const std::string expected = NorvDirectory::MakeClipboardHtmlFormat(u"<b>Банк</b>");
    ASSERT_EQ(GlobalSize(h), expected.size() + 4);
    const char* bytes = static_cast<const char*>(GlobalLock(h));
    EXPECT_EQ(std::string(bytes, expected.size()), expected);
    EXPECT_EQ(std::memcmp(bytes + expected.size(), "\0\0\0\0", 4), 0);
    GlobalUnlock(h);
    CloseClipboard();
    // Only text when the HTML fails.
    c->fail_html = true;
    ASSERT_TRUE(w.grid->CopyCellToClipboard(c));
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(IsClipboardFormatAvailable(RegisterClipboardFormatW(u"HTML Format")));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    CloseClipboard();
}

TEST(ResultGrid, AClipboardHeldElsewhereLeavesItAsItWasAndTellsTheUser) {
    grid_window w;
    _com_ptr_t<copier> c(copier::create<copier>(), false);
    c->text = u"первое";
    ASSERT_TRUE(w.grid->CopyCellToClipboard(c));
    std::string told;
    auto previous = platform::set_message_box_hook(
        [&](const std::string&, const std::string& text, unsigned) { told = text; });
    // Another thread holds the clipboard open.
    std::atomic<int> state{0};
    std::thread holder([&] {
        if (OpenClipboard(nullptr)) {
            state = 1;
            while (state != 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            CloseClipboard();
        } else {
            state = 3;
        }
    });
    while (state == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(state, 1);
    c->text = u"второе";
    EXPECT_FALSE(w.grid->CopyCellToClipboard(c));
    state = 2;
    holder.join();
    platform::set_message_box_hook(previous);
    EXPECT_EQ(told, NorvDirectory::kCopyFailedText);
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE t = GetClipboardData(CF_UNICODETEXT);
    ASSERT_TRUE(t);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(t))), u"первое");
    GlobalUnlock(t);
    CloseClipboard();
}

// ---- tool tips -----------------------------------------------------------------------------

TEST(TooltipInfoFiller, TakesTheRecordAsTheFormatSays) {
    using NorvDirectory::TooltipInfoFiller;
    _com_ptr_t<TooltipInfoFiller> f(TooltipInfoFiller::create<TooltipInfoFiller>(), false);
    _bstr_t caption(u"Заголовок");
    NorvCore::IDevRectPtr r(NorvUtil::DevRectFromXY(0, 0, 1, 1), false);
    f->SetCaption(caption.raw());
    EXPECT_FALSE(f->TakeToolInfo());  // no rectangle
    f->SetRect(r);
    auto info = f->TakeToolInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->text, u"Заголовок");
    EXPECT_EQ(info->title, u"");
    // An object that is no raster: refused, the icon stays.
    NorvCore::IRasterPtr raster(NorvUtil::MakePictureRaster(nullptr), false);
    EXPECT_EQ(f->SetImage(raster), S_OK);
    EXPECT_EQ(f->SetImage(r), E_INVALIDARG);
    EXPECT_EQ(f->GetIcon(), static_cast<IUnknown*>(raster.GetInterfacePtr()));
    EXPECT_EQ(f->SetImage(nullptr), S_OK);
    EXPECT_EQ(f->GetIcon(), nullptr);
}

TEST(ResultGrid, ToolTipsComeFromTheControllerOrTheAttributesInClientCoordinates) {
    grid_window w;
    auto a = make_card(block(100));
    auto b = make_card(
        u"<div style=\"height:100px\" tooltip_caption=\"Подсказка\">"
        u"<span id=\"x\" tooltip_description=\"только описание\">x</span></div>");
    w.show({a, b});
    w.paint();
    EXPECT_FALSE(w.grid->GetToolTipInfo(POINT{20, 50}));
    a->take_hit = true;
    auto mine = w.grid->GetToolTipInfo(POINT{20, 50});
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->title, u"От контроллера");
    EXPECT_EQ(mine->text, u"Описание");
    EXPECT_EQ(mine->rect.top, 0);
    EXPECT_EQ(mine->rect.bottom, 1);
    // From the attributes: the ancestor's caption; its description only
    // when on the same element.
    auto attr = w.grid->GetToolTipInfo(POINT{20, 150});
    ASSERT_TRUE(attr);
    EXPECT_EQ(attr->text, u"Подсказка");
    EXPECT_EQ(attr->title, u"");
    EXPECT_EQ(attr->rect.top, 100);
    EXPECT_EQ(attr->rect.bottom, 101);
}

TEST(ResultGrid, NamedPicturesComeFromTheControllersRasterSet) {
    grid_window w;
    w.context.animation.value = false;
    auto pic = std::make_shared<imaging::picture>();
    pic->width = pic->height = 10;
    pic->pixels.assign(100, 0xFFC80000u);  // opaque red
    _com_ptr_t<picture_set> set(picture_set::create<picture_set>(), false);
    NorvCore::IRasterPtr raster(NorvUtil::MakePictureRaster(pic), false);
    set->rasters.emplace_back(u"norv:dot", raster);
    auto a = make_card(
        u"<div style=\"height:40px\"><img src=\"norv:dot\" width=\"10\" height=\"10\" "
        u"tooltip_caption=\"Точка\" tooltip_icon=\"norv:dot\">"
        u"<img src=\"norv:missing\" width=\"10\" height=\"10\"></div>");
    a->images = set;
    w.show({a});
    w.paint();
    EXPECT_EQ(w.pixel(5, 5), 0xC80000u);
    // The tool tip of the picture carries its icon.
    auto* cell = w.grid->GetRowCell(0);
    _com_ptr_t<NorvDirectory::TooltipInfoFiller> f(
        NorvDirectory::TooltipInfoFiller::create<NorvDirectory::TooltipInfoFiller>(), false);
    NorvCore::IDevPointPtr at(NorvUtil::DevPointFromXY(5, 5), false);
    VARIANT_BOOL done = VARIANT_FALSE;
    ASSERT_EQ(cell->HitTest(at, f.GetInterfacePtr(), &done), S_OK);
    EXPECT_EQ(done, VARIANT_TRUE);
    EXPECT_EQ(f->GetCaption(), u"Точка");
    EXPECT_EQ(f->GetIcon(), static_cast<IUnknown*>(raster.GetInterfacePtr()));
}

// ---- cards laid out side by side ------------------------------------------------------------

// A raster set that notes the threads it was asked on.
struct thread_noting_set : com_object<thread_noting_set, NorvCore::IRasterSet> {
    std::vector<std::pair<std::u16string, NorvCore::IRasterPtr>> rasters;
    std::vector<std::thread::id> threads;
    HRESULT get_Raster(BSTR tag, NorvCore::IRaster** out) override {
        threads.push_back(std::this_thread::get_id());
        *out = nullptr;
        for (auto& [name, r] : rasters)
            if (name == bstr_view(tag)) {
                *out = r;
                (*out)->AddRef();
            }
        return S_OK;
    }
};

// The cards coming into view are laid out on as many processors as the
// machine has beside the window's, up to seven, however busy it is (a busy
// machine shares its processors among the threads that want them, so they
// still end sooner together); never one by one unless asked.
TEST(ResultGrid, CardsAreLaidOutSideBySideOnABusyMachineToo) {
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t beside = std::min<size_t>(cores - 1, 7);
    struct restore {
        ~restore() { DirectoryViewGrid::SetSideBySide(DirectoryViewGrid::SideBySide::always); }
    } restore_mode;
    for (size_t pieces : {0, 1, 2, 5, 8, 30}) {
        const size_t want = pieces < 2 ? 0 : std::min(pieces - 1, beside);
        EXPECT_EQ(DirectoryViewGrid::SideBySideHelpers(pieces), want) << pieces;
    }
    DirectoryViewGrid::SetSideBySide(DirectoryViewGrid::SideBySide::never);
    EXPECT_EQ(DirectoryViewGrid::SideBySideHelpers(8), 0u);
}

// The windows of two cities lay out their cards on threads of their own at
// the same time: the threads that help them take one list at a time, and
// each list comes out as it does alone.
TEST(ResultGrid, TwoWindowsLayingOutAtOnce) {
    struct restore {
        ~restore() { DirectoryViewGrid::SetSideBySide(DirectoryViewGrid::SideBySide::always); }
    } restore_mode;
    auto cards = [] {
        std::vector<card_ptr> list;
        for (int i = 0; i < 8; ++i)
            list.push_back(make_card(u"<div>Карточка " + std::u16string(size_t(i + 1), u'ж') +
                                     u" с текстом, который переносится на другие строки при "
                                     u"ширине сетки: раз два три четыре пять шесть</div>"));
        return list;
    };
    for (auto mode : {DirectoryViewGrid::SideBySide::never, DirectoryViewGrid::SideBySide::always}) {
        DirectoryViewGrid::SetSideBySide(mode);
        std::vector<int> alone;
        {
            grid_window w(417, 900);
            w.context.animation.value = false;
            w.show(cards());
            for (size_t i = 0; i < 8; ++i) {
                ASSERT_TRUE(w.grid->IsRowMeasured(i)) << i;
                alone.push_back(w.grid->GetRowHeight(i));
            }
        }
        std::atomic<int> wrong{0};
        auto city = [&] {
            grid_window w(417, 900);
            w.context.animation.value = false;
            for (int round = 0; round < 40; ++round) {
                w.show(cards());
                for (size_t i = 0; i < 8; ++i)
                    if (!w.grid->IsRowMeasured(i) || w.grid->GetRowHeight(i) != alone[i]) ++wrong;
            }
        };
        std::thread first(city), second(city);
        first.join();
        second.join();
        EXPECT_EQ(wrong.load(), 0) << int(mode);
    }
}

TEST(ResultGrid, CardsComingIntoViewTogetherAreLaidOutAsEachAlone) {
    // Side by side whatever else the machine runs, and back to the default.
    DirectoryViewGrid::SetSideBySide(DirectoryViewGrid::SideBySide::always);
    struct restore {
        ~restore() {
            DirectoryViewGrid::SetSideBySide(DirectoryViewGrid::SideBySide::always);
        }
    } restore_mode;
    auto pic = std::make_shared<imaging::picture>();
    pic->width = pic->height = 30;
    pic->pixels.assign(900, 0xFFC80000u);  // opaque red
    NorvCore::IRasterPtr raster(NorvUtil::MakePictureRaster(pic), false);
    auto make = [&](_com_ptr_t<thread_noting_set> set) {
        std::vector<card_ptr> cards = {
            make_card(u"<div>Первая карточка с текстом, который переносится на другие строки "
                      u"при ширине сетки: раз два три четыре пять шесть семь восемь</div>"),
            // The picture gives the row its height.
            make_card(u"<img src=\"norv:dot\"><br>С картинкой"),
            // The same picture named with a character reference, and
            // one that only a style names: the layout asks for pictures
            // the card's text does not spell out.
            make_card(u"<img src=\"norv:d&#111;t\"><br>Со ссылкой"),
            make_card(u"<div style=\"width:30px;height:30px;"
                      u"background-image:url(norv:dot)\"></div>"),
            make_card(u"<div>не будет</div>"),
            make_card(block(40)),
        };
        cards[4]->fail_content = true;
        for (auto& c : cards) c->images = set;
        return cards;
    };
    auto set = [&] {
        _com_ptr_t<thread_noting_set> s(thread_noting_set::create<thread_noting_set>(), false);
        s->rasters.emplace_back(u"norv:dot", raster);
        return s;
    };
    // Each card alone in a grid.
    std::vector<int> alone;
    for (size_t i = 0; i < 6; ++i) {
        grid_window w;
        w.context.animation.value = false;
        w.show({make(set())[i]});
        ASSERT_TRUE(w.grid->IsRowMeasured(0));
        alone.push_back(w.grid->GetRowHeight(0));
    }
    EXPECT_GT(alone[0], 2 * alone[5] / 3);  // several lines
    EXPECT_GE(alone[1], 30);
    EXPECT_EQ(alone[2], alone[1]);  // the picture of the character reference
    EXPECT_EQ(alone[3], 30);
    EXPECT_EQ(alone[4], 0);
    // All of them in view at once.
    grid_window w(417, 600);
    w.context.animation.value = false;
    auto s = set();
    auto cards = make(s);
    w.show(cards);
    for (size_t i = 0; i < 6; ++i) {
        ASSERT_TRUE(w.grid->IsRowMeasured(i)) << i;
        EXPECT_EQ(w.grid->GetRowHeight(i), alone[i]) << i;
        EXPECT_EQ(cards[i]->contents, 1) << i;
    }
    w.paint();
    for (size_t i : {1, 2, 3})
        EXPECT_EQ(w.pixel(15, int(w.grid->GetRowTop(i)) + 15), 0xC80000u) << i;
    // The raster set was asked on this thread only.
    EXPECT_FALSE(s->threads.empty());
    for (const auto& t : s->threads) EXPECT_EQ(t, std::this_thread::get_id());
    // Drawn one by one here, the window shows the same pixels; in a lower
    // window scrolled to cut the rows at the view's edges, too.
    auto same_pixels = [](grid_window& g, int height) {
        g.paint();
        frame_buffer_view f = window_frame_buffer(g.top);
        const std::vector<uint32_t> side_by_side(f.pixels, f.pixels + size_t(f.stride) * height);
        DirectoryViewGrid::SetSideBySide(DirectoryViewGrid::SideBySide::never);
        g.paint();
        f = window_frame_buffer(g.top);
        const std::vector<uint32_t> one_by_one(f.pixels, f.pixels + size_t(f.stride) * height);
        DirectoryViewGrid::SetSideBySide(DirectoryViewGrid::SideBySide::always);
        return side_by_side == one_by_one;
    };
    EXPECT_TRUE(same_pixels(w, 600));
    grid_window low(417, 70);
    low.context.animation.value = false;
    low.show(make(set()));
    low.grid->ScrollTo(17);
    ASSERT_EQ(low.grid->GetScrollY(), 17);
    EXPECT_TRUE(same_pixels(low, 70));
}

// ---- nothing found -------------------------------------------------------------------------

TEST(ResultGrid, NothingFoundSaysWhatWasSearchedFor) {
    EXPECT_EQ(DirectoryViewGrid::DescribeSearch(
                  u"<caption>Поиск</caption><description>Вы искали</description>"
                  u"<criterion>а</criterion><criterion>б</criterion>"
                  u"<description>в</description>"),
              u"Поиск. Вы искали а, б в ");
    EXPECT_EQ(DirectoryViewGrid::DescribeSearch(u""), u"");
    EXPECT_EQ(DirectoryViewGrid::DescribeSearch(u"<caption>не закрыт"), u"");
    grid_window w;
    w.context.description = u"<caption>Поиск</caption><criterion>ул. Ленина</criterion>";
    w.show({});
    EXPECT_EQ(w.grid->GetRowCount(), 0u);
    EXPECT_EQ(w.grid->GetContentHeight(), 0);
    EXPECT_EQ(w.grid->GetMaxScrollY(), 0);
    w.paint();
    // The green line above, the red text of string 466 below it.
    auto rows_with = [&](uint32_t rgb) {
        std::vector<int> rows;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 390; ++x)
                if (w.pixel(x, y) == rgb) {
                    rows.push_back(y);
                    break;
                }
        return rows;
    };
    auto green = rows_with(0x4E6F45), red = rows_with(0xC92525);
    ASSERT_FALSE(green.empty());
    ASSERT_FALSE(red.empty());
    EXPECT_LT(green.back(), red.front());
    EXPECT_GE(green.front(), 4);
    // Several lines of red: it wraps.
    EXPECT_GT(red.back() - red.front(), 20);
}

// ---- the view object, the page frame -------------------------------------------------------

TEST(ResultGrid, TheViewObjectAnswersEFailOnceTheGridIsGone) {
    auto w = std::make_unique<grid_window>();
    NorvCore::IDirectoryViewPtr view(w->grid->GetViewObject(), false);
    EXPECT_EQ(view->OnCellChanged(nullptr), E_INVALIDARG);
    auto a = make_card(block(10));
    w->show({a});
    EXPECT_EQ(view->EnsureVisible(w->grid->GetRowCell(0)), S_OK);
    NorvCore::IDirectoryViewCellPtr cell = w->grid->GetRowCell(0);
    w.reset();
    EXPECT_EQ(view->OnCellChanged(cell), E_FAIL);
    EXPECT_EQ(a->detaches, 1);
}

TEST(ResultGrid, EnsureVisibleScrollsARowIntoViewButNotPastItsTop) {
    grid_window w;
    auto cards = cards_of_heights({100, 100, 500, 100, 100, 100, 100, 100, 100});
    w.show(cards);
    w.idle_until_measured();
    NorvCore::IDirectoryViewPtr view(w.grid->GetViewObject(), false);
    // Entirely below: its top to the top.
    view->EnsureVisible(w.grid->GetRowCell(5));
    EXPECT_EQ(w.grid->GetScrollY(), 900);
    w.grid->ScrollTo(150);
    // Taller than the window with its top in view: to its top.
    view->EnsureVisible(w.grid->GetRowCell(2));
    EXPECT_EQ(w.grid->GetScrollY(), 200);
    // Already whole: nothing.
    w.grid->ScrollTo(0);
    view->EnsureVisible(w.grid->GetRowCell(1));
    EXPECT_EQ(w.grid->GetScrollY(), 0);
}

TEST(HTMLParamContext, OnePerWindowAForeignValueReplacedTahomaWithoutMetrics) {
    test_context one, two;
    auto a = NorvDirectory::HTMLParamContext::FromContext(&one);
    auto b = NorvDirectory::HTMLParamContext::FromContext(&one);
    auto c = NorvDirectory::HTMLParamContext::FromContext(&two);
    EXPECT_EQ(a.GetInterfacePtr(), b.GetInterfacePtr());
    EXPECT_NE(a.GetInterfacePtr(), c.GetInterfacePtr());
    EXPECT_EQ(&a->GetPageHead(), &b->GetPageHead());
    EXPECT_NE(a->GetPageHead().find(u"font-family:Tahoma;font-size:11px;"), std::u16string::npos);
    EXPECT_EQ(a->GetPageHead().rfind(u"<body>"), a->GetPageHead().size() - 6);
    EXPECT_EQ(a->GetPageTail(), u"</body></html>");
    // A foreign value under the key is replaced.
    test_context three;
    _bstr_t key(NorvDirectory::kHTMLParamContextKey);
    three.GetExecContext(true)->put_CustomInfo(key.raw(), _variant_t(int32_t(7)));
    auto d = NorvDirectory::HTMLParamContext::FromContext(&three);
    ASSERT_TRUE(d);
    EXPECT_EQ(NorvDirectory::HTMLParamContext::FromContext(&three).GetInterfacePtr(),
              d.GetInterfacePtr());
    EXPECT_THROW(NorvDirectory::HTMLParamContext::FromContext(nullptr), std::invalid_argument);
}

TEST(HTMLViewCell, ArgumentsStatesAndParents) {
    test_context ctx;
    NorvCore::IDirectoryViewCellPtr cell(
        NorvDirectory::DirectoryHTMLViewCellCOMObject::Create(&ctx), false);
    HDC dc = CreateCompatibleDC(nullptr);
    int32_t h = 5;
    EXPECT_EQ(cell->CalcHeight(dc, 0, &h), E_INVALIDARG);
    EXPECT_EQ(h, 0);
    NorvCore::IDevRectPtr r(NorvUtil::DevRectFromXY(0, 0, 10, 10), false);
    EXPECT_EQ(cell->Draw(dc, r), S_FALSE);              // before any measure
    EXPECT_EQ(cell->CalcHeight(dc, 100, &h), S_FALSE);  // no controller
    auto failing = make_card(u"x");
    failing->fail_content = true;
    ASSERT_EQ(cell->putref_Controller(failing), S_OK);
    EXPECT_EQ(cell->CalcHeight(dc, 100, &h), S_OK);
    EXPECT_EQ(h, 0);  // the empty page
    auto nested = make_card(u"<div id=\"g\"><p><span id=\"s\">t</span></p></div>");
    ASSERT_EQ(cell->putref_Controller(nested), S_OK);
    EXPECT_EQ(failing->detaches, 1);
    EXPECT_EQ(cell->CalcHeight(dc, 100, &h), S_OK);
    EXPECT_GT(h, 0);
    NorvCore::IDirectoryHTMLViewCellPtr html(cell);
    _bstr_t s(u"s"), g(u"g"), out;
    EXPECT_EQ(html->GetParentElementID(s.raw(), out.GetAddress()), S_OK);
    EXPECT_EQ(std::u16string(out.view()), u"g");
    EXPECT_EQ(html->GetParentElementID(g.raw(), out.GetAddress()), S_FALSE);
    EXPECT_EQ(std::u16string(out.view()), u"");
    // Without a view, Update answers S_FALSE.
    EXPECT_EQ(html->Update(), S_FALSE);
    // A controller without the HTML interface is refused; the old one stays.
    _com_ptr_t<copier> foreign(copier::create<copier>(), false);
    struct plain_controller : com_object<plain_controller, NorvCore::IDirectoryViewCellController> {
        HRESULT OnAttach(NorvCore::IDirectoryViewCell*) override { return S_OK; }
        HRESULT OnDetach() override { return S_OK; }
    };
    NorvCore::IDirectoryViewCellControllerPtr p(plain_controller::create<plain_controller>(),
                                                false);
    EXPECT_EQ(cell->putref_Controller(p), E_INVALIDARG);
    NorvCore::IDirectoryViewCellControllerPtr now;
    cell->get_Controller(&now);
    EXPECT_EQ(now.GetInterfacePtr(), static_cast<NorvCore::IDirectoryViewCellController*>(nested));
    DeleteDC(dc);
}

TEST(HTMLViewCell, AControllerCallingBackWhileItsCardLoadsDoesNotReenterTheLoad) {
    grid_window w;
    auto a = make_card(block(70));
    int inner_height = -1;
    HRESULT inner = S_OK;
    w.show({a});
    NorvCore::IDirectoryViewCell* cell = w.grid->GetRowCell(0);
    HDC dc = CreateCompatibleDC(nullptr);
    bool asked = false;
    // A card whose MakeContent asks its cell to measure, update and draw.
    struct hook_card : com_object<hook_card, NorvCore::IDirectoryViewCellController,
                                  NorvCore::IDirectoryHTMLViewCellController> {
        std::function<void()> during;
        int contents = 0;
        HRESULT OnAttach(NorvCore::IDirectoryViewCell*) override { return S_OK; }
        HRESULT OnDetach() override { return S_OK; }
        HRESULT MakeContent(BSTR* out) override {
            ++contents;
            if (during) during();
            *out = bstr_from(block(90));
            return S_OK;
        }
        HRESULT get_Images(NorvCore::IRasterSet** out) override {
            *out = nullptr;
            return S_OK;
        }
        HRESULT OnSetCursor(BSTR, VARIANT_BOOL* out) override {
            *out = VARIANT_FALSE;
            return S_OK;
        }
        HRESULT OnLink(BSTR) override { return S_OK; }
        HRESULT OnClick(BSTR) override { return S_OK; }
        HRESULT FillContextMenu(BSTR, NorvCore::IMenu*) override { return S_OK; }
        HRESULT HitTest(BSTR, NorvCore::IHitTestFill*, VARIANT_BOOL* out) override {
            *out = VARIANT_FALSE;
            return S_OK;
        }
    };
    _com_ptr_t<hook_card> hook(hook_card::create<hook_card>(), false);
    hook->during = [&] {
        asked = true;
        int32_t h = 0;
        inner = cell->CalcHeight(dc, 200, &h);
        inner_height = h;
        NorvCore::IDirectoryHTMLViewCellPtr html(cell);
        html->Update();
        NorvCore::IDevRectPtr r(NorvUtil::DevRectFromXY(0, 0, 10, 10), false);
        cell->Draw(dc, r);
    };
    ASSERT_EQ(cell->putref_Controller(hook), S_OK);
    int32_t h = 0;
    EXPECT_EQ(cell->CalcHeight(dc, 200, &h), S_OK);
    EXPECT_TRUE(asked);
    EXPECT_EQ(hook->contents, 1);  // the call from inside did not load again
    EXPECT_EQ(inner, S_FALSE);
    EXPECT_EQ(inner_height, 0);
    EXPECT_EQ(h, 90);
    DeleteDC(dc);
}

TEST(ResultGrid, KeepsLayoutsOnlyForTheViewAndTheNextWheelStep) {
    grid_window w;
    w.context.animation.value = false;
    auto cards = cards_of_heights(std::vector<int>(400, 50));
    w.show(cards);
    w.paint();
    w.idle_until_measured();
    const int64_t step = std::max<int64_t>(300, 3 * w.grid->GetLineStep());  // 600
    ASSERT_EQ(step, 600);
    auto doc_of = [](NorvCore::IDirectoryViewCell* c) {
        return static_cast<NorvDirectory::DirectoryHTMLViewCellCOMObject*>(c)->GetDocument();
    };
    // The view (rows 0-5) and the next step down (rows 12-17) hold theirs.
    for (size_t i : {size_t(0), size_t(5), size_t(12), size_t(17)})
        EXPECT_NE(doc_of(w.grid->GetRowCell(i)), nullptr) << i;
    for (size_t i : {size_t(7), size_t(11), size_t(18), size_t(200)})
        EXPECT_EQ(doc_of(w.grid->GetRowCell(i)), nullptr) << i;
    EXPECT_LE(w.grid->GetLiveLayoutCount(), 14u);
    // A wheel step finds its rows ready: none is built at the repaint.
    int built_before = 0;
    for (auto& c : cards) built_before += c->contents;
    SetFocus(w.hwnd());
    win32_input::mouse_wheel(w.top, -120, 100, 100);
    w.pump();
    EXPECT_EQ(w.grid->GetScrollY(), 600);
    int built_after = 0;
    for (auto& c : cards) built_after += c->contents;
    EXPECT_EQ(built_after, built_before);
    // The rows left behind let go of theirs.
    EXPECT_EQ(doc_of(w.grid->GetRowCell(0)), nullptr);
}

// ---- bad input -----------------------------------------------------------------------------

// A cell that fails every draw.
struct failing_cell : com_object<failing_cell, NorvCore::IDirectoryViewCell> {
    NorvCore::IDirectoryViewCellControllerPtr controller;
    HRESULT CalcHeight(HDC, int32_t, int32_t* out) override {
        *out = 50;
        return S_OK;
    }
    HRESULT Draw(HDC, NorvCore::IDevRect*) override { throw std::runtime_error("broken"); }
    HRESULT OnSetCursor(NorvCore::IDevPoint*, VARIANT_BOOL*) override { return E_FAIL; }
    HRESULT OnClick(NorvCore::IDevPoint*) override { return E_FAIL; }
    HRESULT FillContextMenu(NorvCore::IDevPoint*, NorvCore::IMenu*) override { return E_FAIL; }
    HRESULT get_Controller(NorvCore::IDirectoryViewCellController** out) override {
        *out = controller;
        if (*out) (*out)->AddRef();
        return S_OK;
    }
    HRESULT putref_Controller(NorvCore::IDirectoryViewCellController* c) override {
        controller = c;
        return S_OK;
    }
    HRESULT get_View(NorvCore::IDirectoryView** out) override {
        *out = nullptr;
        return S_FALSE;
    }
    HRESULT putref_View(NorvCore::IDirectoryView*) override { return S_OK; }
    HRESULT HitTest(NorvCore::IDevPoint*, NorvCore::IHitTestFill*, VARIANT_BOOL*) override {
        return E_FAIL;
    }
};

// Every second cell fails; the others are standard cells.
struct mixed_factory : com_object<mixed_factory, NorvCore::IDirectoryViewCellFactory> {
    test_context* context = nullptr;
    int made = 0;
    HRESULT CreateViewCell(NorvCore::IDirectoryViewCell** out) override {
        if (made++ % 2)
            *out = failing_cell::create<NorvCore::IDirectoryViewCell>();
        else
            *out = NorvDirectory::DirectoryHTMLViewCellCOMObject::Create(context);
        return S_OK;
    }
};

// Standard cells, counted; failing from the given call on.
struct counting_factory : com_object<counting_factory, NorvCore::IDirectoryViewCellFactory> {
    test_context* context = nullptr;
    int made = 0;
    int fail_from = 1 << 30;
    HRESULT CreateViewCell(NorvCore::IDirectoryViewCell** out) override {
        if (made >= fail_from) return E_OUTOFMEMORY;
        ++made;
        *out = NorvDirectory::DirectoryHTMLViewCellCOMObject::Create(context);
        return S_OK;
    }
};

TEST(ResultGrid, CellsAreReusedInOrderAndOnlyTheMissingOnesMade) {
    _com_ptr_t<counting_factory> f(counting_factory::create<counting_factory>(), false);
    grid_window w(417, 300, f);
    f->context = &w.context;
    auto first = cards_of_heights({50, 50, 50});
    w.show(first);
    EXPECT_EQ(f->made, 3);
    NorvCore::IDirectoryViewCell* cell0 = w.grid->GetRowCell(0);
    auto second = cards_of_heights({50, 50, 50, 50, 50});
    w.show(second);
    EXPECT_EQ(f->made, 5);
    EXPECT_EQ(w.grid->GetRowCell(0), cell0);
    EXPECT_EQ(first[0]->detaches, 1);
    EXPECT_EQ(second[0]->attaches, 1);
    auto third = cards_of_heights({50, 50});
    w.show(third);
    EXPECT_EQ(f->made, 5);
    EXPECT_EQ(w.grid->GetRowCount(), 2u);
    EXPECT_EQ(second[4]->detaches, 1);
    // A factory failing: the error reaches the caller, the rows made stay
    // unbound and the previous list stays current.
    auto previous = w.grid->GetResults();
    f->fail_from = 6;
    auto fourth = cards_of_heights({50, 50, 50, 50});
    auto list = std::make_shared<NorvDirectory::DirectoryResultList>();
    for (auto& c : fourth) list->Add(c);
    EXPECT_THROW(w.grid->SetResults(list), _com_error);
    EXPECT_EQ(w.grid->GetResults(), previous);
    EXPECT_EQ(w.grid->GetRowCount(), 3u);
    EXPECT_EQ(third[0]->detaches, 1);
    for (auto& c : fourth) EXPECT_EQ(c->attaches, 0);
    w.paint();  // still paints
}

TEST(ResultGridBadInput, ACellThatFailsToDrawIsSkippedAndTheOthersDrawn) {
    _com_ptr_t<mixed_factory> f(mixed_factory::create<mixed_factory>(), false);
    grid_window w(417, 300, f);
    f->context = &w.context;
    w.context.animation.value = false;
    auto cards = cards_of_heights({50, 50, 50, 50});
    for (auto& c : cards)
        c->html = block(50, u"<div style=\"background:#0000ff;height:50px\"></div>");
    w.show(cards);
    w.paint();
    EXPECT_EQ(w.pixel(100, 25), 0x0000FFu);   // row 0 drew
    EXPECT_EQ(w.pixel(100, 75), 0xEDEDEDu);   // row 1 failed: its background
    EXPECT_EQ(w.pixel(100, 125), 0x0000FFu);  // row 2 drew
}

TEST(ResultGridBadInput, HugeMalformedAndEndlessCardsDrawWhatTheyCan) {
    grid_window w;
    w.context.animation.value = false;
    // 8 MB of HTML: refused by the engine, the row is its empty page.
    std::u16string big(8 * 1024 * 1024, u'a');
    auto huge = make_card(big);
    auto broken = make_card(u"<div style=\"height:40px\"><table><tr><td><b>не <i>закрыт");
    auto endless = make_card(block(100000 * 60));
    auto after = make_card(block(50));
    w.show({huge, broken, endless, after});
    w.idle_until_measured();
    EXPECT_EQ(w.grid->GetRowHeight(0), 0);
    EXPECT_GE(w.grid->GetRowHeight(1), 40);
    EXPECT_EQ(w.grid->GetRowHeight(2), DirectoryViewGrid::kMaxRowHeight);
    EXPECT_EQ(w.grid->GetRowHeight(3), 50);
    // Scrolled into the endless card and past it, the grid still paints.
    w.grid->ScrollTo(500000);
    w.paint();
    EXPECT_EQ(w.pixel(100, 100), 0xFFFFFFu);  // row 2 is even: white
    w.grid->ScrollTo(w.grid->GetMaxScrollY());
    w.paint();
    EXPECT_EQ(w.pixel(100, 290), 0xEDEDEDu);  // the last row, odd
}

TEST(ResultGridBadInput, AHundredThousandEntriesAreBoundWithoutBuildingThem) {
    grid_window w;
    w.context.animation.value = false;
    w.paint();  // reads the option
    std::vector<card_ptr> cards;
    cards.reserve(100000);
    for (int i = 0; i < 100000; ++i) cards.push_back(make_card(block(30)));
    w.show(cards);
    w.paint();
    int built = 0;
    for (auto& c : cards) built += c->contents > 0;
    EXPECT_LE(built, 12);
    EXPECT_EQ(w.grid->GetRowCount(), 100000u);
    // The range covers every row by estimate.
    EXPECT_GT(w.grid->GetContentHeight(), 100000 * 20);
    w.grid->ScrollTo(w.grid->GetMaxScrollY());
    w.paint();
    EXPECT_TRUE(w.grid->IsRowMeasured(99999));
}

}  // namespace
