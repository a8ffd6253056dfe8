// Mouse and keyboard delivery, capture, focus and key state.
#include <gtest/gtest.h>

#include "platform/win32/clock.h"
#include "tests/platform/win32/test_window.h"

using namespace win32_test;
using V = std::vector<std::string>;

namespace {

struct mouse_log {
    std::vector<std::pair<int, int>> points;
};

TEST(Input, MouseGoesToTheWindowUnderItWithItsCoordinates) {
    HWND top = make("top", WS_VISIBLE, nullptr, RECT{0, 0, 300, 200});
    HWND child = make("child", WS_CHILD | WS_VISIBLE, top, RECT{100, 50, 200, 150});
    drain();
    the_log().take();
    LPARAM where = 0;
    on(child, WM_LBUTTONDOWN, [&](HWND, WPARAM w, LPARAM l) -> LRESULT {
        where = l;
        EXPECT_TRUE(w & MK_LBUTTON);
        return 0;
    });
    win32_input::mouse_button(top, win32_input::button::left, true, 110, 70);
    win32_input::mouse_button(top, win32_input::button::left, false, 110, 70);
    drain();
    EXPECT_EQ(the_log().take(), (V{"lbuttondown:child", "lbuttonup:child"}));
    EXPECT_EQ(GET_X_LPARAM(where), 10);
    EXPECT_EQ(GET_Y_LPARAM(where), 20);
    DestroyWindow(top);
}

TEST(Input, CaptureTakesTheMouseEverywhereUntilReleased) {
    HWND top = make("top", WS_VISIBLE, nullptr, RECT{0, 0, 300, 200});
    HWND a = make("a", WS_CHILD | WS_VISIBLE, top, RECT{0, 0, 100, 100});
    HWND b = make("b", WS_CHILD | WS_VISIBLE, top, RECT{150, 0, 250, 100});
    drain();
    LPARAM where = 0;
    on(a, WM_MOUSEMOVE, [&](HWND, WPARAM, LPARAM l) -> LRESULT {
        where = l;
        return 0;
    });
    EXPECT_EQ(SetCapture(a), nullptr);
    the_log().take();
    win32_input::mouse_move(top, 160, 10);  // over b, but captured by a
    drain();
    EXPECT_EQ(the_log().take(), V{"mousemove:a"});
    EXPECT_EQ(GET_X_LPARAM(where), 160);
    win32_input::mouse_move(top, -20, 500);  // outside the top window
    drain();
    EXPECT_EQ(GET_X_LPARAM(where), -20);
    EXPECT_EQ(GET_Y_LPARAM(where), 500);
    EXPECT_EQ(the_log().take(), V{"mousemove:a"});
    EXPECT_EQ(SetCapture(b), a);
    EXPECT_EQ(the_log().take(), V{"capturechanged:a"});
    ReleaseCapture();
    EXPECT_EQ(the_log().take(), V{"capturechanged:b"});
    EXPECT_EQ(GetCapture(), nullptr);
    win32_input::mouse_move(top, 20, 20);
    drain();
    EXPECT_EQ(the_log().take(), V{"mousemove:a"});
    // A captured window that goes releases the capture.
    SetCapture(b);
    DestroyWindow(b);
    EXPECT_EQ(GetCapture(), nullptr);
    DestroyWindow(top);
}

TEST(Input, MouseMovesAreMergedAndDoubleClicksRecognised) {
    HWND top = make("top", WS_VISIBLE, nullptr, RECT{0, 0, 300, 200});
    drain();
    the_log().take();
    for (int i = 0; i < 5; ++i) win32_input::mouse_move(top, i, i);
    EXPECT_EQ(drain(), 1);
    using win32_input::button;
    win32_input::mouse_button(top, button::left, true, 10, 10);
    win32_input::mouse_button(top, button::left, false, 10, 10);
    win32_clock::advance(100);
    win32_input::mouse_button(top, button::left, true, 11, 10);
    win32_input::mouse_button(top, button::left, false, 11, 10);
    win32_clock::advance(1000);
    win32_input::mouse_button(top, button::left, true, 11, 10);
    drain();
    EXPECT_EQ(the_log().take(), (V{"mousemove:top", "lbuttondown:top", "lbuttonup:top", "lbuttondblclk:top",
                                   "lbuttonup:top", "lbuttondown:top"}));
    win32_input::mouse_button(top, button::left, false, 11, 10);
    drain();
    DestroyWindow(top);
}

TEST(Input, KeysGoToTheFocusAndTypeText) {
    HWND top = make("top", WS_VISIBLE);
    HWND edit = make("edit", WS_CHILD | WS_VISIBLE, top, RECT{0, 0, 50, 20});
    drain();
    the_log().take();
    EXPECT_EQ(SetFocus(edit), nullptr);
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_EQ(the_log().take(), V{"setfocus:edit"});
    std::u16string typed;
    on(edit, WM_CHAR, [&](HWND, WPARAM w, LPARAM) -> LRESULT {
        typed.push_back(static_cast<char16_t>(w));
        return 0;
    });
    SHORT shift_seen = 0;
    on(edit, WM_KEYDOWN, [&](HWND, WPARAM w, LPARAM) -> LRESULT {
        if (w == 'A') shift_seen = GetKeyState(VK_SHIFT);
        return 0;
    });
    win32_input::key(VK_SHIFT, true);
    win32_input::key('A', true, u"Ф");
    win32_input::key('A', false);
    win32_input::key(VK_SHIFT, false);
    win32_input::type_text(u"ок");
    drain();
    EXPECT_EQ(typed, u"Фок");
    EXPECT_LT(shift_seen, 0);  // down while the key was handled
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);  // up after the whole sequence
    EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);
    SetFocus(top);
    EXPECT_EQ(the_log().take().back(), "setfocus:top");
    DestroyWindow(top);
    EXPECT_EQ(GetFocus(), nullptr);
}

