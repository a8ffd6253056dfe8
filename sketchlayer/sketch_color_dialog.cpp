/*
 * Provides a colour button with a drop-down palette, and the dialog for choosing any other colour.
 * A click or key opens the list, whose window procedure hands the clicked row to choose; that sets
 * the colour and notifies the parent, or opens the dialog, which reports back through a callback.
 * The selector's state hangs on its window handle, and the list knows only that handle, so both
 * look the state up anew for each message. In the dialog, the mouse and the three number fields
 * are two ways into the same colour: both update hue, saturation and luminance, and set_color then
 * refreshes what is shown.
 */
#include "sketchlayer/sketch_color_dialog.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/toolkit/draw.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "shell/dialogs/dialog_controls.h"
#include "shell/dialogs/option_controls.h"
#include "sketchlayer/sketch_ui_proxy.h"

namespace sketch {

using namespace NorvShell;

namespace {

constexpr char16_t kSelectorClass[] = u"Norv_SketchColorSelector";
constexpr char16_t kListClass[] = u"Norv_SketchColorSelectorList";
constexpr int kCell = 18, kColumns = 8, kMargin = 4, kTextRow = 20;
constexpr int kListWidth = 2 * kMargin + kColumns * kCell;
constexpr int kCellsTop = kMargin + kTextRow + 4;
// Five lines of eight cells hold the 40 colours. The cells run from 28 to 118, this row from 122
// to 142, and the list is 152 wide and 146 high.
constexpr int kMoreTop = kCellsTop + 5 * kCell + 4;
constexpr int kListHeight = kMoreTop + kTextRow + kMargin;
constexpr int kBlock = 4;  // the spectrum is painted in squares of this size

// The state of one selector window, made in CreateColorSelector, kept in the window's
// GWLP_USERDATA and deleted on WM_NCDESTROY.
struct selector {
    int id = 0;
    COLORREF color = 0, auto_color = 0;
    // The open list, null while there is none; close_list and the list's own WM_NCDESTROY reset
    // it.
    HWND list = nullptr;
    // True from a button press on the selector until the release or the loss of the capture.
    bool tracking = false;
    // Stays allocated after the dialog has closed, until the next one replaces it, so its presence
    // alone does not mean that it is open; IsRunning tells.
    std::unique_ptr<SketchColorDialog> dialog;
};

// Takes a selector's handle, not a list's: the list window keeps the selector's HWND in the same
// slot. Null before WM_NCCREATE and after WM_NCDESTROY.
selector* state_of(HWND h) {
    return reinterpret_cast<selector*>(GetWindowLongPtrW(h, GWLP_USERDATA));
}

HFONT font() {
    return DialogWindow::DialogFont();
}

// Tells the parent that a choice was made, without sending the colour. The parent has to ask with
// CPM_GETCOLOR and may do so during this call, so s->color must be set before.
void notify(HWND h) {
    selector* s = state_of(h);
    if (HWND parent = GetParent(h); parent && s)
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(s->id), CPN_SELENDOK),
                     reinterpret_cast<LPARAM>(h));
}

// The selectors' 40 colours (the editable copy's list).
COLORREF palette(int i) {
    const auto& c = SelectorColors();
    // The index counts from 0, while the rows of the cells count from 1; an index outside the list
    // gives black.
    return i >= 0 && i < static_cast<int>(c.size()) ? static_cast<COLORREF>(c[static_cast<std::size_t>(i)]) : 0;
}

// Tests the same rectangles that WM_PAINT draws, so the picture and the clicks agree. Margins and
// gaps give -1.
int row_at(POINT p) {
    for (int row = 0; row <= kColorSelectorMore; ++row) {
        RECT r = ColorSelectorRow(row);
        if (PtInRect(&r, p)) return row;
    }
    return -1;
}

