/*
 * Gives Win32 popup menus the look of a command bar theme, handing most of the drawing to a
 * private paint manager loaded with the theme's colours and fonts. Measuring and drawing share the
 * same constants, font choice and stripped captions, so the widths reported by measure_item match
 * what draw_item puts on the screen. The item rectangles and the shortcut column come from the
 * caller, and the painter keeps no state of its own from one item to the next.
 */
#include "platform/toolkit/menu_theme.h"

#include <algorithm>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/toolkit/paint_manager.h"

namespace {

// What a popup bar of the toolkit measures: rows of small buttons, icons of
// 16 pixels in a gutter of 24, captions from 32 pixels on.
constexpr int kRowHeight = 22;
constexpr int kSeparatorHeight = 6;
constexpr int kGutter = 16 + 8;
// layout_metrics passes this number on as the check column, so a change here moves the reported
// layout and the drawn captions together.
constexpr int kCaptionLeft = 16 + 16;

class themed_menu_painter final : public win32_menu::menu_painter {
public:
    explicit themed_menu_painter(const CXTPPaintManager& theme) {
        // Copied colour by colour, so later changes to the theme do not reach this painter; a new
        // one has to be made for them.
        for (int i = 0; i < XTPColor::XPCOLOR_COUNT; ++i)
            pm_.SetXtremeColor(i, theme.GetXtremeColor(i));
        pm_.SetFontFace(theme.GetFontFace(), theme.GetFontHeight());
    }

    win32_menu::metrics layout_metrics() override {
        win32_menu::metrics m;
        m.border = 2;
        m.check_column = kCaptionLeft;
        return m;
    }

    win32_menu::item_size measure_item(HDC dc, const win32_menu::item_view& item) override {
        win32_menu::item_size s;
        if (item.flags & MF_SEPARATOR) {
            // The two widths keep their defaults, as a separator has no text to measure.
            s.height = kSeparatorHeight;
            return s;
        }
        HGDIOBJ old = SelectObject(dc, font_of(item));
        std::u16string caption = win32_menu::strip_access_marks(item.caption);
        SIZE c{0, 0}, k{0, 0};
        GetTextExtentPoint32W(dc, caption.data(), static_cast<int>(caption.size()), &c);
        GetTextExtentPoint32W(dc, item.shortcut.data(), static_cast<int>(item.shortcut.size()), &k);
        TEXTMETRICW tm;
        GetTextMetricsW(dc, &tm);
        SelectObject(dc, old);
        s.caption = c.cx;
        s.shortcut = k.cx;
        // Leaves 6 pixels beyond the font height: a font of 13 gives 19, so the row stays at 22,
        // while one of 20 gives 26.
        s.height = std::max<int>(kRowHeight, tm.tmHeight + 6);
        return s;
    }

    void draw_frame(HDC dc, const RECT& client) override {
        pm_.FillPopupBar(dc, client, kGutter);
    }

    void draw_item(HDC dc, const win32_menu::item_view& item, const RECT& rect,
                   int shortcut_x) override {
        if (item.flags & MF_SEPARATOR) {
            // The line starts at 32 - 4 = 28, just clear of the 24 pixel gutter.
            pm_.DrawCommandBarSeparator(
                dc, RECT{rect.left + kCaptionLeft - 4, rect.top, rect.right, rect.bottom}, false);
            return;
        }
        const bool enabled = !(item.flags & (MF_GRAYED | MF_DISABLED));
        const int state =
            (enabled ? xtpStateEnabled : 0) | (item.highlighted ? xtpStateHighlighted : 0);
        pm_.DrawMenuItemBackground(dc, rect, state);
        if (item.flags & MF_CHECKED)
            pm_.DrawCheckMark(dc, RECT{rect.left + 2, rect.top, rect.left + 22, rect.bottom},
                              enabled);
        const COLORREF text = pm_.GetControlTextColor(state);
        HGDIOBJ old = SelectObject(dc, font_of(item));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, text);
        std::u16string caption = win32_menu::strip_access_marks(item.caption);
        RECT c{rect.left + kCaptionLeft, rect.top, rect.right, rect.bottom};
        // The access marks are already out of the caption, so an ampersand still in it is plain
        // text; DT_NOPREFIX keeps DrawTextW from reading it as a mark.
        DrawTextW(dc, caption.data(), static_cast<int>(caption.size()), &c,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP);
        if (!item.shortcut.empty()) {
            RECT k{shortcut_x, rect.top, rect.right, rect.bottom};
            DrawTextW(dc, item.shortcut.data(), static_cast<int>(item.shortcut.size()), &k,
                      DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP);
        }
        SelectObject(dc, old);
        if (item.flags & MF_POPUP) draw_arrow(dc, rect, text);
    }

private:
    HFONT font_of(const win32_menu::item_view& item) const {
        return (item.flags & MF_DEFAULT) ? pm_.GetRegularBoldFont() : pm_.GetRegularFont();
    }

    static void draw_arrow(HDC dc, const RECT& rect, COLORREF color) {
        int x = rect.right - 12, cy = (rect.top + rect.bottom) / 2;
        // For a row with right 200, top 0 and bottom 22 the corners are (188, 7), (192, 11) and
        // (188, 15), pointing right.
        POINT tri[3] = {{x, cy - 4}, {x + 4, cy}, {x, cy + 4}};
        HBRUSH brush = CreateSolidBrush(color);
        HGDIOBJ old_brush = SelectObject(dc, brush);
        HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
        Polygon(dc, tri, 3);
        // Both old objects go back first, because a brush must not be deleted while it is selected
        // into a DC.
        SelectObject(dc, old_pen);
        SelectObject(dc, old_brush);
        DeleteObject(brush);
    }

    CXTPPaintManager pm_;
};

}  // namespace

std::shared_ptr<win32_menu::menu_painter> CreateThemedMenuPainter(const CXTPPaintManager& theme) {
    return std::make_shared<themed_menu_painter>(theme);
}
