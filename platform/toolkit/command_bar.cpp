/*
 * Runs the windows of command bars: a shared window procedure finds the bar object in the window's
 * user data and passes messages to its WindowProc, which turns them into calls on the bar's
 * controls. Layout has to come before drawing and hit testing, since both skip controls that are
 * not laid out. Pop-up bars form a stack linked by parent and child pointers; an open one takes
 * focus and capture and passes mouse input to whichever pop-up lies under the point. Code that
 * runs during a message may destroy the bar, so life tokens are checked after some calls.
 */
#include "platform/toolkit/command_bar.h"

#include <algorithm>

#include "platform/toolkit/command_bars.h"
#include "platform/toolkit/draw.h"
#include "platform/toolkit/paint_manager.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"

namespace {

constexpr const char16_t* kBarClass = u"NorvToolkitBar";
constexpr const char16_t* kPopupClass = u"NorvToolkitPopup";
constexpr int kSeparatorWidth = 6;

// Both classes share one procedure and differ only by name. The static flag makes later calls
// return at once.
void register_classes() {
    static bool done = false;
    if (done) return;
    for (const char16_t* name : {kBarClass, kPopupClass}) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        // Without this style Windows sends no WM_LBUTTONDBLCLK, and OnLButtonDblClk would not be
        // reached by the mouse.
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            // The bar pointer given to CreateWindowExW arrives with this message and is stored for
            // the ones that follow. A message that comes earlier finds null and gets the default
            // handling.
            if (m == WM_NCCREATE) {
                auto* cs = reinterpret_cast<CREATESTRUCTW*>(l);
                SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
            }
            auto* bar = reinterpret_cast<CXTPCommandBar*>(GetWindowLongPtrW(h, GWLP_USERDATA));
            return bar ? CXTPCommandBar::dispatch(bar, h, m, w, l) : DefWindowProcW(h, m, w, l);
        };
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
        wc.lpszClassName = name;
        RegisterClassExW(&wc);
    }
    done = true;
}

// The macros keep the sign. With the capture held, a point left of or above the client area has
// negative coordinates, which a plain low or high word would turn into large positive ones.
POINT point_of(LPARAM l) {
    return POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
}

}  // namespace

LRESULT CXTPCommandBar::dispatch(CXTPCommandBar* bar, HWND h, UINT m, WPARAM w, LPARAM l) {
    // The handle is stored this early so that messages sent while CreateWindowExW is still
    // running, such as WM_SIZE, already find it in hwnd_.
    if (m == WM_NCCREATE) bar->hwnd_ = h;
    // The link is cut on both sides, so a window destroyed along with its parent leaves hwnd_ null
    // instead of a stale handle, and no later message reaches the bar.
    if (m == WM_NCDESTROY) {
        SetWindowLongPtrW(h, GWLP_USERDATA, 0);
        bar->hwnd_ = nullptr;
        return DefWindowProcW(h, m, w, l);
    }
    return bar->WindowProc(m, w, l);
}

CXTPCommandBar::CXTPCommandBar(XTPBarType type) : type_(type), controls_(this) {}

CXTPCommandBar::~CXTPCommandBar() {
    // Forgotten by the command bars first; its controls going must not
    // queue it for a layout again.
    if (command_bars_) command_bars_->OnBarDestroyed(this);
    command_bars_ = nullptr;
    // Tokens expire before the controls go, so code that checks one during the teardown already
    // sees the bar as gone.
    life_.reset();
    selected_ = pressed_ = nullptr;
    controls_.RemoveAll();
    DestroyWindow();
}

// Goes down through the bars that controls hold, so sub-menus at every depth get the same command
// bars.
void CXTPCommandBar::SetCommandBars(CXTPCommandBars* bars) {
    command_bars_ = bars;
    for (int i = 0; i < controls_.GetCount(); ++i)
        if (CXTPCommandBar* sub = controls_.GetAt(i)->GetCommandBar()) sub->SetCommandBars(bars);
}

CXTPPaintManager* CXTPCommandBar::GetPaintManager() const {
    return command_bars_ ? command_bars_->GetPaintManager() : nullptr;
}

// Does nothing when the window exists. Success is read from hwnd_, which dispatch fills during
// WM_NCCREATE and clears again in WM_NCDESTROY if the creation fails later on.
bool CXTPCommandBar::create_window(DWORD ex_style, DWORD style, HWND parent, const RECT& r) {
    if (hwnd_) return true;
    register_classes();
    const char16_t* cls = (style & WS_POPUP) ? kPopupClass : kBarClass;
    CreateWindowExW(ex_style, cls, title_.c_str(), style, r.left, r.top, r.right - r.left,
                    r.bottom - r.top, parent, nullptr, nullptr, this);
    return hwnd_ != nullptr;
}

bool CXTPCommandBar::Create(HWND parent, const RECT& r, bool visible) {
    return create_window(
        0, WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | (visible ? WS_VISIBLE : 0), parent, r);
}

void CXTPCommandBar::DestroyWindow() {
    if (!hwnd_) return;
    // Controls lose their laid-out mark first, so hit tests and drawing skip them until a new
    // window has been laid out.
    for (int i = 0; i < controls_.GetCount(); ++i) {
        controls_.GetAt(i)->SetLaidOut(false);
        controls_.GetAt(i)->OnBarShown(false);
    }
    HWND h = hwnd_;
    ::DestroyWindow(h);
    hwnd_ = nullptr;
}

