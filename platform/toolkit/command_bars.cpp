/*
 * Keeps the bars docked in one frame window stacked from the top and gives the rest of the client
 * area to the frame's first pane. The bars are owned in `bars_`; open pop-ups and bars waiting for
 * a layout are held as plain pointers, so OnBarDestroyed must take a dying bar out of both lists.
 * Layout requests collect in `delayed_` until OnIdle turns them into at most one frame layout per
 * pass. A chosen control arrives at Execute, which closes pop-ups and ends tracking before the
 * command goes out. PreTranslateMessage watches keys and mouse to tell a lone Alt press from a key
 * combination.
 */
#include "platform/toolkit/command_bars.h"

#include <algorithm>

#include <utility>
#include "platform/toolkit/ribbon.h"
#include "platform/win32/input.h"
#include "platform/win32/menu.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"

#include "platform/toolkit/bar_state.h"

CXTPCommandBars::CXTPCommandBars(HWND site) : site_(site) {
    // TPM_RETURNCMD makes the call itself return the chosen id, 0 when the menu is dismissed, and
    // TPM_NONOTIFY keeps the menu from sending messages to the site. The lambda reads `site_`
    // through `this`, so it must not outlive this object.
    track_menu = [this](HMENU menu, POINT screen) -> UINT {
        return static_cast<UINT>(TrackPopupMenuEx(menu,
                                                  TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                                  screen.x, screen.y, site_, nullptr));
    };
    auto pm = std::make_unique<CXTPRibbonTheme>();
    SetPaintManager(std::move(pm));
}

// The bars are destroyed in the body and not left to the member destructors: `popups_` and
// `delayed_` are declared after `bars_` and would already be gone when a dying bar reports to
// OnBarDestroyed.
CXTPCommandBars::~CXTPCommandBars() {
    ClosePopups();
    tooltips_.CancelToolTips();
    // Bars go first (their controls may ask for the paint manager).
    while (!bars_.empty()) {
        // The bar leaves `bars_` before it is destroyed, so a call back into this object during
        // its destructor does not find it in the list.
        std::unique_ptr<CXTPCommandBar> b = std::move(bars_.back());
        bars_.pop_back();
        b.reset();
    }
}

void CXTPCommandBars::SetPaintManager(std::unique_ptr<CXTPPaintManager> pm) {
    // Null is ignored. As the constructor installs a theme, `paint_` is set from then on.
    if (!pm) return;
    // The assignment destroys the previous manager, so the tooltip context, which is given a plain
    // pointer, must be handed the new one. Fonts and metrics may differ between themes, hence the
    // new layout for every bar.
    paint_ = std::move(pm);
    paint_->SetImageManager(&images_);
    tooltips_.SetPaintManager(paint_.get());
    for (auto& b : bars_) b->DelayLayout();
}

// The bar gets its title and its link to this object before its window is created, and it is in
// `bars_` before RecalcFrameLayout runs, which places only listed bars. Without a site no window
// is made and the bar is merely held.
CXTPCommandBar* CXTPCommandBars::Add(std::unique_ptr<CXTPCommandBar> bar,
                                     const std::u16string& title, bool visible) {
    if (!bar) return nullptr;
    CXTPCommandBar* raw = bar.get();
    raw->SetTitle(title);
    raw->SetCommandBars(this);
    bars_.push_back(std::move(bar));
    RECT client{0, 0, 0, 0};
    if (site_) GetClientRect(site_, &client);
    // The height of 26 is provisional: for a visible bar RecalcFrameLayout replaces it with the
    // result of CalcSize.
    if (site_) raw->Create(site_, RECT{0, 0, client.right, 26}, visible);
    RecalcFrameLayout();
    return raw;
}

CXTPCommandBar* CXTPCommandBars::FindBar(const std::u16string& title) const {
    for (const auto& b : bars_)
        if (b->GetTitle() == title) return b.get();
    return nullptr;
}

// A pointer that is not in the list changes nothing. The bar is taken out of `bars_` before its
// destructor runs, and the layout afterwards moves the remaining bars and the pane up into the
// freed space.
void CXTPCommandBars::Remove(CXTPCommandBar* bar) {
    for (auto it = bars_.begin(); it != bars_.end(); ++it) {
        if (it->get() != bar) continue;
        std::unique_ptr<CXTPCommandBar> b = std::move(*it);
        bars_.erase(it);
        b.reset();
        RecalcFrameLayout();
        return;
    }
}

CXTPRibbonBar* CXTPCommandBars::GetRibbonBar() const {
    for (const auto& b : bars_)
        if (b->IsRibbonBar()) return static_cast<CXTPRibbonBar*>(b.get());
    return nullptr;
}