void close_list(HWND h) {
    selector* s = state_of(h);
    if (!s || !s->list) return;
    HWND l = s->list;
    // Cleared before the capture is released and the window destroyed: both send messages to the
    // list, whose handlers would otherwise see the list as still open and call close_list again.
    s->list = nullptr;
    if (GetCapture() == l) ReleaseCapture();
    DestroyWindow(l);
}

void choose(HWND h, int row) {
    selector* s = state_of(h);
    if (!s) return;
    // The list goes first in every case, which also frees the mouse capture before a dialog opens.
    close_list(h);
    if (row == kColorSelectorMore) {
        // The colour dialog, from the current colour; its result is taken
        // when it closes.
        if (s->dialog && s->dialog->IsRunning()) return;
        s->dialog = std::make_unique<SketchColorDialog>();
        s->dialog->Open(GetAncestor(h, GA_ROOT), s->color, [h](bool accepted, COLORREF c) {
            // The selector may be gone by the time the dialog closes, so its state is looked up
            // again from the handle instead of being captured.
            selector* st = state_of(h);
            if (!st || !accepted) return;
            st->color = c;
            InvalidateRect(h, nullptr, FALSE);
            notify(h);
        });
        return;
    }
    // Row 1 is the first palette entry, hence the shift by one.
    s->color = row == kColorSelectorAuto ? s->auto_color : palette(row - 1);
    InvalidateRect(h, nullptr, FALSE);
    notify(h);
}

LRESULT list_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    HWND h = reinterpret_cast<HWND>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
        // The creation parameter is the selector's HWND, handed over by open_list.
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
            xtp_draw::frame(dc, r, RGB(96, 96, 96));
            selector* s = h ? state_of(h) : nullptr;
            RECT a = ColorSelectorRow(kColorSelectorAuto);
            RECT sw{a.left + 3, a.top + 3, a.left + 17, a.bottom - 3};
            if (s) xtp_draw::fill(dc, sw, s->auto_color);
            xtp_draw::frame(dc, sw, RGB(128, 128, 128));
            xtp_draw::frame(dc, a, RGB(128, 128, 128));
            RECT at{sw.right + 6, a.top, a.right, a.bottom};
            xtp_draw::text(dc, u"Авто", at, DT_LEFT | DT_VCENTER | DT_SINGLELINE, font(), RGB(0, 0, 0));
            for (int row = 1; row <= 40; ++row) {
                RECT cell = ColorSelectorRow(row);
                RECT swatch = cell;
                InflateRect(&swatch, -3, -3);
                xtp_draw::fill(dc, swatch, palette(row - 1));
                xtp_draw::frame(dc, swatch, RGB(128, 128, 128));
                // The black frame marks the current colour by value, so a colour chosen in the
                // dialog that is not in the palette marks no cell.
                if (s && s->color == palette(row - 1)) xtp_draw::frame(dc, cell, RGB(0, 0, 0));
            }
            RECT m = ColorSelectorRow(kColorSelectorMore);
            xtp_draw::frame(dc, m, RGB(128, 128, 128));
            xtp_draw::text(dc, u"Другие цвета...", m, DT_CENTER | DT_VCENTER | DT_SINGLELINE, font(), RGB(0, 0, 0));
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_LBUTTONDOWN: {
            POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            RECT client;
            GetClientRect(hwnd, &client);
            if (!h) return 0;
            // Under the capture, clicks anywhere reach this window, with coordinates that may be
            // negative or beyond its size.
            if (!PtInRect(&client, p)) {
                close_list(h);  // a click outside ends the choice
                return 0;
            }
            int row = row_at(p);
            // A chosen row destroys this very window through close_list, so nothing after the call
            // may use hwnd.
            if (row >= 0) choose(h, row);
            return 0;
        }
        case WM_KEYDOWN:
            if (wparam == VK_ESCAPE && h) close_list(h);
            return 0;
        // Without the capture the list would no longer notice clicks outside it, so it closes when
        // another window takes the mouse.
        case WM_CAPTURECHANGED:
            if (h && reinterpret_cast<HWND>(lparam) != hwnd)
                if (selector* s = state_of(h); s && s->list == hwnd) close_list(h);
            return 0;
        // Covers a list destroyed by other means than close_list, for instance together with its
        // owner; the selector must not keep the dead handle.
        case WM_NCDESTROY:
            if (h)
                if (selector* s = state_of(h); s && s->list == hwnd) s->list = nullptr;
            break;
        default:
            break;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