bool CXTPCommandBar::IsVisible() const {
    return hwnd_ && IsWindowVisible(hwnd_);
}

void CXTPCommandBar::SetVisible(bool visible) {
    if (!hwnd_) return;
    // SW_SHOWNA shows the bar without activating it, so the program's active window stays as it
    // is.
    ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
    if (visible) {
        Layout();
    } else {
        // Pop-ups opened from this bar are closed with it, since the controls they hang from leave
        // the screen.
        if (command_bars_) command_bars_->ClosePopupsOf(this);
        for (int i = 0; i < controls_.GetCount(); ++i) controls_.GetAt(i)->OnBarShown(false);
    }
}

void CXTPCommandBar::Layout() {}

SIZE CXTPCommandBar::CalcSize(int width) {
    return SIZE{width, 26};
}

// Across, placing starts at x = 3: a control 20 wide takes 3 to 23, the next starts at 24, or at
// 30 if it begins a group. Down, it starts at y = 2: an item 22 high takes 2 to 24, and the next
// starts at 24, or at 30 with a group. The pending flag is cleared even when there is no window.
void CXTPCommandBar::layout_line(bool down) {
    layout_pending_ = false;
    if (!hwnd_) return;
    RECT client;
    GetClientRect(hwnd_, &client);
    HDC dc = GetDC(hwnd_);
    int at = down ? 2 : 3;
    bool first = true;
    for (int i = 0; i < controls_.GetCount(); ++i) {
        CXTPControl* c = controls_.GetAt(i);
        if (!c->IsVisible()) {
            c->SetLaidOut(false);
            continue;
        }
        // Hidden controls do not clear first, so the first visible control gets no separator room
        // even when it begins a group.
        if (c->GetBeginGroup() && !first) at += kSeparatorWidth;
        first = false;
        SIZE s = c->GetSize(dc, GetPosition());
        c->SetLaidOut(true);
        if (down) {
            c->SetRect(RECT{2, at, client.right - 2, at + s.cy});
            at += s.cy;
        } else {
            // Centres the control: in a bar 26 high, one that is 22 high gets y = 2 and ends at
            // 24.
            int y = (client.bottom - s.cy) / 2;
            c->SetRect(RECT{at, y, at + s.cx, y + s.cy});
            at += s.cx + 1;
        }
    }
    ReleaseDC(hwnd_, dc);
    Redraw();
}

// Only marks and queues the bar. The mark stays until layout_line runs; without command bars it is
// set but nothing is queued.
void CXTPCommandBar::DelayLayout() {
    layout_pending_ = true;
    if (command_bars_) command_bars_->DelayLayout(this);
}

void CXTPCommandBar::Redraw(const RECT* r) {
    if (hwnd_) InvalidateRect(hwnd_, r, FALSE);
}

void CXTPCommandBar::FillBackground(HDC dc, const RECT& client) {
    CXTPPaintManager* pm = GetPaintManager();
    if (pm) {
        // The paint manager is given no rectangle here, so the clip region is what holds its fill
        // to the client area. Restoring the DC lifts that clip again before the controls are
        // drawn.
        SaveDC(dc);
        IntersectClipRect(dc, client.left, client.top, client.right, client.bottom);
        pm->FillCommandBarEntry(dc, this);
        RestoreDC(dc, -1);
    } else {
        xtp_draw::fill(dc, client, RGB(240, 240, 240));
    }
}

// The background is filled for the whole client area; clip only decides which controls are drawn
// over it.
void CXTPCommandBar::DrawCommandBar(HDC dc, const RECT& clip) {
    RECT client{0, 0, 0, 0};
    if (hwnd_) GetClientRect(hwnd_, &client);
    FillBackground(dc, client);
    CXTPPaintManager* pm = GetPaintManager();
    XTPBarPosition pos = GetPosition();
    bool first = true;
    for (int i = 0; i < controls_.GetCount(); ++i) {
        CXTPControl* c = controls_.GetAt(i);
        if (!c->IsVisible() || !c->IsLaidOut()) continue;
        RECT r = c->GetRect(), x;
        // The line falls in the room that layout_line left. In a pop-up, an item at top 30 after
        // one that ended at 24 gets its separator from 25 to 29; across, a control at left 30 gets
        // it from 26 to 28. Without a paint manager the gap stays empty.
        if (c->GetBeginGroup() && !first && pm) {
            if (pos == XTPBarPosition::popup)
                pm->DrawCommandBarSeparator(dc, RECT{r.left + 4, r.top - 5, r.right - 2, r.top - 1},
                                            false);
            else
                pm->DrawCommandBarSeparator(dc, RECT{r.left - 4, r.top, r.left - 2, r.bottom},
                                            true);
        }
        first = false;
        if (IntersectRect(&x, &r, &clip)) c->Draw(dc, pos);
    }
}

