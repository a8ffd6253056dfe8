/*
 * Arranges and paints a callout as a small ribbon card. LayoutCallout works outward from the
 * content rectangle and stores the rectangles of the parts in the callout, its tab control and its
 * tabs. DrawCallout reads them back, so a layout has to come first, and both need the same theme
 * for their measures to agree. The tab headers also serve as memory: the next layout looks at
 * which of them were empty to decide which tabs keep their place.
 */
#include "mapview/callouts/info_card_painting.h"

#include <algorithm>
#include <vector>

#include "mapview/callouts/callout.h"
#include "platform/toolkit/image_manager.h"

namespace info_card {

namespace {

// Measures in the font selected into dc, so callers select the card's font first; empty text is 0
// wide.
int extent(HDC dc, const std::u16string& text) {
    SIZE s{0, 0};
    if (!text.empty()) GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &s);
    return s.cx;
}

}  // namespace

// The caption gets 10 pixels of padding and an icon 10 more, with the icon counted as at least 16
// wide: a 40-pixel caption gives 50, and 76 with a 12-pixel icon.
int FullTabWidth(HDC dc, const std::u16string& caption, int icon_width) {
    int w = extent(dc, caption) + 10;
    if (icon_width > 0) w += std::max(icon_width, 16) + 10;
    return w;
}

// An icon takes the place of the text, so one of up to 16 pixels gives 26 whatever the caption. An
// empty caption is measured as the dots alone.
int CompactTabWidth(HDC dc, const std::u16string& caption, int icon_width) {
    if (icon_width > 0) return std::max(icon_width, 16) + 10;
    std::u16string first = caption.empty() ? u"" : caption.substr(0, 1);
    return extent(dc, first + u"...") + 10;
}

void DrawEndEllipsis(HDC dc, const std::u16string& text, const RECT& rect) {
    const int room = rect.right - rect.left;
    if (room <= 0 || text.empty()) return;
    std::u16string shown = text;
    if (extent(dc, text) > room) {
        const int dots = extent(dc, u"...");
        std::vector<INT> dx(text.size());
        INT fit = 0;
        SIZE all;
        // The dots' width comes off the room before characters are counted: with 50 pixels of room
        // and 9 for the dots, fit is the number of leading characters that go into 41. In a room
        // narrower than the dots the limit is 0, and only the dots remain, clipped to the
        // rectangle by DrawTextW.
        GetTextExtentExPointW(dc, text.c_str(), static_cast<int>(text.size()),
                              std::max(0, room - dots), &fit, dx.data(), &all);
        shown = text.substr(0, static_cast<size_t>(std::max(0, fit))) + u"...";
    }
    RECT r = rect;
    // Without DT_NOPREFIX an & in a title would vanish and underline the next character, and the
    // width would no longer match the measured one.
    DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &r,
              DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
}

}  // namespace info_card

using namespace info_card;

namespace {

// The colour the theme's images leave out.
constexpr COLORREF kKey = RGB(255, 0, 255);

// One tab's working state during a layout. had_place tells whether the previous layout gave it a
// header; is_full marks a tab that already has its full width and takes no part in the sharing.
struct placed_tab {
    int id;
    std::shared_ptr<ICalloutHTMLTab> tab;
    int full = 0, compact = 0;
    bool had_place = false;
    bool placed = false;
    bool is_full = false;
    int left = 0, width = 0;
};

// 0 stands for no usable picture and makes the width functions go by the caption.
int icon_width(const ICalloutHTMLTab& tab) {
    std::shared_ptr<IVLRaster> icon = tab.GetTitleIcon();
    std::shared_ptr<VLImage> picture = icon ? icon->GetImage() : nullptr;
    return picture && !picture->empty() ? picture->width : 0;
}

// The band of tabs: places tabs from its start, keeps the right end of what
// is placed, and shares out what is left.
struct tab_band {
    // A reference, so placing and growing change the caller's list, which must not be resized
    // while the band is in use.
    std::vector<placed_tab>& tabs;
    int start, end;
    // The right end of the placed tabs, which lie side by side from start without gaps. share_out
    // widens tabs without moving it, so it is out of date afterwards.
    int cursor;

