#include "platform/toolkit/ribbon.h"

#include <algorithm>

#include "platform/toolkit/bar_state.h"
#include "platform/toolkit/command_bars.h"
#include "platform/toolkit/draw.h"
#include "platform/toolkit/image_manager.h"
#include "platform/toolkit/paint_manager.h"
#include "platform/win32/input.h"
#include "platform/win32/menu.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"

using namespace xtp_draw;

namespace {

// Layout starts the tabs at x 54 (50 + 4) when the application button is visible and at 4
// otherwise; the button itself covers x 3 to 49.
constexpr int kAppButtonWidth = 50;
// Added on both sides of a tab's caption, so a 40 px caption gives a 64 px tab.
constexpr int kTabPadding = 12;
constexpr int kGroupGap = 2;
constexpr int kGroupMargin = 3;
// Small controls stacked in one column; with the default content height of 66 each row gets 22 px.
constexpr int kSmallRows = 3;

// Gives null both for a null manager and for one that is not a ribbon theme, so callers need just
// one check before they fall back to fixed sizes.
CXTPRibbonTheme* ribbon_theme(CXTPPaintManager* pm) {
    return dynamic_cast<CXTPRibbonTheme*>(pm);
}

// The fallback equals the theme's own value, so sizes stay the same under a plain paint manager.
int group_height(CXTPPaintManager* pm) {
    auto* t = ribbon_theme(pm);
    return t ? t->GetGroupHeight() : 92;
}

int caption_height(CXTPPaintManager* pm) {
    auto* t = ribbon_theme(pm);
    return t ? t->GetGroupCaptionHeight() : 17;
}

}  // namespace

// ---- the collapsed group's button ----------------------------------------------------

CXTPControlRibbonGroupPopup::CXTPControlRibbonGroupPopup(CXTPRibbonGroup* group)
    : CXTPControlPopup(XTPControlType::xtpControlButtonPopup),
      group_(group),
      group_life_(group ? group->GetLifeToken() : std::weak_ptr<int>{}) {
    SetManualUpdate(true);
    SetStyle(XTPButtonStyle::xtpButtonIconAndCaptionBelow);
}

CXTPControlRibbonGroupPopup::~CXTPControlRibbonGroupPopup() = default;

// Fails when the group is gone or the button sits in no bar, and leaves an already open pop-up as
// it is.
bool CXTPControlRibbonGroupPopup::OpenPopup(bool by_keyboard) {
    CXTPRibbonGroup* group = GetRibbonGroup();
    if (!group || !parent_) return false;
    if (IsPopupOpen()) return true;
    // A fresh copy of the group each time: the program may have changed it.
    auto copy = group->CreateCopy();
    // CreateCopy yields an empty group, so Copy must fill it before the pop-up bar takes it: the
    // bar's constructor calls SetParentBar, which hands the copied id, icon and caption on to the
    // copy's own button.
    copy->Copy(group);
    SetCommandBar(std::make_unique<CXTPRibbonGroupPopupBar>(std::move(copy)));
    return CXTPControlPopup::OpenPopup(by_keyboard);
}

// The width follows the caption within limits: a 20 px caption gives 44 (the minimum), 60 gives
// 72, and 200 is cut to 80 and gives 92. The height of 66 matches the rectangle that
// OnAdjustBorders assigns to the button.
SIZE CXTPControlRibbonGroupPopup::GetSize(HDC dc, XTPBarPosition pos) {
    if (pos == XTPBarPosition::quick_access) return SIZE{22, 22};
    CXTPPaintManager* pm = GetPaintManager();
    SIZE t = text_size(dc, caption_, pm->GetRegularFont());
    int w = std::max<int>(std::min<int>(t.cx, 80) + 12, 44);
    return SIZE{w, 66};
}

void CXTPControlRibbonGroupPopup::Draw(HDC dc, XTPBarPosition pos) {
    int state = GetDrawState();
    // The button keeps its pressed look while its pop-up is open.
    if (IsPopupOpen()) state |= xtpStatePressed;
    if (pos == XTPBarPosition::quick_access) {
        draw_button(dc, pos, state, false, false);
        return;
    }
    draw_button(dc, XTPBarPosition::ribbon_group, state, true, false);
}

// The new button refers to the same group and does not own one, so a copy in the quick-access row
// opens the group it was made from.
std::unique_ptr<CXTPControl> CXTPControlRibbonGroupPopup::CreateCopy() const {
    return std::make_unique<CXTPControlRibbonGroupPopup>(GetRibbonGroup());
}

// The group pointer and its life token travel together, because the token is what tells whether
// the pointer may still be used. A source of another type leaves both unchanged.
void CXTPControlRibbonGroupPopup::CopyFrom(const CXTPControl& src) {
    CXTPControl::CopyFrom(src);
    if (auto* s = dynamic_cast<const CXTPControlRibbonGroupPopup*>(&src)) {
        group_ = s->group_;
        group_life_ = s->group_life_;
    }
}

// ---- the pop-up of a collapsed group -----------------------------------------------------

CXTPRibbonGroupPopupBar::CXTPRibbonGroupPopupBar(std::unique_ptr<CXTPRibbonGroup> copy)
    : group_(std::move(copy)) {
    // Must come before any measuring: the group finds its paint manager through its bar.
    group_->SetParentBar(this);
}

// The group's destructor calls back into this bar, so the group is destroyed here, after the
// pop-up has closed and while the bar is still whole.
CXTPRibbonGroupPopupBar::~CXTPRibbonGroupPopupBar() {
    ClosePopup();
    group_.reset();
}

// Ignores the offered width, since the group decides its own. It measures on a memory DC, so no
// window is needed yet. With the default theme the height is 92 + 2 * 3 = 98.
SIZE CXTPRibbonGroupPopupBar::CalcSize(int) {
    HDC dc = CreateCompatibleDC(nullptr);
    group_->OnBeforeCalcSize(dc);
    int w = group_->OnCalcDynamicSize(dc);
    DeleteDC(dc);
    return SIZE{w + 2 * kGroupMargin, group_height(GetPaintManager()) + 2 * kGroupMargin};
}

// Runs the same three steps as the ribbon does for a group: reset the level, measure, place.
// Nothing calls OnReduceSize here, so the copy appears at full size even though its source is
// collapsed.
void CXTPRibbonGroupPopupBar::Layout() {
    layout_pending_ = false;
    if (!hwnd_) return;
    HDC dc = GetDC(hwnd_);
    group_->OnBeforeCalcSize(dc);
    int w = group_->OnCalcDynamicSize(dc);
    group_->OnAdjustBorders(dc, RECT{kGroupMargin, kGroupMargin, kGroupMargin + w,
                                     kGroupMargin + group_height(GetPaintManager())});
    ReleaseDC(hwnd_, dc);
    Redraw();
}

void CXTPRibbonGroupPopupBar::DrawCommandBar(HDC dc, const RECT& clip) {
    RECT client;
    GetClientRect(hwnd_, &client);
    // Without a ribbon theme a plain grey stands in for the groups area.
    if (auto* t = ribbon_theme(GetPaintManager()))
        t->FillGroupsArea(dc, client);
    else
        fill(dc, client, RGB(240, 240, 240));
    frame(dc, client,
          GetPaintManager() ? GetPaintManager()->GetXtremeColor(XPCOLOR_MENUBAR_BORDER) : 0);
    group_->Draw(dc, clip);
}

CXTPControl* CXTPRibbonGroupPopupBar::HitTest(POINT pt) const {
    return group_->HitTest(pt);
}

// Lists what the keyboard can reach, in the order of the group's list; labels are passed over
// because there is nothing to activate on them.
std::vector<CXTPControl*> CXTPRibbonGroupPopupBar::GetNavigableControls() const {
    std::vector<CXTPControl*> out;
    for (int i = 0; i < group_->GetCount(); ++i) {
        CXTPControl* c = group_->GetAt(i);
        if (c->IsVisible() && c->IsLaidOut() && c->GetType() != XTPControlType::xtpControlLabel)
            out.push_back(c);
    }
    return out;
}

// The controls belong to the group copy and not to this bar's own list, so they are updated from
// there.
void CXTPRibbonGroupPopupBar::UpdateControls() {
    if (!command_bars_) return;
    for (int i = 0; i < group_->GetCount(); ++i) command_bars_->UpdateControl(*group_->GetAt(i));
}

// ---- groups ----------------------------------------------------------------------------

CXTPRibbonGroup::CXTPRibbonGroup() : controls_(nullptr) {
    popup_ = std::make_unique<CXTPControlRibbonGroupPopup>(this);
}

