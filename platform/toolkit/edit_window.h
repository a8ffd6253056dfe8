// CXTPEditWindow: a single-line text field in a child window: a caret that
// blinks on the window system's clock, selection by mouse (drag, double
// click for a word) and by Shift with the arrows, Home and End, word steps
// with Ctrl, Backspace and Delete, Ctrl+A, the clipboard (Ctrl+C, X, V and
// Ctrl/Shift+Insert, Shift+Delete), horizontal scrolling, and typed text of
// any script as WM_CHAR (X11 input methods deliver Cyrillic that way).
// Pasted text keeps its first line only, and the text never grows past the
// length limit, so a huge clipboard cannot make it allocate without bound.
#pragma once

#include <functional>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/win32/window_types.h"

class CXTPPaintManager;

class CXTPEditWindow {
public:
    CXTPEditWindow();
    ~CXTPEditWindow();
    CXTPEditWindow(const CXTPEditWindow&) = delete;
    CXTPEditWindow& operator=(const CXTPEditWindow&) = delete;

    static constexpr size_t kDefaultLimit = 1024;
    static constexpr UINT kCaretTimer = 0x4544;
    static constexpr UINT kBlinkMs = 530;

    bool Create(HWND parent, const RECT& r, int id);
    void Destroy();
    HWND GetSafeHwnd() const { return hwnd_; }
    void SetPaintManager(CXTPPaintManager* pm) { paint_ = pm; }

    const std::u16string& GetText() const { return text_; }
    void SetText(const std::u16string& s);  // caret at the end, no notification
    void SetLimit(size_t n) { limit_ = n ? n : kDefaultLimit; }
    size_t GetLimit() const { return limit_; }
    void SetEnabled(bool e);
    // The selection as [start, end) in UTF-16 units; the caret is at `caret`.
    size_t GetSelStart() const { return std::min(anchor_, caret_); }
    size_t GetSelEnd() const { return std::max(anchor_, caret_); }
    size_t GetCaret() const { return caret_; }
    void SetSel(size_t anchor, size_t caret);
    bool IsCaretShown() const { return caret_on_ && has_focus_; }
    bool HasFocus() const { return has_focus_; }

    // After every change by the user.
    std::function<void()> on_change;
    // Enter and Escape in the field.
    std::function<void()> on_return;
    std::function<void()> on_escape;
    // Keys the field does not use (Up, Down, Tab, F4) go here first; true
    // when the owner used them.
    std::function<bool(UINT vk)> on_key;
    // Focus changes.
    std::function<void(bool focused)> on_focus;

    // Editing operations (also used by the keys).
    void ReplaceSel(const std::u16string& s);
    void Copy() const;
    void Cut();
    void Paste();
    void SelectAll() { SetSel(0, text_.size()); }

    // The x of a text position in client coordinates (tests and drawing).
    int PositionToX(size_t pos) const;
    size_t XToPosition(int x) const;

    static LRESULT proc(HWND h, UINT m, WPARAM w, LPARAM l);

private:
    LRESULT handle(UINT m, WPARAM w, LPARAM l);
    void paint(HDC dc);
    void on_keydown(UINT vk);
    void on_char(char16_t c);
    void move_caret(size_t pos, bool extend);
    void changed();
    void ensure_visible();
    void restart_blink();
    size_t prev_pos(size_t p) const;
    size_t next_pos(size_t p) const;
    size_t word_left(size_t p) const;
    size_t word_right(size_t p) const;
    HFONT font() const;

    HWND hwnd_ = nullptr;
    CXTPPaintManager* paint_ = nullptr;
    std::u16string text_;
    size_t limit_ = kDefaultLimit;
    size_t anchor_ = 0, caret_ = 0;
    int scroll_ = 0;  // pixels of text scrolled out at the left
    bool enabled_ = true, has_focus_ = false, caret_on_ = false, dragging_ = false;
};
