// The demo city's description: its text format, what a faulty description
// is told, and the street names it makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "tools/citywriter/demo_city.h"
#include "tools/citywriter/demo_description.h"
#include "tools/citywriter/description_reader.h"
#include "tools/citywriter/map_tables_writer.h"
#include "tools/citywriter/town_plan.h"

using namespace citywriter;

namespace {

// Runs both stages, the parser and the step that builds the description, so a case may fail in
// either one. Only runtime_error is turned into text; an exception outside that family escapes and
// fails the test.
std::string message_of(const std::string& text) {
    try {
        demo_description_of(parse_description(text, "test.txt"));
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(accepted)";
}

TEST(Description, SectionsValuesAndContinuations) {
    // The indented line joins the value before it with a single space, giving "one two". The
    // second [a] is not merged with the first: three sections remain, in file order.
    description_file f = parse_description(
        "# a comment\n[a]\nkey = one\n  two\n[b]\nx = 1\n[a]\nkey = three; four\n", "t");
    ASSERT_EQ(f.sections.size(), 3u);
    EXPECT_EQ(f.sections[0].text("key"), "one two");
    EXPECT_EQ(f.named("a").size(), 2u);
    EXPECT_EQ(f.sections[2].wlist("key"), (std::vector<std::u16string>{u"three", u"four"}));
    EXPECT_EQ(f.only("b").number("x"), 1);
    // The name a is used by two sections, and only() accepts a name used exactly once.
    EXPECT_THROW(f.only("a"), std::runtime_error);
}

// Every fault names the file and the line it is on.
TEST(Description, FaultsAreToldWithTheirLine) {
    struct {
        const char* text;
        const char* expect;
    } cases[] = {
        {"key = 1\n", "test.txt: line 1: a value before the first section"},
        {"[a]\njust words\n", "test.txt: line 2: expected key = value"},
        {"[a]\n\tcontinued\n", "line 2: a continuation without a value"},
        {"[a\n", "line 1: a section header is [name]"},
        {"[a]\nk = \xC3\x28\n", "line 2: the text is not UTF-8"},
        {"[town]\nname = X\n", "line 1, [town] area_code: missing"},
        {"[town]\nname = X\narea_code = 12a\n", "area_code: digits only"},
    };
    for (const auto& c : cases) {
        std::string m = message_of(c.text);
        EXPECT_NE(m.find(c.expect), std::string::npos) << c.text << " -> " << m;
    }
}

TEST(Description, NumbersAndPointsAreChecked) {
    // Each faulty value starts well: 12x has a letter after the number, p lacks the comma in its
    // second pair, and nan parses as a floating-point value but is not finite. The key q shows the
    // correct form of p, with two points.
    description_file f = parse_description("[s]\nn = 12x\np = 1,2 3\nq = 1,2 3,4\nw = nan\n", "t");
    const description_section& s = f.sections[0];
    EXPECT_THROW(s.number("n"), std::runtime_error);
    EXPECT_THROW(s.points("p"), std::runtime_error);
    EXPECT_EQ(s.points("q").size(), 2u);
    EXPECT_THROW(s.number("w"), std::runtime_error);
    // The second argument is the value returned for an absent key, in place of an error.
    EXPECT_EQ(s.number("missing", 5), 5);
}

TEST(StreetNames, KindWordsAgreeWithTheName) {
    // A name in the genitive follows the kind word and keeps its form. An adjective goes before it
    // and takes the gender of the kind: feminine for улица and набережная, masculine for переулок
    // and проезд, neuter for шоссе. An ordinal above 0 is put in front, so 2 gives "2-й Садовый
    // переулок".
    street_name genitive;
    genitive.genitive = u"Гагарина";
    street_name adjective;
    adjective.feminine = u"Садовая", adjective.masculine = u"Садовый",
    adjective.neuter = u"Садовое";
    struct {
        const street_name& n;
        const char16_t* kind;
        int ordinal;
        const char16_t* full;
    } cases[] = {
        {genitive, u"улица", 0, u"улица Гагарина"},
        {genitive, u"переулок", 0, u"переулок Гагарина"},
        {adjective, u"улица", 0, u"Садовая улица"},
        {adjective, u"переулок", 0, u"Садовый переулок"},
        {adjective, u"переулок", 2, u"2-й Садовый переулок"},
        {adjective, u"проезд", 1, u"1-й Садовый проезд"},
        {adjective, u"шоссе", 0, u"Садовое шоссе"},
        {adjective, u"набережная", 0, u"Садовая набережная"},
    };
    for (const auto& c : cases) EXPECT_EQ(street_full_name(c.n, c.kind, c.ordinal), c.full);
}

}  // namespace

namespace {

// Map texts are Windows-1251: its letters and typography, '?' for the rest.
TEST(AnsiBytes, TheWholeCodePage) {
    EXPECT_EQ(ansi_bytes(u"«Труд» № 5 — ёЁ"), "\xAB\xD2\xF0\xF3\xE4\xBB \xB9 5 \x97 \xB8\xA8");
    EXPECT_EQ(ansi_bytes(u"Ґ…€"), "\xA5\x85\x88");
    // One character outside the code page gives one question mark, not one for each of its UTF-8
    // bytes.
    EXPECT_EQ(ansi_bytes(u"中"), "?");
}

}  // namespace

// The demo's own description with one line changed: numbers out of the
// town's reach, counts without bound, wrapped or not-finite values are
// refused with their line and key, before the planner runs.
TEST(Description, TheDemoDescriptionRefusesWhatThePlannerCannotBound) {
    std::ifstream in(NORV_DEMO_DESCRIPTION, std::ios::binary);
    std::string demo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(demo.empty());
    // The unchanged text has to pass first; otherwise a refusal below could not be put down to the
    // replaced line.
    ASSERT_EQ(message_of(demo), "(accepted)");
    auto line_of = [&](const std::string& text) {
        std::size_t at = demo.find(text);
        return at == std::string::npos ? 0 : 1 + std::count(demo.begin(), demo.begin() + at, '\n');
    };
    // 200000 waves of six characters each make one line of about 1.2 million characters, which
    // tests the limit on the count, since every single wave is well formed.
    std::string many_waves = "edge_waves =";
    for (int i = 0; i < 200000; ++i) many_waves += " 1,1,1";
    struct {
        // The start of the line to replace. The rest of that line, up to its newline, goes too, so
        // a case need not repeat a long line in full.
        const char* line;
        std::string replacement;
        const char* key;
    } cases[] = {
        {"at = 300,12500", "at = 300,1e12", "at"},
        {"points = 900,-14000", "points = 900,-1e13", "points"},
        {"centre = 421400,6232600", "centre = 4e9,4e9", "centre"},
        {"centre = 421400,6232600", "centre = 421400,1e300", "centre"},
        {"grid_angle = 11", "grid_angle = 1e308", "grid_angle"},
        {"edge_waves = 330,2,0.6", many_waves, "edge_waves"},
        {"edge_waves = 330,2,0.6", "edge_waves = 330,nan,0.6", "edge_waves"},
        {"station = Заводская; 2070,-1900", "station = Заводская; nan,-1900", "station"},
        {"station = Заводская; 2070,-1900", "station = Заводская; inf,-1900", "station"},
        {"station = Заводская; 2070,-1900", "station = Заводская; 2070x,-1900", "station"},
        {"station = Заводская; 2070,-1900", "station = Заводская; 2070,-1e13", "station"},
        // The generated organisations: their number, chains, second rubric.
        {"generate = 120", "generate = 1001", "generate"},
        {"generate = 120", "generate = -1", "generate"},
        {"chains = 10", "chains = 121", "chains"},
        {"also = Продукты и питание; Кафе и рестораны; Кафе",
         "also = Продукты и питание; Кафе и рестораны; Чайные", "also"},
        {"also = Продукты и питание; Кафе и рестораны; Кафе", "also = Продукты и питание; Кафе",
         "also"},
        {"kinds = Магазин; Продукты;", "kinds = Магазин; " + std::string(300, 'x'), "kinds"},
        {"persons = yes", "persons = maybe", "persons"},
    };
    for (const auto& c : cases) {
        std::size_t n = line_of(c.line);
        ASSERT_NE(n, 0u) << c.line;
        std::string text = demo;
        std::size_t at = text.find(c.line);
        std::size_t end = text.find('\n', at);
        text.replace(at, end - at, c.replacement);
        std::string m = message_of(text);
        EXPECT_NE(m.find("line " + std::to_string(n) + ","), std::string::npos)
            << c.replacement.substr(0, 60) << " -> " << m;
        EXPECT_NE(m.find(std::string("] ") + c.key + ":"), std::string::npos)
            << c.replacement.substr(0, 60) << " -> " << m;
    }
}

// A description's generated organisations are the same on every run, so one
// description gives one city, byte for byte.
TEST(Description, TheDemoCityIsTheSameOnEveryRun) {
    // Both runs start from the description file and go through the whole build, so anything that
    // varied between builds, such as an unseeded random choice or an unstable order, would show as
    // differing bytes.
    bytes first = demo_city_file(build_demo_city(NORV_DEMO_DESCRIPTION)).finish();
    bytes second = demo_city_file(build_demo_city(NORV_DEMO_DESCRIPTION)).finish();
    // Two empty or stunted files would also be equal, so the size is checked before the
    // comparison.
    ASSERT_GT(first.size(), 1000000u);
    EXPECT_TRUE(first == second);
}
