// Mouse and keyboard delivery, capture, focus and key state.
#include <gtest/gtest.h>

#include "platform/win32/clock.h"
#include "tests/platform/win32/test_window.h"

using namespace win32_test;
using V = std::vector<std::string>;

namespace {

// Injects mouse, keyboard and display focus events through win32_input and checks which window
// gets which message. Events wait in the queue until drain() or a PeekMessageW loop handles them,
// so the tests inject, drain and then compare. The window log and the handlers set with on() show
// the outcome; the log is shared, so it is taken just before a step whose messages are to be
// compared alone. Key state, capture, focus and the test clock are shared as well, which is why
// keys and buttons are let go before a test ends.
struct mouse_log {
    std::vector<std::pair<int, int>> points;
};

TEST(Input, MouseGoesToTheWindowUnderItWithItsCoordinates) {
    HWND top = make("top", WS_VISIBLE, nullptr, RECT{0, 0, 300, 200});
    HWND child = make("child", WS_CHILD | WS_VISIBLE, top, RECT{100, 50, 200, 150});
    drain();
    // Creating and showing the windows logs messages too; they are thrown away so that the
    // comparison below sees the clicks alone.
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
    // The event is given in the top window's coordinates and arrives in the child's: the child
    // starts at 100,50, so 110,70 becomes 10,20.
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
    // SetCapture returns the window that had the capture before: none here, and a when b takes it
    // over below.
    EXPECT_EQ(SetCapture(a), nullptr);
    the_log().take();
    win32_input::mouse_move(top, 160, 10);  // over b, but captured by a
    drain();
    EXPECT_EQ(the_log().take(), V{"mousemove:a"});
    // a starts at 0,0, so x stays 160 although a is only 100 wide: under capture the coordinates
    // may lie outside the window.
    EXPECT_EQ(GET_X_LPARAM(where), 160);
    win32_input::mouse_move(top, -20, 500);  // outside the top window
    drain();
    // Signed extraction matters here: LOWORD would turn -20 into 65516.
    EXPECT_EQ(GET_X_LPARAM(where), -20);
    EXPECT_EQ(GET_Y_LPARAM(where), 500);
    EXPECT_EQ(the_log().take(), V{"mousemove:a"});
    EXPECT_EQ(SetCapture(b), a);
    // There is no drain between the call and this check: the loser of the capture is told during
    // SetCapture itself, and likewise during ReleaseCapture.
    EXPECT_EQ(the_log().take(), V{"capturechanged:a"});
    ReleaseCapture();
    EXPECT_EQ(the_log().take(), V{"capturechanged:b"});
    EXPECT_EQ(GetCapture(), nullptr);
    // With no capture left the position decides again, and 20,20 lies in a.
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
    // Five moves queued without a drain between them leave one message to handle.
    EXPECT_EQ(drain(), 1);
    using win32_input::button;
    win32_input::mouse_button(top, button::left, true, 10, 10);
    win32_input::mouse_button(top, button::left, false, 10, 10);
    // The test clock is moved by hand, so nothing really waits. A second press 100 ms later and
    // one pixel away counts as a double click; the third, a further 1000 ms on, is a plain press
    // again.
    win32_clock::advance(100);
    win32_input::mouse_button(top, button::left, true, 11, 10);
    win32_input::mouse_button(top, button::left, false, 11, 10);
    win32_clock::advance(1000);
    win32_input::mouse_button(top, button::left, true, 11, 10);
    drain();
    EXPECT_EQ(the_log().take(), (V{"mousemove:top", "lbuttondown:top", "lbuttonup:top",
                                   "lbuttondblclk:top", "lbuttonup:top", "lbuttondown:top"}));
    // Lets the button go, so that it is not still held when the next test starts.
    win32_input::mouse_button(top, button::left, false, 11, 10);
    drain();
    DestroyWindow(top);
}

TEST(Input, KeysGoToTheFocusAndTypeText) {
    HWND top = make("top", WS_VISIBLE);
    HWND edit = make("edit", WS_CHILD | WS_VISIBLE, top, RECT{0, 0, 50, 20});
    drain();
    the_log().take();
    // Shown, the top-level window was activated and took the focus.
    EXPECT_EQ(SetFocus(edit), top);
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_EQ(the_log().take(), (V{"killfocus:top", "setfocus:edit"}));
    std::u16string typed;
    // WM_CHAR brings one UTF-16 unit at a time: the first letter comes from the text given with
    // the 'A' key, the other two from type_text.
    on(edit, WM_CHAR, [&](HWND, WPARAM w, LPARAM) -> LRESULT {
        typed.push_back(static_cast<char16_t>(w));
        return 0;
    });
    SHORT shift_seen = 0;
    on(edit, WM_KEYDOWN, [&](HWND, WPARAM w, LPARAM) -> LRESULT {
        // The whole sequence is injected before the drain, so Shift has already been released when
        // this runs. GetKeyState still reports it down because it follows the messages taken from
        // the queue, not the latest event.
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
    EXPECT_LT(shift_seen, 0);             // down while the key was handled
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);  // up after the whole sequence
    EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);
    SetFocus(top);
    // Only the last entry is compared, since the edit window's loss of focus is logged before it.
    EXPECT_EQ(the_log().take().back(), "setfocus:top");
    DestroyWindow(top);
    // Destroying the window that holds the focus leaves no focus window at all.
    EXPECT_EQ(GetFocus(), nullptr);
}

TEST(Input, WheelGoesToTheFocusAndUpToTheParent) {
    HWND top = make("top", WS_VISIBLE, nullptr, RECT{0, 0, 300, 200});
    HWND child = make("child", WS_CHILD | WS_VISIBLE, top, RECT{0, 0, 100, 100});
    drain();
    SetFocus(child);
    WPARAM seen = 0;
    // The child has no handler of its own, so its default processing hands the wheel message on to
    // the parent, and the log names both.
    on(top, WM_MOUSEWHEEL, [&](HWND, WPARAM w, LPARAM) -> LRESULT {
        seen = w;
        return 0;
    });
    the_log().take();
    // The point 250,150 is outside the child, which ends at 100,100; the child gets the message
    // first because it has the focus.
    win32_input::mouse_wheel(top, -120, 250, 150);
    drain();
    EXPECT_EQ(the_log().take(), (V{"wheel:child", "wheel:top"}));
    // The delta is the signed high word of wParam.
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(seen), -120);
    DestroyWindow(top);
}