// The order matters throughout: pop-ups close while the controls still exist, the ribbon is told
// while the control list can still be compared with its selection, and the controls go last.
CXTPRibbonGroup::~CXTPRibbonGroup() {
    // Pop-ups showing this group (or opened from its controls) close first,
    // so that nothing is touched once the group is gone.
    if (bar_ && bar_->GetCommandBars()) {
        CXTPCommandBars* bars = bar_->GetCommandBars();
        bars->ClosePopupsOfGroup(this);
        bars->ClosePopupsOfControl(popup_.get());
        for (int i = 0; i < controls_.GetCount(); ++i)
            bars->ClosePopupsOfControl(controls_.GetAt(i));
    }
    // Expires the tokens held by buttons that refer to this group, including copies in the
    // quick-access row, before the rest is torn down.
    life_.reset();
    // The cast gives null when the group is a copy inside a pop-up bar, so the ribbon hears just
    // of its own groups.
    if (auto* ribbon = dynamic_cast<CXTPRibbonBar*>(bar_)) ribbon->OnGroupRemoved(this);
    // Unlinks both directions: copies of this group forget their source, and a copy takes itself
    // off its source's list, so neither is left with a pointer to a dead group.
    for (CXTPRibbonGroup* c : copies_) c->source_ = nullptr;
    if (source_) {
        auto& v = source_->copies_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    popup_->DetachGroup();
    if (bar_) popup_->OnDetached();
    controls_.RemoveAll();
}

void CXTPRibbonGroup::SetCaption(const std::u16string& c) {
    caption_ = c;
    // The collapsed button measures and draws its own caption, so it must follow the group's.
    popup_->SetCaption(c);
    // The caption can set the group's width (see OnCalcDynamicSize), so a repaint alone would not
    // do.
    if (bar_) bar_->DelayLayout();
}

void CXTPRibbonGroup::SetVisible(bool v) {
    if (visible_ == v) return;
    visible_ = v;
    if (bar_) bar_->DelayLayout();
}

void CXTPRibbonGroup::SetHighlighted(bool h) {
    if (highlighted_ == h) return;
    highlighted_ = h;
    // The highlight changes no sizes, so repainting the group's rectangle is enough.
    if (bar_) bar_->Redraw(&rect_);
}

// Goes through the tab and not through bar_: for a copy shown in a pop-up, bar_ is the pop-up bar
// while this still finds the ribbon of the source's tab.
CXTPRibbonBar* CXTPRibbonGroup::GetRibbonBar() const {
    return tab_ ? tab_->GetRibbonBar() : nullptr;
}

// Moves the group with its controls to another bar. A group added to a tab that has no ribbon yet
// returns at once, with both pointers null; InsertTab calls this again when the tab joins a
// ribbon.
void CXTPRibbonGroup::SetParentBar(CXTPCommandBar* bar) {
    if (bar_ == bar) return;
    // Controls move to the bar that draws them: a new owner list.
    std::vector<std::unique_ptr<CXTPControl>> moved;
    while (controls_.GetCount()) moved.push_back(controls_.Detach(controls_.GetAt(0)));
    // The button leaves the old bar before bar_ changes and joins the new one after the controls
    // have moved.
    if (bar_) popup_->OnDetached();
    bar_ = bar;
    // The list gets its bar at construction, so it is destroyed and built again in the same
    // storage. It must be empty by now, which the loop above ensures; detaching from the front and
    // adding at the end keeps the controls' order.
    controls_.~CXTPControls();
    new (&controls_) CXTPControls(bar);
    for (auto& c : moved) controls_.Add(std::move(c));
    if (bar_) popup_->OnAttached(bar_);
    // Applied again because Copy and the id setters change the group's own fields without passing
    // them on here.
    popup_->SetID(id_);
    popup_->SetIconId(GetIconId());
    popup_->SetCaption(caption_);
}

// A 12 by 12 px square in the caption strip: with a 17 px caption and a group ending at right 200,
// bottom 100, it runs from (185, 85) to (197, 97).
RECT CXTPRibbonGroup::GetOptionButtonRect() const {
    int ch = caption_height(bar_ ? bar_->GetPaintManager() : nullptr);
    return RECT{rect_.right - 15, rect_.bottom - ch + 2, rect_.right - 3, rect_.bottom - 3};
}

// Height left for controls: 92 - 17 - 9 = 66 with the default theme, which gives three rows of 22.
int CXTPRibbonGroup::GetContentHeight() const {
    CXTPPaintManager* pm = bar_ ? bar_->GetPaintManager() : nullptr;
    return group_height(pm) - caption_height(pm) - 9;
}

// Flows the controls into columns and returns the width used, including 3 px at either end. With
// place false it just measures; with place true it also stores the rectangles. Both passes take
// the same path, so the measured width holds for the placed result. Example from left 0: a large
// button of 50 px, then small ones of 40 and 60 px, gives 3 + 50 + 1 + 60 + 3 = 117.
int CXTPRibbonGroup::layout_plain(HDC dc, bool place, int left, int top) {
    XTPBarPosition pos = XTPBarPosition::ribbon_group;
    int H = GetContentHeight();
    int x = left + 3, col_w = 0, row = 0;
    bool first = true;
    auto finish_column = [&] {
        x += col_w;
        col_w = 0;
        row = 0;
    };
    for (int i = 0; i < controls_.GetCount(); ++i) {
        CXTPControl* c = controls_.GetAt(i);
        if (!c->IsVisible()) {
            if (place) c->SetLaidOut(false);
            continue;
        }
        // Reduced levels: large buttons become small (1), small ones lose
        // their captions (2).  The group's choice overrides the style only
        // for this layout; the program's style stays.
        c->SetLayoutStyle(XTPButtonStyle::xtpButtonAutomatic);
        // Read after the reset above, so that an override left by an earlier pass at another level
        // cannot steer this one.
        XTPButtonStyle eff = c->GetEffectiveStyle(pos);
        // Large buttons exist at level 0 only; from level 1 on they take a single row like the
        // small ones.
        bool large = eff == XTPButtonStyle::xtpButtonIconAndCaptionBelow && level_ < 1;
        // Edit boxes, combo boxes and custom controls keep their form at all levels.
        bool edit = c->GetType() == XTPControlType::xtpControlEdit ||
                    c->GetType() == XTPControlType::xtpControlComboBox ||
                    c->GetType() == XTPControlType::xtpControlCustom;
        // A large button turns into icon with caption at level 1 and icon alone at level 2. A
        // small button drops its caption at level 2, but just when the program left its style
        // automatic; an explicit style is kept.
        if (!large && !edit && eff == XTPButtonStyle::xtpButtonIconAndCaptionBelow)
            c->SetLayoutStyle(level_ >= 2 ? XTPButtonStyle::xtpButtonIcon
                                          : XTPButtonStyle::xtpButtonIconAndCaption);
        else if (!edit && level_ >= 2 && eff == XTPButtonStyle::xtpButtonIconAndCaption &&
                 c->GetStyle() == XTPButtonStyle::xtpButtonAutomatic)
            c->SetLayoutStyle(XTPButtonStyle::xtpButtonIcon);
        // Measured after the layout style is set, because the size depends on it.
        SIZE s = c->GetSize(dc, pos);
        // A new column starts for the first control, at a group mark, for a large button, after
        // three rows, or when one more 22 px row would not fit. With a content height of 66 the
        // third row still fits (66 > 66 is false); with 50 a column would hold two.
        bool new_col = first || c->GetBeginGroup() || large || row >= kSmallRows ||
                       (row > 0 && (row + 1) * 22 > H);
        if (new_col && !first) {
            finish_column();
            // The wider 6 px gap leaves room for the separator that draw_controls paints 4 to 2 px
            // left of the control.
            if (c->GetBeginGroup())
                x += 6;
            else
                x += 1;
        }
        first = false;
        if (large) {
            if (place) {
                c->SetLaidOut(true);
                c->SetRect(RECT{x, top + 2, x + s.cx, top + 2 + H});
            }
            col_w = s.cx;
            row = kSmallRows;  // the column is full
        } else {
            int y = top + 2 + row * (H / kSmallRows);
            if (place) {
                c->SetLaidOut(true);
                c->SetRect(RECT{x, y, x + s.cx, y + s.cy});
            }
            // The widest control decides the column's width, and the next column starts after it.
            col_w = std::max<int>(col_w, s.cx);
            ++row;
        }
        if (place) c->SetRowRect(RECT{x, top, x + s.cx, top + H});
    }
    // The last column is still open here and must be added; a group without visible controls comes
    // out at 6 px.
    finish_column();
    return x + 3 - left;
}

// Each layout starts again from full size. OnReduceSize can only raise the level, so without this
// reset a group would never grow back when the ribbon gets wider.
void CXTPRibbonGroup::OnBeforeCalcSize(HDC dc) {
    level_ = 0;
}

// The width is the larger of the controls and the caption. A 50 px caption with an option button
// needs 50 + 12 + 14 = 76, so controls of 60 px still give a 76 px group.
int CXTPRibbonGroup::OnCalcDynamicSize(HDC dc) {
    CXTPPaintManager* pm = bar_ ? bar_->GetPaintManager() : nullptr;
    if (IsReduced()) {
        // The extra 4 px are the 2 px that OnAdjustBorders leaves on each side of the button.
        width_ = popup_->GetSize(dc, XTPBarPosition::ribbon_group).cx + 4;
        return width_;
    }
    int content = layout_plain(dc, false, 0, 0);
    int cap =
        pm ? text_size(dc, caption_, pm->GetRegularFont()).cx + 12 + (option_button_ ? 14 : 0) : 40;
    width_ = std::max(content, cap);
    return width_;
}

// Takes the group to a higher level; a level not above the current one, or above 3, is refused.
// True does not promise a smaller width, so the caller must measure again with OnCalcDynamicSize.
bool CXTPRibbonGroup::OnReduceSize(int level) {
    if (level <= level_ || level > 3) return false;
    // A group without anything to shrink goes straight to collapsing.
    level_ = level;
    return true;
}

// Places the group in the rectangle the bar gives it. Either the button or the controls end up
// laid out, never both, and drawing and hit testing rely on that.
void CXTPRibbonGroup::OnAdjustBorders(HDC dc, const RECT& rect) {
    rect_ = rect;
    if (IsReduced()) {
        for (int i = 0; i < controls_.GetCount(); ++i) {
            controls_.GetAt(i)->SetLaidOut(false);
            // Tells the controls that they are off the bar, since clearing the laid-out flag alone
            // does not notify them.
            controls_.GetAt(i)->OnBarShown(false);
        }
        popup_->SetLaidOut(true);
        popup_->SetRect(RECT{rect.left + 2, rect.top + 2, rect.right - 2, rect.top + 2 + 66});
        return;
    }
    popup_->SetLaidOut(false);
    // Measured anew because the group may be wider than its controls when the caption decided the
    // width. The controls are then centred: 60 px of them in a 76 px group start 8 px in.
    int content = layout_plain(dc, false, 0, 0);
    int offset = std::max(0, (static_cast<int>(rect.right - rect.left) - content) / 2);
    layout_plain(dc, true, rect.left + offset, rect.top + 1);
}

void CXTPRibbonGroup::draw_controls(HDC dc, const RECT& clip) {
    CXTPPaintManager* pm = bar_ ? bar_->GetPaintManager() : nullptr;
    bool first = true;
    for (int i = 0; i < controls_.GetCount(); ++i) {
        CXTPControl* c = controls_.GetAt(i);
        if (!c->IsVisible() || !c->IsLaidOut()) continue;
        RECT r = c->GetRect(), x;
        // No separator goes before the first shown control. The line uses the gap left by
        // layout_plain and is drawn even if the control itself lies outside the clip.
        if (c->GetBeginGroup() && !first && pm)
            pm->DrawCommandBarSeparator(
                dc, RECT{r.left - 4, rect_.top + 2, r.left - 2, rect_.top + 2 + GetContentHeight()},
                true);
        first = false;
        if (IntersectRect(&x, &r, &clip)) c->Draw(dc, XTPBarPosition::ribbon_group);
    }
}

void CXTPRibbonGroup::Draw(HDC dc, const RECT& clip) {
    CXTPPaintManager* pm = bar_ ? bar_->GetPaintManager() : nullptr;
    auto* theme = ribbon_theme(pm);
    if (IsReduced()) {
        if (theme) {
            RECT r = rect_;
            // The frame gets an empty caption, because the collapsed button shows the caption
            // itself.
            theme->DrawGroupFrame(dc, r, u"", highlighted_);
        }
        popup_->Draw(dc, XTPBarPosition::ribbon_group);
        return;
    }
    if (theme) theme->DrawGroupFrame(dc, rect_, caption_, highlighted_);
    draw_controls(dc, clip);
    if (option_button_ && theme)
        theme->DrawGroupOptionButton(dc, GetOptionButtonRect(), xtpStateEnabled);
}

// Null inside the group's rectangle means its caption or free space; ShowQuickAccessMenu relies on
// this to pick the whole group. A collapsed group answers with its button and not with its hidden
// controls.
CXTPControl* CXTPRibbonGroup::HitTest(POINT pt) const {
    if (!PtInRect(&rect_, pt)) return nullptr;
    if (IsReduced())
        return popup_->IsLaidOut() && PtInRect(&popup_->GetRect(), pt) ? popup_.get() : nullptr;
    for (int i = 0; i < controls_.GetCount(); ++i) {
        CXTPControl* c = controls_.GetAt(i);
        if (c->IsVisible() && c->IsLaidOut() && PtInRect(&c->GetRect(), pt)) return c;
    }
    return nullptr;
}

// Makes an empty group; the contents follow with Copy.
std::unique_ptr<CXTPRibbonGroup> CXTPRibbonGroup::CreateCopy() const {
    return std::make_unique<CXTPRibbonGroup>();
}

// Takes over the settings and clones the controls, so the originals stay in their bar. The level,
// the rectangles and the button's state are not copied. The copy points at the source's tab but
// does not enter that tab's list.
void CXTPRibbonGroup::Copy(const CXTPRibbonGroup* src) {
    id_ = src->id_;
    icon_id_ = src->icon_id_;
    option_id_ = src->option_id_;
    caption_ = src->caption_;
    visible_ = src->visible_;
    option_button_ = src->option_button_;
    tab_ = src->tab_;
    controls_.RemoveAll();
    for (int i = 0; i < src->controls_.GetCount(); ++i)
        controls_.Add(src->controls_.GetAt(i)->Clone());
    // The cast is needed because the source must record its copies: its destructor uses that list
    // to clear their source_ pointers.
    source_ = const_cast<CXTPRibbonGroup*>(src);
    source_->copies_.push_back(this);
}

// ---- tabs -------------------------------------------------------------------------------

CXTPRibbonTab::CXTPRibbonTab() = default;

CXTPRibbonTab::~CXTPRibbonTab() {
    // A group is taken out of the list before it is destroyed, so that callbacks from its
    // destructor do not meet it there. The ribbon hears of the tab after the groups are gone.
    while (!groups_.empty()) {
        std::unique_ptr<CXTPRibbonGroup> g = std::move(groups_.back());
        groups_.pop_back();
        g.reset();
    }
    if (ribbon_) ribbon_->OnTabRemoved(this);
}

void CXTPRibbonTab::SetCaption(const std::u16string& c) {
    caption_ = c;
    if (ribbon_) ribbon_->DelayLayout();
}

// Hiding the selected tab moves the selection to the first visible one. visible_ is already false
// at this point, so the search cannot pick this tab again; if none is left, SetCurSel gets null
// and nothing is selected.
void CXTPRibbonTab::SetVisible(bool v) {
    if (visible_ == v) return;
    visible_ = v;
    if (!ribbon_) return;
    if (!v && ribbon_->GetSelectedTab() == this) {
        CXTPRibbonTab* next = nullptr;
        for (int i = 0; i < ribbon_->GetTabCount() && !next; ++i)
            if (ribbon_->GetTab(i)->IsVisible()) next = ribbon_->GetTab(i);
        ribbon_->SetCurSel(next);
    }
    ribbon_->DelayLayout();
}

CXTPRibbonGroup* CXTPRibbonTab::GetGroup(int i) const {
    return i >= 0 && i < GetGroupCount() ? groups_[static_cast<size_t>(i)].get() : nullptr;
}

// Takes ownership and returns a plain pointer for further use. An index below 0 or past the end
// appends, which is how AddGroup calls it.
CXTPRibbonGroup* CXTPRibbonTab::InsertGroup(int index, std::unique_ptr<CXTPRibbonGroup> group) {
    if (!group) return nullptr;
    if (index < 0 || index > GetGroupCount()) index = GetGroupCount();
    CXTPRibbonGroup* raw = group.get();
    raw->tab_ = this;
    groups_.insert(groups_.begin() + index, std::move(group));
    // With no ribbon yet this does nothing; InsertTab gives the groups their bar later.
    raw->SetParentBar(ribbon_);
    if (ribbon_) ribbon_->DelayLayout();
    return raw;
}

CXTPRibbonGroup* CXTPRibbonTab::AddGroup(const std::u16string& caption, int id) {
    auto g = std::make_unique<CXTPRibbonGroup>();
    g->SetID(id);
    g->SetCaption(caption);
    return InsertGroup(-1, std::move(g));
}

// Destroys the group, so pointers to it end here. It leaves the list first, and its destructor
// closes its pop-ups and tells the ribbon. A group that is not in this tab is ignored.
void CXTPRibbonTab::RemoveGroup(CXTPRibbonGroup* group) {
    for (auto it = groups_.begin(); it != groups_.end(); ++it) {
        if (it->get() != group) continue;
        std::unique_ptr<CXTPRibbonGroup> g = std::move(*it);
        groups_.erase(it);
        g.reset();
        if (ribbon_) ribbon_->DelayLayout();
        return;
    }
}

int CXTPRibbonTab::IndexOf(const CXTPRibbonGroup* group) const {
    for (size_t i = 0; i < groups_.size(); ++i)
        if (groups_[i].get() == group) return static_cast<int>(i);
    return -1;
}

// With duplicate ids the first group in order wins.
CXTPRibbonGroup* CXTPRibbonTab::FindGroup(int id) const {
    for (const auto& g : groups_)
        if (g->GetID() == id) return g.get();
    return nullptr;
}

// ---- quick access ---------------------------------------------------------------------------

CXTPRibbonQuickAccessControls::~CXTPRibbonQuickAccessControls() {
    RemoveAll();
}

CXTPControl* CXTPRibbonQuickAccessControls::GetAt(int i) const {
    return i >= 0 && i < GetCount() ? items_[static_cast<size_t>(i)].get() : nullptr;
}

// Takes ownership; an index out of range appends. The control is attached once it is in the list,
// and the returned pointer stays valid until Remove.
CXTPControl* CXTPRibbonQuickAccessControls::InsertAt(std::unique_ptr<CXTPControl> control,
                                                     int index) {
    if (!control) return nullptr;
    if (index < 0 || index > GetCount()) index = GetCount();
    CXTPControl* raw = control.get();
    items_.insert(items_.begin() + index, std::move(control));
    raw->OnAttached(ribbon_);
    if (ribbon_) ribbon_->DelayLayout();
    return raw;
}

// The control leaves the list, the ribbon drops its references to it, and it is detached, all
// before it is destroyed. The ribbon must hear of it while the pointer still refers to a live
// control.
void CXTPRibbonQuickAccessControls::Remove(CXTPControl* control) {
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (it->get() != control) continue;
        std::unique_ptr<CXTPControl> c = std::move(*it);
        items_.erase(it);
        if (ribbon_) ribbon_->OnControlRemoved(c.get());
        c->OnDetached();
        c.reset();
        if (ribbon_) ribbon_->DelayLayout();
        return;
    }
}

