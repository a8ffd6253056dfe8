/*
 * Shows the print dialog and the page set-up dialog in windows that this code paints and runs
 * itself, and hands back what the user chose. PrintDialogBase creates the window, keeps its owner
 * disabled while messages are pumped, and turns keys and closing into commands; the two derived
 * windows build their controls and act on those commands. A control is a child window with its own
 * heap state, which reports clicks and selection changes to the dialog by WM_COMMAND and leaves it
 * to the dialog to change check marks. Finish reads and checks the fields, and stores a result
 * only when nothing is refused, so a bad value leaves the dialog open with a message. Lengths
 * travel as hundredths of a millimetre and become millimetres only in the text the user sees.
 */
#include "print/print_dialogs.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <mutex>

#include "platform/print/print_system.h"
#include "platform/toolkit/edit_window.h"
#include "platform/toolkit/paint_manager.h"
#include "platform/win32/input.h"
#include "platform/win32/message_pump.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "util/utf8.h"

namespace NorvPrint {

namespace {

constexpr char16_t kDialogClass[] = u"Norv_PrintDialog";
constexpr char16_t kControlClass[] = u"Norv_PrintControl";
// Painting, hit testing and scrolling of the lists divide by this same height, so a row is drawn
// exactly where a click on it is looked up.
constexpr int kItemHeight = 17;
constexpr COLORREF kErrorColor = RGB(192, 0, 0);

// The font is created on first use and kept for the life of the process, so no caller may delete
// it. The negative lfHeight asks for characters 11 pixels high, where a positive value would mean
// the height of the whole cell.
HFONT dialog_font() {
    static HFONT font = [] {
        LOGFONTW lf{};
        lf.lfHeight = -11;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = DEFAULT_CHARSET;
        const char16_t face[] = u"MS Shell Dlg";
        std::copy(std::begin(face), std::end(face), lf.lfFaceName);
        return CreateFontIndirectW(&lf);
    }();
    return font;
}

// The text fields' look: the dialog font, white when enabled and the
// dialog's face when not.
CXTPPaintManager* edit_paint() {
    // One manager serves the edit fields of both dialogs. It is never deleted, so it is still
    // there however late a field is destroyed.
    static CXTPPaintManager* pm = [] {
        auto* p = new CXTPPaintManager;
        p->SetFontFace(u"MS Shell Dlg", 11);
        p->SetXtremeColor(XPCOLOR_TOOLBAR_FACE, GetSysColor(COLOR_BTNFACE));
        return p;
    }();
    return pm;
}

// DT_NOPREFIX makes an ampersand in a printer's or paper's name appear as itself instead of
// underlining the next letter. The old font goes back into the device context at the end, because
// the context belongs to the caller.
void draw_text(HDC dc, const std::u16string& text, RECT r, UINT format, COLORREF color) {
    HGDIOBJ old = SelectObject(dc, dialog_font());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, color);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_NOPREFIX);
    SelectObject(dc, old);
}

// LineTo leaves out the end point, and callers count on it: when a frame is drawn side by side,
// each side starts on the pixel where the one before it stopped. A caller that wants the last
// pixel as well must aim one further, as the bottom edge of a button does with left - 1.
void line(HDC dc, int x0, int y0, int x1, int y1, COLORREF color) {
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    SelectObject(dc, old);
    DeleteObject(pen);
}

void fill(HDC dc, const RECT& r, COLORREF color) {
    HBRUSH b = CreateSolidBrush(color);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

void frame(HDC dc, const RECT& r, COLORREF color) {
    HBRUSH b = CreateSolidBrush(color);
    FrameRect(dc, &r, b);
    DeleteObject(b);
}

// A text broken at spaces into lines that fit `width` in the dialog font.
std::u16string wrapped(HDC dc, const std::u16string& text, int width) {
    HGDIOBJ old = SelectObject(dc, dialog_font());
    auto fits = [&](const std::u16string& s) {
        SIZE sz{};
        GetTextExtentPoint32W(dc, s.data(), static_cast<int>(s.size()), &sz);
        return sz.cx <= width;
    };
    std::u16string out, line_text;
    size_t i = 0;
    // Words are taken from i up to the next space, or to the end of the text for the last one. For
    // "a b", of size 3, i is 0, then 2, then 4, which ends the loop. An empty text makes one pass
    // and gives an empty string.
    while (i <= text.size()) {
        size_t end = text.find(u' ', i);
        if (end == std::u16string::npos) end = text.size();
        std::u16string word = text.substr(i, end - i);
        std::u16string joined = line_text.empty() ? word : line_text + u' ' + word;
        // The line is broken before a word that no longer fits. The first word of a line is taken
        // without measuring, so a word wider than the control stays whole on its own line and is
        // clipped when drawn, and no empty line is put out before it.
        if (!line_text.empty() && !fits(joined)) {
            out += line_text + u'\n';
            line_text = word;
        } else {
            line_text = joined;
        }
        i = end + 1;
    }
    SelectObject(dc, old);
    return out + line_text;
}

void ellipse(HDC dc, const RECT& r, COLORREF inside, COLORREF edge) {
    HBRUSH b = CreateSolidBrush(inside);
    HPEN pen = CreatePen(PS_SOLID, 1, edge);
    HGDIOBJ old_b = SelectObject(dc, b);
    HGDIOBJ old_p = SelectObject(dc, pen);
    Ellipse(dc, r.left, r.top, r.right, r.bottom);
    // The old pen and brush are selected back first, because a GDI object must not be deleted
    // while a device context still holds it.
    SelectObject(dc, old_p);
    SelectObject(dc, old_b);
    DeleteObject(pen);
    DeleteObject(b);
}

// At most 511 characters are returned, since the buffer also holds the terminating null. A longer
// label or message is cut there when it is painted.
std::u16string window_text(HWND h) {
    char16_t buffer[512] = {};
    int n = GetWindowTextW(h, buffer, 512);
    return std::u16string(buffer, static_cast<size_t>(std::max(n, 0)));
}

// The dialogs' own controls: labels, push buttons, check boxes, radio
// buttons and lists, each a child window keeping its state with it.
enum class kind { label, error, button, check, radio, list };

// make_control allocates this state and hands it to the window through the create parameter. From
// then on the window owns it, and control_proc deletes it on WM_NCDESTROY, so a pointer from
// state_of must not be kept past the window's life.
struct control {
    kind k = kind::label;
    int id = 0;
    // This only draws the extra black border. That Enter means OK is decided in
    // PrintDialogBase::Proc and does not depend on this flag.
    bool is_default = false;
    bool checked = false;
    // Tracking means that the mouse went down on the control and is captured until it is released;
    // it applies to buttons, check boxes and radio buttons. Pressed is the sunken look and is set
    // for push buttons alone.
    bool pressed = false, tracking = false;
    std::vector<std::u16string> items;
    // The selection is an index into items, or -1 while the list is empty; top is the index of the
    // item drawn in the first visible row.
    int sel = -1, top = 0;
};

control* state_of(HWND h) { return reinterpret_cast<control*>(GetWindowLongPtrW(h, GWLP_USERDATA)); }

// The message is sent, not posted, so the dialog has handled it before this returns. Its handler
// may end the dialog and destroy this window, which deletes the control state. Callers therefore
// notify last and do not touch the control afterwards.
void notify(HWND h, const control& c, WORD code) {
    if (HWND parent = GetParent(h))
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(c.id), code),
                     reinterpret_cast<LPARAM>(h));
}

