// CXTPMultiLineEdit: a text field of several lines in a child window.  The
// text wraps at word boundaries to the field's width (a word wider than the
// field is broken where it must), Enter starts a new line, and the field
// scrolls up and down to keep the caret in view.  The caret blinks on the
// window system's clock; selection by mouse and by Shift with the arrows;
// Home and End go to the ends of the shown line, with Ctrl to the ends of
// the text; Up and Down keep the caret's x; Page Up and Page Down move by
// the lines the field shows; Ctrl+A and the clipboard (Ctrl+C, X, V and
// Ctrl/Shift+Insert, Shift+Delete).  Line breaks are kept as "\n" (pasted
// "\r\n" and "\r" become "\n"); the text never grows past the length limit.
// While the field is empty and has no focus it shows its prompt in grey,
// wrapped like the text.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/win32/window_types.h"

class CXTPMultiLineEdit {
public:
    CXTPMultiLineEdit();
    virtual ~CXTPMultiLineEdit();
    CXTPMultiLineEdit(const CXTPMultiLineEdit&) = delete;
    CXTPMultiLineEdit& operator=(const CXTPMultiLineEdit&) = delete;

    static constexpr size_t kDefaultLimit = 4096;
    static constexpr UINT kCaretTimer = 0x4545;
    static constexpr UINT kBlinkMs = 530;
    static constexpr int kMargin = 3;  // left and right of the text

    bool Create(HWND parent, const RECT& r, int id);
    void Destroy();
    HWND GetSafeHwnd() const { return hwnd_; }

    const std::u16string& GetText() const { return text_; }
    // Caret at the end, no notification; line breaks become "\n".
    void SetText(const std::u16string& s);
    void SetLimit(size_t n) { limit_ = n ? n : kDefaultLimit; }
    size_t GetLimit() const { return limit_; }
    void SetPrompt(const std::u16string& prompt);
    const std::u16string& GetPrompt() const { return prompt_; }
    // Whether the prompt is shown now (empty and without the focus).
    bool IsPromptShown() const { return text_.empty() && !has_focus_; }

    size_t GetSelStart() const { return std::min(anchor_, caret_); }
    size_t GetSelEnd() const { return std::max(anchor_, caret_); }
    size_t GetCaret() const { return caret_; }
    void SetSel(size_t anchor, size_t caret);
    void SelectAll() { SetSel(0, text_.size()); }
    bool HasFocus() const { return has_focus_; }

    // The shown lines: [start, end) of the text each (end before a line
    // break), as wrapped to the width.
    struct Line {
        size_t start, end;
    };
    const std::vector<Line>& GetLines() const { return lines_; }
    int GetLineHeight() const { return line_height_; }
    // The first shown line's top, in pixels of text scrolled out.
    int GetScroll() const { return scroll_; }
    // The line of a text position, and a position's place in the client.
    size_t LineOf(size_t pos) const;
    POINT PositionToPoint(size_t pos) const;
    size_t PointToPosition(POINT p) const;

    void ReplaceSel(const std::u16string& s);
    void Copy() const;
    void Cut();
    void Paste();

    // After every change by the user; on focus changes.
    std::function<void()> on_change;
    std::function<void(bool focused)> on_focus;
    // Keys the field does not use (Escape, Tab, F-keys) go here.
    std::function<void(UINT vk)> on_key;

    static LRESULT proc(HWND h, UINT m, WPARAM w, LPARAM l);

private:
    LRESULT handle(UINT m, WPARAM w, LPARAM l);
    void paint(HDC dc);
    void on_keydown(UINT vk);
    void on_char(char16_t c);
    void move_caret(size_t pos, bool extend, bool keep_x = false);
    void changed();
    void wrap();
    int wrap_width() const;
    void ensure_visible();
    void restart_blink();
    int text_width(size_t from, size_t to) const;
    int visible_lines() const;
    size_t prev_pos(size_t p) const;
    size_t next_pos(size_t p) const;
    size_t word_left(size_t p) const;
    size_t word_right(size_t p) const;
    HFONT font() const;

    HWND hwnd_ = nullptr;
    std::u16string text_, prompt_;
    size_t limit_ = kDefaultLimit;
    size_t anchor_ = 0, caret_ = 0;
    std::vector<Line> lines_{{0, 0}};
    int line_height_ = 13;
    int scroll_ = 0;
    int goal_x_ = -1;  // the x Up and Down keep
    bool has_focus_ = false, caret_on_ = false, dragging_ = false;
};