TEST(Input, MouseLeaveIsPostedOnce) {
    HWND top = make("top", WS_VISIBLE, nullptr, RECT{0, 0, 300, 200});
    HWND child = make("child", WS_CHILD | WS_VISIBLE, top, RECT{0, 0, 100, 100});
    drain();
    win32_input::mouse_move(top, 10, 10);
    drain();
    // The pointer has to be inside the child when tracking is asked for, hence the move to 10,10
    // first.
    TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, child, HOVER_DEFAULT};
    EXPECT_TRUE(TrackMouseEvent(&t));
    the_log().take();
    // Both points are outside the child. One leave message comes for the pair, and the moves merge
    // into one.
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
        // TRUE ends the processing of the message; default processing could otherwise put the
        // class cursor back over the one just set.
        return TRUE;
    });
    win32_input::mouse_move(top, 5, 5);
    drain();
    EXPECT_EQ(GetCursor(), hand);
    uint32_t px[4] = {0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000};
    HCURSOR made = create_cursor(2, 2, 1, 1, px);
    EXPECT_NE(made, nullptr);
    // A cursor made from pixels has no standard id, which is reported as 0.
    EXPECT_EQ(cursor_standard_id(made), 0u);
    EXPECT_TRUE(DestroyCursor(made));
    DestroyWindow(top);
}

}  // namespace

#include "platform/win32/accelerator.h"

