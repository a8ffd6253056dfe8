/*
 * Measures, draws and operates the items that stand on command bars, and holds the lists that own
 * them. A list attaches each control to its bar; from then on setters ask the bar for a layout or
 * a redraw, GetSize reports the wanted size, SetRect stores the place given and Draw paints into
 * it. Mouse and keyboard input ends in OnExecute, which hands the control to
 * CXTPCommandBars::Execute. Edit and custom controls also keep a child window in step with the
 * bar, shown only while the control is visible and laid out. Clone builds an unattached copy in
 * two steps, CreateCopy and then CopyFrom.
 */
#include "platform/toolkit/control.h"

#include <algorithm>

#include "platform/toolkit/command_bar.h"
#include "platform/toolkit/command_bars.h"
#include "platform/toolkit/draw.h"
#include "platform/toolkit/edit_window.h"
#include "platform/toolkit/image_manager.h"
#include "platform/toolkit/paint_manager.h"
#include "platform/toolkit/ribbon.h"
#include "platform/win32/input.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"

using namespace xtp_draw;

namespace {

constexpr int kSmallHeight = 22;
// Measuring, drawing and the hit test of split buttons share this width; they must agree, or
// clicks near the arrow would reach the wrong part.
constexpr int kArrowWidth = 11;
constexpr int kMenuItemHeight = 22;

// The object is created on first use and deliberately never deleted, so a control without a bar
// can still ask for fonts and colours while static objects are being destroyed.
CXTPPaintManager& fallback_paint_manager() {
    static auto* pm = new CXTPRibbonTheme;
    return *pm;
}

}  // namespace

// ---- CXTPControl ----------------------------------------------------------------

CXTPControl::CXTPControl(XTPControlType type) : type_(type) {}

// Covers a control destroyed while still attached, so that its bar drops its pointers to it. After
// CXTPControls::Detach `parent_` is null and the bar is not told a second time.
CXTPControl::~CXTPControl() {
    if (parent_) parent_->OnControlRemoved(this);
}

// Setters that can change the size ask for a new layout, those that change only the look ask for a
// redraw. Unchanged values return early, which keeps an update handler that sets the same state on
// every idle pass from causing work.
void CXTPControl::SetCaption(const std::u16string& s) {
    if (caption_ == s) return;
    caption_ = s;
    DelayLayoutParent();
}

void CXTPControl::SetStyle(XTPButtonStyle s) {
    if (style_ == s) return;
    style_ = s;
    DelayLayoutParent();
}

void CXTPControl::SetVisible(bool v) {
    if (visible_ == v) return;
    visible_ = v;
    DelayLayoutParent();
}

void CXTPControl::SetEnabled(bool e) {
    if (enabled_ == e) return;
    enabled_ = e;
    RedrawParent();
}

void CXTPControl::SetChecked(bool c) {
    if (checked_ == c) return;
    checked_ = c;
    RedrawParent();
}

void CXTPControl::SetBeginGroup(bool b) {
    if (begin_group_ == b) return;
    begin_group_ = b;
    DelayLayoutParent();
}

void CXTPControl::SetWidth(int w) {
    // Widths outside 0 to 4000 are pulled to the nearer limit: -5 becomes 0.
    width_ = std::clamp(w, 0, 4000);
    DelayLayoutParent();
}

void CXTPControl::SetRect(const RECT& r) {
    rect_ = r;
}

void CXTPControl::SetPressed(bool p) {
    if (pressed_ == p) return;
    pressed_ = p;
    RedrawParent();
}

bool CXTPControl::GetSelected() const {
    return parent_ && parent_->GetSelected() == this;
}

CXTPCommandBars* CXTPControl::GetCommandBars() const {
    return parent_ ? parent_->GetCommandBars() : nullptr;
}

CXTPPaintManager* CXTPControl::GetPaintManager() const {
    CXTPPaintManager* pm = parent_ ? parent_->GetPaintManager() : nullptr;
    return pm ? pm : &fallback_paint_manager();
}

void CXTPControl::RedrawParent() {
    // Until the control has been laid out `rect_` does not describe a place on the bar, so there
    // is nothing to repaint.
    if (parent_ && laid_out_) parent_->Redraw(&rect_);
}

void CXTPControl::DelayLayoutParent() {
    if (parent_) parent_->OnControlSizeChanged(this);
}

void CXTPControl::OnAttached(CXTPCommandBar* bar) {
    parent_ = bar;
}

// Clearing `laid_out_` makes the old rectangle invalid, so a control moved to another bar is not
// drawn or shown at its former place.
void CXTPControl::OnDetached() {
    parent_ = nullptr;
    laid_out_ = false;
}

int CXTPControl::GetDrawState() const {
    int s = 0;
    if (enabled_) s |= xtpStateEnabled;
    if (checked_) s |= xtpStateChecked;
    if (pressed_) s |= xtpStatePressed;
    // The highlight is not stored in the control: it follows from the bar's current selection, so
    // at most one control of a bar has it.
    if (GetSelected()) s |= xtpStateHighlighted;
    return s;
}

// Three sources are tried in order: the style that the ribbon's layout assigned, which counts only
// in a ribbon group; the style set by the program; and last a default for the position. A button
// set to icon-and-caption-below thus becomes icon-and-caption on a toolbar.
XTPButtonStyle CXTPControl::GetEffectiveStyle(XTPBarPosition pos) const {
    if (layout_style_ != XTPButtonStyle::xtpButtonAutomatic && pos == XTPBarPosition::ribbon_group)
        return layout_style_;
    if (style_ != XTPButtonStyle::xtpButtonAutomatic) {
        // Large buttons only stand in ribbon groups.
        if (style_ == XTPButtonStyle::xtpButtonIconAndCaptionBelow &&
            pos != XTPBarPosition::ribbon_group)
            return XTPButtonStyle::xtpButtonIconAndCaption;
        return style_;
    }
    switch (pos) {
        case XTPBarPosition::popup:
        case XTPBarPosition::ribbon_tab_row:
            return XTPButtonStyle::xtpButtonIconAndCaption;
        case XTPBarPosition::quick_access:
            return XTPButtonStyle::xtpButtonIcon;
        case XTPBarPosition::ribbon_group: {
            CXTPCommandBars* bars = GetCommandBars();
            // Left to choose, a button in a ribbon group is large only if its icon exists in size
            // 32. A control without command bars has no images and falls back to the small form.
            bool large = bars && bars->GetImageManager()->HasSize(GetIconId(), 32);
            return large ? XTPButtonStyle::xtpButtonIconAndCaptionBelow
                         : XTPButtonStyle::xtpButtonIconAndCaption;
        }
        default: {
            CXTPCommandBars* bars = GetCommandBars();
            // On other bars an automatic button shows its icon alone, or its caption when there is
            // no icon, so it never comes out blank for want of an image.
            bool icon = bars && bars->GetImageManager()->IsIconPresent(GetIconId());
            return icon ? XTPButtonStyle::xtpButtonIcon : XTPButtonStyle::xtpButtonCaption;
        }
    }
}

