/*
 * Implements the child controls of the splash dialogs: a progress bar, a flat button and a
 * drop-down list. The create functions register a window class and make the window; control_proc
 * then builds the state object, routes painting to paint and other messages to handle, and deletes
 * the object with the window. User actions reach the parent as WM_COMMAND through notify_parent,
 * while changes made by message do not. The open part of the drop-down list is a separate popup
 * window whose messages popup_proc leads back into the same drop_list object.
 */
#include "shell/splash/splash_controls.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "shell/splash/splash_dialog.h"

namespace NorvShell::splash_ui {
namespace {

// Asks a flat button where its icon is (the icon's left edge + 1, 0 without).
constexpr UINT kButtonQueryIcon = WM_USER + 102;

constexpr COLORREF kFrameColor = RGB(54, 99, 91);
constexpr COLORREF kTextColor = RGB(51, 102, 51);
constexpr COLORREF kDisabledText = RGB(141, 141, 141);
constexpr COLORREF kHotFace = RGB(193, 210, 238);  // the Office-XP highlight
constexpr COLORREF kHotBorder = RGB(49, 106, 197);
constexpr COLORREF kPressedFace = RGB(152, 181, 226);

// Registers a class once; every control keeps its state in an object
// pointed to by GWLP_USERDATA and deleted at WM_NCDESTROY.
void register_class(const char16_t* name, WNDPROC proc) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    RegisterClassExW(&wc);  // a second registration fails harmlessly
}

template <class T>
T* state_of(HWND hwnd) {
    // Null before WM_NCCREATE and after WM_NCDESTROY. The type is not checked, so T must match the
    // class the window was created with.
    return reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

template <class T>
LRESULT control_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    T* self = state_of<T>(hwnd);
    // Messages that arrive earlier than this one find no object and get the default handling.
    // WM_NCCREATE itself goes on to DefWindowProcW below, which stores the window text and lets
    // the creation continue.
    if (msg == WM_NCCREATE) {
        self = new T(hwnd);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    if (!self) return DefWindowProcW(hwnd, msg, wparam, lparam);
    if (msg == WM_NCDESTROY) {
        // The pointer is cleared before the object is deleted, so a message that still arrives
        // falls back to the default handling.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        delete self;
        return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
    // Every control paints all of itself, without erasing first.
    if (msg == WM_ERASEBKGND) return 1;
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        self->paint(dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    // The control's result counts only if it reports the message as handled.
    bool handled = false;
    LRESULT r = self->handle(msg, wparam, lparam, handled);
    return handled ? r : DefWindowProcW(hwnd, msg, wparam, lparam);
}

void notify_parent(HWND hwnd, WORD code) {
    // The control's id goes into the low word and the code into the high word: id 1040 with code 1
    // gives 0x00010410. The parent's handler runs before SendMessageW returns, so callers notify
    // as their last step, after their own state is settled.
    SendMessageW(GetParent(hwnd), WM_COMMAND,
                 static_cast<WPARAM>(static_cast<DWORD>(GetDlgCtrlID(hwnd) & 0xFFFF) |
                                     static_cast<DWORD>(code) << 16),
                 reinterpret_cast<LPARAM>(hwnd));
}

std::u16string window_text(HWND hwnd) {
    std::u16string t(GetWindowTextLengthW(hwnd), u'\0');
    // The length excludes the terminator, while the buffer size passed must include it; the extra
    // character lands on the string's own terminator.
    if (!t.empty()) GetWindowTextW(hwnd, t.data(), static_cast<int>(t.size()) + 1);
    return t;
}

// A box of the face colour inside a one-pixel frame.
void framed_box(HDC dc, const RECT& r, COLORREF face, COLORREF frame = kFrameColor) {
    SplashFill(dc, r, face);
    SplashFrame(dc, r, frame);
}

// One line of text, left-aligned and centred vertically in the rectangle.
void draw_line(HDC dc, const std::u16string& text, RECT r, COLORREF color) {
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, color);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

int text_width(HDC dc, const std::u16string& text) {
    // Measures with the font that is selected in the DC, so the caller must select the control's
    // font first.
    SIZE s{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &s);
    return s.cx;
}

// ---- progress bar

class progress_bar {
public:
    explicit progress_bar(HWND hwnd) : hwnd_(hwnd) {}
    LRESULT handle(UINT msg, WPARAM wparam, LPARAM, bool& handled) {
        handled = true;
        switch (msg) {
            case kProgressSetPos: {
                int old = pos_;
                // Values outside the range are clamped, so 150 is stored as 100. The previous
                // position is returned, and a repaint is requested only when the position changes.
                pos_ = std::clamp(static_cast<int>(wparam), 0, 100);
                if (old != pos_) InvalidateRect(hwnd_, nullptr, FALSE);
                return old;
            }
            case kProgressGetPos:
                return pos_;
            default:
                handled = false;
                return 0;
        }
    }
    void paint(HDC dc) {
        RECT r;
        GetClientRect(hwnd_, &r);
        framed_box(dc, r, RGB(255, 255, 255));
        RECT bar{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
        int full = bar.right - bar.left;
        // Two pixels are kept free on each side for the frame and a gap. A control 265 wide has
        // 261 to fill, so position 50 paints 130.
        bar.right = bar.left + full * pos_ / 100;
        if (bar.right > bar.left) SplashFill(dc, bar, RGB(86, 160, 112));
    }

private:
    HWND hwnd_;
    int pos_ = 0;
};

// ---- flat button

class flat_button {
public:
    explicit flat_button(HWND hwnd) : hwnd_(hwnd) {}
    LRESULT handle(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) {
        handled = true;
        switch (msg) {
            case WM_SETFONT:
                // The control only borrows the font and does not delete it, so whoever set it must
                // keep it alive as long as the control may paint.
                font_ = reinterpret_cast<HFONT>(wparam);
                if (lparam) InvalidateRect(hwnd_, nullptr, FALSE);
                return 0;
            case WM_GETFONT:
                return reinterpret_cast<LRESULT>(font_);
            case kButtonSetImage: {
                // The previous bitmap is returned and neither one is deleted here; both remain the
                // caller's to free.
                HBITMAP old = icon_;
                icon_ = reinterpret_cast<HBITMAP>(lparam);
                InvalidateRect(hwnd_, nullptr, FALSE);
                return reinterpret_cast<LRESULT>(old);
            }
            case kButtonQueryIcon: {
                // Measured on the button's own thread, with its own font.
                int left = 0;
                // One is added so that an icon at the very left edge, position 0, differs from the
                // answer 0 for no icon.
                return shows_icon(&left) ? left + 1 : 0;
            }
            case kButtonSetTextColor:
                text_color_ = static_cast<COLORREF>(wparam);
                InvalidateRect(hwnd_, nullptr, FALSE);
                return 0;
            case WM_ENABLE:
                // A disabled button must not keep the look of a press or hover that began earlier.
                if (!wparam) hot_ = pressed_ = false;
                InvalidateRect(hwnd_, nullptr, FALSE);
                return 0;
            case WM_SETTEXT: {
                // The default handling stores the text that paint and measure read back through
                // window_text, so it has to run before the repaint is requested.
                LRESULT r = DefWindowProcW(hwnd_, msg, wparam, lparam);
                InvalidateRect(hwnd_, nullptr, FALSE);
                return r;
            }
            case WM_MOUSEMOVE: {
                POINT p = PointOf(lparam);
                // While the button holds the capture, moves outside it arrive here as well, so the
                // position has to be tested.
                bool over = inside(p);
                if (over != hot_) {
                    hot_ = over;
                    if (hot_) {
                        // A leave request is good for one WM_MOUSELEAVE only, so it is renewed
                        // whenever the mouse enters again. Without it the highlight would stay
                        // after the mouse has gone.
                        TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, hwnd_, 0};
                        TrackMouseEvent(&t);
                    }
                    InvalidateRect(hwnd_, nullptr, FALSE);
                }
                return 0;
            }
            case WM_MOUSELEAVE:
                hot_ = false;
                InvalidateRect(hwnd_, nullptr, FALSE);
                return 0;
            case WM_LBUTTONDOWN:
                if (!IsWindowEnabled(hwnd_)) return 0;
                pressed_ = true;
                // The capture brings the release here even when the mouse has moved off the
                // button, which lets the user cancel a click that way.
                SetCapture(hwnd_);
                SetFocus(hwnd_);
                InvalidateRect(hwnd_, nullptr, FALSE);
                return 0;
            case WM_LBUTTONUP: {
                if (!pressed_) return 0;
                // Cleared before ReleaseCapture, whose WM_CAPTURECHANGED would otherwise be taken
                // for a press that was interrupted.
                pressed_ = false;
                ReleaseCapture();
                InvalidateRect(hwnd_, nullptr, FALSE);
                POINT p = PointOf(lparam);
                if (inside(p) && IsWindowEnabled(hwnd_)) notify_parent(hwnd_, kButtonClicked);
                return 0;
            }
            case WM_CAPTURECHANGED:
                // The capture was lost in the middle of a press: the button returns to normal and
                // no click is reported.
                if (pressed_) {
                    pressed_ = false;
                    InvalidateRect(hwnd_, nullptr, FALSE);
                }
                return 0;
            case WM_KEYDOWN:
                // The click is reported as the key goes down; pressed_ stays untouched, so the
                // keyboard does not show the pressed face.
                if ((wparam == VK_SPACE || wparam == VK_RETURN) && IsWindowEnabled(hwnd_))
                    notify_parent(hwnd_, kButtonClicked);
                return 0;
            case WM_SETFOCUS:
            case WM_KILLFOCUS:
                InvalidateRect(hwnd_, nullptr, FALSE);
                return 0;
            default:
                handled = false;
                return 0;
        }
    }

    bool shows_icon(int* left) {
        HDC dc = GetDC(hwnd_);
        layout l = measure(dc);
        ReleaseDC(hwnd_, dc);
        if (left) *left = l.icon_left;
        return l.icon;
    }

private:
    struct layout {
        bool icon = false;
        int icon_left = 0, text_left = 0;
    };

    bool inside(POINT p) const {
        RECT r;
        GetClientRect(hwnd_, &r);
        return PtInRect(&r, p);
    }

    layout measure(HDC dc) {
        // Without a font of its own the control measures and draws with the DC's default one, and
        // there is then nothing to restore.
        HGDIOBJ old = font_ ? SelectObject(dc, font_) : nullptr;
        int tw = text_width(dc, window_text(hwnd_));
        if (old) SelectObject(dc, old);
        RECT r;
        GetClientRect(hwnd_, &r);
        int w = r.right - r.left;
        layout l;
        // 18 is the 16-pixel icon plus a gap of 2, and icon and text are centred as one block. A
        // button 90 wide with a text of 40 gives 16 for the icon and 34 for the text. With a text
        // of 80 the value is -4, so the icon is dropped and the text alone starts at 5.
        int gap = (w - tw - 18) / 2;
        if (icon_ && gap >= 0) {
            l.icon = true;
            l.icon_left = gap;
            l.text_left = gap + 18;
        } else {
            l.text_left = std::max(0, (w - tw) / 2);
        }
        return l;
    }

public:
    // Paints the control, between BeginPaint and EndPaint.
    void paint(HDC dc) {
        RECT r;
        GetClientRect(hwnd_, &r);
        bool enabled = IsWindowEnabled(hwnd_);
        // The Office-XP flat look: the face of the parent until hot, a
        // highlight with a dark border under the mouse, darker when pressed.
        if (enabled && pressed_ && hot_)
            framed_box(dc, r, kPressedFace, kHotBorder);
        else if (enabled && (hot_ || pressed_))
            framed_box(dc, r, kHotFace, kHotBorder);
        else
            framed_box(dc, r, RGB(236, 246, 240));
        // The same measurement answers kButtonQueryIcon, so the reported icon position is the one
        // drawn.
        layout l = measure(dc);
        HGDIOBJ old_font = font_ ? SelectObject(dc, font_) : nullptr;
        if (l.icon) {
            HDC mem = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(mem, icon_);
            // Centres the 16-pixel icon vertically. The last argument of the blit names the colour
            // to leave out; it equals kSplashKeyColor, on which CreateNextIcon draws.
            int y = (r.bottom - r.top - 16) / 2;
            TransparentBlt(dc, l.icon_left, y, 16, 16, mem, 0, 0, 16, 16, RGB(255, 0, 255));
            SelectObject(mem, old);
            DeleteDC(mem);
        }
        draw_line(dc, window_text(hwnd_), RECT{l.text_left, r.top, r.right, r.bottom},
                  enabled ? text_color_ : kDisabledText);
        if (old_font) SelectObject(dc, old_font);
    }

private:
    HWND hwnd_;
    HFONT font_ = nullptr;
    HBITMAP icon_ = nullptr;
    COLORREF text_color_ = RGB(0, 0, 0);
    bool hot_ = false, pressed_ = false;
};

// ---- drop-down list

LRESULT popup_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

class drop_list {
public:
    explicit drop_list(HWND hwnd) : hwnd_(hwnd) {}
    LRESULT handle(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) {
        handled = true;
        switch (msg) {
            case WM_CREATE: {
                // The height given at creation covers the closed box and the open list together.
                // It is remembered before the window is shrunk, because open needs it as the limit
                // for the list.
                auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lparam);
                full_height_ = cs->cy;
                // The closed box is one line high; the rest is the open list.
                SetWindowPos(hwnd_, nullptr, 0, 0, cs->cx, kDropListBoxHeight,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
                return 0;
            }
            case WM_SETFONT:
                font_ = reinterpret_cast<HFONT>(wparam);
                return 0;
            case WM_GETFONT:
                return reinterpret_cast<LRESULT>(font_);
            case kListAddString:
                // Returns the new item's index, or -1 for a null text. The text is copied, so the
                // caller's buffer may go away afterwards.
                if (!lparam) return -1;
                items_.emplace_back(reinterpret_cast<const char16_t*>(lparam));
                InvalidateRect(hwnd_, nullptr, FALSE);
                return static_cast<LRESULT>(items_.size()) - 1;
            case kListResetContent:
                items_.clear();
                // The old index would point into an emptied list. As with kListSetCurSel, the
                // parent is not told.
                selected_ = -1;
                InvalidateRect(hwnd_, nullptr, FALSE);
                return 0;
            case kListGetCount:
                return static_cast<LRESULT>(items_.size());
            case kListGetCurSel:
                return selected_;
            case kListSetCurSel:
                // An index out of range, such as -1, clears the selection and returns -1.
                if (static_cast<int>(wparam) < 0 || static_cast<size_t>(wparam) >= items_.size()) {
                    selected_ = -1;
                    InvalidateRect(hwnd_, nullptr, FALSE);
                    return -1;
                }
                selected_ = static_cast<int>(wparam);
                InvalidateRect(hwnd_, nullptr, FALSE);
                return selected_;
            case kListGetLbTextLen:
                if (wparam >= items_.size()) return -1;
                return static_cast<LRESULT>(items_[wparam].size());
            case kListGetLbText: {
                if (wparam >= items_.size() || !lparam) return -1;
                const std::u16string& t = items_[wparam];
                // The caller's buffer must hold the length reported by kListGetLbTextLen plus one
                // character for the terminator.
                auto* out = reinterpret_cast<char16_t*>(lparam);
                std::copy(t.begin(), t.end(), out);
                out[t.size()] = u'\0';
                return static_cast<LRESULT>(t.size());
            }
            case kListShowDropDown:
                if (wparam)
                    open();
                else
                    close();
                return 1;
            case kListGetDroppedState:
                return popup_ != nullptr;
            case WM_ENABLE:
                if (!wparam) close();
                InvalidateRect(hwnd_, nullptr, FALSE);
                return 0;
            case WM_LBUTTONDOWN:
                if (!IsWindowEnabled(hwnd_)) return 0;
                SetFocus(hwnd_);
                if (popup_)
                    close();
                else
                    open();
                return 0;
            case WM_KEYDOWN:
                key(static_cast<UINT>(wparam));
                return 0;
            case WM_KILLFOCUS:
                InvalidateRect(hwnd_, nullptr, FALSE);
                return 0;
            case WM_DESTROY:
                // The popup keeps a plain pointer to this object, so it must be gone before
                // WM_NCDESTROY deletes the object.
                close();
                return 0;
            default:
                handled = false;
                return 0;
        }
    }

    // The open list's messages.
    LRESULT popup(HWND popup, UINT msg, WPARAM wparam, LPARAM lparam) {
        switch (msg) {
            case WM_MOUSEACTIVATE:
                // A click in the open list must not take the activation away from the dialog.
                return MA_NOACTIVATE;
            case WM_MOUSEMOVE: {
                // The popup holds the capture, so moves outside it arrive too; they give -1 and
                // remove the highlight.
                int i = item_at(popup, lparam);
                if (i != hot_) {
                    hot_ = i;
                    InvalidateRect(popup, nullptr, FALSE);
                }
                return 0;
            }
            case WM_LBUTTONUP: {
                RECT r;
                GetClientRect(popup, &r);
                POINT p = PointOf(lparam);
                if (!PtInRect(&r, p)) {
                    // The press that opened the list ends over the box: it
                    // stays open; anywhere else it closes.
                    POINT s = p;
                    ClientToScreen(popup, &s);
                    RECT box;
                    GetWindowRect(hwnd_, &box);
                    // The first release over the closed box usually ends the press that opened the
                    // list. From the second on, or after any press seen by the popup,
                    // released_once_ is set and a release there closes it.
                    if (!PtInRect(&box, s) || released_once_) close();
                    released_once_ = true;
                    return 0;
                }
                // The item is looked up while the popup still exists, since its client area is
                // needed. The list is closed before the choice is reported, so the parent's
                // handler already finds it gone.
                int i = item_at(popup, lparam);
                close();
                if (i >= 0) choose(i);
                return 0;
            }
            case WM_LBUTTONDOWN: {
                RECT r;
                GetClientRect(popup, &r);
                POINT p = PointOf(lparam);
                released_once_ = true;
                if (!PtInRect(&r, p)) close();
                return 0;
            }
            case WM_CAPTURECHANGED:
                // Something else took the mouse, so the list closes. The request is posted, not
                // carried out here, so that the popup is not destroyed in the middle of the
                // capture change it is being told about.
                if (reinterpret_cast<HWND>(lparam) != popup)
                    PostMessageW(hwnd_, kListShowDropDown, 0, 0);
                return 0;
            case WM_KEYDOWN:
                if (wparam == VK_ESCAPE) close();
                if (wparam == VK_RETURN) {
                    // hot_ starts out as the selected item, so Enter without any mouse movement
                    // picks the same item again, which choose ignores.
                    int i = hot_;
                    close();
                    if (i >= 0) choose(i);
                }
                return 0;
            case WM_ERASEBKGND:
                return 1;
            case WM_PAINT: {
                PAINTSTRUCT ps;
                HDC dc = BeginPaint(popup, &ps);
                RECT r;
                GetClientRect(popup, &r);
                framed_box(dc, r, RGB(255, 255, 255));
                HGDIOBJ old = font_ ? SelectObject(dc, font_) : nullptr;
                for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
                    // Rows start one pixel down, inside the frame. item_at uses the same layout to
                    // turn a position back into an index, so the two must change together.
                    RECT ir{1, 1 + i * kDropListItemHeight, r.right - 1,
                            1 + (i + 1) * kDropListItemHeight};
                    // Items that start below the visible area are not drawn; the list does not
                    // scroll.
                    if (ir.top >= r.bottom - 1) break;
                    if (i == hot_) SplashFill(dc, ir, kHotFace);
                    draw_line(dc, items_[i], RECT{ir.left + 3, ir.top, ir.right - 2, ir.bottom},
                              kTextColor);
                }
                if (old) SelectObject(dc, old);
                EndPaint(popup, &ps);
                return 0;
            }
            default:
                return DefWindowProcW(popup, msg, wparam, lparam);
        }
    }

    HWND popup_window() const { return popup_; }

    std::u16string selected_text() const {
        return selected_ >= 0 && static_cast<size_t>(selected_) < items_.size() ? items_[selected_]
                                                                                : u"";
    }

private:
    int item_at(HWND popup, LPARAM lparam) const {
        // The halves are read as signed numbers because the captured mouse can be left of or above
        // the popup. Unsigned, -5 would become 65531.
        int y = static_cast<short>(HIWORD(static_cast<DWORD>(lparam)));
        int x = static_cast<short>(LOWORD(static_cast<DWORD>(lparam)));
        RECT r;
        GetClientRect(popup, &r);
        if (x < 0 || x >= r.right || y < 1) return -1;
        // The first pixel belongs to the frame, so y from 1 up to the item height gives row 0. A
        // one-row list without items yields -1.
        int i = (y - 1) / kDropListItemHeight;
        return i < static_cast<int>(items_.size()) ? i : -1;
    }

    void choose(int i) {
        // Choosing the current item again changes nothing and sends no notification.
        if (i == selected_) return;
        selected_ = i;
        InvalidateRect(hwnd_, nullptr, FALSE);
        notify_parent(hwnd_, kListSelectionChange);
    }

    void key(UINT vk) {
        if (!IsWindowEnabled(hwnd_) || items_.empty()) return;
        int last = static_cast<int>(items_.size()) - 1;
        // Without a selection i is -1, so Down gives 0 and Up is raised to 0 as well. At either
        // end the index stays put and choose returns without a notification.
        int i = selected_;
        if (vk == VK_DOWN)
            i = std::min(last, i + 1);
        else if (vk == VK_UP)
            i = std::max(0, i - 1);
        else if (vk == VK_HOME)
            i = 0;
        else if (vk == VK_END)
            i = last;
        else
            return;
        choose(i);
    }

    void open() {
        if (popup_ || !IsWindowEnabled(hwnd_)) return;
        static const bool registered = [] {
            register_class(u"Norv_SplashDropListPopup", &popup_proc);
            return true;
        }();
        (void)registered;
        RECT box;
        GetWindowRect(hwnd_, &box);
        int rows = std::max(1, static_cast<int>(items_.size()));
        // The list is as high as its rows plus two frame pixels, but no higher than the creation
        // height leaves below the box. The next line then guarantees one row, even for an empty
        // list or a control created with no room for the list.
        int height = std::min(full_height_ - kDropListBoxHeight, rows * kDropListItemHeight + 2);
        height = std::max(height, kDropListItemHeight + 2);
        hot_ = selected_;
        released_once_ = false;
        // Passes this object as the creation parameter, from which popup_proc takes it. The
        // dialog's root window becomes the owner, so the popup stays above it, and
        // WS_EX_NOACTIVATE leaves the keyboard focus with the control.
        popup_ = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TOPMOST,
                                 u"Norv_SplashDropListPopup", u"", WS_POPUP, box.left, box.bottom,
                                 box.right - box.left, height, GetAncestor(hwnd_, GA_ROOT), nullptr,
                                 nullptr, this);
        if (!popup_) return;
        ShowWindow(popup_, SW_SHOWNOACTIVATE);
        // With the capture the popup also sees clicks outside itself and can close on them.
        SetCapture(popup_);
        InvalidateRect(hwnd_, nullptr, FALSE);
    }

    void close() {
        if (!popup_) return;
        // popup_ is cleared first because releasing the capture and destroying the window both
        // send messages. A nested call to close then returns at once instead of destroying the
        // window twice.
        HWND p = std::exchange(popup_, nullptr);
        if (GetCapture() == p) ReleaseCapture();
        DestroyWindow(p);
        InvalidateRect(hwnd_, nullptr, FALSE);
    }

public:
    // Paints the control, between BeginPaint and EndPaint.
    void paint(HDC dc) {
        RECT r;
        GetClientRect(hwnd_, &r);
        bool enabled = IsWindowEnabled(hwnd_);
        framed_box(dc, r, enabled ? RGB(255, 255, 255) : RGB(236, 240, 238));
        // The arrow button at the right.
        RECT arrow{r.right - 17, r.top + 1, r.right - 1, r.bottom - 1};
        SplashFill(dc, arrow, popup_ ? kPressedFace : RGB(214, 232, 221));
        COLORREF ac = enabled ? kFrameColor : kDisabledText;
        int cx = (arrow.left + arrow.right) / 2, cy = (arrow.top + arrow.bottom) / 2 - 1;
        // Four rows, each two pixels narrower than the one above, 7, 5, 3 and 1 wide, form a
        // triangle pointing down.
        for (int i = 0; i < 4; ++i) {
            RECT line{cx - 3 + i, cy + i, cx + 4 - i, cy + i + 1};
            SplashFill(dc, line, ac);
        }
        HGDIOBJ old = font_ ? SelectObject(dc, font_) : nullptr;
        draw_line(dc, selected_text(), RECT{r.left + 4, r.top, arrow.left - 2, r.bottom},
                  enabled ? kTextColor : kDisabledText);
        if (old) SelectObject(dc, old);
    }

private:
    HWND hwnd_;
    HWND popup_ = nullptr;
    HFONT font_ = nullptr;
    std::vector<std::u16string> items_;
    int selected_ = -1;
    int hot_ = -1;
    // The box and the open list together, in pixels; WM_CREATE replaces this starting value with
    // the real height.
    int full_height_ = kDropListBoxHeight;
    // Set once the popup has seen a press, or a release outside itself; open resets it.
    bool released_once_ = false;
};

LRESULT popup_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    auto* list = reinterpret_cast<drop_list*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_NCCREATE) {
        list =
            static_cast<drop_list*>(reinterpret_cast<const CREATESTRUCTW*>(lparam)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(list));
    }
    // WM_NCDESTROY skips the list object, because close has already let go of this window by then.
    if (!list || msg == WM_NCDESTROY) return DefWindowProcW(hwnd, msg, wparam, lparam);
    // The window is passed along because popup_ is still null for the messages sent during
    // CreateWindowExW.
    return list->popup(hwnd, msg, wparam, lparam);
}