// PtInRect leaves out the right and bottom edges, so of two menu rows at 2 to 24 and 24 to 46, y =
// 24 hits only the second. If rectangles overlap, the earlier control in the list wins.
CXTPControl* CXTPCommandBar::HitTest(POINT pt) const {
    for (int i = 0; i < controls_.GetCount(); ++i) {
        CXTPControl* c = controls_.GetAt(i);
        if (c->IsVisible() && c->IsLaidOut() && PtInRect(&c->GetRect(), pt)) return c;
    }
    return nullptr;
}

// Labels are passed over, but disabled controls stay in the list, so the keyboard can highlight an
// item that it cannot run.
std::vector<CXTPControl*> CXTPCommandBar::GetNavigableControls() const {
    std::vector<CXTPControl*> out;
    for (int i = 0; i < controls_.GetCount(); ++i) {
        CXTPControl* c = controls_.GetAt(i);
        if (c->IsVisible() && c->IsLaidOut() && c->GetType() != XTPControlType::xtpControlLabel)
            out.push_back(c);
    }
    return out;
}

void CXTPCommandBar::SetSelected(CXTPControl* control, bool keyboard) {
    // Stored before the early return, so the same control can change from a mouse to a keyboard
    // highlight.
    keyboard_selection_ = keyboard;
    if (selected_ == control) return;
    CXTPControl* old = selected_;
    selected_ = control;
    if (old && old->IsLaidOut()) Redraw(&old->GetRect());
    if (control && control->IsLaidOut()) Redraw(&control->GetRect());
}

void CXTPCommandBar::SetPressed(CXTPControl* control) {
    if (pressed_ == control) return;
    if (pressed_) pressed_->SetPressed(false);
    // pressed_ changes before the capture is released, because ReleaseCapture sends
    // WM_CAPTURECHANGED at once and its handler would take a control still recorded here for a
    // cancelled press. A pop-up keeps the capture after a press, as it needs it to see clicks
    // outside.
    pressed_ = control;
    if (hwnd_) {
        if (control) {
            control->SetPressed(true);
            SetCapture(hwnd_);
        } else if (GetCapture() == hwnd_ && type_ != XTPBarType::xtpBarTypePopup) {
            ReleaseCapture();
        }
    }
}

void CXTPCommandBar::SetTrackingMode(bool on, bool select_first) {
    if (tracking_ == on) {
        if (on && select_first && !selected_) select_next(1);
        return;
    }
    // The flag is set before the focus moves. When tracking ends, SetFocus sends WM_KILLFOCUS to
    // this bar, and the handler must find tracking off or it would end it a second time.
    tracking_ = on;
    if (on) {
        if (type_ != XTPBarType::xtpBarTypePopup && hwnd_) {
            focus_before_tracking_ = GetFocus();
            SetFocus(hwnd_);
        }
        if (select_first) select_next(1);
    } else {
        SetSelected(nullptr);
        // The focus is handed back only while the bar still has it, so a window that took it
        // meanwhile keeps it. If the remembered window is gone, the site gets it.
        if (type_ != XTPBarType::xtpBarTypePopup && hwnd_ && GetFocus() == hwnd_) {
            HWND back = focus_before_tracking_ && IsWindow(focus_before_tracking_)
                            ? focus_before_tracking_
                            : (command_bars_ ? command_bars_->GetSite() : nullptr);
            SetFocus(back);
        }
        focus_before_tracking_ = nullptr;
    }
    Redraw();
}

// Wraps at both ends: of 4 controls, -1 from index 0 gives (0 - 1 + 4) % 4 = 3, and +1 from index
// 3 gives 0. With nothing selected, a forward step takes the first control and a backward step the
// last. False comes back only when there is nothing to navigate.
bool CXTPCommandBar::select_next(int step) {
    auto list = GetNavigableControls();
    if (list.empty()) return false;
    int n = static_cast<int>(list.size());
    int cur = -1;
    for (int i = 0; i < n; ++i)
        if (list[static_cast<size_t>(i)] == selected_) cur = i;
    int next = cur < 0 ? (step > 0 ? 0 : n - 1) : (cur + step + n) % n;
    SetSelected(list[static_cast<size_t>(next)], true);
    return true;
}

void CXTPCommandBar::OnControlRemoved(CXTPControl* control) {
    if (command_bars_ && control) command_bars_->ClosePopupsOfControl(control);
    // The pointers are cleared without calling the control, which may be in the middle of its
    // destruction. As in SetPressed, pressed_ goes before the capture, so the capture handler
    // finds no press to cancel.
    if (selected_ == control) selected_ = nullptr;
    if (pressed_ == control) {
        pressed_ = nullptr;
        if (hwnd_ && GetCapture() == hwnd_ && type_ != XTPBarType::xtpBarTypePopup)
            ReleaseCapture();
    }
    if (command_bars_ && control) {
        CXTPToolTipContext* tips = command_bars_->GetToolTipContext();
        if (tips->GetCurrentTool().id == control->GetID()) tips->CancelToolTips();
    }
}

