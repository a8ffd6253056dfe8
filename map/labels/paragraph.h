// Paragraph layout: a short rich text (UTF-16 with the inline markup of data
// texts) wrapped into lines at spaces, forced breaks and hyphenation points,
// and drawn left-aligned, right-aligned or centred with a first-line or
// hanging indent.  DCTextState derives styled fonts from a DC's current font
// and restores the font and text colour afterwards.
//
// Markup: "\i" "/i" italic on/off, "/p" "\p" bold on/off, "\u" "/u"
// underline on/off, "\_" non-breaking space, "\n" line break, "\\" and "\/"
// the second character; any other pair after '\' or '/' stays as text; a
// '\' or '/' at the very end is dropped.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace NorvCommon {

// Style bits.
constexpr uint32_t kStyleBold = 1, kStyleItalic = 2, kStyleUnderline = 4, kStyleStrike = 8;

// Internal characters of laid-out text.
constexpr char16_t kNonBreakingSpace = 1, kLineBreak = 10, kBreakPoint = 30, kHyphenPoint = 31;

struct FontSpec {
    LOGFONTW font{};
    uint32_t style = 0;
    bool changed = false;

    void SetStyle(uint32_t bits);
    void AddStyle(uint32_t bits) { SetStyle(style | bits); }
    void RemoveStyle(uint32_t bits) { SetStyle(style & ~bits); }
};

class DCTextState {
public:
    explicit DCTextState(HDC hdc) : hdc_(hdc) {}
    ~DCTextState();
    DCTextState(const DCTextState&) = delete;
    DCTextState& operator=(const DCTextState&) = delete;

    HDC dc() const { return hdc_; }
    // The description of the DC's current font, made on first use.
    FontSpec& GetFont();
    // Selects a font made from the description when it changed.
    HDC ApplyFont();
    void SetStyle(uint32_t bits) { GetFont().SetStyle(bits); }
    void SetTextColor(COLORREF color);
    COLORREF GetTextColor() const { return ::GetTextColor(hdc_); }
    // Applies a colour and style and selects the font.
    void Apply(COLORREF color, uint32_t style);

private:
    HDC hdc_;
    std::unique_ptr<FontSpec> font_desc_;
    HGDIOBJ first_font_ = nullptr;
    HFONT created_ = nullptr;
    int64_t first_color_ = -1;
};

class CParagraph {
public:
    struct Run {
        std::u16string text;
        COLORREF color = 0;
        uint32_t style = 0;
    };
    struct Segment {
        COLORREF color = 0;
        uint32_t style = 0;
        std::u16string text;
        int width = 0;
    };
    struct CDrawLine {
        std::vector<Segment> segments;
        int width() const;
    };

    void Prepare(const std::u16string& text, COLORREF color, uint32_t style, int mode);
    // Lays the runs out for the state's DC; returns line height x lines.
    int Draw(DCTextState& state, int width, int indent, int alignment);
    void DrawLines(DCTextState& state, const RECT& rect) const;

    static std::u16string FormatText(const std::u16string& text);
    static std::u16string Hyphenate(const std::u16string& text);

    const std::vector<Run>& runs() const { return runs_; }
    const std::vector<std::shared_ptr<CDrawLine>>& lines() const { return lines_; }
    int line_height() const { return line_height_; }

private:
    struct wrap_state;
    void WrapText(DCTextState& s, const std::u16string& text, wrap_state& w);
    void add_run(const std::u16string& text, COLORREF color, uint32_t style);

    std::vector<Run> runs_;
    bool hyphenate_ = false;
    int alignment_ = 1;
    int indent_ = 0;
    int line_height_ = 0;
    int ascent_ = 0;
    std::vector<std::shared_ptr<CDrawLine>> lines_;
};

}  // namespace NorvCommon