// Goes through Remove for each control, from the end, so the ribbon is told about every one.
void CXTPRibbonQuickAccessControls::RemoveAll() {
    while (!items_.empty()) Remove(items_.back().get());
}

int CXTPRibbonQuickAccessControls::IndexOf(const CXTPControl* c) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == c) return static_cast<int>(i);
    return -1;
}

CXTPControl* CXTPRibbonQuickAccessControls::FindControl(int id) const {
    for (const auto& c : items_)
        if (c->GetID() == id) return c.get();
    return nullptr;
}

// ---- the ribbon bar ------------------------------------------------------------------------

CXTPRibbonBar::CXTPRibbonBar() : CXTPCommandBar(XTPBarType::xtpBarTypeRibbon) {
    quick_access_ = std::make_unique<CXTPRibbonQuickAccessControls>();
    // The list reports insertions and removals through this pointer.
    quick_access_->ribbon_ = this;
}

// The lists are emptied here and not left to the members' own destruction: the destructors of tabs
// and groups call back into this object and find it by a cast to CXTPRibbonBar, which needs it
// still to be one.
CXTPRibbonBar::~CXTPRibbonBar() {
    if (command_bars_) command_bars_->ClosePopupsOf(this);
    quick_access_->RemoveAll();
    while (!tabs_.empty()) {
        std::unique_ptr<CXTPRibbonTab> t = std::move(tabs_.back());
        tabs_.pop_back();
        t.reset();
    }
}