// Opens the list under the selector's lower left corner; a second call while it is open does
// nothing.
void open_list(HWND h, selector& s) {
    if (s.list) return;
    RECT r;
    GetWindowRect(h, &r);
    s.list = CreateWindowExW(WS_EX_TOPMOST, kListClass, u"", WS_POPUP | WS_VISIBLE, r.left, r.bottom, kListWidth,
                             kListHeight, GetAncestor(h, GA_ROOT), nullptr, nullptr, h);
    // The capture is what brings clicks outside the list to list_proc, which then closes it.
    if (s.list) SetCapture(s.list);
}

LRESULT selector_proc(HWND h, UINT msg, WPARAM wparam, LPARAM lparam) {
    // Stores the state as early as possible, so that the messages that follow during creation
    // already find it.
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        return DefWindowProcW(h, msg, wparam, lparam);
    }
    selector* s = state_of(h);
    if (msg == WM_NCDESTROY) {
        if (s) {
            // The order matters: close_list still needs the state, so it runs before the slot is
            // cleared. The slot is cleared before the dialog ends and the state is deleted, so
            // messages that arrive in between find null, not a dying object.
            close_list(h);
            SetWindowLongPtrW(h, GWLP_USERDATA, 0);
            if (s->dialog && s->dialog->IsRunning()) s->dialog->EndDialog(IDCANCEL);
            delete s;
        }
        return DefWindowProcW(h, msg, wparam, lparam);
    }
    // Messages that come before WM_NCCREATE find no state and get the default treatment.
    if (!s) return DefWindowProcW(h, msg, wparam, lparam);
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            RECT r;
            GetClientRect(h, &r);
            FillSysColor(dc, r, COLOR_BTNFACE);
            xtp_draw::frame(dc, r, GetFocus() == h ? RGB(0, 0, 0) : RGB(128, 128, 128));
            RECT sw{r.left + 3, r.top + 3, r.right - 14, r.bottom - 3};
            xtp_draw::fill(dc, sw, s->color);
            xtp_draw::frame(dc, sw, RGB(96, 96, 96));
            RECT arrow{r.right - 13, r.top, r.right - 1, r.bottom};
            xtp_draw::arrow(dc, arrow, IsWindowEnabled(h) ? RGB(0, 0, 0) : RGB(160, 160, 160), 0);
            EndPaint(h, &ps);
            return 0;
        }
        // WM_PAINT fills the whole client area, so erasing first would only cause flicker.
        case WM_ERASEBKGND:
            return 1;
        case CPM_GETCOLOR:
            return static_cast<LRESULT>(s->color);
        // Sets the colour without notifying the parent; only a choice by the user does that.
        case CPM_SETCOLOR:
            s->color = static_cast<COLORREF>(wparam);
            InvalidateRect(h, nullptr, FALSE);
            return 0;
        // The press only arms the selector; the list opens on release, and only when the pointer
        // is still inside. Dragging off the selector thus cancels.
        case WM_LBUTTONDOWN:
            s->tracking = true;
            SetCapture(h);
            SetFocus(h);
            return 0;
        case WM_LBUTTONUP: {
            if (!s->tracking) return 0;
            s->tracking = false;
            // The selector gives up its own capture before open_list takes it for the list.
            if (GetCapture() == h) ReleaseCapture();
            RECT r;
            GetClientRect(h, &r);
            POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            if (PtInRect(&r, p)) open_list(h, *s);
            return 0;
        }
        case WM_CAPTURECHANGED:
            s->tracking = false;
            return 0;
        case WM_KEYDOWN:
            if (wparam == VK_SPACE || wparam == VK_RETURN) {
                open_list(h, *s);
                return 0;
            }
            // Keys the selector does not use go to the parent, so that the window around it can
            // act on them.
            if (HWND parent = GetParent(h)) return SendMessageW(parent, msg, wparam, lparam);
            return 0;
        // The border shows the focus and the arrow the enabled state, so each of these changes
        // needs a repaint.
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE:
            InvalidateRect(h, nullptr, FALSE);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(h, msg, wparam, lparam);
}

