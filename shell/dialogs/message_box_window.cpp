/*
 * Shows message boxes as modal dialogs of the shell, once InstallMessageBoxWindows has made
 * ShowMessageBoxWindow the platform's presenter. For a request it builds a MessageBoxDialog, whose
 * constructor breaks the text into lines and fixes the whole layout before a window exists;
 * OnInitDialog then makes the buttons, and Paint draws the icon and the lines. A click or a key
 * ends in OnCommand, which closes the box with the button's id, and ShowMessageBoxWindow turns
 * that into the answer. Open boxes stand in a map under a mutex, from which MessageBoxTextLayout
 * reads.
 */
#include "shell/dialogs/message_box_window.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/gdi/gdi.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/threading.h"
#include "platform/win32/window.h"
#include "shell/dialogs/dialog_controls.h"
#include "shell/dialogs/dialog_window.h"
#include "util/utf8.h"

namespace NorvShell {

namespace {

// Pixels. kMaxTextWidth limits the breaking of lines, not the box: a single word wider than it
// makes the box wider.
constexpr int kMargin = 12, kIconSize = 32, kMaxTextWidth = 440, kButtonHeight = 23,
              kButtonGap = 6, kMinButtonWidth = 75, kMinWidth = 200;

class MessageBoxDialog;

// The open boxes, for the tests' look at their layout.
std::mutex& open_mutex() {
    static std::mutex m;
    return m;
}
// Use only with open_mutex held. The pointers are not owned; Forget takes a box out before the
// object is gone.
std::map<HWND, MessageBoxDialog*>& open_boxes() {
    static std::map<HWND, MessageBoxDialog*> boxes;
    return boxes;
}

// Measures in the font selected into the DC, so the caller selects the dialog font first.
SIZE text_size(HDC dc, const std::u16string& s) {
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, s.data(), static_cast<int>(s.size()), &size);
    return size;
}

// The text broken into lines of at most `width` pixels in the dialog font:
// at line feeds, then between words (a word wider than a line stands
// alone).
std::vector<std::u16string> break_lines(HDC dc, const std::u16string& text, int width) {
    std::vector<std::u16string> lines;
    std::size_t from = 0;
    // The comparison includes the end, so an empty text gives one empty line, and "a" followed by
    // a line feed gives "a" and an empty line.
    while (from <= text.size()) {
        std::size_t end = text.find(u'\n', from);
        if (end == std::u16string::npos) end = text.size();
        std::u16string paragraph = text.substr(from, end - from);
        // Takes off the carriage return of a CR LF pair, which would otherwise be measured and
        // drawn.
        if (!paragraph.empty() && paragraph.back() == u'\r') paragraph.pop_back();
        std::u16string line;
        std::size_t i = 0;
        bool any = false;
        while (i <= paragraph.size()) {
            std::size_t space = paragraph.find(u' ', i);
            if (space == std::u16string::npos) space = paragraph.size();
            std::u16string word = paragraph.substr(i, space - i);
            // Spaces inside a line are kept, double ones too, but those at the start of a
            // paragraph drop out because the line is still empty.
            std::u16string joined = line.empty() ? word : line + u' ' + word;
            // With a width of 440, a line of 400 that would grow to 450 is closed, and the word
            // opens the next one. The check for an empty line keeps an overlong word from leaving
            // a blank line above it.
            if (!line.empty() && text_size(dc, joined).cx > width) {
                lines.push_back(line);
                line = word;
            } else {
                line = joined;
            }
            any = true;
            i = space + 1;
        }
        // What is left over after the last word is the paragraph's last line.
        if (any || paragraph.empty()) lines.push_back(line);
        from = end + 1;
    }
    return lines;
}

class MessageBoxDialog : public DialogWindow {
public:
    explicit MessageBoxDialog(const platform::message_box_request& r)
        : request_(r),
          caption_(unicore::from_utf8(r.caption)),
          text_(unicore::from_utf8(r.text)),
          buttons_(platform::message_box_buttons(r.flags)),
          default_(platform::message_box_default_answer(r.flags)),
          icon_(r.flags & platform::MB_ICONMASK) {
        if (caption_.empty()) caption_ = u"Ошибка";
        // Needs the text, the buttons and the icon, so it runs after they are set; InitialSize
        // only returns what it worked out.
        Measure();
    }
    // Covers a box that closed without a button; after OnCommand there is nothing left to take
    // out.
    ~MessageBoxDialog() override { Forget(); }