// The groups keep their controls in lists of their own, apart from this bar's controls_, so pop-up
// bars attached to those controls are handed the new owner here, on hidden tabs too.
void CXTPRibbonBar::SetCommandBars(CXTPCommandBars* bars) {
    CXTPCommandBar::SetCommandBars(bars);
    for (auto& t : tabs_)
        for (auto& g : t->groups_)
            for (int i = 0; i < g->GetCount(); ++i)
                if (CXTPCommandBar* sub = g->GetAt(i)->GetCommandBar()) sub->SetCommandBars(bars);
}

CXTPRibbonTab* CXTPRibbonBar::GetTab(int i) const {
    return i >= 0 && i < GetTabCount() ? tabs_[static_cast<size_t>(i)].get() : nullptr;
}

// Searches the groups of all tabs, not just the selected one; a control found in none of them gets
// the bar's own position.
XTPBarPosition CXTPRibbonBar::GetPositionOf(const CXTPControl* control) const {
    for (int t = 0; t < GetTabCount(); ++t) {
        CXTPRibbonTab* tab = GetTab(t);
        for (int g = 0; tab && g < tab->GetGroupCount(); ++g) {
            CXTPRibbonGroup* group = tab->GetGroup(g);
            if (group && group->GetControls()->IndexOf(control) >= 0)
                return XTPBarPosition::ribbon_group;
        }
    }
    return GetPosition();
}

CXTPRibbonTab* CXTPRibbonBar::InsertTab(int index, std::unique_ptr<CXTPRibbonTab> tab) {
    if (!tab) return nullptr;
    if (index < 0 || index > GetTabCount()) index = GetTabCount();
    CXTPRibbonTab* raw = tab.get();
    raw->ribbon_ = this;
    tabs_.insert(tabs_.begin() + index, std::move(tab));
    // Groups added while the tab had no ribbon get their bar now.
    for (auto& g : raw->groups_) g->SetParentBar(this);
    // The first visible tab becomes the selected one by itself, but not while the ribbon is
    // minimised.
    if (!selected_tab_ && raw->IsVisible() && !minimized_) selected_tab_ = raw;
    DelayLayout();
    return raw;
}

CXTPRibbonTab* CXTPRibbonBar::AddTab(const std::u16string& caption, int id) {
    auto t = std::make_unique<CXTPRibbonTab>();
    t->SetID(id);
    t->SetCaption(caption);
    return InsertTab(-1, std::move(t));
}

// Just unlists and destroys the tab; its destructor calls OnTabRemoved, which repairs the
// selection and asks for a new layout.
void CXTPRibbonBar::RemoveTab(CXTPRibbonTab* tab) {
    for (auto it = tabs_.begin(); it != tabs_.end(); ++it) {
        if (it->get() != tab) continue;
        std::unique_ptr<CXTPRibbonTab> t = std::move(*it);
        tabs_.erase(it);
        t.reset();
        return;
    }
}

void CXTPRibbonBar::OnTabRemoved(CXTPRibbonTab* tab) {
    if (command_bars_) command_bars_->ClosePopupsOf(this);
    // RemoveTab and the ribbon's destructor have already taken the tab out of the list, so on
    // those paths nothing matches here.
    tabs_.erase(std::remove_if(tabs_.begin(), tabs_.end(), [&](auto& t) { return t.get() == tab; }),
                tabs_.end());
    if (hot_tab_ == tab) hot_tab_ = nullptr;
    if (keyboard_tab_ == tab) keyboard_tab_ = nullptr;
    // The selection falls to the first visible tab that remains. It is set directly and not
    // through SetCurSel, as the delayed layout below covers the change.
    if (selected_tab_ == tab) {
        selected_tab_ = nullptr;
        for (auto& t : tabs_)
            if (t->IsVisible() && t.get() != tab) {
                selected_tab_ = t.get();
                break;
            }
    }
    DelayLayout();
}

// Called from the group's destructor before its controls are removed, so the selection can still
// be compared with them. The collapsed button is checked apart, because it is not in the group's
// control list.
void CXTPRibbonBar::OnGroupRemoved(CXTPRibbonGroup* group) {
    if (hot_group_ == group) hot_group_ = nullptr;
    if (selected_)
        for (int i = 0; i < group->GetCount(); ++i)
            if (group->GetAt(i) == selected_) selected_ = nullptr;
    if (selected_ == group->GetControlGroupPopup()) selected_ = nullptr;
    DelayLayout();
}

int CXTPRibbonBar::IndexOf(const CXTPRibbonTab* tab) const {
    for (size_t i = 0; i < tabs_.size(); ++i)
        if (tabs_[i].get() == tab) return static_cast<int>(i);
    return -1;
}

CXTPRibbonTab* CXTPRibbonBar::FindTab(int id) const {
    for (const auto& t : tabs_)
        if (t->GetID() == id) return t.get();
    return nullptr;
}