namespace {

TEST(Accelerators, ShortcutsBecomeCommands) {
    HWND top = make("top", WS_VISIBLE);
    drain();
    SetFocus(top);
    ACCEL entries[] = {
        {FVIRTKEY | FCONTROL, 'P', 0x8901},  // Ctrl+P, the flag byte 0x09 of the print command
        {FVIRTKEY, VK_F2, 0x8902},
        {0, 'x', 0x8903},
    };
    HACCEL table = CreateAcceleratorTableW(entries, 3);
    ASSERT_NE(table, nullptr);
    // With no destination the call copies nothing and returns the number of entries.
    EXPECT_EQ(CopyAcceleratorTableW(table, nullptr, 0), 3);
    std::vector<int> commands;
    on(top, WM_COMMAND, [&](HWND, WPARAM w, LPARAM) -> LRESULT {
        commands.push_back(LOWORD(static_cast<DWORD>(w)));
        // A high word of 1 marks a command that came from an accelerator; one from a menu has 0.
        EXPECT_EQ(HIWORD(static_cast<DWORD>(w)), 1);
        return 0;
    });
    auto pump = [&] {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            // A translated message must not be dispatched as well, or the key would act twice. The
            // 'x' entry has no FVIRTKEY and so matches a character: its key press passes through
            // here first, TranslateMessage posts the WM_CHAR, and a later round of the loop turns
            // that into the command.
            if (TranslateAcceleratorW(top, table, &m)) continue;
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    };
    win32_input::key('P', true, u"p");  // P alone: no command
    win32_input::key('P', false);
    win32_input::key(VK_CONTROL, true);
    win32_input::key('P', true);
    win32_input::key('P', false);
    win32_input::key(VK_CONTROL, false);
    win32_input::key(VK_F2, true);
    win32_input::key(VK_F2, false);
    win32_input::key(VK_SHIFT, true);
    win32_input::key(VK_F2, true);  // Shift+F2 is another shortcut
    win32_input::key(VK_F2, false);
    win32_input::key(VK_SHIFT, false);
    win32_input::key('X', true, u"x");
    win32_input::key('X', false);
    // All the keys are already queued by now, so the modifiers have to be judged as of each
    // message: Ctrl+P, F2 and x give the three commands, while P alone and Shift+F2 give none.
    pump();
    EXPECT_EQ(commands, (std::vector<int>{0x8901, 0x8902, 0x8903}));
    EXPECT_TRUE(DestroyAcceleratorTable(table));
    // The handle died with the first call, so a second one fails.
    EXPECT_FALSE(DestroyAcceleratorTable(table));
    MSG m{};
    // This message is built by hand and never queued. F2 would have matched 0x8902 while the table
    // lived; with a destroyed table nothing is translated.
    m.message = WM_KEYDOWN;
    m.wParam = VK_F2;
    EXPECT_EQ(TranslateAcceleratorW(top, table, &m), 0);
    EXPECT_EQ(CreateAcceleratorTableW(entries, 0), nullptr);
    DestroyWindow(top);
}

// The side keys arrive as the generic ones, as the keyboard handlers of the
// map and the accelerators expect: VK_CONTROL in WM_KEYDOWN, the right-hand
// key marked extended, and both names down in the key state.
TEST(Input, SideModifierKeysArriveAsTheGenericKeys) {
    HWND top = make("top", WS_VISIBLE);
    drain();
    SetFocus(top);
    // What a key press looked like from inside its handler. The key state is copied there because
    // it changes again with the messages that follow.
    struct seen {
        WPARAM key;
        bool extended;
        bool control_down, left_down;
    };
    std::vector<seen> downs;
    std::vector<WPARAM> ups;
    on(top, WM_KEYDOWN, [&](HWND, WPARAM w, LPARAM l) -> LRESULT {
        // Bit 24 of lParam is the extended-key flag, the only thing here that tells the right Ctrl
        // from the left.
        downs.push_back(
            {w, (l & (1 << 24)) != 0, GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_LCONTROL) < 0});
        return 0;
    });
    on(top, WM_KEYUP, [&](HWND, WPARAM w, LPARAM) -> LRESULT {
        ups.push_back(w);
        return 0;
    });
    win32_input::key(VK_LCONTROL, true);
    win32_input::key('P', true);
    win32_input::key('P', false);
    win32_input::key(VK_LCONTROL, false);
    win32_input::key(VK_RCONTROL, true);
    win32_input::key(VK_RCONTROL, false);
    win32_input::key(VK_RSHIFT, true);
    win32_input::key(VK_RSHIFT, false);
    drain();
    // Four presses were injected: left Ctrl, P, right Ctrl and right Shift. The test stops here on
    // another count, since the lines below index the vector.
    ASSERT_EQ(downs.size(), 4u);
    EXPECT_EQ(downs[0].key, VK_CONTROL);
    EXPECT_FALSE(downs[0].extended);
    EXPECT_EQ(downs[1].key, static_cast<WPARAM>('P'));
    EXPECT_TRUE(downs[1].control_down);
    EXPECT_TRUE(downs[1].left_down);
    EXPECT_EQ(downs[2].key, VK_CONTROL);
    EXPECT_TRUE(downs[2].extended);
    EXPECT_EQ(downs[3].key, VK_SHIFT);
    EXPECT_EQ(ups, (std::vector<WPARAM>{'P', VK_CONTROL, VK_CONTROL, VK_SHIFT}));
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);
    EXPECT_EQ(GetAsyncKeyState(VK_RCONTROL), 0);
    DestroyWindow(top);
}