HWND create(const char16_t* cls, WNDPROC proc, HWND parent, int id, const std::u16string& text,
            const RECT& rect, DWORD style = 0) {
    // Runs for every control made; for a class that already exists it has no effect.
    register_class(cls, proc);
    // For a child window the menu argument carries the control id, which notify_parent later reads
    // back.
    return CreateWindowExW(0, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, rect.left, rect.top,
                           rect.right - rect.left, rect.bottom - rect.top, parent,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
}

}  // namespace

HWND CreateProgressBar(HWND parent, int id, const RECT& rect) {
    return create(u"Norv_SplashProgress", &control_proc<progress_bar>, parent, id, u"", rect);
}

HWND CreateFlatButton(HWND parent, int id, const std::u16string& text, const RECT& rect) {
    return create(u"Norv_SplashButton", &control_proc<flat_button>, parent, id, text, rect,
                  WS_TABSTOP);
}

bool FlatButtonShowsIcon(HWND button, int* icon_left) {
    // Asked by message, so the measuring runs on the button's own thread. An answer of 17 means an
    // icon at 16; for 0 the caller's variable is left as it was.
    LRESULT r = SendMessageW(button, kButtonQueryIcon, 0, 0);
    if (r > 0 && icon_left) *icon_left = static_cast<int>(r - 1);
    return r > 0;
}

HWND CreateDropList(HWND parent, int id, const RECT& rect) {
    return create(u"Norv_SplashDropList", &control_proc<drop_list>, parent, id, u"", rect,
                  WS_TABSTOP);
}

HWND DropListPopup(HWND list) {
    // Reads the object behind the window directly, so the handle must come from CreateDropList. A
    // window whose object is already gone gives null.
    auto* l = state_of<drop_list>(list);
    return l ? l->popup_window() : nullptr;
}

std::u16string DropListSelectedText(HWND list) {
    auto* l = state_of<drop_list>(list);
    // Empty both when nothing is selected and when the control no longer has its object.
    return l ? l->selected_text() : std::u16string();
}

}  // namespace NorvShell::splash_ui