// Null is accepted and clears the selection; a hidden tab or one of another ribbon is refused.
// Choosing the current tab succeeds without a new layout.
bool CXTPRibbonBar::SetCurSel(CXTPRibbonTab* tab) {
    if (tab && (IndexOf(tab) < 0 || !tab->IsVisible())) return false;
    if (selected_tab_ == tab) return true;
    if (command_bars_) command_bars_->ClosePopupsOf(this);
    selected_tab_ = tab;
    selected_ = nullptr;
    // Laid out at once and not delayed, so that callers such as OnKeyDown can use the new tab's
    // rectangles right away.
    Layout();
    return true;
}

void CXTPRibbonBar::SetRibbonMinimized(bool m) {
    // Groups shown temporarily are put away first, so that size and mouse capture return to normal
    // before the state changes. This happens when a double click restores the ribbon: its first
    // click has just opened them.
    if (popup_shown_) show_minimized_popup(false);
    if (minimized_ == m) return;
    minimized_ = m;
    // The bar's height changes (146 to 48 with the default theme and the row on top), so the whole
    // frame must be arranged anew when there is one.
    if (command_bars_)
        command_bars_->RecalcFrameLayout();
    else
        Layout();
}

// Shows the groups of a minimised ribbon for a while, over the frame's contents, without changing
// minimized_. A call for the state already in effect does nothing.
void CXTPRibbonBar::show_minimized_popup(bool show) {
    if (!hwnd_ || popup_shown_ == show) return;
    popup_shown_ = show;
    RECT wr;
    GetWindowRect(hwnd_, &wr);
    // GetWindowRect gives screen coordinates, while SetWindowPos expects those of the parent for a
    // child window.
    MapWindowPoints(nullptr, GetParent(hwnd_), reinterpret_cast<POINT*>(&wr), 2);
    // popup_shown_ has its new value already, and CalcSize reads it, so hiding yields the
    // minimised height.
    int h = show ? GetRibbonHeight() : CalcSize(wr.right - wr.left).cy;
    if (show) popup_shown_ = true;
    // Over the frame's other windows while shown.
    SetWindowPos(hwnd_, HWND_TOP, wr.left, wr.top, wr.right - wr.left, h, SWP_NOACTIVATE);
    // With the capture held, clicks outside the ribbon arrive here too and can close the groups.
    // It is released just if this window still has it, so another window's capture is not broken.
    if (show)
        SetCapture(hwnd_);
    else if (GetCapture() == hwnd_)
        ReleaseCapture();
    Layout();
    Redraw();
    // The frame is rearranged on hiding only: while shown, the groups lie over the other windows
    // and do not push them down.
    if (!show && command_bars_) command_bars_->RecalcFrameLayout();
}

// A ribbon has one application button; a second call returns the existing one and ignores the new
// id. controls_ owns it, system_button_ is just a shortcut that OnControlRemoved clears.
CXTPControlPopup* CXTPRibbonBar::AddSystemButton(int id) {
    if (system_button_) return system_button_;
    auto b = std::make_unique<CXTPControlPopup>(XTPControlType::xtpControlPopup);
    auto* popup = b->GetPopupBar();
    popup->SetIconSize(32);
    b->SetManualUpdate(true);
    system_button_ = static_cast<CXTPControlPopup*>(controls_.Add(std::move(b), id, 0));
    DelayLayout();
    return system_button_;
}

// Needs AddSystemButton first, since the item goes into that button's pop-up; returns null
// otherwise.
CXTPControl* CXTPRibbonBar::AddApplicationExitButton(int id) {
    if (!system_button_) return nullptr;
    CXTPControl* exit = system_button_->GetPopupBar()->GetControls()->Add(
        XTPControlType::xtpControlButton, id, u"Выход");
    exit->SetBeginGroup(true);
    exit->SetManualUpdate(true);
    return exit;
}

CXTPControl* CXTPRibbonBar::AddTabRowControl(std::unique_ptr<CXTPControl> control, int id) {
    CXTPControl* c = controls_.Add(std::move(control), id);
    DelayLayout();
    return c;
}

// The old list is emptied while it still belongs to this ribbon, so its controls are reported as
// removed. Null leaves the present list in place.
void CXTPRibbonBar::SetQuickAccessControls(std::unique_ptr<CXTPRibbonQuickAccessControls> list) {
    if (!list) return;
    quick_access_->RemoveAll();
    quick_access_ = std::move(list);
    quick_access_->ribbon_ = this;
    DelayLayout();
}

void CXTPRibbonBar::ShowQuickAccessBelowRibbon(bool below) {
    if (qa_below_ == below) return;
    qa_below_ = below;
    // The extra row changes the bar's height, so the frame is rearranged.
    if (command_bars_) command_bars_->RecalcFrameLayout();
}

// A delayed layout is enough here: the row keeps its space when its controls are hidden, so the
// height does not change.
void CXTPRibbonBar::SetQuickAccessVisible(bool visible) {
    if (qa_visible_ == visible) return;
    qa_visible_ = visible;
    DelayLayout();
}

// Text entry, labels and custom controls have no place in the row, nor does the application button
// or a control that is itself already in the row. Null is refused.
bool CXTPRibbonBar::IsAllowQuickAccessControl(CXTPControl* control) {
    if (!control) return false;
    switch (control->GetType()) {
        case XTPControlType::xtpControlLabel:
        case XTPControlType::xtpControlEdit:
        case XTPControlType::xtpControlComboBox:
        case XTPControlType::xtpControlCustom:
            return false;
        default:
            break;
    }
    return quick_access_->IndexOf(control) < 0 && control != system_button_;
}

// Puts a clone in the row and leaves the original where it is; null when the control is not
// allowed or cannot be cloned.
CXTPControl* CXTPRibbonBar::AddToQuickAccess(CXTPControl* control, int index) {
    if (!IsAllowQuickAccessControl(control)) return nullptr;
    auto copy = control->Clone();
    if (!copy) return nullptr;
    copy->SetBeginGroup(false);
    // A collapsed group's button gets its pop-up bar when it is opened, so a fresh clone may have
    // none yet; its type is checked as well.
    bool popup =
        copy->GetCommandBar() != nullptr || dynamic_cast<CXTPControlRibbonGroupPopup*>(copy.get());
    copy->SetStyle(popup ? XTPButtonStyle::xtpButtonIcon : XTPButtonStyle::xtpButtonAutomatic);
    CXTPControl* c = quick_access_->InsertAt(std::move(copy), index);
    // The clone's pop-up bar must know the owner to work like the original's.
    if (c->GetCommandBar()) c->GetCommandBar()->SetCommandBars(command_bars_);
    return c;
}

// 24 + 24 + 92 + 6 = 146 with the default theme. With quick access below, the top row stays and
// another 24 are added: 170.
int CXTPRibbonBar::GetRibbonHeight() const {
    CXTPPaintManager* pm = GetPaintManager();
    auto* t = ribbon_theme(pm);
    int tab_row = t ? t->GetTabRowHeight() : 24, qa = t ? t->GetQuickAccessHeight() : 24;
    return qa + tab_row + group_height(pm) + 2 * kGroupMargin + (qa_below_ ? qa : 0);
}

int CXTPRibbonBar::GetMinimizedHeight() const {
    auto* t = ribbon_theme(GetPaintManager());
    int tab_row = t ? t->GetTabRowHeight() : 24, qa = t ? t->GetQuickAccessHeight() : 24;
    return qa + tab_row + (qa_below_ ? qa : 0);
}

// Counts the ribbon as full height while its groups are shown temporarily, which
// show_minimized_popup depends on.
SIZE CXTPRibbonBar::CalcSize(int width) {
    if (minimized_ && !popup_shown_) return SIZE{width, GetMinimizedHeight()};
    return SIZE{width, GetRibbonHeight()};
}

