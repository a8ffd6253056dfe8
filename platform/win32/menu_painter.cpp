// The plain look of menus: a light face with a thin frame, the highlight in
// the system's highlight colour, grey text for disabled items, a tick for
// checked ones and a small arrow for sub-menus.
#include <mutex>

#include "platform/win32/menu.h"
#include "platform/win32/paint.h"

namespace win32_menu {
namespace {

// The two fonts are created once and only read afterwards. Every other pen or brush is either made
// and deleted within one call or borrowed from the system, and the system's own brushes are not
// deleted here.
class plain_painter final : public menu_painter {
public:
    plain_painter() {
        // A negative height asks for the character height without the internal leading, here 12
        // units.
        normal_ =
            CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Segoe UI");
        bold_ =
            CreateFontW(-12, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Segoe UI");
    }
    ~plain_painter() override {
        DeleteObject(normal_);
        DeleteObject(bold_);
    }

    metrics layout_metrics() override { return metrics{}; }

    // Access marks are stripped before measuring just as draw_item strips them before drawing, so
    // the width matches the text shown. The height is the font's height plus 8, but at least 22: a
    // tmHeight of 16 gives 24, one of 12 gives 22.
    item_size measure_item(HDC dc, const item_view& item) override {
        item_size s;
        if (item.flags & MF_SEPARATOR) {
            s.height = 9;
            return s;
        }
        HGDIOBJ old = SelectObject(dc, font_of(item));
        std::u16string caption = strip_access_marks(item.caption);
        SIZE c{0, 0}, k{0, 0};
        GetTextExtentPoint32W(dc, caption.data(), static_cast<int>(caption.size()), &c);
        GetTextExtentPoint32W(dc, item.shortcut.data(), static_cast<int>(item.shortcut.size()), &k);
        TEXTMETRICW tm;
        GetTextMetricsW(dc, &tm);
        // The caller's DC gets its own font back, so it does not go on holding one of the
        // painter's.
        SelectObject(dc, old);
        s.caption = c.cx;
        s.shortcut = k.cx;
        s.height = std::max<int>(22, tm.tmHeight + 8);
        return s;
    }

    void draw_frame(HDC dc, const RECT& client) override {
        FillRect(dc, &client, GetSysColorBrush(COLOR_MENU));
        FrameRect(dc, &client, GetSysColorBrush(COLOR_BTNSHADOW));
    }

    void draw_item(HDC dc, const item_view& item, const RECT& rect, int shortcut_x) override {
        metrics m = layout_metrics();
        if (item.flags & MF_SEPARATOR) {
            // The one-pixel line sits in the middle of the item: for top 25 and bottom 34, y is 29
            // and the line covers 29 to 30.
            int y = (rect.top + rect.bottom) / 2;
            RECT line{rect.left + m.check_column - 2, y, rect.right - 2, y + 1};
            FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
            return;
        }
        // Grey wins over the highlight colour, so a disabled item under the highlight still shows
        // grey text on the highlighted background.
        bool grayed = (item.flags & (MF_GRAYED | MF_DISABLED)) != 0;
        COLORREF text = grayed             ? GetSysColor(COLOR_GRAYTEXT)
                        : item.highlighted ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                           : GetSysColor(COLOR_MENUTEXT);
        // The fill covers the whole item, so it has to come before the tick and the text.
        if (item.highlighted) FillRect(dc, &rect, GetSysColorBrush(COLOR_HIGHLIGHT));
        if (item.flags & MF_CHECKED) draw_tick(dc, rect, m.check_column, text);
        HGDIOBJ old = SelectObject(dc, font_of(item));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, text);
        int access = -1;
        std::u16string caption = strip_access_marks(item.caption, &access);
        RECT c{rect.left + m.check_column, rect.top, rect.right, rect.bottom};
        // DT_NOPREFIX because the access marks are already gone: an ampersand still in the caption
        // is meant to be seen.
        DrawTextW(dc, caption.data(), static_cast<int>(caption.size()), &c,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP);
        // underline measures with the font selected in the DC, so it has to run before the old
        // font is put back.
        if (access >= 0) underline(dc, caption, access, c, text);
        if (!item.shortcut.empty()) {
            RECT k{shortcut_x, rect.top, rect.right, rect.bottom};
            DrawTextW(dc, item.shortcut.data(), static_cast<int>(item.shortcut.size()), &k,
                      DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP);
        }
        SelectObject(dc, old);
        if (item.flags & MF_POPUP) draw_arrow(dc, rect, text);
    }

private:
    HFONT font_of(const item_view& item) const {
        return (item.flags & MF_DEFAULT) ? bold_ : normal_;
    }

