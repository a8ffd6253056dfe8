/*
 * Draws the program's own controls from theme images and colours, and overrides two toolkit hooks
 * to restyle tool bars and search fields. The constructor loads the theme first, because the scale
 * metrics and label sizes measured next depend on it. Those cached sizes drive the slider layout,
 * drawing and hit testing, so these must stay in step. Most image drawing goes through
 * draw_theme_image, which reports a missing image instead of failing. Derived fonts are created on
 * first request and owned by the manager.
 */
#include "ui/theme/norv_paint_manager.h"

#include <algorithm>
#include <stdexcept>

#include "platform/toolkit/command_bar.h"
#include "platform/toolkit/control.h"
#include "platform/toolkit/draw.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "util/resource_string.h"

using namespace xtp_draw;

namespace {

constexpr const char* kThemeResource = "NORVGREEN.INI";
constexpr int kGlyphLeft = 3;  // the check box glyph from the control's left edge
constexpr int kGlyphGap = 6;   // between the glyph and the caption
constexpr int kIconSide = 16;  // the largest icon after a check box's caption
// About 43 % opacity (110 of 255), used for the check box glyph in its disabled look.
constexpr BYTE kDisabledAlpha = 110;

RECT margins_of(int m) {
    return RECT{m, m, m, m};
}

// Draws with a DC whose selected font and colours are restored afterwards.
SIZE extent(HDC dc, HFONT font, const std::u16string& s) {
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{0, 0};
    // The length is passed explicitly, and size stays 0 x 0 if the measurement fails.
    GetTextExtentPoint32W(dc, s.data(), static_cast<int>(s.size()), &size);
    SelectObject(dc, old);
    return size;
}

}  // namespace

// The list owns both bitmaps of an entry, and the bit pointers in the entry point into them, so
// they die with the list. Copying is deleted in the class because two lists would free the same
// handles.
NorvTreeCheckBoxImages::~NorvTreeCheckBoxImages() {
    for (entry& e : entries_) {
        if (e.image) DeleteObject(e.image);
        if (e.mask) DeleteObject(e.mask);
    }
}

// ---- construction ------------------------------------------------------------------

NorvPaintManager::NorvPaintManager() {
    SetThemeResource(kThemeResource);
    RefreshScaleMetrics();
    // The order matters: label 0 is drawn at the top of the scale and label 3 at the bottom.
    for (int i = 0; i < 4; ++i) labels_[i] = unicore::load_resource_string(295 + i);
    HDC screen = GetDC(nullptr);
    // If there is no screen DC, a memory DC serves for measuring. The two are given back
    // differently below: ReleaseDC for the first, DeleteDC for the second.
    HDC dc = screen ? screen : CreateCompatibleDC(nullptr);
    for (const std::u16string& label : labels_) {
        SIZE s = extent(dc, GetRegularFont(), label);
        // The largest width and height over the four labels are kept, so the expanded slider has
        // room for any of them.
        label_width_ = std::max<int>(label_width_, s.cx);
        label_height_ = std::max<int>(label_height_, s.cy);
    }
    if (screen)
        ReleaseDC(nullptr, screen);
    else
        DeleteDC(dc);
}

NorvPaintManager::~NorvPaintManager() {
    // Only the fonts made here are deleted; one that was never requested is still null. The
    // regular and bold fonts come from the base class and are left alone.
    for (HFONT f : {italic_, small_, small_bold_})
        if (f) DeleteObject(f);
}

void NorvPaintManager::RefreshScaleMetrics() {
    const CXTPResourceTheme& theme = GetResourceTheme();
    if (const CXTPResourceImage* scale = theme.GetImage("VELMAPSCALE")) {
        scale_width_ = scale->GetWidth();
        scale_height_ = scale->GetHeight();
    } else {
        // A missing image gives zero sizes, so measurements of an earlier image are not kept.
        scale_width_ = scale_height_ = 0;
    }
    if (const CXTPResourceImage* thumb = theme.GetImage("VELMAPSCALETODDLER")) {
        thumb_width_ = thumb->GetWidth();
        // The thumb image holds three state frames one above the other: an image 60 pixels high
        // gives a thumb height of 20.
        thumb_height_ = thumb->GetHeight() / 3;
    } else {
        thumb_width_ = thumb_height_ = 0;
    }
}