bool CXTPCommandBar::OnKeyDown(UINT vk) {
    if (!tracking_) return false;
    switch (vk) {
        case VK_LEFT:
        case VK_UP:
            return select_next(-1);
        case VK_RIGHT:
        case VK_DOWN:
        case VK_TAB:
            // Down first tries to open the selected control's pop-up, and moves on to the next
            // control only if that fails.
            if (vk == VK_DOWN && selected_ && selected_->OnOpenPopup()) return true;
            return select_next(GetKeyState(VK_SHIFT) < 0 && vk == VK_TAB ? -1 : 1);
        case VK_RETURN:
        case VK_SPACE:
            if (CXTPControl* c = selected_) {
                if (c->IsFocusable()) {
                    // Tracking ends before the control is focused. Ending it gives the focus back
                    // to the earlier window, and in the opposite order that would take it away
                    // from the control again.
                    SetTrackingMode(false);
                    c->SetFocused(true);
                } else {
                    c->OnKeyboardExecute();
                }
            }
            return true;
        case VK_ESCAPE:
            SetTrackingMode(false);
            return true;
        default:
            break;
    }
    return false;
}

void CXTPCommandBar::UpdateControls() {
    if (!command_bars_) return;
    for (int i = 0; i < controls_.GetCount(); ++i)
        command_bars_->UpdateControl(*controls_.GetAt(i));
}

void CXTPCommandBar::OnMouseMove(POINT pt) {
    // During a press the other controls see no moves. The pressed look follows the pointer in and
    // out of the control, while pressed_ stays set, so coming back in shows it pressed again.
    if (pressed_) {
        pressed_->OnMouseMove(pt);
        bool inside = PtInRect(&pressed_->GetRect(), pt);
        pressed_->SetPressed(inside);
        return;
    }
    CXTPControl* hit = HitTest(pt);
    // In keyboard tracking, a move over an empty part of the bar keeps the highlight that the
    // arrows set.
    if (!tracking_ || hit) SetSelected(hit);
    if (hit) hit->OnMouseMove(pt);
    // Windows ends this tracking once it has sent WM_MOUSELEAVE. The flag saves a new request on
    // each move, and OnMouseLeave clears it so that the next entry asks again.
    if (!tracking_mouse_leave_ && hwnd_) {
        TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, hwnd_, 0};
        TrackMouseEvent(&t);
        tracking_mouse_leave_ = true;
    }
}

void CXTPCommandBar::OnMouseLeave() {
    tracking_mouse_leave_ = false;
    if (!tracking_ && !pressed_) SetSelected(nullptr);
    if (command_bars_) command_bars_->GetToolTipContext()->CancelToolTips();
}

void CXTPCommandBar::OnLButtonDown(POINT pt) {
    if (command_bars_) command_bars_->GetToolTipContext()->CancelToolTips();
    CXTPControl* hit = HitTest(pt);
    if (!hit) {
        if (command_bars_ && type_ != XTPBarType::xtpBarTypePopup) command_bars_->ClosePopups();
        return;
    }
    // A click on a bar closes the pop-ups that did not come from this control.
    if (command_bars_ && type_ != XTPBarType::xtpBarTypePopup) {
        CXTPPopupBar* top = command_bars_->GetTopPopup();
        if (top && top->GetOwnerControl() != hit) command_bars_->ClosePopups();
    }
    SetSelected(hit);
    hit->OnLButtonDown(pt);
}

void CXTPCommandBar::OnLButtonUp(POINT pt) {
    // The release goes to the control that took the press, even when the point is now outside it.
    if (CXTPControl* c = pressed_) {
        c->OnLButtonUp(pt);
        return;
    }
}

void CXTPCommandBar::OnLButtonDblClk(POINT pt) {
    if (CXTPControl* hit = HitTest(pt)) hit->OnLButtonDblClk(pt);
}