// Walks the bars with `y` as the running top edge. With bars 100 and 26 high in a client area 600
// high, the tops are 0 and 100, the pane starts at 126 with a height of 474, and 126 is returned.
int CXTPCommandBars::RecalcFrameLayout() {
    if (!site_) return 0;
    RECT client;
    GetClientRect(site_, &client);
    int y = 0;
    for (auto& b : bars_) {
        // A bar shown in a site that is still hidden takes its place too.
        if (!b->GetSafeHwnd() || !(GetWindowLongW(b->GetSafeHwnd(), GWL_STYLE) & WS_VISIBLE))
            continue;
        if (b->IsRibbonBar()) {
            auto* ribbon = static_cast<CXTPRibbonBar*>(b.get());
            if (ribbon->IsMinimizedPopupShown()) {
                // The groups stand over the frame's other windows: the
                // ribbon keeps its tall window, the frame the minimised
                // ribbon's place.
                b->Layout();
                y += ribbon->GetMinimizedHeight();
                continue;
            }
        }
        SIZE s = b->CalcSize(client.right);
        RECT old;
        GetWindowRect(b->GetSafeHwnd(), &old);
        // GetWindowRect answers in screen coordinates, while MoveWindow takes the site's client
        // coordinates; the old rectangle must be converted before the comparison.
        MapWindowPoints(nullptr, site_, reinterpret_cast<POINT*>(&old), 2);
        if (old.left != 0 || old.top != y || old.right - old.left != s.cx ||
            old.bottom - old.top != s.cy)
            MoveWindow(b->GetSafeHwnd(), 0, y, s.cx, s.cy, TRUE);
        // Layout runs even when the window did not move, since the controls inside may have
        // changed without altering the bar's size.
        b->Layout();
        y += s.cy;
    }
    // The pane takes what the bars leave (it is laid out on its WM_SIZE).
    if (HWND pane = GetDlgItem(site_, kFirstPaneId)) {
        RECT now;
        GetWindowRect(pane, &now);
        MapWindowPoints(nullptr, site_, reinterpret_cast<POINT*>(&now), 2);
        // When the bars are taller than the client area the difference is negative; the pane then
        // gets height 0.
        const int height = std::max<int>(0, client.bottom - y);
        if (now.left != 0 || now.top != y || now.right - now.left != client.right ||
            now.bottom - now.top != height)
            SetWindowPos(pane, nullptr, 0, y, client.right, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return y;
}

// ---- pop-ups --------------------------------------------------------------------

void CXTPCommandBars::OnPopupOpened(CXTPPopupBar* popup) {
    tooltips_.CancelToolTips();
    popups_.erase(std::remove(popups_.begin(), popups_.end(), popup), popups_.end());
    popups_.push_back(popup);
}

void CXTPCommandBars::OnPopupClosed(CXTPPopupBar* popup) {
    popups_.erase(std::remove(popups_.begin(), popups_.end(), popup), popups_.end());
}

void CXTPCommandBars::ClosePopups() {
    // The top is read afresh in each round because closing one pop-up may take others off the
    // stack as well.
    while (!popups_.empty()) {
        CXTPPopupBar* p = popups_.back();
        p->ClosePopup();
        // ClosePopup takes it off the stack; a pop-up that did not is dropped.
        if (!popups_.empty() && popups_.back() == p) popups_.pop_back();
    }
}

// If `keep` is null or not on the stack, the loop finds no stopping point and closes every pop-up.
void CXTPCommandBars::ClosePopupsAbove(CXTPPopupBar* keep) {
    while (!popups_.empty() && popups_.back() != keep) {
        CXTPPopupBar* p = popups_.back();
        p->ClosePopup();
        if (!popups_.empty() && popups_.back() == p) popups_.pop_back();
    }
}

void CXTPCommandBars::close_first(
    const std::function<bool(CXTPPopupBar*, CXTPControl*)>& opened_from) {
    // The first pop-up that matches closes with everything above it.
    for (size_t i = 0; i < popups_.size(); ++i) {
        // The search runs from the outermost pop-up inward. With A, B and C open and B matching at
        // index 1, C closes first, then B, and A stays open.
        CXTPPopupBar* p = popups_[i];
        // The opener is asked for only while `owner_life_` has not expired; after that the test
        // receives null in place of a pointer to a destroyed control.
        CXTPControl* owner = p->owner_life_.expired() ? nullptr : p->GetOwnerControl();
        if (!opened_from(p, owner)) continue;
        while (popups_.size() > i) {
            CXTPPopupBar* top = popups_.back();
            top->ClosePopup();
            if (!popups_.empty() && popups_.back() == top) popups_.pop_back();
        }
        return;
    }
}

void CXTPCommandBars::ClosePopupsOf(CXTPCommandBar* bar) {
    // A pop-up whose opener's bar is gone goes too.
    close_first([&](CXTPPopupBar* p, CXTPControl* owner) {
        return p == bar || (owner && owner->GetParent() == bar) || p->owner_life_.expired();
    });
}

void CXTPCommandBars::ClosePopupsOfControl(const CXTPControl* control) {
    // A pop-up without a living opener never matches here, not even when `control` is null.
    close_first([&](CXTPPopupBar*, CXTPControl* owner) { return owner && owner == control; });
}

void CXTPCommandBars::ClosePopupsOfGroup(const CXTPRibbonGroup* group) {
    close_first([&](CXTPPopupBar*, CXTPControl* owner) {
        // Several buttons can open the same group, so the match is on the group and not on the
        // button. The cast yields null for a null opener or one of another kind.
        auto* opener = dynamic_cast<CXTPControlRibbonGroupPopup*>(owner);
        return opener && opener->GetRibbonGroup() == group;
    });
}

// Pop-ups opened from the bar close first, while the bar can still be compared with their openers'
// parents. Then its pointer is purged from both lists, since OnIdle would otherwise call into a
// destroyed bar.
void CXTPCommandBars::OnBarDestroyed(CXTPCommandBar* bar) {
    ClosePopupsOf(bar);
    delayed_.erase(std::remove(delayed_.begin(), delayed_.end(), bar), delayed_.end());
    popups_.erase(std::remove(popups_.begin(), popups_.end(), bar), popups_.end());
}

// ---- execution and update --------------------------------------------------------

void CXTPCommandBars::Execute(CXTPControl* control) {
    if (!control || !control->IsEnabled()) return;
    tooltips_.CancelToolTips();
    // The id and the bar's window are copied before any pop-up closes, because closing can destroy
    // the control's bar; the WM_COMMAND below needs nothing but these copies.
    int id = control->GetID();
    HWND bar_window = control->GetParent() ? control->GetParent()->GetSafeHwnd() : nullptr;
    // An item of a combo box's list chooses its entry.
    if (auto* list = dynamic_cast<CXTPPopupBar*>(control->GetParent())) {
        if (auto* combo = dynamic_cast<CXTPControlComboBox*>(
                list->owner_life_.expired() ? nullptr : list->GetOwnerControl())) {
            ClosePopups();
            // List entries carry their index plus one as id (see CXTPControlComboBox::DropDown),
            // so the entry with id 3 selects index 2. This path reports through `on_select` and
            // skips both the execute handler and WM_COMMAND.
            combo->SetCurSel(id - 1);
            if (combo->on_select) combo->on_select(*combo);
            return;
        }
    }
    ClosePopups();
    if (CXTPRibbonBar* ribbon = GetRibbonBar()) {
        if (ribbon->IsTrackingMode()) ribbon->SetTrackingMode(false);
        // Groups unfolded temporarily from a minimised ribbon fold up again once a command has
        // been chosen.
        if (ribbon->IsMinimizedPopupShown()) ribbon->SetRibbonMinimized(true);
    }
    for (auto& b : bars_)
        if (b->IsTrackingMode()) b->SetTrackingMode(false);
    // The control may be gone from here on.
    if (execute_handler) {
        execute_handler(*control);
        return;
    }
    // The low word of wParam carries the id, so only its lower 16 bits reach the site: ids have to
    // stay within 0 to 65535 to arrive unchanged.
    if (site_ && IsWindow(site_))
        SendMessageW(site_, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0),
                     reinterpret_cast<LPARAM>(bar_window));
}

// The manual-update flag holds back only the program's handler; OnUpdate runs in either case.
void CXTPCommandBars::UpdateControl(CXTPControl& c) {
    if (!c.GetManualUpdate() && update_handler) update_handler(c);
    c.OnUpdate();
}

void CXTPCommandBars::DelayLayout(CXTPCommandBar* bar) {
    // A bar is queued once however often it asks between two idle passes.
    if (std::find(delayed_.begin(), delayed_.end(), bar) == delayed_.end()) delayed_.push_back(bar);
}

bool CXTPCommandBars::OnIdle() {
    for (auto& b : bars_)
        if (b->IsVisible()) b->UpdateControls();
    // The loop runs over a copy of the stack, because an update handler may open or close pop-ups
    // and so invalidate iterators into `popups_`.
    for (CXTPPopupBar* p : std::vector<CXTPPopupBar*>(popups_)) p->UpdateControls();
    // Layouts asked for since the last pass (the update may have asked too).
    auto pending = std::exchange(delayed_, {});
    bool frame = false;
    for (CXTPCommandBar* b : pending) {
        bool docked =
            std::any_of(bars_.begin(), bars_.end(), [&](auto& x) { return x.get() == b; });
        bool popup = std::find(popups_.begin(), popups_.end(), b) != popups_.end();
        // Any number of docked bars leads to a single frame layout after the loop, as one bar's
        // height shifts all those below it. An open pop-up is laid out alone. A bar that is
        // neither only has its pending flag cleared.
        if (docked)
            frame = true;
        else if (popup)
            b->Layout();
        else
            b->layout_pending_ = false;
    }
    if (frame) RecalcFrameLayout();
    return false;
}

// ---- keyboard ------------------------------------------------------------------------

bool CXTPCommandBars::toggle_keyboard_access() {
    CXTPCommandBar* bar = GetRibbonBar();
    if (!bar && !bars_.empty()) bar = bars_.front().get();
    if (!bar || !bar->IsVisible()) return false;
    bar->SetTrackingMode(!bar->IsTrackingMode(), true);
    return true;
}

bool CXTPCommandBars::PreTranslateMessage(MSG& msg) {
    // Pop-ups never become the active window, so the keyboard goes to the
    // active frame; while one of them (or a field in it) has the focus, its
    // keys and characters go there instead.
    if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST && !popups_.empty()) {
        HWND focus = GetFocus();
        if (focus && msg.hwnd != focus)
            for (CXTPPopupBar* p : popups_) {
                HWND h = p->GetSafeHwnd();
                if (h && (h == focus || IsChild(h, focus))) {
                    msg.hwnd = focus;
                    break;
                }
            }
    }
    if (msg.message == WM_SYSKEYDOWN || msg.message == WM_KEYDOWN) {
        bool is_alt = msg.wParam == VK_MENU || msg.wParam == VK_LMENU || msg.wParam == VK_RMENU;
        if (is_alt) {
            // Bit 30 of lParam is set when the key was already down, so only the first message of
            // a held Alt arms the flag.
            alt_alone_ = !(msg.lParam & (1 << 30));  // not a repeat
            return false;
        }
        // Any other key disarms it: in Alt+F the F arrives while Alt is down, and releasing Alt
        // then does nothing here.
        alt_alone_ = false;
        // GetKeyState is negative while the key is down. Shift+F10 is therefore passed on, being
        // the usual shortcut for a context menu.
        if (msg.wParam == VK_F10 && !IsPopupOpen() && GetKeyState(VK_SHIFT) >= 0)
            return toggle_keyboard_access();
        return false;
    }
    if (msg.message == WM_SYSKEYUP || msg.message == WM_KEYUP) {
        bool is_alt = msg.wParam == VK_MENU || msg.wParam == VK_LMENU || msg.wParam == VK_RMENU;
        if (is_alt && alt_alone_) {
            alt_alone_ = false;
            // With pop-ups open a lone Alt only closes them; it takes another press to enter
            // tracking mode. Returning true marks the release as used up, so it does not also
            // activate the window's menu.
            if (IsPopupOpen()) {
                ClosePopups();
                return true;
            }
            return toggle_keyboard_access();
        }
        return false;
    }
    // A mouse message between press and release, a move included, means that Alt was not used
    // alone.
    if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) alt_alone_ = false;
    return false;
}