    static void draw_tick(HDC dc, const RECT& rect, int column, COLORREF color) {
        int cx = rect.left + column / 2, cy = (rect.top + rect.bottom) / 2;
        HPEN pen = CreatePen(PS_SOLID, 2, color);
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, cx - 4, cy, nullptr);
        LineTo(dc, cx - 1, cy + 3);
        LineTo(dc, cx + 5, cy - 4);
        // GDI does not delete an object that is still selected, so the old pen goes back first.
        SelectObject(dc, old);
        DeleteObject(pen);
    }

    static void draw_arrow(HDC dc, const RECT& rect, COLORREF color) {
        int x = rect.right - 12, cy = (rect.top + rect.bottom) / 2;
        POINT tri[3] = {{x, cy - 4}, {x + 4, cy}, {x, cy + 4}};
        HBRUSH brush = CreateSolidBrush(color);
        HGDIOBJ old_brush = SelectObject(dc, brush);
        // Without a pen the triangle is fill only, and no outline widens it.
        HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
        Polygon(dc, tri, 3);
        SelectObject(dc, old_pen);
        SelectObject(dc, old_brush);
        DeleteObject(brush);
    }

    // A line under the access key: the caption is drawn vertically centred.
    static void underline(HDC dc, const std::u16string& caption, int access, const RECT& r,
                          COLORREF color) {
        SIZE before{0, 0}, key{0, 0};
        GetTextExtentPoint32W(dc, caption.data(), access, &before);
        GetTextExtentPoint32W(dc, caption.data() + access, 1, &key);
        TEXTMETRICW tm;
        GetTextMetricsW(dc, &tm);
        // Repeats the centring done by DT_VCENTER to find the baseline. For an item from 0 to 22,
        // a tmHeight of 16 and an ascent of 13, top is 3 and the line covers 17 to 18.
        int top = r.top + (r.bottom - r.top - tm.tmHeight) / 2;
        RECT line{r.left + before.cx, top + tm.tmAscent + 1, r.left + before.cx + key.cx,
                  top + tm.tmAscent + 2};
        HBRUSH brush = CreateSolidBrush(color);
        FillRect(dc, &line, brush);
        DeleteObject(brush);
    }

    HFONT normal_ = nullptr;
    HFONT bold_ = nullptr;
};

std::mutex painter_mutex;
// Allocated once and not deleted, so it stays usable while static objects are destroyed. The
// reference may only be used with painter_mutex held; the per-thread slot below needs no lock.
std::shared_ptr<menu_painter>& installed() {
    static auto* p = new std::shared_ptr<menu_painter>;
    return *p;
}
std::shared_ptr<menu_painter>& thread_installed() {
    thread_local std::shared_ptr<menu_painter> p;
    return p;
}

}  // namespace

std::shared_ptr<menu_painter> plain_menu_painter() {
    static auto* plain = new std::shared_ptr<menu_painter>(std::make_shared<plain_painter>());
    return *plain;
}

// A null painter brings back the plain one, as current_menu_painter tests for it.
void set_menu_painter(std::shared_ptr<menu_painter> painter) {
    std::lock_guard lock(painter_mutex);
    installed() = std::move(painter);
}

void set_thread_menu_painter(std::shared_ptr<menu_painter> painter) {
    thread_installed() = std::move(painter);
}

// The thread's painter comes first, then the one for the process, then the plain one. The result
// is a shared_ptr of its own, so a caller keeps its painter alive even if another is installed
// meanwhile.
std::shared_ptr<menu_painter> current_menu_painter() {
    if (thread_installed()) return thread_installed();
    std::lock_guard lock(painter_mutex);
    return installed() ? installed() : plain_menu_painter();
}

}  // namespace win32_menu