LRESULT CXTPCommandBar::WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) {
    // A copy is kept because hwnd_ becomes null if the window is destroyed while a message is
    // being handled.
    HWND h = hwnd_;
    // Tooltips see the mouse first.
    if (command_bars_ && (msg == WM_MOUSEMOVE || msg == WM_MOUSELEAVE || msg == WM_LBUTTONDOWN ||
                          msg == WM_RBUTTONDOWN || msg == WM_KEYDOWN)) {
        auto life = GetLifeToken();
        command_bars_->GetToolTipContext()->RelayEvent(h, msg, wparam, lparam, [this](POINT p) {
            XTPToolInfo info;
            // While a control is pressed, an empty tool is returned in place of the one under the
            // mouse.
            if (pressed_) return info;
            if (CXTPControl* c = HitTest(p)) {
                info.id = c->GetID();
                info.rect = c->GetRect();
                // The tooltip text wins over the caption, whose access mark is stripped. A caption
                // "Save" with the shortcut text "Ctrl+S" gives "Save (Ctrl+S)".
                std::u16string title = c->GetTooltip().empty()
                                           ? xtp_draw::strip_access_key(c->GetCaption())
                                           : c->GetTooltip();
                if (!c->GetShortcutText().empty()) title += u" (" + c->GetShortcutText() + u")";
                info.title = title;
                info.text = c->GetDescription();
                if (info.title.empty() && info.text.empty()) info.id = -1;
            }
            return info;
        });
        // The relay may have run code that destroyed the bar; from here on no member may be
        // touched in that case.
        if (life.expired()) return 0;
    }
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            DrawCommandBar(dc, ps.rcPaint);
            EndPaint(h, &ps);
            return 0;
        }
        // Reports the erase as done: DrawCommandBar fills the background itself, and erasing
        // before it would flicker.
        case WM_ERASEBKGND:
            return 1;
        case WM_SIZE:
            Layout();
            Redraw();
            return 0;
        case WM_MOUSEMOVE:
            OnMouseMove(point_of(lparam));
            return 0;
        case WM_MOUSELEAVE:
            OnMouseLeave();
            return 0;
        case WM_LBUTTONDOWN:
            OnLButtonDown(point_of(lparam));
            return 0;
        case WM_LBUTTONDBLCLK:
            OnLButtonDblClk(point_of(lparam));
            return 0;
        case WM_LBUTTONUP:
            OnLButtonUp(point_of(lparam));
            return 0;
        case WM_CAPTURECHANGED:
            // lparam names the window that gains the capture; the bar taking it again is no
            // cancellation. The control is copied first because SetPressed(nullptr) clears
            // pressed_ before the control is told.
            if (CXTPControl* c = pressed_; c && reinterpret_cast<HWND>(lparam) != h) {
                SetPressed(nullptr);
                c->OnPressCancelled();
            }
            return 0;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (OnKeyDown(static_cast<UINT>(wparam))) return 0;
            break;
        case WM_KILLFOCUS:
            if (tracking_ && type_ != XTPBarType::xtpBarTypePopup) {
                HWND to = reinterpret_cast<HWND>(wparam);
                bool to_popup = false;
                if (command_bars_)
                    for (CXTPPopupBar* p : command_bars_->GetOpenPopups())
                        if (p->GetSafeHwnd() == to) to_popup = true;
                // Focus that goes to an open pop-up keeps tracking on. Otherwise it is already on
                // its way to another window, so the remembered one is dropped and not given it
                // back.
                if (!to_popup) {
                    focus_before_tracking_ = nullptr;
                    SetTrackingMode(false);
                }
            }
            return 0;
        case WM_MOUSEACTIVATE:
            return 3;  // MA_NOACTIVATE: bars never take activation
        case WM_SHOWWINDOW:
            // Hiding a visible bar through SetVisible tells the controls twice, here and there, so
            // OnBarShown has to bear repeats.
            for (int i = 0; i < controls_.GetCount(); ++i)
                controls_.GetAt(i)->OnBarShown(wparam != 0);
            break;
        default:
            break;
    }
    return DefWindowProcW(h, msg, wparam, lparam);
}

// ---- tool bars ----------------------------------------------------------------------

void CXTPToolBar::Layout() {
    layout_line(false);
}

SIZE CXTPToolBar::CalcSize(int width) {
    return SIZE{width, 26};
}

// src must be another bar, since this list is emptied before the source is read. The clones belong
// to this bar.
void CXTPToolBar::Copy(const CXTPToolBar& src) {
    controls_.RemoveAll();
    title_ = src.title_;
    for (int i = 0; i < src.controls_.GetCount(); ++i)
        controls_.Add(src.controls_.GetAt(i)->Clone());
}

// ---- pop-up bars --------------------------------------------------------------------

CXTPPopupBar::~CXTPPopupBar() {
    // Closed here, while the pop-up's own members still exist; once the base destructor runs, its
    // links to owner, parent and child are gone.
    ClosePopup();
}

// A separator makes no control; it sets the begin-group mark of the next item. For New, separator,
// Exit the bar holds two controls and Exit begins a group. Separators in a row count as one, and
// one at the end has no effect. Sub-menus are filled by recursion.
void CXTPPopupBar::LoadMenu(const std::vector<XTPMenuItem>& items) {
    controls_.RemoveAll();
    bool separator = false;
    for (const XTPMenuItem& item : items) {
        if (item.id == 0 && item.children.empty()) {
            separator = true;
            continue;
        }
        CXTPControl* c;
        if (!item.children.empty()) {
            auto popup = std::make_unique<CXTPControlPopup>(XTPControlType::xtpControlPopup);
            popup->GetPopupBar()->LoadMenu(item.children);
            c = controls_.Add(std::move(popup), item.id);
        } else {
            c = controls_.Add(XTPControlType::xtpControlButton, item.id);
        }
        c->SetCaption(item.caption);
        c->SetEnabled(!item.grayed);
        c->SetChecked(item.checked);
        // A tab in the caption separates the shortcut text.
        const std::u16string& cap = c->GetCaption();
        // "Open\tCtrl+O" has its tab at 4, giving the caption "Open" and the shortcut text
        // "Ctrl+O". The shortcut is taken first, since cap may refer to the caption that the
        // second call shortens.
        if (size_t tab = cap.find(u'\t'); tab != std::u16string::npos) {
            c->SetShortcutText(cap.substr(tab + 1));
            c->SetCaption(cap.substr(0, tab));
        }
        // The item is already in the list, so a count of 1 means it is the first one and a leading
        // separator is dropped.
        c->SetBeginGroup(separator && controls_.GetCount() > 1);
        separator = false;
    }
    // Reaches the sub-menu bars just created, which have no command bars of their own yet.
    SetCommandBars(command_bars_);
}

