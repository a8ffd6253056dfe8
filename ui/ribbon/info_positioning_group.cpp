/*
 * Places a ribbon group's controls by position records. InsertControl turns a command's placement
 * code into a record in positions_; OnBeforeCalcSize then measures controls and captions,
 * OnCalcDynamicSize sorts them and lets Builder turn them into cells, OnAdjustBorders moves the
 * cells to the group's place on the bar, and Draw paints captions and separators around the
 * controls. These steps must run in that order, as they pass their results on through items_list_,
 * captions_ and cells_. Once reduced_ is set, sizing, placing and drawing go to the toolkit's own
 * group code until the next OnBeforeCalcSize.
 */
#include "ui/ribbon/info_positioning_group.h"

#include <algorithm>
#include <stdexcept>

#include "platform/toolkit/command_bar.h"
#include "platform/toolkit/draw.h"
#include "platform/toolkit/paint_manager.h"
#include "ui/commands/action_container.h"
#include "ui/ribbon/ribbon_context.h"
#include "util/text.h"

using ControlsPositionsUtils::panel_pos;

namespace {

// Widths and sizes from position records are cut to this many pixels, so
// that a record cannot make a control or a group arbitrarily large.
constexpr int kMaxRecordSize = 4096;

int bounded(uint32_t v) {
    return static_cast<int>(std::min<uint32_t>(v, kMaxRecordSize));
}

HFONT caption_font(CXTPPaintManager* pm) {
    if (pm && pm->GetRegularFont()) return pm->GetRegularFont();
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

}  // namespace

// ---- the layout working types --------------------------------------------------

struct NorvRibbonGroupInfoPositioning::RowEntry {
    ExternalCaption* caption = nullptr;
    std::shared_ptr<LayoutCell> cell;
    const panel_pos* pos = nullptr;
    // Text width in pixels, 0 for none. FinishColumn raises it in a row's first entry to the width
    // of the column's caption area, even when that entry has no caption.
    int caption_width = 0;

    bool growable() const {
        if (pos->is_default) return false;
        int w = cell->rect.right - cell->rect.left;
        return pos->max_width == 0 || w < bounded(pos->max_width);
    }
};

struct NorvRibbonGroupInfoPositioning::Column {
    std::vector<std::vector<RowEntry>> rows;
    int left = 0;
};

// Takes the items in sorted order and gives each a cell. Place works with provisional positions,
// since the widths of a caption area and a column are known only after the last item; FinishColumn
// then corrects the cells, which are shared with the row entries, and returns the width from which
// the next column's x follows. Finish must run before Cells() is read, or the last column stays
// uncorrected.
class NorvRibbonGroupInfoPositioning::Builder {
public:
    // The first Place finishes this empty column with width 0, so x goes from 2 to 2 + 0 + 3 = 5,
    // the left edge of the first real column.
    explicit Builder(int h) : H(h) { columns_.push_back(Column{{}, x}); }

