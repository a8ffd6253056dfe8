// The info-card painting of callouts: a callout looks like a small ribbon
// window, with a green title band holding its title and title-bar buttons,
// a band of tabs when it has several (with the quick-access button at its
// right end), the active tab's content in a ribbon-group frame, a bottom
// strip with the resize gripper, and a tail to its anchor.  The layout
// computes every rectangle of the card from its content rectangle and
// shares the tab band out among the tabs; the drawing paints all parts.
//
// The painting is the theme's; it reaches the theme's images, colours and
// fonts through InfoCardTheme (the theme lies below the callouts and
// cannot know them).
#pragma once

#include <string>

#include "platform/gdi/gdi.h"

class VLCallout;

class InfoCardTheme {
public:
    virtual ~InfoCardTheme() = default;
    // The kit's regular font, and its height as the kit keeps it (a
    // positive cell height).
    virtual HFONT RegularFont() = 0;
    virtual int RegularFontHeight() = 0;
    // A theme image's size (0 x 0 when it is missing).
    virtual SIZE ImageSize(const char* name) = 0;
    // Frame `index` of `count` of an image stretched into dst keeping the
    // margins; false when the image is missing.
    virtual bool DrawImage(HDC dc, const char* name, int index, int count, const RECT& dst,
                           const RECT& margins, COLORREF transparent) = 0;
    // A colour of the theme's section OstrelInfoCard.
    virtual COLORREF InfoCardColour(const char* key) = 0;
    // The kit's button background for the state bits (1 checked, 2 pressed,
    // 4 highlighted; always enabled).
    virtual void DrawButtonBackground(HDC dc, const RECT& rect, int state) = 0;
};

// The card without the theme's images: the theme's colours and the default
// GUI font; the parts the images would show are filled plainly.
InfoCardTheme& PlainInfoCardTheme();

// The names of the theme's images of the card.
namespace info_card {
constexpr const char* kTopLeft = "VELMAPINFOCARDFRAMETOPLEFT";
constexpr const char* kTopRight = "VELMAPINFOCARDFRAMETOPRIGHT";
constexpr const char* kTopCenter = "VELMAPINFOCARDFRAMETOPCENTER";
constexpr const char* kTab = "VELMAPINFOCARDRIBBONTAB";
constexpr const char* kGroups = "VELMAPINFOCARDRIBBONGROUPS";
constexpr const char* kQuickAccess = "VELMAPINFOCARDRIBBONQUICKACCESSBUTTON";
constexpr const char* kGripper = "VELMAPINFOCARDPOPUPBARRESIZEGRIPPERWIDTH";

// A tab's widths in the band: its caption with its icon, and the icon
// alone or the caption's first character and "...".
int FullTabWidth(HDC dc, const std::u16string& caption, int icon_width);
int CompactTabWidth(HDC dc, const std::u16string& caption, int icon_width);

// Draws one line of text vertically centred in rect, cut with "..." when
// it does not fit; no prefix characters.
void DrawEndEllipsis(HDC dc, const std::u16string& text, const RECT& rect);
}  // namespace info_card

// Sets the callout's bounds, gripper, title-bar buttons, quick-access
// (menu) button, tab strip and tab headers from its content rectangle.
void LayoutCallout(InfoCardTheme& theme, VLCallout& callout);
// Paints the card: tail, title band, buttons, tab band, quick-access
// button, bottom strip and gripper, content frame, tabs and the active
// tab's content.
void DrawCallout(InfoCardTheme& theme, HDC dc, VLCallout& callout);