// Two pixels are taken off for the frame and only whole rows count: the printer list of the print
// dialog is 87 pixels high, so (87 - 2) / 17 gives 5. The lower bound of 1 keeps Page Up and Page
// Down moving in a very low list.
int visible_rows(HWND h) {
    RECT r;
    GetClientRect(h, &r);
    return std::max(1, static_cast<int>((r.bottom - r.top - 2) / kItemHeight));
}

// Selects the nearest existing item, so the keys may pass an index beyond either end. The list
// scrolls only as far as needed to show it: with 5 rows and top 0, index 7 sets top to 3. The
// dialog is told only when the selection really changed and the caller asks for it, which keeps
// selections made by code from running the dialog's handlers.
void list_select(HWND h, control& c, int index, bool tell) {
    if (c.items.empty()) return;
    index = std::clamp(index, 0, static_cast<int>(c.items.size()) - 1);
    int rows = visible_rows(h);
    if (index < c.top) c.top = index;
    if (index >= c.top + rows) c.top = index - rows + 1;
    bool changed = index != c.sel;
    c.sel = index;
    InvalidateRect(h, nullptr, FALSE);
    if (changed && tell) notify(h, c, kLbnSelChange);
}

// Draws the whole control from its state on each WM_PAINT. Anything that changes the state
// therefore only has to invalidate the window, without working out which part looks different.
void paint_control(HWND h, control& c) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r;
    GetClientRect(h, &r);
    bool enabled = IsWindowEnabled(h);
    COLORREF ink = enabled ? RGB(0, 0, 0) : RGB(128, 128, 128);
    std::u16string text = window_text(h);
    fill(dc, r, GetSysColor(COLOR_BTNFACE));
    switch (c.k) {
        case kind::label:
            draw_text(dc, wrapped(dc, text, r.right - r.left), r, DT_LEFT, ink);
            break;
        case kind::error:
            draw_text(dc, wrapped(dc, text, r.right - r.left), r, DT_LEFT, kErrorColor);
            break;
        case kind::button: {
            RECT f = r;
            if (c.is_default) {
                frame(dc, f, RGB(0, 0, 0));
                InflateRect(&f, -1, -1);
            }
            // A pressed button swaps the light and dark edges, and its text moves by one pixel,
            // which together make it look sunken. The edges are drawn on f, which lies one pixel
            // further in when the button has the default border.
            COLORREF light = c.pressed ? RGB(128, 128, 128) : RGB(255, 255, 255);
            COLORREF dark = c.pressed ? RGB(255, 255, 255) : RGB(64, 64, 64);
            line(dc, f.left, f.bottom - 1, f.left, f.top, light);
            line(dc, f.left, f.top, f.right - 1, f.top, light);
            line(dc, f.right - 1, f.top, f.right - 1, f.bottom - 1, dark);
            line(dc, f.right - 1, f.bottom - 1, f.left - 1, f.bottom - 1, dark);
            RECT t = r;
            if (c.pressed) OffsetRect(&t, 1, 1);
            draw_text(dc, text, t, DT_CENTER | DT_VCENTER | DT_SINGLELINE, ink);
            if (GetFocus() == h) {
                RECT focus = f;
                InflateRect(&focus, -3, -3);
                frame(dc, focus, RGB(96, 96, 96));
            }
            break;
        }
        case kind::check:
        case kind::radio: {
            int mid = (r.top + r.bottom) / 2;
            // The mark is a square of 13 pixels around the middle of the control, from mid - 6 up
            // to but not including mid + 7. The text starts at 19, which leaves a gap of 5 pixels.
            RECT box{r.left + 1, mid - 6, r.left + 14, mid + 7};
            if (c.k == kind::check) {
                fill(dc, box, enabled ? RGB(255, 255, 255) : GetSysColor(COLOR_BTNFACE));
                frame(dc, box, RGB(96, 96, 96));
                if (c.checked) {
                    RECT mark = box;
                    InflateRect(&mark, -3, -3);
                    fill(dc, mark, ink);
                }
            } else {
                ellipse(dc, box, enabled ? RGB(255, 255, 255) : GetSysColor(COLOR_BTNFACE),
                        RGB(96, 96, 96));
                if (c.checked) {
                    RECT mark = box;
                    InflateRect(&mark, -3, -3);
                    ellipse(dc, mark, ink, ink);
                }
            }
            RECT t{r.left + 19, r.top, r.right, r.bottom};
            draw_text(dc, text, t, DT_LEFT | DT_VCENTER | DT_SINGLELINE, ink);
            if (GetFocus() == h) frame(dc, RECT{t.left - 2, r.top, r.right, r.bottom}, RGB(96, 96, 96));
            break;
        }
        case kind::list: {
            fill(dc, r, enabled ? RGB(255, 255, 255) : GetSysColor(COLOR_BTNFACE));
            frame(dc, r, RGB(128, 128, 128));
            int rows = visible_rows(h);
            // The loop stops at the last item or the last whole row, whichever comes first, so a
            // short list leaves blank space and an empty one draws no row.
            for (int i = 0; i < rows && c.top + i < static_cast<int>(c.items.size()); ++i) {
                int index = c.top + i;
                RECT row{r.left + 1, r.top + 1 + i * kItemHeight, r.right - 1,
                         r.top + 1 + (i + 1) * kItemHeight};
                bool selected = index == c.sel;
                if (selected) fill(dc, row, GetSysColor(COLOR_HIGHLIGHT));
                RECT t = row;
                t.left += 4;
                draw_text(dc, c.items[static_cast<size_t>(index)], t,
                          DT_LEFT | DT_VCENTER | DT_SINGLELINE,
                          selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : ink);
            }
            // More items than rows: a mark at the right shows where the
            // visible rows are in the list.
            int n = static_cast<int>(c.items.size());
            if (n > rows) {
                int height = r.bottom - r.top - 2;
                // The mark covers the same share of the height as the visible rows do of the
                // items. With 20 items, 5 rows, top 10 and a height of 85 it runs from 1 + 85 * 10
                // / 20 = 43 to 1 + 85 * 15 / 20 = 64. In a very long list it is still at least 4
                // pixels high.
                int y0 = r.top + 1 + height * c.top / n;
                int y1 = r.top + 1 + height * std::min(n, c.top + rows) / n;
                fill(dc, RECT{r.right - 6, y0, r.right - 2, std::max(y1, y0 + 4)},
                     RGB(160, 160, 160));
            }
            if (GetFocus() == h) frame(dc, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, RGB(0, 0, 0));
            break;
        }
    }
    EndPaint(h, &ps);
}

