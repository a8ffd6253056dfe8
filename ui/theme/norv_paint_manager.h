// NorvPaintManager: the green theme of every city window.
//
// The toolkit's ribbon theme loaded from the compiled-in "NORVGREEN.INI"
// (the sections of the toolkit plus the program's own OstrelInfoCard,
// OstrelCriteriaOutput, OstrelDirectory and OstrelCustom colours) with its
// images, and the drawing operations that the program's own controls use:
// the map's zoom scale and slider thumb, frames of map overlays and of the
// criteria line, directory page titles, tree and ribbon check boxes, panel
// captions and directory cells.
//
// Bars and controls built above this folder that the theme draws in its own
// way make themselves known through the two interfaces below (the theme
// recognises them by their run-time type).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/image_manager.h"
#include "platform/toolkit/paint_manager.h"

class CXTPControl;

// A ribbon tool bar of the program: filled with the theme's tool-bar face
// unless it is an external one (the personal tool bar of a directory page).
class NorvThemedToolBar {
public:
    virtual ~NorvThemedToolBar() = default;
    virtual bool IsExternalToolBar() const = 0;
};

// A search field of the search panels: framed in the theme's orange while it
// is highlighted and holds text.
class NorvThemedSearchComboBox {
public:
    virtual ~NorvThemedSearchComboBox() = default;
};

// Positions of the zoom slider's parts, from the top of the slider.
struct NorvSliderMetrics {
    int track_top = 0;
    int track_bottom = 0;
    int thumb_offset = 0;
    int second_label = 0;
    int first_label = 0;
};

struct NorvMargins {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The state images of a tree of check boxes: four entries of size x size
// (entry 0 and 1 unchecked, 2 checked, 3 mixed, so that tree state images
// 1, 2 and 3 are unchecked, checked and mixed).  Each entry is a 32-bit
// bottom-up DIB and its mask (black where the alpha byte is 128 or more,
// white elsewhere), both owned.
class NorvTreeCheckBoxImages {
public:
    struct entry {
        HBITMAP image = nullptr;
        HBITMAP mask = nullptr;
        const uint32_t* image_bits = nullptr;  // bottom row first
        const uint32_t* mask_bits = nullptr;
    };
    explicit NorvTreeCheckBoxImages(int size) : size_(size) {}
    ~NorvTreeCheckBoxImages();
    NorvTreeCheckBoxImages(const NorvTreeCheckBoxImages&) = delete;
    NorvTreeCheckBoxImages& operator=(const NorvTreeCheckBoxImages&) = delete;

    int GetImageSize() const { return size_; }
    int GetImageCount() const { return static_cast<int>(entries_.size()); }
    const entry& GetEntry(int i) const { return entries_[static_cast<size_t>(i)]; }
    void Add(entry e) { entries_.push_back(e); }

private:
    int size_;
    std::vector<entry> entries_;
};

class NorvPaintManager : public CXTPRibbonTheme {
public:
    // The theme resource, the scale metrics and the four scale labels
    // (strings 295-298) measured in the regular font on the screen.
    NorvPaintManager();
    ~NorvPaintManager() override;

    // ---- toolkit hooks ----------------------------------------------------------
    // The program's ribbon tool bars (not the external ones) get frame 0 of
    // TOOLBARFACEHORIZONTAL stretched with margins 5; everything else, and
    // every bar while that image is missing, the toolkit's filling.
    void FillCommandBarEntry(HDC dc, CXTPCommandBar* bar) override;
    // After the toolkit's combo box: a search field that is highlighted and
    // holds text gets a 1-pixel frame in ActiveSearchControlBorder.
    void DrawControlComboBox(HDC dc, CXTPControlComboBox* combo) override;

    // ---- colours and fonts ----------------------------------------------------------
    COLORREF GetCriteriaLineFont() const;
    COLORREF GetCriteriaDirRedFont() const;
    COLORREF GetCriteriaDirGreenFont() const;
    // The height of " " in the bold font, plus its height in the small font
    // with two_lines, plus 8.
    int GetCriteriaItemHeight(HDC dc, bool two_lines);
    // Made on first use: an italic copy of the bold font, and the regular and
    // bold fonts at 90 % of their height.
    HFONT GetItalicFont();
    HFONT GetSmallFont();
    HFONT GetSmallBoldFont();
    COLORREF GetInfoCardColor(const char* key) const;
    COLORREF GetDirectoryColor(const char* key) const;

    static constexpr COLORREF GetTreeColorA() { return 0x5AD25A; }
    static constexpr COLORREF GetTreeColorB() { return 0xE65A5A; }
    static constexpr COLORREF GetRedTextColor() { return 0x2525C9; }
    // Odd rows (negative ones too) 0xEDEDED, even rows white.
    static constexpr COLORREF GetRowBackgroundColor(int row) {
        return (row % 2 != 0) ? 0xEDEDED : 0xFFFFFF;
    }
    static constexpr COLORREF GetCheckerColor(int row, int column) {
        return ((row + column) % 2 != 0) ? 0xE1E1E1 : 0xFFFFFF;
    }
    static constexpr COLORREF GetGrayTextColor() { return 0x666666; }
    static constexpr COLORREF GetPanelAccentColor() { return 0x7EA572; }