bool NorvPaintManager::draw_theme_image(HDC dc, const char* name, int index, int count,
                                        const RECT& dst, const RECT& margins, COLORREF transparent,
                                        BYTE alpha) const {
    const CXTPResourceImage* image = GetResourceTheme().GetImage(name);
    // The false result lets FillCommandBarEntry fall back to the toolkit; the other callers ignore
    // it and simply draw no image.
    if (!image) return false;
    image->DrawImage(dc, dst, image->GetSource(index, count), margins, transparent, alpha);
    return true;
}

// ---- toolkit hooks ---------------------------------------------------------------------

void NorvPaintManager::FillCommandBarEntry(HDC dc, CXTPCommandBar* bar) {
    // The cast goes sideways to an interface unrelated to the toolkit's class, so it yields null
    // for bars that do not implement it. Such bars, external ones and bars without a window take
    // the toolkit's path at the end.
    auto* themed = dynamic_cast<NorvThemedToolBar*>(bar);
    if (themed && !themed->IsExternalToolBar() && bar->GetSafeHwnd()) {
        RECT client;
        GetClientRect(bar->GetSafeHwnd(), &client);
        if (draw_theme_image(dc, "TOOLBARFACEHORIZONTAL", 0, 1, client, margins_of(5))) return;
    }
    CXTPRibbonTheme::FillCommandBarEntry(dc, bar);
}

void NorvPaintManager::DrawControlComboBox(HDC dc, CXTPControlComboBox* combo) {
    // The toolkit draws first so that the frame added below lies on top of its output.
    CXTPRibbonTheme::DrawControlComboBox(dc, combo);
    if (!combo || !dynamic_cast<NorvThemedSearchComboBox*>(combo)) return;
    if (!combo->IsHighlighted() || combo->GetEditText().empty()) return;
    frame(dc, combo->GetRect(),
          GetResourceTheme().GetColor("OstrelCustom", "ActiveSearchControlBorder",
                                      RGB(255, 171, 63)));
}

// ---- colours and fonts -------------------------------------------------------------------

COLORREF NorvPaintManager::GetCriteriaLineFont() const {
    // Despite the name, this returns a colour and not a font handle, as do the two methods after
    // it.
    return GetResourceTheme().GetColor("OstrelCriteriaOutput", "CriteriaLineFont",
                                       RGB(223, 241, 224));
}

COLORREF NorvPaintManager::GetCriteriaDirRedFont() const {
    return GetResourceTheme().GetColor("OstrelCriteriaOutput", "CriteriaDirRedFont",
                                       RGB(201, 37, 37));
}

COLORREF NorvPaintManager::GetCriteriaDirGreenFont() const {
    return GetResourceTheme().GetColor("OstrelCriteriaOutput", "CriteriaDirGreenFont",
                                       RGB(78, 111, 69));
}

COLORREF NorvPaintManager::GetInfoCardColor(const char* key) const {
    return GetResourceTheme().GetColor("OstrelInfoCard", key, RGB(0, 0, 0));
}

COLORREF NorvPaintManager::GetDirectoryColor(const char* key) const {
    return GetResourceTheme().GetColor("OstrelDirectory", key, RGB(0, 0, 0));
}

// Returns a new font that the caller must delete, or null when the base is null or its description
// cannot be read. The height is usually negative (a character height), and integer division cuts
// toward zero: -12 at 90 % is -1080 / 100 = -10.
HFONT NorvPaintManager::make_font_like(HFONT base, int percent, bool italic) const {
    LOGFONTW lf{};
    if (!base || GetObjectW(base, sizeof lf, &lf) != static_cast<int>(sizeof lf)) return nullptr;
    // Integer arithmetic as the heights are kept: height x percent / 100.
    lf.lfHeight = lf.lfHeight * percent / 100;
    if (italic) lf.lfItalic = 1;
    return CreateFontIndirectW(&lf);
}