    void Place(const PositionedItem& item) {
        const panel_pos& pos = *item.pos;
        // 1. Size.
        int w = item.width, h = item.height;
        // A min_width of 0 keeps the measured width. With H = 65 a record of 1, 2 or 3 rows gives
        // 21, 43 or 65 pixels; other row counts keep the measured height.
        if (!pos.is_default) {
            if (pos.min_width != 0) w = bounded(pos.min_width);
            if (pos.height_in_rows >= 1 && pos.height_in_rows <= 3)
                h = H * static_cast<int>(pos.height_in_rows) / 3;
        }
        // 2. Caption.
        int cw = 0, tw = w, th = h;
        if (item.caption && !item.caption->text.empty()) {
            cw = item.caption->width;
            tw = w + 3 + cw;
            th = std::max(h, item.caption->height);
        }
        // The control starts this far into its space, leaving room for the caption and a gap of 3:
        // a caption 40 wide puts it at 43.
        int co = cw != 0 ? cw + 3 : 0;
        // 3. Column and row changes (exact texts).
        bool new_column = !first_ && pos.column_id != prev_column_;
        bool new_row = !first_ && pos.row_id != prev_row_;
        prev_column_ = pos.column_id;
        prev_row_ = pos.row_id;
        // 4. The separator before the first control of each column.
        item.control->SetBeginGroup(first_ || new_column);
        // 5. Full height.
        bool full_height = item.control->GetEffectiveStyle(XTPBarPosition::ribbon_group) ==
                               XTPButtonStyle::xtpButtonIconAndCaptionBelow ||
                           pos.height_in_rows == 3 || pos.take_full_height || 2 * H < 3 * th;
        // 6.
        if (new_column) x += 6;
        auto cell = std::make_shared<LayoutCell>();
        cell->id = item.control->GetID();
        int left, top;
        RowEntry entry{item.caption && !item.caption->text.empty() ? item.caption : nullptr, cell,
                       &pos, cw};
        Column& column = columns_.back();
        // An item counts as too tall when 3 * th exceeds 2 * H: with H = 66 a height of 45 does
        // (135 > 132) and 44 does not (132). Such an item skips this branch and the next, even
        // when column and row are unchanged.
        if (!first_ && !new_column && !full_height && !new_row && !column.rows.empty()) {
            // 7. The same row.
            left = x + row_x_ + co;
            top = row_top_;
            column.rows.back().push_back(entry);
            row_x_ += tw;
            column_width_ = std::max(column_width_, row_x_);
        } else if (!first_ && !new_column && !full_height && new_row && column_bottom_ + th <= H) {
            // 8. A new row of the same column.
            left = x + co;
            // column_bottom_ is the lowest edge in the column, so the new row clears the tallest
            // entry above it. With H = 66 and rows of 22 a third row fits (44 + 22 = 66), a fourth
            // does not.
            top = column_bottom_;
            column.rows.push_back({entry});
            row_x_ = tw;
            column_width_ = std::max(column_width_, row_x_);
            row_top_ = column_bottom_;
        } else {
            // 9. A new column.
            int finished = FinishColumn(columns_.back());
            // The previous column must be finished first, as aligning its captions can widen it. A
            // change of column id has already added 6 to x, which makes the gap 9; a row that did
            // not fit or a full-height item gets only these 3.
            x += finished + 3;
            columns_.push_back(Column{{}, x});
            left = x + co;
            top = full_height && H - th >= 1 ? (H - th) / 2 : 0;
            columns_.back().rows.push_back({entry});
            row_top_ = 0;
            column_bottom_ = 0;
            column_width_ = tw;
            row_x_ = tw;
        }
        // 10.
        cell->rect = RECT{left, top, left + w, top + h};
        cell->width = w;
        cell->height = h;
        cells_.push_back(cell);
        first_ = false;
        column_bottom_ = std::max(column_bottom_, static_cast<int>(cell->rect.bottom));
    }

    void Finish() { FinishColumn(columns_.back()); }
    const std::vector<std::shared_ptr<LayoutCell>>& Cells() const { return cells_; }

private:
    // Moves entries to the right until none overlaps the one before. A captioned entry needs
    // caption_width + 6 in front: 3 on either side of the caption. If a control ends at 148 and
    // the next, with a caption 20 wide, starts at 171, then 171 - 26 = 145 is below 148 and it
    // moves by 3 to 174.
    static void Repack(std::vector<RowEntry>& row) {
        int right = 0;
        for (RowEntry& e : row) {
            int gap = e.caption_width != 0 ? e.caption_width + 6 : 0;
            RECT& r = e.cell->rect;
            if (r.left - gap < right) {
                int d = right - (r.left - gap);
                r.left += d;
                r.right += d;
            }
            right = r.right;
        }
    }

