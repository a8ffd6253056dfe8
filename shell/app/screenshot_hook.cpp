/*
 * Drives the program from a timer on a hidden window: it presses the splash button, waits for a
 * settled city window, saves its picture as PNG and asks it to close. InstallFromEnvironment sets
 * up the window and the timer; hook_proc passes each timer message to tick, which looks at the
 * top-level windows afresh and takes at most one step. Progress between ticks lives in the single
 * hook_state, which has no lock and so must stay on one thread. finish ends the run, whether a
 * picture was taken or the time ran out.
 */
#include "shell/app/screenshot_hook.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/image/picture.h"
#include "platform/win32/clock.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "platform/win32/window_constants.h"
#include "platform/win32/x11_backend.h"
#include "shell/city/base_view_frame.h"

// Last: Xlib's macros would change the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace NorvShell {

namespace {

constexpr UINT_PTR kTimer = 1;
constexpr UINT kTick = 100;  // ms
constexpr char16_t kNext[] = u"Далее";

// The times are readings of win32_clock::now() in milliseconds. frame_seen belongs to frame and
// restarts whenever that window changes; done stays true once set.
struct hook_state {
    std::string path;
    HWND window = nullptr;
    uint64_t started = 0;
    uint64_t frame_seen = 0;
    HWND frame = nullptr;
    uint64_t last_click = 0;
    bool done = false;
};

hook_state& state() {
    static hook_state s;
    return s;
}

std::u16string text_of(HWND hwnd) {
    std::u16string t(static_cast<size_t>(GetWindowTextLengthW(hwnd)), u'\0');
    // The count passed includes the terminator, which lands on the string's own closing null. An
    // empty text skips the call.
    if (!t.empty()) GetWindowTextW(hwnd, t.data(), static_cast<int>(t.size()) + 1);
    return t;
}

std::u16string class_of(HWND hwnd) {
    char16_t name[128] = {};
    GetClassNameW(hwnd, name, 128);
    return name;
}

std::vector<HWND> top_windows(HWND any) {
    std::vector<HWND> out;
    // Starting from one top-level window, its siblings are the other top-level windows, in Z order
    // from the top. The list is copied first, so that later steps don't walk an order that they
    // change.
    for (HWND h = GetWindow(any, GW_HWNDFIRST); h; h = GetWindow(h, GW_HWNDNEXT)) out.push_back(h);
    return out;
}

BOOL find_next_button(HWND child, LPARAM out) {
    if (IsWindowVisible(child) && IsWindowEnabled(child) && text_of(child) == kNext) {
        *reinterpret_cast<HWND*>(out) = child;
        // FALSE ends the enumeration, so the first match is kept; without a match the caller's
        // handle stays null.
        return FALSE;
    }
    return TRUE;
}

BOOL find_unpainted(HWND child, LPARAM out) {
    RECT r;
    // GetUpdateRect is nonzero while an area still waits for painting; FALSE keeps the query from
    // erasing the background. Hidden children are passed over, as their pending paint doesn't
    // show.
    if (IsWindowVisible(child) && GetUpdateRect(child, &r, FALSE)) {
        *reinterpret_cast<bool*>(out) = true;
        return FALSE;
    }
    return TRUE;
}

// Presses a button as the pointer does: onto it, down and up, through the
// input of its top-level window.
void press(HWND button) {
    HWND top = GetAncestor(button, GA_ROOT);
    RECT r;
    GetWindowRect(button, &r);
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    // The input functions take the top-level window, so the centre must be in its client
    // coordinates. A button at 100..180 by 40..60 on the screen gives (140, 50) before the
    // conversion.
    ScreenToClient(top, &p);
    win32_input::mouse_move(top, p.x, p.y);
    win32_input::mouse_button(top, win32_input::button::left, true, p.x, p.y);
    win32_input::mouse_button(top, win32_input::button::left, false, p.x, p.y);
}

bool painted(HWND frame) {
    RECT r;
    if (GetUpdateRect(frame, &r, FALSE)) return false;
    bool unpainted = false;
    EnumChildWindows(frame, &find_unpainted, reinterpret_cast<LPARAM>(&unpainted));
    return !unpainted;
}

void finish(hook_state& s) {
    s.done = true;
    if (s.window) KillTimer(s.window, kTimer);
}

void tick() {
    hook_state& s = state();
    if (s.done) return;
    uint64_t now = win32_clock::now();
    std::vector<HWND> tops = top_windows(s.window);
    // The start-up splash: its "Далее" button, pressed at most once a second.
    for (HWND top : tops) {
        if (!IsWindowVisible(top) || top == s.window) continue;
        HWND next = nullptr;
        EnumChildWindows(top, &find_next_button, reinterpret_cast<LPARAM>(&next));
        // While the button stays up within a second of the last press, the tick goes on to the
        // checks below instead of pressing again.
        if (next && now - s.last_click >= 1000) {
            s.last_click = now;
            press(next);
            return;
        }
    }
    HWND frame = nullptr;
    for (HWND top : tops)
        if (IsWindowVisible(top) && !IsIconic(top) && class_of(top) == NorvBaseViewFrame::kClassName)
            frame = top;
    // A different window, or none at all, restarts the settling time. A window first seen at 5000
    // can be taken from 6500 on, and only at a tick where nothing waits for painting.
    if (frame != s.frame) {
        s.frame = frame;
        s.frame_seen = now;
    }
    if (frame && now - s.frame_seen >= ScreenshotHook::kSettleMs && painted(frame)) {
        // Marked done before the saving and closing, so that no later tick can take a second
        // picture, even when the file could not be written.
        finish(s);
        if (!ScreenshotHook::SaveScreenshot(frame, s.path))
            std::fprintf(stderr, "norv: the screenshot could not be written to %s\n", s.path.c_str());
        // Posted, not sent: the window handles the close from the message loop, after this tick
        // has returned.
        PostMessageW(frame, WM_CLOSE, 0, 0);
        return;
    }
    // Counted from the installation, so time spent on the splash is included. The closing below
    // goes by class alone and also reaches hidden or minimized city windows.
    if (now - s.started > ScreenshotHook::kGiveUpMs) {
        finish(s);
        std::fprintf(stderr, "norv: no city window came up for the screenshot\n");
        for (HWND top : tops)
            if (class_of(top) == NorvBaseViewFrame::kClassName) PostMessageW(top, WM_CLOSE, 0, 0);
    }
}

LRESULT hook_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_TIMER && wparam == kTimer) {
        tick();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace

void ScreenshotHook::InstallFromEnvironment() {
    const char* path = std::getenv(kVariable);
    if (!path || !*path) return;
    hook_state& s = state();
    // A second call changes nothing once the window exists.
    if (s.window) return;
    s.path = path;
    s.started = win32_clock::now();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &hook_proc;
    wc.lpszClassName = u"Norv_ScreenshotHook";
    RegisterClassExW(&wc);
    // A hidden top-level window: its timer ticks in every loop of the main
    // thread, the splash's wait included.
    s.window = CreateWindowExW(0, u"Norv_ScreenshotHook", u"", WS_POPUP, 0, 0, 1, 1, nullptr,
                               nullptr, nullptr, nullptr);
    if (s.window) SetTimer(s.window, kTimer, kTick, nullptr);
}

bool ScreenshotHook::SaveScreenshot(void* hwnd_ptr, const std::string& path) {
    HWND hwnd = static_cast<HWND>(hwnd_ptr);
    auto* dpy = static_cast<Display*>(win32_x11::display());
    unsigned long xw = win32_x11::x_window_of(hwnd);
    if (!dpy || !xw) return save_window_png(hwnd, path);
    imaging::picture shot;
    XLockDisplay(dpy);
    // Waits until the X server has handled the drawing requests already sent, so that the image
    // includes them.
    XSync(dpy, False);
    XWindowAttributes a;
    XImage* img = nullptr;
    // XGetImage on a window that isn't viewable is an X error, so the map state is checked first.
    // Without an image the picture stays empty and the result is false.
    if (XGetWindowAttributes(dpy, xw, &a) && a.map_state == IsViewable)
        img = XGetImage(dpy, xw, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (img) {
        shot.width = img->width;
        shot.height = img->height;
        shot.pixels.reserve(static_cast<size_t>(img->width) * img->height);
        // The low 24 bits are kept as colour and the alpha is forced to opaque: 0x00123456 becomes
        // 0xFF123456.
        for (int y = 0; y < img->height; ++y)
            for (int x = 0; x < img->width; ++x)
                shot.pixels.push_back(0xFF000000u | (XGetPixel(img, x, y) & 0xFFFFFF));
        XDestroyImage(img);
    }
    XUnlockDisplay(dpy);
    if (shot.empty()) return false;
    std::vector<uint8_t> png = imaging::encode_png(shot);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return static_cast<bool>(out);
}

}  // namespace NorvShell
