/*
 * Runs a text field of several lines in a window class of its own, with the text held as one
 * string and a table of wrapped lines over it. Input moves anchor_ and caret_ or goes through
 * ReplaceSel, the path by which typing, pasting and deleting change the text; changed() then wraps
 * again, scrolls, repaints and reports. Positions are indexes in UTF-16 units, turned to and from
 * pixels through lines_. That table must match the text before geometry is asked for, so wherever
 * wrap() and ensure_visible() are both called, wrap() comes first.
 */
#include "platform/toolkit/multiline_edit.h"

#include <algorithm>
#include <cstring>

#include "platform/toolkit/draw.h"
#include "platform/toolkit/edit_text.h"
#include "platform/win32/clipboard.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"

namespace {

constexpr const char16_t* kClass = u"NorvToolkitMultiLineEdit";
constexpr int kTop = 2;  // above the first line
constexpr int kWheelLines = 3;

bool is_high_surrogate(char16_t c) {
    return c >= 0xD800 && c < 0xDC00;
}

// Registers the class on the first call. CS_DBLCLKS is what makes the system send
// WM_LBUTTONDBLCLK, on which selecting a word depends.
void register_class() {
    static bool done = false;
    if (done) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = CXTPMultiLineEdit::proc;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_IBEAM));
    wc.lpszClassName = kClass;
    RegisterClassExW(&wc);
    done = true;
}

// Line breaks as "\n", tabs as spaces, other control characters dropped.
std::u16string normalised(const std::u16string& s) {
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (c == u'\r') {
            out.push_back(u'\n');
            // The pair counts as one break, so "a\r\n\tb\r" becomes "a\n b\n".
            if (i + 1 < s.size() && s[i + 1] == u'\n') ++i;
        } else if (c == u'\t') {
            out.push_back(u' ');
        } else if (c == u'\n' || (c >= 0x20 && c != 0x7F)) {
            out.push_back(c);
        }
    }
    return out;
}

// s cut to at most n units, never keeping half of a surrogate pair.
void cut_to(std::u16string& s, size_t n) {
    if (s.size() <= n) return;
    s.resize(n);
    // A letter followed by a surrogate pair, cut to 2 units, would end in the high half; that is
    // dropped too and 1 unit remains.
    if (!s.empty() && is_high_surrogate(s.back())) s.pop_back();
}

}  // namespace

CXTPMultiLineEdit::CXTPMultiLineEdit() = default;

CXTPMultiLineEdit::~CXTPMultiLineEdit() {
    Destroy();
}

// Reports success without doing anything when the window already exists. The object's address
// travels as the creation parameter to proc, which ties the window to it.
bool CXTPMultiLineEdit::Create(HWND parent, const RECT& r, int id) {
    if (hwnd_) return true;
    register_class();
    hwnd_ = CreateWindowExW(0, kClass, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, r.left, r.top,
                            r.right - r.left, r.bottom - r.top, parent,
                            reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, this);
    // Wraps to the real width and font now that the window can give a DC. If creation failed, this
    // leaves one line per paragraph.
    wrap();
    return hwnd_ != nullptr;
}

// The handle and the window's back pointer are cleared first, so messages sent during the
// destruction go to DefWindowProcW and reach neither this object nor its callbacks.
void CXTPMultiLineEdit::Destroy() {
    if (!hwnd_) return;
    HWND h = hwnd_;
    hwnd_ = nullptr;
    SetWindowLongPtrW(h, GWLP_USERDATA, 0);
    ::DestroyWindow(h);
    has_focus_ = false;
}

LRESULT CXTPMultiLineEdit::proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(l);
        SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        // Set here already, because messages such as WM_SIZE can arrive before CreateWindowExW has
        // returned the handle to Create.
        static_cast<CXTPMultiLineEdit*>(cs->lpCreateParams)->hwnd_ = h;
    }
    auto* self = reinterpret_cast<CXTPMultiLineEdit*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    if (!self) return DefWindowProcW(h, m, w, l);
    return self->handle(m, w, l);
}

