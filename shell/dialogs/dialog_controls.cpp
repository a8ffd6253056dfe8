/*
 * Implements the button, label and link of the dialogs as three window classes sharing one
 * procedure, control_proc, which two flags steer. Each Create function fills a control on the heap
 * and hands it to make, which passes it as the creation parameter. WM_NCCREATE stores it in the
 * window's user data, later messages find it there through state_of, and WM_NCDESTROY deletes it.
 * A click on a button goes to the parent as WM_COMMAND, while a link opens its target itself.
 */
#include "shell/dialogs/dialog_controls.h"

#include <mutex>

#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "shell/dialogs/dialog_window.h"
#include "ui/html/external_link.h"

namespace NorvShell {

namespace {

constexpr char16_t kButtonClass[] = u"Norv_DialogButton";
constexpr char16_t kLabelClass[] = u"Norv_DialogLabel";
constexpr char16_t kLinkClass[] = u"Norv_DialogLink";

// The state of one control, kept with its window.
struct control {
    int id = 0;
    std::u16string text;
    std::u16string target;
    bool is_default = false;
    bool pressed = false;   // the button is held down over it
    bool tracking = false;  // the mouse went down on it
    bool hot = false;       // the link is under the mouse
    COLORREF link = 0, hover = 0;
};

// The cast is unchecked, so the window must be of one of the classes registered here. Null before
// WM_NCCREATE and after WM_NCDESTROY.
control* state_of(HWND hwnd) {
    return reinterpret_cast<control*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

void draw_text(HDC dc, const std::u16string& text, RECT r, UINT format, COLORREF color,
               bool underline = false) {
    HFONT font = DialogWindow::DialogFont();
    HFONT made = nullptr;
    // The dialog font is shared, so the underlined variant is a copy made for this one call;
    // without it the plain font is used.
    if (underline) {
        LOGFONTW lf{};
        GetObjectW(font, sizeof(lf), &lf);
        lf.lfUnderline = 1;
        made = CreateFontIndirectW(&lf);
    }
    HGDIOBJ old = SelectObject(dc, made ? made : font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, color);
    // DT_NOPREFIX draws an ampersand as itself instead of underlining the letter after it.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_NOPREFIX);
    // The old font goes back first, because a font must not be deleted while selected into a
    // device context.
    SelectObject(dc, old);
    if (made) DeleteObject(made);
}

void paint_button(HWND hwnd, control& c) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    FillSysColor(dc, r, COLOR_BTNFACE);
    auto line = [&](int x0, int y0, int x1, int y1, COLORREF color) {
        HPEN pen = CreatePen(PS_SOLID, 1, color);
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, x0, y0, nullptr);
        LineTo(dc, x1, y1);
        SelectObject(dc, old);
        DeleteObject(pen);
    };
    RECT f = r;
    // The default button gets a black outer frame, and everything measured from f moves one pixel
    // inwards to make room.
    if (c.is_default) {
        HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
        FrameRect(dc, &f, black);
        DeleteObject(black);
        InflateRect(&f, -1, -1);
    }
    // Swapping the light and dark edges makes the held button look sunken; the text also moves by
    // one pixel.
    COLORREF light = c.pressed ? RGB(128, 128, 128) : RGB(255, 255, 255);
    COLORREF dark = c.pressed ? RGB(255, 255, 255) : RGB(64, 64, 64);
    line(f.left, f.bottom - 1, f.left, f.top, light);
    line(f.left, f.top, f.right - 1, f.top, light);
    line(f.right - 1, f.top, f.right - 1, f.bottom - 1, dark);
    // LineTo leaves out its end point, hence left - 1. With left 0, right 75 and bottom 23 this
    // runs from x 74 to -1 and so paints 74 down to 0.
    line(f.right - 1, f.bottom - 1, f.left - 1, f.bottom - 1, dark);
    RECT t = r;
    if (c.pressed) OffsetRect(&t, 1, 1);
    draw_text(dc, c.text, t, DT_CENTER | DT_VCENTER | DT_SINGLELINE, RGB(0, 0, 0));
    if (GetFocus() == hwnd) {
        RECT focus = f;
        InflateRect(&focus, -3, -3);
        HBRUSH gray = CreateSolidBrush(RGB(96, 96, 96));
        FrameRect(dc, &focus, gray);
        DeleteObject(gray);
    }
    EndPaint(hwnd, &ps);
}

// Sends the message synchronously, so the parent's handler may destroy this window, and the
// control with it, before the call returns. Callers must not touch the control afterwards.
void click(HWND hwnd, control& c) {
    HWND parent = GetParent(hwnd);
    if (parent)
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(c.id), BN_CLICKED),
                     reinterpret_cast<LPARAM>(hwnd));
}

bool inside(HWND hwnd, LPARAM lparam) {
    RECT r;
    GetClientRect(hwnd, &r);
    // The macros keep the sign: under capture the mouse can be left of or above the window, which
    // gives negative coordinates.
    POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    return PtInRect(&r, p);
}