    RECT TextRect() const { return text_rect_; }
    const std::vector<std::u16string>& Lines() const { return lines_; }

protected:
    std::u16string Caption() const override { return caption_; }
    SIZE InitialSize() const override { return size_; }
    bool OnInitDialog() override {
        {
            // The inner block releases the lock before the buttons are made.
            std::lock_guard<std::mutex> lock(open_mutex());
            open_boxes()[GetHwnd()] = this;
        }
        // Kept apart from GetHwnd as the box's key in the map, for Forget to use.
        hwnd_ = GetHwnd();
        MakeButtons();
        CenterOverOwner();
        // The box takes the keys: Enter and Esc are its own.
        SetFocus(GetHwnd());
        return true;
    }
    // Ids that are not among the box's buttons are ignored, so a box with Yes and No cannot end
    // with Cancel. The box leaves the map before it ends.
    void OnCommand(int id) override {
        if (std::find(buttons_.begin(), buttons_.end(), id) != buttons_.end()) {
            Forget();
            EndDialog(id);
        }
    }
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override {
        switch (message) {
            case WM_PAINT:
                handled = true;
                Paint();
                return 0;
            case WM_ERASEBKGND:
                handled = true;
                return 1;
            case WM_KEYDOWN:
                if (wparam == VK_RETURN) {
                    handled = true;
                    // The default as it stands now, which Tab and the arrows may have moved.
                    OnCommand(default_);
                    return 0;
                }
                if (wparam == VK_ESCAPE) {
                    handled = true;
                    Cancel();
                    return 0;
                }
                if (wparam == VK_TAB || wparam == VK_LEFT || wparam == VK_RIGHT) {
                    // Tab and the arrows move the default to the next button
                    // (Shift+Tab and Left: the one before).
                    handled = true;
                    // A negative key state means that the key is down.
                    const bool back =
                        wparam == VK_LEFT || (wparam == VK_TAB && GetKeyState(VK_SHIFT) < 0);
                    auto at = std::find(buttons_.begin(), buttons_.end(), default_);
                    std::size_t i = static_cast<std::size_t>(at - buttons_.begin());
                    const std::size_t n = buttons_.size();
                    // Goes round at both ends: with three buttons, back from 0 is (0 + 3 - 1) % 3
                    // = 2 and forward from 2 is 0. Adding n first keeps the unsigned index from
                    // passing below zero.
                    default_ = buttons_[back ? (i + n - 1) % n : (i + 1) % n];
                    // The mark is set when a button is created, so moving it means making the row
                    // anew.
                    MakeButtons();
                    return 0;
                }
                break;
            case WM_CLOSE:
                // Handled here so that the close button follows the same rule as Esc.
                handled = true;
                Cancel();
                return 0;
            default:
                break;
        }
        return DialogWindow::OnMessage(message, wparam, lparam, handled);
    }

private:
    // Esc and the close button: Cancel where there is one; a box with OK
    // alone answers OK; others stay until a button is chosen.
    void Cancel() {
        if (std::find(buttons_.begin(), buttons_.end(), platform::IDCANCEL) != buttons_.end())
            OnCommand(platform::IDCANCEL);
        else if (buttons_.size() == 1 && buttons_[0] == platform::IDOK)
            OnCommand(platform::IDOK);
    }

    // The buttons, centred in their row, the default one marked.
    void MakeButtons() {
        // Finds nothing on the first call; later it removes the row with the old mark, so no id
        // exists twice.
        for (int id : buttons_)
            if (HWND b = GetDlgItem(GetHwnd(), id)) DestroyWindow(b);
        // A lone button of 75 in a box of 200 starts at (200 - 75) / 2 = 62.
        int x = (size_.cx - row_width_) / 2;
        for (int id : buttons_) {
            RECT r{x, button_top_, x + button_width_, button_top_ + kButtonHeight};
            CreateDialogButton(GetHwnd(), id, MessageBoxButtonText(id), r, id == default_);
            x += button_width_ + kButtonGap;
        }
        // The focus returns to the box itself, since its OnMessage is what handles Enter, Esc and
        // Tab.
        SetFocus(GetHwnd());
    }

    // May be called repeatedly: the first call clears the handle, and later ones erase nothing.
    void Forget() {
        std::lock_guard<std::mutex> lock(open_mutex());
        if (hwnd_) open_boxes().erase(hwnd_);
        hwnd_ = nullptr;
    }

