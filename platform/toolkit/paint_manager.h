// The look of the toolkit's bars and controls.
//
// CXTPResourceTheme reads a theme in the resource-theme format: an INI text
// of sections with colours ("red green blue", decimal) and an Images section
// whose values name PNG resources ("Folder\File.png" is the compiled-in PNG
// named FOLDER_FILE_BMP), drawn as frames stacked vertically and stretched
// with fixed margins.  CXTPPaintManager holds the fonts and the numbered
// colours and draws the parts of bars and controls; CXTPRibbonTheme adds
// the ribbon's parts (tabs, groups, application button).  Programs derive
// from CXTPRibbonTheme to change how a bar is filled or a combo box drawn.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gdi/gdi.h"
#include "platform/image/picture.h"

class CXTPCommandBar;
class CXTPControl;
class CXTPControlComboBox;
class CXTPImageManager;

// One image of a theme: frames stacked vertically, equally high.
class CXTPResourceImage {
public:
    explicit CXTPResourceImage(imaging::picture p);
    ~CXTPResourceImage();
    CXTPResourceImage(const CXTPResourceImage&) = delete;
    CXTPResourceImage& operator=(const CXTPResourceImage&) = delete;

    int GetWidth() const { return picture_.width; }
    int GetHeight() const { return picture_.height; }
    int GetBitsPerPixel() const { return picture_.bits_per_pixel; }
    const imaging::picture& picture() const { return picture_; }
    // The source rectangle of frame `index` of `count`.
    RECT GetSource(int index, int count) const;
    // Draws the source rectangle into dst: margins (left, top, right, bottom)
    // stay unscaled, the middle stretches; margins of -1 draw the source
    // unscaled at dst's top-left.  With `transparent` set, pixels of that
    // colour are left out; `alpha` below 255 draws the image fainter (the
    // disabled look).
    void DrawImage(HDC dc, const RECT& dst, const RECT& src, const RECT& margins,
                   COLORREF transparent = CLR_INVALID, BYTE alpha = 255) const;

private:
    HBITMAP bitmap(COLORREF transparent) const;
    imaging::picture picture_;
    mutable std::map<COLORREF, HBITMAP> bitmaps_;
};

class CXTPResourceTheme {
public:
    // Loads an INI text; unknown or malformed lines are skipped.
    void LoadIni(std::string_view text);
    // Loads the compiled-in TEXT resource of that name; false when absent.
    bool LoadResource(std::string_view ini_name);
    bool IsLoaded() const { return !sections_.empty(); }
    // The colour of a key, or `fallback` when absent or malformed.
    COLORREF GetColor(std::string_view section, std::string_view key, COLORREF fallback) const;
    std::string GetString(std::string_view section, std::string_view key) const;
    // An image by its key in the Images section; null when the key is absent
    // or its resource does not decode.
    const CXTPResourceImage* GetImage(std::string_view name) const;

private:
    static std::string key(std::string_view s);
    std::map<std::string, std::map<std::string, std::string>> sections_;
    mutable std::map<std::string, std::unique_ptr<CXTPResourceImage>> images_;
};

// State bits of a control's look.
constexpr int xtpStateEnabled = 1, xtpStateChecked = 2, xtpStatePressed = 4,
              xtpStateHighlighted = 8;

// Numbered colours of the paint manager (the ones the program asks for by
// number, and the rest by name).
enum XTPColor : int {
    XPCOLOR_TOOLBAR_FACE = 1,
    XPCOLOR_GRAYTEXT = 17,      // disabled text
    XPCOLOR_TOOLBAR_TEXT = 18,  // text of bars and controls
    XPCOLOR_SEPARATOR = 20,
    XPCOLOR_HIGHLIGHT = 21,
    XPCOLOR_HIGHLIGHT_BORDER = 22,
    XPCOLOR_PUSHED = 23,
    XPCOLOR_PUSHED_BORDER = 24,
    XPCOLOR_CHECKED = 25,
    XPCOLOR_MENUBAR_FACE = 30,
    XPCOLOR_MENUBAR_BORDER = 31,
    XPCOLOR_MENU_TEXT = 32,
    XPCOLOR_MENU_SELECTION = 33,
    XPCOLOR_MENU_GUTTER = 34,
    XPCOLOR_EDIT_FACE = 40,
    XPCOLOR_EDIT_BORDER = 41,
    XPCOLOR_EDIT_TEXT = 42,
    XPCOLOR_PANEL_CAPTION_TEXT = 44,
    XPCOLOR_SELECTION_FACE = 45,
    XPCOLOR_SELECTION_TEXT = 46,
    XPCOLOR_HYPERLINK = 47,
    XPCOLOR_PANEL_CAPTION_BORDER = 52,
    XPCOLOR_PANEL_CAPTION_FACE = 56,
    XPCOLOR_TOOLTIP_FACE = 60,
    XPCOLOR_TOOLTIP_BORDER = 61,
    XPCOLOR_TOOLTIP_TITLE = 62,
    XPCOLOR_TOOLTIP_TEXT = 63,
    XPCOLOR_COUNT = 64
};