// The state is attached in WM_NCCREATE and taken off in WM_NCDESTROY. Messages that arrive outside
// that span find no state and go to the default procedure, so everything below the null check may
// use c freely.
LRESULT control_proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(l);
        SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        return DefWindowProcW(h, msg, w, l);
    }
    control* c = state_of(h);
    if (msg == WM_NCDESTROY) {
        // The link is cleared before the state is deleted, so a late message cannot reach freed
        // memory through state_of.
        SetWindowLongPtrW(h, GWLP_USERDATA, 0);
        delete c;
        return DefWindowProcW(h, msg, w, l);
    }
    if (!c) return DefWindowProcW(h, msg, w, l);
    bool clickable = c->k == kind::button || c->k == kind::check || c->k == kind::radio;
    switch (msg) {
        case WM_PAINT:
            paint_control(h, *c);
            return 0;
        case WM_ERASEBKGND:
            // Painting fills the whole client area, so reporting the background as erased avoids a
            // flicker between the two steps.
            return 1;
        case WM_SETTEXT: {
            // The default procedure stores the new text first. The repaint that follows reads it
            // back through window_text, which is how ShowError makes a message appear without any
            // further call.
            LRESULT r = DefWindowProcW(h, msg, w, l);
            InvalidateRect(h, nullptr, FALSE);
            return r;
        }
        case WM_ENABLE:
            InvalidateRect(h, nullptr, FALSE);
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            InvalidateRect(h, nullptr, FALSE);
            return 0;
        case kBmGetCheck:
            return c->checked ? 1 : 0;
        case kBmSetCheck:
            // Only the state changes and nothing is sent to the dialog, so the dialog can set
            // check marks from within its own command handler without calling itself again.
            c->checked = w != 0;
            InvalidateRect(h, nullptr, FALSE);
            return 0;
        case kLbGetCount:
            return static_cast<LRESULT>(c->items.size());
        case kLbGetCurSel:
            return c->sel;
        case kLbSetCurSel:
            // An index out of range is clamped, so the answer is the selection that really holds,
            // or -1 for an empty list.
            list_select(h, *c, static_cast<int>(w), false);
            return c->sel;
        case WM_LBUTTONDOWN:
            SetFocus(h);
            if (c->k == kind::list) {
                // The frame takes one pixel at the top, so y from 1 to 17 gives row 0 and y = 18
                // gives row 1. A click below the last item changes nothing.
                int row = (GET_Y_LPARAM(l) - 1) / kItemHeight;
                int index = c->top + row;
                if (row >= 0 && index < static_cast<int>(c->items.size())) list_select(h, *c, index, true);
                return 0;
            }
            if (!clickable) break;
            c->tracking = true;
            c->pressed = c->k == kind::button;
            // With the mouse captured, the release arrives here even when the pointer has left the
            // control, and WM_LBUTTONUP can then tell a click from a press that was dragged away.
            SetCapture(h);
            InvalidateRect(h, nullptr, FALSE);
            return 0;
        case WM_LBUTTONUP: {
            if (!c->tracking) return 0;
            // The flags are cleared before ReleaseCapture, which itself causes a WM_CAPTURECHANGED
            // to this window. The click is reported only if the mouse was released inside, and as
            // the very last step, since the dialog may destroy the control in answer.
            c->tracking = false;
            c->pressed = false;
            ReleaseCapture();
            InvalidateRect(h, nullptr, FALSE);
            RECT r;
            GetClientRect(h, &r);
            POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
            if (!PtInRect(&r, p)) return 0;
            notify(h, *c, 0);
            return 0;
        }
        case WM_CAPTURECHANGED:
            // When another window takes the capture, the press is given up, and a later
            // WM_LBUTTONUP finds tracking off and reports no click.
            c->tracking = false;
            c->pressed = false;
            return 0;
        case WM_MOUSEWHEEL:
            if (c->k == kind::list) {
                int delta = GET_WHEEL_DELTA_WPARAM(w) > 0 ? -3 : 3;
                // The wheel moves the view by three rows and leaves the selection alone, which may
                // scroll out of sight. The view stops when the last item reaches the last row: 20
                // items in 5 rows allow a top of 15 at most.
                int most = std::max(0, static_cast<int>(c->items.size()) - visible_rows(h));
                c->top = std::clamp(c->top + delta, 0, most);
                InvalidateRect(h, nullptr, FALSE);
                return 0;
            }
            break;
        case WM_KEYDOWN:
            if (c->k == kind::list) {
                int rows = visible_rows(h);
                switch (w) {
                    case VK_UP: list_select(h, *c, c->sel - 1, true); return 0;
                    case VK_DOWN: list_select(h, *c, c->sel + 1, true); return 0;
                    case VK_PRIOR: list_select(h, *c, c->sel - rows, true); return 0;
                    case VK_NEXT: list_select(h, *c, c->sel + rows, true); return 0;
                    case VK_HOME: list_select(h, *c, 0, true); return 0;
                    case VK_END: list_select(h, *c, static_cast<int>(c->items.size()) - 1, true); return 0;
                    default: break;
                }
            } else if (clickable && w == VK_SPACE) {
                // The space bar sends the same command as a mouse click, so the dialog needs no
                // separate handling for the keyboard.
                notify(h, *c, 0);
                return 0;
            }
            // Enter, Escape and Tab are the dialog's.
            if (HWND parent = GetParent(h)) return SendMessageW(parent, WM_KEYDOWN, w, l);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(h, msg, w, l);
}

// Registers a window class once and does nothing on later calls, so it can be called before each
// window is created. The lock covers both the look-up and the registration, so that two threads
// cannot both find the class absent and register it.
void register_class(const char16_t* name, WNDPROC proc, uintptr_t background) {
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    WNDCLASSEXW existing{};
    if (GetClassInfoExW(nullptr, name, &existing)) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    wc.hbrBackground = background;
    RegisterClassExW(&wc);
}

// Creates a child window whose position is relative to the dialog's client area. Labels and error
// texts get no tab stop, so NextFocus passes them over. Captions that are never looked up share
// the id 0; whatever the dialog reads or changes later needs an id of its own for Item().
HWND make_control(HWND parent, kind k, int id, const std::u16string& text, const RECT& r,
                  bool is_default = false) {
    register_class(kControlClass, &control_proc, 0);
    auto* c = new control;
    c->k = k;
    c->id = id;
    c->is_default = is_default;
    DWORD style = WS_CHILD | WS_VISIBLE;
    if (k != kind::label && k != kind::error) style |= WS_TABSTOP;
    HWND h = CreateWindowExW(0, kControlClass, text.c_str(), style, r.left, r.top, r.right - r.left,
                             r.bottom - r.top, parent,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, c);
    if (!h) delete c;
    return h;
}

// Replaces the items and selects one of them without telling the dialog, so the caller must itself
// refresh whatever depends on the selection. A negative index selects the first item, and an empty
// list stays at -1.
void set_list_items(HWND list, std::vector<std::u16string> items, int sel) {
    control* c = state_of(list);
    if (!c) return;
    c->items = std::move(items);
    c->top = 0;
    c->sel = -1;
    if (!c->items.empty()) list_select(list, *c, std::max(sel, 0), false);
    InvalidateRect(list, nullptr, FALSE);
}

int list_selection(HWND list) { return static_cast<int>(SendMessageW(list, kLbGetCurSel, 0, 0)); }

bool is_checked(HWND h) { return SendMessageW(h, kBmGetCheck, 0, 0) != 0; }
void set_checked(HWND h, bool on) { SendMessageW(h, kBmSetCheck, on ? 1 : 0, 0); }

// Takes spaces and tabs off both ends and keeps those inside. A text of nothing else becomes
// empty, so the callers' checks for empty input cover it.
std::u16string trimmed(const std::u16string& s) {
    size_t a = s.find_first_not_of(u" \t");
    if (a == std::u16string::npos) return {};
    size_t b = s.find_last_not_of(u" \t");
    return s.substr(a, b - a + 1);
}