// Measures on a memory DC, because Popup needs the size before a window exists. The extra 4 each
// way is the 2-pixel margin that layout_line leaves on both sides. Three items 22 high with one
// group break give 4 + 66 + 6 = 76; an empty bar gives 120 by 8.
SIZE CXTPPopupBar::CalcSize(int) {
    HDC dc = CreateCompatibleDC(nullptr);
    int w = 120, h = 4;
    bool first = true;
    for (int i = 0; i < controls_.GetCount(); ++i) {
        CXTPControl* c = controls_.GetAt(i);
        if (!c->IsVisible()) continue;
        SIZE s = c->GetSize(dc, XTPBarPosition::popup);
        w = std::max<int>(w, s.cx + 4);
        if (c->GetBeginGroup() && !first) h += kSeparatorWidth;
        first = false;
        h += s.cy;
    }
    DeleteDC(dc);
    return SIZE{std::min(w, 1200), std::max(h, 8)};
}

void CXTPPopupBar::Layout() {
    layout_line(true);
}

void CXTPPopupBar::FillBackground(HDC dc, const RECT& client) {
    if (CXTPPaintManager* pm = GetPaintManager())
        pm->FillPopupBar(dc, client, GetGutterWidth());
    else
        xtp_draw::fill(dc, client, RGB(250, 250, 250));
}

bool CXTPPopupBar::Popup(int x, int y, const RECT* exclude, CXTPControl* owner,
                         CXTPPopupBar* parent_popup) {
    // A bar that is already open stays where it is, and the new point and owner are ignored.
    if (open_) return true;
    if (!command_bars_) return false;
    SIZE s = CalcSize(0);
    // Kept inside the screen: flipped above (or to the left of) the opener
    // when it would run off.
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // On a screen 1080 high, a pop-up 200 high asked for at y = 1000 runs off. With an opener
    // whose top is 980 it moves to 780; without one, the clamp below puts it at 880. Sideways,
    // only a sub-menu flips to the left of its opener; others are pushed back to the right edge.
    if (y + s.cy > sh && exclude) y = std::max(0, static_cast<int>(exclude->top) - s.cy);
    if (x + s.cx > sw)
        x = exclude && parent_popup ? std::max(0, static_cast<int>(exclude->left) - s.cx)
                                    : std::max(0, sw - s.cx);
    y = std::clamp(y, 0, std::max(0, sh - s.cy));
    RECT r{x, y, x + s.cx, y + s.cy};
    HWND site = command_bars_->GetSite();
    if (!hwnd_ &&
        !create_window(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, WS_POPUP, site, r))
        return false;
    // The window is only hidden on closing and is used again, so an existing one still has its old
    // place and size.
    MoveWindow(hwnd_, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
    owner_control_ = owner;
    // The token is that of the owner's bar. owner_control_ may be followed only while it has not
    // expired.
    owner_life_ =
        owner && owner->GetParent() ? owner->GetParent()->GetLifeToken() : std::weak_ptr<int>{};
    parent_popup_ = parent_popup;
    if (parent_popup) {
        // A parent has at most one child open, so a sibling closes before this bar takes its
        // place.
        if (parent_popup->child_popup_ && parent_popup->child_popup_ != this)
            parent_popup->child_popup_->ClosePopup();
        parent_popup->child_popup_ = this;
    }
    open_ = true;
    command_bars_->OnPopupOpened(this);
    Layout();
    ShowWindow(hwnd_, SW_SHOWNA);
    UpdateControls();
    // The pop-up takes the keys and, with the capture, sees every click so
    // that a click outside closes it.
    focus_before_ = GetFocus();
    SetFocus(hwnd_);
    // The former holder, often the parent pop-up, now gets WM_CAPTURECHANGED and looks for this
    // window among the open pop-ups. The call to OnPopupOpened therefore has to come earlier, or
    // the parent would close the whole stack.
    SetCapture(hwnd_);
    return true;
}

void CXTPPopupBar::ClosePopup() {
    if (!open_) return;
    // Cleared first, so that a nested call returns at once and the capture change caused below
    // does not count as another window taking over.
    open_ = false;
    // Children close before their parent, so the stack unwinds from the innermost pop-up outwards.
    if (child_popup_) child_popup_->ClosePopup();
    child_popup_ = nullptr;
    if (parent_popup_ && parent_popup_->child_popup_ == this) parent_popup_->child_popup_ = nullptr;
    CXTPCommandBars* bars = command_bars_;
    tracking_ = false;
    selected_ = nullptr;
    pressed_ = nullptr;
    if (hwnd_) {
        if (GetCapture() == hwnd_) ReleaseCapture();
        // Read before the window is hidden, since hiding can move the focus. If the bar had it,
        // the parent pop-up comes first and the window focused before opening second.
        bool had_focus = GetFocus() == hwnd_;
        ShowWindow(hwnd_, SW_HIDE);
        for (int i = 0; i < controls_.GetCount(); ++i) controls_.GetAt(i)->OnBarShown(false);
        if (had_focus) {
            HWND back = parent_popup_ && parent_popup_->GetSafeHwnd() ? parent_popup_->GetSafeHwnd()
                                                                      : focus_before_;
            if (back && IsWindow(back)) SetFocus(back);
        }
    }
    // The parent pop-up takes the capture back.
    if (parent_popup_ && parent_popup_->open_ && parent_popup_->hwnd_)
        SetCapture(parent_popup_->hwnd_);
    // Copied out because the links are reset before the command bars are told; the redraw at the
    // end works on the copies.
    CXTPControl* owner = owner_control_;
    bool owner_alive = !owner_life_.expired();
    owner_control_ = nullptr;
    parent_popup_ = nullptr;
    focus_before_ = nullptr;
    if (bars) bars->OnPopupClosed(this);
    if (owner && owner_alive) owner->RedrawParent();
}

// False means that the caller should handle the message itself; true means that it is used up. A
// message other than a move or a left press or release over another pop-up goes no further.
bool CXTPPopupBar::route_captured_mouse(UINT msg, POINT screen) {
    if (!command_bars_) return false;
    // The innermost pop-up under the point gets the message.
    const auto& stack = command_bars_->GetOpenPopups();
    // Searched from the back, where the innermost pop-up stands, so a sub-menu that overlaps its
    // parent wins.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        CXTPPopupBar* p = *it;
        if (!p->hwnd_) continue;
        RECT wr;
        GetWindowRect(p->hwnd_, &wr);
        if (!PtInRect(&wr, screen)) continue;
        if (p == this) return false;  // handled here
        POINT c = screen;
        ScreenToClient(p->hwnd_, &c);
        auto life = p->GetLifeToken();
        if (msg == WM_MOUSEMOVE)
            p->OnMouseMove(c);
        else if (msg == WM_LBUTTONDOWN)
            p->CXTPCommandBar::OnLButtonDown(c);
        else if (msg == WM_LBUTTONUP)
            p->OnLButtonUp(c);
        return true;
    }
    if (msg != WM_LBUTTONDOWN && msg != WM_RBUTTONDOWN) {
        // Off all pop-ups the mouse highlight goes out, but a selection made in keyboard tracking
        // stays.
        if (msg == WM_MOUSEMOVE && !tracking_) SetSelected(nullptr);
        return true;
    }
    // A click outside every pop-up: in a trusted window it changes nothing;
    // on the control that opened the outermost pop-up it only closes them;
    // elsewhere the pop-ups close and the click goes on to its window.
    HWND under = WindowFromPoint(screen);
    if (under && command_bars_->IsTrustedWindow(under)) return true;
    CXTPPopupBar* root = stack.empty() ? this : stack.front();
    CXTPControl* opener = root->owner_control_;
    // Worked out before ClosePopups, which resets the owner link of the outermost pop-up.
    bool on_opener = false;
    if (opener && !root->owner_life_.expired() && opener->GetParent() &&
        opener->GetParent()->GetSafeHwnd()) {
        POINT c = screen;
        ScreenToClient(opener->GetParent()->GetSafeHwnd(), &c);
        on_opener = PtInRect(&opener->GetRect(), c);
    }
    command_bars_->ClosePopups();
    if (!on_opener && under && IsWindow(under)) {
        POINT c = screen;
        ScreenToClient(under, &c);
        // Posted, not sent, so the target gets the click after this message is finished and the
        // pop-ups are closed. The point is converted because mouse messages carry client
        // coordinates of their target.
        PostMessageW(under, msg, msg == WM_LBUTTONDOWN ? MK_LBUTTON : 0x2, MAKELPARAM(c.x, c.y));
    }
    return true;
}