    static int FinishColumn(Column& column) {
        if (column.rows.empty()) return 0;
        // 1. The caption column.
        int a = 0;
        for (const auto& row : column.rows) {
            // Only captions of first entries count here. With captions of 40, 25 and none in three
            // rows, a becomes 43, and the first controls move right by 0, 15 and 43, so that they
            // start at the same x.
            int cw = row.front().caption_width;
            a = std::max(a, cw != 0 ? cw + 3 : 0);
        }
        // 2. Align the rows' first entries after the caption column.
        for (auto& row : column.rows) {
            RowEntry& first = row.front();
            int b = first.caption_width != 0 ? first.caption_width + 3 : 0;
            first.cell->rect.left += a - b;
            first.cell->rect.right += a - b;
            // From now on the row reserves the whole caption area, also when its first entry has
            // no caption; the stretching below relies on this for b.
            if (a != 0) first.caption_width = a - 3;
            if (first.caption) first.caption->offset = -a;
            Repack(row);
        }
        // 3. The column's width.
        int width = 0;
        for (const auto& row : column.rows)
            width =
                std::max<int>(width, row.back().cell->rect.right + a - row.front().cell->rect.left);
        // 4. Stretch each row to it.
        for (auto& row : column.rows) {
            int b = row.front().caption_width != 0 ? row.front().caption_width + 3 : 0;
            int extra = width + row.front().cell->rect.left - b - row.back().cell->rect.right;
            std::vector<RowEntry*> candidates;
            for (RowEntry& e : row) candidates.push_back(&e);
            // Shares extra out in passes, because an entry that reaches its max_width leaves a
            // rest for the others. With extra = 10 and three unlimited entries each gets 3, then
            // the first gets the remaining 1. A growable entry takes at least 1 pixel, so the loop
            // ends when extra is used up or nothing can grow.
            while (extra > 0) {
                std::vector<RowEntry*> growable;
                for (RowEntry* e : candidates)
                    if (e->growable()) growable.push_back(e);
                if (growable.empty()) break;
                int n = static_cast<int>(growable.size());
                // With fewer pixels than entries, the first ones get 1 each; a share of 0 would
                // keep the loop running for ever.
                if (extra / n == 0) n = extra;
                int share = extra / n;
                for (int i = 0; i < n && i < static_cast<int>(growable.size()); ++i) {
                    RowEntry* e = growable[static_cast<size_t>(i)];
                    int grow = share;
                    int cur = e->cell->rect.right - e->cell->rect.left;
                    if (e->pos->max_width != 0)
                        grow = std::min(grow, bounded(e->pos->max_width) - cur);
                    // Only the right edge moves, so the entry overlaps its neighbour until Repack
                    // shifts the rest of the row.
                    e->cell->rect.right += grow;
                    e->cell->width = e->cell->rect.right - e->cell->rect.left;
                    extra -= grow;
                }
                candidates = growable;
            }
            Repack(row);
        }
        return width;
    }