std::u16string to_u16(const std::string& s) { return unicore::from_utf8(s); }

}  // namespace

// The window and modal loop both dialogs share: a pop-up with a caption
// whose controls are laid out in pixels of the dialog font, group frames
// drawn by the dialog itself, Enter for OK and Escape for Cancel.
class PrintDialogBase {
public:
    // The derived part of the object is already gone when this runs. Destroy detaches the window
    // first, so no message sent while it is torn down can reach the pure virtual OnCommand.
    virtual ~PrintDialogBase() { Destroy(); }

    // The virtual calls for size, caption and content are made here and not in the constructor,
    // where the derived class would not exist yet. The window is created hidden and shown only
    // after Build and the centring, so the user does not see it being put together or jumping.
    bool Create(HWND owner) {
        register_class(kDialogClass, &PrintDialogBase::Proc, COLOR_BTNFACE + 1);
        owner_ = owner;
        ended_ = false;
        SIZE size = Size();
        std::u16string caption = Caption();
        HWND h = CreateWindowExW(0, kDialogClass, caption.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                 0, 0, size.cx, size.cy, owner, nullptr, nullptr, this);
        if (!h) return false;
        hwnd_ = h;
        Build();
        CenterOverOwner();
        ShowWindow(h, SW_SHOW);
        // The keyboard starts in the printer list.
        SetFocus(Item(kIdPrinterList));
        UpdateWindow(h);
        return true;
    }

    // Returns false only when the window could not be created. True means that the dialog was
    // shown and has ended, whichever way, so the caller must look at the result to tell OK from
    // Cancel.
    bool RunModal(HWND owner) {
        if (!Create(owner)) return false;
        // The owner is enabled again only if it was enabled before, so an owner that something
        // else had already disabled stays disabled. The dialog window is usually gone when the
        // pump returns, so the activation is handed back to the owner explicitly, after enabling
        // it.
        bool reenable = owner && IsWindowEnabled(owner);
        if (reenable) EnableWindow(owner, FALSE);
        message_pump pump;
        pump.run_until([this] { return ended_; });
        if (reenable) EnableWindow(owner, TRUE);
        if (owner && IsWindow(owner)) SetActiveWindow(owner);
        // Should the pump return before the dialog has ended, the window is still taken down here
        // and does not stay behind on the screen.
        if (!ended_) End();
        return true;
    }

    HWND hwnd() const { return hwnd_; }
    bool ended() const { return ended_; }
    // The flag is what lets RunModal's loop stop. After this call hwnd_ is null and Item() finds
    // no controls, so a handler must have read its fields and stored its result before it ends the
    // dialog.
    void End() {
        ended_ = true;
        Destroy();
    }

protected:
    virtual std::u16string Caption() const = 0;
    virtual SIZE Size() const = 0;
    virtual void Build() = 0;
    virtual void OnCommand(int id, WORD code) = 0;
    // The dialog's group frames: {rectangle, caption}.
    std::vector<std::pair<RECT, std::u16string>> groups_;

    HWND Item(int id) const { return GetDlgItem(hwnd_, id); }

    // An edit field of the toolkit; Enter in it is OK, Escape Cancel.
    CXTPEditWindow* AddEdit(int id, const RECT& r, const std::u16string& text, size_t limit) {
        // The dialog owns the field, and the returned pointer stays valid until the dialog object
        // is destroyed, even if edits_ grows, because only the unique_ptr moves. The field object
        // also outlives its window, which matters when Enter in the field ends the dialog from
        // within the field's own callback.
        auto e = std::make_unique<CXTPEditWindow>();
        e->SetLimit(limit);
        e->SetPaintManager(edit_paint());
        e->Create(hwnd_, r, id);
        // The frame lies one pixel outside the field, on the dialog's own surface, and is drawn by
        // Paint.
        edit_frames_.push_back(RECT{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1});
        e->SetText(text);
        e->on_return = [this] { OnCommand(kIdPrint, 0); };
        e->on_escape = [this] { OnCommand(kIdCancel, 0); };
        e->on_key = [this](UINT vk) {
            if (vk != VK_TAB) return false;
            NextFocus();
            return true;
        };
        edits_.push_back(std::move(e));
        return edits_.back().get();
    }

    // Shows what is wrong (empty: nothing) and keeps the dialog open.
    void ShowError(const std::u16string& text) {
        error_ = text;
        if (HWND e = Item(kIdErrorLabel)) SetWindowTextW(e, text.c_str());
    }

    std::u16string error_;

private:
    void Destroy() {
        if (!hwnd_) return;
        HWND h = hwnd_;
        hwnd_ = nullptr;
        // The link to the object is cut before DestroyWindow, so the messages sent during
        // destruction get default handling in Proc. The WM_NCDESTROY branch there thus runs only
        // when something else destroys the window.
        SetWindowLongPtrW(h, GWLP_USERDATA, 0);
        DestroyWindow(h);
    }