void CXTPPopupBar::OnMouseMove(POINT pt) {
    CXTPControl* hit = HitTest(pt);
    // A move over a gap keeps the current highlight.
    if (hit) SetSelected(hit);
    // Resting on a sub-menu opens it; moving to another item closes a child.
    if (hit && hit->GetCommandBar() && hit->GetType() == XTPControlType::xtpControlPopup) {
        if (auto* p = dynamic_cast<CXTPControlPopup*>(hit)) p->OpenPopup(false);
    } else if (hit && child_popup_) {
        child_popup_->ClosePopup();
    }
}

void CXTPPopupBar::OnLButtonUp(POINT pt) {
    CXTPControl* hit = HitTest(pt);
    // With no press recorded, the button may have gone down elsewhere, as when a menu is opened
    // and the pointer dragged to an item; the item under the release then gets the click.
    if (pressed_) {
        CXTPCommandBar::OnLButtonUp(pt);
        return;
    }
    if (hit) hit->OnPopupClick(pt);
}

// Unlike the base, works without tracking mode. Right and Left are used up even when they have
// nothing to open or close. Escape closes one level in a sub-menu, but the whole stack from the
// outermost pop-up.
bool CXTPPopupBar::OnKeyDown(UINT vk) {
    switch (vk) {
        case VK_UP:
            return select_next(-1);
        case VK_DOWN:
        case VK_TAB:
            return select_next(1);
        case VK_RIGHT:
            if (selected_ && selected_->GetCommandBar() && selected_->OnOpenPopup()) return true;
            return true;
        case VK_LEFT:
            if (parent_popup_) {
                ClosePopup();
                return true;
            }
            return true;
        case VK_ESCAPE:
            if (parent_popup_)
                ClosePopup();
            else if (command_bars_)
                command_bars_->ClosePopups();
            return true;
        case VK_RETURN:
        case VK_SPACE:
            if (selected_ && selected_->IsEnabled()) {
                if (selected_->GetCommandBar())
                    selected_->OnOpenPopup();
                else
                    selected_->OnKeyboardExecute();
            }
            return true;
        default:
            break;
    }
    return false;
}