HFONT CXTPMultiLineEdit::font() const {
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Puts the caret at the end and scrolls to it. The limit is applied after normalising, so it
// counts stored units, a "\r\n" being one. Unlike edits through ReplaceSel, this does not call
// on_change.
void CXTPMultiLineEdit::SetText(const std::u16string& s) {
    text_ = normalised(s);
    cut_to(text_, limit_);
    anchor_ = caret_ = text_.size();
    goal_x_ = -1;
    scroll_ = 0;
    wrap();
    ensure_visible();
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

void CXTPMultiLineEdit::SetPrompt(const std::u16string& prompt) {
    prompt_ = prompt;
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

void CXTPMultiLineEdit::SetSel(size_t anchor, size_t caret) {
    anchor_ = std::min(anchor, text_.size());
    caret_ = std::min(caret, text_.size());
    goal_x_ = -1;
    ensure_visible();
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

// ---- wrapping and geometry --------------------------------------------------

namespace {

// The lines of a text wrapped to a width in the DC's font: at the last
// space that fits, inside a word wider than the width, and at every "\n".
std::vector<CXTPMultiLineEdit::Line> wrap_lines(HDC dc, const std::u16string& text, int width) {
    // Lines are half-open ranges. After a "\n" the next line starts at end + 1, as the break
    // belongs to neither line; after a soft wrap it starts at end. PointToPosition and the End key
    // tell the two apart by that test.
    std::vector<CXTPMultiLineEdit::Line> lines;
    std::vector<INT> dx;
    size_t from = 0;
    while (true) {
        const size_t stop = text.find(u'\n', from);
        const size_t end = stop == std::u16string::npos ? text.size() : stop;
        // An empty paragraph, such as the one after a closing "\n", still gets a line so that the
        // caret can stand on it. Without a DC a paragraph becomes one unwrapped line.
        if (end == from || !dc) {
            lines.push_back({from, end});
        } else {
            // The paragraph measured once: dx[i] is the width of its first
            // i + 1 units.
            const size_t n = end - from;
            dx.assign(n, 0);
            SIZE sz{0, 0};
            GetTextExtentExPointW(dc, text.data() + from, static_cast<int>(n), 0, nullptr, dx.data(),
                                  &sz);
            size_t start = from;
            while (start < end) {
                const int base = start > from ? dx[start - from - 1] : 0;
                size_t fit = start;
                while (fit < end && dx[fit - from] - base <= width) ++fit;
                if (fit >= end) {
                    lines.push_back({start, end});
                    break;
                }
                size_t brk = fit;
                while (brk > start && text[brk - 1] != u' ') --brk;
                if (brk == start) {
                    // No space to break at, so the word itself is split. At least one unit is
                    // taken, or the loop would not advance in a very narrow window, and a
                    // surrogate pair stays whole.
                    brk = std::max(fit, start + 1);
                    if (brk < end && toolkit_edit::is_low_surrogate(text[brk])) ++brk;
                } else {
                    // Spaces after the break stay on this line.
                    while (brk < end && text[brk] == u' ') ++brk;
                    // Spaces that run to the end of the paragraph stay here too, instead of
                    // leaving an empty line after it.
                    if (brk >= end) {
                        lines.push_back({start, end});
                        break;
                    }
                }
                lines.push_back({start, brk});
                start = brk;
            }
        }
        if (stop == std::u16string::npos) break;
        from = stop + 1;
    }
    if (lines.empty()) lines.push_back({0, 0});
    return lines;
}

}  // namespace

int CXTPMultiLineEdit::wrap_width() const {
    RECT c{0, 0, 0, 0};
    if (hwnd_) GetClientRect(hwnd_, &c);
    return std::max<int>(1, c.right - 2 * kMargin);
}

// Rebuilds lines_ and, when there is a DC, line_height_. Text, caret and scroll are left alone, so
// a caller that needs the caret in view follows with ensure_visible().
void CXTPMultiLineEdit::wrap() {
    HDC dc = hwnd_ ? GetDC(hwnd_) : nullptr;
    HGDIOBJ old = dc ? SelectObject(dc, font()) : nullptr;
    if (dc) {
        SIZE sz{0, 0};
        GetTextExtentPoint32W(dc, u"Ay", 2, &sz);
        line_height_ = std::max<int>(1, sz.cy);
    }
    lines_ = wrap_lines(dc, text_, wrap_width());
    if (dc) {
        SelectObject(dc, old);
        ReleaseDC(hwnd_, dc);
    }
}

size_t CXTPMultiLineEdit::LineOf(size_t pos) const {
    auto it = std::upper_bound(lines_.begin(), lines_.end(), pos,
                               [](size_t p, const Line& l) { return p < l.start; });
    return it == lines_.begin() ? 0 : static_cast<size_t>(it - lines_.begin()) - 1;
}

int CXTPMultiLineEdit::text_width(size_t from, size_t to) const {
    if (to <= from || !hwnd_) return 0;
    HDC dc = GetDC(hwnd_);
    if (!dc) return 0;
    int w = xtp_draw::text_size(dc, text_.substr(from, to - from), font(), true).cx;
    ReleaseDC(hwnd_, dc);
    return w;
}

POINT CXTPMultiLineEdit::PositionToPoint(size_t pos) const {
    pos = std::min(pos, text_.size());
    const size_t i = LineOf(pos);
    const Line& l = lines_[i];
    return POINT{kMargin + text_width(l.start, std::min(pos, l.end)),
                 kTop + static_cast<int>(i) * line_height_ - scroll_};
}

size_t CXTPMultiLineEdit::PointToPosition(POINT p) const {
    // Points above the text end up on the first line and points below it on the last.
    int row = (p.y - kTop + scroll_) / std::max(1, line_height_);
    if (p.y - kTop + scroll_ < 0) row = 0;
    const size_t i = std::min<size_t>(static_cast<size_t>(std::max(0, row)), lines_.size() - 1);
    const Line& l = lines_[i];
    // A wrapped line's last place is before its break, which belongs to
    // the next line.
    size_t last = l.end;
    if (i + 1 < lines_.size() && lines_[i + 1].start == l.end && last > l.start) last = prev_pos(last);
    if (last <= l.start || !hwnd_) return l.start;
    HDC dc = GetDC(hwnd_);
    if (!dc) return l.start;
    HGDIOBJ old = SelectObject(dc, font());
    std::vector<INT> dx(last - l.start);
    SIZE sz;
    GetTextExtentExPointW(dc, text_.data() + l.start, static_cast<int>(dx.size()), 0, nullptr,
                          dx.data(), &sz);
    SelectObject(dc, old);
    ReleaseDC(hwnd_, dc);
    const int tx = p.x - kMargin;
    size_t best = l.start;
    int prev = 0;
    for (size_t k = 0; k < dx.size(); ++k) {
        // Beyond the middle of a unit the place after it is nearer. With running widths 8 and 16,
        // tx = 5 passes 4 but not 12, which gives the place after the first unit.
        if (tx >= (prev + dx[k]) / 2) best = l.start + k + 1;
        prev = dx[k];
    }
    if (best < text_.size() && toolkit_edit::is_low_surrogate(text_[best])) ++best;
    return std::min(best, last);
}

int CXTPMultiLineEdit::visible_lines() const {
    RECT c{0, 0, 0, 0};
    if (hwnd_) GetClientRect(hwnd_, &c);
    return std::max(1, static_cast<int>((c.bottom - kTop) / std::max(1, line_height_)));
}

// Scrolls no further than the caret's line needs. With lines of 16 and h = 48, a caret on the
// fifth line has top = 64, so scroll_ becomes 64 + 16 - 48 = 32. The clamp takes back scroll left
// over after the text got shorter.
void CXTPMultiLineEdit::ensure_visible() {
    if (!hwnd_) return;
    RECT c;
    GetClientRect(hwnd_, &c);
    const int h = std::max<int>(line_height_, c.bottom - 2 * kTop);
    const int top = static_cast<int>(LineOf(caret_)) * line_height_;
    if (top < scroll_) scroll_ = top;
    if (top + line_height_ > scroll_ + h) scroll_ = top + line_height_ - h;
    const int most = std::max(0, static_cast<int>(lines_.size()) * line_height_ - h);
    scroll_ = std::clamp(scroll_, 0, most);
}

// Setting the timer again under the same id restarts its period, so the caret stays lit while it
// is being moved. Without the focus no timer is started.
void CXTPMultiLineEdit::restart_blink() {
    caret_on_ = true;
    if (hwnd_ && has_focus_) SetTimer(hwnd_, kCaretTimer, kBlinkMs, nullptr);
}

size_t CXTPMultiLineEdit::prev_pos(size_t p) const {
    return toolkit_edit::prev_pos(text_, p);
}

size_t CXTPMultiLineEdit::next_pos(size_t p) const {
    return toolkit_edit::next_pos(text_, p);
}

size_t CXTPMultiLineEdit::word_left(size_t p) const {
    return toolkit_edit::word_left(text_, p);
}

size_t CXTPMultiLineEdit::word_right(size_t p) const {
    return toolkit_edit::word_right(text_, p);
}

// ---- editing ------------------------------------------------------------------

void CXTPMultiLineEdit::move_caret(size_t pos, bool extend, bool keep_x) {
    caret_ = std::min(pos, text_.size());
    if (!extend) anchor_ = caret_;
    // A goal_x_ of -1 means that no column is remembered; vertical moves pass keep_x to hold on to
    // theirs.
    if (!keep_x) goal_x_ = -1;
    ensure_visible();
    restart_blink();
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

// The order matters: lines_ must fit the new text before the caret's line is looked up, and
// on_change comes last so that the callback sees the field in its final state.
void CXTPMultiLineEdit::changed() {
    goal_x_ = -1;
    wrap();
    ensure_visible();
    restart_blink();
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
    if (on_change) on_change();
}

// Replaces the selection, or inserts at the caret when it is empty. The room is the limit less the
// text that stays: with a limit of 10 and 3 of 8 units selected, 5 stay and up to 5 come in.
// Nothing to add and nothing selected is no change, so on_change is not called.
void CXTPMultiLineEdit::ReplaceSel(const std::u16string& s) {
    const size_t a = GetSelStart(), b = GetSelEnd();
    std::u16string add = normalised(s);
    cut_to(add, limit_ - std::min(limit_, text_.size() - (b - a)));
    if (add.empty() && a == b) return;
    text_.replace(a, b - a, add);
    anchor_ = caret_ = a + add.size();
    changed();
}

void CXTPMultiLineEdit::Copy() const {
    if (GetSelStart() == GetSelEnd()) return;
    std::u16string s;
    for (char16_t c : text_.substr(GetSelStart(), GetSelEnd() - GetSelStart())) {
        // The stored "\n" becomes "\r\n", the line break of clipboard text on Windows.
        if (c == u'\n') s.push_back(u'\r');
        s.push_back(c);
    }
    if (!OpenClipboard(hwnd_)) return;
    EmptyClipboard();
    const size_t bytes = (s.size() + 1) * sizeof(char16_t);
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (mem) {
        if (void* p = GlobalLock(mem)) {
            std::memcpy(p, s.c_str(), bytes);
            GlobalUnlock(mem);
            // Once the clipboard has accepted the memory the system owns it, so it must not be
            // freed here.
            SetClipboardData(CF_UNICODETEXT, mem);
        } else {
            GlobalFree(mem);
        }
    }
    CloseClipboard();
}

void CXTPMultiLineEdit::Cut() {
    if (GetSelStart() == GetSelEnd()) return;
    Copy();
    ReplaceSel(u"");
}

void CXTPMultiLineEdit::Paste() {
    if (!OpenClipboard(hwnd_)) return;
    std::u16string s;
    if (HANDLE mem = GetClipboardData(CF_UNICODETEXT)) {
        // Only as much as can be taken is read (line breaks may be two
        // units each).
        const size_t n = std::min(GlobalSize(mem) / sizeof(char16_t), 2 * limit_ + 2);
        if (const auto* p = static_cast<const char16_t*>(GlobalLock(mem))) {
            for (size_t i = 0; i < n && p[i]; ++i) s.push_back(p[i]);
            GlobalUnlock(mem);
        }
    }
    // Closed before the text goes in, because ReplaceSel runs the on_change callback, which should
    // not find the clipboard held open.
    CloseClipboard();
    if (!s.empty()) ReplaceSel(s);
}

void CXTPMultiLineEdit::on_keydown(UINT vk) {
    const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    const Line& here = lines_[LineOf(caret_)];
    // On a soft-wrapped line l.end already counts as the next line, so End stops one character
    // earlier; otherwise the caret would appear at the start of the line below.
    auto line_last = [&](size_t i) {
        const Line& l = lines_[i];
        size_t last = l.end;
        if (i + 1 < lines_.size() && lines_[i + 1].start == l.end && last > l.start)
            last = prev_pos(last);
        return last;
    };
    // Moves by rows by way of pixels: it aims at goal_x_, one pixel below the top of the target
    // row, and lets PointToPosition find the nearest place. The column is taken at the first such
    // move and kept, so crossing a short line does not lose it. Beyond the first or last row the
    // caret goes to the start or end of the text.
    auto vertical = [&](int rows) {
        const POINT at = PositionToPoint(caret_);
        if (goal_x_ < 0) goal_x_ = at.x;
        const int row = static_cast<int>(LineOf(caret_)) + rows;
        const int last = static_cast<int>(lines_.size()) - 1;
        size_t pos;
        if (row < 0)
            pos = 0;
        else if (row > last)
            pos = text_.size();
        else
            pos = PointToPosition(POINT{goal_x_, kTop + row * line_height_ - scroll_ + 1});
        move_caret(pos, shift, true);
    };
    switch (vk) {
        case VK_LEFT:
            // Without Shift an arrow drops the selection and puts the caret at its edge, with no
            // further step.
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
        case VK_UP:
            vertical(-1);
            return;
        case VK_DOWN:
            vertical(1);
            return;
        case VK_PRIOR:
            vertical(-visible_lines());
            return;
        case VK_NEXT:
            vertical(visible_lines());
            return;
        case VK_HOME:
            move_caret(ctrl ? 0 : here.start, shift);
            return;
        case VK_END:
            move_caret(ctrl ? text_.size() : line_last(LineOf(caret_)), shift);
            return;
        case VK_DELETE:
            if (shift) return Cut();
            // The anchor stays behind, so moving the caret alone selects the range to delete. At
            // the end of the text nothing gets selected and ReplaceSel returns without a change.
            if (GetSelStart() == GetSelEnd()) caret_ = ctrl ? word_right(caret_) : next_pos(caret_);
            ReplaceSel(u"");
            return;
        case VK_BACK:
            if (GetSelStart() == GetSelEnd()) caret_ = ctrl ? word_left(caret_) : prev_pos(caret_);
            ReplaceSel(u"");
            return;
        case VK_RETURN:
            ReplaceSel(u"\n");
            return;
        case VK_INSERT:
            if (ctrl)
                Copy();
            else if (shift)
                Paste();
            return;
        default:
            break;
    }
    if (ctrl) {
        switch (vk) {
            case 'A': SelectAll(); return;
            case 'C': Copy(); return;
            case 'X': Cut(); return;
            case 'V': Paste(); return;
            default: break;
        }
    }
    // Gets the keys not used above, such as Tab or Escape, and plain letters too, whose text comes
    // in through WM_CHAR.
    if (on_key) on_key(vk);
}

void CXTPMultiLineEdit::on_char(char16_t c) {
    // Enter starts its line on the key itself (whether or not the key
    // brings "\r" as its text).
    if (c < 0x20 || c == 0x7F) return;
    // Ctrl alone marks a shortcut. Ctrl with Alt is let through, because AltGr reports both and
    // types characters on many layouts.
    if (GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0) return;
    ReplaceSel(std::u16string(1, c));
}

// ---- painting -----------------------------------------------------------------

void CXTPMultiLineEdit::paint(HDC dc) {
    RECT r;
    GetClientRect(hwnd_, &r);
    const COLORREF face = RGB(255, 255, 255), ink = RGB(0, 0, 0), sel_face = RGB(51, 153, 255),
                   sel_ink = RGB(255, 255, 255);
    xtp_draw::fill(dc, r, face);
    xtp_draw::frame(dc, r, RGB(0x8C, 0xA8, 0x78));
    HFONT f = font();
    if (IsPromptShown()) {
        // The prompt, wrapped like the text, in grey.
        HGDIOBJ old = SelectObject(dc, f);
        std::vector<Line> lines = wrap_lines(dc, prompt_, wrap_width());
        SelectObject(dc, old);
        for (size_t i = 0; i < lines.size(); ++i) {
            const int y = kTop + static_cast<int>(i) * line_height_;
            RECT tr{kMargin, y, r.right - kMargin, y + line_height_};
            xtp_draw::text(dc, prompt_.substr(lines[i].start, lines[i].end - lines[i].start), tr,
                           DT_NOPREFIX | DT_SINGLELINE, f, RGB(128, 128, 128));
        }
        return;
    }
    // Keeps half-scrolled lines from painting over the one pixel frame.
    IntersectClipRect(dc, 1, 1, r.right - 1, r.bottom - 1);
    const size_t a = GetSelStart(), b = GetSelEnd();
    for (size_t i = 0; i < lines_.size(); ++i) {
        const int y = kTop + static_cast<int>(i) * line_height_ - scroll_;
        if (y + line_height_ < 0) continue;
        if (y > r.bottom) break;
        const Line& l = lines_[i];
        const std::u16string line = text_.substr(l.start, l.end - l.start);
        RECT tr{kMargin, y, r.right + 10000, y + line_height_};
        xtp_draw::text(dc, line, tr, DT_NOPREFIX | DT_SINGLELINE | DT_NOCLIP, f, ink);
        // The part of the selection on this line, none when sa >= sb. Selected 2 to 9, a line from
        // 4 to 8 is covered whole. It is painted over the line just drawn, at places measured from
        // the line's start.
        const size_t sa = std::max(a, l.start), sb = std::min(b, l.end);
        if (has_focus_ && sa < sb) {
            const int x1 = kMargin + text_width(l.start, sa), x2 = kMargin + text_width(l.start, sb);
            xtp_draw::fill(dc, RECT{x1, y, x2, y + line_height_}, sel_face);
            RECT st{x1, y, r.right + 10000, y + line_height_};
            xtp_draw::text(dc, text_.substr(sa, sb - sa), st, DT_NOPREFIX | DT_SINGLELINE | DT_NOCLIP,
                           f, sel_ink);
        }
    }
    if (caret_on_ && has_focus_) {
        const POINT p = PositionToPoint(caret_);
        xtp_draw::fill(dc, RECT{p.x, p.y, p.x + 1, p.y + line_height_}, ink);
    }
}

LRESULT CXTPMultiLineEdit::handle(UINT m, WPARAM w, LPARAM l) {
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
            // paint() fills the whole client area itself, so erasing before it would just add
            // flicker.
            return 1;
        case WM_SIZE:
            wrap();
            ensure_visible();
            InvalidateRect(h, nullptr, FALSE);
            return 0;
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
            // The whole field again, so that the prompt comes back.
            InvalidateRect(h, nullptr, TRUE);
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
            return 0x0085;  // arrows, characters and every key (Enter too)
        case WM_LBUTTONDOWN: {
            if (GetFocus() != h) SetFocus(h);
            move_caret(PointToPosition(POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)}), (w & MK_SHIFT) != 0);
            dragging_ = true;
            // With the capture, mouse moves outside the window still arrive, so a drag can go on
            // beyond the edges.
            SetCapture(h);
            return 0;
        }
        case WM_LBUTTONDBLCLK: {
            const size_t p = PointToPosition(POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
            // Grows both ways over word characters: in "one two" a hit at 5 selects 4 to 7. With
            // none on either side a equals b and the selection is empty.
            size_t a = p, b = p;
            while (a > 0 && toolkit_edit::is_word_char(text_[a - 1])) --a;
            while (b < text_.size() && toolkit_edit::is_word_char(text_[b])) ++b;
            SetSel(a, b);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (dragging_) move_caret(PointToPosition(POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)}), true);
            return 0;
        case WM_LBUTTONUP:
            if (dragging_) {
                dragging_ = false;
                ReleaseCapture();
            }
            return 0;
        // The mouse now belongs to another window and the button's release may not arrive here, so
        // the drag ends.
        case WM_CAPTURECHANGED:
            dragging_ = false;
            return 0;
        case WM_MOUSEWHEEL: {
            // One notch is 120 and moves 3 lines; a positive delta scrolls towards the start. The
            // caret is not followed, so it may leave the view.
            const int steps = GET_WHEEL_DELTA_WPARAM(w) * kWheelLines / 120;
            RECT c;
            GetClientRect(h, &c);
            const int most = std::max(0, static_cast<int>(lines_.size()) * line_height_ -
                                             static_cast<int>(c.bottom - 2 * kTop));
            scroll_ = std::clamp(scroll_ - steps * line_height_, 0, most);
            InvalidateRect(h, nullptr, FALSE);
            return 0;
        }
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
            // w counts the terminator as well: with w = 5 up to 4 units are copied, then the zero,
            // and the result leaves the zero out.
            const size_t n = std::min<size_t>(w - 1, text_.size());
            std::copy_n(text_.data(), n, reinterpret_cast<char16_t*>(l));
            reinterpret_cast<char16_t*>(l)[n] = 0;
            return static_cast<LRESULT>(n);
        }
        case WM_NCDESTROY:
            // Reached when the window goes without Destroy(), for example along with its parent.
            // Destroy() then finds nothing to do, and Create() can make a new window.
            hwnd_ = nullptr;
            break;
        default:
            break;
    }
    return DefWindowProcW(h, m, w, l);
}
