/*
 * Implements the option dialogs' check boxes, radio buttons, group boxes, colour picker and
 * warning icon as window classes drawn by hand. They share control_proc, which keeps a
 * heap-allocated control in the window's user data from WM_NCCREATE until WM_NCDESTROY frees it. A
 * click or key changes that state, repaints the window and reports to the parent with WM_COMMAND.
 * The picker opens a pop-up with a procedure of its own, which captures the mouse, sends the
 * chosen colour back to the picker and closes before the parent is told.
 */
#include "shell/dialogs/option_controls.h"

#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "shell/dialogs/dialog_window.h"

namespace NorvShell {
namespace {

constexpr char16_t kCheckClass[] = u"Norv_DialogCheck";
constexpr char16_t kRadioClass[] = u"Norv_DialogRadio";
constexpr char16_t kGroupClass[] = u"Norv_DialogGroup";
constexpr char16_t kPickerClass[] = u"Norv_ColorPicker";
constexpr char16_t kPopupClass[] = u"Norv_ColorPickerPopup";
constexpr char16_t kIconClass[] = u"Norv_DialogIcon";

constexpr int kBox = 13;   // the check box / radio glyph
constexpr int kCell = 18;  // a colour cell of the pop-up
constexpr int kColumns = 8, kRows = 5;
constexpr int kMargin = 4;

// Stored row by row, eight colours to a row, so an entry's index is also its cell number in
// cell_rect and cell_at.
const COLORREF kPalette[kColumns * kRows] = {
    RGB(0x00, 0x00, 0x00), RGB(0x99, 0x33, 0x00), RGB(0x33, 0x33, 0x00), RGB(0x00, 0x33, 0x00),
    RGB(0x00, 0x33, 0x66), RGB(0x00, 0x00, 0x80), RGB(0x33, 0x33, 0x99), RGB(0x33, 0x33, 0x33),
    RGB(0x80, 0x00, 0x00), RGB(0xFF, 0x66, 0x00), RGB(0x80, 0x80, 0x00), RGB(0x00, 0x80, 0x00),
    RGB(0x00, 0x80, 0x80), RGB(0x00, 0x00, 0xFF), RGB(0x66, 0x66, 0x99), RGB(0x80, 0x80, 0x80),
    RGB(0xFF, 0x00, 0x00), RGB(0xFF, 0x99, 0x00), RGB(0x99, 0xCC, 0x00), RGB(0x33, 0x99, 0x66),
    RGB(0x33, 0xCC, 0xCC), RGB(0x33, 0x66, 0xFF), RGB(0x80, 0x00, 0x80), RGB(0x96, 0x96, 0x96),
    RGB(0xFF, 0x00, 0xFF), RGB(0xFF, 0xCC, 0x00), RGB(0xFF, 0xFF, 0x00), RGB(0x00, 0xFF, 0x00),
    RGB(0x00, 0xFF, 0xFF), RGB(0x00, 0xCC, 0xFF), RGB(0x99, 0x33, 0x66), RGB(0xC0, 0xC0, 0xC0),
    RGB(0xFF, 0x99, 0xCC), RGB(0xFF, 0xCC, 0x99), RGB(0xFF, 0xFF, 0x99), RGB(0xCC, 0xFF, 0xCC),
    RGB(0xCC, 0xFF, 0xFF), RGB(0x99, 0xCC, 0xFF), RGB(0xCC, 0x99, 0xFF), RGB(0xFF, 0xFF, 0xFF),
};

enum class kind { check, radio, group, picker, icon };

// The state of one control, owned by its window. The Create functions fill type, id and text by
// position, so these three must stay first and in this order.
struct control {
    kind type = kind::check;
    int id = 0;
    std::u16string text;
    bool checked = false;
    // True between a button press on the control and its release or the loss of the mouse capture.
    bool tracking = false;
    COLORREF color = 0;
    HWND popup = nullptr;  // the picker's open pop-up
};

// Null before WM_NCCREATE has stored the state and after WM_NCDESTROY has cleared it, so callers
// must test the result.
control* state_of(HWND hwnd) {
    return reinterpret_cast<control*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

void fill(HDC dc, const RECT& r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

void frame(HDC dc, const RECT& r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FrameRect(dc, &r, b);
    DeleteObject(b);
}

// LineTo leaves out the end point, so a line of width 1 from x 0 to x 7 covers seven pixels. The
// old pen goes back before the new one is deleted, because a selected pen must not be deleted.
void line(HDC dc, int x0, int y0, int x1, int y1, COLORREF c, int width = 1) {
    HPEN pen = CreatePen(PS_SOLID, width, c);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    SelectObject(dc, old);
    DeleteObject(pen);
}

// The rectangle is a copy because DrawTextW takes it as writable. DT_NOPREFIX draws an ampersand
// as it stands instead of underlining the next letter.
void text_at(HDC dc, const std::u16string& text, RECT r, UINT format, COLORREF color) {
    HGDIOBJ old = SelectObject(dc, DialogWindow::DialogFont());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, color);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_NOPREFIX);
    SelectObject(dc, old);
}

// Sends the parent the usual WM_COMMAND: id in the low word, code in the high word, window as
// lparam. The call is synchronous and the parent may destroy the control while handling it, so
// callers do it last and do not touch the state afterwards.
void notify(HWND hwnd, WORD code) {
    control* c = state_of(hwnd);
    if (HWND parent = GetParent(hwnd); parent && c)
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(c->id), code),
                     reinterpret_cast<LPARAM>(hwnd));
}