// First withdraws the groups that are not shown, then measures those of the selected tab, shrinks
// them until they fit, and places them from left to right. When no groups are shown, groups_width_
// stays 0.
void CXTPRibbonBar::layout_groups(HDC dc) {
    groups_width_ = 0;
    // Groups of other tabs are not shown.
    for (auto& t : tabs_)
        for (auto& g : t->groups_) {
            if (t.get() == selected_tab_ && (!minimized_ || popup_shown_)) continue;
            // An empty rectangle keeps the group out of hit tests and clipping.
            g->rect_ = RECT{};
            for (int i = 0; i < g->GetCount(); ++i) {
                g->GetAt(i)->SetLaidOut(false);
                g->GetAt(i)->OnBarShown(false);
            }
            g->popup_->SetLaidOut(false);
        }
    if (!selected_tab_ || (minimized_ && !popup_shown_)) return;
    std::vector<CXTPRibbonGroup*> groups;
    for (auto& g : selected_tab_->groups_) {
        if (g->IsVisible()) {
            groups.push_back(g.get());
        } else {
            g->rect_ = RECT{};
            for (int i = 0; i < g->GetCount(); ++i) {
                g->GetAt(i)->SetLaidOut(false);
                g->GetAt(i)->OnBarShown(false);
            }
        }
    }
    std::vector<int> widths(groups.size());
    int total = 0;
    for (size_t i = 0; i < groups.size(); ++i) {
        groups[i]->OnBeforeCalcSize(dc);
        widths[i] = groups[i]->OnCalcDynamicSize(dc);
        total += widths[i] + kGroupGap;
    }
    // total counts a gap after the last group as well, so groups must fit with 2 px to spare.
    int avail = groups_rect_.right - groups_rect_.left - 2 * kGroupMargin;
    // Shrinks gently first: all groups are tried at one level before any goes to the next, from
    // the right, stopping as soon as the total fits. Example: three groups of 100 px total 306.
    // With 260 available and 70 px at level 1, the last brings 276 and the middle one 246, so the
    // first stays at full size.
    for (int level = 1; level <= 3 && total > avail; ++level) {
        for (size_t k = groups.size(); k-- > 0 && total > avail;) {
            CXTPRibbonGroup* g = groups[k];
            if (g->GetReductionLevel() >= level) continue;
            if (!g->OnReduceSize(level)) continue;
            int w = g->OnCalcDynamicSize(dc);
            // The gap is already in the total, so just the difference in width is applied.
            total += w - widths[k];
            widths[k] = w;
        }
    }
    int x = groups_rect_.left + kGroupMargin;
    int top = groups_rect_.top + kGroupMargin;
    int h = group_height(GetPaintManager());
    for (size_t i = 0; i < groups.size(); ++i) {
        groups[i]->OnAdjustBorders(dc, RECT{x, top, x + widths[i], top + h});
        x += widths[i] + kGroupGap;
    }
    groups_width_ = x - groups_rect_.left;
}

// Sets the rectangles of rows, tabs and controls for drawing and hit testing. Without a window
// nothing is computed, and the pending mark is cleared all the same.
void CXTPRibbonBar::Layout() {
    layout_pending_ = false;
    if (!hwnd_) return;
    RECT client;
    GetClientRect(hwnd_, &client);
    CXTPPaintManager* pm = GetPaintManager();
    auto* theme = ribbon_theme(pm);
    int tab_row_h = theme ? theme->GetTabRowHeight() : 24,
        qa_h = theme ? theme->GetQuickAccessHeight() : 24;
    HDC dc = GetDC(hwnd_);
    bool app_button = system_button_ && system_button_->IsVisible();
    int left = app_button ? kAppButtonWidth + 4 : 4;
    // The quick-access row at the top (or below the ribbon).
    qa_rect_ = RECT{left, 0, client.right, qa_h};
    // The tab row starts below the top row even when quick access is shown under the ribbon.
    tab_row_ = RECT{0, qa_h, client.right, qa_h + tab_row_h};
    bool groups_shown = !minimized_ || popup_shown_;
    // Top equals bottom when the groups are hidden; DrawCommandBar uses this to skip the area.
    groups_rect_ = RECT{
        0, tab_row_.bottom, client.right,
        groups_shown ? tab_row_.bottom + group_height(pm) + 2 * kGroupMargin : tab_row_.bottom};
    if (qa_below_)
        qa_rect_ = RECT{4, groups_rect_.bottom, client.right, groups_rect_.bottom + qa_h};
    // The button spans both top rows: x 3 to 49 and y 2 to 46 with rows of 24. When hidden it gets
    // an empty rectangle.
    if (system_button_) {
        system_button_->SetLaidOut(app_button);
        system_button_->SetRect(
            app_button ? RECT{3, 2, 3 + kAppButtonWidth - 4, qa_h + tab_row_h - 2} : RECT{});
    }
    // Tab-row controls: right-aligned ones from the right edge.
    int right = client.right - 4;
    int row_left_x = left;
    // Walks backwards because it fills from the right edge: the last control lands outermost and
    // the order on screen matches the list.
    for (int i = controls_.GetCount() - 1; i >= 0; --i) {
        CXTPControl* c = controls_.GetAt(i);
        if (c == system_button_) continue;
        // Left-aligned controls wait until the tabs have been placed, since they start after the
        // last tab.
        if (!c->IsVisible() || !c->GetRightAligned()) {
            if (!c->IsVisible()) c->SetLaidOut(false);
            continue;
        }
        SIZE s = c->GetSize(dc, XTPBarPosition::ribbon_tab_row);
        c->SetLaidOut(true);
        c->SetRect(RECT{right - s.cx, tab_row_.top + 1, right, tab_row_.top + 1 + s.cy});
        right -= s.cx + 2;
    }
    // Tabs.
    int x = row_left_x;
    for (auto& t : tabs_) {
        if (!t->IsVisible()) {
            // A hidden tab keeps no old rectangle that a later repaint could use.
            t->rect_ = RECT{};
            continue;
        }
        SIZE s = text_size(dc, t->GetCaption(), pm ? pm->GetTabFont() : nullptr);
        int w = s.cx + 2 * kTabPadding;
        t->rect_ = RECT{x, tab_row_.top + 2, x + w, tab_row_.bottom};
        x += w + 1;
    }
    // Left tab-row controls after the tabs.
    for (int i = 0; i < controls_.GetCount(); ++i) {
        CXTPControl* c = controls_.GetAt(i);
        if (c == system_button_ || c->GetRightAligned() || !c->IsVisible()) continue;
        SIZE s = c->GetSize(dc, XTPBarPosition::ribbon_tab_row);
        c->SetLaidOut(true);
        c->SetRect(RECT{x, tab_row_.top + 1, x + s.cx, tab_row_.top + 1 + s.cy});
        x += s.cx + 2;
    }
    // Quick access.
    int qx = qa_rect_.left + 2;
    for (int i = 0; i < quick_access_->GetCount(); ++i) {
        CXTPControl* c = quick_access_->GetAt(i);
        if (!c->IsVisible() || !qa_visible_) {
            c->SetLaidOut(false);
            continue;
        }
        SIZE s = c->GetSize(dc, XTPBarPosition::quick_access);
        c->SetLaidOut(true);
        // The height is capped at the row's height less 2, 22 px by default, so a taller control
        // cannot reach into the next row.
        c->SetRect(RECT{qx, qa_rect_.top + 1, qx + s.cx,
                        qa_rect_.top + 1 + std::min<int>(s.cy, qa_h - 2)});
        qx += s.cx + 1;
    }
    // Comes after groups_rect_ is set, since the available width is taken from it.
    layout_groups(dc);
    ReleaseDC(hwnd_, dc);
    Redraw();
}

void CXTPRibbonBar::DrawCommandBar(HDC dc, const RECT& clip) {
    RECT client;
    GetClientRect(hwnd_, &client);
    CXTPPaintManager* pm = GetPaintManager();
    auto* theme = ribbon_theme(pm);
    if (!theme) {
        fill(dc, client, RGB(230, 230, 230));
        return;
    }
    // The face goes first; rows, groups and controls are painted over it.
    fill(dc, client, theme->GetRibbonColor("Face"));
    theme->FillQuickAccess(dc, RECT{0, qa_rect_.top, client.right, qa_rect_.bottom});
    theme->FillTabRow(dc, tab_row_);
    if (groups_rect_.bottom > groups_rect_.top) theme->FillGroupsArea(dc, groups_rect_);
    for (auto& t : tabs_) {
        if (!t->IsVisible()) continue;
        // While the ribbon is minimised and its groups are hidden, no tab looks selected, although
        // selected_tab_ is kept.
        bool sel = t.get() == selected_tab_ && (!minimized_ || popup_shown_);
        theme->DrawTab(dc, t->rect_, t->GetCaption(), sel, t.get() == hot_tab_,
                       tracking_ && keyboard_tab_ == t.get());
    }
    for (int i = 0; i < controls_.GetCount(); ++i) {
        CXTPControl* c = controls_.GetAt(i);
        // The application button is left for the end, because it covers parts of both rows.
        if (c == system_button_ || !c->IsVisible() || !c->IsLaidOut()) continue;
        c->Draw(dc, XTPBarPosition::ribbon_tab_row);
    }
    for (int i = 0; i < quick_access_->GetCount(); ++i) {
        CXTPControl* c = quick_access_->GetAt(i);
        if (qa_visible_ && c->IsVisible() && c->IsLaidOut())
            c->Draw(dc, XTPBarPosition::quick_access);
    }
    if (selected_tab_ && (!minimized_ || popup_shown_))
        for (auto& g : selected_tab_->groups_) {
            if (!g->IsVisible()) continue;
            RECT x;
            if (IntersectRect(&x, &g->rect_, &clip)) g->Draw(dc, clip);
        }
    if (system_button_ && system_button_->IsVisible()) {
        int state = system_button_->GetDrawState();
        if (system_button_->IsPopupOpen()) state |= xtpStatePressed;
        RECT r = system_button_->GetRect();
        theme->DrawApplicationButton(dc, r, state);
        if (CXTPCommandBars* bars = command_bars_) {
            // The icon is centred in the button: for x 3 to 49 and y 2 to 46 it starts at (10, 8).
            int sz = 32;
            bars->GetImageManager()->DrawImage(dc, system_button_->GetIconId(),
                                               (r.left + r.right - sz) / 2,
                                               (r.top + r.bottom - sz) / 2, sz);
        }
    }
}