    void Measure() {
        // No window exists yet, so a memory DC serves for measuring, with the same font that Paint
        // selects.
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, DialogFont());
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        line_height_ = std::max<int>(tm.tmHeight, 13);
        lines_ = break_lines(dc, text_, kMaxTextWidth);
        int text_width = 0;
        for (const auto& l : lines_) text_width = std::max<int>(text_width, text_size(dc, l).cx);
        // All buttons share one width, that of the widest caption plus 16 but at least 75: a
        // caption of 70 pixels makes them all 86.
        button_width_ = kMinButtonWidth;
        for (int b : buttons_)
            button_width_ =
                std::max<int>(button_width_, text_size(dc, MessageBoxButtonText(b)).cx + 16);
        SelectObject(dc, old);
        DeleteDC(dc);
        // The text starts at 12 without an icon and at 12 + 32 + 12 = 56 with one.
        const int text_left = kMargin + (icon_ ? kIconSize + kMargin : 0);
        const int text_height = static_cast<int>(lines_.size()) * line_height_;
        // The taller of text and icon. One line of 13 beside an icon gives 32, puts the text at 12
        // + 19 / 2 = 21 and the buttons at 60, and makes the box 95 high.
        const int body = std::max(text_height, icon_ ? kIconSize : 0);
        // The text stands level with the icon's middle when it is shorter.
        const int text_top = kMargin + (body - text_height) / 2;
        text_rect_ = RECT{text_left, text_top, text_left + text_width, text_top + text_height};
        // One gap fewer than buttons: three of 75 take 225 + 12 = 237.
        row_width_ = static_cast<int>(buttons_.size()) * button_width_ +
                     (static_cast<int>(buttons_.size()) - 1) * kButtonGap;
        button_top_ = kMargin + body + kMargin + 4;
        // The widest of three needs: the minimum, the text with its right margin, and the button
        // row with both margins.
        size_.cx = std::max({kMinWidth, text_rect_.right + kMargin, row_width_ + 2 * kMargin});
        size_.cy = button_top_ + kButtonHeight + kMargin;
    }

    void DrawIcon(HDC dc) const {
        if (!icon_) return;
        // The counterpart of the centring in Measure: beside text 65 high the icon starts at 12 +
        // 33 / 2 = 28, and beside shorter text it stays at the margin.
        const int l = kMargin, t = kMargin + (std::max<int>(kIconSize, text_rect_.bottom -
                                                                     text_rect_.top) -
                                              kIconSize) /
                                                 2;
        // Without a pen the shapes have no outline.
        HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
        COLORREF fill = RGB(30, 90, 200);  // information and question
        if (icon_ == platform::MB_ICONERROR) fill = RGB(200, 30, 30);
        HBRUSH brush = CreateSolidBrush(icon_ == platform::MB_ICONWARNING ? RGB(245, 190, 20) : fill);
        HGDIOBJ old_brush = SelectObject(dc, brush);
        if (icon_ == platform::MB_ICONWARNING) {
            POINT tri[3] = {{l + kIconSize / 2, t}, {l + kIconSize, t + kIconSize - 2},
                            {l, t + kIconSize - 2}};
            Polygon(dc, tri, 3);
        } else {
            Ellipse(dc, l, t, l + kIconSize, t + kIconSize);
        }
        // The brush is taken out of the DC before it is deleted; the pens and fonts below follow
        // the same order.
        SelectObject(dc, old_brush);
        DeleteObject(brush);
        SelectObject(dc, old_pen);
        if (icon_ == platform::MB_ICONERROR) {
            // A white cross.
            HPEN pen = CreatePen(PS_SOLID, 4, RGB(255, 255, 255));
            HGDIOBJ old = SelectObject(dc, pen);
            MoveToEx(dc, l + 10, t + 10, nullptr);
            LineTo(dc, l + 22, t + 22);
            MoveToEx(dc, l + 22, t + 10, nullptr);
            LineTo(dc, l + 10, t + 22);
            SelectObject(dc, old);
            DeleteObject(pen);
            // The cross is the whole mark of an error, so no letter is drawn over it.
            return;
        }
        // "!", "i" or "?" in a bold face.
        LOGFONTW lf{};
        // A negative height asks for the size of the characters, not of the line cell.
        lf.lfHeight = -22;
        lf.lfWeight = FW_BOLD;
        lf.lfCharSet = DEFAULT_CHARSET;
        const char16_t face[] = u"DejaVu Sans";
        // The end of the array includes its closing zero, so the face name is terminated.
        std::copy(std::begin(face), std::end(face), lf.lfFaceName);
        HFONT font = CreateFontIndirectW(&lf);
        HGDIOBJ old = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        const bool warning = icon_ == platform::MB_ICONWARNING;
        SetTextColor(dc, warning ? RGB(0, 0, 0) : RGB(255, 255, 255));
        const char16_t* mark = warning ? u"!" : icon_ == platform::MB_ICONQUESTION ? u"?" : u"i";
        // The top of the warning's rectangle is 4 lower, which moves the centred "!" down by 2,
        // towards the wide part of the triangle.
        RECT r{l, t + (warning ? 4 : 0), l + kIconSize, t + kIconSize};
        DrawTextW(dc, mark, 1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, old);
        DeleteObject(font);
    }