// The radio buttons of the group that holds `radio`.
void uncheck_group(HWND radio) {
    HWND parent = GetParent(radio);
    if (!parent) return;
    // Walk the siblings in order, keeping the group of the last WS_GROUP seen.
    std::vector<HWND> group;
    bool found = false;
    for (HWND h = GetWindow(parent, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
        control* c = state_of(h);
        bool is_radio = c && c->type == kind::radio;
        bool starts = (GetWindowLongW(h, GWL_STYLE) & WS_GROUP) != 0;
        if (starts) {
            // Given siblings A, B, C, D with WS_GROUP on A and C: for B the walk stops at C with A
            // and B collected; for D the list is emptied at C and ends as C and D. A control of
            // another kind with WS_GROUP ends a group just the same.
            if (found) break;
            group.clear();
        }
        if (is_radio) group.push_back(h);
        if (h == radio) found = true;
    }
    // BM_SETCHECK changes the mark without sending BN_CLICKED, so the parent hears only of the
    // button that was chosen.
    for (HWND h : group)
        if (h != radio) SendMessageW(h, BM_SETCHECK, BST_UNCHECKED, 0);
}

void toggle(HWND hwnd, control& c) {
    if (c.type == kind::check) {
        c.checked = !c.checked;
    } else {
        // A radio button is only ever switched on by a click; choosing the checked one again
        // changes nothing but still notifies the parent.
        c.checked = true;
        uncheck_group(hwnd);
    }
    InvalidateRect(hwnd, nullptr, FALSE);
    notify(hwnd, BN_CLICKED);
}

void paint(HWND hwnd, control& c) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    // A group box is a frame over its controls: it leaves its inside to the
    // dialog and the controls in it (siblings that it overlaps).
    if (c.type != kind::group) FillSysColor(dc, r, COLOR_BTNFACE);
    switch (c.type) {
        case kind::check:
        case kind::radio: {
            // Centres the glyph in the height: a control 17 high puts the 13-pixel box at 2.
            int top = (r.bottom - kBox) / 2;
            RECT box{0, top, kBox, top + kBox};
            if (c.type == kind::check) {
                fill(dc, box, RGB(255, 255, 255));
                frame(dc, box, RGB(96, 96, 96));
                if (c.checked) {
                    line(dc, 3, top + 6, 5, top + 9, RGB(0, 0, 0), 2);
                    line(dc, 5, top + 9, 10, top + 3, RGB(0, 0, 0), 2);
                }
            } else {
                HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
                HPEN gray = CreatePen(PS_SOLID, 1, RGB(96, 96, 96));
                HGDIOBJ ob = SelectObject(dc, white), op = SelectObject(dc, gray);
                Ellipse(dc, box.left, box.top, box.right, box.bottom);
                if (c.checked) {
                    HBRUSH dot = CreateSolidBrush(RGB(0, 0, 0));
                    SelectObject(dc, dot);
                    Ellipse(dc, box.left + 4, box.top + 4, box.right - 4, box.bottom - 4);
                    // Selects the dot's brush out of the device context so that it can be deleted.
                    SelectObject(dc, white);
                    DeleteObject(dot);
                }
                SelectObject(dc, ob);
                SelectObject(dc, op);
                DeleteObject(white);
                DeleteObject(gray);
            }
            RECT t{kBox + 4, 0, r.right, r.bottom};
            text_at(dc, c.text, t, DT_LEFT | DT_VCENTER | DT_SINGLELINE, RGB(0, 0, 0));
            // The focus frame surrounds the text and leaves the glyph outside it.
            if (GetFocus() == hwnd)
                frame(dc, RECT{kBox + 2, 1, r.right, r.bottom - 1}, RGB(128, 128, 128));
            break;
        }
        case kind::group: {
            // The frame runs through the middle of the caption's line.
            HGDIOBJ old = SelectObject(dc, DialogWindow::DialogFont());
            TEXTMETRICW tm{};
            GetTextMetricsW(dc, &tm);
            SelectObject(dc, old);
            int mid = tm.tmHeight / 2;
            frame(dc, RECT{0, mid, r.right, r.bottom}, RGB(160, 160, 160));
            SIZE s{};
            HGDIOBJ o2 = SelectObject(dc, DialogWindow::DialogFont());
            GetTextExtentPoint32W(dc, c.text.c_str(), static_cast<int>(c.text.size()), &s);
            SelectObject(dc, o2);
            // Clears the frame behind the caption, with 2 pixels to spare on each side: the text
            // starts at 8 and the strip runs from 6 to 10 plus the text's width. It must come
            // after the frame and before the text.
            RECT behind{6, 0, 6 + s.cx + 4, tm.tmHeight};
            FillSysColor(dc, behind, COLOR_BTNFACE);
            text_at(dc, c.text, RECT{8, 0, r.right, tm.tmHeight}, DT_LEFT | DT_SINGLELINE,
                    RGB(0, 0, 0));
            break;
        }
        case kind::picker: {
            // A button face with the colour's swatch and a drop-down arrow.
            frame(dc, r, RGB(96, 96, 96));
            // The 18 pixels left free on the right hold the arrow.
            RECT swatch{4, 4, r.right - 18, r.bottom - 4};
            fill(dc, swatch, c.color);
            frame(dc, swatch, RGB(64, 64, 64));
            int ax = r.right - 13, ay = r.bottom / 2 - 2;
            // Four rows, each 2 pixels shorter than the one above (7, 5, 3 and 1), make a triangle
            // pointing down.
            for (int i = 0; i < 4; ++i) line(dc, ax + i, ay + i, ax + 7 - i, ay + i, RGB(0, 0, 0));
            if (GetFocus() == hwnd)
                frame(dc, RECT{2, 2, r.right - 2, r.bottom - 2}, RGB(128, 128, 128));
            break;
        }
        case kind::icon: {
            // The warning sign: a yellow triangle framed in black with "!".
            int w = std::min(r.right, r.bottom);
            // Everything is scaled to a square of side w. For 32 the tip is at (16, 1) and the
            // base runs from (0, 30) to (31, 30); the bar of the "!" goes from 10 to 21 and its
            // dot lies at 26.
            POINT tri[3] = {{w / 2, 1}, {w - 1, w - 2}, {0, w - 2}};
            HBRUSH yellow = CreateSolidBrush(RGB(255, 208, 0));
            HPEN black = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
            HGDIOBJ ob = SelectObject(dc, yellow), op = SelectObject(dc, black);
            Polygon(dc, tri, 3);
            SelectObject(dc, ob);
            SelectObject(dc, op);
            DeleteObject(yellow);
            DeleteObject(black);
            line(dc, w / 2, w / 3, w / 2, w * 2 / 3, RGB(0, 0, 0), 3);
            line(dc, w / 2, w - 6, w / 2, w - 5, RGB(0, 0, 0), 3);
            break;
        }
    }
    EndPaint(hwnd, &ps);
}

