/*
 * Shows hover tips in one popup window that is made on first need and then reused. The owner
 * relays its mouse and key messages; RelayEvent asks the hit function for the tool under the
 * mouse, keeps it in tool_ and starts the delay timer on the tip window. That timer comes back
 * through proc to OnTimer, which calls show to copy tool_ into shown_, place the window and start
 * the hide timer. Painting reads shown_, so it draws the copy made at show time.
 */
#include "platform/toolkit/tooltip.h"

#include <algorithm>

#include "platform/toolkit/paint_manager.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"

namespace {

constexpr const char16_t* kTipClass = u"NorvToolkitTip";
constexpr UINT_PTR kDelayTimer = 0x5401, kHideTimer = 0x5402;

}  // namespace

CXTPToolTipContext::CXTPToolTipContext() = default;

CXTPToolTipContext::~CXTPToolTipContext() {
    // Destroying the window runs proc while the object is still whole, and WM_NCDESTROY clears
    // tip_ there.
    if (tip_ && IsWindow(tip_)) DestroyWindow(tip_);
}

LRESULT CXTPToolTipContext::proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(l);
        SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<CXTPToolTipContext*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    // A message that comes before WM_NCCREATE has stored the pointer gets the default handling.
    if (!self) return DefWindowProcW(h, m, w, l);
    switch (m) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            RECT r;
            GetClientRect(h, &r);
            CXTPRibbonTheme fallback;
            CXTPPaintManager* pm = self->paint_ ? self->paint_ : &fallback;
            pm->DrawToolTip(dc, r, self->shown_.title, self->shown_.text);
            EndPaint(h, &ps);
            return 0;
        }
        case WM_TIMER:
            self->OnTimer(w);
            return 0;
        case WM_MOUSEACTIVATE:
            return 3;
        // Mouse input falls through to the window below, so a tip lying over its own tool does not
        // cut off that tool's mouse moves.
        case WM_NCHITTEST:
            return HTTRANSPARENT;
        case WM_NCDESTROY:
            self->tip_ = nullptr;
            break;
        default:
            break;
    }
    return DefWindowProcW(h, m, w, l);
}

void CXTPToolTipContext::ensure_window() {
    if (tip_ && IsWindow(tip_)) return;
    static bool registered = false;
    if (!registered) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = proc;
        wc.lpszClassName = kTipClass;
        RegisterClassExW(&wc);
        registered = true;
    }
    tip_ = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TRANSPARENT,
                           kTipClass, u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, this);
}

bool CXTPToolTipContext::IsVisible() const {
    return tip_ && IsWindowVisible(tip_);
}

void CXTPToolTipContext::CancelToolTips() {
    if (tip_ && IsWindow(tip_)) {
        KillTimer(tip_, kDelayTimer);
        KillTimer(tip_, kHideTimer);
        ShowWindow(tip_, SW_HIDE);
    }
    waiting_ = false;
    tool_ = XTPToolInfo{};
    shown_ = XTPToolInfo{};
}

void CXTPToolTipContext::RelayEvent(HWND window, UINT msg, WPARAM, LPARAM lparam,
                                    const hit_test& hit) {
    switch (msg) {
        case WM_MOUSEMOVE: {
            POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            XTPToolInfo info = hit ? hit(p) : XTPToolInfo{};
            POINT screen = p;
            ClientToScreen(window, &screen);
            last_screen_ = screen;
            if (info.id < 0) {
                CancelToolTips();
                return;
            }
            // The rectangle counts as well as the id, so a tool that moved is taken as a new one.
            // The hide timer leaves tool_ set, so moves within the same tool do not bring the tip
            // back.
            bool same =
                window == window_ && info.id == tool_.id && EqualRect(&info.rect, &tool_.rect);
            if (same) return;
            // Another tool: the delay starts again (a tip already shown moves on
            // to the new tool at once).
            bool was_shown = IsVisible();
            // Visibility has to be read before this call, which hides the tip and clears tool_;
            // the new tool is stored after it for the same reason.
            CancelToolTips();
            window_ = window;
            tool_ = info;
            ensure_window();
            if (!tip_) return;
            if (was_shown) {
                show();
            } else {
                waiting_ = true;
                SetTimer(tip_, kDelayTimer, kInitialDelay, nullptr);
            }
            return;
        }
        case WM_MOUSELEAVE:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_KEYDOWN:
            CancelToolTips();
            return;
        default:
            return;
    }
}

void CXTPToolTipContext::OnTimer(UINT_PTR id) {
    if (!tip_) return;
    // Window timers repeat until they are killed; this makes both of them one-shot.
    KillTimer(tip_, id);
    // A WM_TIMER may already be queued when its timer is killed. CancelToolTips clears waiting_,
    // so such a late message shows nothing.
    if (id == kDelayTimer && waiting_) {
        waiting_ = false;
        show();
    } else if (id == kHideTimer) {
        ShowWindow(tip_, SW_HIDE);
    }
}

void CXTPToolTipContext::show() {
    if (!tip_ || tool_.id < 0 || !IsWindow(window_)) return;
    shown_ = tool_;
    // A title that only repeats the text shows the text alone.
    if (shown_.title == shown_.text) shown_.title.clear();
    // A title without a text is shown as the text: title "Save" with an empty text becomes the
    // plain text "Save".
    if (shown_.text.empty()) std::swap(shown_.title, shown_.text);
    CXTPRibbonTheme fallback;
    CXTPPaintManager* pm = paint_ ? paint_ : &fallback;
    HDC dc = GetDC(tip_);
    SIZE s = pm->MeasureToolTip(dc, shown_.title, shown_.text, 300);
    ReleaseDC(tip_, dc);
    // Below the tool, kept on the screen.
    RECT tr = tool_.rect;
    MapWindowPoints(window_, nullptr, reinterpret_cast<POINT*>(&tr), 2);
    // The tip starts 10 pixels left of the mouse, but not left of the tool: tool left 100 and
    // mouse 150 give x = 140.
    int x = std::max<int>(tr.left, last_screen_.x - 10), y = tr.bottom + 2;
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    if (x + s.cx > sw) x = std::max(0, static_cast<int>(sw - s.cx));
    // Without room below, the tip goes above the tool: for a tool from 730 to 750, a tip 40 high
    // and a screen of 768, y = 752 would end at 792, so y becomes 730 - 40 - 2 = 688.
    if (y + s.cy > sh) y = std::max(0, static_cast<int>(tr.top - s.cy - 2));
    SetWindowPos(tip_, HWND_TOPMOST, x, y, s.cx, s.cy, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(tip_, nullptr, FALSE);
    SetTimer(tip_, kHideTimer, kShowTime, nullptr);
}