CXTPRibbonTab* CXTPRibbonBar::HitTestTab(POINT pt) const {
    for (const auto& t : tabs_)
        if (t->IsVisible() && PtInRect(&t->rect_, pt)) return t.get();
    return nullptr;
}

// Groups of other tabs are never hit, nor are those of a minimised ribbon whose groups are not
// shown.
CXTPRibbonGroup* CXTPRibbonBar::HitTestGroup(POINT pt) const {
    if (!selected_tab_ || (minimized_ && !popup_shown_)) return nullptr;
    for (const auto& g : selected_tab_->groups_)
        if (g->IsVisible() && PtInRect(&g->rect_, pt)) return g.get();
    return nullptr;
}

// Tab-row controls win over the quick-access row, and both over groups. A point on a tab gives
// null here; tabs have their own test.
CXTPControl* CXTPRibbonBar::HitTest(POINT pt) const {
    for (int i = 0; i < controls_.GetCount(); ++i) {
        CXTPControl* c = controls_.GetAt(i);
        if (c->IsVisible() && c->IsLaidOut() && PtInRect(&c->GetRect(), pt)) return c;
    }
    for (int i = 0; i < quick_access_->GetCount(); ++i) {
        CXTPControl* c = quick_access_->GetAt(i);
        if (c->IsVisible() && c->IsLaidOut() && PtInRect(&c->GetRect(), pt)) return c;
    }
    if (CXTPRibbonGroup* g = HitTestGroup(pt)) return g->HitTest(pt);
    return nullptr;
}

// A collapsed group contributes its button alone. The list is empty while the groups are hidden,
// so keyboard selection must wait until they have been laid out.
std::vector<CXTPControl*> CXTPRibbonBar::GetNavigableControls() const {
    std::vector<CXTPControl*> out;
    if (!selected_tab_ || (minimized_ && !popup_shown_)) return out;
    for (const auto& g : selected_tab_->groups_) {
        if (!g->IsVisible()) continue;
        if (g->IsReduced()) {
            out.push_back(g->popup_.get());
            continue;
        }
        for (int i = 0; i < g->GetCount(); ++i) {
            CXTPControl* c = g->GetAt(i);
            if (c->IsVisible() && c->IsLaidOut() && c->GetType() != XTPControlType::xtpControlLabel)
                out.push_back(c);
        }
    }
    return out;
}

// Switching on starts in the tab row at the selected tab, so the base is told not to select a
// control. With no selected tab the first step goes to the controls. Switching off also ends the
// tab row's focus.
void CXTPRibbonBar::SetTrackingMode(bool on, bool select_first) {
    if (on && !tracking_) {
        keyboard_tab_ = selected_tab_;
        CXTPCommandBar::SetTrackingMode(true, false);
        if (!keyboard_tab_) select_next(1);
        Redraw();
        return;
    }
    if (!on) keyboard_tab_ = nullptr;
    CXTPCommandBar::SetTrackingMode(on, select_first);
}

// Two modes: with keyboard_tab_ set the keys act on the tab row, otherwise on the controls. True
// means the key was used.
bool CXTPRibbonBar::OnKeyDown(UINT vk) {
    if (!tracking_) return false;
    if (keyboard_tab_) {
        // In the tab row: Left and Right change the tab, Down enters its groups.
        std::vector<CXTPRibbonTab*> vis;
        for (auto& t : tabs_)
            if (t->IsVisible()) vis.push_back(t.get());
        auto it = std::find(vis.begin(), vis.end(), keyboard_tab_);
        switch (vk) {
            case VK_LEFT:
            case VK_RIGHT: {
                if (vis.empty()) return true;
                size_t i = it == vis.end() ? 0 : static_cast<size_t>(it - vis.begin());
                // Wraps at both ends. The size is added before subtracting because the index is
                // unsigned: Left from tab 0 of 3 gives (0 + 3 - 1) % 3 = 2.
                i = vk == VK_RIGHT ? (i + 1) % vis.size() : (i + vis.size() - 1) % vis.size();
                keyboard_tab_ = vis[i];
                // On a minimised ribbon the arrows just move the focus; the tab is selected by
                // Down, Tab, Return or Space.
                if (!minimized_) SetCurSel(keyboard_tab_);
                Redraw();
                return true;
            }
            case VK_DOWN:
            case VK_TAB:
                // The groups must be shown and laid out before select_next, which otherwise would
                // find no control to choose.
                if (minimized_) {
                    SetCurSel(keyboard_tab_);
                    show_minimized_popup(true);
                }
                keyboard_tab_ = nullptr;
                select_next(1);
                Redraw();
                return true;
            case VK_RETURN:
            case VK_SPACE:
                SetCurSel(keyboard_tab_);
                return true;
            case VK_ESCAPE:
                SetTrackingMode(false);
                return true;
            default:
                return false;
        }
    }
    if (vk == VK_UP) {
        // From the first row of controls back to the tabs.
        auto list = GetNavigableControls();
        if (selected_ && !list.empty()) {
            int top = selected_->GetRect().top;
            // The selection is in the first row when no control that spans its left edge lies
            // higher.
            bool first_row = std::none_of(list.begin(), list.end(), [&](CXTPControl* c) {
                return c->GetRect().left <= selected_->GetRect().left &&
                       c->GetRect().right > selected_->GetRect().left && c->GetRect().top < top;
            });
            if (!first_row) {
                // The control above in the same column.
                CXTPControl* best = nullptr;
                // Takes the nearest control above with exactly the same left edge. If there is
                // none, as under a control that starts further left, the focus goes to the tabs.
                for (CXTPControl* c : list)
                    if (c->GetRect().top < top && c->GetRect().left == selected_->GetRect().left)
                        if (!best || c->GetRect().top > best->GetRect().top) best = c;
                if (best) {
                    SetSelected(best, true);
                    return true;
                }
            }
        }
        keyboard_tab_ = selected_tab_;
        SetSelected(nullptr);
        Redraw();
        return true;
    }
    if (vk == VK_DOWN) {
        // A control with a pop-up opens it; Down moves the selection just when that fails.
        if (selected_ && selected_->OnOpenPopup()) return true;
        auto list = GetNavigableControls();
        if (selected_) {
            // Mirrors the upward step: the nearest lower control with the same left edge. At the
            // bottom the key is still used up, and the selection stays.
            CXTPControl* best = nullptr;
            for (CXTPControl* c : list)
                if (c->GetRect().top > selected_->GetRect().top &&
                    c->GetRect().left == selected_->GetRect().left)
                    if (!best || c->GetRect().top < best->GetRect().top) best = c;
            if (best) SetSelected(best, true);
        }
        return true;
    }
    return CXTPCommandBar::OnKeyDown(vk);
}

// Covers the tab row, quick access and the selected tab's groups; groups of other tabs are not
// updated until their tab is selected.
void CXTPRibbonBar::UpdateControls() {
    if (!command_bars_) return;
    for (int i = 0; i < controls_.GetCount(); ++i)
        command_bars_->UpdateControl(*controls_.GetAt(i));
    for (int i = 0; i < quick_access_->GetCount(); ++i)
        command_bars_->UpdateControl(*quick_access_->GetAt(i));
    if (selected_tab_)
        for (auto& g : selected_tab_->groups_)
            for (int i = 0; i < g->GetCount(); ++i) command_bars_->UpdateControl(*g->GetAt(i));
}

void CXTPRibbonBar::OnControlRemoved(CXTPControl* control) {
    CXTPCommandBar::OnControlRemoved(control);
    // Clears the shortcut, or Layout and drawing would go on using a destroyed button.
    if (control == system_button_) system_button_ = nullptr;
}

