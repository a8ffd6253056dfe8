/*
 * Reads marked-up text into styled runs, wraps them to a width and paints the lines. Prepare fills
 * runs_, Draw measures and wraps them into lines_ and returns the height without painting, and
 * DrawLines paints what the last Draw stored, so the calls go in that order. Both later steps work
 * through a DCTextState, which changes the device context's font and colour as segments need them
 * and puts the first ones back when it is destroyed. A width holds only for the font selected when
 * it was measured, so Apply has to come before measuring.
 */
#include "map/labels/paragraph.h"

#include <algorithm>

namespace NorvCommon {

// ---- DCTextState ------------------------------------------------------------

void FontSpec::SetStyle(uint32_t bits) {
    // Only attributes whose bits differ are written, so a weight of 600, which GetFont reads as
    // bold, stays 600 while bold stays on.
    uint32_t diff = bits ^ style;
    if (!diff) return;
    if (diff & kStyleBold) font.lfWeight = (bits & kStyleBold) ? FW_BOLD : FW_NORMAL;
    if (diff & kStyleItalic) font.lfItalic = (bits & kStyleItalic) ? 1 : 0;
    if (diff & kStyleUnderline) font.lfUnderline = (bits & kStyleUnderline) ? 1 : 0;
    if (diff & kStyleStrike) font.lfStrikeOut = (bits & kStyleStrike) ? 1 : 0;
    style = bits;
    changed = true;
}

DCTextState::~DCTextState() {
    // The old font goes back first, because GDI does not delete a font that is still selected.
    if (first_font_) SelectObject(hdc_, first_font_);
    if (created_) DeleteObject(created_);
    if (first_color_ >= 0) ::SetTextColor(hdc_, static_cast<COLORREF>(first_color_));
}

FontSpec& DCTextState::GetFont() {
    if (!font_desc_) {
        font_desc_ = std::make_unique<FontSpec>();
        GetObjectW(GetCurrentObject(hdc_, OBJ_FONT), sizeof(LOGFONTW), &font_desc_->font);
        const LOGFONTW& f = font_desc_->font;
        font_desc_->style = (f.lfWeight >= 600 ? kStyleBold : 0) | (f.lfItalic ? kStyleItalic : 0) |
                       (f.lfUnderline ? kStyleUnderline : 0) | (f.lfStrikeOut ? kStyleStrike : 0);
    }
    return *font_desc_;
}

HDC DCTextState::ApplyFont() {
    FontSpec& desc = GetFont();
    if (!desc.changed) return hdc_;
    HFONT f = CreateFontIndirectW(&desc.font);
    if (f) {
        HGDIOBJ replaced = SelectObject(hdc_, f);
        // The first font replaced belongs to the device context and is kept for the destructor;
        // later ones were created here and are deleted once they are deselected.
        if (!first_font_)
            first_font_ = replaced;
        else if (created_)
            DeleteObject(created_);
        created_ = f;
    }
    desc.changed = false;
    return hdc_;
}

void DCTextState::SetTextColor(COLORREF color) {
    COLORREF old = ::SetTextColor(hdc_, color);
    if (first_color_ < 0) first_color_ = old;
}

void DCTextState::Apply(COLORREF color, uint32_t style) {
    SetTextColor(color);
    SetStyle(style);
    ApplyFont();
}

// ---- CParagraph ---------------------------------------------------------------

int CParagraph::CDrawLine::width() const {
    int w = 0;
    for (const Segment& s : segments) w += s.width;
    return w;
}

void CParagraph::add_run(const std::u16string& text, COLORREF color, uint32_t style) {
    if (text.empty()) return;
    // Runs are wrapped and hyphenated one by one, so joining equal neighbours keeps words whole.
    if (!runs_.empty() && runs_.back().color == color && runs_.back().style == style)
        runs_.back().text += text;
    else
        runs_.push_back({text, color, style});
}

void CParagraph::Prepare(const std::u16string& text, COLORREF color, uint32_t style, int mode) {
    runs_.clear();
    lines_.clear();
    hyphenate_ = mode == 1;
    alignment_ = 1;
    std::u16string pending;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t ch = text[i];
        if (ch != u'\\' && ch != u'/') {
            pending += ch;
            continue;
        }
        if (i + 1 == text.size()) break;  // a trailing '\' or '/' is dropped
        char16_t next = text[i + 1];
        std::u16string literal;
        uint32_t on = 0, off = 0;
        // The backslash switches italic and underline on and the slash switches them off; for p it
        // is the reverse: /p sets bold and \p clears it. Pairs without a meaning stay as text, so
        // 1/2 is unchanged.
        bool slash = ch == u'/';
        if (!slash && (next == u'\\' || next == u'/'))
            literal = std::u16string(1, next);
        else if (!slash && next == u'_')
            literal = std::u16string(1, kNonBreakingSpace);
        else if (!slash && next == u'n')
            literal = std::u16string(1, kLineBreak);
        else if (next == u'i')
            (slash ? off : on) = kStyleItalic;
        else if (next == u'p')
            (slash ? on : off) = kStyleBold;
        else if (next == u'u')
            (slash ? off : on) = kStyleUnderline;
        else
            literal = std::u16string{ch, next};
        ++i;
        if (!literal.empty() && on == 0 && off == 0) {
            pending += literal;
            continue;
        }
        add_run(pending, color, style);
        pending.clear();
        style = (style | on) & ~off;
    }
    add_run(pending, color, style);
}

