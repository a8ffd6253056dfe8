// The toolkit's tab control on the headless window system: the pages'
// windows shown and hidden with their tab, scripted clicks and keys, the
// owner's hearing (and refusing) of changes made by the user, hidden tabs,
// the page's frame and the current tab drawn joined to it, and a page's
// windows drawn over the control.
#include <gtest/gtest.h>

#include <vector>

#include "platform/toolkit/tab_control.h"
#include "platform/win32/clock.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "tests/support/site_window.h"

namespace {

void pump() {
    for (int round = 0; round < 10; ++round) {
        MSG m;
        bool any = false;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        if (!any) break;
    }
}

// A page's window: a solid colour.
LRESULT colour_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT c{};
        GetClientRect(h, &c);
        HBRUSH b = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrW(h, GWLP_USERDATA)));
        FillRect(dc, &c, b);
        DeleteObject(b);
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

class tab_control : public ::testing::Test {
protected:
    void SetUp() override {
        win32_clock::use_virtual(true);
        site = norv_test::make_site_window(u"TabControlTestSite", norv_test::white_site_proc, 400, 300);
        win32_input::window_focus(site, true);
        static bool registered = false;
        if (!registered) {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = colour_proc;
            wc.lpszClassName = u"TabControlTestPage";
            RegisterClassExW(&wc);
            registered = true;
        }
        ASSERT_TRUE(tabs.Create(site, RECT{10, 10, 390, 210}, 55));
        for (const char16_t* c : {u"Описание", u"Стиль", u"Координаты", u"Обновление"}) tabs.AddItem(c);
        const COLORREF colours[4] = {RGB(255, 0, 0), RGB(0, 160, 0), RGB(0, 0, 255), RGB(255, 200, 0)};
        RECT page = tabs.GetPageRect();
        for (int i = 0; i < 4; ++i) {
            // Two windows a page, made after the control (as a dialog makes
            // its pages' controls).
            for (int k = 0; k < 2; ++k) {
                HWND w = CreateWindowExW(0, u"TabControlTestPage", u"", WS_CHILD | WS_VISIBLE, page.left + 10 + 60 * k,
                                         page.top + 10, 50, 40, site, nullptr, nullptr, nullptr);
                SetWindowLongPtrW(w, GWLP_USERDATA, static_cast<LONG_PTR>(colours[i]));
                pages[i].push_back(w);
            }
            tabs.SetItemWindows(i, pages[i]);
        }
        tabs.on_change = [this](int i) { changes.push_back(i); };
        pump();
    }
    void TearDown() override {
        tabs.Destroy();
        DestroyWindow(site);
    }
    // Which pages' windows are shown: one flag a page, both windows alike.
    std::vector<bool> shown() {
        std::vector<bool> out;
        for (auto& p : pages) {
            bool a = IsWindowVisible(p[0]) != FALSE, b = IsWindowVisible(p[1]) != FALSE;
            EXPECT_EQ(a, b);
            out.push_back(a);
        }
        return out;
    }
    void click_tab(int i) {
        RECT r{};
        ASSERT_TRUE(tabs.GetItemRect(i, &r));
        POINT p{10 + (r.left + r.right) / 2, 10 + (r.top + r.bottom) / 2};
        win32_input::mouse_button(site, win32_input::button::left, true, p.x, p.y);
        win32_input::mouse_button(site, win32_input::button::left, false, p.x, p.y);
        pump();
    }
    void key(UINT vk) {
        win32_input::key(vk, true);
        win32_input::key(vk, false);
        pump();
    }
    uint32_t pixel(int x, int y) {
        frame_buffer_view fb = window_frame_buffer(site);
        return fb.pixels ? fb.pixels[y * fb.stride + x] & 0xFFFFFF : 0xFFFFFFFF;
    }

    HWND site = nullptr;
    CXTPTabControl tabs;
    std::vector<HWND> pages[4];
    std::vector<int> changes;
};

TEST_F(tab_control, the_current_tabs_windows_show_and_the_others_hide) {
    EXPECT_EQ(tabs.GetCurSel(), 0);
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false, false}));
    // Clicks on the tabs: each shows its page alone and is heard.
    click_tab(2);
    EXPECT_EQ(tabs.GetCurSel(), 2);
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, true, false}));
    click_tab(2);  // the current tab again: nothing to hear
    click_tab(1);
    EXPECT_EQ(changes, (std::vector<int>{2, 1}));
    // The program's own choice is not heard.
    ASSERT_TRUE(tabs.SetCurSel(3));
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(changes.size(), 2u);
    EXPECT_FALSE(tabs.SetCurSel(4));
    EXPECT_FALSE(tabs.SetCurSel(-1));
    EXPECT_EQ(tabs.GetCurSel(), 3);
    // The same through the control's messages.
    HWND w = tabs.GetSafeHwnd();
    EXPECT_EQ(SendMessageW(w, TCM_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(SendMessageW(w, TCM_SETCURSEL, 0, 0), 3);
    EXPECT_EQ(SendMessageW(w, TCM_SETCURSEL, 9, 0), -1);
    EXPECT_EQ(tabs.GetCurSel(), 0);
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false, false}));
    RECT by_message{}, direct{};
    ASSERT_TRUE(SendMessageW(w, TCM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&by_message)));
    ASSERT_TRUE(tabs.GetItemRect(2, &direct));
    EXPECT_EQ(by_message.left, direct.left);
    EXPECT_EQ(by_message.right, direct.right);
    EXPECT_EQ(changes.size(), 2u);
}

