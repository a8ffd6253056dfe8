// The command-line object, its tokenizer, and the switches of a start.
#include <gtest/gtest.h>

#include "platform/com/bstr_t.h"
#include "shell/app/command_line.h"
#include "shell/app/norv_app.h"
#include "shell/city/object_factory.h"
#include "util/utf8.h"

namespace {

using NorvUtil::tokenize_command_line;
using tokens = std::vector<std::u16string>;

TEST(Tokenizer, SpacesQuotesAndNothingElse) {
    struct row {
        std::u16string text;
        tokens expected;
    };
    // Outside quotes each space ends a token, so n such spaces give n + 1 tokens: one space alone
    // gives two empty ones, and "one  two" gives three. The empty text is the exception, with no
    // token at all. Quotes are dropped and only keep the spaces between them from splitting, and a
    // quote left open runs to the end of the text.
    const row rows[] = {
        {u"", {}},
        {u"kazan", {u"kazan"}},
        {u"\"C:/Program Files/city.vldat\" !search:bank",
         {u"C:/Program Files/city.vldat", u"!search:bank"}},
        {u"one  two", {u"one", u"", u"two"}},  // spaces are not merged
        {u" ", {u"", u""}},
        {u" lead", {u"", u"lead"}},
        {u"trail ", {u"trail", u""}},
        {u"a\"b c\"d", {u"ab cd"}},  // quotes anywhere in a token
        {u"\"never closed here", {u"never closed here"}},
        {u"\"\"", {u""}},
        {u"tab\there back\\slash", {u"tab\there", u"back\\slash"}},  // no escapes, no tab split
        {u"\"a\" \"b\"", {u"a", u"b"}},
        {u"кириллица \"с пробелом\"", {u"кириллица", u"с пробелом"}},
    };
    for (const row& r : rows)
        EXPECT_EQ(tokenize_command_line(r.text), r.expected) << unicore::to_utf8(r.text);
}

TEST(CommandLine, ArgumentsByPosition) {
    _bstr_t text(u"first \"second arg\"");
    NorvUtil::ICommandLinePrivPtr line = NorvUtil::ParseCommandLine(text.raw());
    int32_t count = -1;
    ASSERT_EQ(line->get_ArgumentCount(&count), S_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(line->get_ArgumentCount(nullptr), E_POINTER);
    _variant_t v;
    ASSERT_EQ(line->get_ArgumentValue(1, &v), S_OK);
    ASSERT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(bstr_view(v.bstrVal), u"second arg");
    // With two arguments the valid positions are 0 and 1, so these are the nearest ones outside on
    // either side.
    for (int32_t bad : {-1, 2}) {
        VARIANT out;
        // The variant starts as a number so that VT_EMPTY afterwards proves the failing call reset
        // it, rather than left it as it was.
        out.vt = VT_I4;
        out.lVal = 5;
        EXPECT_EQ(line->get_ArgumentValue(bad, &out), E_INVALIDARG);
        EXPECT_EQ(out.vt, VT_EMPTY);
    }
    EXPECT_EQ(line->get_ArgumentValue(0, nullptr), E_POINTER);
    EXPECT_EQ(NorvUtil::argument_text(line, 0), u"first");

    // Appended values keep their type; a copy is a copy.
    line->PushBack(_variant_t(int32_t(42)));
    // The line holds three arguments here. PopFront on the copy leaves it two while the line still
    // counts three, and the appended 42 moves from position 2 to position 1 of the copy, still a
    // VT_I4; argument_text turns it into text only when asked.
    NorvUtil::ICommandLinePrivPtr copy = NorvUtil::CopyCommandLine(line);
    copy->PopFront();
    line->get_ArgumentCount(&count);
    EXPECT_EQ(count, 3);
    copy->get_ArgumentCount(&count);
    EXPECT_EQ(count, 2);
    _variant_t last;
    copy->get_ArgumentValue(1, &last);
    EXPECT_EQ(last.vt, VT_I4);
    EXPECT_EQ(NorvUtil::argument_text(copy, 1), u"42");
    EXPECT_FALSE(NorvUtil::CopyCommandLine(nullptr));
}

TEST(CommandLine, EmptyLineDoesNotFail) {
    // A null text gives a line without arguments, not a null pointer. PopFront on it does nothing
    // harmful, and Front overwrites the 7 with an empty value.
    NorvUtil::ICommandLinePrivPtr line = NorvUtil::ParseCommandLine(nullptr);
    int32_t count = -1;
    line->get_ArgumentCount(&count);
    EXPECT_EQ(count, 0);
    line->PopFront();
    _variant_t front(int32_t(7));
    line->Front(&front);
    EXPECT_EQ(front.vt, VT_EMPTY);
    EXPECT_EQ(NorvUtil::NorvCommandLine::Create(nullptr), E_POINTER);
}

TEST(Switches, RoadsAndFirstArgumentSwitches) {
    using road = NorvShell::NorvApp::road;
    struct row {
        tokens args;
        road expected;
    };
    // Switches match in any case and with either "/" or "-" before them. The last row fixes the
    // precedence: a server switch wins although a registration switch stands first.
    const row rows[] = {
        {{}, road::client},
        {{u"city.vldat"}, road::client},
        {{u"-Embedding"}, road::server},
        {{u"/AUTOMATION"}, road::server},
        {{u"/regserver"}, road::register_server},
        {{u"-Register"}, road::register_server},
        {{u"/Unregserver"}, road::unregister_server},
        {{u"-unregister"}, road::unregister_server},
        {{u"Embedding"}, road::client},  // a switch needs its leading character
        {{u"-Regserver", u"/Embedding"}, road::server},
    };
    for (const row& r : rows) EXPECT_EQ(NorvShell::NorvApp::RoadOf(r.args), r.expected);

    for (const char16_t* yes : {u"/NoMTA", u"-nomta", u"/SEPARATE", u"-Separate"})
        EXPECT_TRUE(NorvShell::is_separate_switch(yes)) << unicore::to_utf8(yes);
    // The whole word must match after the leading character: an added letter, a bare "/" or a
    // backslash in its place is not enough.
    for (const char16_t* no : {u"NoMTA", u"Separate", u"/NoMTAx", u"/", u"", u"\\Separate"})
        EXPECT_FALSE(NorvShell::is_separate_switch(no)) << unicore::to_utf8(no);
    for (const char16_t* yes : {u"/NoSkin", u"-NOTHEME", u"/notheme"})
        EXPECT_TRUE(NorvShell::is_skin_switch(yes));
    EXPECT_FALSE(NorvShell::is_skin_switch(u"NoSkin"));
}

}  // namespace

namespace {

// The views' object factories split command lines as the program does,
// once the program is there.
TEST(CommandLine, TheObjectFactoryParsesAsTheProgram) {
    NorvShell::NorvApp::Instance();
    NorvCore::INorvObjectFactoryPtr factory = NorvShell::CreateObjectFactory(nullptr);
    ASSERT_TRUE(factory);
    _bstr_t text(u"kazan \"с пробелом\" !search:bank");
    NorvCore::ICommandLine* made = nullptr;
    ASSERT_EQ(factory->ParseCommandLine(text.raw(), &made), S_OK);
    // The false takes over the reference that came with the out parameter; adding another would
    // leak the line.
    NorvCore::ICommandLinePtr line(made, false);
    int32_t count = 0;
    ASSERT_EQ(line->get_ArgumentCount(&count), S_OK);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(NorvUtil::argument_text(line, 1), u"с пробелом");
    // Unlike NorvUtil::ParseCommandLine, the factory refuses a null text. The variable still holds
    // the earlier pointer, so the null check after this shows that failure clears it; the line
    // keeps its own reference.
    EXPECT_EQ(factory->ParseCommandLine(nullptr, &made), E_INVALIDARG);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(factory->ParseCommandLine(text.raw(), nullptr), E_POINTER);
}

}  // namespace