HFONT NorvPaintManager::GetItalicFont() {
    // Created once and then reused until the destructor; a failed creation leaves null, so the
    // next call tries again. The returned handle stays owned by the manager, and callers must not
    // delete it. The two small fonts work the same way.
    if (!italic_) italic_ = make_font_like(GetRegularBoldFont(), 100, true);
    return italic_;
}

HFONT NorvPaintManager::GetSmallFont() {
    if (!small_) small_ = make_font_like(GetRegularFont(), 90, false);
    return small_;
}

HFONT NorvPaintManager::GetSmallBoldFont() {
    if (!small_bold_) small_bold_ = make_font_like(GetRegularBoldFont(), 90, false);
    return small_bold_;
}

int NorvPaintManager::GetCriteriaItemHeight(HDC dc, bool two_lines) {
    // A single space is enough, since the measured height belongs to the font and not to the
    // characters. With a bold height of 15 and a small one of 13, the result is 15 + 8 = 23 for
    // one line and 15 + 13 + 8 = 36 for two.
    int h = extent(dc, GetRegularBoldFont(), u" ").cy;
    if (two_lines) h += extent(dc, GetSmallFont(), u" ").cy;
    return h + 8;
}

// ---- zoom scale and slider ------------------------------------------------------------------

NorvSliderMetrics NorvPaintManager::GetSliderMetrics() const {
    // Half a label height is the distance by which DrawScale moves the scale image down, so the
    // positions here follow it. With a label height of 14, h is 7: the track runs from 10 to 171
    // and the labels centre on 24 and 73. DrawScale puts the first label's top at 17, and 17 + 7
    // gives the same 24.
    int h = label_height_ / 2;
    return NorvSliderMetrics{h + 3, h + 164, 7, h + 66, h + 17};
}

SIZE NorvPaintManager::GetSliderSize(int state) const {
    switch (state) {
        case 0:
            // The scale starts half a label height down, so a full label height is added to leave
            // the same room above and below it.
            return SIZE{scale_width_, label_height_ + scale_height_};
        case 1:
            // The 10 is the gap that DrawScale leaves between the scale and its labels; change
            // both together.
            return SIZE{label_width_ + scale_width_ + 10, label_height_ + scale_height_};
        default:
            throw std::runtime_error("Invalid slider state");
    }
}

void NorvPaintManager::DrawScale(HDC dc, POINT origin, int thumb_x, int thumb_y, int show_labels,
                                 int thumb_state) {
    // The sizes are read again on each drawing, so they match the theme images in use at that
    // moment. HitTestThumb and GetSliderSize then work with these values.
    RefreshScaleMetrics();
    draw_theme_image(dc, "VELMAPSCALE", 0, 1,
                     RECT{origin.x, origin.y + label_height_ / 2, origin.x + scale_width_,
                          origin.y + label_height_ / 2 + scale_height_},
                     RECT{-1, -1, -1, -1});
    if (show_labels == 1) {
        for (int i = 0; i < 4; ++i) {
            SIZE s = extent(dc, GetRegularFont(), labels_[i]);
            int left = origin.x + scale_width_ + 10;
            // Four labels spread over 147 pixels stand 49 apart, with tops at 17, 66, 115 and 164
            // below the origin. GetSliderMetrics relies on the same numbers.
            int top = origin.y + 17 + i * 147 / 3;
            text(dc, labels_[i], RECT{left, top, left + s.cx, top + s.cy},
                 DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, GetRegularFont(),
                 RGB(0, 0, 0));
        }
    }
    if (thumb_state < 0 || thumb_state > 2) throw std::runtime_error("Invalid traveler state");
    // thumb_y is the thumb's centre but thumb_x its left edge, the convention HitTestThumb shares.
    int top = thumb_y - thumb_height_ / 2;
    draw_theme_image(dc, "VELMAPSCALETODDLER", thumb_state, 3,
                     RECT{thumb_x, top, thumb_x + thumb_width_, top + thumb_height_},
                     RECT{-1, -1, -1, -1});
}