// Digits and the minus sign are ASCII, so each char widens directly to a UTF-16 unit.
std::u16string decimal(int v) {
    std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

// A colour component typed: 0..255, none for other text.
bool parse_component(const std::u16string& t, int& out) {
    // Three digits at most keep v below 1000, so it cannot overflow. "007" gives 7, while "256"
    // and an empty field are refused and leave out untouched.
    if (t.empty() || t.size() > 3) return false;
    int v = 0;
    for (char16_t c : t) {
        if (c < u'0' || c > u'9') return false;
        v = v * 10 + (c - u'0');
    }
    if (v > 255) return false;
    out = v;
    return true;
}

}  // namespace

RECT ColorSelectorRow(int row) {
    if (row == kColorSelectorAuto) return RECT{kMargin, kMargin, kListWidth - kMargin, kMargin + kTextRow};
    if (row == kColorSelectorMore) return RECT{kMargin, kMoreTop, kListWidth - kMargin, kMoreTop + kTextRow};
    int i = row - 1, col = i % kColumns, line = i / kColumns;
    int x = kMargin + col * kCell, y = kCellsTop + line * kCell;
    return RECT{x, y, x + kCell, y + kCell};
}

HWND CreateColorSelector(HWND parent, int id, const RECT& rect, COLORREF color, COLORREF auto_color) {
    // The two window classes are registered on the first call only and serve all later selectors.
    static bool registered = false;
    if (!registered) {
        RegisterDialogClass(kSelectorClass, selector_proc);
        RegisterDialogClass(kListClass, list_proc);
        registered = true;
    }
    auto* s = new selector;
    s->id = id;
    s->color = color;
    s->auto_color = auto_color;
    HWND h = CreateWindowExW(0, kSelectorClass, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP, rect.left,
                             rect.top, rect.right - rect.left, rect.bottom - rect.top, parent,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, s);
    if (!h) delete s;
    return h;
}

HWND ColorSelectorList(HWND h) {
    selector* s = state_of(h);
    return s ? s->list : nullptr;
}

// The selector keeps ownership of the result. A dialog that has finished counts as none, although
// its object may still exist.
SketchColorDialog* ColorSelectorDialog(HWND h) {
    selector* s = state_of(h);
    return s && s->dialog && s->dialog->IsRunning() ? s->dialog.get() : nullptr;
}

// ---- the colour dialog ------------------------------------------------------

void SketchColorDialog::ToHsl(COLORREF c, double& h, double& s, double& l) {
    // Gives the hue in degrees from 0 up to 360, saturation and luminance in 0..1. RGB(255, 128,
    // 0) has maximum 1 and minimum 0, so l = 0.5, s = 1 and h = 0.502 * 60, about 30.
    double r = GetRValue(c) / 255.0, g = GetGValue(c) / 255.0, b = GetBValue(c) / 255.0;
    double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    l = (mx + mn) / 2;
    // Greys have no hue; leaving here also avoids dividing by a difference of zero.
    if (mx - mn < 1e-9) {
        h = s = 0;
        return;
    }
    double d = mx - mn;
    s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    // The largest component picks the sector of the colour circle. Adding 6 when green is below
    // blue keeps the hue from going negative: RGB(255, 0, 128) gives 5.498 * 60, about 330, not
    // -30.
    if (mx == r)
        h = (g - b) / d + (g < b ? 6 : 0);
    else if (mx == g)
        h = (b - r) / d + 2;
    else
        h = (r - g) / d + 4;
    h *= 60;
}