// Pop-up bars choose their own icon size. Elsewhere it is 32 for large buttons and 16 for the
// rest.
int CXTPControl::icon_size_for(XTPBarPosition pos) const {
    if (pos == XTPBarPosition::popup && parent_)
        if (auto* p = dynamic_cast<CXTPPopupBar*>(parent_)) return p->GetIconSize();
    return GetEffectiveStyle(pos) == XTPButtonStyle::xtpButtonIconAndCaptionBelow ? 32 : 16;
}

// The paddings added here must match the offsets used in draw_button, or captions are cut off or
// stand off centre.
SIZE CXTPControl::button_size(HDC dc, XTPBarPosition pos, bool with_arrow) {
    CXTPPaintManager* pm = GetPaintManager();
    XTPButtonStyle st = GetEffectiveStyle(pos);
    std::u16string cap = strip_access_key(caption_);
    if (pos == XTPBarPosition::popup) {
        int icon = icon_size_for(pos);
        SIZE t = text_size(dc, cap, pm->GetRegularFont(), true);
        int sc =
            shortcut_.empty() ? 0 : text_size(dc, shortcut_, pm->GetRegularFont(), true).cx + 20;
        int h = std::max(kMenuItemHeight, icon + 6);
        // With a 16 pixel icon, a 50 pixel caption, no shortcut and no arrow the width is 16 + 8 +
        // 8 + 50 + 8 = 90 and the height 22. A 32 pixel icon raises the height to 38.
        return SIZE{icon + 8 + 8 + t.cx + sc + (with_arrow ? 16 : 8), h};
    }
    if (st == XTPButtonStyle::xtpButtonIconAndCaptionBelow) {
        // Large: 32 px icon over up to two lines of caption.
        HFONT f = pm->GetRegularFont();
        SIZE whole = text_size(dc, cap, f, true);
        int w = whole.cx;
        size_t sp = cap.find(u' ');
        if (sp != std::u16string::npos) {
            // Break at the blank that makes the widest line shortest.
            int best = whole.cx;
            // Each blank is tried as the break, and the wider of the two lines counts. For words
            // 30 and 40 pixels wide the result is 40, or 50 with an arrow, whose 10 pixels belong
            // to the second line. A caption without a blank keeps its full width.
            for (size_t i = cap.find(u' '); i != std::u16string::npos; i = cap.find(u' ', i + 1)) {
                int a = text_size(dc, cap.substr(0, i), f, true).cx,
                    b = text_size(dc, cap.substr(i + 1), f, true).cx + (with_arrow ? 10 : 0);
                best = std::min(best, std::max(a, b));
            }
            w = best;
        } else if (with_arrow) {
            w += 0;
        }
        int height = 66;
        if (auto* g = dynamic_cast<CXTPRibbonBar*>(parent_)) (void)g;
        // The width never drops below the 32 pixel icon plus a margin of 4 on each side.
        return SIZE{std::max(w, 32) + 8, height};
    }
    // A small button with icon and a 40 pixel caption takes 6 + 16 + 4 + 40 + 2 = 68 pixels, and
    // 79 with an arrow. The minimum of 22 keeps an icon-only button square.
    int w = 6;
    bool icon =
        st == XTPButtonStyle::xtpButtonIcon || st == XTPButtonStyle::xtpButtonIconAndCaption;
    bool text =
        st == XTPButtonStyle::xtpButtonCaption || st == XTPButtonStyle::xtpButtonIconAndCaption;
    if (icon) w += 16;
    if (text && !cap.empty())
        w += (icon ? 4 : 0) + text_size(dc, cap, pm->GetRegularFont(), true).cx + 2;
    if (with_arrow) w += kArrowWidth;
    return SIZE{std::max(w, 22), kSmallHeight};
}

SIZE CXTPControl::GetSize(HDC dc, XTPBarPosition pos) {
    return button_size(dc, pos, false);
}

