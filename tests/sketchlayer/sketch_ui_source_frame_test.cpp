// The update page of a group: the period split and joined, the time fields'
// corrections while typing and on leaving, the update type greying the time
// controls and steering Tab, and values that survive a load and a save.
#include <gtest/gtest.h>

#include "sketchlayer/sketch_ui_source_frame.h"

using namespace sketch;

namespace {

TEST(SketchSourceFrame, periods_split_with_ties_to_even_and_join) {
    struct Case {
        std::uint32_t ms;
        UpdPeriod p;
    };
    const Case cases[] = {
        {0, {0, 0, 0}},
        {1500, {0, 0, 2}},
        {2500, {0, 0, 2}},
        {2501, {0, 0, 3}},
        {3599500, {1, 0, 0}},
        {(25 * 3600 + 61) * 1000, {25, 1, 1}},
        {(23 * 3600 + 59 * 60 + 59) * 1000, {23, 59, 59}},
        {4294967295u, {1193, 2, 47}},
    };
    for (const Case& c : cases) EXPECT_EQ(MsToPeriod(c.ms), c.p) << c.ms;
    EXPECT_EQ(PeriodToMs(23, 59, 59), 86399000u);
    EXPECT_EQ(PeriodToMs(0, 0, 0), 0u);
}

TEST(SketchSourceFrame, time_texts_are_corrected_as_typed_and_on_leaving) {
    struct Case {
        int field;
        std::u16string typed, shown;
    };
    const Case cases[] = {
        {1, u"-5", u"0"},  {2, u"75", u"59"}, {0, u"24", u"23"}, {0, u"23", u"23"}, {1, u"abc", u"0"},
        {1, u"", u""},     {2, u"7x", u"0"},  {0, u"99999999999999999999", u"23"},  {2, u"-", u"0"},
    };
    for (const Case& c : cases) EXPECT_EQ(CorrectTimeText(c.typed, c.field), c.shown) << c.field;

    SketchSourceFrame f;
    f.TimeTextChanged(0, u"");
    EXPECT_EQ(f.time_text[0], u"");
    f.TimeFieldExit(0);  // the cleared hours read "0"
    EXPECT_EQ(f.time_text[0], u"0");
    EXPECT_EQ(f.position[0], 0);
    f.TimeTextChanged(1, u"42");
    f.TimeFieldExit(1);
    EXPECT_EQ(f.position[1], 42);
    f.TimeTextChanged(2, u"75");
    EXPECT_EQ(f.time_text[2], u"59");
    f.TimeFieldExit(2);
    EXPECT_EQ(f.position[2], 59);
    f.TimeTextChanged(7, u"1");  // no such field
}

TEST(SketchSourceFrame, once_greys_the_time_and_tab_returns_to_the_source) {
    SketchSourceFrame f;
    EXPECT_TRUE(f.TimeEnabled());
    EXPECT_EQ(f.NextFocus(SourceControl::Type), SourceControl::Hours);
    f.SetUpdateType(1);
    EXPECT_FALSE(f.TimeEnabled());
    EXPECT_EQ(f.NextFocus(SourceControl::Type), SourceControl::File);
    f.SetUpdateType(-1);  // no selection changes nothing
    EXPECT_FALSE(f.TimeEnabled());
    const std::pair<SourceControl, SourceControl> order[] = {
        {SourceControl::File, SourceControl::Browse},     {SourceControl::Browse, SourceControl::Move},
        {SourceControl::Move, SourceControl::Type},       {SourceControl::Hours, SourceControl::Minutes},
        {SourceControl::Minutes, SourceControl::Seconds}, {SourceControl::Seconds, SourceControl::File},
    };
    for (const auto& o : order) EXPECT_EQ(f.NextFocus(o.first), o.second);
}

TEST(SketchSourceFrame, loads_and_saves_the_group_values) {
    TUIProxy p;
    p.kind = UIKind::Group;
    p.source = "https://example.org/слои.kmz";
    p.move_to_objects = false;
    p.update_type = 1;
    p.period_ms = (2 * 3600 + 3 * 60 + 4) * 1000;
    SketchSourceFrame f;
    f.Load(p);
    EXPECT_EQ(f.source, u"https://example.org/слои.kmz");
    EXPECT_FALSE(f.move_to_objects);
    EXPECT_EQ(f.update_type, 1);
    EXPECT_FALSE(f.TimeEnabled());  // a group updated once shows its period greyed
    EXPECT_EQ(f.time_text[0], u"2");
    EXPECT_EQ(f.time_text[1], u"3");
    EXPECT_EQ(f.time_text[2], u"4");
    // Nothing reaches the copy before Save.
    f.source = u"/home/user/layers.kml";
    f.SetUpdateType(0);
    f.SetPosition(2, 5);
    EXPECT_EQ(p.source, "https://example.org/слои.kmz");
    f.Save(p);
    EXPECT_EQ(p.source, "/home/user/layers.kml");
    EXPECT_EQ(p.update_type, 0);
    EXPECT_EQ(p.period_ms, (2 * 3600 + 3 * 60 + 5) * 1000);
}

TEST(SketchSourceFrame, periods_beyond_the_up_downs_survive_an_untouched_save) {
    // 25 h 1 min 1 s shows 23 hours (the up-down's top) but is saved as it
    // was while the time is not touched; 1.5 s likewise.
    for (std::int64_t ms : {std::int64_t(25 * 3600 + 61) * 1000, std::int64_t(1500), std::int64_t(0)}) {
        TUIProxy p;
        p.period_ms = ms;
        p.update_type = 0;
        SketchSourceFrame f;
        f.Load(p);
        f.move_to_objects = !f.move_to_objects;
        f.Save(p);
        EXPECT_EQ(p.period_ms, ms);
    }
    // Touched, the period is what the up-downs show.
    TUIProxy p;
    p.period_ms = std::int64_t(25 * 3600 + 61) * 1000;
    SketchSourceFrame f;
    f.Load(p);
    EXPECT_EQ(f.position[0], 23);
    f.SetPosition(1, 2);
    f.Save(p);
    EXPECT_EQ(p.period_ms, (23 * 3600 + 2 * 60 + 1) * 1000);
    // A damaged period in the copy (negative) shows as zero.
    p.period_ms = -5;
    f.Load(p);
    EXPECT_EQ(f.position[0], 0);
    EXPECT_EQ(f.position[2], 0);
}

}  // namespace