class CXTPPaintManager {
public:
    CXTPPaintManager();
    virtual ~CXTPPaintManager();
    CXTPPaintManager(const CXTPPaintManager&) = delete;
    CXTPPaintManager& operator=(const CXTPPaintManager&) = delete;

    // Fonts: the regular and bold fonts of bars and controls and the font of
    // tabs, made from one face and pixel height (set before first use, or
    // again to remake them).
    void SetFontFace(const std::u16string& face, int pixel_height = 11);
    HFONT GetRegularFont() const { return regular_; }
    HFONT GetRegularBoldFont() const { return bold_; }
    HFONT GetTabFont() const { return tab_font_; }
    const std::u16string& GetFontFace() const { return face_; }
    int GetFontHeight() const { return font_height_; }

    COLORREF GetXtremeColor(int index) const;
    void SetXtremeColor(int index, COLORREF c);
    const CXTPResourceTheme& GetResourceTheme() const { return theme_; }
    CXTPResourceTheme& GetResourceTheme() { return theme_; }

    // ---- parts of bars and controls ----------------------------------------
    // Fills the client area of a bar (its background).
    virtual void FillCommandBarEntry(HDC dc, CXTPCommandBar* bar);
    // The background of a button-like control for the state bits.
    virtual void DrawButtonBackground(HDC dc, const RECT& r, int state);
    // The highlight of a menu item in a popup bar.
    virtual void DrawMenuItemBackground(HDC dc, const RECT& r, int state);
    // A separator: a vertical line in a horizontal bar, a horizontal one in a popup.
    virtual void DrawCommandBarSeparator(HDC dc, const RECT& r, bool vertical);
    virtual void DrawCheckMark(HDC dc, const RECT& r, bool enabled);
    // A plain (toolkit) check box glyph of 13 px: 0 clear, 1 checked, 2 mixed.
    virtual void DrawCheckBoxGlyph(HDC dc, const RECT& r, int check, bool enabled);
    virtual void DrawEditFrame(HDC dc, const RECT& r, bool enabled, bool highlighted);
    // Combo boxes draw through this hook (frame, drop-down button; the text is
    // drawn by its edit window).
    virtual void DrawControlComboBox(HDC dc, CXTPControlComboBox* combo);
    virtual void DrawDropDownButton(HDC dc, const RECT& r, int state);
    // The body of a tooltip: a bold title (when not empty) over the text.
    virtual SIZE MeasureToolTip(HDC dc, const std::u16string& title, const std::u16string& text,
                                int max_width);
    virtual void DrawToolTip(HDC dc, const RECT& r, const std::u16string& title,
                             const std::u16string& text);
    // Text colour for a control's caption by its state.
    virtual COLORREF GetControlTextColor(int state) const;
    virtual void FillPopupBar(HDC dc, const RECT& r, int gutter);

    // The image manager icons are drawn from (not owned).
    void SetImageManager(CXTPImageManager* m) { images_ = m; }
    CXTPImageManager* GetImageManager() const { return images_; }

protected:
    // Reads the numbered colours from the resource theme (after LoadIni).
    virtual void RefreshMetrics();
    CXTPResourceTheme theme_;
    COLORREF colors_[XTPColor::XPCOLOR_COUNT] = {};
    std::u16string face_ = u"Tahoma";
    int font_height_ = 11;
    HFONT regular_ = nullptr, bold_ = nullptr, tab_font_ = nullptr;
    CXTPImageManager* images_ = nullptr;
    void make_fonts();
};

// The ribbon's parts, with its own colours of the theme's Ribbon section.
class CXTPRibbonTheme : public CXTPPaintManager {
public:
    CXTPRibbonTheme();
    // Loads a theme INI resource (the compiled-in TEXT of that name) and
    // refreshes every colour; false when it is absent.
    bool SetThemeResource(std::string_view ini_name);
    // A theme INI text.
    void SetThemeText(std::string_view ini_text);

    // Metrics of the ribbon.
    int GetTabRowHeight() const { return 24; }
    int GetQuickAccessHeight() const { return 24; }
    int GetGroupHeight() const { return 92; }
    int GetGroupCaptionHeight() const { return 17; }
    int GetEditHeight() const { return 22; }
    int GetSmallButtonHeight() const { return 22; }

    COLORREF GetRibbonColor(std::string_view key) const;
    virtual void FillTabRow(HDC dc, const RECT& r);
    virtual void DrawTab(HDC dc, const RECT& r, const std::u16string& caption, bool selected,
                         bool highlighted, bool focused);
    // The face of the groups area below the tabs.
    virtual void FillGroupsArea(HDC dc, const RECT& r);
    // A group's frame and background; its caption along the bottom.
    virtual void DrawGroupFrame(HDC dc, const RECT& r, const std::u16string& caption,
                                bool highlighted);
    // The option button in the caption's right corner.
    virtual void DrawGroupOptionButton(HDC dc, const RECT& r, int state);
    virtual void DrawApplicationButton(HDC dc, const RECT& r, int state);
    virtual void FillQuickAccess(HDC dc, const RECT& r);
    // Text colour of captions of controls inside ribbon groups.
    COLORREF GetRibbonControlTextColor() const { return GetRibbonColor("ControlText"); }

protected:
    void RefreshMetrics() override;
};