// Paints into `rect_`, with `state` deciding colours and background. `split` has an effect only
// together with `with_arrow`. Without command bars there is no image manager and only the icon is
// left out.
void CXTPControl::draw_button(HDC dc, XTPBarPosition pos, int state, bool with_arrow, bool split) {
    CXTPPaintManager* pm = GetPaintManager();
    CXTPCommandBars* bars = GetCommandBars();
    CXTPImageManager* images = bars ? bars->GetImageManager() : nullptr;
    RECT r = rect_;
    bool enabled = (state & xtpStateEnabled) != 0;
    COLORREF tc = pm->GetControlTextColor(state);
    if (pos == XTPBarPosition::ribbon_group || pos == XTPBarPosition::ribbon_tab_row)
        if (enabled)
            if (auto* rt = dynamic_cast<CXTPRibbonTheme*>(pm)) tc = rt->GetRibbonControlTextColor();
    std::u16string cap = strip_access_key(caption_);
    if (pos == XTPBarPosition::popup) {
        int icon = icon_size_for(pos);
        pm->DrawMenuItemBackground(dc, r, state);
        int iy = r.top + (r.bottom - r.top - icon) / 2;
        bool has_icon = images && images->IsIconPresent(GetIconId());
        // The check mark takes the icon's place when there is no icon. With one, a checked button
        // background is drawn around it instead, before the icon so that it stays behind.
        if (checked_ && !has_icon)
            pm->DrawCheckMark(dc, RECT{r.left + 2, r.top, r.left + icon + 6, r.bottom}, enabled);
        else if (checked_)
            pm->DrawButtonBackground(dc, RECT{r.left + 1, iy - 2, r.left + icon + 5, iy + icon + 2},
                                     xtpStateEnabled | xtpStateChecked);
        if (has_icon) images->DrawImage(dc, GetIconId(), r.left + 3, iy, icon, !enabled);
        // The text starts at the icon width plus 16, the two 8 pixel gaps that button_size counts
        // in its menu width.
        RECT tr{r.left + icon + 16, r.top, r.right - 8, r.bottom};
        text(dc, cap, tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, pm->GetRegularFont(), tc);
        if (!shortcut_.empty())
            text(dc, shortcut_, RECT{tr.left, r.top, r.right - (with_arrow ? 16 : 8), r.bottom},
                 DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX, pm->GetRegularFont(), tc);
        if (with_arrow) arrow(dc, RECT{r.right - 14, r.top, r.right - 4, r.bottom}, tc, 1);
        return;
    }
    XTPButtonStyle st = GetEffectiveStyle(pos);
    // The background is first drawn without the pressed state over the whole button and then
    // pressed over the main part only. The order matters, as the second call paints over the
    // first. The 38 pixels must equal those in GetSplitRect.
    if (split && with_arrow) {
        // Pressed, only the main part (above or left of the arrow) looks pressed.
        RECT main = r;
        if (st == XTPButtonStyle::xtpButtonIconAndCaptionBelow)
            main.bottom = r.top + 38;
        else
            main.right = r.right - kArrowWidth;
        pm->DrawButtonBackground(dc, r, state & ~xtpStatePressed);
        if (state & xtpStatePressed) pm->DrawButtonBackground(dc, main, state);
    } else {
        pm->DrawButtonBackground(dc, r, state);
    }
    if (st == XTPButtonStyle::xtpButtonIconAndCaptionBelow) {
        int x = r.left + (r.right - r.left - 32) / 2;
        if (images) images->DrawImage(dc, GetIconId(), x, r.top + 3, 32, !enabled);
        RECT tr{r.left + 2, r.top + 37, r.right - 2, r.bottom - 2};
        HFONT f = pm->GetRegularFont();
        // Two lines at the blank that fits best.
        std::u16string l1 = cap, l2;
        // The caption is broken when it is too wide, and also whenever there is an arrow, so that
        // the arrow can stand beside the second line. Without a blank to break at, the caption
        // stays on the first line.
        if (text_size(dc, cap, f, true).cx > tr.right - tr.left || with_arrow) {
            size_t best = std::u16string::npos;
            int best_w = 1 << 30;
            for (size_t i = cap.find(u' '); i != std::u16string::npos; i = cap.find(u' ', i + 1)) {
                int w = std::max(text_size(dc, cap.substr(0, i), f, true).cx,
                                 text_size(dc, cap.substr(i + 1), f, true).cx);
                if (w < best_w) best_w = w, best = i;
            }
            if (best != std::u16string::npos) l1 = cap.substr(0, best), l2 = cap.substr(best + 1);
        }
        // The line height comes from a fixed sample with a tall letter and a descender, so it does
        // not vary with the caption.
        int lh = text_size(dc, u"Ay", f, true).cy;
        text(dc, l1, RECT{tr.left, tr.top, tr.right, tr.top + lh},
             DT_CENTER | DT_SINGLELINE | DT_NOPREFIX, f, tc);
        RECT l2r{tr.left, tr.top + lh, tr.right, tr.top + 2 * lh};
        if (with_arrow) {
            // The second line and its 10 pixel arrow are centred as one block. With the centre at
            // 30 and text 24 wide, the text runs from 13 to 37 and the arrow from 38 to 48. With
            // no second line the arrow alone is centred, from 25 to 35.
            int w = l2.empty() ? 0 : text_size(dc, l2, f, true).cx;
            int cx = (tr.left + tr.right) / 2;
            if (!l2.empty())
                text(dc, l2, RECT{cx - (w + 10) / 2, l2r.top, cx + (w + 10) / 2 - 10, l2r.bottom},
                     DT_SINGLELINE | DT_NOPREFIX, f, tc);
            int ax = l2.empty() ? cx - 5 : cx + (w + 10) / 2 - 9;
            arrow(dc, RECT{ax, l2r.top, ax + 10, l2r.bottom}, tc, 0);
        } else {
            text(dc, l2, l2r, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX, f, tc);
        }
        return;
    }
    int x = r.left + 3;
    bool icon =
        st == XTPButtonStyle::xtpButtonIcon || st == XTPButtonStyle::xtpButtonIconAndCaption;
    bool txt =
        st == XTPButtonStyle::xtpButtonCaption || st == XTPButtonStyle::xtpButtonIconAndCaption;
    if (icon) {
        if (images)
            images->DrawImage(dc, GetIconId(), x, r.top + (r.bottom - r.top - 16) / 2, 16,
                              !enabled);
        // The icon's 16 pixels and the gap of 4 are skipped even when there is no image to draw,
        // because button_size reserved them.
        x += 20;
    }
    int right = with_arrow ? r.right - kArrowWidth : r.right;
    if (txt && !cap.empty())
        text(dc, cap, RECT{x, r.top, right, r.bottom}, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX,
             pm->GetRegularFont(), tc);
    if (with_arrow) {
        if (split) vline(dc, right, r.top + 3, r.bottom - 3, pm->GetXtremeColor(XPCOLOR_SEPARATOR));
        arrow(dc, RECT{right, r.top, r.right, r.bottom}, tc, 0);
    }
}

void CXTPControl::Draw(HDC dc, XTPBarPosition pos) {
    draw_button(dc, pos, GetDrawState(), false, false);
}

// Pressing only marks the control with its bar; the command waits for the release in OnLButtonUp.
void CXTPControl::OnLButtonDown(POINT pt) {
    if (!enabled_ || !parent_) return;
    parent_->SetPressed(this);
}

void CXTPControl::OnLButtonUp(POINT pt) {
    if (!parent_) return;
    // The flag is read before the bar's pressed control is cleared. The command runs only if the
    // release is still inside the button, so dragging off cancels it. OnExecute comes last because
    // running a command may destroy this control.
    bool was = pressed_;
    parent_->SetPressed(nullptr);
    if (was && enabled_ && PtInRect(&rect_, pt)) OnExecute();
}

void CXTPControl::OnPopupClick(POINT pt) {
    // An item with a bar of its own is an opener and a label is only text, so a click on either in
    // a pop-up runs no command.
    if (enabled_ && !GetCommandBar() && type_ != XTPControlType::xtpControlLabel) OnExecute();
}

void CXTPControl::OnKeyboardExecute() {
    if (enabled_) OnExecute();
}

// The common end of clicks and keys, and the place where derived classes add their own behaviour.
// An unattached control has no command bars and does nothing.
void CXTPControl::OnExecute() {
    if (!enabled_) return;
    if (CXTPCommandBars* bars = GetCommandBars()) bars->Execute(this);
}

// The virtual CreateCopy supplies an object of the right class and the virtual CopyFrom fills it.
// A derived class needs both: without its own CreateCopy the clone would be of the base class.
std::unique_ptr<CXTPControl> CXTPControl::Clone() const {
    auto c = CreateCopy();
    if (c) c->CopyFrom(*this);
    return c;
}

std::unique_ptr<CXTPControl> CXTPControl::CreateCopy() const {
    return std::make_unique<CXTPControl>(type_);
}

