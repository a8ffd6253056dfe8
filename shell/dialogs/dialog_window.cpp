/*
 * Runs a top-level window on behalf of a C++ object, and measures, registers and paints for the
 * dialogs built on it. Create makes the window with the object's pointer as its creation
 * parameter; Proc ties the two together at WM_NCCREATE and then hands messages to the virtual
 * OnMessage, which turns commands, closing and two keys into OnCommand calls. EndDialog, the
 * destructor, or destruction of the window from outside cuts that tie. DoModal loops until ended_
 * is set and then returns result_.
 */
#include "shell/dialogs/dialog_window.h"

#include <algorithm>
#include <mutex>

#include "platform/gdi/draw_util.h"
#include "platform/win32/input.h"
#include "platform/win32/message_pump.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"

namespace NorvShell {

namespace {

constexpr char16_t kClassName[] = u"Norv_Dialog";

struct dialog_units {
    int x = 6, y = 13;  // pixels of 4 horizontal and 8 vertical dialog units
};

// Measured once, on first use, and kept for the process. The 52 letters give the average width
// rounded to a whole pixel: a text 312 pixels wide gives 312 / 26 = 12, then (12 + 1) / 2 = 6.
// Where measuring yields nothing, the defaults 6 and 13 stay.
const dialog_units& units() {
    static dialog_units u = [] {
        dialog_units d;
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, DialogWindow::DialogFont());
        static const char16_t kAlphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        SIZE s{0, 0};
        GetTextExtentPoint32W(dc, kAlphabet, 52, &s);
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        SelectObject(dc, old);
        DeleteDC(dc);
        if (s.cx > 0) d.x = (s.cx / 26 + 1) / 2;
        if (tm.tmHeight > 0) d.y = tm.tmHeight;
        return d;
    }();
    return u;
}

}  // namespace

// Made on the first call and shared from then on, so a caller must not delete it.
HFONT DialogWindow::DialogFont() {
    static HFONT font = [] {
        LOGFONTW lf{};
        lf.lfHeight = -11;  // 8 points at 96 dots an inch
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = DEFAULT_CHARSET;
        const char16_t face[] = u"MS Shell Dlg";
        std::copy(std::begin(face), std::end(face), lf.lfFaceName);
        return CreateFontIndirectW(&lf);
    }();
    return font;
}

// Adding half the divisor rounds to the nearest pixel: at 6 pixels to 4 units, 5 units give (30 +
// 2) / 4 = 8.
int DialogWindow::UnitsX(int u) {
    return (u * units().x + 2) / 4;
}

int DialogWindow::UnitsY(int u) {
    return (u * units().y + 4) / 8;
}

// Converts the edges rather than the width and height, so that two rectangles which meet in units
// also meet in pixels, whatever the rounding.
RECT DialogWindow::UnitsRect(int x, int y, int width, int height) {
    return RECT{UnitsX(x), UnitsY(y), UnitsX(x + width), UnitsY(y + height)};
}

void FillSysColor(HDC dc, const RECT& r, int index) {
    FillRect(dc, &r, GetSysColorBrush(index));
}

void RegisterDialogClass(const char16_t* name, WNDPROC proc, uintptr_t background) {
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    WNDCLASSEXW existing{};
    // Lookup and registration share one lock, so two threads cannot both find the name free. A
    // name already registered keeps its first procedure and background.
    if (GetClassInfoExW(nullptr, name, &existing)) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    wc.hbrBackground = background;
    RegisterClassExW(&wc);
}

void PaintBuffered(HWND hwnd, const std::function<void(HDC, const RECT&)>& draw, COLORREF fill) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    // An empty client area gets no bitmap, but BeginPaint and EndPaint still run as a pair;
    // without them the window would stay invalid and WM_PAINT would keep coming.
    if (client.right > 0 && client.bottom > 0) {
        NorvUtil::memory_dc off(dc, client);
        if (fill == CLR_INVALID) {
            FillSysColor(off.dc(), client, COLOR_BTNFACE);
        } else {
            HBRUSH b = CreateSolidBrush(fill);
            FillRect(off.dc(), &client, b);
            DeleteObject(b);
        }
        if (draw) draw(off.dc(), client);
        off.blit(dc, 0, 0);
    }
    EndPaint(hwnd, &ps);
}

DialogWindow::~DialogWindow() {
    release_owner();
    if (hwnd_) {
        HWND h = hwnd_;
        hwnd_ = nullptr;
        // With the pointer cleared first, messages sent during DestroyWindow find no object. The
        // derived part is already gone here, so OnMessage must not run on what is left.
        SetWindowLongPtrW(h, GWLP_USERDATA, 0);
        DestroyWindow(h);
    }
}