bool CXTPPopupBar::OnAccessKey(char16_t typed) {
    // The typed character is put behind '&' and read by the same function as the captions, so both
    // sides are compared in the same form.
    char16_t key = xtp_draw::access_key(std::u16string(u"&") + typed);
    if (!key) return false;
    std::vector<CXTPControl*> matches;
    for (CXTPControl* c : GetNavigableControls())
        if (xtp_draw::access_key(c->GetCaption()) == key) matches.push_back(c);
    if (matches.empty()) return false;
    if (matches.size() > 1) {
        // Several items share the key: each press highlights the next.
        auto it = std::find(matches.begin(), matches.end(), selected_);
        // With three matches, the second selected leads to the third and the third back to the
        // first. A selection outside the matches leads to the first.
        CXTPControl* next =
            it == matches.end() || it + 1 == matches.end() ? matches.front() : *(it + 1);
        SetSelected(next, true);
        return true;
    }
    CXTPControl* c = matches.front();
    SetSelected(c, true);
    if (c->GetCommandBar())
        c->OnOpenPopup();
    else
        c->OnKeyboardExecute();
    return true;
}

HWND CXTPPopupBar::hosted_window_at(POINT pt) const {
    CXTPControl* hit = const_cast<CXTPPopupBar*>(this)->HitTest(pt);
    auto* custom = dynamic_cast<CXTPControlCustom*>(hit);
    HWND hosted = custom ? custom->GetControlWindow() : nullptr;
    // Only a visible window that is a direct child of this pop-up counts as hosted.
    if (!hosted || !IsWindowVisible(hosted) || GetParent(hosted) != hwnd_) return nullptr;
    POINT screen = pt;
    ClientToScreen(hwnd_, &screen);
    HWND under = WindowFromPoint(screen);
    // Accepts the hosted window or one inside it; a foreign window that covers the spot gives
    // null.
    return under && (under == hosted || IsChild(hosted, under)) ? under : nullptr;
}

LRESULT CXTPPopupBar::WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) {
    if (open_ && (msg == WM_MOUSEMOVE || msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP ||
                  msg == WM_RBUTTONDOWN || msg == WM_LBUTTONDBLCLK)) {
        POINT pt = point_of(lparam);
        POINT screen = pt;
        // With the capture held, the point is relative to this pop-up even when it lies over
        // another window. Screen coordinates are the common ground from which each target's own
        // are computed.
        ClientToScreen(hwnd_, &screen);
        RECT client;
        GetClientRect(hwnd_, &client);
        const bool top = !command_bars_ || command_bars_->GetTopPopup() == this;
        if (!PtInRect(&client, pt) || !top) {
            if (route_captured_mouse(msg, screen)) return 0;
        }
        // The pop-up holds the capture: the mouse over a window it hosts (a
        // custom control's tree, say) goes on to that window, which keeps
        // the pop-up open; the capture comes back to the pop-up after it.
        if (top && msg != WM_RBUTTONDOWN)
            if (HWND target = hosted_window_at(pt)) {
                // The pointer is over the hosted window, so no item of the pop-up should look
                // highlighted.
                if (msg == WM_MOUSEMOVE) SetSelected(nullptr);
                POINT c = screen;
                ScreenToClient(target, &c);
                auto life = GetLifeToken();
                SendMessageW(target, msg, wparam, MAKELPARAM(c.x, c.y));
                // The hosted window's handler may have closed or destroyed the pop-up, so the
                // token is tested before any member is read, and a closed bar does not take the
                // capture again.
                if (!life.expired() && open_ && hwnd_ && GetCapture() != hwnd_) SetCapture(hwnd_);
                return 0;
            }
    }
    if (msg == WM_CAPTURECHANGED && open_) {
        // Another window took the capture (a sub-menu keeps it in the stack,
        // a window the pop-up hosts has it only for the click it was given).
        HWND to = reinterpret_cast<HWND>(lparam);
        if (to && IsChild(hwnd_, to)) return 0;
        bool ours = false;
        if (command_bars_)
            for (CXTPPopupBar* p : command_bars_->GetOpenPopups()) ours |= p->hwnd_ == to;
        // A null window means that the capture was merely released, which closes nothing.
        if (!ours && to) {
            if (command_bars_) command_bars_->ClosePopups();
        }
        return 0;
    }
    if (msg == WM_KILLFOCUS) return 0;
    // Access keys come as the typed character (any keyboard layout).
    if (msg == WM_CHAR && open_) {
        OnAccessKey(static_cast<char16_t>(wparam));
        return 0;
    }
    return CXTPCommandBar::WindowProc(msg, wparam, lparam);
}

// The copy starts closed, without owner, parent or command bars; whoever takes it has to set the
// command bars before Popup can succeed.
std::unique_ptr<CXTPPopupBar> CXTPPopupBar::CreateCopy() const {
    auto p = std::make_unique<CXTPPopupBar>();
    p->Copy(*this);
    return p;
}

void CXTPPopupBar::Copy(const CXTPPopupBar& src) {
    controls_.RemoveAll();
    title_ = src.title_;
    // Copied along with the controls because the gutter width follows from it: 16 gives 24, 32
    // gives 40.
    icon_size_ = src.icon_size_;
    for (int i = 0; i < src.controls_.GetCount(); ++i)
        controls_.Add(src.controls_.GetAt(i)->Clone());
}