// Only settings are copied. The parent, the rectangle and the pressed state belong to one place on
// one bar, so the copy starts detached and not laid out.
void CXTPControl::CopyFrom(const CXTPControl& s) {
    id_ = s.id_;
    icon_id_ = s.icon_id_;
    caption_ = s.caption_;
    tooltip_ = s.tooltip_;
    description_ = s.description_;
    shortcut_ = s.shortcut_;
    style_ = s.style_;
    visible_ = s.visible_;
    enabled_ = s.enabled_;
    checked_ = s.checked_;
    begin_group_ = s.begin_group_;
    manual_update_ = s.manual_update_;
    width_ = s.width_;
    tag_ = s.tag_;
}

std::unique_ptr<CXTPControl> CXTPControlButton::CreateCopy() const {
    return std::make_unique<CXTPControlButton>();
}

// ---- pop-ups --------------------------------------------------------------------

CXTPControlPopup::CXTPControlPopup(XTPControlType type) : CXTPControl(type) {}

// The pop-ups are closed here, while this object is still a complete opener; the base destructor
// afterwards reports to the parent bar. CloseDropDown also covers a control that has no command
// bars to ask.
CXTPControlPopup::~CXTPControlPopup() {
    if (CXTPCommandBars* bars = GetCommandBars()) bars->ClosePopupsOfControl(this);
    if (bar_) bar_->CloseDropDown();
}

void CXTPControlPopup::SetCommandBar(std::unique_ptr<CXTPCommandBar> bar) {
    // The previous bar is closed before the assignment destroys it, so no open window is left
    // without its bar.
    if (bar_) bar_->CloseDropDown();
    bar_ = std::move(bar);
    // An unattached control has no command bars to pass on yet; OpenPopup sets them again each
    // time it opens.
    if (bar_ && parent_) bar_->SetCommandBars(GetCommandBars());
}

// Creates an empty pop-up bar on first use. The answer is null when the program installed a bar of
// another class.
CXTPPopupBar* CXTPControlPopup::GetPopupBar() {
    if (!bar_) SetCommandBar(std::make_unique<CXTPPopupBar>());
    return dynamic_cast<CXTPPopupBar*>(bar_.get());
}

bool CXTPControlPopup::IsPopupOpen() const {
    return bar_ && bar_->IsDroppedDown();
}

// True means that the pop-up is open afterwards, including when it was open already. A control
// that is disabled, unattached, without a bar or on a bar without a window opens nothing.
bool CXTPControlPopup::OpenPopup(bool by_keyboard) {
    CXTPCommandBar* popup = bar_.get();
    if (!popup || !parent_ || !enabled_ || !parent_->GetSafeHwnd()) return false;
    if (popup->IsDroppedDown()) return true;
    popup->SetCommandBars(GetCommandBars());
    RECT screen = rect_;
    MapWindowPoints(parent_->GetSafeHwnd(), nullptr, reinterpret_cast<POINT*>(&screen), 2);
    auto* parent_popup = dynamic_cast<CXTPPopupBar*>(parent_);
    // From a menu the pop-up opens to the right with 2 pixels of overlap, from a bar below the
    // button. For an opener spanning 100 to 200 across and 50 to 72 down on the screen, that is
    // (198, 48) or (100, 72).
    int x = parent_popup ? screen.right - 2 : screen.left;
    int y = parent_popup ? screen.top - 2 : screen.bottom;
    if (!popup->DropDown(x, y, &screen, this, parent_popup)) return false;
    if (by_keyboard) popup->SetTrackingMode(true, true);
    // The button has to be repainted because Draw shows it pressed while its pop-up is open.
    RedrawParent();
    return true;
}

// The arrow's part of a split button: everything from 38 pixels down on a large button, else the
// strip at the right edge. It is the complement of the main part that draw_button shows pressed.
RECT CXTPControlPopup::GetSplitRect(XTPBarPosition pos) const {
    RECT r = rect_;
    if (GetEffectiveStyle(pos) == XTPButtonStyle::xtpButtonIconAndCaptionBelow)
        r.top = rect_.top + 38;
    else
        r.left = rect_.right - kArrowWidth;
    return r;
}

SIZE CXTPControlPopup::GetSize(HDC dc, XTPBarPosition pos) {
    bool arrow = pos == XTPBarPosition::popup || type_ != XTPControlType::xtpControlPopup ||
                 pos != XTPBarPosition::quick_access;
    // Room for the arrow is kept everywhere but on the quick-access row, the same rule that Draw
    // follows.
    if (pos == XTPBarPosition::quick_access) arrow = false;
    return button_size(dc, pos, arrow);
}

void CXTPControlPopup::Draw(HDC dc, XTPBarPosition pos) {
    int state = GetDrawState();
    if (IsPopupOpen()) state |= xtpStatePressed;
    bool arrow = pos != XTPBarPosition::quick_access;
    draw_button(dc, pos, state, arrow, IsSplit() && pos != XTPBarPosition::popup);
}

void CXTPControlPopup::OnLButtonDown(POINT pt) {
    if (!enabled_ || !parent_) return;
    XTPBarPosition pos = parent_->GetPositionOf(this);
    // Inside a pop-up a split button is not divided: the whole item opens its sub-menu.
    if (IsSplit() && pos != XTPBarPosition::popup) {
        RECT sr = GetSplitRect(pos);
        if (!PtInRect(&sr, pt)) {
            // The main part acts as a button.
            parent_->SetPressed(this);
            return;
        }
    }
    if (IsPopupOpen()) {
        // A second click on the opener closes its pop-up.
        if (CXTPCommandBars* bars = GetCommandBars()) bars->ClosePopupsOfControl(this);
        return;
    }
    OpenPopup(false);
}

void CXTPControlPopup::OnLButtonUp(POINT pt) {
    if (!parent_) return;
    // A press that opened or closed the pop-up did not mark this control as pressed, so its
    // release runs no command. The flag is set for the main part of a split button.
    if (pressed_) {
        parent_->SetPressed(nullptr);
        if (enabled_ && PtInRect(&rect_, pt)) OnExecute();
    }
}

void CXTPControlPopup::OnMouseMove(POINT pt) {
    // In menus a sub-menu opens when the mouse rests on it; the bar handles
    // the delay, here it opens at once.
}

// On a bar the keyboard runs a split button's command; an undivided opener, or any opener inside a
// pop-up, opens instead and passes the keyboard on by putting the pop-up into tracking mode.
void CXTPControlPopup::OnKeyboardExecute() {
    if (!enabled_) return;
    if (IsSplit() && parent_ && parent_->GetPosition() != XTPBarPosition::popup)
        OnExecute();
    else
        OpenPopup(true);
}