TEST(Input, WheelGoesToTheFocusAndUpToTheParent) {
    HWND top = make("top", WS_VISIBLE, nullptr, RECT{0, 0, 300, 200});
    HWND child = make("child", WS_CHILD | WS_VISIBLE, top, RECT{0, 0, 100, 100});
    drain();
    SetFocus(child);
    WPARAM seen = 0;
    on(top, WM_MOUSEWHEEL, [&](HWND, WPARAM w, LPARAM) -> LRESULT {
        seen = w;
        return 0;
    });
    the_log().take();
    win32_input::mouse_wheel(top, -120, 250, 150);
    drain();
    EXPECT_EQ(the_log().take(), (V{"wheel:child", "wheel:top"}));
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(seen), -120);
    DestroyWindow(top);
}

TEST(Input, MouseLeaveIsPostedOnce) {
    HWND top = make("top", WS_VISIBLE, nullptr, RECT{0, 0, 300, 200});
    HWND child = make("child", WS_CHILD | WS_VISIBLE, top, RECT{0, 0, 100, 100});
    drain();
    win32_input::mouse_move(top, 10, 10);
    drain();
    TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, child, HOVER_DEFAULT};
    EXPECT_TRUE(TrackMouseEvent(&t));
    the_log().take();
    win32_input::mouse_move(top, 200, 10);
    win32_input::mouse_move(top, 210, 10);
    drain();
    EXPECT_EQ(the_log().take(), (V{"mouseleave:child", "mousemove:top"}));
    DestroyWindow(top);
}

TEST(Input, SetCursorFollowsTheClassCursor) {
    HWND top = make("top", WS_VISIBLE, nullptr, RECT{0, 0, 300, 200});
    drain();
    HCURSOR hand = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_HAND));
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(cursor_standard_id(hand), IDC_HAND);
    on(top, WM_SETCURSOR, [&](HWND, WPARAM, LPARAM l) -> LRESULT {
        EXPECT_EQ(LOWORD(static_cast<DWORD>(l)), HTCLIENT);
        SetCursor(hand);
        return TRUE;
    });
    win32_input::mouse_move(top, 5, 5);
    drain();
    EXPECT_EQ(GetCursor(), hand);
    uint32_t px[4] = {0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000};
    HCURSOR made = create_cursor(2, 2, 1, 1, px);
    EXPECT_NE(made, nullptr);
    EXPECT_EQ(cursor_standard_id(made), 0u);
    EXPECT_TRUE(DestroyCursor(made));
    DestroyWindow(top);
}

}  // namespace