    const int H;
    std::vector<std::shared_ptr<LayoutCell>> cells_;
    std::vector<Column> columns_;
    std::u16string prev_column_, prev_row_;
    bool first_ = true;
    int x = 2, row_top_ = 0, row_x_ = 0, column_width_ = 0, column_bottom_ = 0;
};

// ---- the group ---------------------------------------------------------------------

NorvRibbonGroupInfoPositioning::NorvRibbonGroupInfoPositioning() = default;
NorvRibbonGroupInfoPositioning::~NorvRibbonGroupInfoPositioning() = default;

std::unique_ptr<NorvRibbonGroupInfoPositioning> NorvRibbonGroupInfoPositioning::Create(
    NorvRibbonContext* context, NorvRibbonTab* tab, const std::u16string& caption,
    const std::u16string& tag, const std::u16string& placement_code, uint16_t id) {
    return CreateAs<NorvRibbonGroupInfoPositioning>(context, tab, caption, tag, placement_code, id);
}

void NorvRibbonGroupInfoPositioning::RegisterPosInfo(int id, const panel_pos& pos) {
    if (!positions_.emplace(id, pos).second)
        throw std::runtime_error("Pos info для данного контрола уже зарегистрирован");
}

const panel_pos& NorvRibbonGroupInfoPositioning::GetPosInfo(int id) const {
    auto it = positions_.find(id);
    if (it == positions_.end())
        throw std::runtime_error("Не найдено pos info для данного контрола");
    return it->second;
}

// Null until OnBeforeCalcSize has measured a caption for the id. The pointer must not be kept over
// the next size pass, which clears captions_, and the offset is final only after
// OnCalcDynamicSize.
const NorvRibbonGroupInfoPositioning::ExternalCaption*
NorvRibbonGroupInfoPositioning::GetExternalCaption(int id) const {
    auto it = captions_.find(id);
    return it == captions_.end() ? nullptr : &it->second;
}

void NorvRibbonGroupInfoPositioning::InsertControl(std::unique_ptr<CXTPControl> control,
                                                   uint16_t id, int index,
                                                   const std::u16string& code) {
    CXTPControl* added = control.get();
    NorvRibbonGroup::InsertControl(std::move(control), id, index, code);
    std::u16string caption;
    try {
        if (context_)
            if (auto container = context_->GetActionContainer()) {
                // The false attaches the pointer without AddRef, so the reference returned by
                // GetCommand is released here.
                _com_ptr_t<IUnknown> command(container->GetCommand(id), false);
                if (NorvCore::IControlAppearancePtr appearance(command.GetInterfacePtr());
                    appearance) {
                    BSTR b = nullptr;
                    if (SUCCEEDED(appearance->get_Caption(&b)))
                        caption = std::u16string(bstr_view(b));
                    SysFreeString(b);
                }
            }
    } catch (...) {
        caption.clear();
    }
    panel_pos pos;
    if (ControlsPositionsUtils::IsControlPosXml(code)) {
        try {
            pos.Parse(code);
        } catch (const std::exception&) {
            pos = panel_pos::FromPlacementCode(code);
        }
    } else {
        pos = panel_pos::FromPlacementCode(code);
    }
    pos.external_caption = caption;
    try {
        RegisterPosInfo(id, pos);
    } catch (...) {
        // This has to be the base method: the override would erase the record under this id, which
        // on a duplicate belongs to the control registered earlier.
        NorvRibbonGroup::RemoveControl(added);
        throw;
    }
}

void NorvRibbonGroupInfoPositioning::RemoveControl(CXTPControl* control) {
    // The id is read before the base call, after which the control may be gone. items_list_ can
    // still point at the control and its record, so OnBeforeCalcSize has to rebuild it before the
    // next OnCalcDynamicSize.
    if (control) positions_.erase(control->GetID());
    NorvRibbonGroup::RemoveControl(control);
}

std::unique_ptr<CXTPRibbonGroup> NorvRibbonGroupInfoPositioning::CreateCopy() const {
    return std::make_unique<NorvRibbonGroupInfoPositioning>();
}

// The records have to come along, because OnBeforeCalcSize leaves out a control without one. Cells
// are not copied; the copy gets them from its own size pass.
void NorvRibbonGroupInfoPositioning::Copy(const CXTPRibbonGroup* src) {
    NorvRibbonGroup::Copy(src);
    if (auto* s = dynamic_cast<const NorvRibbonGroupInfoPositioning*>(src))
        positions_ = s->positions_;
}

void NorvRibbonGroupInfoPositioning::UpdateNow() {
    RefreshControls();
}

void NorvRibbonGroupInfoPositioning::OnBeforeCalcSize(HDC dc) {
    UpdateNow();
    CXTPRibbonGroup::OnBeforeCalcSize(dc);
    items_list_.clear();
    captions_.clear();
    HFONT font = caption_font(GetParentBar() ? GetParentBar()->GetPaintManager() : nullptr);
    for (int i = 0; i < GetCount(); ++i) {
        CXTPControl* c = GetAt(i);
        auto it = positions_.find(c->GetID());
        // A control without a record (an error of the code that added it)
        // is not placed, rather than failing the whole ribbon's layout.
        if (it == positions_.end()) continue;
        const panel_pos& pos = it->second;
        ExternalCaption* caption = nullptr;
        if (pos.draw_external_caption) {
            SIZE s = xtp_draw::text_size(dc, pos.external_caption, font, true);
            // Nodes of a std::map do not move when others are added, so the pointers put into
            // items_list_ stay valid. The offset set here is provisional; FinishColumn replaces it
            // for the first entry of a row.
            caption = &captions_[c->GetID()];
            *caption =
                ExternalCaption{s.cx, s.cy, -(static_cast<int>(s.cx) + 3), pos.external_caption};
        }
        SIZE size = c->GetSize(dc, XTPBarPosition::ribbon_group);
        items_list_.push_back(PositionedItem{&pos, c, std::min<int>(size.cx, kMaxRecordSize),
                                             std::min<int>(size.cy, kMaxRecordSize), caption});
    }
    // A new size pass starts expanded, and OnReduceSize has to collapse the group again if needed.
    reduced_ = false;
}

int NorvRibbonGroupInfoPositioning::OnCalcDynamicSize(HDC dc) {
    if (reduced_) return CXTPRibbonGroup::OnCalcDynamicSize(dc);
    cells_.clear();
    bounds_ = RECT{};
    std::vector<PositionedItem> sorted = items_list_;
    // Builder compares an item only with its predecessor, so the items of a column and row must be
    // adjacent. std::sort is not stable: items equal in all three texts come in no defined order.
    std::sort(sorted.begin(), sorted.end(), [](const PositionedItem& a, const PositionedItem& b) {
        if (int c = unicore::text_compare(a.pos->column_id, b.pos->column_id)) return c < 0;
        if (int c = unicore::text_compare(a.pos->row_id, b.pos->row_id)) return c < 0;
        return unicore::text_compare(a.pos->order_in_row, b.pos->order_in_row) < 0;
    });
    Builder builder(GetContentHeight());
    for (const PositionedItem& item : sorted) builder.Place(item);
    builder.Finish();
    for (const auto& cell : builder.Cells()) {
        cells_.push_back(*cell);
        RECT u;
        UnionRect(&u, &bounds_, &cell->rect);
        bounds_ = u;
    }
    return bounds_.right + 2;
}

bool NorvRibbonGroupInfoPositioning::OnReduceSize(int level) {
    if (level != 3 || reduced_) return false;
    reduced_ = true;
    CXTPRibbonGroup::OnReduceSize(3);
    return true;
}

void NorvRibbonGroupInfoPositioning::OnAdjustBorders(HDC dc, const RECT& rect) {
    if (reduced_) {
        CXTPRibbonGroup::OnAdjustBorders(dc, rect);
        return;
    }
    rect_ = rect;
    // Everything starts as not laid out, so a control that gets no cell stays unmarked and is told
    // in the last loop that it is not shown.
    popup_->SetLaidOut(false);
    for (int i = 0; i < GetCount(); ++i) GetAt(i)->SetLaidOut(false);
    const int H = GetContentHeight();
    for (const LayoutCell& cell : cells_) {
        // Cells carry ids instead of pointers, so a control removed since the size calculation is
        // simply skipped.
        CXTPControl* c = GetControls()->FindControl(cell.id);
        if (!c) continue;
        RECT r = cell.rect;
        OffsetRect(&r, rect.left + 2, rect.top + 2);
        c->SetLaidOut(true);
        c->SetRect(r);
        c->SetRowRect(RECT{r.left, rect.top, r.left + cell.width, rect.top + H});
    }
    for (int i = 0; i < GetCount(); ++i)
        if (!GetAt(i)->IsLaidOut()) GetAt(i)->OnBarShown(false);
}

void NorvRibbonGroupInfoPositioning::Draw(HDC dc, const RECT& clip) {
    if (reduced_) {
        CXTPRibbonGroup::Draw(dc, clip);
        return;
    }
    CXTPPaintManager* pm = GetParentBar() ? GetParentBar()->GetPaintManager() : nullptr;
    auto* theme = dynamic_cast<CXTPRibbonTheme*>(pm);
    if (theme) theme->DrawGroupFrame(dc, rect_, caption_, highlighted_);
    // Place marks the first control as beginning a group too, but a separator there would stand at
    // the group's edge.
    const int first_id = cells_.empty() ? -1 : cells_.front().id;
    const int H = GetContentHeight();
    for (int i = 0; i < GetCount(); ++i) {
        CXTPControl* c = GetAt(i);
        if (!c->IsVisible() || !c->IsLaidOut()) continue;
        RECT r = c->GetRect();
        const ExternalCaption* caption = GetExternalCaption(c->GetID());
        bool has_caption = caption && !caption->text.empty();
        if (c->GetBeginGroup() && c->GetID() != first_id && pm) {
            int left = r.left + (has_caption ? caption->offset : 0);
            pm->DrawCommandBarSeparator(
                dc, RECT{left - 4, rect_.top + 2, left - 2, rect_.top + 2 + H}, true);
        }
        RECT x;
        // Only the control is tested against clip; its caption lies to the left of r and is drawn
        // in either case.
        if (IntersectRect(&x, &r, &clip)) c->Draw(dc, XTPBarPosition::ribbon_group);
        if (has_caption) {
            COLORREF colour = theme
                                  ? theme->GetRibbonControlTextColor()
                                  : (pm ? pm->GetXtremeColor(XPCOLOR_TOOLBAR_TEXT) : RGB(0, 0, 0));
            xtp_draw::text(dc, caption->text,
                           RECT{r.left + caption->offset, r.top, r.left, r.bottom},
                           DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, caption_font(pm), colour);
        }
    }
    if (GetShowOptionButton() && theme)
        theme->DrawGroupOptionButton(dc, GetOptionButtonRect(), xtpStateEnabled);
}