std::unique_ptr<CXTPControl> CXTPControlPopup::CreateCopy() const {
    return std::make_unique<CXTPControlPopup>(type_);
}

void CXTPControlPopup::CopyFrom(const CXTPControl& src) {
    CXTPControl::CopyFrom(src);
    type_ = src.GetType();
    // The copy gets its own copy of the drop-down bar, since a bar has a single owner and its
    // controls a single parent.
    if (auto* s = dynamic_cast<const CXTPControlPopup*>(&src))
        if (s->bar_) SetCommandBar(s->bar_->CreateDropDownCopy());
}

// ---- check box, label, hyperlink ---------------------------------------------------

SIZE CXTPControlCheckBox::GetSize(HDC dc, XTPBarPosition pos) {
    SIZE t = text_size(dc, caption_, GetPaintManager()->GetRegularFont());
    // 3 pixels of margin, the 13 pixel box and a gap of 6 put the text at 22, where Draw places
    // it. A 50 pixel caption gives a width of 76.
    return SIZE{3 + 13 + 6 + t.cx + 4,
                pos == XTPBarPosition::popup ? kMenuItemHeight : kSmallHeight};
}

void CXTPControlCheckBox::Draw(HDC dc, XTPBarPosition pos) {
    CXTPPaintManager* pm = GetPaintManager();
    // The checked flag is taken out of the background state because the box glyph already shows
    // it; otherwise a checked box would also look like a pushed button.
    int state = GetDrawState() & ~xtpStateChecked;
    if (pos == XTPBarPosition::popup)
        pm->DrawMenuItemBackground(dc, rect_, state);
    else
        pm->DrawButtonBackground(dc, rect_, state & ~xtpStatePressed);
    int y = rect_.top + (rect_.bottom - rect_.top - 13) / 2;
    pm->DrawCheckBoxGlyph(dc, RECT{rect_.left + 3, y, rect_.left + 16, y + 13}, checked_ ? 1 : 0,
                          enabled_);
    text(dc, strip_access_key(caption_),
         RECT{rect_.left + 22, rect_.top, rect_.right, rect_.bottom},
         DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, pm->GetRegularFont(),
         pm->GetControlTextColor(GetDrawState()));
}

void CXTPControlCheckBox::OnExecute() {
    if (!enabled_) return;
    // The state flips before the command goes out, so a handler that reads it sees the new value.
    SetChecked(!checked_);
    CXTPControl::OnExecute();
}

std::unique_ptr<CXTPControl> CXTPControlCheckBox::CreateCopy() const {
    return std::make_unique<CXTPControlCheckBox>();
}

SIZE CXTPControlLabel::GetSize(HDC dc, XTPBarPosition pos) {
    CXTPPaintManager* pm = GetPaintManager();
    // Measured in the bold font because Draw uses it; the regular font would usually give too
    // narrow a label.
    SIZE t = text_size(dc, caption_, pm->GetRegularBoldFont());
    if (pos == XTPBarPosition::popup) return SIZE{t.cx + 16, kMenuItemHeight};
    return SIZE{t.cx + 6, kSmallHeight};
}

void CXTPControlLabel::Draw(HDC dc, XTPBarPosition pos) {
    CXTPPaintManager* pm = GetPaintManager();
    RECT r = rect_;
    if (pos == XTPBarPosition::popup) {
        COLORREF face = pm->GetResourceTheme().GetColor("Toolbar", "MenuCaptionFace",
                                                        pm->GetXtremeColor(XPCOLOR_MENU_GUTTER));
        fill(dc, r, face);
        hline(dc, r.left, r.right, r.bottom - 1, pm->GetXtremeColor(XPCOLOR_SEPARATOR));
        r.left += 8;
    } else {
        r.left += 3;
    }
    COLORREF c = pm->GetResourceTheme().GetColor("Toolbar", "MenuCaptionText",
                                                 pm->GetXtremeColor(XPCOLOR_TOOLBAR_TEXT));
    text(dc, strip_access_key(caption_), r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX,
         pm->GetRegularBoldFont(), c);
}

std::unique_ptr<CXTPControl> CXTPControlLabel::CreateCopy() const {
    return std::make_unique<CXTPControlLabel>();
}

SIZE CXTPControlHyperlink::GetSize(HDC dc, XTPBarPosition pos) {
    SIZE t = text_size(dc, caption_, GetPaintManager()->GetRegularFont());
    return SIZE{t.cx + 6, kSmallHeight};
}

void CXTPControlHyperlink::Draw(HDC dc, XTPBarPosition pos) {
    CXTPPaintManager* pm = GetPaintManager();
    COLORREF c =
        enabled_ ? pm->GetXtremeColor(XPCOLOR_HYPERLINK) : pm->GetXtremeColor(XPCOLOR_GRAYTEXT);
    // The hot colour replaces the link colour only while the link is both selected and enabled; a
    // disabled link stays grey.
    if (GetSelected() && enabled_)
        c = pm->GetResourceTheme().GetColor("Controls", "HyperlinkHot", c);
    std::u16string cap = strip_access_key(caption_);
    RECT r{rect_.left + 3, rect_.top, rect_.right, rect_.bottom};
    text(dc, cap, r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, pm->GetRegularFont(), c);
    // The underline of a link.
    SIZE t = text_size(dc, cap, pm->GetRegularFont(), true);
    // The line falls on the lowest pixel row of the vertically centred text. In a rectangle from 0
    // to 22 with text 14 high, the text covers 4 to 18 and the line is drawn at 17.
    int y = (r.top + r.bottom + t.cy) / 2 - 1;
    hline(dc, r.left, r.left + t.cx, y, c);
}

std::unique_ptr<CXTPControl> CXTPControlHyperlink::CreateCopy() const {
    return std::make_unique<CXTPControlHyperlink>();
}

// ---- edit and combo boxes ------------------------------------------------------------

CXTPControlEdit::CXTPControlEdit(XTPControlType type) : CXTPControl(type) {
    width_ = 120;
}

// The edit window goes first, while the members that its callbacks reach through `this` still
// exist.
CXTPControlEdit::~CXTPControlEdit() {
    edit_.reset();
}

// Once the edit object exists it holds the current text, even while its window is destroyed;
// `text_` serves until then.
const std::u16string& CXTPControlEdit::GetEditText() const {
    return edit_ ? edit_->GetText() : text_;
}

void CXTPControlEdit::SetEditText(const std::u16string& s) {
    // Text beyond the edit window's limit is cut off, so the stored copy and the field hold the
    // same string.
    text_ = s.substr(0, CXTPEditWindow::kDefaultLimit);
    if (edit_) edit_->SetText(text_);
}