// a b becomes a\_b, which Prepare reads as a non-breaking space, so the text is not wrapped there.
std::u16string CParagraph::FormatText(const std::u16string& text) {
    std::u16string out;
    for (char16_t c : text) {
        if (c == u' ')
            out += u"\\_";
        else
            out += c;
    }
    return out;
}

namespace {

int measure(HDC hdc, const std::u16string& text) {
    if (text.empty()) return 0;
    SIZE sz{0, 0};
    GetTextExtentPoint32W(hdc, text.data(), static_cast<int>(text.size()), &sz);
    return sz.cx;
}

}  // namespace

struct CParagraph::wrap_state {
    int first_width = 0, other_width = 0;
    CDrawLine line;
    std::vector<std::shared_ptr<CDrawLine>> lines;
    COLORREF color = 0;
    uint32_t style = 0;

    int available() const { return (lines.empty() ? first_width : other_width) - line.width(); }

    // Removes trailing spaces of the line, segment by segment.
    void trim(DCTextState& s) {
        // A segment that held only spaces ends with width 0 and is removed, and the segment before
        // it is trimmed next.
        while (!line.segments.empty()) {
            Segment& seg = line.segments.back();
            while (!seg.text.empty() && seg.text.back() == u' ') seg.text.pop_back();
            s.Apply(seg.color, seg.style);
            seg.width = measure(s.dc(), seg.text);
            if (seg.width > 0) break;
            line.segments.pop_back();
        }
        // WrapText goes on measuring the current run, whose font the loop may have replaced.
        s.Apply(color, style);
    }
    void end_line(DCTextState& s) {
        trim(s);
        lines.push_back(std::make_shared<CDrawLine>(line));
        line = CDrawLine{};
    }
};

