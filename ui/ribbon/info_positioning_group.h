// NorvRibbonGroupInfoPositioning: a ribbon group that places every control
// by its position record (control_pos.h) instead of letting the toolkit lay
// them out from left to right: columns of rows, captions drawn to the left
// of their controls and aligned in a caption column, rows stretched to the
// width of their column.  The search groups and the plug-ins' extended
// groups are of this kind.
//
// Layout, in pixels, with H the content height of a group (the group height
// less its caption less 9):
//   - a control keeps its measured size unless its record says otherwise:
//     min_width fixes its width, height_in_rows 1..3 makes it H x rows / 3
//     high (both ignored with `default`);
//   - items are sorted by column, row and order in row (case ignored);
//   - a control that is a large button, 3 rows high, marked take_full_height
//     or taller than two thirds of H stands in a column of its own, centred;
//   - a new column id starts a column 9 pixels after the previous one (with
//     a separator); a row that does not fit below the previous rows starts a
//     column 3 pixels after it; the first column starts at x = 5;
//   - captions of a column's rows share one caption column as wide as the
//     widest of them plus 3; rows stretch to the column's width, the extra
//     shared among their growable entries (those without `default` and below
//     their max_width).
// A group too wide for the ribbon collapses at once into its drop-down
// button (it refuses the levels before that).
#pragma once

#include <map>
#include <vector>

#include "ui/ribbon/control_pos.h"
#include "ui/ribbon/norv_ribbon_group.h"

class NorvRibbonGroupInfoPositioning : public NorvRibbonGroup {
public:
    using panel_pos = ControlsPositionsUtils::panel_pos;

    // A caption drawn left of its control: offset is its left edge from the
    // control's left edge (negative).
    struct ExternalCaption {
        int width = 0, height = 0, offset = 0;
        std::u16string text;
    };
    struct PositionedItem {
        const panel_pos* pos = nullptr;
        CXTPControl* control = nullptr;
        int width = 0, height = 0;
        ExternalCaption* caption = nullptr;
    };
    struct LayoutCell {
        RECT rect{};  // group coordinates
        int width = 0, height = 0;
        int id = 0;
    };

    NorvRibbonGroupInfoPositioning();
    ~NorvRibbonGroupInfoPositioning() override;

    static std::unique_ptr<NorvRibbonGroupInfoPositioning> Create(
        NorvRibbonContext* context, NorvRibbonTab* tab, const std::u16string& caption,
        const std::u16string& tag, const std::u16string& placement_code, uint16_t id);

    // Throws "Pos info для данного контрола уже зарегистрирован" when the id
    // has a record.
    void RegisterPosInfo(int id, const panel_pos& pos);
    // Throws "Не найдено pos info для данного контрола" when it has none.
    virtual const panel_pos& GetPosInfo(int id) const;
    bool HasPosInfo(int id) const { return positions_.count(id) != 0; }

    // The record comes from the command's control_pos text (or its plain
    // placement code) with the command's caption as external caption.
    void InsertControl(std::unique_ptr<CXTPControl> control, uint16_t id, int index,
                       const std::u16string& code) override;
    // Forgets the control's record, then removes it.
    void RemoveControl(CXTPControl* control) override;
    using NorvRibbonGroup::RemoveControl;

    std::unique_ptr<CXTPRibbonGroup> CreateCopy() const override;
    void Copy(const CXTPRibbonGroup* src) override;
    void OnBeforeCalcSize(HDC dc) override;
    int OnCalcDynamicSize(HDC dc) override;
    bool OnReduceSize(int level) override;
    void OnAdjustBorders(HDC dc, const RECT& rect) override;
    void Draw(HDC dc, const RECT& clip) override;

    // The result of the last size calculation.
    const std::vector<LayoutCell>& GetCells() const { return cells_; }
    const RECT& GetCellBounds() const { return bounds_; }
    const ExternalCaption* GetExternalCaption(int id) const;

protected:
    // Refreshes its own controls only (not the availability of commands).
    void UpdateNow() override;

private:
    struct RowEntry;
    struct Column;
    class Builder;

    std::map<int, panel_pos> positions_;
    std::vector<PositionedItem> items_list_;
    std::map<int, ExternalCaption> captions_;
    std::vector<LayoutCell> cells_;
    RECT bounds_{};
    bool reduced_ = false;
};