TEST_F(tab_control, keys_move_through_the_shown_tabs_and_the_owner_may_refuse) {
    click_tab(1);  // the control has the focus now
    ASSERT_EQ(GetFocus(), tabs.GetSafeHwnd());
    tabs.SetItemVisible(2, false);
    key(VK_RIGHT);  // over the hidden tab
    EXPECT_EQ(tabs.GetCurSel(), 3);
    key(VK_RIGHT);  // the last stays
    EXPECT_EQ(tabs.GetCurSel(), 3);
    key(VK_HOME);
    EXPECT_EQ(tabs.GetCurSel(), 0);
    key(VK_END);
    EXPECT_EQ(tabs.GetCurSel(), 3);
    key(VK_LEFT);
    EXPECT_EQ(tabs.GetCurSel(), 1);
    EXPECT_EQ(changes, (std::vector<int>{1, 3, 0, 3, 1}));
    // Refused: the tab and its page stay.
    tabs.on_changing = [](int from, int to) { return !(from == 1 && to == 0); };
    key(VK_LEFT);
    EXPECT_EQ(tabs.GetCurSel(), 1);
    EXPECT_EQ(shown(), (std::vector<bool>{false, true, false, false}));
    click_tab(3);
    EXPECT_EQ(tabs.GetCurSel(), 3);
}

TEST_F(tab_control, a_hidden_tab_leaves_the_row_and_gives_way_when_current) {
    RECT before{};
    ASSERT_TRUE(tabs.GetItemRect(3, &before));
    ASSERT_TRUE(tabs.SetCurSel(1));
    tabs.SetItemVisible(1, false);
    RECT r{};
    EXPECT_FALSE(tabs.GetItemRect(1, &r));
    // The first shown tab is current and its page shows; no page of the
    // hidden tab is left shown.
    EXPECT_EQ(tabs.GetCurSel(), 0);
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false, false}));
    EXPECT_FALSE(tabs.SetCurSel(1));
    // The tabs after it moved left by its width.
    ASSERT_TRUE(tabs.GetItemRect(3, &r));
    EXPECT_LT(r.left, before.left);
    // Back in the row, where it was.
    tabs.SetItemVisible(1, true);
    ASSERT_TRUE(tabs.GetItemRect(3, &r));
    EXPECT_EQ(r.left, before.left);
    // A click where no tab is (right of the last one) changes nothing.
    ASSERT_TRUE(tabs.GetItemRect(3, &r));
    win32_input::mouse_button(site, win32_input::button::left, true, 10 + r.right + 20, 20);
    win32_input::mouse_button(site, win32_input::button::left, false, 10 + r.right + 20, 20);
    pump();
    EXPECT_EQ(tabs.GetCurSel(), 0);
    EXPECT_TRUE(changes.empty());
}

TEST_F(tab_control, the_page_frame_and_the_pages_windows_are_drawn) {
    click_tab(1);
    UpdateWindow(site);
    pump();
    RECT page = tabs.GetPageRect();
    // The page's windows lie over the control: green where they are.
    EXPECT_EQ(pixel(page.left + 30, page.top + 30), 0x00A000u);
    EXPECT_EQ(pixel(page.left + 90, page.top + 30), 0x00A000u);
    // The page: the face colour inside, shadows at the right and bottom.
    int top = 10 + CXTPTabControl::kTabHeight;
    uint32_t face = GetSysColor(COLOR_BTNFACE) & 0xFFFFFF;
    uint32_t face_rgb = ((face & 0xFF) << 16) | (face & 0xFF00) | ((face >> 16) & 0xFF);
    ASSERT_NE(face_rgb, 0xFFFFFFu);
    EXPECT_EQ(pixel(page.left + 200, page.top + 100), face_rgb);
    EXPECT_EQ(pixel(389, 150), 0x404040u);
    EXPECT_EQ(pixel(150, 209), 0x404040u);
    // The current tab joins its page: no light line under it; under
    // another tab the line runs on.
    RECT cur{}, other{};
    ASSERT_TRUE(tabs.GetItemRect(1, &cur));
    ASSERT_TRUE(tabs.GetItemRect(3, &other));
    int mid_cur = 10 + (cur.left + cur.right) / 2, mid_other = 10 + (other.left + other.right) / 2;
    EXPECT_EQ(pixel(mid_cur, top), face_rgb);
    EXPECT_EQ(pixel(mid_other, top), 0xFFFFFFu);
    // The current tab stands higher than the others.
    EXPECT_LT(cur.top, other.top);
}

}  // namespace