    // ---- the map's zoom scale and slider ----------------------------------------------
    // From the label height H: track H/2 + 3 to H/2 + 164, thumb offset 7,
    // labels at H/2 + 17 and H/2 + 66.
    NorvSliderMetrics GetSliderMetrics() const;
    // State 0 (collapsed) or 1 (expanded); any other throws
    // std::runtime_error "Invalid slider state".
    SIZE GetSliderSize(int state) const;
    // The scale at origin (labels beside it when show_labels is 1) and the
    // thumb's frame thumb_state (0, 1 or 2; any other throws
    // std::runtime_error "Invalid traveler state" after the scale and labels
    // were drawn) with its left edge at thumb_x, centred on thumb_y.
    void DrawScale(HDC dc, POINT origin, int thumb_x, int thumb_y, int show_labels,
                   int thumb_state);
    bool HitTestThumb(int thumb_x, int thumb_y, POINT pt) const;
    int GetLabelWidth() const { return label_width_; }
    int GetLabelHeight() const { return label_height_; }
    int GetScaleWidth() const { return scale_width_; }
    int GetScaleHeight() const { return scale_height_; }
    int GetThumbWidth() const { return thumb_width_; }
    int GetThumbHeight() const { return thumb_height_; }

    // ---- frames and panels --------------------------------------------------------------
    // VELMAPONMAPFRAME stretched with margins 3 (overlays drawn on the map).
    void DrawOnMapFrame(HDC dc, const RECT& rect);
    // VELMAPCRITERIALINE with margins 2; nothing when the image is missing.
    void DrawCriteriaLineFrame(HDC dc, const RECT& rect);
    static constexpr NorvMargins GetCriteriaLineMargins() { return {3, 0, 0, 1}; }
    static constexpr NorvMargins GetPanelMargins() { return {4, 4, 4, 4}; }
    // The toolkit's button background for the state bits (xtpStateEnabled,
    // Checked, Pressed, Highlighted), then the icon (when it has a size)
    // centred in the rectangle, grey when not enabled.
    void DrawEmbeddedButton(HDC dc, const RECT& rect, int state, const CXTPImageManagerIcon* icon);
    // Face colour 56, a bottom line in colour 52, the text in the bold font
    // and colour 44, inset 10 pixels left and right, centred vertically,
    // cut with "..." when too long.
    void DrawPanelCaption(HDC dc, const std::u16string& text, const RECT& rect);
    // flags: bit 0 active, bit 1 pressed, bit 2 hot.  The title frame, the
    // title in the tab font, and with count >= 0 "(найдено N)" in the small
    // bold font at the bottom (dimmer when N is 0).
    void DrawDirectoryTitle(HDC dc, const RECT& rect, int flags, const std::u16string& title,
                            int count);
    void DrawActiveCellBorder(HDC dc, const RECT& rect);
    void FillUpdateCell(HDC dc, const RECT& rect);

    // ---- check boxes --------------------------------------------------------------------
    // Null when VELMAPTREEVIEWCHECKBOX is missing or not 32 bits per pixel.
    std::unique_ptr<NorvTreeCheckBoxImages> GetTreeCheckBoxImages() const;
    // 1 (checked) gives frame 1, 3 (indeterminate) frame 2, anything else 0.
    static int CheckStateToFrame(int state);
    // The ribbon check box of a control: the glyph left of the caption, the
    // caption, then the icon (at most 16 x 16; 16 pixels are counted without
    // one).  Style xtpButtonIcon moves the glyph 4 pixels right and measures
    // 17 pixels wider.
    SIZE GetCheckBoxSize(HDC dc, const CXTPControl& control);
    // Draws it in the control's rectangle with a check state (1 checked, 2
    // unchecked, 3 indeterminate; 0, before the first refresh, draws frame 1
    // in the disabled look) and an optional icon; returns the glyph's
    // rectangle.
    RECT DrawCheckBox(HDC dc, const CXTPControl& control, int state,
                      const CXTPImageManagerIcon* icon, bool in_ribbon = true);

protected:
    void RefreshScaleMetrics();
    // Draws frame `index` of `count` of a theme image; false when missing.
    bool draw_theme_image(HDC dc, const char* name, int index, int count, const RECT& dst,
                          const RECT& margins, COLORREF transparent = CLR_INVALID,
                          BYTE alpha = 255) const;

private:
    HFONT make_font_like(HFONT base, int percent, bool italic) const;

    std::u16string labels_[4];
    int label_width_ = 0, label_height_ = 0;
    int scale_width_ = 0, scale_height_ = 0;
    int thumb_width_ = 0, thumb_height_ = 0;
    HFONT italic_ = nullptr, small_ = nullptr, small_bold_ = nullptr;
};
