/*
 * Draws and edits one line of text in a window of its own class. Messages enter through proc,
 * which finds the object in the window's user data, and go on to handle, which sends keys,
 * characters and mouse input to the editing methods. The selection is the range between anchor_
 * and caret_, in either order, and an edit replaces that range through ReplaceSel, which ends in
 * changed. After an edit or a caret move, ensure_visible adjusts scroll_, the offset shared by
 * drawing and by the conversions between pixels and text positions.
 */
#include "platform/toolkit/edit_window.h"

#include <algorithm>
#include <cstring>

#include "platform/toolkit/draw.h"
#include "platform/toolkit/edit_text.h"
#include "platform/toolkit/paint_manager.h"
#include "platform/win32/clipboard.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"

namespace {

constexpr const char16_t* kClass = u"NorvToolkitEdit";
constexpr int kPadding = 3;

// The static flag limits registration to the first Create. CS_DBLCLKS is needed for the window to
// get WM_LBUTTONDBLCLK, on which word selection in handle depends.
void register_class() {
    static bool done = false;
    if (done) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = CXTPEditWindow::proc;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_IBEAM));
    wc.lpszClassName = kClass;
    RegisterClassExW(&wc);
    done = true;
}

}  // namespace

CXTPEditWindow::CXTPEditWindow() = default;

CXTPEditWindow::~CXTPEditWindow() {
    Destroy();
}

// The object goes along as the creation parameter, for proc to pick up in WM_NCCREATE. A second
// call with a live window changes nothing and returns true.
bool CXTPEditWindow::Create(HWND parent, const RECT& r, int id) {
    if (hwnd_) return true;
    register_class();
    hwnd_ = CreateWindowExW(0, kClass, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, r.left, r.top,
                            r.right - r.left, r.bottom - r.top, parent,
                            reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, this);
    // SetEnabled may have been called before there was a window; its stored state is applied here.
    if (hwnd_ && !enabled_) EnableWindow(hwnd_, FALSE);
    return hwnd_ != nullptr;
}

void CXTPEditWindow::Destroy() {
    if (!hwnd_) return;
    HWND h = hwnd_;
    hwnd_ = nullptr;
    // With the user data cleared, messages sent during DestroyWindow go to DefWindowProcW, so no
    // owner callback runs from a destructor. WM_KILLFOCUS is among them, which is why has_focus_
    // is reset by hand below.
    SetWindowLongPtrW(h, GWLP_USERDATA, 0);
    ::DestroyWindow(h);
    has_focus_ = false;
}

LRESULT CXTPEditWindow::proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(l);
        SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        // hwnd_ is set here because further messages arrive before CreateWindowExW returns, and
        // handle already uses it.
        static_cast<CXTPEditWindow*>(cs->lpCreateParams)->hwnd_ = h;
    }
    auto* self = reinterpret_cast<CXTPEditWindow*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    // Messages sent before WM_NCCREATE, or after Destroy has cleared the pointer, have no object
    // to go to.
    if (!self) return DefWindowProcW(h, m, w, l);
    return self->handle(m, w, l);
}

