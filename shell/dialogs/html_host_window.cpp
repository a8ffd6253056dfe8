/*
 * Hosts an HTML view in a child window: messages enter through Proc and go to the view, and the
 * view's events come back through the handler interface to the owner's handler. The view lives
 * from the constructor on, so Load works before Create. Create hands the object to the window,
 * WM_NCCREATE stores it in the window's user data, and later messages find it there. Either side
 * may go first, and whichever does clears the link between them.
 */
#include "shell/dialogs/html_host_window.h"

#include <mutex>

#include "platform/gdi/draw_util.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "shell/dialogs/dialog_window.h"

namespace NorvShell {

namespace {
constexpr char16_t kClassName[] = u"Norv_HtmlHost";
}

// The handler is not owned and must outlive this window. The view keeps a pointer to this object,
// which therefore must stay where it is.
HtmlHostWindow::HtmlHostWindow(IElementHTMLiteEventHandler* links, COLORREF background)
    : links_(links), background_(background), view_(std::make_unique<ElementHTMLite>(u"screen")) {
    view_->SetEventHandler(this);
}

HtmlHostWindow::~HtmlHostWindow() {
    if (hwnd_) {
        // The link is cut before DestroyWindow, so the messages sent during destruction go to
        // DefWindowProcW and not to an object being destroyed.
        HWND h = hwnd_;
        hwnd_ = nullptr;
        SetWindowLongPtrW(h, GWLP_USERDATA, 0);
        DestroyWindow(h);
    }
}

bool HtmlHostWindow::Create(HWND parent, const RECT& rect, int id) {
    RegisterDialogClass(kClassName, &HtmlHostWindow::Proc);
    // For a child window the menu argument carries the control id. The last argument reaches
    // WM_NCCREATE as lpCreateParams.
    hwnd_ = CreateWindowExW(
        0, kClassName, u"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER,
        rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, parent,
        reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, this);
    return hwnd_ != nullptr;
}

bool HtmlHostWindow::Load(const std::u16string& html) {
    bool ok = view_->LoadHtml(html);
    // Redrawn even when loading failed. Nothing need be erased, since Paint fills the whole client
    // area.
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
    return ok;
}

void HtmlHostWindow::OnLink(const std::u16string& url) {
    if (links_) links_->OnLink(url);
}

void HtmlHostWindow::OnInvalidate(const RECT& rect) {
    if (links_)
        links_->OnInvalidate(rect);
    else if (hwnd_)
        InvalidateRect(hwnd_, &rect, FALSE);
}

void HtmlHostWindow::OnMouseClick() {
    if (links_) links_->OnMouseClick();
}

void HtmlHostWindow::OnButtonClick(const std::u16string& id) {
    if (links_) links_->OnButtonClick(id);
}

// Drawing and mouse messages share this origin, so a click meets what is drawn under it. Before
// Create it is (0, 0).
POINT HtmlHostWindow::ViewOrigin() const {
    bool border = hwnd_ && (GetWindowLongW(hwnd_, GWL_STYLE) & WS_BORDER);
    return border ? POINT{1, 1} : POINT{0, 0};
}

void HtmlHostWindow::Paint() {
    PaintBuffered(
        hwnd_,
        [this](HDC dc, const RECT& client) {
            POINT o = ViewOrigin();
            // The border takes one pixel on each side: a client width of 200 leaves 198 for the
            // view.
            view_->Draw(dc, o.x, o.y, client.right - 2 * o.x, client.bottom - 2 * o.y);
            // Windows have no frames here: the border is drawn inside.
            if (o.x > 0) {
                HBRUSH frame = CreateSolidBrush(RGB(128, 128, 128));
                FrameRect(dc, &client, frame);
                DeleteObject(frame);
            }
        },
        background_);
}

LRESULT HtmlHostWindow::Proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
    auto* self = reinterpret_cast<HtmlHostWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // No object yet for messages that come before WM_NCCREATE, and none after the link was cut.
    if (!self) return DefWindowProcW(hwnd, msg, wparam, lparam);
    switch (msg) {
        case WM_NCDESTROY:
            // The parent may destroy the window first; the destructor then finds no handle and
            // leaves it alone.
            self->hwnd_ = nullptr;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            break;
        case WM_PAINT:
            self->Paint();
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_SETCURSOR:
            // The low word is the hit-test code. Outside the client area, or when the view
            // declines, the default cursor handling applies.
            if (static_cast<SHORT>(LOWORD(static_cast<DWORD>(lparam))) == HTCLIENT &&
                self->view_->OnMouseMessage(self->ViewOrigin(), msg, wparam, lparam))
                return TRUE;
            break;
        case WM_MOUSEMOVE:
            // A tracking request is used up by one WM_MOUSELEAVE, so it is renewed on the first
            // move after each. If it fails, the flag stays false and the next move tries again.
            if (!self->tracking_leave_) {
                TRACKMOUSEEVENT t{sizeof(t), TME_LEAVE, hwnd, 0};
                self->tracking_leave_ = TrackMouseEvent(&t) != 0;
            }
            self->view_->OnMouseMessage(self->ViewOrigin(), msg, wparam, lparam);
            return 0;
        case WM_MOUSELEAVE:
            self->tracking_leave_ = false;
            self->view_->OnMouseMessage(self->ViewOrigin(), msg, wparam, lparam);
            return 0;
        case WM_LBUTTONDOWN:
            // With the capture the button's release arrives here even when the mouse has left the
            // window.
            SetCapture(hwnd);
            self->view_->OnMouseMessage(self->ViewOrigin(), msg, wparam, lparam);
            return 0;
        case WM_LBUTTONUP:
            if (GetCapture() == hwnd) ReleaseCapture();
            self->view_->OnMouseMessage(self->ViewOrigin(), msg, wparam, lparam);
            return 0;
        case WM_MOUSEWHEEL: {
            // The wheel's point is on the screen.
            POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            ScreenToClient(hwnd, &p);
            // The casts keep negative coordinates: -5 becomes 0xFFFB, which reads back as -5 when
            // taken as a signed word.
            LPARAM client = MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
            self->view_->OnMouseMessage(self->ViewOrigin(), msg, wparam, client);
            return 0;
        }
        case WM_VSCROLL: {
            // Line and page steps of a scroll bar, as wheel steps of the view.
            WORD code = LOWORD(static_cast<DWORD>(wparam));
            // Codes 0 to 3 are line up, line down, page up and page down. Page down gives -4
            // steps, a wheel delta of -480; a positive delta scrolls up. Other codes, such as
            // dragging the thumb, do nothing.
            int steps = code == 0 ? 1 : code == 1 ? -1 : code == 2 ? 4 : code == 3 ? -4 : 0;
            if (steps)
                self->view_->OnMouseMessage(
                    POINT{0, 0}, WM_MOUSEWHEEL,
                    MAKEWPARAM(0, static_cast<WORD>(static_cast<SHORT>(steps * WHEEL_DELTA))), 0);
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace NorvShell
