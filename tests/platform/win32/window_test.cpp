// Window creation and destruction, attributes, the tree and messages that
// reach windows which are gone.
#include <gtest/gtest.h>

#include "tests/platform/win32/test_window.h"

using namespace win32_test;
using V = std::vector<std::string>;

namespace {

// WM_DESTROY runs from the parent down and WM_NCDESTROY from the innermost child up, so a parent's
// last message comes after those of its children.
TEST(Window, CreateAndDestroyMessageOrder) {
    the_log().take();
    HWND top = make("top", WS_VISIBLE);
    HWND child = make("child", WS_CHILD | WS_VISIBLE, top, RECT{10, 10, 50, 50});
    HWND grand = make("grand", WS_CHILD, child, RECT{1, 1, 5, 5});
    ASSERT_TRUE(top && child && grand);
    // Drops whatever creation and showing have logged, so that the list below holds destruction
    // alone.
    the_log().take();
    EXPECT_TRUE(DestroyWindow(top));
    EXPECT_EQ(the_log().take(), (V{"destroy:top", "destroy:child", "destroy:grand",
                                   "ncdestroy:grand", "ncdestroy:child", "ncdestroy:top"}));
    for (HWND h : {top, child, grand}) EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(DestroyWindow(top));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// Returning -1 from WM_CREATE makes CreateWindowExW give back null. The class is registered,
// looked up and unregistered with three different spellings of its name, because class names are
// compared without regard to case.
TEST(Window, CreateFailsWhenCreateSaysSo) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpszClassName = u"NorvRefusing";
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        return m == WM_CREATE ? -1 : DefWindowProcW(h, m, w, l);
    };
    ASSERT_NE(RegisterClassExW(&wc), 0);
    // The second registration of the same name must fail and leave the first one in force.
    EXPECT_EQ(RegisterClassExW(&wc), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    EXPECT_EQ(CreateWindowExW(0, u"norvrefusing", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                              nullptr),
              nullptr);
    EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                              nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
    EXPECT_TRUE(UnregisterClassW(u"NORVREFUSING", nullptr));
}

TEST(Window, MessagesToAWindowThatIsGoneFail) {
    HWND w = make("w");
    // Posted while the window still exists, so the message is in the queue when the window is
    // destroyed further down.
    PostMessageW(w, WM_USER + 1, 0, 0);
    bool destroyed_inside = false;
    on(w, WM_USER + 2, [&](HWND h, WPARAM, LPARAM) -> LRESULT {
        DestroyWindow(h);  // inside its own message
        destroyed_inside = !IsWindow(h);
        return 42;
    });
    // The sender still receives the hook's 42, although the window was gone before the hook
    // returned.
    EXPECT_EQ(SendMessageW(w, WM_USER + 2, 0, 0), 42);
    EXPECT_TRUE(destroyed_inside);
    // Clears the messages of the destruction, so that an empty log after the drain proves that the
    // posted message reached no procedure.
    the_log().take();
    EXPECT_EQ(drain(), 1);  // the posted message is taken out but reaches nobody
    EXPECT_TRUE(the_log().take().empty());
    EXPECT_EQ(SendMessageW(w, WM_USER + 3, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(PostMessageW(w, WM_USER + 3, 0, 0));
    EXPECT_EQ(SetTimer(w, 1, 10, nullptr), 0u);
    EXPECT_EQ(GetWindowLongPtrW(w, GWLP_USERDATA), 0);
    RECT r;
    EXPECT_FALSE(GetClientRect(w, &r));
    EXPECT_FALSE(InvalidateRect(w, nullptr, TRUE));
    PAINTSTRUCT ps;
    EXPECT_EQ(BeginPaint(w, &ps), nullptr);
    // A handle that never was a window.
    EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(0x12345)));
    EXPECT_EQ(SendMessageW(reinterpret_cast<HWND>(0x12345), WM_USER, 0, 0), 0);
}

TEST(Window, AttributesAndExtraBytes) {
    HWND w = make("w");
    // The setter returns the previous value, which is 0 in a new window.
    EXPECT_EQ(SetWindowLongPtrW(w, GWLP_USERDATA, 77), 0);
    EXPECT_EQ(GetWindowLongPtrW(w, GWLP_USERDATA), 77);
    // An eight-byte value at offset 8 fills bytes 8 to 15, the last that fit; a read at offset 16
    // starts past the end and is refused.
    EXPECT_EQ(SetWindowLongPtrW(w, 8, 5), 0);  // the class has 16 extra bytes
    EXPECT_EQ(GetWindowLongPtrW(w, 8), 5);
    EXPECT_EQ(GetWindowLongPtrW(w, 16), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetWindowLongPtrW(w, -1000), 0);
    EXPECT_TRUE(SetWindowTextW(w, u"Заголовок"));
    char16_t buf[5];
    // Five units of buffer hold four characters and the terminator. The length query below still
    // reports the whole title, 9.
    EXPECT_EQ(GetWindowTextW(w, buf, 5), 4);
    EXPECT_EQ(std::u16string(buf), u"Заго");
    EXPECT_EQ(GetWindowTextLengthW(w), 9);
    EXPECT_TRUE(SetPropW(w, u"Key", reinterpret_cast<HANDLE>(9)));
    // Property names ignore case too: the value stored under "Key" is found as "KEY" and removed
    // as "key", and the removal returns it.
    EXPECT_EQ(GetPropW(w, u"KEY"), reinterpret_cast<HANDLE>(9));
    EXPECT_EQ(RemovePropW(w, u"key"), reinterpret_cast<HANDLE>(9));
    EXPECT_EQ(GetPropW(w, u"Key"), nullptr);
    char16_t cls[64];
    EXPECT_GT(GetClassNameW(w, cls, 64), 0);
    EXPECT_EQ(std::u16string(cls), u"NorvTestWindow");
    DestroyWindow(w);
}

// Children are placed relative to their parent. Within top, a covers 10 to 110 on both axes, b
// covers 50 to 150, and inner, at 65 to 95 of b, covers 115 to 145. The points below are chosen
// from these ranges.
TEST(Window, TreeGeometryAndHitTesting) {
    HWND top = make("top", WS_VISIBLE, nullptr, RECT{100, 50, 400, 250});
    HWND a = make("a", WS_CHILD | WS_VISIBLE, top, RECT{10, 10, 110, 110});
    HWND b = make("b", WS_CHILD | WS_VISIBLE, top, RECT{50, 50, 150, 150});
    HWND inner = make("inner", WS_CHILD | WS_VISIBLE, b, RECT{65, 65, 95, 95});
    EXPECT_EQ(GetParent(inner), b);
    EXPECT_EQ(GetAncestor(inner, GA_ROOT), top);
    EXPECT_TRUE(IsChild(top, inner));
    EXPECT_FALSE(IsChild(a, inner));
    EXPECT_EQ(GetWindow(top, GW_CHILD), a);  // the first created is on top
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    POINT p{0, 0};
    ClientToScreen(inner, &p);
    // The sum is made of the three positions alone: no border or caption is expected to shift the
    // client areas.
    EXPECT_EQ(p.x, 100 + 50 + 65);
    EXPECT_EQ(p.y, 50 + 50 + 65);
    // (60, 60) of top lies in both a and b: a is above.
    EXPECT_EQ(WindowFromPoint(POINT{160, 110}), a);
    EXPECT_EQ(WindowFromPoint(POINT{100 + 57, 50 + 57}), a);
    // 145 is the right and bottom edge of inner, which is exclusive, so the point belongs to b.
    EXPECT_EQ(WindowFromPoint(POINT{100 + 145, 50 + 145}), b);
    EXPECT_EQ(WindowFromPoint(POINT{100 + 120, 50 + 120}), inner);
    // The flags make the zero position and size ignored; only the stacking order changes.
    SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(WindowFromPoint(POINT{100 + 57, 50 + 57}), b);
    EnableWindow(b, FALSE);
    // The point lies in a as well, yet the hit goes to the parent: a disabled window is not hit
    // itself but still covers the sibling below it.
    EXPECT_EQ(WindowFromPoint(POINT{100 + 57, 50 + 57}), top);
    ShowWindow(a, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(a));
    // (20, 20) of top lies in a alone, and a hidden window does not count.
    EXPECT_EQ(WindowFromPoint(POINT{100 + 20, 50 + 20}), top);
    EXPECT_EQ(WindowFromPoint(POINT{10, 10}), nullptr);
    POINT pts[1] = {{1, 2}};
    MapWindowPoints(inner, a, pts, 1);
    // The origin of inner is at 115 in top and that of a at 10, so x = 1 becomes 106.
    EXPECT_EQ(pts[0].x, 1 + 115 - 10);
    DestroyWindow(top);
}

TEST(Window, MoveSendsSizeAndMove) {
    HWND w = make("w");
    std::vector<LPARAM> sizes;
    // Hooked after creation, so a size sent while the window was being made is not counted.
    on(w, WM_SIZE, [&](HWND, WPARAM, LPARAM l) -> LRESULT {
        sizes.push_back(l);
        return 0;
    });
    // The arguments are a position and a size, not a rectangle, so the bottom edge comes to 6 + 40
    // = 46.
    MoveWindow(w, 5, 6, 30, 40, TRUE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(GET_X_LPARAM(sizes[0]), 30);
    EXPECT_EQ(GET_Y_LPARAM(sizes[0]), 40);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.bottom, 46);
    MoveWindow(w, 5, 6, 30, 40, TRUE);  // unchanged: nothing sent
    EXPECT_EQ(sizes.size(), 1u);
    DestroyWindow(w);
}

TEST(Window, MessageOnlyWindowsAreNeverShownOrHit) {
    // HWND_MESSAGE as parent makes a message-only window: WS_VISIBLE has no effect on it and it
    // has no pixels, but it still answers messages.
    HWND m = make("m", WS_VISIBLE, HWND_MESSAGE);
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(IsWindowVisible(m));
    EXPECT_EQ(window_frame_buffer(m).pixels, nullptr);
    EXPECT_EQ(WindowFromPoint(POINT{1, 1}), nullptr);
    // make gives its windows the title "test", which has four characters.
    EXPECT_EQ(SendMessageW(m, WM_GETTEXTLENGTH, 0, 0), 4);
    DestroyWindow(m);
}

TEST(Window, OnlyTheOwningThreadDestroys) {
    HWND w = make("w");
    BOOL r = TRUE;
    DWORD err = 0;
    std::thread([&] {
        r = DestroyWindow(w);
        // The last error is kept per thread, so it has to be read on the thread whose call failed.
        err = GetLastError();
    }).join();
    EXPECT_FALSE(r);
    EXPECT_EQ(err, ERROR_ACCESS_DENIED);
    EXPECT_TRUE(IsWindow(w));
    DestroyWindow(w);
}

// Registered messages get numbers from 0xC000 up. The same string, in whatever case, yields the
// same number, and a different string another one.
TEST(Window, RegisteredMessagesAreStable) {
    UINT a = RegisterWindowMessageW(u"Norv.Message");
    EXPECT_GE(a, 0xC000u);
    EXPECT_EQ(RegisterWindowMessageW(u"norv.message"), a);
    EXPECT_NE(RegisterWindowMessageW(u"Other"), a);
}

}  // namespace