void CXTPCommandBars::AddTrustedWindow(HWND hwnd) {
    if (hwnd && !IsTrustedWindow(hwnd)) trusted_.push_back(hwnd);
}

void CXTPCommandBars::RemoveTrustedWindow(HWND hwnd) {
    trusted_.erase(std::remove(trusted_.begin(), trusted_.end(), hwnd), trusted_.end());
}

bool CXTPCommandBars::IsTrustedWindow(HWND hwnd) const {
    // A window counts when it is listed or is a descendant of a listed one; AddTrustedWindow
    // therefore does not store a window that is already covered.
    for (HWND t : trusted_)
        if (t == hwnd || IsChild(t, hwnd)) return true;
    return false;
}

// ---- state ----------------------------------------------------------------------------

bool CXTPCommandBars::SaveBarState(const std::u16string& key_path) const {
    auto key = CXTPBarState::OpenForWrite(key_path);
    if (!key) return false;
    // The bars all write into the same opened key. False means that the key could not be opened,
    // and says nothing about the individual values.
    for (const auto& b : bars_) b->SaveState(*key);
    return true;
}

bool CXTPCommandBars::LoadBarState(const std::u16string& key_path) {
    auto key = CXTPBarState::OpenForRead(key_path);
    if (!key) return false;
    for (auto& b : bars_) b->LoadState(*key);
    return true;
}