HFONT CXTPEditWindow::font() const {
    return paint_ ? paint_->GetRegularFont() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

void CXTPEditWindow::SetText(const std::u16string& s) {
    text_ = s.substr(0, limit_);
    if (text_.size() && text_.size() < s.size() &&
        !toolkit_edit::is_low_surrogate(s[text_.size()]) && text_.back() >= 0xD800 &&
        text_.back() < 0xDC00)
        text_.pop_back();
    anchor_ = caret_ = text_.size();
    // Reset first, so that ensure_visible starts from the beginning of the new text and not from
    // an offset that fitted the old one.
    scroll_ = 0;
    ensure_visible();
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

void CXTPEditWindow::SetEnabled(bool e) {
    enabled_ = e;
    if (hwnd_) {
        EnableWindow(hwnd_, e);
        InvalidateRect(hwnd_, nullptr, FALSE);
    }
}

void CXTPEditWindow::SetSel(size_t anchor, size_t caret) {
    anchor_ = std::min(anchor, text_.size());
    caret_ = std::min(caret, text_.size());
    ensure_visible();
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

// Measures the text before pos and shifts it by the padding and the scroll offset. The result is
// negative for a position scrolled far out at the left.
int CXTPEditWindow::PositionToX(size_t pos) const {
    pos = std::min(pos, text_.size());
    int w = 0;
    if (pos > 0) {
        HDC dc = GetDC(hwnd_);
        if (dc) {
            w = xtp_draw::text_size(dc, text_.substr(0, pos), font(), true).cx;
            ReleaseDC(hwnd_, dc);
        }
    }
    return kPadding + w - scroll_;
}

// The inverse of PositionToX. GetTextExtentExPointW fills dx with the running width after each
// UTF-16 unit; the maximum extent of 0 has no effect because no fit count is asked for. With
// widths 10, 20, 30 and tx = 14, the first middle (5) is passed and the second (15) is not, so the
// result is 1.
size_t CXTPEditWindow::XToPosition(int x) const {
    if (text_.empty()) return 0;
    HDC dc = GetDC(hwnd_);
    if (!dc) return 0;
    HGDIOBJ old = SelectObject(dc, font());
    std::vector<INT> dx(text_.size());
    SIZE sz;
    GetTextExtentExPointW(dc, text_.data(), static_cast<int>(text_.size()), 0, nullptr, dx.data(),
                          &sz);
    SelectObject(dc, old);
    ReleaseDC(hwnd_, dc);
    int tx = x - kPadding + scroll_;
    size_t best = 0;
    int prev = 0;
    for (size_t i = 0; i < dx.size(); ++i) {
        // Past the middle of a character the caret goes after it.
        if (tx >= (prev + dx[i]) / 2) best = i + 1;
        prev = dx[i];
    }
    // A position between the halves of a surrogate pair moves behind the pair, so a click can't
    // put the caret inside a character.
    if (best < text_.size() && toolkit_edit::is_low_surrogate(text_[best])) ++best;
    return best;
}

// Scrolls only when the caret is outside the visible width. With a width of 100 and the caret at
// 250, scroll_ goes from 0 to 150, the caret at the right edge. Moving back to 120 is then left of
// the view, and scroll_ becomes 120 - 33 = 87, which leaves a third of the width as context before
// the caret.
void CXTPEditWindow::ensure_visible() {
    if (!hwnd_) return;
    RECT r;
    GetClientRect(hwnd_, &r);
    int width = std::max<int>(1, r.right - 2 * kPadding);
    int x = PositionToX(caret_) + scroll_ - kPadding;  // caret x in text coordinates
    if (x - scroll_ > width) scroll_ = x - width;
    if (x < scroll_) scroll_ = std::max(0, x - width / 3);
    if (scroll_ < 0) scroll_ = 0;
}

// Shows the caret at once and starts a full interval again: SetTimer with the same id replaces the
// running timer. The caret thus stays visible while the user types or moves.
void CXTPEditWindow::restart_blink() {
    caret_on_ = true;
    if (hwnd_ && has_focus_) SetTimer(hwnd_, kCaretTimer, kBlinkMs, nullptr);
}

size_t CXTPEditWindow::prev_pos(size_t p) const {
    return toolkit_edit::prev_pos(text_, p);
}

size_t CXTPEditWindow::next_pos(size_t p) const {
    return toolkit_edit::next_pos(text_, p);
}

size_t CXTPEditWindow::word_left(size_t p) const {
    return toolkit_edit::word_left(text_, p);
}

// Goes past the rest of the word and the separators after it: in "one two" from 0 to 4. word_left
// goes from 7 to 4, the start of the word.
size_t CXTPEditWindow::word_right(size_t p) const {
    return toolkit_edit::word_right(text_, p);
}

// With extend the anchor stays, so the selection grows or shrinks; without it the selection
// collapses at the caret. Needs a live window, which holds for its callers, as they run from
// handle.
void CXTPEditWindow::move_caret(size_t pos, bool extend) {
    caret_ = std::min(pos, text_.size());
    if (!extend) anchor_ = caret_;
    ensure_visible();
    restart_blink();
    InvalidateRect(hwnd_, nullptr, FALSE);
}

// The owner is called last, when text, caret and scroll offset already agree, so the callback can
// read them or call SetText.
void CXTPEditWindow::changed() {
    ensure_visible();
    restart_blink();
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
    if (on_change) on_change();
}

void CXTPEditWindow::ReplaceSel(const std::u16string& s) {
    size_t a = GetSelStart(), b = GetSelEnd();
    std::u16string add = s;
    // Room is counted as if the selection were already gone: with a limit of 10, 9 units of text
    // and 2 selected, 3 units fit. The inner min keeps the unsigned subtraction from wrapping when
    // SetLimit has set a limit below the current length.
    size_t room = limit_ - std::min(limit_, text_.size() - (b - a));
    if (add.size() > room) {
        add.resize(room);
        // Never keep half of a surrogate pair.
        if (!add.empty() && add.back() >= 0xD800 && add.back() < 0xDC00) add.pop_back();
    }
    // Nothing to insert and nothing to remove, such as Backspace at the start or typing into a
    // full field: on_change isn't called.
    if (add.empty() && a == b) return;
    text_.replace(a, b - a, add);
    anchor_ = caret_ = a + add.size();
    changed();
}

void CXTPEditWindow::Copy() const {
    // An empty selection leaves the clipboard's present content alone.
    if (GetSelStart() == GetSelEnd()) return;
    std::u16string s = text_.substr(GetSelStart(), GetSelEnd() - GetSelStart());
    if (!OpenClipboard(hwnd_)) return;
    EmptyClipboard();
    size_t bytes = (s.size() + 1) * sizeof(char16_t);
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (mem) {
        if (void* p = GlobalLock(mem)) {
            std::memcpy(p, s.c_str(), bytes);
            GlobalUnlock(mem);
            // After a successful call the system owns the block, so it isn't freed here.
            // SetClipboardData requires memory allocated with GMEM_MOVEABLE.
            SetClipboardData(CF_UNICODETEXT, mem);
        } else {
            GlobalFree(mem);
        }
    }
    CloseClipboard();
}

void CXTPEditWindow::Cut() {
    if (GetSelStart() == GetSelEnd()) return;
    Copy();
    ReplaceSel(u"");
}

void CXTPEditWindow::Paste() {
    if (!OpenClipboard(hwnd_)) return;
    std::u16string s;
    if (HANDLE mem = GetClipboardData(CF_UNICODETEXT)) {
        size_t n = GlobalSize(mem) / sizeof(char16_t);
        // Only as much as can be taken is read.
        n = std::min(n, limit_ + 1);
        if (const auto* p = static_cast<const char16_t*>(GlobalLock(mem))) {
            // Stops at the terminator or at the block's size, whichever comes first, as the size
            // may be larger than the string. "ab", a tab, "c" and a line break gives "ab c".
            for (size_t i = 0; i < n && p[i]; ++i) {
                if (p[i] == u'\r' || p[i] == u'\n') break;  // the first line only
                s.push_back(p[i] == u'\t' ? u' ' : p[i]);
            }
            GlobalUnlock(mem);
        }
    }
    CloseClipboard();
    // Runs after CloseClipboard, so an on_change handler may open the clipboard itself. Empty
    // text, or text that starts with a line break, leaves the selection in place.
    if (!s.empty()) ReplaceSel(s);
}

void CXTPEditWindow::on_keydown(UINT vk) {
    bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    switch (vk) {
        case VK_LEFT:
            // A plain arrow with a selection only collapses it to the near end, without a further
            // step, even with Ctrl.
            if (!shift && GetSelStart() != GetSelEnd())
                move_caret(GetSelStart(), false);
            else
                move_caret(ctrl ? word_left(caret_) : prev_pos(caret_), shift);
            return;
        case VK_RIGHT:
            if (!shift && GetSelStart() != GetSelEnd())
                move_caret(GetSelEnd(), false);
            else
                move_caret(ctrl ? word_right(caret_) : next_pos(caret_), shift);
            return;
        case VK_HOME:
            move_caret(0, shift);
            return;
        case VK_END:
            move_caret(text_.size(), shift);
            return;
        case VK_DELETE:
            if (!enabled_) return;
            if (shift) return Cut();
            // Without a selection, moving only the caret selects the character or word to delete,
            // and ReplaceSel then removes it. At the end of the text the range stays empty and
            // nothing happens. Backspace works the same way to the left.
            if (GetSelStart() == GetSelEnd()) caret_ = ctrl ? word_right(caret_) : next_pos(caret_);
            ReplaceSel(u"");
            return;
        case VK_BACK:
            if (!enabled_) return;
            if (GetSelStart() == GetSelEnd()) caret_ = ctrl ? word_left(caret_) : prev_pos(caret_);
            ReplaceSel(u"");
            return;
        case VK_INSERT:
            if (ctrl)
                Copy();
            else if (shift && enabled_)
                Paste();
            return;
        default:
            break;
    }
    if (ctrl) {
        switch (vk) {
            case 'A':
                SelectAll();
                return;
            case 'C':
                Copy();
                return;
            case 'X':
                if (enabled_) Cut();
                return;
            case 'V':
                if (enabled_) Paste();
                return;
            default:
                break;
        }
    }
    if (on_key) on_key(vk);
}

void CXTPEditWindow::on_char(char16_t c) {
    if (!enabled_) return;
    if (c == u'\r') {
        if (on_return) on_return();
        return;
    }
    if (c == 0x1B) {
        if (on_escape) on_escape();
        return;
    }
    // Control characters (Ctrl+letter, Backspace, Tab) are not text.
    if (c < 0x20 || c == 0x7F) return;
    // Ctrl together with Alt is let through, because AltGr is reported that way and types
    // characters on many layouts.
    if (GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0) return;
    ReplaceSel(std::u16string(1, c));
}

void CXTPEditWindow::paint(HDC dc) {
    RECT r;
    GetClientRect(hwnd_, &r);
    COLORREF face = RGB(255, 255, 255), text_c = RGB(0, 0, 0), sel_face = RGB(51, 153, 255),
             sel_text = RGB(255, 255, 255);
    if (paint_) {
        face = paint_->GetXtremeColor(XPCOLOR_EDIT_FACE);
        text_c = enabled_ ? paint_->GetXtremeColor(XPCOLOR_EDIT_TEXT)
                          : paint_->GetXtremeColor(XPCOLOR_GRAYTEXT);
        sel_face = paint_->GetXtremeColor(XPCOLOR_SELECTION_FACE);
        sel_text = paint_->GetXtremeColor(XPCOLOR_SELECTION_TEXT);
    }
    if (!enabled_ && paint_) face = paint_->GetXtremeColor(XPCOLOR_TOOLBAR_FACE);
    xtp_draw::fill(dc, r, face);
    HFONT f = font();
    SIZE line = xtp_draw::text_size(dc, u"Ay", f, true);
    int y = (r.bottom - line.cy) / 2;
    // The left edge moves out by scroll_, and the wide right edge leaves room for long text; the
    // clip rectangle below trims what goes past the field.
    RECT tr{kPadding - scroll_, y, r.right + 10000, y + line.cy};
    IntersectClipRect(dc, 1, 0, r.right - 1, r.bottom);
    xtp_draw::text(dc, text_, tr, DT_NOPREFIX | DT_SINGLELINE | DT_NOCLIP, f, text_c);
    size_t a = GetSelStart(), b = GetSelEnd();
    // The selected part is drawn a second time over the normal text, on its own background. It is
    // hidden without focus, though anchor_ and caret_ keep it.
    if (a != b && has_focus_) {
        int x1 = PositionToX(a), x2 = PositionToX(b);
        RECT sr{x1, y, x2, y + line.cy};
        xtp_draw::fill(dc, sr, sel_face);
        RECT str{x1, y, r.right + 10000, y + line.cy};
        xtp_draw::text(dc, text_.substr(a, b - a), str, DT_NOPREFIX | DT_SINGLELINE | DT_NOCLIP, f,
                       sel_text);
    }
    if (IsCaretShown()) {
        int x = PositionToX(caret_);
        xtp_draw::fill(dc, RECT{x, y, x + 1, y + line.cy}, text_c);
    }
}

LRESULT CXTPEditWindow::handle(UINT m, WPARAM w, LPARAM l) {
    // Kept in a local because WM_NCDESTROY clears hwnd_ and DefWindowProcW still needs the handle
    // afterwards.
    HWND h = hwnd_;
    switch (m) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            paint(dc);
            EndPaint(h, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            // Claims the erasing as done: paint fills the whole client area, and a separate erase
            // would flicker.
            return 1;
        case WM_SETFOCUS:
            has_focus_ = true;
            restart_blink();
            InvalidateRect(h, nullptr, FALSE);
            if (on_focus) on_focus(true);
            return 0;
        case WM_KILLFOCUS:
            has_focus_ = false;
            dragging_ = false;
            KillTimer(h, kCaretTimer);
            InvalidateRect(h, nullptr, FALSE);
            if (on_focus) on_focus(false);
            return 0;
        case WM_TIMER:
            if (w == kCaretTimer) {
                caret_on_ = !caret_on_;
                InvalidateRect(h, nullptr, FALSE);
                return 0;
            }
            break;
        case WM_KEYDOWN:
            on_keydown(static_cast<UINT>(w));
            return 0;
        case WM_CHAR:
            on_char(static_cast<char16_t>(w));
            return 0;
        case WM_GETDLGCODE:
            return 0x0081;  // wants arrows and characters
        case WM_LBUTTONDOWN: {
            // Focus comes first: WM_SETFOCUS is handled inside this call, so has_focus_ is already
            // set when move_caret restarts the blink timer.
            if (GetFocus() != h) SetFocus(h);
            size_t p = XToPosition(GET_X_LPARAM(l));
            move_caret(p, (w & MK_SHIFT) != 0);
            dragging_ = true;
            SetCapture(h);
            return 0;
        }
        case WM_LBUTTONDBLCLK: {
            size_t p = XToPosition(GET_X_LPARAM(l));
            // Grows from the clicked position in both directions over word characters. Between two
            // separators both loops stop at once and the selection is empty.
            size_t a = p, b = p;
            while (a > 0 && toolkit_edit::is_word_char(text_[a - 1])) --a;
            while (b < text_.size() && toolkit_edit::is_word_char(text_[b])) ++b;
            SetSel(a, b);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (dragging_) move_caret(XToPosition(GET_X_LPARAM(l)), true);
            return 0;
        case WM_LBUTTONUP:
            if (dragging_) {
                // Cleared before ReleaseCapture, which itself sends WM_CAPTURECHANGED.
                dragging_ = false;
                ReleaseCapture();
            }
            return 0;
        case WM_CAPTURECHANGED:
            dragging_ = false;
            return 0;
        case WM_COPY:
            Copy();
            return 0;
        case WM_CUT:
            Cut();
            return 0;
        case WM_PASTE:
            Paste();
            return 0;
        case WM_SETTEXT:
            SetText(l ? reinterpret_cast<const char16_t*>(l) : u"");
            return TRUE;
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(text_.size());
        case WM_GETTEXT: {
            if (!l || w == 0) return 0;
            // The buffer size in w includes the terminator: with w = 5 and a text of 7 units, 4
            // are copied and the zero goes to index 4.
            size_t n = std::min<size_t>(w - 1, text_.size());
            std::copy_n(text_.data(), n, reinterpret_cast<char16_t*>(l));
            reinterpret_cast<char16_t*>(l)[n] = 0;
            return static_cast<LRESULT>(n);
        }
        case WM_NCDESTROY:
            // Also reached when the parent destroys its children without Destroy being called; a
            // later Destroy then finds no window and returns.
            hwnd_ = nullptr;
            break;
        default:
            break;
    }
    return DefWindowProcW(h, m, w, l);
}