int CXTPControlEdit::label_width(HDC dc) const {
    // Uses the style set by the program and not the effective one: the caption appears only when a
    // style with a caption was chosen explicitly. Otherwise the label takes no room.
    XTPButtonStyle st = style_;
    if (st != XTPButtonStyle::xtpButtonCaption && st != XTPButtonStyle::xtpButtonIconAndCaption)
        return 0;
    if (caption_.empty()) return 0;
    return text_size(dc, caption_, GetPaintManager()->GetRegularFont()).cx + 6;
}

SIZE CXTPControlEdit::GetSize(HDC dc, XTPBarPosition pos) {
    // `width_` is the field alone and the label comes on top. A caption 40 pixels wide gives a
    // label of 46 and, with the default field of 120, a total of 166.
    return SIZE{label_width(dc) + std::max(width_, 20), kSmallHeight};
}

RECT CXTPControlEdit::GetEditRect() const {
    RECT r = rect_;
    // The label must be measured outside painting too, for example when the edit window is placed,
    // so a memory device context is made for it and deleted again.
    HDC dc = CreateCompatibleDC(nullptr);
    r.left += label_width(dc);
    DeleteDC(dc);
    r.top += 1;
    r.bottom -= 1;
    // The 14 pixels cut off here are the drop-down button that
    // CXTPControlComboBox::GetDropDownRect returns.
    if (type_ == XTPControlType::xtpControlComboBox) r.right -= 14;
    return r;
}

bool CXTPControlEdit::IsHighlighted() const {
    return GetSelected() || (edit_ && edit_->HasFocus());
}

// The one place that brings the child window in line with the control's state; changes of place,
// visibility and bar end here. The window exists only while the bar has a window and the control
// is visible and laid out.
void CXTPControlEdit::place_edit() {
    if (!parent_ || !parent_->GetSafeHwnd() || !laid_out_ || !visible_) {
        if (edit_ && edit_->GetSafeHwnd()) {
            // The text is saved before the window goes. The edit object stays, with its callbacks,
            // and gets a new window at the next placement.
            text_ = edit_->GetText();
            edit_->Destroy();
        }
        return;
    }
    RECT er = GetEditRect();
    // One pixel is left on each side for the frame, which the bar paints around the child window
    // in Draw.
    RECT inner{er.left + 1, er.top + 1, er.right - 1, er.bottom - 1};
    if (!edit_) {
        edit_ = std::make_unique<CXTPEditWindow>();
        edit_->SetText(text_);
        edit_->on_change = [this] {
            // The stored text is brought up to date before the program's handler runs, so the
            // handler sees the same text from either source.
            text_ = edit_->GetText();
            if (on_change) on_change(*this);
        };
        edit_->on_return = [this] { OnEditReturn(); };
        edit_->on_escape = [this] { OnEditEscape(); };
        edit_->on_focus = [this](bool focused) {
            RedrawParent();
            OnFocusChanged(focused);
        };
        edit_->on_key = [this](UINT vk) { return OnEditKey(vk); };
    }
    // The theme and the enabled state are passed on at each placement because they may have
    // changed while the field had no window.
    edit_->SetPaintManager(GetPaintManager());
    edit_->SetEnabled(enabled_);
    if (!edit_->GetSafeHwnd()) {
        edit_->Create(parent_->GetSafeHwnd(), inner, id_);
    } else {
        MoveWindow(edit_->GetSafeHwnd(), inner.left, inner.top, inner.right - inner.left,
                   inner.bottom - inner.top, TRUE);
        // SW_SHOWNA shows the field without activating it, so a layout does not take the keyboard
        // away from another window.
        ShowWindow(edit_->GetSafeHwnd(), SW_SHOWNA);
    }
}

void CXTPControlEdit::SetRect(const RECT& r) {
    // The rectangle must be stored first, as place_edit computes the window's position from it.
    CXTPControl::SetRect(r);
    place_edit();
}

void CXTPControlEdit::SetVisible(bool v) {
    CXTPControl::SetVisible(v);
    if (!v) {
        // Hiding removes the window at once. Showing does not create it here: the base class has
        // asked for a layout, which brings the new place.
        laid_out_ = false;
        place_edit();
    }
}

void CXTPControlEdit::SetEnabled(bool e) {
    CXTPControl::SetEnabled(e);
    if (edit_) edit_->SetEnabled(e);
}

void CXTPControlEdit::SetFocused(bool f) {
    if (!edit_ || !edit_->GetSafeHwnd()) return;
    if (f)
        SetFocus(edit_->GetSafeHwnd());
    else if (GetFocus() == edit_->GetSafeHwnd() && GetCommandBars())
        SetFocus(GetCommandBars()->GetSite());
}

// A click goes to the text and marks nothing as pressed, so the later release runs no command. For
// a plain edit that is left to the Return key.
void CXTPControlEdit::OnLButtonDown(POINT pt) {
    if (!enabled_) return;
    SetFocused(true);
}

// Down and F4 open the list of a combo box; every other key is reported as not handled.
bool CXTPControlEdit::OnEditKey(UINT vk) {
    if ((vk == VK_DOWN || vk == VK_F4) && type_ == XTPControlType::xtpControlComboBox)
        return OnOpenPopup();
    return false;
}

void CXTPControlEdit::OnEditEscape() {
    if (parent_ && parent_->GetSafeHwnd())
        SetFocus(GetCommandBars() ? GetCommandBars()->GetSite() : nullptr);
}

void CXTPControlEdit::OnEditReturn() {
    if (enabled_) OnExecute();
}

void CXTPControlEdit::OnAttached(CXTPCommandBar* bar) {
    CXTPControl::OnAttached(bar);
}

void CXTPControlEdit::OnDetached() {
    // This has to precede the base call, which clears `parent_`. The text is kept, so the control
    // can be attached to another bar with its content.
    if (edit_) {
        text_ = edit_->GetText();
        edit_->Destroy();
    }
    CXTPControl::OnDetached();
}

void CXTPControlEdit::OnBarShown(bool shown) {
    // When the bar is hidden the old layout no longer counts, and place_edit then destroys the
    // window. When it is shown, the window appears only if a layout has already taken place.
    if (!shown) laid_out_ = false;
    place_edit();
}

void CXTPControlEdit::Draw(HDC dc, XTPBarPosition pos) {
    CXTPPaintManager* pm = GetPaintManager();
    int lw = label_width(dc);
    if (lw)
        text(dc, strip_access_key(caption_),
             RECT{rect_.left, rect_.top, rect_.left + lw, rect_.bottom},
             DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, pm->GetRegularFont(),
             pm->GetControlTextColor(GetDrawState()));
    // Only the label and the frame are painted here; the text inside is the child window's own
    // work.
    pm->DrawEditFrame(dc, GetEditRect(), enabled_, IsHighlighted());
}

