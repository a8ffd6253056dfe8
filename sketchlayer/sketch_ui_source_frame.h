// The update page of a group's properties ("Обновление") as a model: the
// source, "Переход к объектам при обновлении", the update type
// ("Периодически" / "Однократно") and the period in hours, minutes and
// seconds with their up-downs, the fields' corrections as the user types and
// leaves them, which controls are enabled, and where Tab or Enter moves the
// focus.  Nothing reaches the editable copy before Save.
#pragma once

#include <cstdint>
#include <string>

#include "sketchlayer/sketch_ui_proxy.h"

namespace sketch {

struct UpdPeriod {
    std::uint32_t hours = 0, minutes = 0, seconds = 0;
    bool operator==(const UpdPeriod&) const = default;
};

// (hours x 3600 + minutes x 60 + seconds) x 1000 in unsigned 32 bits.
std::uint32_t PeriodToMs(std::uint32_t hours, std::uint32_t minutes, std::uint32_t seconds);
// Whole seconds (halves to the even neighbour) split into hours (unbounded),
// minutes and seconds.
UpdPeriod MsToPeriod(std::uint32_t ms);

// The time fields: 0 hours (at most 23), 1 minutes, 2 seconds (at most 59).
inline constexpr int kTimeMax[3] = {23, 59, 59};

// What a time field shows after the user changed its text: an empty text
// stays; a text that is not an integer, or a negative one, becomes "0"; one
// above the field's maximum becomes the maximum.
std::u16string CorrectTimeText(const std::u16string& text, int field);

enum class SourceControl : std::uint8_t { File, Browse, Move, Type, Hours, Minutes, Seconds };

class SketchSourceFrame {
public:
    // The values shown.
    std::u16string source;
    bool move_to_objects = true;
    int update_type = 0;  // the list's item: 0 periodically, 1 once; -1 none
    std::u16string time_text[3] = {u"0", u"0", u"0"};
    int position[3] = {0, 0, 0};  // the up-downs

    // Shows the copy's group values.
    void Load(const TUIProxy& proxy);
    // Writes them into the copy.  The period comes from the up-downs; while
    // they show what Load put there, the loaded period is kept as it was (a
    // period of a day or more, or of a fraction of a second, survives an
    // edit of the other values).
    void Save(TUIProxy& proxy) const;

    // The user picked an item of the list.
    void SetUpdateType(int item);
    // "Каждые:", the fields and their up-downs are enabled for periodic
    // updates only.
    bool TimeEnabled() const { return time_enabled_; }

    // The user changed a field's text; it is corrected at once.
    void TimeTextChanged(int field, const std::u16string& text);
    // The user left a field: its value goes to the up-down and back into
    // the field as a number (an empty field reads "0").
    void TimeFieldExit(int field);
    // The up-down moved to a position (clamped to its range).
    void SetPosition(int field, int value);

    // Where Tab or Enter moves the focus from a control.
    SourceControl NextFocus(SourceControl from) const;

private:
    bool time_enabled_ = true;
    std::int64_t loaded_period_ = 0;
    int loaded_position_[3] = {0, 0, 0};
    bool loaded_ = false;
};

}  // namespace sketch
