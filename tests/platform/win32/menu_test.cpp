// Popup menus: the item model, and tracking driven by keyboard and mouse on
// the headless backend.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/menu.h"
#include "platform/win32/paint.h"
#include "tests/support/menu_script.h"

using norv_test::click;
using norv_test::menu_owner;
using norv_test::menu_windows;
using norv_test::press;

namespace {

// Checks popup menus in two parts: the item model through the menu calls alone, and tracking on a
// headless screen. TrackPopupMenuEx does not return until the menu ends, so a test first gives its
// owner window a script of steps; these run while the menu is open, receive the window of a level,
// and press keys, click, measure or call EndMenu. The result of the call, the owner's records and
// the list of open menu windows are compared afterwards. The menu painter is shared by all menus,
// so the test that replaces it puts the default back.
std::u16string text_of(HMENU m, UINT item, UINT flags) {
    char16_t buf[64] = {};
    GetMenuStringW(m, item, buf, 64, flags);
    return buf;
}

TEST(MenuModel, ItemsStatesAndStrings) {
    HMENU m = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    ASSERT_TRUE(AppendMenuW(sub, MF_STRING, 201, u"В&низ"));
    ASSERT_TRUE(AppendMenuW(m, MF_STRING, 101, u"&Печать\tCtrl+P"));
    ASSERT_TRUE(AppendMenuW(m, MF_SEPARATOR, 0, nullptr));
    ASSERT_TRUE(AppendMenuW(m, MF_STRING | MF_GRAYED | MF_CHECKED, 102, u"Серый"));
    ASSERT_TRUE(AppendMenuW(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"Ещё"));
    ASSERT_TRUE(InsertMenuW(m, 0, MF_BYPOSITION | MF_STRING, 100, u"Первый"));
    // Four items were appended and one inserted in front, so the old ones moved up by one: 101 is
    // now at 1, the separator at 2, 102 at 3 and the sub-menu at 4.
    EXPECT_EQ(GetMenuItemCount(m), 5);
    EXPECT_EQ(GetMenuItemID(m, 0), 100u);
    EXPECT_EQ(GetMenuItemID(m, 1), 101u);
    EXPECT_EQ(GetMenuItemID(m, 4), 0xFFFFFFFFu);  // a popup item
    EXPECT_EQ(GetSubMenu(m, 4), sub);
    EXPECT_EQ(GetSubMenu(m, 1), nullptr);
    EXPECT_EQ(text_of(m, 1, MF_BYPOSITION), u"&Печать\tCtrl+P");
    // Without a buffer the call returns the length alone, with no terminating null: 7 for the
    // marked word, 1 for the tab and 6 for Ctrl+P make 14.
    EXPECT_EQ(GetMenuStringW(m, 101, nullptr, 0, MF_BYCOMMAND), 14);
    EXPECT_EQ(GetMenuState(m, 2, MF_BYPOSITION), MF_SEPARATOR);
    EXPECT_EQ(GetMenuState(m, 102, MF_BYCOMMAND), MF_GRAYED | MF_CHECKED);
    // For a popup item the low byte holds the flags and the next byte the number of items in the
    // sub-menu, which is 1 here.
    EXPECT_EQ(GetMenuState(m, 4, MF_BYPOSITION), MF_POPUP | (1u << 8));
    // By command, sub-menus are searched too.
    EXPECT_EQ(text_of(m, 201, MF_BYCOMMAND), u"В&низ");
    // The return value is the state before the call, so the second call reports the check mark set
    // by the first.
    EXPECT_EQ(CheckMenuItem(m, 201, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(CheckMenuItem(m, 201, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(EnableMenuItem(m, 102, MF_BYCOMMAND | MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
    // -1 tells an unknown item from one that was enabled before, for which the answer is
    // MF_ENABLED, that is 0.
    EXPECT_EQ(EnableMenuItem(m, 999, MF_BYCOMMAND), -1);
    EXPECT_EQ(GetMenuState(m, 999, MF_BYCOMMAND), 0xFFFFFFFFu);

    // DeleteMenu takes the sub-menu with it; RemoveMenu leaves it alone.
    HMENU kept = CreatePopupMenu();
    AppendMenuW(m, MF_POPUP, reinterpret_cast<UINT_PTR>(kept), u"kept");
    // The menu had five items, so the new one is at position 5. Once removed it has no parent to
    // destroy it, which is why it gets a DestroyMenu of its own at the end.
    EXPECT_TRUE(RemoveMenu(m, 5, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(kept));
    EXPECT_TRUE(DeleteMenu(m, 4, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(sub));
    EXPECT_TRUE(DeleteMenu(m, 102, MF_BYCOMMAND));
    // Five items less the sub-menu and 102 leave 100, 101 and the separator.
    EXPECT_EQ(GetMenuItemCount(m), 3);
    EXPECT_FALSE(DeleteMenu(m, 7, MF_BYPOSITION));
    EXPECT_TRUE(DestroyMenu(m));
    EXPECT_FALSE(IsMenu(m));
    EXPECT_TRUE(DestroyMenu(kept));
}

TEST(MenuModel, RefusesUnknownHandlesAndCycles) {
    HMENU bogus = reinterpret_cast<HMENU>(0x1234);
    EXPECT_FALSE(AppendMenuW(bogus, MF_STRING, 1, u"x"));
    EXPECT_EQ(GetMenuItemCount(bogus), -1);
    EXPECT_FALSE(DestroyMenu(bogus));
    HMENU a = CreatePopupMenu(), b = CreatePopupMenu();
    EXPECT_FALSE(AppendMenuW(a, MF_POPUP, reinterpret_cast<UINT_PTR>(a), u"self"));
    EXPECT_FALSE(AppendMenuW(a, MF_POPUP, reinterpret_cast<UINT_PTR>(bogus), u"unknown"));
    EXPECT_TRUE(AppendMenuW(a, MF_POPUP, reinterpret_cast<UINT_PTR>(b), u"b"));
    // b already hangs under a. Accepting a under b would close a loop, and walks that go down
    // through sub-menus, such as a search by command or DestroyMenu, would have no end.
    EXPECT_FALSE(AppendMenuW(b, MF_POPUP, reinterpret_cast<UINT_PTR>(a), u"loop"));
    DestroyMenu(a);
    // b went with its parent, so only a needed destroying.
    EXPECT_FALSE(IsMenu(b));
    // Tracking an unknown menu or for no window fails at once.
    menu_owner owner;
    EXPECT_FALSE(TrackPopupMenuEx(bogus, TPM_RETURNCMD, 0, 0, owner.hwnd(), nullptr));
    HMENU empty = CreatePopupMenu();
    // A valid menu with no items has nothing to show and is refused as well.
    EXPECT_FALSE(TrackPopupMenuEx(empty, TPM_RETURNCMD, 0, 0, owner.hwnd(), nullptr));
    EXPECT_FALSE(TrackPopupMenuEx(empty, TPM_RETURNCMD, 0, 0, nullptr, nullptr));
    DestroyMenu(empty);
}

TEST(MenuModel, AccessMarks) {
    int at = 0;
    EXPECT_EQ(win32_menu::strip_access_marks(u"&Open", &at), u"Open");
    EXPECT_EQ(at, 0);
    EXPECT_EQ(win32_menu::strip_access_marks(u"Fish && &Chips", &at), u"Fish & Chips");
    // The position counts in the stripped text, where the doubled mark has become a single
    // character: "Fish & " is 7 long, so the C is at 7.
    EXPECT_EQ(at, 7);
    EXPECT_EQ(win32_menu::strip_access_marks(u"plain&", &at), u"plain");
    // A mark at the very end names no character; it is dropped and the position is -1.
    EXPECT_EQ(at, -1);
}

// A menu: Open, Options, (separator), Grayed, More > [Inner, Second].
struct Menus {
    HMENU root = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    Menus() {
        AppendMenuW(sub, MF_STRING, 21, u"&Inner");
        AppendMenuW(sub, MF_STRING, 22, u"&Second");
        AppendMenuW(root, MF_STRING, 11, u"&Open\tCtrl+O");
        AppendMenuW(root, MF_STRING, 12, u"O&ptions");
        AppendMenuW(root, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(root, MF_STRING | MF_GRAYED, 13, u"&Grayed");
        AppendMenuW(root, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"&More");
        AppendMenuW(root, MF_STRING, 14, u"&Настроить");
    }
    // Destroying the root takes the sub-menu with it, so the sub-menu must not be destroyed here
    // too.
    ~Menus() { DestroyMenu(root); }
    UINT track(menu_owner& owner, UINT flags = TPM_RETURNCMD, int x = 50, int y = 40) {
        // With TPM_RETURNCMD the result is the chosen id, or 0 when nothing was chosen; without
        // it, it only tells success from failure.
        return static_cast<UINT>(TrackPopupMenuEx(root, flags, x, y, owner.hwnd(), nullptr));
    }
};

// The centre of an item of an open level, in that level's client coordinates.
POINT centre(HWND level, HMENU menu, UINT position) {
    RECT r{};
    // The rectangle comes in screen coordinates, and it is only there to be had while the menu is
    // open.
    EXPECT_TRUE(GetMenuItemRect(nullptr, menu, position, &r));
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ScreenToClient(level, &p);
    return p;
}

TEST(MenuTracking, KeyboardWalksSkipsSeparatorsAndChooses) {
    menu_owner owner;
    Menus m;
    struct row {
        std::vector<UINT> keys;
        UINT want;
    };
    // In the long rows End lights the last item and Up goes back to More. Right opens the sub-menu
    // with its first item lit, so Down and Enter give 22; opened with Enter instead, a second
    // Enter takes that first item, 21.
    const row rows[] = {
        {{VK_DOWN, VK_RETURN}, 11},
        {{VK_DOWN, VK_DOWN, VK_RETURN}, 12},
        {{VK_UP, VK_RETURN}, 14},                     // wraps to the last item
        {{VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, 0},  // a grayed item is lit, not chosen
        {{VK_END, VK_UP, VK_RIGHT, VK_DOWN, VK_RETURN}, 22},
        {{VK_END, VK_UP, VK_RETURN, VK_RETURN}, 21},  // Enter opens a sub-menu too
        // Escape closes the sub-menu only: Up then lights the grayed item.
        {{VK_END, VK_UP, VK_RIGHT, VK_ESCAPE, VK_UP, VK_RETURN}, 0},
        {{VK_DOWN, VK_ESCAPE}, 0},
        {{VK_DOWN, VK_F10}, 0},
    };
    for (const row& r : rows) {
        std::vector<menu_owner::step> steps;
        // The key is captured by value because the step runs later, inside the tracking loop, when
        // this loop variable is gone.
        for (UINT k : r.keys) steps.push_back([k](HWND) { press(k); });
        owner.script(steps);
        EXPECT_EQ(m.track(owner), r.want) << "case " << (&r - rows);
        // A menu that ended too early would leave steps unrun, which a wanted result of 0 alone
        // would not show.
        EXPECT_EQ(owner.steps_run(), r.keys.size()) << "case " << (&r - rows);
        EXPECT_TRUE(menu_windows().empty());
    }
}

// A key that types `text`.
void type_key(UINT vk, const std::u16string& text) {
    // The text goes with the press. Access keys are matched against the typed character, so
    // type_text, which names no key, works for them too.
    win32_input::key(vk, true, text);
    win32_input::key(vk, false);
}

TEST(MenuTracking, AccessKeysChooseOrCycle) {
    menu_owner owner;
    Menus m;
    owner.script({[](HWND) { type_key('P', u"p"); }});
    // A single match is chosen at once, without Enter.
    EXPECT_EQ(m.track(owner), 12u);
    owner.script({[](HWND) { type_key('O', u"o"); }, [](HWND) { press(VK_RETURN); }});
    EXPECT_EQ(m.track(owner), 11u);  // "&Open" is the only 'o' (O&ptions is 'p')
    owner.script({[](HWND) { type_key('M', u"M"); }, [](HWND) { type_key('S', u"s"); }});
    EXPECT_EQ(m.track(owner), 22u);  // into the sub-menu, then its item
    owner.script({[](HWND) { win32_input::type_text(u"н"); }});
    EXPECT_EQ(m.track(owner), 14u);  // Cyrillic, case ignored
    // 'g' names a grayed item: it is lit, and Enter does not choose it.
    owner.script({[](HWND) { type_key('G', u"g"); }, [](HWND) { press(VK_RETURN); }});
    EXPECT_EQ(m.track(owner), 0u);

    // Several items with one access key: each press lights the next one.
    HMENU two = CreatePopupMenu();
    AppendMenuW(two, MF_STRING, 1, u"&Alpha");
    AppendMenuW(two, MF_STRING, 2, u"&Apple");
    owner.script({[](HWND) { type_key('A', u"a"); }, [](HWND) { type_key('A', u"a"); },
                  [](HWND) { press(VK_RETURN); }});
    // With two matches the first press lights Alpha and the second Apple; nothing is chosen until
    // Enter takes the lit one.
    EXPECT_EQ(TrackPopupMenuEx(two, TPM_RETURNCMD, 10, 10, owner.hwnd(), nullptr), 2);
    DestroyMenu(two);
}

TEST(MenuTracking, MouseHighlightsOpensSubMenusAndChooses) {
    menu_owner owner;
    Menus m;
    // Hover over "More" opens the sub-menu; a click on its second item chooses it.
    owner.script({
        [&](HWND level) {
            // Position 4 is More; separators count as positions too.
            POINT p = centre(level, m.root, 4);
            win32_input::mouse_move(level, p.x, p.y);
        },
        [&](HWND level) {
            ASSERT_EQ(menu_windows().size(), 2u);
            POINT p = centre(level, m.sub, 1);
            click(level, p.x, p.y);
        },
    });
    EXPECT_EQ(m.track(owner), 22u);
    // The owner is told of each level as it opens: the root first, then the sub-menu.
    EXPECT_EQ(owner.init_popups, (std::vector<HMENU>{m.root, m.sub}));

    // A click on a grayed item or a separator keeps the menu open; a click
    // outside every level ends it.
    owner.script({
        [&](HWND level) {
            POINT p = centre(level, m.root, 3);
            click(level, p.x, p.y);
        },
        [&](HWND level) {
            EXPECT_EQ(menu_windows().size(), 1u);
            POINT p = centre(level, m.root, 2);
            click(level, p.x, p.y);
        },
        [&](HWND level) {
            EXPECT_EQ(menu_windows().size(), 1u);
            // Given in the owner's coordinates, far from the menu that was opened at 50,40.
            click(owner.hwnd(), 390, 290);
        },
    });
    EXPECT_EQ(m.track(owner), 0u);
    EXPECT_EQ(owner.steps_run(), 3u);

    // The right button chooses only with TPM_RIGHTBUTTON.
    auto right_click_first = [&](HWND level) {
        POINT p = centre(level, m.root, 0);
        win32_input::mouse_move(level, p.x, p.y);
        // Only the release is sent: letting the button go over an item is what chooses it, and no
        // press has to come first.
        win32_input::mouse_button(level, win32_input::button::right, false, p.x, p.y);
    };
    owner.script({right_click_first});
    EXPECT_EQ(m.track(owner), 0u);
    owner.script({right_click_first});
    EXPECT_EQ(m.track(owner, TPM_RETURNCMD | TPM_RIGHTBUTTON), 11u);
}

TEST(MenuTracking, WithoutReturnCmdTheChoiceIsPosted) {
    menu_owner owner;
    Menus m;
    owner.script({[](HWND) { press(VK_DOWN); }, [](HWND) { press(VK_RETURN); }});
    // Here 1 means success and not an id; the choice itself, 11, travels as a WM_COMMAND.
    EXPECT_EQ(m.track(owner, 0), 1u);
    EXPECT_TRUE(owner.commands.empty());  // posted, not sent
    // Handling the queue delivers the posted command to the owner.
    menu_owner::drain();
    EXPECT_EQ(owner.commands, std::vector<WPARAM>{11});
    EXPECT_EQ(owner.enter_loop, 1);
    EXPECT_EQ(owner.exit_loop, 1);
}

TEST(MenuTracking, StaysOnTheScreenAndClearOfTheExcludedRectangle) {
    menu_owner owner;
    Menus m;
    RECT got{};
    int items_height = 0, separator = 0;
    auto measure = [&](HWND level) {
        GetWindowRect(level, &got);
        // Reset because the same lambda serves several scripts and would otherwise add up over
        // them.
        items_height = 0;
        for (UINT i = 0; i < 6; ++i) {
            RECT r{};
            GetMenuItemRect(nullptr, m.root, i, &r);
            items_height += r.bottom - r.top;
            if (i == 2) separator = r.bottom - r.top;
        }
        // Without this the menu would stay open, since the script sends it nothing else that could
        // end it.
        EndMenu();
    };
    owner.script({measure});
    m.track(owner, TPM_RETURNCMD, 100, 200);
    EXPECT_EQ(got.left, 100);
    EXPECT_EQ(got.top, 200);
    int w = got.right - got.left, h = got.bottom - got.top;
    EXPECT_GT(w, 60);
    EXPECT_EQ(h, items_height + 2 * 2);  // the items and the border
    EXPECT_EQ(separator, 9);

    // Near the bottom-right corner it opens to the left of and above the point.
    owner.script({measure});
    m.track(owner, TPM_RETURNCMD, 1910, 1075);
    // The point is now the corner opposite to the usual one: the menu's right and bottom edges lie
    // on it.
    EXPECT_EQ(got.right, 1910);
    EXPECT_EQ(got.bottom, 1075);

    // Clear of an excluded rectangle: below it when there is room.
    TPMPARAMS params{sizeof(TPMPARAMS), RECT{90, 190, 300, 260}};
    owner.script({measure});
    TrackPopupMenuEx(m.root, TPM_RETURNCMD | TPM_VERTICAL, 100, 200, owner.hwnd(), &params);
    EXPECT_EQ(got.top, 260);
    owner.script({measure});
    TrackPopupMenuEx(m.root, TPM_RETURNCMD, 100, 200, owner.hwnd(), &params);
    EXPECT_EQ(got.left, 300);
}

TEST(MenuTracking, DrawsHighlightGrayAndShortcutColumn) {
    menu_owner owner;
    Menus m;
    // The expectations sit inside a step, and a step that never ran would fail none of them. An
    // ASSERT in there also leaves only the lambda, so the flag stays false in both cases.
    bool probed = false;
    owner.script({[](HWND) { press(VK_DOWN); },
                  [&](HWND level) {
                      frame_buffer_view f = window_frame_buffer(level);
                      ASSERT_NE(f.pixels, nullptr);
                      // The stride counts pixels, and the top byte is masked off so that only the
                      // colour is compared.
                      auto at = [&](int x, int y) { return f.pixels[y * f.stride + x] & 0xFFFFFF; };
                      auto rgb = [](COLORREF c) {
                          return (uint32_t(GetRValue(c)) << 16) | (GetGValue(c) << 8) |
                                 GetBValue(c);
                      };
                      auto client_rect = [&](UINT i) {
                          RECT r{};
                          GetMenuItemRect(nullptr, m.root, i, &r);
                          POINT a{r.left, r.top}, b{r.right, r.bottom};
                          ScreenToClient(level, &a);
                          ScreenToClient(level, &b);
                          return RECT{a.x, a.y, b.x, b.y};
                      };
                      RECT lit = client_rect(0), plain = client_rect(1), grayed = client_rect(3);
                      int mid = (lit.top + lit.bottom) / 2;
                      // The first item is lit end to end, the second is not.
                      EXPECT_EQ(at(lit.left + 1, mid), rgb(GetSysColor(COLOR_HIGHLIGHT)));
                      // Both ends are sampled close to the edge, away from the text, so a
                      // highlight drawn only behind the label would fail.
                      EXPECT_EQ(at(lit.right - 2, mid), rgb(GetSysColor(COLOR_HIGHLIGHT)));
                      EXPECT_EQ(at(plain.right - 2, (plain.top + plain.bottom) / 2),
                                rgb(GetSysColor(COLOR_MENU)));
                      // Dark text on the plain item, only grey on the grayed one.
                      auto count = [&](const RECT& r, auto pred) {
                          int n = 0;
                          for (int y = r.top; y < r.bottom; ++y)
                              for (int x = r.left + 20; x < r.right; ++x) n += pred(at(x, y));
                          return n;
                      };
                      auto dark = [](uint32_t p) { return (p & 0xFF) < 0x40; };
                      EXPECT_GT(count(plain, dark), 20);
                      EXPECT_EQ(count(grayed, dark), 0);
                      // The same area with a looser limit: it shows that the grayed text was drawn
                      // at all, since the lack of dark pixels would also hold for an empty item.
                      EXPECT_GT(count(grayed, [](uint32_t p) { return (p & 0xFF) < 0xC0; }), 20);
                      probed = true;
                      EndMenu();
                  }});
    m.track(owner);
    EXPECT_TRUE(probed);
}

TEST(MenuTracking, APainterOfItsOwnDrawsTheMenus) {
    struct flat : win32_menu::menu_painter {
        win32_menu::metrics layout_metrics() override { return {}; }
        win32_menu::item_size measure_item(HDC, const win32_menu::item_view&) override {
            // The 10 is the item's height, as the check of the window's size at the end shows.
            return {40, 0, 10};
        }
        void draw_frame(HDC dc, const RECT& r) override {
            HBRUSH b = CreateSolidBrush(RGB(200, 0, 0));
            FillRect(dc, &r, b);
            DeleteObject(b);
        }
        // Draws nothing and only counts, so the frame's fill stays visible behind the items.
        void draw_item(HDC, const win32_menu::item_view&, const RECT&, int) override { ++items; }
        int items = 0;
    };
    // Held by a shared pointer of the test's own, so the count can still be read after the painter
    // has been replaced.
    auto painter = std::make_shared<flat>();
    win32_menu::set_menu_painter(painter);
    menu_owner owner;
    Menus m;
    uint32_t pixel = 0;
    RECT size{};
    owner.script({[&](HWND level) {
        frame_buffer_view f = window_frame_buffer(level);
        pixel = f.pixels[5 * f.stride + 5] & 0xFFFFFF;
        GetWindowRect(level, &size);
        EndMenu();
    }});
    m.track(owner);
    // Null brings the default painter back. This is done before the expectations, so that later
    // tests do not draw with this one.
    win32_menu::set_menu_painter(nullptr);
    // Red 200 is 0xC8, which gives 0xC80000; the point 5,5 lies inside the frame's fill.
    EXPECT_EQ(pixel, 0xC80000u);
    // The root has six items counting the separator, and each is drawn exactly once.
    EXPECT_EQ(painter->items, 6);
    EXPECT_EQ(size.bottom - size.top, 2 + 6 * 10 + 2);
}

TEST(MenuTracking, QuitEndsTheMenuAndIsPostedAgain) {
    menu_owner owner;
    Menus m;
    owner.script({[](HWND) { PostQuitMessage(7); }});
    EXPECT_EQ(m.track(owner), 0u);
    MSG msg;
    // The tracking loop took the WM_QUIT out of the queue and must put it back, or the program's
    // own loop would never see it. The exit code 7 has to survive the trip.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);
}

TEST(MenuTracking, OneMenuAtATimeAndTheOwnersEnd) {
    menu_owner owner;
    Menus m;
    // Starts as TRUE, and the error as 0, so that a step that never ran fails the checks below.
    BOOL nested = TRUE;
    DWORD error = 0;
    owner.script({[&](HWND) {
        nested = TrackPopupMenuEx(m.sub, TPM_RETURNCMD, 0, 0, owner.hwnd(), nullptr);
        // Read before EndMenu, because another call may change the last error.
        error = GetLastError();
        EndMenu();
    }});
    m.track(owner);
    EXPECT_FALSE(nested);
    EXPECT_EQ(error, ERROR_POPUP_ALREADY_ACTIVE);

    // The owner going away ends the menu.
    auto* doomed = new menu_owner(RECT{0, 0, 100, 100});
    doomed->script({[&](HWND) { DestroyWindow(doomed->hwnd()); }});
    EXPECT_EQ(TrackPopupMenuEx(m.root, TPM_RETURNCMD, 0, 0, doomed->hwnd(), nullptr), 0);
    EXPECT_TRUE(menu_windows().empty());
    delete doomed;
}

}  // namespace
