/*
 * Checks the parser of the tab-separated string table, the table built into the program, and the
 * lookup by id, which gives an empty string for an unknown one.
 */
#include "util/resource_string.h"

#include <gtest/gtest.h>

using namespace unicore;

namespace {

TEST(StringTable, BuiltInTableIsWellFormed) {
    std::vector<std::size_t> bad;
    auto entries = parse_string_table(builtin_string_table(), &bad);
    EXPECT_TRUE(bad.empty()) << "first bad line: " << (bad.empty() ? 0 : bad[0]);
    EXPECT_FALSE(entries.empty());
}

TEST(StringTable, LoadsByIdAndEmptyWhenAbsent) {
    EXPECT_EQ(load_resource_string(210), u"Запуск программы невозможен");
    EXPECT_EQ(load_resource_string(174), u"Веллоран");
    EXPECT_EQ(load_resource_string(169),
              u"Отсутствует библиотека просмотра справки HTML\nСправка программы и рекламные "
              u"статьи будут недоступны");
    EXPECT_EQ(load_resource_string(0), u"");
    EXPECT_EQ(load_resource_string(4000000000u), u"");
}

TEST(StringTable, Parsing) {
    std::vector<std::size_t> bad;
    auto entries = parse_string_table(
        "# comment\n"
        "\n"
        "1\tone\\ttab\\\\slash\\nline\r\n"
        "2\t\n"
        "x\tnot a number\n"
        "3 no tab\n"
        "1\trepeated id\n"
        "4\tbad \\q escape\n"
        "5\tends in \\\n"
        "4294967295\tlargest\n"
        "4294967296\ttoo large\n"
        "6\t\xC0\xAF overlong\n"
        "\tno id",
        &bad);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].id, 1u);
    EXPECT_EQ(entries[0].text, u"one\ttab\\slash\nline");
    EXPECT_EQ(entries[1].id, 2u);
    EXPECT_EQ(entries[1].text, u"");
    EXPECT_EQ(entries[2].id, 4294967295u);
    EXPECT_EQ(bad, (std::vector<std::size_t>{5, 6, 7, 8, 9, 11, 12, 13}));
}

}  // namespace