std::unique_ptr<CXTPControl> CXTPControlEdit::CreateCopy() const {
    return std::make_unique<CXTPControlEdit>();
}

void CXTPControlEdit::CopyFrom(const CXTPControl& src) {
    CXTPControl::CopyFrom(src);
    if (auto* e = dynamic_cast<const CXTPControlEdit*>(&src)) text_ = e->GetEditText();
}

CXTPControlComboBox::CXTPControlComboBox() : CXTPControlEdit(XTPControlType::xtpControlComboBox) {}

// Both kinds of pop-up name this control as their opener, so they are closed while it is still
// intact.
CXTPControlComboBox::~CXTPControlComboBox() {
    if (list_) list_->ClosePopup();
    if (drop_bar_) drop_bar_->ClosePopup();
}

void CXTPControlComboBox::SetDropDownBar(std::unique_ptr<CXTPPopupBar> bar) {
    if (drop_bar_) drop_bar_->ClosePopup();
    drop_bar_ = std::move(bar);
}

void CXTPControlComboBox::SetCurSel(int i) {
    // An index outside the list clears the selection but leaves the text in the field. With three
    // items, index 3 gives -1, while index 2 selects the last and copies its text.
    if (i < 0 || i >= GetCount()) {
        cur_sel_ = -1;
        return;
    }
    cur_sel_ = i;
    SetEditText(items_[static_cast<size_t>(i)]);
}

// With the list open the first Escape closes it and leaves the keyboard in
// the field, as a combo box does; the next one leaves the field.
void CXTPControlComboBox::OnEditEscape() {
    if (IsDroppedDown()) {
        if (CXTPCommandBars* bars = GetCommandBars()) {
            bars->ClosePopupsOfControl(this);
            return;
        }
    }
    CXTPControlEdit::OnEditEscape();
}

bool CXTPControlComboBox::IsDroppedDown() const {
    // A bar supplied by the program takes precedence over the built-in list, here as in DropDown.
    if (drop_bar_) return drop_bar_->IsOpen();
    return list_ && list_->IsOpen();
}

RECT CXTPControlComboBox::GetDropDownRect() const {
    RECT r = GetEditRect();
    return RECT{r.right, r.top, r.right + 14, r.bottom};
}

// True means that something is open afterwards. There are two ways: the bar set by SetDropDownBar,
// or a list built from the items. Without either, as with no items, nothing opens.
bool CXTPControlComboBox::DropDown() {
    if (!enabled_ || !parent_ || !parent_->GetSafeHwnd()) return false;
    if (IsDroppedDown()) return true;
    if (drop_bar_) {
        RECT screen = rect_;
        MapWindowPoints(parent_->GetSafeHwnd(), nullptr, reinterpret_cast<POINT*>(&screen), 2);
        // The focus is remembered because opening the bar may move it; putting it back lets the
        // user go on typing in the field.
        HWND focus = GetFocus();
        drop_bar_->SetCommandBars(GetCommandBars());
        if (!drop_bar_->Popup(screen.left, screen.bottom, &screen, this, nullptr)) return false;
        if (focus && IsWindow(focus)) SetFocus(focus);
        return true;
    }
    if (items_.empty()) return false;
    // The list is built anew at each opening, so it always reflects the current items and
    // selection.
    list_ = std::make_unique<CXTPPopupBar>();
    list_->SetCommandBars(GetCommandBars());
    for (size_t i = 0; i < items_.size(); ++i) {
        // Ids start at 1 because CXTPControls::Add takes 0 to mean that no id was given.
        // CXTPCommandBars::Execute subtracts the 1 again.
        auto* item = list_->GetControls()->Add(XTPControlType::xtpControlButton,
                                               static_cast<int>(i) + 1, items_[i]);
        // These ids are positions in the list and not commands; manual update keeps the program's
        // update handler away from them.
        item->SetManualUpdate(true);
        item->SetStyle(XTPButtonStyle::xtpButtonCaption);
        item->SetChecked(static_cast<int>(i) == cur_sel_);
    }
    RECT screen = rect_;
    MapWindowPoints(parent_->GetSafeHwnd(), nullptr, reinterpret_cast<POINT*>(&screen), 2);
    if (!list_->Popup(screen.left, screen.bottom, &screen, this, nullptr)) return false;
    list_->SetTrackingMode(true, false);
    return true;
}

void CXTPControlComboBox::OnLButtonDown(POINT pt) {
    if (!enabled_) return;
    RECT dr = GetDropDownRect();
    // The button toggles the list, while the rest of the control gives the focus to the field.
    if (PtInRect(&dr, pt)) {
        if (IsDroppedDown()) {
            if (CXTPCommandBars* bars = GetCommandBars()) bars->ClosePopupsOfControl(this);
        } else {
            DropDown();
        }
        return;
    }
    SetFocused(true);
}

void CXTPControlComboBox::Draw(HDC dc, XTPBarPosition pos) {
    CXTPControlEdit::Draw(dc, pos);
    CXTPPaintManager* pm = GetPaintManager();
    RECT er = GetEditRect();
    RECT dr = GetDropDownRect();
    RECT whole{er.left, er.top, dr.right, er.bottom};
    // The base class framed only the field. This second frame takes in the 14 pixel button as
    // well, so that both look like one box; the button is then drawn inside it.
    pm->DrawEditFrame(dc, whole, enabled_, IsHighlighted());
    int state = (enabled_ ? xtpStateEnabled : 0) | (IsDroppedDown() ? xtpStatePressed : 0) |
                (GetSelected() ? xtpStateHighlighted : 0);
    pm->DrawDropDownButton(dc, RECT{dr.left, dr.top + 1, dr.right - 1, dr.bottom - 1}, state);
    pm->DrawControlComboBox(dc, this);
}

std::unique_ptr<CXTPControl> CXTPControlComboBox::CreateCopy() const {
    return std::make_unique<CXTPControlComboBox>();
}

void CXTPControlComboBox::CopyFrom(const CXTPControl& src) {
    CXTPControlEdit::CopyFrom(src);
    if (auto* c = dynamic_cast<const CXTPControlComboBox*>(&src)) {
        items_ = c->items_;
        // Assigned directly and not through SetCurSel, which would replace the text just copied by
        // the base class. The user may have typed something that is not in the list.
        cur_sel_ = c->cur_sel_;
    }
}

// ---- custom controls ----------------------------------------------------------------

CXTPControlCustom::~CXTPControlCustom() = default;