COLORREF SketchColorDialog::FromHsl(double h, double s, double l) {
    // Folds any hue into 0..360, so -30 becomes 330; the double fmod is needed because fmod keeps
    // the sign of its argument.
    h = std::fmod(std::fmod(h, 360) + 360, 360);
    s = std::clamp(s, 0.0, 1.0);
    l = std::clamp(l, 0.0, 1.0);
    // c is the span between the largest and smallest component, x the middle one, and m lifts all
    // three to the wanted luminance. For h = 30, s = 1, l = 0.5 that is c = 1, x = 0.5, m = 0, so
    // RGB(255, 128, 0).
    double c = (1 - std::fabs(2 * l - 1)) * s;
    double x = c * (1 - std::fabs(std::fmod(h / 60, 2) - 1));
    double m = l - c / 2, r = 0, g = 0, b = 0;
    if (h < 60) {
        r = c, g = x;
    } else if (h < 120) {
        r = x, g = c;
    } else if (h < 180) {
        g = c, b = x;
    } else if (h < 240) {
        g = x, b = c;
    } else if (h < 300) {
        r = x, b = c;
    } else {
        r = c, b = x;
    }
    // Clamped because rounding errors can carry a sum slightly outside 0..1, which would wrap
    // around in a BYTE.
    auto byte = [](double v) { return static_cast<BYTE>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return RGB(byte(r + m), byte(g + m), byte(b + m));
}

SketchColorDialog::~SketchColorDialog() = default;

bool SketchColorDialog::Open(HWND owner, COLORREF color, std::function<void(bool, COLORREF)> done) {
    // Everything is set before the window is created, since OnInitDialog already reads color_.
    // Resetting closing_ lets close work again when the same object is opened a second time.
    done_ = std::move(done);
    closing_ = false;
    color_ = color;
    ToHsl(color, hue_, sat_, lum_);
    return CreateWithOwnerWaiting(owner);
}

std::u16string SketchColorDialog::Caption() const {
    return u"Цвет";
}

SIZE SketchColorDialog::InitialSize() const {
    return SIZE{340, 176};
}

bool SketchColorDialog::OnInitDialog() {
    HWND h = GetHwnd();
    const struct {
        int label, edit;
        const char16_t* text;
        CXTPEditWindow* field;
        int y;
    } rows[] = {{kRedLabel, kRed, u"Красный:", &red_, 60},
                {kGreenLabel, kGreen, u"Зелёный:", &green_, 86},
                {kBlueLabel, kBlue, u"Синий:", &blue_, 112}};
    for (const auto& r : rows) {
        CreateDialogLabel(h, r.label, r.text, RECT{230, r.y + 2, 284, r.y + 18});
        r.field->Create(h, RECT{288, r.y, 330, r.y + 20}, r.edit);
        r.field->SetLimit(3);
        r.field->on_change = [this] { from_fields(); };
        // Posted rather than called, so that the field has finished its key handling before the
        // dialog closes; the same holds for Return below.
        r.field->on_escape = [h] { PostMessageW(h, WM_COMMAND, IDCANCEL, 0); };
        r.field->on_return = [h] { PostMessageW(h, WM_COMMAND, IDOK, 0); };
    }
    CreateDialogButton(h, kOk, u"ОК", RECT{164, 144, 246, 168}, true);
    CreateDialogButton(h, kCancel, u"Отмена", RECT{252, 144, 330, 168}, false);
    // Fills the three fields from the colour given to Open; hue, saturation and luminance were
    // already derived there.
    set_color(color_, true);
    CenterOverOwner();
    SetFocus(red_.GetSafeHwnd());
    return true;
}

// Does not touch hue_, sat_ and lum_: the caller must have brought them into line with c. With
// fields false the edit texts are left alone, so typing is not rewritten under the user's cursor.
void SketchColorDialog::set_color(COLORREF c, bool fields) {
    color_ = c;
    if (fields) {
        // Holds from_fields off while the fields are being set. Otherwise a change reported after
        // the first SetText would mix the new red with the old green and blue.
        filling_ = true;
        red_.SetText(decimal(GetRValue(c)));
        green_.SetText(decimal(GetGValue(c)));
        blue_.SetText(decimal(GetBValue(c)));
        filling_ = false;
    }
    if (GetHwnd()) {
        // Ends at x = 226, short of the labels, which begin at 230, so labels and fields are not
        // repainted with each mouse move.
        RECT r{0, 0, 226, 140};
        InvalidateRect(GetHwnd(), &r, FALSE);
        InvalidateRect(GetHwnd(), &kSampleRect, FALSE);
    }
}

void SketchColorDialog::from_fields() {
    if (filling_) return;
    int r = 0, g = 0, b = 0;
    // A field that holds no value 0..255 leaves the colour as it was.
    if (!parse_component(red_.GetText(), r) || !parse_component(green_.GetText(), g) ||
        !parse_component(blue_.GetText(), b))
        return;
    COLORREF c = RGB(r, g, b);
    ToHsl(c, hue_, sat_, lum_);
    set_color(c, false);
}

void SketchColorDialog::mouse(int x, int y) {
    if (drag_ == drag::spectrum) {
        const RECT& s = kSpectrumRect;
        // Positions outside are clamped to the edge, so a drag may leave the area. The offset
        // stays at most the width less one, which keeps the hue below 360.
        hue_ = 360.0 * std::clamp(x - s.left, 0, static_cast<int>(s.right - s.left - 1)) / (s.right - s.left);
        // Saturation falls from 1 in the top line to 0 in the bottom one; dividing by the height
        // less one makes both ends reachable.
        sat_ = 1.0 - static_cast<double>(std::clamp(y - s.top, 0, static_cast<int>(s.bottom - s.top - 1))) /
                         (s.bottom - s.top - 1);
        // Black and white have no hue: a pick in the spectrum shows its hue.
        if (lum_ <= 0.02 || lum_ >= 0.98) lum_ = 0.5;
    } else if (drag_ == drag::bar) {
        const RECT& b = kBarRect;
        lum_ = 1.0 - static_cast<double>(std::clamp(y - b.top, 0, static_cast<int>(b.bottom - b.top - 1))) /
                         (b.bottom - b.top - 1);
    } else {
        return;
    }
    // The colour is derived from the three values and never turned back into them here. At
    // luminance 0 it is plain black, and ToHsl would answer hue 0, so the chosen place in the
    // spectrum would be lost.
    set_color(FromHsl(hue_, sat_, lum_), true);
}

void SketchColorDialog::paint(HDC dc) {
    RECT client;
    GetClientRect(GetHwnd(), &client);
    FillSysColor(dc, client, COLOR_BTNFACE);
    const RECT& s = kSpectrumRect;
    for (int y = s.top; y < s.bottom; y += kBlock)
        for (int x = s.left; x < s.right; x += kBlock) {
            // The same mapping from position to hue and saturation as in mouse, so the colour
            // under the pointer matches the pick. The luminance is fixed at 0.5, where the hues
            // are strongest; the bar shows the rest.
            double h = 360.0 * (x - s.left) / (s.right - s.left);
            double sat = 1.0 - static_cast<double>(y - s.top) / (s.bottom - s.top - 1);
            RECT cell{x, y, std::min<int>(x + kBlock, s.right), std::min<int>(y + kBlock, s.bottom)};
            xtp_draw::fill(dc, cell, FromHsl(h, sat, 0.5));
        }
    xtp_draw::frame(dc, RECT{s.left - 1, s.top - 1, s.right + 1, s.bottom + 1}, RGB(96, 96, 96));
    // The cross at the chosen hue and saturation.
    int cx = s.left + static_cast<int>(hue_ / 360.0 * (s.right - s.left));
    int cy = s.top + static_cast<int>((1.0 - sat_) * (s.bottom - s.top - 1));
    // The four strokes leave the middle open, so the spectrum at the chosen point stays visible.
    xtp_draw::hline(dc, cx - 5, cx - 1, cy, RGB(0, 0, 0));
    xtp_draw::hline(dc, cx + 2, cx + 6, cy, RGB(0, 0, 0));
    xtp_draw::vline(dc, cx, cy - 5, cy - 1, RGB(0, 0, 0));
    xtp_draw::vline(dc, cx, cy + 2, cy + 6, RGB(0, 0, 0));
    const RECT& b = kBarRect;
    // The bar runs from white at the top to black at the bottom in strips of two pixels, with the
    // current hue and saturation, and therefore has to be repainted whenever either changes.
    for (int y = b.top; y < b.bottom; y += 2) {
        double l = 1.0 - static_cast<double>(y - b.top) / (b.bottom - b.top - 1);
        xtp_draw::fill(dc, RECT{b.left, y, b.right, std::min<int>(y + 2, b.bottom)}, FromHsl(hue_, sat_, l));
    }
    xtp_draw::frame(dc, RECT{b.left - 1, b.top - 1, b.right + 1, b.bottom + 1}, RGB(96, 96, 96));
    int ly = b.top + static_cast<int>((1.0 - lum_) * (b.bottom - b.top - 1));
    xtp_draw::hline(dc, b.right + 2, b.right + 8, ly, RGB(0, 0, 0));
    xtp_draw::fill(dc, kSampleRect, color_);
    xtp_draw::frame(dc, kSampleRect, RGB(96, 96, 96));
}

LRESULT SketchColorDialog::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(GetHwnd(), &ps);
            paint(dc);
            EndPaint(GetHwnd(), &ps);
            handled = true;
            return 0;
        }
        case WM_ERASEBKGND:
            handled = true;
            return 1;
        case WM_LBUTTONDOWN: {
            POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            RECT s = kSpectrumRect, b = kBarRect;
            // The press decides which part the drag belongs to, and it stays with that part even
            // when the pointer crosses the other. A press outside both starts none.
            drag_ = PtInRect(&s, p) ? drag::spectrum : PtInRect(&b, p) ? drag::bar : drag::none;
            if (drag_ != drag::none) {
                SetCapture(GetHwnd());
                mouse(p.x, p.y);
            }
            handled = true;
            return 0;
        }
        case WM_MOUSEMOVE:
            if (drag_ != drag::none) mouse(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
            handled = drag_ != drag::none;
            return 0;
        case WM_LBUTTONUP:
            if (drag_ != drag::none) {
                // Ended before the release of the capture, which itself sends WM_CAPTURECHANGED.
                drag_ = drag::none;
                if (GetCapture() == GetHwnd()) ReleaseCapture();
                handled = true;
            }
            return 0;
        // Another window took the mouse, so the button's release may never arrive here; without
        // this, later moves would go on changing the colour.
        case WM_CAPTURECHANGED:
            drag_ = drag::none;
            return 0;
        default:
            break;
    }
    return DialogWindow::OnMessage(message, wparam, lparam, handled);
}

void SketchColorDialog::close(bool accepted) {
    // Ending the dialog may lead back here; the flag makes sure that the result is reported only
    // once.
    if (closing_) return;
    closing_ = true;
    // Takes over what was typed last. If a field holds no valid number, the last good colour is
    // the result.
    if (accepted) from_fields();
    // Callback and colour move into locals, so nothing of this object is used once EndDialog has
    // run, and the callback is free to have it replaced.
    std::function<void(bool, COLORREF)> done = std::move(done_);
    COLORREF c = color_;
    EndDialog(accepted ? IDOK : IDCANCEL);
    if (done) done(accepted, c);
}

void SketchColorDialog::OnCommand(int id) {
    switch (id) {
        // The dialog's own buttons and the standard ids, which the edit fields post for Return and
        // Escape, end in the same place.
        case kOk:
        case IDOK:
            close(true);
            break;
        case kCancel:
        case IDCANCEL:
            close(false);
            break;
        default:
            break;
    }
}

}  // namespace sketch