// A press in an inactive window asks it (WM_MOUSEACTIVATE, which a child
// passes to its parent) and activates its top-level window, which takes the
// focus; the answer may refuse the activation or eat the press.
TEST(Input, APressActivatesTheInactiveWindowAndItTakesTheFocus) {
    HWND a = make("a", WS_VISIBLE, nullptr, RECT{0, 0, 200, 100});
    HWND child = make("child", WS_CHILD | WS_VISIBLE, a, RECT{10, 10, 60, 60});
    HWND b = make("b", WS_VISIBLE, nullptr, RECT{300, 0, 500, 100});
    drain();
    ASSERT_EQ(GetActiveWindow(), b);
    ASSERT_EQ(GetFocus(), b);
    std::vector<std::string> order;
    // The handler captures this by reference, so each click can be given another answer without
    // setting the handler again.
    LRESULT answer = MA_ACTIVATE;
    on(a, WM_MOUSEACTIVATE, [&](HWND, WPARAM w, LPARAM l) -> LRESULT {
        // The question starts at the child under the pointer, which has no handler and passes it
        // up. wParam names the top-level window, and the high word of lParam the mouse message
        // that caused it.
        EXPECT_EQ(reinterpret_cast<HWND>(w), a);
        EXPECT_EQ(HIWORD(static_cast<DWORD>(l)), WM_LBUTTONDOWN);
        order.push_back("mouseactivate:a");
        return answer;
    });
    on(a, WM_ACTIVATE, [&](HWND h, WPARAM w, LPARAM l) -> LRESULT {
        order.push_back("activate:a:" + std::to_string(LOWORD(static_cast<DWORD>(w))));
        // Default processing of WM_ACTIVATE is what gives the window the focus; a handler that
        // leaves it out keeps the focus where it was.
        return DefWindowProcW(h, WM_ACTIVATE, w, l);
    });
    on(child, WM_LBUTTONDOWN, [&](HWND, WPARAM, LPARAM) -> LRESULT {
        order.push_back("lbuttondown:child");
        return 0;
    });
    auto click = [&] {
        win32_clock::advance(1000);  // never a double click
        win32_input::mouse_button(a, win32_input::button::left, true, 20, 20);
        win32_input::mouse_button(a, win32_input::button::left, false, 20, 20);
        drain();
    };
    // Refusing the activation does not refuse the press: the child still gets it, while b stays
    // active.
    answer = MA_NOACTIVATE;
    click();
    EXPECT_EQ(order, (V{"mouseactivate:a", "lbuttondown:child"}));
    EXPECT_EQ(GetActiveWindow(), b);
    order.clear();
    // The opposite case: a becomes active and takes the focus, but the press never reaches the
    // child.
    answer = MA_ACTIVATEANDEAT;
    click();
    EXPECT_EQ(order, (V{"mouseactivate:a", "activate:a:2"}));  // WA_CLICKACTIVE
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(GetFocus(), a);
    order.clear();
    click();  // active now: no question, the press arrives
    EXPECT_EQ(order, V{"lbuttondown:child"});
    // Keys go to the focus window of the active window.
    SetFocus(child);
    std::vector<std::string> keys;
    for (auto [h, name] : {std::pair{a, "a"}, std::pair{child, "child"}, std::pair{b, "b"}})
        on(h, WM_KEYDOWN, [&keys, name = std::string(name)](HWND, WPARAM, LPARAM) -> LRESULT {
            // The name is copied into the closure because the loop variable is gone when the
            // handler runs; the vector is held by reference and outlives the input.
            keys.push_back(name);
            return 0;
        });
    win32_input::key('Q', true);
    win32_input::key('Q', false);
    drain();
    EXPECT_EQ(keys, V{"child"});
    DestroyWindow(a);
    DestroyWindow(b);
}

// The display's focus: a window given the keyboard is activated and takes
// the focus; one that loses it is deactivated and its focus window told.
// With the focus left in another window (an activation handler that keeps
// it), keys go to the active window.
TEST(Input, TheDisplaysFocusActivatesAndDeactivates) {
    HWND a = make("a", WS_VISIBLE, nullptr, RECT{0, 0, 200, 100});
    HWND edit = make("edit", WS_CHILD | WS_VISIBLE, a, RECT{0, 0, 50, 20});
    HWND b = make("b", WS_VISIBLE, nullptr, RECT{300, 0, 500, 100});
    drain();
    // b was made last and so was active; the display's word alone moves activation and focus to a.
    win32_input::window_focus(a, true);
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(GetFocus(), a);
    SetFocus(edit);
    the_log().take();
    win32_input::window_focus(a, false);
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
    // The focus window is told, here the edit child and not the top-level window that lost the
    // display's focus.
    EXPECT_EQ(the_log().take(), V{"killfocus:edit"});
    win32_input::window_focus(b, false);  // not active: nothing
    EXPECT_EQ(the_log().take(), V{});
    SetFocus(edit);
    // Swallowing WM_ACTIVATE keeps default processing from moving the focus, so b becomes active
    // below while the focus stays with edit.
    on(b, WM_ACTIVATE, [](HWND, WPARAM, LPARAM) -> LRESULT { return 0; });
    win32_input::window_focus(b, true);
    EXPECT_EQ(GetActiveWindow(), b);
    EXPECT_EQ(GetFocus(), edit);
    the_log().take();
    win32_input::key('Q', true);
    drain();
    EXPECT_EQ(the_log().take(), V{"keydown:b"});
    win32_input::key('Q', false);
    drain();
    DestroyWindow(a);
    DestroyWindow(b);
}

}  // namespace
