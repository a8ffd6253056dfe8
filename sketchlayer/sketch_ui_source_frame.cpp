/*
 * Models the update page without a window. Load copies a proxy's group values into the shown
 * fields, typing, field exits and up-down moves change them, and Save writes them back. Each time
 * field has two forms, its text and its up-down position, and SetPosition brings both in step.
 * Typing changes the text alone, so a typed value counts for Save once TimeFieldExit has moved it
 * into the position.
 */
#include "sketchlayer/sketch_ui_source_frame.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "util/utf8.h"

namespace sketch {

std::uint32_t PeriodToMs(std::uint32_t hours, std::uint32_t minutes, std::uint32_t seconds) {
    return (hours * 3600u + minutes * 60u + seconds) * 1000u;
}

UpdPeriod MsToPeriod(std::uint32_t ms) {
    std::uint32_t total = ms / 1000, rest = ms % 1000;
    // Halves go to the even second: 1500 ms becomes 2 s, and 2500 ms stays 2 s.
    if (rest > 500 || (rest == 500 && total % 2 == 1)) ++total;
    UpdPeriod p;
    p.hours = total / 3600;
    p.minutes = (total - p.hours * 3600) / 60;
    p.seconds = total - p.hours * 3600 - p.minutes * 60;
    return p;
}

namespace {

// The integer of a text: an optional sign and decimal digits, nothing else.
// Values beyond the 32-bit range saturate (they are clamped anyway).
bool parse_int(const std::u16string& text, long long& out) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    if (i == text.size()) return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') return false;
        // Capping at each digit keeps v * 10 far inside long long, however long the text is; the
        // loop still runs on to reject a later non-digit.
        v = std::min<long long>(v * 10 + (text[i] - u'0'), std::numeric_limits<int>::max() + 1LL);
    }
    out = negative ? -v : v;
    return true;
}

std::u16string decimal(long long v) {
    std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

// The caller must have checked the field, which indexes kTimeMax here. For minutes "75" gives 59,
// while "" and "-" give 0.
int field_value(const std::u16string& text, int field) {
    long long v = 0;
    if (!parse_int(text, v) || v < 0) return 0;
    return static_cast<int>(std::min<long long>(v, kTimeMax[field]));
}

bool valid_field(int field) {
    return field >= 0 && field < 3;
}

}  // namespace

std::u16string CorrectTimeText(const std::u16string& text, int field) {
    if (text.empty() || !valid_field(field)) return text;
    long long v = 0;
    if (!parse_int(text, v) || v < 0) return u"0";
    if (v > kTimeMax[field]) return decimal(kTimeMax[field]);
    // An accepted text keeps its spelling, so "007" stays while the user types and becomes "7" on
    // leaving the field.
    return text;
}

void SketchSourceFrame::Load(const TUIProxy& proxy) {
    source = unicore::from_utf8(proxy.source);
    move_to_objects = proxy.move_to_objects;
    SetUpdateType(proxy.update_type == 0 || proxy.update_type == 1 ? proxy.update_type : -1);
    // Clamped before the cast, or a negative or very long period would wrap to an unrelated time.
    std::int64_t ms = std::clamp<std::int64_t>(proxy.period_ms, 0, std::numeric_limits<std::uint32_t>::max());
    UpdPeriod p = MsToPeriod(static_cast<std::uint32_t>(ms));
    // An hour count above the up-down's range shows as its maximum.
    SetPosition(0, static_cast<int>(std::min<std::uint32_t>(p.hours, 23)));
    SetPosition(1, static_cast<int>(p.minutes));
    SetPosition(2, static_cast<int>(p.seconds));
    // The snapshot has to follow the three SetPosition calls, as it pairs the raw period with the
    // positions it produced. A period of 90000000 ms (25 h) shows as 23:00:00.
    loaded_period_ = proxy.period_ms;
    std::copy(std::begin(position), std::end(position), std::begin(loaded_position_));
    loaded_ = true;
}

void SketchSourceFrame::Save(TUIProxy& proxy) const {
    proxy.source = unicore::to_utf8(source);
    proxy.move_to_objects = move_to_objects;
    proxy.update_type = update_type;
    // Compared by value, so a field changed and set back also keeps the loaded period. With 25 h
    // loaded and the minutes moved to 5, the result is 23:05:00, or 83100000 ms.
    if (loaded_ && std::equal(std::begin(position), std::end(position), std::begin(loaded_position_)))
        proxy.period_ms = loaded_period_;
    else
        proxy.period_ms = PeriodToMs(static_cast<std::uint32_t>(position[0]), static_cast<std::uint32_t>(position[1]),
                                     static_cast<std::uint32_t>(position[2]));
}

void SketchSourceFrame::SetUpdateType(int item) {
    update_type = item;
    if (item == 0) time_enabled_ = true;
    else if (item == 1) time_enabled_ = false;
    // No selection changes nothing.
}

void SketchSourceFrame::TimeTextChanged(int field, const std::u16string& text) {
    if (!valid_field(field)) return;
    time_text[field] = CorrectTimeText(text, field);
}

void SketchSourceFrame::TimeFieldExit(int field) {
    if (!valid_field(field)) return;
    SetPosition(field, field_value(time_text[field], field));
}

void SketchSourceFrame::SetPosition(int field, int value) {
    if (!valid_field(field)) return;
    position[field] = std::clamp(value, 0, kTimeMax[field]);
    time_text[field] = decimal(position[field]);
}

SourceControl SketchSourceFrame::NextFocus(SourceControl from) const {
    switch (from) {
        case SourceControl::File: return SourceControl::Browse;
        case SourceControl::Browse: return SourceControl::Move;
        case SourceControl::Move: return SourceControl::Type;
        case SourceControl::Type: return time_enabled_ ? SourceControl::Hours : SourceControl::File;
        case SourceControl::Hours: return SourceControl::Minutes;
        case SourceControl::Minutes: return SourceControl::Seconds;
        case SourceControl::Seconds: break;
    }
    return SourceControl::File;
}

}  // namespace sketch