bool DialogWindow::Create(HWND owner) {
    RegisterDialogClass(kClassName, &DialogWindow::Proc, COLOR_BTNFACE + 1);
    owner_ = owner;
    ended_ = false;
    result_ = IDCANCEL;
    SIZE size = InitialSize();
    std::u16string caption = Caption();
    HWND h = CreateWindowExW(0, kClassName, caption.c_str(), Style(), 0, 0, size.cx, size.cy, owner,
                             nullptr, nullptr, this);
    if (!h) return false;
    hwnd_ = h;
    SendMessageW(h, WM_INITDIALOG, 0, 0);
    // Proc set hwnd_ during creation. EndDialog called from the handler clears it, and h then
    // names a destroyed window that must not be shown.
    if (!hwnd_) return false;  // ended while initialising
    ShowWindow(h, SW_SHOW);
    UpdateWindow(h);
    return true;
}

intptr_t DialogWindow::DoModal(HWND owner) {
    if (!Create(owner)) return IDCANCEL;
    // Only an owner that was enabled is disabled and later enabled again; one that was already
    // disabled, say by another dialog, stays so.
    bool reenable = owner && IsWindowEnabled(owner);
    if (reenable) EnableWindow(owner, FALSE);
    message_pump pump;
    pump.run_until([this] { return ended_; });
    if (reenable) EnableWindow(owner, TRUE);
    if (owner) SetActiveWindow(owner);
    // The loop can stop with the dialog still open; its window is then destroyed here, before the
    // caller gets its answer.
    if (!ended_) EndDialog(IDCANCEL);
    return result_;
}

bool DialogWindow::CreateWithOwnerWaiting(HWND owner) {
    if (!Create(owner)) return false;
    if (owner && IsWindowEnabled(owner)) {
        waiting_owner_ = owner;
        EnableWindow(owner, FALSE);
    }
    return true;
}

void DialogWindow::release_owner() {
    // Enabled again before the dialog's window goes, so that the owner
    // takes the activation back.
    if (waiting_owner_) EnableWindow(waiting_owner_, TRUE);
    waiting_owner_ = nullptr;
}

void DialogWindow::EndDialog(intptr_t result) {
    // The first result stands; later calls change nothing.
    if (ended_) return;
    ended_ = true;
    result_ = result;
    release_owner();
    if (hwnd_) {
        HWND h = hwnd_;
        hwnd_ = nullptr;
        // Cut before DestroyWindow, so that Proc does not take the WM_NCDESTROY that follows for a
        // destruction from outside.
        SetWindowLongPtrW(h, GWLP_USERDATA, 0);
        DestroyWindow(h);
    }
}

void DialogWindow::CenterOverOwner() {
    if (!hwnd_) return;
    RECT me{}, over{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    GetWindowRect(hwnd_, &me);
    if (owner_ && IsWindow(owner_)) GetWindowRect(owner_, &over);
    int w = me.right - me.left, h = me.bottom - me.top;
    // Half the spare room goes to each side: a dialog 420 wide over an owner from 100 to 900
    // starts at 100 + (800 - 420) / 2 = 290. Without a living owner the screen takes its place,
    // and a negative position becomes 0.
    int x = over.left + (over.right - over.left - w) / 2;
    int y = over.top + (over.bottom - over.top - h) / 2;
    SetWindowPos(hwnd_, nullptr, std::max(0, x), std::max(0, y), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT DialogWindow::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
    handled = true;
    switch (message) {
        case WM_INITDIALOG:
            return OnInitDialog() ? 1 : 0;
        case WM_COMMAND:
            OnCommand(LOWORD(static_cast<DWORD>(wparam)));
            return 0;
        case WM_CLOSE:
            OnCommand(IDCANCEL);
            return 0;
        case WM_KEYDOWN:
            if (wparam == VK_ESCAPE) {
                OnCommand(IDCANCEL);
                return 0;
            }
            if (wparam == VK_RETURN) {
                OnCommand(IDOK);
                return 0;
            }
            break;
        default:
            break;
    }
    handled = false;
    return 0;
}

LRESULT DialogWindow::Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        if (cs && cs->lpCreateParams) {
            // Create passes its this as a DialogWindow pointer, and the cast back from void* must
            // name that same type: in a class with several bases another base may lie at another
            // address.
            auto* self = static_cast<DialogWindow*>(cs->lpCreateParams);
            self->hwnd_ = hwnd;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
    auto* self = reinterpret_cast<DialogWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && message == WM_NCDESTROY) {
        // Destroyed from outside (with its owner): the dialog has ended.
        self->hwnd_ = nullptr;
        self->ended_ = true;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
    if (self) {
        bool handled = false;
        LRESULT r = self->OnMessage(message, wparam, lparam, handled);
        // Only locals are read once OnMessage has returned, since a handler may have ended the
        // dialog.
        if (handled) return r;
    }
    if (message == WM_CLOSE) return 0;  // a dialog closes through its commands
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace NorvShell