bool NorvPaintManager::HitTestThumb(int thumb_x, int thumb_y, POINT pt) const {
    RECT r{thumb_x, thumb_y - thumb_height_ / 2, thumb_x + thumb_width_,
           thumb_y + thumb_height_ / 2};
    // PtInRect counts the left and top edges as inside but not the right and bottom ones. With no
    // thumb image the rectangle is empty, and no point hits.
    return PtInRect(&r, pt) != 0;
}

// ---- frames and panels ---------------------------------------------------------------------

void NorvPaintManager::DrawOnMapFrame(HDC dc, const RECT& rect) {
    draw_theme_image(dc, "VELMAPONMAPFRAME", 0, 1, rect, margins_of(3));
}

void NorvPaintManager::DrawCriteriaLineFrame(HDC dc, const RECT& rect) {
    draw_theme_image(dc, "VELMAPCRITERIALINE", 0, 1, rect, margins_of(2));
}

void NorvPaintManager::DrawEmbeddedButton(HDC dc, const RECT& rect, int state,
                                          const CXTPImageManagerIcon* icon) {
    DrawButtonBackground(dc, rect, state);
    if (!icon || icon->GetWidth() <= 0 || icon->GetHeight() <= 0) return;
    // Centres the icon: 16 pixels in a width of 24 start 4 from the left. An icon larger than the
    // rectangle gets a negative offset and sticks out evenly on both sides.
    int x = rect.left + (rect.right - rect.left - icon->GetWidth()) / 2;
    int y = rect.top + (rect.bottom - rect.top - icon->GetHeight()) / 2;
    icon->Draw(dc, x, y, 0, (state & xtpStateEnabled) == 0);
}

void NorvPaintManager::DrawPanelCaption(HDC dc, const std::u16string& caption, const RECT& rect) {
    fill(dc, rect, GetXtremeColor(XPCOLOR_PANEL_CAPTION_FACE));
    // The bottom edge of a RECT is exclusive, so the last row inside it is bottom - 1. The line is
    // drawn after the fill, which would otherwise cover it.
    hline(dc, rect.left, rect.right, rect.bottom - 1, GetXtremeColor(XPCOLOR_PANEL_CAPTION_BORDER));
    RECT tr{rect.left + 10, rect.top, rect.right - 10, rect.bottom};
    std::u16string shown = ellipsis(dc, caption, tr.right - tr.left, GetRegularBoldFont());
    text(dc, shown, tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, GetRegularBoldFont(),
         GetXtremeColor(XPCOLOR_PANEL_CAPTION_TEXT));
}

void NorvPaintManager::DrawDirectoryTitle(HDC dc, const RECT& rect, int flags,
                                          const std::u16string& title, int count) {
    // Pressed wins over hot when both bits are set. The active versions follow three frames later:
    // flags 5 (active and hot) gives 1 + 3 = 4, and flags 3 (active and pressed) gives 2 + 3 = 5.
    int frame_index = (flags & 2) ? 2 : ((flags & 4) ? 1 : 0);
    if (flags & 1) frame_index += 3;
    draw_theme_image(dc, "VELMAPDIRECTORYTITLE", frame_index, 6, rect, margins_of(3));
    text(dc, title, RECT{rect.left + 5, rect.top + 3, rect.right - 5, rect.bottom},
         DT_SINGLELINE | DT_NOPREFIX, GetTabFont(), GetXtremeColor(XPCOLOR_TOOLBAR_TEXT));
    // A negative count means there is no number to show; zero is still shown, in the gray text
    // colour.
    if (count < 0) return;
    std::u16string line = u"(" + unicore::load_resource_string(326);
    std::string digits = std::to_string(count);
    // Decimal digits are ASCII, so widening them one by one to UTF-16 is exact.
    line.append(digits.begin(), digits.end());
    line += u")";
    COLORREF c = GetXtremeColor(count != 0 ? XPCOLOR_TOOLBAR_TEXT : XPCOLOR_GRAYTEXT);
    text(dc, line, RECT{rect.left + 5, rect.top, rect.right - 5, rect.bottom - 3},
         DT_SINGLELINE | DT_BOTTOM | DT_NOPREFIX, GetSmallBoldFont(), c);
}

