// Position records of controls in info-positioning ribbon groups.
//
// A record places a control by column, row inside the column and order in
// the row, with an optional fixed width, a height in thirds of the group
// height, a maximum width for stretching, a full-height flag and a caption
// drawn to the left of the control.  It comes from a `control_pos` XML text
// (a command's placement code), from a plain placement code (group part as
// the column, item part as the row), or from code.
//
//   <control_pos default="false">
//     <size min_width="80" max_width="200" height_in_rows="1"/>
//     <position column_id="10" row_id="20" order_in_row="30"
//               take_full_height="false" draw_external_caption="true"/>
//     <links><link type="left_of"/></links>
//   </control_pos>
//
// A boolean attribute is true only when its value is exactly "true".
// Numbers are unsigned decimals that fit 32 bits.  Unknown elements and
// attributes are ignored.  Texts longer than kMaxControlPosText (UTF-8
// bytes) are refused as bad syntax, so that a hostile text cannot nest the
// parser without bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ControlsPositionsUtils {

constexpr size_t kMaxControlPosText = 4096;

// Kinds of the links of a record (the layout does not use them).
enum LinkKind : int32_t { left_of = 0, right_of = 1, down_of = 2, top_of = 3 };

struct panel_pos {
    std::vector<int32_t> links;
    // The control keeps the size it measures: min_width and height_in_rows
    // are ignored and it never stretches (the attribute `default`).
    bool is_default = false;
    uint32_t min_width = 0;       // a fixed width when not 0
    uint32_t max_width = 0;       // the bound of stretching; 0: none
    uint32_t height_in_rows = 0;  // 1..3: thirds of the group height
    bool take_full_height = false;
    std::u16string column_id;
    std::u16string row_id;
    std::u16string order_in_row;
    bool draw_external_caption = false;
    std::u16string external_caption;

    panel_pos() = default;
    // With an external caption (draw_external_caption set).
    panel_pos(std::u16string column, std::u16string row, std::u16string order,
              std::u16string caption, bool is_default, bool take_full_height);
    // Without one.
    panel_pos(std::u16string column, std::u16string row, std::u16string order, bool is_default,
              bool take_full_height);

    // Fills the record from a control_pos text; throws unicore::exception
    // "Ошибка при разборе XML позиции контрола: " + the reason.
    void Parse(const std::u16string& xml);
    // column_id + ":" + row_id + ":" + order_in_row.
    std::u16string SortCode() const;
    // The column is the code's group part, the row its item part (the text
    // after the first colon, or the whole code when it has none).
    static panel_pos FromPlacementCode(const std::u16string& code);
};

// True when the code, as UTF-8, parses as XML: a control_pos text rather
// than a plain placement code.
bool IsControlPosXml(const std::u16string& code);

}  // namespace ControlsPositionsUtils