// ---- the colour pop-up ----

RECT cell_rect(int index) {
    // Index 10 is column 2, row 1, so its cell starts at x = 4 + 2 * 18 = 40 and y = 4 + 18 = 22.
    int col = index % kColumns, row = index / kColumns;
    int x = kMargin + col * kCell, y = kMargin + row * kCell;
    return RECT{x, y, x + kCell, y + kCell};
}

// Gives -1 for the margin and for points outside. PtInRect excludes the right and bottom edges, so
// a point on a shared border belongs to one cell only.
int cell_at(POINT p) {
    for (int i = 0; i < kColumns * kRows; ++i) {
        RECT r = cell_rect(i);
        if (PtInRect(&r, p)) return i;
    }
    return -1;
}

void close_popup(HWND picker) {
    control* c = state_of(picker);
    if (!c || !c->popup) return;
    HWND p = c->popup;
    // Cleared before the capture is released: ReleaseCapture sends WM_CAPTURECHANGED to the pop-up
    // at once, and its handler would destroy the window itself if it still found it here.
    c->popup = nullptr;
    if (GetCapture() == p) ReleaseCapture();
    DestroyWindow(p);
}

LRESULT popup_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    // Here the user data is the picker's window handle, not a control; it is null until
    // WM_NCCREATE has stored it.
    HWND picker = reinterpret_cast<HWND>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
        case WM_NCCREATE: {
            auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lparam);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
            break;
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            RECT r;
            GetClientRect(hwnd, &r);
            FillSysColor(dc, r, COLOR_BTNFACE);
            frame(dc, r, RGB(96, 96, 96));
            control* c = picker ? state_of(picker) : nullptr;
            for (int i = 0; i < kColumns * kRows; ++i) {
                RECT cell = cell_rect(i);
                RECT swatch = cell;
                InflateRect(&swatch, -3, -3);
                fill(dc, swatch, kPalette[i]);
                frame(dc, swatch, RGB(128, 128, 128));
                // The current colour is marked only on an exact match, so a colour outside the
                // palette leaves every cell unmarked.
                if (c && c->color == kPalette[i]) frame(dc, cell, RGB(0, 0, 0));
            }
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_LBUTTONDOWN: {
            // The pop-up holds the capture, so clicks elsewhere arrive here too, possibly with
            // negative coordinates; these macros keep the sign.
            POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            int i = cell_at(p);
            RECT client;
            GetClientRect(hwnd, &client);
            if (!PtInRect(&client, p)) {
                // A click outside ends the choice.
                if (picker) close_popup(picker);
                return 0;
            }
            // A click on the margin gives -1 and leaves the pop-up open.
            if (i >= 0 && picker) {
                // The colour is stored first, so a parent that asks for CPM_GETCOLOR on the
                // notification gets the new one. After close_popup this window is gone, and only
                // the picker's handle is used.
                SendMessageW(picker, CPM_SETCOLOR, kPalette[i], 0);
                close_popup(picker);
                notify(picker, CPN_SELENDOK);
            }
            return 0;
        }
        case WM_KEYDOWN:
            if (wparam == VK_ESCAPE && picker) close_popup(picker);
            return 0;
        case WM_CAPTURECHANGED:
            // Losing the capture to another window closes the pop-up, which could no longer see
            // clicks outside. When close_popup caused the loss, the picker's pointer is already
            // null and nothing is done twice.
            if (picker && reinterpret_cast<HWND>(lparam) != hwnd) {
                control* c = state_of(picker);
                if (c && c->popup == hwnd) {
                    c->popup = nullptr;
                    DestroyWindow(hwnd);
                }
            }
            return 0;
        case WM_NCDESTROY:
            // Covers destruction by another route, such as along with the owning top-level window,
            // so the picker is not left with a dead handle and can open a pop-up again.
            if (picker)
                if (control* c = state_of(picker); c && c->popup == hwnd) c->popup = nullptr;
            break;
        default:
            break;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