// The window's present size becomes the control's wanted size. Null lets go of the window but
// keeps the last size. The handle is only stored: nothing here destroys the window.
void CXTPControlCustom::SetControl(HWND hwnd) {
    hwnd_ = hwnd;
    if (hwnd_) {
        RECT r;
        GetWindowRect(hwnd_, &r);
        size_ = SIZE{r.right - r.left, r.bottom - r.top};
    }
    place();
    DelayLayoutParent();
}

SIZE CXTPControlCustom::GetSize(HDC, XTPBarPosition) {
    // Bounds what a layout can be asked for: a window 5000 by 600 counts as 4000 by 400.
    return SIZE{std::clamp<LONG>(size_.cx, 0, 4000), std::clamp<LONG>(size_.cy, 0, 400)};
}

void CXTPControlCustom::place() {
    // The window belongs to the program and may have been destroyed meanwhile, hence the check
    // before each use.
    if (!hwnd_ || !IsWindow(hwnd_)) return;
    bool show = parent_ && parent_->GetSafeHwnd() && visible_ && laid_out_;
    if (show) {
        // The window must be a child of the bar before it is moved, because `rect_` is in the
        // bar's client coordinates.
        if (::GetParent(hwnd_) != parent_->GetSafeHwnd())
            ::SetParent(hwnd_, parent_->GetSafeHwnd());
        MoveWindow(hwnd_, rect_.left, rect_.top, rect_.right - rect_.left, rect_.bottom - rect_.top,
                   TRUE);
        ShowWindow(hwnd_, SW_SHOWNA);
    } else {
        ShowWindow(hwnd_, SW_HIDE);
    }
}

void CXTPControlCustom::SetRect(const RECT& r) {
    CXTPControl::SetRect(r);
    place();
}

void CXTPControlCustom::SetVisible(bool v) {
    CXTPControl::SetVisible(v);
    // Set before place is called, which hides the window. It reappears only after the bar has laid
    // the control out again.
    if (!v) laid_out_ = false;
    place();
}

void CXTPControlCustom::OnBarShown(bool shown) {
    if (!shown) laid_out_ = false;
    place();
}

void CXTPControlCustom::SetFocused(bool f) {
    // Only taking the focus is handled; a call with false leaves it where it is.
    if (f && hwnd_) SetFocus(hwnd_);
}

std::unique_ptr<CXTPControl> CXTPControlCustom::CreateCopy() const {
    return std::make_unique<CXTPControlCustom>();
}

void CXTPControlCustom::CopyFrom(const CXTPControl& src) {
    CXTPControl::CopyFrom(src);
    // A window cannot stand in two places: the copy is an empty host of the
    // same size until the program gives it a window.
    if (auto* c = dynamic_cast<const CXTPControlCustom*>(&src)) size_ = c->size_;
}

// ---- control lists ---------------------------------------------------------------------

CXTPControls::~CXTPControls() {
    // Going through RemoveAll tells the bar about each control before it is destroyed.
    RemoveAll();
}

CXTPControl* CXTPControls::GetAt(int i) const {
    return i >= 0 && i < GetCount() ? items_[static_cast<size_t>(i)].get() : nullptr;
}

CXTPControl* CXTPControls::Add(std::unique_ptr<CXTPControl> control, int id, int index) {
    if (!control) return nullptr;
    // An id of 0 keeps the one the control already has.
    if (id) control->SetID(id);
    CXTPControl* raw = control.get();
    // A negative index or one beyond the end appends: with three controls, -1, 3 and 7 all put the
    // new one last.
    if (index < 0 || index > GetCount()) index = GetCount();
    items_.insert(items_.begin() + index, std::move(control));
    // The control learns its bar before the bar is told of the change, so a layout started by that
    // call finds it attached.
    raw->OnAttached(owner_);
    if (owner_) owner_->OnControlSizeChanged(raw);
    return raw;
}

CXTPControl* CXTPControls::Add(XTPControlType type, int id, const std::u16string& caption,
                               int index) {
    auto c = make_control(type);
    c->SetCaption(caption);
    return Add(std::move(c), id, index);
}

// Hands ownership back to the caller, or null when the control is not in this list.
std::unique_ptr<CXTPControl> CXTPControls::Detach(CXTPControl* control) {
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (it->get() != control) continue;
        std::unique_ptr<CXTPControl> out = std::move(*it);
        // The order counts: the control leaves the list first, then the bar drops its pointers to
        // it, then the control forgets the bar. The layout request comes last and passes null
        // because the control is no longer there.
        items_.erase(it);
        if (owner_) owner_->OnControlRemoved(out.get());
        out->OnDetached();
        if (owner_) owner_->OnControlSizeChanged(nullptr);
        return out;
    }
    return nullptr;
}

void CXTPControls::Remove(CXTPControl* control) {
    // The returned owner is a temporary, so the control is destroyed at once. An unknown or null
    // pointer yields an empty owner and changes nothing, which also covers RemoveAt with an index
    // out of range.
    Detach(control).reset();
}

void CXTPControls::RemoveAt(int index) {
    Remove(GetAt(index));
}

void CXTPControls::RemoveAll() {
    while (!items_.empty()) Remove(items_.back().get());
}

// The first match in list order wins when an id occurs twice. Only this list is searched, not the
// bars of pop-up controls in it.
CXTPControl* CXTPControls::FindControl(int id) const {
    for (const auto& c : items_)
        if (c->GetID() == id) return c.get();
    return nullptr;
}

int CXTPControls::IndexOf(const CXTPControl* control) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == control) return static_cast<int>(i);
    return -1;
}

std::unique_ptr<CXTPControl> make_control(XTPControlType type) {
    switch (type) {
        // The three pop-up kinds share one class and differ by the type passed on, which also
        // decides whether the button is split.
        case XTPControlType::xtpControlPopup:
        case XTPControlType::xtpControlButtonPopup:
        case XTPControlType::xtpControlSplitButtonPopup:
            return std::make_unique<CXTPControlPopup>(type);
        case XTPControlType::xtpControlCheckBox:
            return std::make_unique<CXTPControlCheckBox>();
        case XTPControlType::xtpControlLabel:
            return std::make_unique<CXTPControlLabel>();
        case XTPControlType::xtpControlHyperlink:
            return std::make_unique<CXTPControlHyperlink>();
        case XTPControlType::xtpControlEdit:
            return std::make_unique<CXTPControlEdit>();
        case XTPControlType::xtpControlComboBox:
            return std::make_unique<CXTPControlComboBox>();
        case XTPControlType::xtpControlCustom:
            return std::make_unique<CXTPControlCustom>();
        // Any type not listed above becomes a plain button, so the result is never null and Add
        // can use it unchecked.
        default:
            return std::make_unique<CXTPControlButton>();
    }
}
