/*
 * Draws the toolkit's plain shapes and single-colour text on a DC. All shapes come down to fill():
 * lines are one-pixel rectangles, and frames, arrows and gradients are built from lines or bands,
 * so an empty rectangle draws nothing anywhere. The text helpers select the given font, or keep
 * the DC's own when it is null, and restore it afterwards. text_size() is the common measure:
 * ellipsis() calls it repeatedly to find where to cut.
 */
#include "platform/toolkit/draw.h"

#include <algorithm>

namespace xtp_draw {

void fill(HDC dc, const RECT& r, COLORREF c) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

// Mixes each channel by weight p, held to 0..100; the added 50 rounds to the nearest value.
// Channels 0 and 255 at 50 give (12750 + 50) / 100 = 128.
COLORREF blend(COLORREF a, COLORREF b, int p) {
    p = std::clamp(p, 0, 100);
    auto ch = [&](BYTE x, BYTE y) { return static_cast<BYTE>((x * (100 - p) + y * p + 50) / 100); };
    return RGB(ch(GetRValue(a), GetRValue(b)), ch(GetGValue(a), GetGValue(b)),
               ch(GetBValue(a), GetBValue(b)));
}

void gradient(HDC dc, const RECT& r, COLORREF top, COLORREF bottom) {
    int h = r.bottom - r.top;
    if (h <= 0 || r.right <= r.left) return;
    if (top == bottom) return fill(dc, r, top);
    // Bands of equal colour are filled at once.
    int start = 0;
    COLORREF current = top;
    for (int y = 1; y <= h; ++y) {
        // The percentage runs over h - 1, so the last row gets exactly the bottom colour: five
        // rows take 0, 25, 50, 75 and 100. At y == h there is no row left; current + 1 merely
        // differs from current, which forces the last band out.
        COLORREF c = y < h ? blend(top, bottom, h > 1 ? y * 100 / (h - 1) : 0) : current + 1;
        if (c != current) {
            fill(dc, RECT{r.left, r.top + start, r.right, r.top + y}, current);
            start = y;
            current = c;
        }
    }
}

// The larger x is exclusive, as in a RECT, and the ends may come in either order.
void hline(HDC dc, int x1, int x2, int y, COLORREF c) {
    fill(dc, RECT{std::min(x1, x2), y, std::max(x1, x2), y + 1}, c);
}

void vline(HDC dc, int x, int y1, int y2, COLORREF c) {
    fill(dc, RECT{x, std::min(y1, y2), x + 1, std::max(y1, y2)}, c);
}

void frame(HDC dc, const RECT& r, COLORREF c) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    hline(dc, r.left, r.right, r.top, c);
    hline(dc, r.left, r.right, r.bottom - 1, c);
    vline(dc, r.left, r.top, r.bottom, c);
    vline(dc, r.right - 1, r.top, r.bottom, c);
}

void rounded_frame(HDC dc, const RECT& r, COLORREF c) {
    // Below three pixels a side would consist of corners only and vanish, so the full frame is
    // drawn.
    if (r.right - r.left < 3 || r.bottom - r.top < 3) return frame(dc, r, c);
    hline(dc, r.left + 1, r.right - 1, r.top, c);
    hline(dc, r.left + 1, r.right - 1, r.bottom - 1, c);
    vline(dc, r.left, r.top + 1, r.bottom - 1, c);
    vline(dc, r.right - 1, r.top + 1, r.bottom - 1, c);
}

// Three lines of 5, 3 and 1 pixels form the triangle. For dir 0 they span cx-3..cx+2, cx-2..cx+1
// and cx-1..cx, going down from cy-1. Any dir other than 0, 1 or 2 points left.
void arrow(HDC dc, const RECT& r, COLORREF c, int dir) {
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    for (int i = 0; i < 3; ++i) {
        switch (dir) {
            case 0:
                hline(dc, cx - 3 + i, cx + 2 - i, cy - 1 + i, c);
                break;
            case 2:
                hline(dc, cx - 3 + i, cx + 2 - i, cy + 1 - i, c);
                break;
            case 1:
                vline(dc, cx - 1 + i, cy - 3 + i, cy + 2 - i, c);
                break;
            default:
                vline(dc, cx + 1 - i, cy - 3 + i, cy + 2 - i, c);
                break;
        }
    }
}

void text(HDC dc, const std::u16string& s, RECT r, UINT format, HFONT font, COLORREF c) {
    if (s.empty()) return;
    HGDIOBJ old_font = font ? SelectObject(dc, font) : nullptr;
    COLORREF old_color = SetTextColor(dc, c);
    int old_mode = SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, s.data(), static_cast<int>(s.size()), &r, format);
    SetBkMode(dc, old_mode);
    SetTextColor(dc, old_color);
    if (font) SelectObject(dc, old_font);
}

SIZE text_size(HDC dc, const std::u16string& s, HFONT font, bool noprefix) {
    std::u16string t = noprefix ? s : strip_access_key(s);
    SIZE sz{0, 0};
    HGDIOBJ old_font = font ? SelectObject(dc, font) : nullptr;
    // An empty text still reports the font's line height, with width 0, so a layout keeps its row.
    if (t.empty()) {
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        sz.cy = tm.tmHeight;
    } else {
        GetTextExtentPoint32W(dc, t.data(), static_cast<int>(t.size()), &sz);
    }
    if (font) SelectObject(dc, old_font);
    return sz;
}

std::u16string ellipsis(HDC dc, const std::u16string& s, int width, HFONT font) {
    if (text_size(dc, s, font, true).cx <= width) return s;
    std::u16string dots = u"...";
    // Binary search for the longest prefix that fits with the dots.
    size_t lo = 0, hi = s.size();
    while (lo < hi) {
        // Rounding up makes lo advance when hi is lo + 1; rounding down would loop forever. The
        // prefix of length lo fits, except that 0 is never measured: if the dots alone are too
        // wide, they are returned anyway.
        size_t mid = (lo + hi + 1) / 2;
        if (text_size(dc, s.substr(0, mid) + dots, font, true).cx <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    // Never split a surrogate pair.
    if (lo > 0 && lo < s.size() && s[lo] >= 0xDC00 && s[lo] <= 0xDFFF) --lo;
    return s.substr(0, lo) + dots;
}

std::u16string strip_access_key(const std::u16string& s) {
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // A single mark is dropped, also at the end of the text: "A&&B&C" becomes "A&BC".
        if (s[i] == u'&') {
            if (i + 1 < s.size() && s[i + 1] == u'&') {
                out.push_back(u'&');
                ++i;
            }
            continue;
        }
        out.push_back(s[i]);
    }
    return out;
}

char16_t access_key(const std::u16string& s) {
    // Stops one short of the end, so a trailing '&' names no key. The first real mark wins: "A &&
    // &b" gives 'B'.
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] != u'&') continue;
        if (s[i + 1] == u'&') {
            ++i;
            continue;
        }
        char16_t c = s[i + 1];
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        if (c >= 0x0430 && c <= 0x044F) c = static_cast<char16_t>(c - 0x20);  // Cyrillic а..я
        if (c == 0x0451) c = 0x0401;                                          // ё
        return c;
    }
    return 0;
}

}  // namespace xtp_draw