LRESULT control_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, bool is_button,
                     bool is_link) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        // The pointer is stored before default processing, so the messages that follow during
        // creation already find their state.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
    control* c = state_of(hwnd);
    if (msg == WM_NCDESTROY) {
        // Cleared before the delete, so a message arriving later finds null and not a freed
        // control.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        delete c;
        return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
    // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE, when there is no
    // state yet.
    if (!c) return DefWindowProcW(hwnd, msg, wparam, lparam);
    switch (msg) {
        case WM_PAINT: {
            if (is_button) {
                paint_button(hwnd, *c);
                return 0;
            }
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            RECT r;
            GetClientRect(hwnd, &r);
            FillSysColor(dc, r, COLOR_BTNFACE);
            if (is_link)
                draw_text(dc, c->text, r, DT_LEFT | DT_SINGLELINE, c->hot ? c->hover : c->link,
                          true);
            else
                draw_text(dc, c->text, r, DT_LEFT, RGB(0, 0, 0));
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            // WM_PAINT fills the whole client area itself, so an erase before it would only
            // flicker.
            return 1;
        case WM_LBUTTONDOWN:
            // Labels do not react to the mouse button and leave it to the default procedure.
            if (!is_button && !is_link) break;
            c->tracking = true;
            c->pressed = is_button;
            // Capture brings the release here even when the mouse has left the control by then.
            SetCapture(hwnd);
            if (is_button) SetFocus(hwnd);
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_MOUSEMOVE: {
            bool in = inside(hwnd, lparam);
            // Acts only on a change, so moving about within the link does not repaint it each
            // time.
            if (is_link && in != c->hot) {
                c->hot = in;
                if (in) {
                    // A request for WM_MOUSELEAVE is used up once it is delivered, so it is made
                    // anew at each entry.
                    TRACKMOUSEEVENT t{sizeof(t), TME_LEAVE, hwnd, 0};
                    TrackMouseEvent(&t);
                }
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            // While the button is held down, dragging off raises it and dragging back presses it
            // again.
            if (is_button && c->tracking && in != c->pressed) {
                c->pressed = in;
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            return 0;
        }
        case WM_MOUSELEAVE:
            if (is_link && c->hot) {
                c->hot = false;
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            return 0;
        case WM_LBUTTONUP: {
            // A release whose press began elsewhere is no click.
            if (!c->tracking) return 0;
            // Both flags are cleared by hand before ReleaseCapture, which itself sends
            // WM_CAPTURECHANGED to this window.
            c->tracking = false;
            c->pressed = false;
            ReleaseCapture();
            InvalidateRect(hwnd, nullptr, FALSE);
            // Letting go outside the control cancels the click.
            if (!inside(hwnd, lparam)) return 0;
            if (is_button)
                click(hwnd, *c);
            else if (is_link)
                NorvUtil::OpenExternalLink(c->target);
            return 0;
        }
        case WM_CAPTURECHANGED:
            // When another window takes the capture, the press is given up, so a later release
            // does not click.
            c->tracking = false;
            c->pressed = false;
            return 0;
        case WM_SETCURSOR:
            if (is_link) {
                SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_HAND)));
                // TRUE stops the default procedure from putting the class cursor back over the
                // hand.
                return TRUE;
            }
            break;
        case WM_KEYDOWN:
            if (is_button && (wparam == VK_SPACE || wparam == VK_RETURN)) {
                click(hwnd, *c);
                return 0;
            }
            // The focus is on the child, so keys it does not use are passed up for the parent to
            // handle, and the parent's answer is returned.
            if (HWND parent = GetParent(hwnd)) return SendMessageW(parent, msg, wparam, lparam);
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_SETTEXT:
            // A null text counts as empty. The break leads on to the default procedure, which
            // keeps the window's own text equal to the drawn one.
            c->text = lparam ? reinterpret_cast<const char16_t*>(lparam) : u"";
            InvalidateRect(hwnd, nullptr, FALSE);
            break;
        default:
            break;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

LRESULT button_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return control_proc(h, m, w, l, true, false);
}
LRESULT label_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return control_proc(h, m, w, l, false, false);
}
LRESULT link_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return control_proc(h, m, w, l, false, true);
}

// Runs before each creation, so RegisterDialogClass is given the same names again and again.
void register_classes() {
    RegisterDialogClass(kButtonClass, button_proc);
    RegisterDialogClass(kLabelClass, label_proc);
    RegisterDialogClass(kLinkClass, link_proc);
}

// Takes over c, which must come from new and belongs to the window from WM_NCCREATE on. The
// rectangle is in the parent's client coordinates: left 10 and right 85 make a width of 75. For a
// child window the menu argument carries the id.
HWND make(const char16_t* cls, HWND parent, control* c, const RECT& r) {
    register_classes();
    HWND h = CreateWindowExW(0, cls, c->text.c_str(), WS_CHILD | WS_VISIBLE, r.left, r.top,
                             r.right - r.left, r.bottom - r.top, parent,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(c->id)), nullptr, c);
    if (!h) delete c;
    return h;
}

}  // namespace

// The id is what the parent receives in the low word of WM_COMMAND when the button is clicked.
HWND CreateDialogButton(HWND parent, int id, const std::u16string& text, const RECT& rect,
                        bool is_default) {
    auto* c = new control;
    c->id = id;
    c->text = text;
    c->is_default = is_default;
    return make(kButtonClass, parent, c, rect);
}

HWND CreateDialogLabel(HWND parent, int id, const std::u16string& text, const RECT& rect) {
    auto* c = new control;
    c->id = id;
    c->text = text;
    return make(kLabelClass, parent, c, rect);
}

// The link colour is used at rest and the hover colour while the mouse is over it; the target is
// kept as given until a click.
HWND CreateDialogLink(HWND parent, int id, const std::u16string& text, const std::u16string& target,
                      const RECT& rect, COLORREF link, COLORREF hover) {
    auto* c = new control;
    c->id = id;
    c->text = text;
    c->target = target;
    c->link = link;
    c->hover = hover;
    return make(kLinkClass, parent, c, rect);
}

// The answer follows mouse messages already handled, not the current position of the pointer.
bool IsDialogLinkHot(HWND link) {
    control* c = state_of(link);
    return c && c->hot;
}

}  // namespace NorvShell