    void Paint() {
        PaintBuffered(GetHwnd(), [this](HDC dc, const RECT&) {
            DrawIcon(dc);
            HGDIOBJ old = SelectObject(dc, DialogFont());
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            int y = text_rect_.top;
            for (const auto& line : lines_) {
                RECT r{text_rect_.left, y, text_rect_.right + 1, y + line_height_};
                // One call for each line, because break_lines has already done the breaking.
                // DT_NOPREFIX shows an "&" as it is.
                DrawTextW(dc, line.c_str(), static_cast<int>(line.size()), &r,
                          DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
                y += line_height_;
            }
            SelectObject(dc, old);
        });
    }

    platform::message_box_request request_;
    std::u16string caption_, text_;
    std::vector<int> buttons_;
    // The button that Enter chooses; it starts from the request's flags and moves with Tab and the
    // arrows.
    int default_;
    unsigned icon_;
    // Set once by Measure in the constructor, as is text_rect_, and not changed while the box is
    // in the map.
    std::vector<std::u16string> lines_;
    int line_height_ = 13;
    RECT text_rect_{};
    int button_width_ = kMinButtonWidth, row_width_ = 0, button_top_ = 0;
    SIZE size_{kMinWidth, 100};
    // The key in the map of open boxes; null before the box is entered and after Forget.
    HWND hwnd_ = nullptr;
};

}  // namespace

// Serves both the measuring and the making of the buttons, so captions and widths agree. An
// unknown answer has an empty caption.
std::u16string MessageBoxButtonText(int answer) {
    switch (answer) {
        case platform::IDOK:
            return u"ОК";
        case platform::IDCANCEL:
            return u"Отмена";
        case platform::IDABORT:
            return u"Прервать";
        case platform::IDRETRY:
            return u"Повтор";
        case platform::IDIGNORE:
            return u"Пропустить";
        case platform::IDYES:
            return u"Да";
        case platform::IDNO:
            return u"Нет";
        case platform::IDTRYAGAIN:
            return u"Повторить";
        case platform::IDCONTINUE:
            return u"Продолжить";
        default:
            return {};
    }
}

int ShowMessageBoxWindow(const platform::message_box_request& request) {
    HWND owner = static_cast<HWND>(request.owner);
    // An owner that no longer exists counts as none, and the box then blocks the thread's windows
    // instead.
    if (owner && !IsWindow(owner)) owner = nullptr;
    // Without an owner the box is modal over every window of this thread.
    std::vector<HWND> disabled;
    if (!owner) {
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND w, LPARAM p) -> BOOL {
                // Only windows that are enabled now are noted, so the restoring below does not
                // enable one that was disabled before. The callback captures nothing, so the list
                // travels in the LPARAM.
                if (IsWindowVisible(w) && IsWindowEnabled(w))
                    reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&disabled));
        // Done before the box is created, so the box is not among the disabled windows.
        for (HWND w : disabled) EnableWindow(w, FALSE);
    }
    MessageBoxDialog box(request);
    intptr_t answer = box.DoModal(owner);
    // A window may have been destroyed while the box was open, hence the check before enabling it.
    for (HWND w : disabled)
        if (IsWindow(w)) EnableWindow(w, TRUE);
    // A box that could not run, or ended by other means (the program
    // quitting), answers as Esc would, else with its default button.
    if (!box.IsEnded()) return 0;
    const std::vector<int> buttons = platform::message_box_buttons(request.flags);
    // An answer counts only if it is one of the box's buttons. A -1 from a box with OK and Cancel
    // becomes Cancel; from one with Yes and No it becomes the default button.
    if (std::find(buttons.begin(), buttons.end(), static_cast<int>(answer)) != buttons.end())
        return static_cast<int>(answer);
    if (std::find(buttons.begin(), buttons.end(), platform::IDCANCEL) != buttons.end())
        return platform::IDCANCEL;
    return platform::message_box_default_answer(request.flags);
}

void InstallMessageBoxWindows() {
    platform::set_message_box_presenter(&ShowMessageBoxWindow);
}

void UninstallMessageBoxWindows() {
    // A null presenter takes the shell's window out again.
    platform::set_message_box_presenter(nullptr);
}

// The lock is held while the layout is copied, so the box cannot leave the map and be destroyed
// meanwhile. Either output may be null when it is not wanted; false means that the window is no
// open box.
bool MessageBoxTextLayout(HWND box, RECT* text, std::vector<std::u16string>* lines) {
    std::lock_guard<std::mutex> lock(open_mutex());
    auto it = open_boxes().find(box);
    if (it == open_boxes().end()) return false;
    if (text) *text = it->second->TextRect();
    if (lines) *lines = it->second->Lines();
    return true;
}

}  // namespace NorvShell