    void CenterOverOwner() {
        // Without a living owner the dialog is centred on the primary screen. The position is kept
        // from going negative, so the caption can be reached even when the owner is smaller than
        // the dialog or lies partly off the screen.
        RECT me{}, over{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        GetWindowRect(hwnd_, &me);
        if (owner_ && IsWindow(owner_)) GetWindowRect(owner_, &over);
        int w = me.right - me.left, h = me.bottom - me.top;
        int x = over.left + (over.right - over.left - w) / 2;
        int y = over.top + (over.bottom - over.top - h) / 2;
        SetWindowPos(hwnd_, nullptr, std::max(0, x), std::max(0, y), 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // Tab: the focus goes on to the next control that takes it.
    void NextFocus() {
        // The order is taken from the positions on the screen, top to bottom and then left to
        // right, and not from the order of creation. In the page set-up dialog the paper list and
        // the portrait button share the top 134, so the list at 18 comes before the button at 286.
        std::vector<HWND> order;
        for (HWND c = GetWindow(hwnd_, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            if ((GetWindowLongPtrW(c, GWL_STYLE) & WS_TABSTOP) && IsWindowEnabled(c) &&
                IsWindowVisible(c))
                order.push_back(c);
        if (order.empty()) return;
        std::sort(order.begin(), order.end(), [](HWND a, HWND b) {
            RECT ra, rb;
            GetWindowRect(a, &ra);
            GetWindowRect(b, &rb);
            return ra.top != rb.top ? ra.top < rb.top : ra.left < rb.left;
        });
        HWND focus = GetFocus();
        auto it = std::find(order.begin(), order.end(), focus);
        bool back = GetKeyState(VK_SHIFT) < 0;
        size_t n = order.size();
        // Adding n - 1 steps back without going below zero: with 5 controls, index 0 goes to (0 +
        // 4) % 5 = 4. When the focus is on none of them, the first one gets it.
        size_t i = it == order.end() ? 0
                   : back            ? (static_cast<size_t>(it - order.begin()) + n - 1) % n
                                     : (static_cast<size_t>(it - order.begin()) + 1) % n;
        SetFocus(order[i]);
    }

    void Paint() {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd_, &ps);
        RECT client;
        GetClientRect(hwnd_, &client);
        fill(dc, client, GetSysColor(COLOR_BTNFACE));
        for (const auto& [r, caption] : groups_) {
            // The top edge runs through the middle of the caption. The background is then filled
            // over the edge from 2 pixels before the text to 2 pixels after it, which leaves the
            // usual gap in the frame, so the lines must be drawn before the caption.
            int y = r.top + 7;
            line(dc, r.left, y, r.left, r.bottom - 1, RGB(160, 160, 160));
            line(dc, r.left, r.bottom - 1, r.right - 1, r.bottom - 1, RGB(160, 160, 160));
            line(dc, r.right - 1, r.bottom - 1, r.right - 1, y, RGB(160, 160, 160));
            line(dc, r.right - 1, y, r.left, y, RGB(160, 160, 160));
            HGDIOBJ old = SelectObject(dc, dialog_font());
            SIZE s{};
            GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &s);
            SelectObject(dc, old);
            RECT t{r.left + 8, r.top, r.left + 12 + s.cx, r.top + 15};
            fill(dc, t, GetSysColor(COLOR_BTNFACE));
            t.left += 2;
            draw_text(dc, caption, t, DT_LEFT | DT_SINGLELINE, RGB(0, 0, 0));
        }
        for (const RECT& f : edit_frames_) frame(dc, f, RGB(128, 128, 128));
        EndPaint(hwnd_, &ps);
    }

    // WM_NCCREATE ties the window to the object passed to CreateWindowExW and sets hwnd_ at once,
    // so handlers can already use it while creation is still going on.
    static LRESULT Proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
        if (msg == WM_NCCREATE) {
            auto* cs = reinterpret_cast<const CREATESTRUCTW*>(l);
            if (cs && cs->lpCreateParams) {
                auto* self = static_cast<PrintDialogBase*>(cs->lpCreateParams);
                self->hwnd_ = h;
                SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
            }
            return DefWindowProcW(h, msg, w, l);
        }
        auto* self = reinterpret_cast<PrintDialogBase*>(GetWindowLongPtrW(h, GWLP_USERDATA));
        // A window without its object ignores WM_CLOSE, where the default procedure would destroy
        // it.
        if (!self) return msg == WM_CLOSE ? 0 : DefWindowProcW(h, msg, w, l);
        switch (msg) {
            case WM_NCDESTROY:
                // Destroyed from outside (with its owner): the dialog has ended.
                self->hwnd_ = nullptr;
                self->ended_ = true;
                SetWindowLongPtrW(h, GWLP_USERDATA, 0);
                break;
            case WM_PAINT:
                self->Paint();
                return 0;
            case WM_ERASEBKGND:
                return 1;
            case WM_COMMAND:
                self->OnCommand(LOWORD(static_cast<DWORD>(w)), HIWORD(static_cast<DWORD>(w)));
                return 0;
            case WM_CLOSE:
                self->OnCommand(kIdCancel, 0);
                return 0;
            case WM_KEYDOWN:
                if (w == VK_ESCAPE) {
                    // Escape, the close button and the Cancel button all run the same command, so
                    // the derived class has a single place that discards the choice.
                    self->OnCommand(kIdCancel, 0);
                    return 0;
                }
                if (w == VK_RETURN) {
                    // Enter on a button presses that button; elsewhere OK.
                    HWND focus = GetFocus();
                    int id = focus && GetParent(focus) == h ? GetDlgCtrlID(focus) : 0;
                    // With the focus on a list, check box or radio button, Enter therefore counts
                    // as OK and does not change that control. Keys typed in an edit field reach
                    // the dialog through the callbacks set in AddEdit.
                    self->OnCommand(id == kIdCancel || id == kIdApply ? id : kIdPrint, 0);
                    return 0;
                }
                if (w == VK_TAB) {
                    self->NextFocus();
                    return 0;
                }
                break;
            default:
                break;
        }
        return DefWindowProcW(h, msg, w, l);
    }

    HWND hwnd_ = nullptr;
    HWND owner_ = nullptr;
    bool ended_ = false;
    std::vector<std::unique_ptr<CXTPEditWindow>> edits_;
    std::vector<RECT> edit_frames_;
};

namespace {

// The printers of a list as the dialogs show them.
std::vector<std::u16string> printer_names(const std::vector<platform_print::printer>& printers) {
    // The names keep the order of the printers, so a row number in the list is also an index into
    // printers_, which Chosen relies on.
    std::vector<std::u16string> out;
    for (const auto& p : printers) {
        std::u16string name = to_u16(p.name);
        if (p.is_default) name += u" (по умолчанию)";
        out.push_back(name);
    }
    return out;
}

// Finds the row to select at the start: the printer of that name, else the default one, else the
// first, and -1 for an empty list. The names are searched in a loop of their own, so a default
// printer earlier in the list does not win over an exact match.
int printer_index(const std::vector<platform_print::printer>& printers, const std::string& name) {
    for (size_t i = 0; i < printers.size(); ++i)
        if (printers[i].name == name) return static_cast<int>(i);
    for (size_t i = 0; i < printers.size(); ++i)
        if (printers[i].is_default) return static_cast<int>(i);
    return printers.empty() ? -1 : 0;
}

// What ParsePageRanges found wrong, for the user.
std::u16string range_error_text(const std::string& reason) {
    // The reasons are compared by their exact wording, so a change to the texts that
    // ParsePageRanges gives has to be made here too. An unknown reason is shown to the user as it
    // is.
    std::u16string why;
    if (reason == "no pages given")
        why = u"не указано ни одной страницы";
    else if (reason == "not a page number")
        why = u"ожидался номер страницы";
    else if (reason == "not a page range")
        why = u"диапазоны разделяются запятой";
    else if (reason.rfind("more than ", 0) == 0)
        why = u"диапазонов больше " + to_u16(std::to_string(PrintJob::kMaxRanges));
    else
        why = to_u16(reason);
    return u"Страницы указаны неверно: " + why + u". Пример: 1-3, 5, 8-";
}

// With HOME unset or empty the path starts at ".", the current folder of the process. This is only
// a proposal, used when the device mode names no file yet, and the user can change it.
std::u16string default_pdf_file() {
    const char* home = std::getenv("HOME");
    std::string folder = home && *home ? home : ".";
    return to_u16(folder + "/Веллоран.pdf");
}

}  // namespace

// Lets the user choose the printer, the pages and the copies. Finish gives a result either for
// printing or for applying the printer alone, and Cancel resets the result to its default.
class PrintDialogWindow : public PrintDialogBase {
public:
    PrintDialogWindow(std::vector<platform_print::printer> printers,
                      platform_print::device_mode mode, int page_count, int current_page)
        : printers_(std::move(printers)),
          mode_(std::move(mode)),
          pages_(std::max(page_count, 0)),
          current_(current_page) {}

    PrintDialogResult result;

protected:
    std::u16string Caption() const override { return u"Печать"; }
    SIZE Size() const override { return SIZE{460, 350}; }

    void Build() override {
        HWND h = hwnd();
        groups_ = {{RECT{8, 6, 452, 152}, u"Принтер"},
                   {RECT{8, 158, 268, 272}, u"Страницы"},
                   {RECT{276, 158, 452, 272}, u"Копии"}};
        make_control(h, kind::list, kIdPrinterList, u"", RECT{18, 26, 442, 113});
        // This selects a printer without a message to the dialog, so Build must call PrinterChosen
        // itself, and only once file_ exists.
        set_list_items(Item(kIdPrinterList), printer_names(printers_),
                       printer_index(printers_, mode_.printer));
        make_control(h, kind::label, 0, u"Файл:", RECT{18, 123, 60, 140});
        file_ = AddEdit(kIdFileEdit, RECT{62, 120, 442, 141},
                        mode_.file.empty() ? default_pdf_file() : to_u16(mode_.file), 4096);

        make_control(h, kind::radio, kIdPagesAll, u"Все", RECT{18, 176, 258, 194});
        make_control(h, kind::radio, kIdPagesCurrent, u"Текущая страница",
                     RECT{18, 198, 258, 216});
        make_control(h, kind::radio, kIdPagesRanges, u"Страницы:", RECT{18, 221, 100, 239});
        ranges_ = AddEdit(kIdRangesEdit, RECT{104, 219, 258, 240}, u"", 16384);
        // The callback is attached after AddEdit has set the initial text, so only later edits
        // count. Typing into the field picks the page ranges without a click on their radio
        // button.
        ranges_->on_change = [this] { SelectPages(kIdPagesRanges); };
        make_control(h, kind::label, 0, u"Например: 1-3, 5, 8-", RECT{36, 246, 258, 264});
        set_checked(Item(kIdPagesAll), true);
        // Pages count from 1. When the current page is not among them, it cannot be chosen; with
        // no pages at all, that is the case for any value.
        if (current_ < 1 || current_ > pages_) EnableWindow(Item(kIdPagesCurrent), FALSE);

        make_control(h, kind::label, 0, u"Число копий:", RECT{286, 179, 370, 196});
        copies_ = AddEdit(kIdCopiesEdit, RECT{374, 176, 442, 197}, u"1", 3);
        make_control(h, kind::check, kIdCollate, u"Разобрать по копиям", RECT{286, 208, 442, 226});

        make_control(h, kind::error, kIdErrorLabel, u"", RECT{8, 278, 452, 310});
        make_control(h, kind::button, kIdPrint, u"Печать", RECT{178, 316, 264, 340}, true);
        make_control(h, kind::button, kIdApply, u"Применить", RECT{272, 316, 358, 340});
        make_control(h, kind::button, kIdCancel, u"Отмена", RECT{366, 316, 452, 340});
        PrinterChosen();
    }

    void OnCommand(int id, WORD code) override {
        switch (id) {
            case kIdPrinterList:
                if (code == kLbnSelChange) PrinterChosen();
                break;
            case kIdPagesAll:
            case kIdPagesCurrent:
            case kIdPagesRanges:
                SelectPages(id);
                if (id == kIdPagesRanges) SetFocus(ranges_->GetSafeHwnd());
                break;
            case kIdCollate:
                // The check box does not toggle itself. It only reports the click, and the mark
                // changes here.
                set_checked(Item(kIdCollate), !is_checked(Item(kIdCollate)));
                break;
            case kIdPrint:
            case kIdApply:
                Finish(id == kIdPrint ? PrintDialogResult::Action::Print
                                      : PrintDialogResult::Action::Apply);
                break;
            case kIdCancel:
                result = PrintDialogResult{};
                End();
                break;
            default:
                break;
        }
    }

private:
    // The pointer goes into printers_, which does not change after the constructor, so it stays
    // valid as long as the dialog object. It is null when the list is empty.
    const platform_print::printer* Chosen() const {
        int i = list_selection(Item(kIdPrinterList));
        return i >= 0 && i < static_cast<int>(printers_.size()) ? &printers_[static_cast<size_t>(i)]
                                                                : nullptr;
    }

    void PrinterChosen() {
        const platform_print::printer* p = Chosen();
        file_->SetEnabled(p && p->to_file);
    }

    void SelectPages(int id) {
        // The controls know nothing of radio groups, so the other two are switched off here. The
        // default mark set in Build and this function together keep exactly one of the three on.
        for (int r : {kIdPagesAll, kIdPagesCurrent, kIdPagesRanges}) set_checked(Item(r), r == id);
    }

    void Finish(PrintDialogResult::Action action) {
        const platform_print::printer* p = Chosen();
        if (!p) {
            ShowError(u"Нет ни одного принтера.");
            return;
        }
        // The answer is gathered in a local value and moved to result at the very end, so an
        // attempt that was refused halfway leaves no trace if the user then cancels.
        PrintDialogResult r;
        r.action = action;
        r.mode = mode_;
        r.mode.printer = p->name;
        // The file name is required and replaced only for a printer that writes to a file. For
        // another printer the mode keeps the file it came with.
        if (p->to_file) {
            std::u16string file = trimmed(file_->GetText());
            if (file.empty()) {
                ShowError(u"Укажите файл, в который записать PDF.");
                SetFocus(file_->GetSafeHwnd());
                return;
            }
            r.mode.file = unicore::to_utf8(file);
        }
        // Applying takes over only the printer and its file, so mistakes in the copies or pages do
        // not stop it, and those members keep their defaults.
        if (action == PrintDialogResult::Action::Print) {
            std::u16string copies = trimmed(copies_->GetText());
            int n = 0;
            // At most three digits are taken, which gives the upper limit of 999. "007" counts as
            // 7, while "0", an empty field and "1a" are refused.
            bool digits = !copies.empty() && copies.size() <= 3;
            for (char16_t ch : copies) {
                if (ch < u'0' || ch > u'9') digits = false;
                else n = n * 10 + (ch - u'0');
            }
            if (!digits || n < 1) {
                ShowError(u"Число копий — целое число от 1 до 999.");
                SetFocus(copies_->GetSafeHwnd());
                return;
            }
            r.copies = n;
            r.collate = is_checked(Item(kIdCollate));
            if (is_checked(Item(kIdPagesCurrent))) {
                r.pages = PrintDialogResult::Pages::Current;
            } else if (is_checked(Item(kIdPagesRanges))) {
                std::string reason;
                if (!ParsePageRanges(ranges_->GetText(), pages_, &r.ranges, &reason)) {
                    ShowError(range_error_text(reason));
                    SetFocus(ranges_->GetSafeHwnd());
                    return;
                }
                for (const PageRange& range : r.ranges) {
                    std::u16string text = to_u16(std::to_string(range.from)) + u"-" +
                                          to_u16(std::to_string(range.to));
                    // The order of the two checks decides which message appears: 12-3 in a
                    // document of 10 pages is reported as reversed, not as missing. Only the first
                    // page of a range is compared with the page count here, so 8-15 passes this
                    // check and 12-15 does not.
                    if (range.from > range.to) {
                        ShowError(u"Страницы указаны неверно: в диапазоне " + text +
                                  u" первая страница больше последней.");
                        SetFocus(ranges_->GetSafeHwnd());
                        return;
                    }
                    if (range.from > pages_) {
                        ShowError(u"Страницы " + to_u16(std::to_string(range.from)) +
                                  u" нет: всего страниц " + to_u16(std::to_string(pages_)) + u".");
                        SetFocus(ranges_->GetSafeHwnd());
                        return;
                    }
                }
                r.pages = PrintDialogResult::Pages::Ranges;
            }
        }
        result = std::move(r);
        End();
    }

    std::vector<platform_print::printer> printers_;
    platform_print::device_mode mode_;
    int pages_;
    int current_;
    CXTPEditWindow* file_ = nullptr;
    CXTPEditWindow* ranges_ = nullptr;
    CXTPEditWindow* copies_ = nullptr;
};

namespace {

// Hundredths of a millimetre as the user reads millimetres: "12,7".
std::u16string mm_text(int hmm) {
    // A negative length is shown as 0. For 1270 the remainder 70 loses its last zero and gives
    // "12,7"; for 1205 the remainder 5 needs the leading zero and gives "12,05"; 1200 has no
    // remainder and gives "12".
    hmm = std::max(hmm, 0);
    std::string s = std::to_string(hmm / 100);
    int rest = hmm % 100;
    if (rest) {
        std::string frac = (rest < 10 ? "0" : "") + std::to_string(rest);
        if (frac.back() == '0') frac.pop_back();
        s += "," + frac;
    }
    return to_u16(s);
}

// Millimetres typed by the user ("12", "12,7", "12.75") in hundredths; false
// for anything else or more than 1000 mm.
bool parse_mm(const std::u16string& text, int* out) {
    std::u16string t = trimmed(text);
    if (t.empty()) return false;
    long whole = 0;
    int frac = 0, frac_digits = 0;
    // "12," and ",5" are accepted as 1200 and 50, because one digit on either side is enough; a
    // separator alone is not.
    bool point = false, any = false;
    for (char16_t ch : t) {
        if (ch == u',' || ch == u'.') {
            if (point) return false;
            point = true;
        } else if (ch >= u'0' && ch <= u'9') {
            any = true;
            if (!point) {
                whole = whole * 10 + (ch - u'0');
                // The check inside the loop also keeps whole from overflowing, however many digits
                // are typed.
                if (whole > 1000) return false;
            } else {
                // A third decimal is refused and not rounded, so the stored value is exactly what
                // the user typed.
                if (++frac_digits > 2) return false;
                frac = frac * 10 + (ch - u'0');
            }
        } else {
            return false;
        }
    }
    if (!any) return false;
    // A single decimal stands for tenths: "12,7" gives frac 7, then 70, and 12 * 100 + 70 = 1270.
    if (frac_digits == 1) frac *= 10;
    long v = whole * 100 + frac;
    // The earlier check still lets through 1000 with decimals; "1000,01" gives 100001 and is
    // refused here.
    if (v > 100000) return false;
    *out = static_cast<int>(v);
    return true;
}

}  // namespace

// Lets the user choose the printer, paper, orientation and margins. The papers offered depend on
// the printer, and the size shown depends on paper and orientation, so each choice refreshes what
// comes after it. The outputs are set only when accepted becomes true.
class PageSetupDialogWindow : public PrintDialogBase {
public:
    PageSetupDialogWindow(std::vector<platform_print::printer> printers,
                          platform_print::device_mode mode, RECT margins)
        : printers_(std::move(printers)), mode_(std::move(mode)), margins_(margins) {}

    bool accepted = false;
    platform_print::device_mode mode_out;
    RECT margins_out{};

protected:
    std::u16string Caption() const override { return u"Параметры страницы"; }
    SIZE Size() const override { return SIZE{460, 396}; }

    void Build() override {
        HWND h = hwnd();
        groups_ = {{RECT{8, 6, 452, 108}, u"Принтер"},
                   {RECT{8, 114, 268, 262}, u"Бумага"},
                   {RECT{276, 114, 452, 190}, u"Ориентация"},
                   {RECT{8, 268, 452, 318}, u"Поля (мм)"}};
        make_control(h, kind::list, kIdPrinterList, u"", RECT{18, 26, 442, 96});
        set_list_items(Item(kIdPrinterList), printer_names(printers_),
                       printer_index(printers_, mode_.printer));
        make_control(h, kind::list, kIdPaperList, u"", RECT{18, 134, 258, 229});
        make_control(h, kind::label, kIdPaperSizeLabel, u"", RECT{18, 236, 258, 254});
        make_control(h, kind::radio, kIdPortrait, u"Книжная", RECT{286, 134, 442, 152});
        make_control(h, kind::radio, kIdLandscape, u"Альбомная", RECT{286, 160, 442, 178});
        // Only the value 2 means landscape; anything else starts as portrait.
        set_checked(Item(mode_.orientation == 2 ? kIdLandscape : kIdPortrait), true);

        const std::pair<int, const char16_t*> fields[] = {{kIdMarginLeft, u"Левое:"},
                                                          {kIdMarginTop, u"Верхнее:"},
                                                          {kIdMarginRight, u"Правое:"},
                                                          {kIdMarginBottom, u"Нижнее:"}};
        // The order left, top, right, bottom is shared by fields, margin_ and the array v in
        // Finish, where 0 and 2 are the horizontal pair and 1 and 3 the vertical one.
        const int values[] = {margins_.left, margins_.top, margins_.right, margins_.bottom};
        for (int i = 0; i < 4; ++i) {
            int x = 18 + i * 108;
            make_control(h, kind::label, 0, fields[i].second, RECT{x, 289, x + 56, 306});
            margin_[i] = AddEdit(fields[i].first, RECT{x + 56, 286, x + 100, 307}, mm_text(values[i]), 7);
        }
        make_control(h, kind::error, kIdErrorLabel, u"", RECT{8, 324, 452, 356});
        make_control(h, kind::button, kIdPrint, u"ОК", RECT{272, 362, 358, 386}, true);
        make_control(h, kind::button, kIdCancel, u"Отмена", RECT{366, 362, 452, 386});
        // This comes last because it fills the paper list and then reads the landscape button and
        // writes the size label, which must all exist by then.
        FillPapers(mode_.paper);
    }

    void OnCommand(int id, WORD code) override {
        switch (id) {
            case kIdPrinterList:
                if (code == kLbnSelChange) FillPapers(CurrentPaperId());
                break;
            case kIdPaperList:
                if (code == kLbnSelChange) ShowPaperSize();
                break;
            case kIdPortrait:
            case kIdLandscape:
                set_checked(Item(kIdPortrait), id == kIdPortrait);
                set_checked(Item(kIdLandscape), id == kIdLandscape);
                ShowPaperSize();
                break;
            case kIdPrint:
                Finish();
                break;
            case kIdCancel:
                accepted = false;
                End();
                break;
            default:
                break;
        }
    }

private:
    // As in the print dialog, the pointer goes into a vector that stays unchanged after
    // construction.
    const platform_print::printer* Chosen() const {
        int i = list_selection(Item(kIdPrinterList));
        return i >= 0 && i < static_cast<int>(printers_.size()) ? &printers_[static_cast<size_t>(i)]
                                                                : nullptr;
    }

    // The pointer goes into papers_ and is good only until FillPapers replaces that vector.
    const platform_print::paper* Paper() const {
        int i = list_selection(Item(kIdPaperList));
        return i >= 0 && i < static_cast<int>(papers_.size()) ? &papers_[static_cast<size_t>(i)]
                                                              : nullptr;
    }

    // The id is returned as a copy, which FillPapers depends on: it replaces papers_ while still
    // comparing with the id it was given.
    std::string CurrentPaperId() const {
        const platform_print::paper* p = Paper();
        return p ? p->id : mode_.paper;
    }

    // The papers of the chosen printer (the standard ones when it lists
    // none), keeping the paper of that id when the printer has it.
    void FillPapers(const std::string& keep) {
        const platform_print::printer* p = Chosen();
        papers_ = p && !p->papers.empty() ? p->papers : platform_print::standard_papers();
        int sel = -1;
        for (size_t i = 0; i < papers_.size(); ++i)
            if (papers_[i].id == keep) sel = static_cast<int>(i);
        // If the new printer does not have the wanted paper, its default paper is taken, and if
        // that is not in the list either, the first one.
        if (sel < 0 && p)
            for (size_t i = 0; i < papers_.size(); ++i)
                if (papers_[i].id == p->default_paper) sel = static_cast<int>(i);
        std::vector<std::u16string> names;
        for (const auto& paper : papers_)
            names.push_back(paper.name.empty() ? to_u16(paper.id) : paper.name);
        set_list_items(Item(kIdPaperList), std::move(names), std::max(sel, 0));
        // Filling the list sends no selection change, so the size label has to be refreshed
        // directly.
        ShowPaperSize();
    }

    void ShowPaperSize() {
        const platform_print::paper* p = Paper();
        std::u16string text;
        if (p) {
            bool landscape = is_checked(Item(kIdLandscape));
            // The paper's own width and height are those of the upright sheet, and landscape swaps
            // them: a sheet of 21000 by 29700 is shown as 297 × 210.
            int w = landscape ? p->height : p->width, hgt = landscape ? p->width : p->height;
            text = mm_text(w) + u" × " + mm_text(hgt) + u" мм";
        }
        SetWindowTextW(Item(kIdPaperSizeLabel), text.c_str());
    }

    void Finish() {
        const platform_print::printer* printer = Chosen();
        const platform_print::paper* paper = Paper();
        if (!printer) {
            ShowError(u"Нет ни одного принтера.");
            return;
        }
        if (!paper || paper->width <= 0 || paper->height <= 0) {
            ShowError(u"У этой бумаги нет размера: выберите другую.");
            return;
        }
        int v[4] = {};
        // The first field that cannot be read gets the focus, and the fields after it are not
        // looked at until the user presses OK again.
        for (int i = 0; i < 4; ++i) {
            if (!parse_mm(margin_[i]->GetText(), &v[i])) {
                ShowError(u"Поле задано неверно: укажите его в миллиметрах, например 12,7.");
                SetFocus(margin_[i]->GetSafeHwnd());
                return;
            }
        }
        bool landscape = is_checked(Item(kIdLandscape));
        int w = landscape ? paper->height : paper->width;
        int hgt = landscape ? paper->width : paper->height;
        // The margins as the settings will keep them, raised to whole
        // millimetres, must leave room on the sheet.
        auto mm = [](int x) { return PrinterSettings::RoundMargin(x); };
        // Margins that add up to exactly the size of the sheet are refused too, since nothing
        // would be left to print on.
        if (mm(v[0]) + mm(v[2]) >= w || mm(v[1]) + mm(v[3]) >= hgt) {
            ShowError(u"Поля не оставляют места на листе " + mm_text(w) + u" × " + mm_text(hgt) +
                      u" мм.");
            return;
        }
        // The output starts as a copy of the mode the dialog was opened with, so whatever it does
        // not offer, such as the output file, passes through unchanged.
        mode_out = mode_;
        mode_out.printer = printer->name;
        mode_out.paper = paper->id;
        mode_out.orientation = landscape ? 2 : 1;
        // The margins go out as typed; the rounding used in the check above is not applied to
        // them.
        margins_out = RECT{v[0], v[1], v[2], v[3]};
        accepted = true;
        End();
    }

    std::vector<platform_print::printer> printers_;
    std::vector<platform_print::paper> papers_;
    platform_print::device_mode mode_;
    RECT margins_;
    CXTPEditWindow* margin_[4] = {};
};

PrintDialog::PrintDialog(std::vector<platform_print::printer> printers,
                         platform_print::device_mode mode, int page_count, int current_page)
    : window_(std::make_unique<PrintDialogWindow>(std::move(printers), std::move(mode), page_count,
                                                  current_page)) {}
// Destroying window_ needs the complete class, so the destructor is defined here, after
// PrintDialogWindow, and not left to the compiler at the place of use.
PrintDialog::~PrintDialog() = default;
bool PrintDialog::Create(HWND owner) { return window_->Create(owner); }
PrintDialogResult PrintDialog::Run(HWND owner) {
    // If the window cannot be created, the caller gets a default result, the same value that
    // Cancel leaves.
    if (!window_->RunModal(owner)) return {};
    return window_->result;
}
HWND PrintDialog::GetHwnd() const { return window_->hwnd(); }
bool PrintDialog::IsEnded() const { return window_->ended(); }
const PrintDialogResult& PrintDialog::GetResult() const { return window_->result; }
// Does what the Cancel button does, for a dialog opened with Create. The result stays readable
// afterwards, because only the window is destroyed and not the object behind it.
void PrintDialog::Cancel() {
    window_->result = PrintDialogResult{};
    window_->End();
}

PageSetupDialog::PageSetupDialog(std::vector<platform_print::printer> printers,
                                 platform_print::device_mode mode, RECT margins)
    : window_(std::make_unique<PageSetupDialogWindow>(std::move(printers), std::move(mode),
                                                      margins)) {}
PageSetupDialog::~PageSetupDialog() = default;
bool PageSetupDialog::Create(HWND owner) { return window_->Create(owner); }
// True only if the dialog was shown and ended with OK; after false, GetMode and GetMargins hold
// nothing the user chose.
bool PageSetupDialog::Run(HWND owner) { return window_->RunModal(owner) && window_->accepted; }
HWND PageSetupDialog::GetHwnd() const { return window_->hwnd(); }
bool PageSetupDialog::IsEnded() const { return window_->ended(); }
bool PageSetupDialog::IsAccepted() const { return window_->accepted; }
const platform_print::device_mode& PageSetupDialog::GetMode() const { return window_->mode_out; }
const RECT& PageSetupDialog::GetMargins() const { return window_->margins_out; }
void PageSetupDialog::Cancel() {
    window_->accepted = false;
    window_->End();
}

// The printers are listed afresh for each dialog, so one added since the last time appears. The
// settings are only read here, and applying the returned mode is left to the caller.
PrintDialogResult ShowPrintDialog(HWND owner, const PrinterSettings& settings, int page_count,
                                  int current_page) {
    PrintDialog dialog(platform_print::list_printers(), settings.GetDeviceMode(), page_count,
                       current_page);
    return dialog.Run(owner);
}

// Both outputs are required, and without them no dialog is shown. They are written only after OK,
// so on false the caller's values are as they were.
bool ShowPageSetupDialog(HWND owner, const PrinterSettings& settings,
                         platform_print::device_mode* mode, RECT* margins) {
    if (!mode || !margins) return false;
    PageSetupDialog dialog(platform_print::list_printers(), settings.GetDeviceMode(),
                           settings.GetMargins());
    if (!dialog.Run(owner)) return false;
    *mode = dialog.GetMode();
    *margins = dialog.GetMargins();
    return true;
}

}  // namespace NorvPrint