void NorvPaintManager::DrawActiveCellBorder(HDC dc, const RECT& rect) {
    COLORREF c = GetDirectoryColor("DirActiveCellBorder");
    // Only the top and bottom edges are drawn, so neighbouring cells of a row join without
    // vertical lines between them.
    hline(dc, rect.left, rect.right, rect.top, c);
    hline(dc, rect.left, rect.right, rect.bottom - 1, c);
}

void NorvPaintManager::FillUpdateCell(HDC dc, const RECT& rect) {
    fill(dc, rect, GetDirectoryColor("DirUpdateCellBackground"));
}

// ---- check boxes -------------------------------------------------------------------------------

std::unique_ptr<NorvTreeCheckBoxImages> NorvPaintManager::GetTreeCheckBoxImages() const {
    const CXTPResourceImage* image = GetResourceTheme().GetImage("VELMAPTREEVIEWCHECKBOX");
    // The pixel loop below reads 32-bit values and takes the top byte as alpha, so other depths
    // are refused.
    if (!image || image->GetBitsPerPixel() != 32 || image->GetWidth() <= 0) return nullptr;
    const int side = image->GetWidth();
    auto list = std::make_unique<NorvTreeCheckBoxImages>(side);
    const imaging::picture& p = image->picture();
    // Frame 0 is added twice to shift the rest by one: index 1 is unchecked, 2 checked and 3
    // mixed. Tree views treat state image 0 as none, so the first entry is only a filler.
    for (int frame_index : {0, 0, 1, 2}) {
        RECT src = image->GetSource(frame_index, 3);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = side;
        bi.bmiHeader.biHeight = side;  // bottom-up
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        NorvTreeCheckBoxImages::entry e;
        void* bits = nullptr;
        void* mask_bits = nullptr;
        e.image = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        e.mask = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &mask_bits, nullptr, 0);
        // The current pair is not in the list yet and must be freed here; the pairs added earlier
        // are freed by the list's destructor on return.
        if (!e.image || !e.mask || !bits || !mask_bits) {
            if (e.image) DeleteObject(e.image);
            if (e.mask) DeleteObject(e.mask);
            return nullptr;
        }
        auto* out = static_cast<uint32_t*>(bits);
        auto* mask = static_cast<uint32_t*>(mask_bits);
        // A frame shorter than the square is padded below with zero pixels, which are transparent
        // and get a white mask.
        const int rows = std::min<int>(side, src.bottom - src.top);
        for (int y = 0; y < side; ++y) {
            // Row y of the frame goes to row side-1-y of the bottom-up DIB.
            uint32_t* o = out + static_cast<size_t>(side - 1 - y) * side;
            uint32_t* m = mask + static_cast<size_t>(side - 1 - y) * side;
            for (int x = 0; x < side; ++x) {
                uint32_t px = y < rows ? p.at(x, src.top + y) : 0;
                o[x] = px;
                // The alpha is reduced to a yes or no at half: 0x80 gives black in the mask, 0x7F
                // white.
                m[x] = (px >> 24) >= 128 ? 0x000000 : 0xFFFFFF;
            }
        }
        GdiFlush();
        e.image_bits = out;
        e.mask_bits = mask;
        list->Add(e);
    }
    return list;
}

int NorvPaintManager::CheckStateToFrame(int state) {
    if (state == 1) return 1;
    if (state == 3) return 2;
    return 0;
}