    // Inserted at the start: every placed tab moves right by the width.
    void insert_front(placed_tab& t, int width) {
        // This runs before t counts as placed, else t itself would be shifted off the start.
        for (placed_tab& o : tabs)
            if (o.placed) o.left += width;
        t.placed = true, t.left = start, t.width = width;
        cursor += width;
    }
    void append(placed_tab& t, int width) {
        t.placed = true, t.left = cursor, t.width = width;
        cursor += width;
    }
    // The leftover grows the tabs that are not at their full width, in tab
    // order, each by at most an equal share.
    void share_out() {
        // Widths are settled one tab at a time, so what a tab does not need passes to the later
        // ones. With 60 left over and two compact tabs lacking 10 and 80, the first is offered 30
        // and takes 10; the second is then offered the remaining 50 and takes it all.
        int leftover = end - cursor;
        int placed = 0, full = 0;
        for (const placed_tab& t : tabs) {
            if (!t.placed) continue;
            ++placed;
            if (t.is_full) ++full;
        }
        int grown = 0;
        for (size_t i = 0; i < tabs.size() && leftover > 0; ++i) {
            placed_tab& t = tabs[i];
            if (!t.placed || t.is_full) continue;
            // The tabs still waiting for a share, this one included.
            const int count = placed - full - grown;
            const int share = count > 0 ? leftover / count : leftover;
            const int need = t.full - t.width;
            int growth = need < share ? need : share;
            // A one-letter caption is wider in its compact form, with the dots, than in full. need
            // is then negative and the tab keeps its width.
            if (growth < 0) growth = 0;
            t.width += growth;
            leftover -= growth;
            ++grown;
            for (placed_tab& o : tabs)
                if (o.placed && &o != &t && o.left > t.left) o.left += growth;
        }
    }
};

// Places the active tab first, then others around it in compact form as far as they fit, and at
// last spreads the remaining room. A tab that finds no room ends with an empty header, which the
// drawing skips.
void layout_tabs(HDC dc, VLCallout& callout, const RECT& strip, const RECT& quick) {
    CalloutTabControl& control = callout.TabControl();
    const int active_id = control.GetActiveTabId();
    std::vector<placed_tab> tabs;
    for (const CalloutTabControl::entry& e : control.Entries()) {
        placed_tab t;
        t.id = e.id;
        t.tab = e.tab;
        RECT h = e.tab->GetHeaderRect();
        // Has to be read before the headers are cleared below, since they are the only trace of
        // the previous layout.
        t.had_place = !IsRectEmpty(&h);
        int icon = icon_width(*e.tab);
        t.full = FullTabWidth(dc, e.tab->GetTitle(), icon);
        t.compact = CompactTabWidth(dc, e.tab->GetTitle(), icon);
        tabs.push_back(t);
    }
    auto active_it = std::find_if(tabs.begin(), tabs.end(),
                                  [&](const placed_tab& t) { return t.id == active_id; });
    for (const CalloutTabControl::entry& e : control.Entries())
        e.tab->SetHeaderRect(RECT{0, 0, 0, 0});
    if (active_it == tabs.end()) return;
    const size_t active = static_cast<size_t>(active_it - tabs.begin());
    const bool fresh = !tabs[active].had_place;
    tab_band band{tabs, strip.left + 6, quick.left - 3, strip.left + 6};
    const int room = band.end - band.start;
    // The active tab's first limit. With strip.left 92 and quick.left 292 the band runs from 98 to
    // 289, and MulDiv rounds 60 percent of its 191 pixels to 115.
    const int most = MulDiv(room, 60, 100);
    placed_tab& a = tabs[active];
    if (a.full <= most) {
        band.append(a, a.full);
        a.is_full = true;
    } else {
        // Not marked as full, so share_out can still widen the tab beyond the limit when the
        // others leave room.
        band.append(a, std::max(most, 0));
    }
    // The active tab was not in the band before, so the row is built anew around it, to the right
    // first and then to the left. Each side stops at the first tab that does not fit, which leaves
    // no hidden tab between two shown ones.
    if (fresh) {
        for (size_t i = active + 1; i < tabs.size() && band.cursor < band.end; ++i) {
            if (band.end - band.cursor < tabs[i].compact) break;
            band.append(tabs[i], tabs[i].compact);
        }
        for (size_t i = active; i-- > 0;) {
            if (band.end - band.cursor < tabs[i].compact) break;
            band.insert_front(tabs[i], tabs[i].compact);
        }
    } else {
        auto fits = [&](const placed_tab& t) { return band.cursor + t.compact < band.end; };
        // Here the active tab was already shown, so the tabs shown with it get room before new
        // ones. One that does not fit is passed over, and a narrower one further out may still get
        // in. Going outward from the active tab keeps the list order, as each insertion lands in
        // front of the earlier ones.
        for (size_t i = active; i-- > 0;)
            if (tabs[i].had_place && fits(tabs[i])) band.insert_front(tabs[i], tabs[i].compact);
        for (size_t i = active + 1; i < tabs.size(); ++i)
            if (tabs[i].had_place && fits(tabs[i])) band.append(tabs[i], tabs[i].compact);
        // New tabs join only outside the range shown before. If tabs 2 to 4 had places, counted
        // from 0, then 5 and up are tried at the right end, and after them 1 and 0 at the left.
        size_t last_had = active, first_had = active;
        for (size_t i = 0; i < tabs.size(); ++i)
            if (tabs[i].had_place) {
                last_had = std::max(last_had, i);
                first_had = std::min(first_had, i);
            }
        for (size_t i = last_had + 1; i < tabs.size(); ++i)
            if (!tabs[i].placed && fits(tabs[i])) band.append(tabs[i], tabs[i].compact);
        for (size_t i = first_had; i-- > 0;)
            if (!tabs[i].placed && fits(tabs[i])) band.insert_front(tabs[i], tabs[i].compact);
    }
    band.share_out();
    for (const placed_tab& t : tabs)
        if (t.placed)
            t.tab->SetHeaderRect(RECT{t.left, strip.top + 2, t.left + t.width, strip.bottom});
}

HDC screen_dc() {
    // A memory DC is enough for measuring text without a window; the caller deletes it.
    return CreateCompatibleDC(nullptr);
}

// The RECT holds four border widths here, not a position.
RECT margins(int l, int t, int r, int b) {
    return RECT{l, t, r, b};
}

// LineTo leaves out its end point, so the line stops at y2 - 1.
void vline(HDC dc, int x, int y1, int y2) {
    MoveToEx(dc, x, y1, nullptr);
    LineTo(dc, x, y2);
}

// A picture centred in the box, blended by its own alpha over what is there.
void draw_raster(HDC dc, const std::shared_ptr<IVLRaster>& raster, const RECT& box) {
    std::shared_ptr<VLImage> pic = raster ? raster->GetImage() : nullptr;
    if (!pic || pic->empty()) return;
    CXTPImageManagerIcon icon(*pic);
    icon.Draw(dc, box.left + (box.right - box.left - icon.GetWidth()) / 2,
              box.top + (box.bottom - box.top - icon.GetHeight()) / 2);
}

class plain_theme : public InfoCardTheme {
public:
    HFONT RegularFont() override { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }
    int RegularFontHeight() override {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, RegularFont());
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        SelectObject(dc, old);
        DeleteDC(dc);
        return tm.tmHeight > 0 ? tm.tmHeight : 13;
    }
    SIZE ImageSize(const char* name) override {
        const std::string n = name;
        if (n == kGripper) return SIZE{10, 10};
        // Counts as four frames stacked, from which LayoutCallout takes a button height of 48 / 4
        // = 12.
        if (n == kQuickAccess) return SIZE{14, 48};
        // The title band's corners thus take no width, and its centre spans the whole band.
        return SIZE{0, 0};
    }
    bool DrawImage(HDC, const char*, int, int, const RECT&, const RECT&, COLORREF) override {
        // The answer false is what makes DrawCallout fill the title band, the content frame and
        // the active tab itself.
        return false;
    }
    // The colours of the program's green theme.
    COLORREF InfoCardColour(const char* key) override {
        const std::string k = key;
        if (k == "BorderActive") return RGB(102, 102, 102);
        if (k == "CaptionTextActiveTitle") return RGB(0, 100, 0);
        if (k == "RibbonFace") return RGB(228, 228, 228);
        if (k == "TabSelectedText") return RGB(51, 51, 51);
        // Also the answer for keys not listed, such as TabNormalText.
        return RGB(102, 102, 102);
    }
    void DrawButtonBackground(HDC dc, const RECT& r, int state) override {
        if (!(state & (VLCallout::kHot | VLCallout::kPressed | VLCallout::kChecked))) return;
        // Pressed takes precedence over hot and checked, which share a colour.
        HBRUSH b = CreateSolidBrush((state & VLCallout::kPressed) ? RGB(255, 200, 120)
                                                                  : RGB(255, 231, 162));
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
};

// What a missing image leaves: a plain fill.
void fill(HDC dc, const RECT& r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

}  // namespace

InfoCardTheme& PlainInfoCardTheme() {
    static plain_theme theme;
    return theme;
}

void LayoutCallout(InfoCardTheme& theme, VLCallout& callout) {
    const int cb = theme.RegularFontHeight() + 10;
    const SIZE g = theme.ImageSize(kGripper);
    const SIZE q = theme.ImageSize(kQuickAccess);
    const int qh = q.cy / 4;
    CalloutTabControl& control = callout.TabControl();
    const bool tabs = callout.GetTabCount() > 1;
    RECT content = control.GetContentRect();
    // While no content rectangle is set, the balloon serves instead. DrawCallout makes the same
    // choice, and the two must stay alike or the frame would not match the bounds.
    if (IsRectEmpty(&content)) content = callout.GetBalloon();
    // With cb at 23, a 10 x 10 gripper and content from 100, 100 to 300, 200, the card runs from
    // 91, 69 to 309, 218. Several tabs add a second band of cb and move the top up to 46.
    RECT outer{content.left - 9, content.top - (cb + 8) - (tabs ? cb : 0), content.right + 9,
               content.bottom + g.cy + 8};
    callout.SetBoundsRect(outer);
    callout.SetGripRect(
        RECT{outer.right - g.cx - 2, outer.bottom - g.cy - 2, outer.right, outer.bottom});
    for (int i = 0; i < callout.GetButtonCount(); ++i) {
        // Button 0 is the rightmost, and the buttons are 15 wide with 3 between them: at a right
        // edge of 309, button 0 spans 286 to 301 and button 1 spans 268 to 283.
        const int x = outer.right - 18 * i;
        callout.SetButtonRect(i, RECT{x - 23, outer.top + 4, x - 8, outer.top + 19});
    }
    // Clearing the headers also makes a later layout with several tabs start afresh, as no tab
    // then had a place.
    if (!tabs) {
        callout.SetMenuButtonRect(RECT{0, 0, 0, 0});
        control.SetStripRect(RECT{0, 0, 0, 0});
        for (const CalloutTabControl::entry& e : control.Entries())
            e.tab->SetHeaderRect(RECT{0, 0, 0, 0});
        return;
    }
    // Centred in the tab band by the height of one frame, then made 3 pixels taller at the bottom:
    // with cb at 23 and a frame of 12 it lies 5 to 20 below the band's top.
    const RECT quick{outer.right - q.cx - 3, outer.top + cb + (cb - qh) / 2, outer.right - 3,
                     outer.top + cb + (cb + qh) / 2 + 3};
    callout.SetMenuButtonRect(quick);
    const RECT strip{outer.left + 1, outer.top + cb, outer.right - 1, outer.top + 2 * cb};
    control.SetStripRect(strip);
    HDC dc = screen_dc();
    // The font has to be the one DrawCallout writes with, or captions would be cut in tabs meant
    // to show them in full.
    HGDIOBJ old = SelectObject(dc, theme.RegularFont());
    layout_tabs(dc, callout, strip, quick);
    SelectObject(dc, old);
    DeleteDC(dc);
}

void DrawCallout(InfoCardTheme& theme, HDC dc, VLCallout& callout) {
    const int cb = theme.RegularFontHeight() + 10;
    const SIZE g = theme.ImageSize(kGripper);
    const COLORREF face = theme.InfoCardColour("RibbonFace");
    const COLORREF border = theme.InfoCardColour("BorderActive");
    const RECT outer = callout.GetBoundsRect();
    CalloutTabControl& control = callout.TabControl();
    // The DC's state is put back before the active tab's content is drawn at the end, so the
    // content does not inherit the card's pen, font or text colour.
    const int saved = SaveDC(dc);
    HPEN border_pen = CreatePen(PS_SOLID, 1, border);
    HBRUSH face_brush = CreateSolidBrush(face);
    HGDIOBJ old_pen = SelectObject(dc, border_pen);
    HGDIOBJ old_brush = SelectObject(dc, face_brush);
    HGDIOBJ old_font = SelectObject(dc, theme.RegularFont());
    const int old_mode = SetBkMode(dc, TRANSPARENT);

    // 1. The tail.
    POINT tail[3];
    // Painted first, so that the card covers whatever part of the tail lies within it.
    if (callout.GetTailPoints(tail)) Polygon(dc, tail, 3);

    // 2. The title band and the title.
    const RECT band{outer.left, outer.top, outer.right, outer.top + cb};
    const SIZE tl = theme.ImageSize(kTopLeft), tr = theme.ImageSize(kTopRight);
    const RECT band_margins = margins(0, 5, 0, 3);
    theme.DrawImage(dc, kTopLeft, 0, 2, RECT{band.left, band.top, band.left + tl.cx, band.bottom},
                    band_margins, kKey);
    theme.DrawImage(dc, kTopRight, 0, 2,
                    RECT{band.right - tr.cx, band.top, band.right, band.bottom}, band_margins,
                    kKey);
    // Only the centre's result counts: without that image the fill covers the whole band, corners
    // included.
    if (!theme.DrawImage(dc, kTopCenter, 0, 2,
                         RECT{band.left + tl.cx, band.top, band.right - tr.cx, band.bottom},
                         band_margins, CLR_INVALID))
        fill(dc, band, RGB(214, 235, 204));
    // The title ends 3 pixels before the leftmost button, or before the band's edge without
    // buttons.
    int title_right = band.right - 3;
    for (int i = 0; i < callout.GetButtonCount(); ++i)
        title_right = std::min<int>(title_right, callout.GetButtonRect(i).left - 3);
    SetTextColor(dc, theme.InfoCardColour("CaptionTextActiveTitle"));
    DrawEndEllipsis(dc, callout.GetTitle(),
                    RECT{band.left + 10, band.top, title_right, band.bottom});

    // 3. The title-bar buttons.
    for (int i = 0; i < callout.GetButtonCount(); ++i) {
        const RECT r = callout.GetButtonRect(i);
        theme.DrawButtonBackground(dc, r, callout.GetButtonState(i));
        const SIZE s = callout.GetButtonSize();
        const RECT box{r.left + (r.right - r.left - s.cx) / 2,
                       r.top + (r.bottom - r.top - s.cy) / 2,
                       r.left + (r.right - r.left - s.cx) / 2 + s.cx,
                       r.top + (r.bottom - r.top - s.cy) / 2 + s.cy};
        draw_raster(dc, callout.GetButtonImage(i), box);
    }

    // 4. The tab band.
    const RECT strip = control.GetStripRect();
    if (!IsRectEmpty(&strip)) {
        FillRect(dc, &strip, face_brush);
        // The layout sets the strip 1 pixel inside the bounds, so these two lines fall on the
        // card's outermost columns.
        vline(dc, strip.left - 1, strip.top, strip.bottom);
        vline(dc, strip.right, strip.top, strip.bottom);
    }

    // 5. The quick-access (menu) button.
    if (callout.GetTabCount() > 1) {
        const int state = callout.GetMenuButtonState();
        const int frame = (state & VLCallout::kPressed) ? 2 : (state & VLCallout::kHot) ? 1 : 0;
        theme.DrawImage(dc, kQuickAccess, frame, 4, callout.GetMenuButtonRect(),
                        margins(2, 2, 2, 2), kKey);
    }

    // 6. The bottom strip and the gripper.
    const RECT bottom{outer.left + 1, outer.bottom - g.cy, outer.right - 1, outer.bottom - 1};
    FillRect(dc, &bottom, face_brush);
    vline(dc, bottom.left, bottom.top, bottom.bottom);
    MoveToEx(dc, bottom.left, bottom.bottom, nullptr);
    LineTo(dc, bottom.right, bottom.bottom);
    // Goes one pixel further than the strip to paint the corner, which the horizontal line leaves
    // out.
    vline(dc, bottom.right, bottom.top, bottom.bottom + 1);
    RECT grip = callout.GetGripRect();
    // The layout made the grip area 2 pixels larger than the image each way; without them the
    // image keeps its own size.
    grip.right -= 2, grip.bottom -= 2;
    theme.DrawImage(dc, kGripper, 0, 1, grip, margins(1, 1, 1, 1), kKey);

    // 7. The content's frame.
    RECT content = control.GetContentRect();
    if (IsRectEmpty(&content)) content = callout.GetBalloon();
    RECT groups = content;
    // The layout's side margin of 9 less 1 for the border, so the lines beside the frame continue
    // those of the tab band.
    InflateRect(&groups, 8, 8);
    if (!theme.DrawImage(dc, kGroups, 0, 1, groups, margins(8, 8, 8, 8), CLR_INVALID)) {
        fill(dc, groups, face);
        fill(dc, content, RGB(255, 255, 255));
    }
    vline(dc, groups.left - 1, groups.top, groups.bottom);
    vline(dc, groups.right, groups.top, groups.bottom);

    // 8. The tabs, then the active tab's content.
    if (callout.GetTabCount() > 1) {
        RECT clip;
        const int kind = GetClipBox(dc, &clip);
        // When the clip box cannot be had, the whole card counts as visible; an empty clip region
        // skips the tabs altogether.
        if (kind == ERROR) clip = outer;
        if (kind != NULLREGION) {
            const int active = control.GetActiveTabId(), hover = callout.GetHoverTabId();
            // The control holds a single enumeration position, so nothing inside this loop may
            // start another enumeration.
            for (int id = control.GetFirstTabId(); id; id = control.GetNextTabId(id)) {
                std::shared_ptr<ICalloutHTMLTab> tab = control.GetTab(id);
                RECT r = tab->GetHeaderRect();
                RECT meet;
                if (IsRectEmpty(&r) || !IntersectRect(&meet, &r, &clip)) continue;
                // The header ends where the content frame begins. The extra pixel lets the tab
                // cover the frame's top row, which is why the tabs are painted after the frame.
                r.bottom += 1;
                // Of the image's six frames, 0 is a tab at rest, 1 a hovered one, 3 the active one
                // and 4 the active one when hovered.
                const int frame = id == active ? (id == hover ? 4 : 3) : (id == hover ? 1 : 0);
                if (!theme.DrawImage(dc, kTab, frame, 6, r, margins(5, 5, 5, 5), kKey) &&
                    id == active)
                    fill(dc, RECT{r.left, r.top, r.right, r.bottom}, RGB(255, 255, 255));
                SetTextColor(
                    dc, theme.InfoCardColour(id == active ? "TabSelectedText" : "TabNormalText"));
                int text_left = r.left;
                if (std::shared_ptr<IVLRaster> icon = tab->GetTitleIcon()) {
                    const int top = r.top + (r.bottom - r.top - 16) / 2;
                    draw_raster(dc, icon, RECT{r.left + 5, top, r.left + 21, top + 16});
                    text_left += 21;
                }
                // In a compact icon tab of 26 pixels the text would run from left + 26 to left +
                // 21; DrawEndEllipsis draws nothing in such a rectangle, so the icon stands alone.
                DrawEndEllipsis(dc, tab->GetTitle(),
                                RECT{text_left + 5, r.top, r.right - 5, r.bottom});
            }
            control.EndTabEnumeration();
        }
    }
    SetBkMode(dc, old_mode);
    // The old objects go back first, because a pen or brush must not be deleted while it is
    // selected into a DC.
    SelectObject(dc, old_font);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(face_brush);
    DeleteObject(border_pen);
    RestoreDC(dc, saved);
    if (std::shared_ptr<ICalloutHTMLTab> tab = control.GetTab(control.GetActiveTabId()))
        tab->Draw(dc);
}