void open_popup(HWND picker, control& c) {
    if (c.popup) return;
    RECT r;
    GetWindowRect(picker, &r);
    // The margins and cells make it 152 by 98 pixels; the WS_POPUP window has no border, so this
    // is also the client size.
    int w = 2 * kMargin + kColumns * kCell, h = 2 * kMargin + kRows * kCell;
    HWND top = GetAncestor(picker, GA_ROOT);
    // Placed in screen coordinates right under the picker and owned by its top-level window. The
    // last argument hands popup_proc the picker's handle.
    c.popup = CreateWindowExW(WS_EX_TOPMOST, kPopupClass, u"", WS_POPUP | WS_VISIBLE, r.left,
                              r.bottom, w, h, top, nullptr, nullptr, picker);
    // With the capture, a click outside the pop-up still reaches it and can close it.
    if (c.popup) SetCapture(c.popup);
}

LRESULT control_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        // Stored at WM_NCCREATE so that the later messages of the window's creation already find
        // the state.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
    control* c = state_of(hwnd);
    if (msg == WM_NCDESTROY) {
        if (c && c->popup) {
            HWND p = c->popup;
            // Cleared first, because the pop-up's own WM_NCDESTROY looks at this field while it is
            // being destroyed.
            c->popup = nullptr;
            DestroyWindow(p);
        }
        // The pointer is cleared before the state is deleted, so that state_of cannot return freed
        // memory.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        delete c;
        return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
    if (!c) return DefWindowProcW(hwnd, msg, wparam, lparam);
    const bool button = c->type == kind::check || c->type == kind::radio;
    switch (msg) {
        case WM_PAINT:
            paint(hwnd, *c);
            return 0;
        case WM_ERASEBKGND:
            // Claims the erasing as done: paint fills the background itself, which avoids flicker,
            // and a group box must not wipe out the controls inside it.
            return 1;
        case BM_GETCHECK:
            return c->checked ? BST_CHECKED : BST_UNCHECKED;
        case BM_SETCHECK:
            // Any value other than BST_CHECKED counts as unchecked, and an unchanged mark causes
            // no repaint.
            if (c->checked != (wparam == BST_CHECKED)) {
                c->checked = wparam == BST_CHECKED;
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            return 0;
        case CPM_GETCOLOR:
            return static_cast<LRESULT>(c->color);
        case CPM_SETCOLOR:
            // Setting the colour does not notify the parent; the pop-up does that separately after
            // a choice.
            c->color = static_cast<COLORREF>(wparam);
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_LBUTTONDOWN:
            if (button || c->type == kind::picker) {
                c->tracking = true;
                // The capture brings the release here even if the mouse has left the control by
                // then.
                SetCapture(hwnd);
                SetFocus(hwnd);
                return 0;
            }
            break;
        case WM_LBUTTONUP: {
            // A release whose press did not start on this control is ignored.
            if (!c->tracking) return 0;
            c->tracking = false;
            if (GetCapture() == hwnd) ReleaseCapture();
            RECT r;
            GetClientRect(hwnd, &r);
            POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            // Dragging off the control before letting go cancels the click.
            if (!PtInRect(&r, p)) return 0;
            if (button)
                toggle(hwnd, *c);
            else if (c->type == kind::picker)
                open_popup(hwnd, *c);
            return 0;
        }
        case WM_CAPTURECHANGED:
            // If another window takes the capture during a press, the later release no longer
            // counts as a click.
            c->tracking = false;
            return 0;
        case WM_KEYDOWN:
            if (button && wparam == VK_SPACE) {
                toggle(hwnd, *c);
                return 0;
            }
            // The picker uses Enter itself, so that key does not reach the parent from here; a
            // check box or radio button takes only Space.
            if (c->type == kind::picker && (wparam == VK_SPACE || wparam == VK_RETURN)) {
                open_popup(hwnd, *c);
                return 0;
            }
            // Other keys go on to the parent, so the dialog can act on them while the focus is on
            // one of these controls.
            if (HWND parent = GetParent(hwnd)) return SendMessageW(parent, msg, wparam, lparam);
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // paint draws the focus frame according to GetFocus, so gaining or losing the focus
            // needs a repaint.
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_SETTEXT:
            c->text = lparam ? reinterpret_cast<const char16_t*>(lparam) : u"";
            InvalidateRect(hwnd, nullptr, FALSE);
            // Goes on to DefWindowProcW so that the window's own text changes as well as the copy
            // that is drawn.
            break;
        default:
            break;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

void register_classes() {
    for (const char16_t* name : {kCheckClass, kRadioClass, kGroupClass, kPickerClass, kIconClass})
        RegisterDialogClass(name, control_proc);
    // The pop-up needs its own procedure because its user data holds a window handle where
    // control_proc expects a control.
    RegisterDialogClass(kPopupClass, popup_proc);
}

// Takes over c, which the caller must neither use nor free afterwards: a window that exists frees
// it in WM_NCDESTROY, and a failed creation frees it here and returns null. The rectangle is in
// the parent's client coordinates.
HWND make(const char16_t* cls, HWND parent, control* c, const RECT& r, DWORD style) {
    register_classes();
    HWND h = CreateWindowExW(0, cls, c->text.c_str(), WS_CHILD | style, r.left, r.top,
                             r.right - r.left, r.bottom - r.top, parent,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(c->id)), nullptr, c);
    if (!h) delete c;
    return h;
}

}  // namespace

HWND CreateDialogCheckBox(HWND parent, int id, const std::u16string& text, const RECT& rect,
                          bool visible) {
    auto* c = new control{kind::check, id, text};
    return make(kCheckClass, parent, c, rect, WS_TABSTOP | (visible ? WS_VISIBLE : 0));
}

// Pass true for group on the first button of each set and false on the rest; a set whose first
// button lacks WS_GROUP would join the one before it, and choosing in one would clear the other.
// Only that first button is a tab stop.
HWND CreateDialogRadioButton(HWND parent, int id, const std::u16string& text, const RECT& rect,
                             bool group) {
    auto* c = new control{kind::radio, id, text};
    return make(kRadioClass, parent, c, rect, WS_VISIBLE | (group ? WS_GROUP | WS_TABSTOP : 0));
}

// WS_GROUP also closes a set of radio buttons that comes before the box among the siblings.
HWND CreateDialogGroupBox(HWND parent, int id, const std::u16string& text, const RECT& rect) {
    auto* c = new control{kind::group, id, text};
    return make(kGroupClass, parent, c, rect, WS_VISIBLE | WS_GROUP);
}

HWND CreateColorPicker(HWND parent, int id, const RECT& rect, COLORREF color) {
    auto* c = new control{kind::picker, id, {}};
    c->color = color;
    return make(kPickerClass, parent, c, rect, WS_VISIBLE | WS_TABSTOP | WS_GROUP);
}

HWND CreateDialogWarningIcon(HWND parent, int id, const RECT& rect) {
    auto* c = new control{kind::icon, id, {}};
    return make(kIconClass, parent, c, rect, WS_VISIBLE);
}

// Returns the static table itself, so the pointer stays valid; count may be null, otherwise it
// receives 40.
const COLORREF* ColorPickerPalette(int* count) {
    if (count) *count = kColumns * kRows;
    return kPalette;
}

// Null while the pop-up is closed and for a control that is not a picker.
HWND ColorPickerPopup(HWND picker) {
    control* c = state_of(picker);
    return c && c->type == kind::picker ? c->popup : nullptr;
}

// Turns the child's screen rectangle into its parent's client coordinates: a child at screen (110,
// 220) whose parent's client area begins at (100, 200) is at (10, 20).
RECT ChildRect(HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    POINT tl{r.left, r.top}, br{r.right, r.bottom};
    HWND parent = GetParent(child);
    ScreenToClient(parent, &tl);
    ScreenToClient(parent, &br);
    return RECT{tl.x, tl.y, br.x, br.y};
}

}  // namespace NorvShell