SIZE NorvPaintManager::GetCheckBoxSize(HDC dc, const CXTPControl& control) {
    const CXTPResourceImage* image = GetResourceTheme().GetImage("VELMAPTREEVIEWCHECKBOX");
    // 13 is the glyph size assumed when the image is missing; DrawCheckBox uses the same number
    // and must agree.
    int glyph = image ? image->GetWidth() : 13;
    bool icon_style = control.GetStyle() == XTPButtonStyle::xtpButtonIcon;
    SIZE caption = text_size(dc, control.GetCaption(), GetRegularFont());
    // With a 13-pixel glyph and a caption of 50, the width is 3 + 13 + 6 + 50 + 3 + 16 + 3 = 94.
    // The icon style adds 4 before the glyph and 17 at the end, giving 115.
    int w = kGlyphLeft + (icon_style ? 4 : 0) + glyph + kGlyphGap + caption.cx + 3 + kIconSide + 3 +
            (icon_style ? 17 : 0);
    return SIZE{w, GetSmallButtonHeight()};
}

RECT NorvPaintManager::DrawCheckBox(HDC dc, const CXTPControl& control, int state,
                                    const CXTPImageManagerIcon* icon, bool in_ribbon) {
    const RECT& r = control.GetRect();
    // The checked bit is removed so that only the glyph shows the check state. The background also
    // ignores pressed, while the text colour chosen later still sees it.
    int draw_state = control.GetDrawState() & ~xtpStateChecked;
    DrawButtonBackground(dc, r, draw_state & ~xtpStatePressed);
    const CXTPResourceImage* image = GetResourceTheme().GetImage("VELMAPTREEVIEWCHECKBOX");
    int side = image ? image->GetWidth() : 13;
    bool icon_style = control.GetStyle() == XTPButtonStyle::xtpButtonIcon;
    int gx = r.left + kGlyphLeft + (icon_style ? 4 : 0);
    int gy = r.top + (r.bottom - r.top - side) / 2;
    RECT glyph{gx, gy, gx + side, gy + side};
    bool disabled_look = state == 0 || !control.IsEnabled();
    // State 0 needs its own case, because CheckStateToFrame would turn it into frame 0. The other
    // states map as 1 to frame 1, 2 to frame 0 and 3 to frame 2.
    int frame_index = state == 0 ? 1 : CheckStateToFrame(state);
    if (image)
        image->DrawImage(dc, glyph, image->GetSource(frame_index, 3), RECT{-1, -1, -1, -1},
                         CLR_INVALID, disabled_look ? kDisabledAlpha : 255);
    else
        DrawCheckBoxGlyph(dc, glyph,
                          frame_index == 1   ? 1
                          : frame_index == 2 ? 2
                                             : 0,
                          !disabled_look);
    COLORREF tc = GetControlTextColor(draw_state);
    if (in_ribbon && control.IsEnabled()) tc = GetRibbonControlTextColor();
    std::u16string caption = strip_access_key(control.GetCaption());
    int tx = glyph.right + kGlyphGap;
    SIZE ts = text_size(dc, caption, GetRegularFont(), true);
    // The maximum keeps the text rectangle from turning inside out when the control is narrower
    // than its glyph.
    text(dc, caption, RECT{tx, r.top, std::max<int>(tx, r.right), r.bottom},
         DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, GetRegularFont(), tc);
    if (icon && icon->GetWidth() > 0 && icon->GetHeight() > 0) {
        int iw = std::min(icon->GetWidth(), kIconSide), ih = std::min(icon->GetHeight(), kIconSide);
        // The icon is drawn as a square of its smaller side, 16 at most: a 24 x 12 icon gives
        // min(16, 12) = 12.
        int size = std::min(iw, ih);
        int ix = tx + ts.cx + 3;
        int iy = r.top + (r.bottom - r.top - size) / 2;
        icon->Draw(dc, ix, iy, size, !control.IsEnabled());
    }
    return glyph;
}
