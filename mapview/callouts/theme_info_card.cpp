/*
 * Lets the card's painting draw with the program's paint manager. Images are looked up by name at
 * each call, and a missing one is reported as 0 x 0 or false, on which the painting falls back to
 * plain fills.
 */
#include "mapview/callouts/theme_info_card.h"

#include "mapview/callouts/callout.h"
#include "ui/theme/norv_paint_manager.h"

HFONT ThemeInfoCard::RegularFont() {
    return theme_.GetRegularFont();
}

int ThemeInfoCard::RegularFontHeight() {
    // The font's cell height: its own height when it was made with one, else
    // its line height.
    LOGFONTW lf{};
    HFONT f = theme_.GetRegularFont();
    // A negative lfHeight is a character height without the internal leading, so such a font is
    // measured below instead.
    if (f && GetObjectW(f, sizeof lf, &lf) && lf.lfHeight > 0) return lf.lfHeight;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, f ? static_cast<HGDIOBJ>(f) : GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    DeleteDC(dc);
    return tm.tmHeight > 0 ? tm.tmHeight : theme_.GetFontHeight();
}

SIZE ThemeInfoCard::ImageSize(const char* name) {
    const CXTPResourceImage* image = theme_.GetResourceTheme().GetImage(name);
    return image ? SIZE{image->GetWidth(), image->GetHeight()} : SIZE{0, 0};
}

bool ThemeInfoCard::DrawImage(HDC dc, const char* name, int index, int count, const RECT& dst,
                              const RECT& margins, COLORREF transparent) {
    const CXTPResourceImage* image = theme_.GetResourceTheme().GetImage(name);
    // An empty target still returns true when the image exists, so the caller does not take it for
    // missing and fill.
    if (!image || IsRectEmpty(&dst)) return image != nullptr;
    image->DrawImage(dc, dst, image->GetSource(index, count), margins, transparent);
    return true;
}

COLORREF ThemeInfoCard::InfoCardColour(const char* key) {
    return theme_.GetInfoCardColor(key);
}

void ThemeInfoCard::DrawButtonBackground(HDC dc, const RECT& rect, int state) {
    // The callout's state bits are translated one by one, so the two sets of constants need not
    // agree.
    int kit = xtpStateEnabled;
    if (state & VLCallout::kChecked) kit |= xtpStateChecked;
    if (state & VLCallout::kPressed) kit |= xtpStatePressed;
    if (state & VLCallout::kHot) kit |= xtpStateHighlighted;
    theme_.DrawEmbeddedButton(dc, rect, kit, nullptr);
}