void CParagraph::WrapText(DCTextState& s, const std::u16string& text, wrap_state& w) {
    // L is this run's text on the current line up to the last break position; R is the same text
    // as it would look if the line ended there, with a hyphen at a hyphen point. For молоко marked
    // as мо-ло-ко, L is мо and R is мо- after the first mark.
    std::u16string L, R;
    bool skip = false;
    int avail = w.available();
    size_t word_start = 0;
    auto emit_segment = [&](const std::u16string& t) {
        w.line.segments.push_back({w.color, w.style, t, measure(s.dc(), t)});
    };
    for (size_t i = 0; i <= text.size(); ++i) {
        bool at_end = i == text.size();
        char16_t ch = at_end ? 0 : text[i];
        if (!at_end && ch != kLineBreak && ch != kBreakPoint && ch != kHyphenPoint && ch != u' ')
            continue;
        if (skip)
            while (word_start < i && text[word_start] == u' ') ++word_start;
        std::u16string word = text.substr(word_start, i - word_start);
        // Done only after the break positions are found, so these spaces do not divide the text.
        std::replace(word.begin(), word.end(), kNonBreakingSpace, u' ');
        std::u16string trial = L + word;
        if (ch == kHyphenPoint) trial += u'-';
        int tw = measure(s.dc(), trial);
        if (avail < tw) {
            // The piece does not fit: the line closes with R, and the piece starts the next line
            // without its leading spaces, even if it is wider than that line.
            emit_segment(R);
            w.end_line(s);
            size_t lead = word.find_first_not_of(u' ');
            L = lead == std::u16string::npos ? std::u16string() : word.substr(lead);
            R = L;
            if (ch == kHyphenPoint) R += u'-';
            avail = w.other_width;
            skip = R.empty();
        } else {
            L += word;
            R = trial;
        }
        if (at_end) break;
        if (ch == kLineBreak) {
            emit_segment(R);
            w.end_line(s);
            L.clear();
            R.clear();
            skip = false;
            avail = w.other_width;
            word_start = i + 1;
        } else if (ch == u' ') {
            // A space stays at the front of the next piece, so its width counts only together with
            // the word after it.
            word_start = skip ? i + 1 : i;
        } else {
            word_start = i + 1;
        }
    }
    // The line stays open here, and the next run continues on it.
    if (!R.empty()) emit_segment(R);
}

int CParagraph::Draw(DCTextState& s, int width, int indent, int alignment) {
    // ascent_ and line_height_ come from the plain style, whatever styles the runs use.
    s.Apply(0, 0);
    TEXTMETRICW tm{};
    GetTextMetricsW(s.dc(), &tm);
    SIZE sz{0, 0};
    GetTextExtentPoint32W(s.dc(), u"W", 1, &sz);
    wrap_state w;
    // With width 200, an indent of 20 gives 180 and 200; an indent of -20 gives 200 and 180.
    w.first_width = indent >= 0 ? width - indent : width;
    w.other_width = indent >= 0 ? width : width + indent;
    for (const Run& run : runs_) {
        w.color = run.color;
        w.style = run.style;
        s.Apply(run.color, run.style);
        WrapText(s, hyphenate_ ? Hyphenate(run.text) : run.text, w);
    }
    w.trim(s);
    // Forced breaks keep empty lines, but an empty rest at the end adds none.
    if (w.line.width() != 0) w.lines.push_back(std::make_shared<CDrawLine>(w.line));
    lines_ = std::move(w.lines);
    ascent_ = tm.tmAscent;
    line_height_ = sz.cy;
    indent_ = indent;
    alignment_ = alignment;
    return line_height_ * static_cast<int>(lines_.size());
}

void CParagraph::DrawLines(DCTextState& s, const RECT& rect) const {
    int y = rect.top;
    int old_mode = SetBkMode(s.dc(), TRANSPARENT);
    for (size_t li = 0; li < lines_.size(); ++li) {
        const CDrawLine& line = *lines_[li];
        int x = rect.left;
        if (alignment_ == 1 || alignment_ == 3) {
            if (li == 0 && indent_ >= 0) x += indent_;
            if (li > 0 && indent_ < 0) x -= indent_;
            // From 0 to 200 with indent 20 and line width 100, x is 20 + (200 - 20 - 100) / 2 =
            // 60.
            if (alignment_ == 3) x += (rect.right - x - line.width()) / 2;
        } else if (alignment_ == 2) {
            x = rect.right - line.width();
        }
        for (const Segment& seg : line.segments) {
            s.Apply(seg.color, seg.style);
            TEXTMETRICW tm{};
            GetTextMetricsW(s.dc(), &tm);
            RECT r{x, y + tm.tmAscent - ascent_, rect.right, rect.bottom};
            // DT_NOPREFIX makes an ampersand print as itself instead of underlining the next
            // letter.
            DrawTextW(s.dc(), seg.text.data(), static_cast<int>(seg.text.size()), &r,
                      DT_SINGLELINE | DT_NOPREFIX | DT_LEFT | DT_TOP);
            x += seg.width;
        }
        y += line_height_;
    }
    SetBkMode(s.dc(), old_mode);
}

}  // namespace NorvCommon
