// Driving tracked popup menus from a test: an owner window that runs the
// next step of a script each time the menu loop goes idle (WM_ENTERIDLE),
// and ends the menu when the script has run out, so a test can never hang
// in the loop.  Header only: the test program links the window layer.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/win32/input.h"
#include "platform/win32/menu.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/threading.h"
#include "platform/win32/window.h"

namespace norv_test {

class menu_owner {
public:
    using step = std::function<void(HWND innermost)>;

    explicit menu_owner(RECT where = RECT{0, 0, 400, 300}) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = proc;
        wc.lpszClassName = u"NorvTestMenuOwner";
        RegisterClassExW(&wc);
        hwnd_ = CreateWindowExW(0, u"NorvTestMenuOwner", u"owner", WS_VISIBLE, where.left,
                                where.top, where.right - where.left, where.bottom - where.top,
                                nullptr, nullptr, nullptr, this);
        SetFocus(hwnd_);
        drain();
    }
    ~menu_owner() { DestroyWindow(hwnd_); }
    menu_owner(const menu_owner&) = delete;
    menu_owner& operator=(const menu_owner&) = delete;

    HWND hwnd() const { return hwnd_; }
    void script(std::vector<step> steps) {
        steps_ = std::move(steps);
        next_ = 0;
    }
    size_t steps_run() const { return next_; }

    // What reached the owner.
    std::vector<HMENU> init_popups;
    std::vector<WPARAM> commands;
    int enter_loop = 0, exit_loop = 0;
    std::function<void(UINT, WPARAM, LPARAM)> on_message;

    // Dispatches what is waiting.
    static void drain() {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }

private:
    static std::map<HWND, menu_owner*>& owners() {
        static std::map<HWND, menu_owner*> m;
        return m;
    }
    static LRESULT proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
        if (msg == WM_NCCREATE)
            owners()[hwnd] =
                static_cast<menu_owner*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
        auto it = owners().find(hwnd);
        menu_owner* self = it == owners().end() ? nullptr : it->second;
        if (msg == WM_NCDESTROY) owners().erase(hwnd);
        if (!self) return DefWindowProcW(hwnd, msg, w, l);
        if (self->on_message) self->on_message(msg, w, l);
        switch (msg) {
            case WM_ENTERIDLE:
                if (w == MSGF_MENU) {
                    if (self->next_ < self->steps_.size())
                        self->steps_[self->next_++](reinterpret_cast<HWND>(l));
                    else
                        EndMenu();
                }
                return 0;
            case WM_INITMENUPOPUP:
                self->init_popups.push_back(reinterpret_cast<HMENU>(w));
                return 0;
            case WM_ENTERMENULOOP:
                ++self->enter_loop;
                return 0;
            case WM_EXITMENULOOP:
                ++self->exit_loop;
                return 0;
            case WM_COMMAND:
                self->commands.push_back(w);
                return 0;
            default:
                return DefWindowProcW(hwnd, msg, w, l);
        }
    }

    HWND hwnd_ = nullptr;
    std::vector<step> steps_;
    size_t next_ = 0;
};

// The open levels of the tracked menu, outermost first.
inline std::vector<HWND> menu_windows() {
    std::vector<HWND> found;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND h, LPARAM p) -> BOOL {
            char16_t name[16] = {};
            GetClassNameW(h, name, 16);
            if (std::u16string_view(name) == u"#32768" && IsWindowVisible(h))
                reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    // Handles grow with creation: the outer levels were made first.
    std::sort(found.begin(), found.end());
    return found;
}

inline void press(UINT vk) {
    win32_input::key(vk, true);
    win32_input::key(vk, false);
}

// A click at client point (x, y) of a top-level window.
inline void click(HWND top, int x, int y, win32_input::button b = win32_input::button::left) {
    win32_input::mouse_move(top, x, y);
    win32_input::mouse_button(top, b, true, x, y);
    win32_input::mouse_button(top, b, false, x, y);
}

}  // namespace norv_test