namespace {

WNDPROC original = nullptr;
// Adds 700 to what the earlier procedure returns for one message and passes the rest through
// unchanged. The hook's 7 therefore arrives as 707, which shows that both procedures took part.
LRESULT subclass_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_USER + 7) return 700 + CallWindowProcW(original, h, m, w, l);
    return CallWindowProcW(original, h, m, w, l);
}

TEST(Window, SubclassingThroughTheWindowProcedure) {
    HWND w = make("w");
    on(w, WM_USER + 7, [](HWND, WPARAM, LPARAM) -> LRESULT { return 7; });
    // Setting the procedure returns the one it replaces. subclass_proc forwards to that value, so
    // it has to be stored before a message is sent.
    original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclass_proc)));
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(SendMessageW(w, WM_USER + 7, 0, 0), 707);
    // With the earlier procedure back in place, the same message gives the hook's plain 7 again.
    SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
    EXPECT_EQ(SendMessageW(w, WM_USER + 7, 0, 0), 7);
    DestroyWindow(w);
}

}  // namespace

TEST(Window, RightClicksAndTheMenuKeyAskForAContextMenu) {
    using namespace win32_test;
    HWND top = make("ctx_top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, RECT{50, 40, 450, 340});
    HWND child = make("ctx_child", WS_CHILD | WS_VISIBLE, top, RECT{10, 20, 210, 120});
    // Each entry holds the window named in the message's wParam and the position from its lParam.
    std::vector<std::pair<HWND, LPARAM>> asked;
    // The child shows no menu of its own: its parent is asked next.
    on(top, WM_CONTEXTMENU, [&](HWND h, WPARAM w, LPARAM l) {
        asked.emplace_back(reinterpret_cast<HWND>(w), l);
        return LRESULT(0);
    });
    drain();
    // Keyboard requests start at the window with the focus, mouse requests at the window under the
    // pointer.
    SetFocus(child);
    // (30, 40) of top lies inside the child, which covers 10 to 210 across and 20 to 120 down.
    win32_input::mouse_move(top, 30, 40);
    win32_input::mouse_button(top, win32_input::button::right, true, 30, 40);
    win32_input::mouse_button(top, win32_input::button::right, false, 30, 40);
    drain();
    ASSERT_EQ(asked.size(), 1u);
    // The message was passed up to top, but it still names the child as the window that was
    // clicked.
    EXPECT_EQ(asked[0].first, child);
    RECT tr;
    GetWindowRect(top, &tr);
    // The position is in screen coordinates: the corner of top plus the clicked point.
    EXPECT_EQ(GET_X_LPARAM(asked[0].second), tr.left + 30);
    EXPECT_EQ(GET_Y_LPARAM(asked[0].second), tr.top + 40);
    // The menu key and Shift+F10 give no point.
    win32_input::key(VK_APPS, true);
    win32_input::key(VK_APPS, false);
    win32_input::key(VK_SHIFT, true);
    win32_input::key(VK_F10, true);
    win32_input::key(VK_F10, false);
    win32_input::key(VK_SHIFT, false);
    drain();
    // One request from the click, one from the menu key and one from Shift+F10; key releases must
    // not add more.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[1].second, LPARAM(-1));
    EXPECT_EQ(asked[2].second, LPARAM(-1));
    // The hook refers to the local vector, so it goes before the window is destroyed and the queue
    // drained.
    clear_hooks();
    DestroyWindow(top);
    drain();
}

TEST(Window, AMaximisedWindowTakesTheScreenAsAShownWindow) {
    using namespace win32_test;
    HWND top = make("max_top", WS_OVERLAPPEDWINDOW, nullptr, RECT{10, 10, 300, 200});
    bool visible_at_size = false;
    on(top, WM_SIZE, [&](HWND h, WPARAM, LPARAM l) {
        // Only a size as wide as the screen is of interest. Visibility is sampled inside the
        // message, because checking after ShowWindow could not tell whether the window was already
        // shown when it learned its size.
        if (LOWORD(l) == GetSystemMetrics(SM_CXSCREEN)) visible_at_size = IsWindowVisible(h);
        return LRESULT(0);
    });
    ShowWindow(top, SW_SHOWMAXIMIZED);
    drain();
    RECT r;
    GetWindowRect(top, &r);
    EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(r.bottom - r.top, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_TRUE(IsZoomed(top));
    EXPECT_TRUE(visible_at_size);
    // A window without a caption keeps its size.
    HWND popup = make("max_popup", WS_POPUP, nullptr, RECT{0, 0, 100, 50});
    ShowWindow(popup, SW_SHOWMAXIMIZED);
    GetWindowRect(popup, &r);
    EXPECT_EQ(r.right - r.left, 100);
    clear_hooks();
    DestroyWindow(popup);
    DestroyWindow(top);
    drain();
}