void CXTPRibbonBar::OnLButtonDown(POINT pt) {
    if (CXTPRibbonTab* t = HitTestTab(pt)) {
        if (command_bars_) command_bars_->ClosePopups();
        if (minimized_) {
            // Worked out before selected_tab_ is overwritten: a second click on the tab whose
            // groups are shown closes them.
            bool again = popup_shown_ && selected_tab_ == t;
            selected_tab_ = t;
            show_minimized_popup(!again);
            return;
        }
        SetCurSel(t);
        return;
    }
    // Because of the mouse capture, pt may lie outside the window; such a click just closes the
    // groups.
    if (popup_shown_) {
        RECT client;
        GetClientRect(hwnd_, &client);
        if (!PtInRect(&client, pt)) {
            show_minimized_popup(false);
            return;
        }
    }
    if (CXTPRibbonGroup* g = HitTestGroup(pt)) {
        RECT ob = g->GetOptionButtonRect();
        // The option button counts when it is shown, the group is not collapsed, and it has a
        // nonzero id. The command goes to the site window as WM_COMMAND, and the click is used up
        // even if there is no site.
        if (g->GetShowOptionButton() && !g->IsReduced() && PtInRect(&ob, pt) &&
            g->GetOptionButtonId()) {
            if (command_bars_ && command_bars_->GetSite())
                SendMessageW(command_bars_->GetSite(), WM_COMMAND,
                             static_cast<WPARAM>(g->GetOptionButtonId()),
                             reinterpret_cast<LPARAM>(hwnd_));
            return;
        }
    }
    CXTPCommandBar::OnLButtonDown(pt);
}

void CXTPRibbonBar::OnLButtonDblClk(POINT pt) {
    // A double click on a tab minimises or restores the ribbon.
    if (HitTestTab(pt)) {
        SetRibbonMinimized(!minimized_);
        return;
    }
    CXTPCommandBar::OnLButtonDblClk(pt);
}

void CXTPRibbonBar::OnMouseMove(POINT pt) {
    CXTPRibbonTab* t = HitTestTab(pt);
    // Repaints the old and the new tab only, and just when the hot tab changes, so plain mouse
    // movement costs no drawing.
    if (t != hot_tab_) {
        if (hot_tab_) Redraw(&hot_tab_->rect_);
        hot_tab_ = t;
        if (t) Redraw(&t->rect_);
    }
    CXTPRibbonGroup* g = HitTestGroup(pt);
    if (g != hot_group_) {
        if (hot_group_) hot_group_->SetHighlighted(false);
        hot_group_ = g;
        if (g) g->SetHighlighted(true);
    }
    CXTPCommandBar::OnMouseMove(pt);
}

void CXTPRibbonBar::OnMouseLeave() {
    if (hot_tab_) Redraw(&hot_tab_->rect_);
    hot_tab_ = nullptr;
    if (hot_group_) hot_group_->SetHighlighted(false);
    hot_group_ = nullptr;
    CXTPCommandBar::OnMouseLeave();
}

// Builds and runs the context menu for the point. False means that no menu was shown: there is
// nothing to run it, or the point is on the application button or a tab-row control.
bool CXTPRibbonBar::ShowQuickAccessMenu(POINT pt) {
    if (!command_bars_ || !hwnd_ || !command_bars_->track_menu) return false;
    command_bars_->ClosePopups();
    // A click on a group beside its controls (its caption, its free space)
    // stands for the whole group: its pop-up control.
    auto control_at = [this](POINT p) -> CXTPControl* {
        if (CXTPControl* c = HitTest(p)) return c;
        if (CXTPRibbonGroup* g = HitTestGroup(p)) return g->GetControlGroupPopup();
        return nullptr;
    };
    CXTPControl* control = control_at(pt);
    bool on_row = control && quick_access_->IndexOf(control) >= 0;
    // The application button and the tab row's own controls have no menu.
    if (control && !on_row && controls_.IndexOf(control) >= 0) return false;
    // No control under the point means the row itself was meant, and gets the shorter menu without
    // add or remove.
    int resource = control ? kControlMenu : kRowMenu;
    HMENU menu = CreatePopupMenu();
    if (!menu) return false;
    if (resource == kRowMenu) {
        AppendMenuW(menu, MF_STRING | MF_GRAYED, kCommandList, u"[Команды]");
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, kCustomize, u"&Еще команды...");
    } else if (on_row) {
        AppendMenuW(menu, MF_STRING, kRemoveFromQuickAccess, u"&Удалить с панели быстрого доступа");
        AppendMenuW(menu, MF_STRING, kCustomize, u"&Настроить панель быстрого доступа...");
    } else {
        // The entry stays visible but greyed for controls that the row cannot take.
        AppendMenuW(menu, MF_STRING | (IsAllowQuickAccessControl(control) ? 0 : MF_GRAYED),
                    kAddToQuickAccess, u"&Добавить на панель быстрого доступа");
        AppendMenuW(menu, MF_STRING, kCustomize, u"&Настроить панель быстрого доступа...");
    }
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    if (qa_below_)
        AppendMenuW(menu, MF_STRING, kQuickAccessAbove,
                    u"&Разместить панель быстрого доступа над лентой");
    else
        AppendMenuW(menu, MF_STRING, kQuickAccessBelow,
                    u"&Разместить панель быстрого доступа под лентой");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING | (minimized_ ? MF_CHECKED : 0), kMinimize, u"&Уменьшить Ленту");
    // The hook runs once the standard items are in, so it sees the whole menu and can change it
    // before it opens.
    OnQuickAccessMenu(menu, resource);
    POINT screen = pt;
    ClientToScreen(hwnd_, &screen);
    auto life = GetLifeToken();
    UINT chosen = command_bars_->track_menu(menu, screen);
    DestroyMenu(menu);
    // The menu's loop ran other messages: act only on what is still there.
    if (life.expired() || !chosen) return true;
    if (chosen == kMinimize) {
        SetRibbonMinimized(!minimized_);
    } else if (chosen == kQuickAccessBelow || chosen == kQuickAccessAbove) {
        ShowQuickAccessBelowRibbon(chosen == kQuickAccessBelow);
    } else if (chosen == kAddToQuickAccess || chosen == kRemoveFromQuickAccess) {
        // Looks at the point again, because the control may have gone while the menu was open. The
        // old pointer is just compared and never followed.
        CXTPControl* now = control_at(pt);
        if (now && now == control) {
            if (chosen == kRemoveFromQuickAccess && quick_access_->IndexOf(now) >= 0)
                quick_access_->Remove(now);
            else if (chosen == kAddToQuickAccess)
                AddToQuickAccess(now);
        }
    }
    return true;
}

LRESULT CXTPRibbonBar::WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_RBUTTONUP) {
        ShowQuickAccessMenu(POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
        return 0;
    }
    // Handled before the base class, so that a click outside, which arrives through the capture,
    // closes the groups and does nothing else. The coordinates are signed: left of or above the
    // window they are negative.
    if (popup_shown_ && msg == WM_LBUTTONDOWN) {
        POINT pt{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        RECT client;
        GetClientRect(hwnd_, &client);
        if (!PtInRect(&client, pt)) {
            show_minimized_popup(false);
            return 0;
        }
    }
    // The capture may have been lost while the groups are shown; it is taken back unless a control
    // is being pressed, or a later click outside would not reach the ribbon.
    if (msg == WM_LBUTTONUP && popup_shown_ && !pressed_ && GetCapture() != hwnd_)
        SetCapture(hwnd_);
    return CXTPCommandBar::WindowProc(msg, wparam, lparam);
}

void CXTPRibbonBar::SaveState(CXTPBarState& key) const {
    key.WriteNumber(u"Minimized", minimized_ ? 1 : 0);
    key.WriteNumber(u"QuickAccessBelow", qa_below_ ? 1 : 0);
    // IndexOf gives -1 when no tab is selected; it is stored as 0, as the number is unsigned.
    key.WriteNumber(u"SelectedTab", static_cast<uint32_t>(std::max(0, IndexOf(selected_tab_))));
}

void CXTPRibbonBar::LoadState(const CXTPBarState& key) {
    // Flags count only as 0 or 1; the tab index must name a visible tab.
    uint32_t m = 0, q = 0, t = 0;
    key.ReadNumber(u"Minimized", m);
    key.ReadNumber(u"QuickAccessBelow", q);
    key.ReadNumber(u"SelectedTab", t);
    // The minimised state and the row's place are restored first, so the tab is selected in the
    // final arrangement. A stored 7 counts as off.
    SetRibbonMinimized(m == 1);
    ShowQuickAccessBelowRibbon(q == 1);
    // The range is checked before the tab is touched: index 5 with three tabs, or a hidden tab,
    // leaves the selection alone.
    if (t < static_cast<uint32_t>(GetTabCount()) && tabs_[t]->IsVisible())
        SetCurSel(tabs_[t].get());
}
