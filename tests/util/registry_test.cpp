/*
 * Exercises reading, writing and listing registry values, and the settings sections built on top
 * of them. The fixture points the registry at a temporary folder through an environment variable,
 * so this has to happen before a test opens its first key. Opening a key for writing creates it,
 * while opening a missing one for reading throws. The last test also depends on the process-wide
 * random sequence, which it rewinds by reseeding.
 */
#include "util/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "platform/registry/hive_store.h"
#include "platform/shell/private_random.h"
#include "tests/support/saved_environment.h"
#include "tests/support/temp_dir.h"
#include "util/text.h"

using namespace NorvCommon;

namespace {

// Both kinds of failure are runtime errors, so tests tell a missing key from a missing value by
// the message text.
std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        setenv(platform::registry::kRegistryFolderVariable, dir_.path().c_str(), 1);
    }
    // Writes the bytes as given, so the caller chooses type, length and terminator. A failed
    // assertion leaves only this helper; the calling test goes on.
    void set_raw(const std::u16string& name, DWORD type, std::vector<BYTE> bytes) {
        RegistryWrite w(HKEY_CURRENT_USER, u"T");
        ASSERT_EQ(
            RegSetValueExW(w.handle(), name.c_str(), 0, type, bytes.data(), DWORD(bytes.size())),
            ERROR_SUCCESS);
    }
    // Constructed before SetUp runs, so it is there before the variable is changed.
    norv_test::saved_environment env_{platform::registry::kRegistryFolderVariable};
    norv_test::temp_dir dir_;
};

TEST_F(Settings, StringsAndNumbersRoundTrip) {
    {
        RegistryWrite w(HKEY_CURRENT_USER, u"T");
        EXPECT_EQ(w.write_string(u"name", u"Пермь"), ERROR_SUCCESS);
        EXPECT_EQ(w.write_string(u"empty", u""), ERROR_SUCCESS);
        // The empty name stands for the key's default value.
        EXPECT_EQ(w.write_string(u"", u"default"), ERROR_SUCCESS);
        EXPECT_EQ(w.write_dword(u"n", 0xFFFFFFFFu), ERROR_SUCCESS);
    }
    RegistryRead r(HKEY_CURRENT_USER, u"T");
    EXPECT_EQ(r.read_string(u"name"), u"Пермь");
    // Written as "empty", so names match regardless of case. A stored empty string is a value,
    // unlike an absent one, which throws.
    EXPECT_EQ(r.read_string(u"EMPTY"), u"");
    EXPECT_EQ(r.read_string(u""), u"default");
    EXPECT_EQ(r.read_dword(u"n"), 0xFFFFFFFFu);
    EXPECT_EQ(r.read_dword_or_default(u"missing", 9), 9u);
    // The default also replaces a value of the wrong type, not just a missing one.
    EXPECT_EQ(r.read_dword(u"name", 5), 5u);
}

TEST_F(Settings, AbsentOrMistypedValuesThrow) {
    set_raw(u"zero", REG_SZ, {});
    // Characters are two bytes, low byte first. This is "ab" without the two zero bytes that
    // should end it, and the next value stops halfway through a character.
    set_raw(u"unterminated", REG_SZ, {'a', 0, 'b', 0});
    set_raw(u"odd", REG_SZ, {'a', 0, 0});
    set_raw(u"long", REG_DWORD, {1, 2, 3, 4, 5});
    // Two bytes are accepted, low byte first: 7 + 1 * 256 = 263, which is 0x107. Five bytes, as in
    // "long", are refused.
    set_raw(u"short", REG_DWORD, {7, 1});
    set_raw(u"num", REG_DWORD, {1, 0, 0, 0});
    // Four bytes long like a number, so only the type can give it away. The same goes for "bin",
    // whose bytes equal those of "num".
    set_raw(u"text", REG_SZ, {'1', 0, 0, 0});
    set_raw(u"bin", REG_BINARY, {1, 0, 0, 0});
    RegistryRead r(HKEY_CURRENT_USER, u"T");
    for (const char16_t* name : {u"zero", u"unterminated", u"odd", u"num", u"bin", u"missing"})
        EXPECT_EQ(error_of([&] { r.read_string(name); }), "registry value is absent");
    for (const char16_t* name : {u"long", u"text", u"bin", u"missing"})
        EXPECT_EQ(error_of([&] { r.read_dword(name); }), "registry value is absent");
    // A shorter number reads its bytes.
    EXPECT_EQ(r.read_dword(u"short"), 0x107u);
    EXPECT_EQ(r.read_dword_or_default(u"long", 3), 3u);
}

TEST_F(Settings, MissingKeyAndFailedCreation) {
    EXPECT_EQ(error_of([] { RegistryRead r(HKEY_CURRENT_USER, u"Software\\None"); }),
              "no registry key");
    EXPECT_EQ(error_of([] { open_section_settings_read(u"Пермь"); }), "no registry key");
    // Longer than the 255 characters Windows allows in a key name.
    std::u16string too_long(300, u'x');
    EXPECT_EQ(error_of([&] { RegistryWrite w(HKEY_CURRENT_USER, too_long); }),
              "can't create registry key");
}

TEST_F(Settings, EnumValues) {
    {
        RegistryWrite w(HKEY_CURRENT_USER, u"T");
        w.write_dword(u"number", 1);
        w.write_string(u"first", u"один");
        w.write_string(u"second", u"два");
    }
    set_raw(u"nul inside", REG_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0});
    RegistryRead r(HKEY_CURRENT_USER, u"T");
    std::vector<std::pair<std::u16string, std::u16string>> seen;
    // Returning false from the callback asks for the next value, and the call itself returns false
    // once the values run out. The number is skipped, and a text with a zero inside is cut there,
    // so "nul inside" yields "a".
    EXPECT_FALSE(r.enum_string_values([&](const std::u16string& n, const std::u16string& t) {
        seen.emplace_back(n, t);
        return false;
    }));
    EXPECT_EQ(seen, (std::vector<std::pair<std::u16string, std::u16string>>{
                        {u"first", u"один"}, {u"second", u"два"}, {u"nul inside", u"a"}}));
    int calls = 0;
    // Returning true stops the listing at once and becomes the result, hence one call although the
    // key holds four values.
    EXPECT_TRUE(r.enum_values([&](const char16_t*, DWORD, const BYTE*, DWORD) {
        ++calls;
        return true;
    }));
    EXPECT_EQ(calls, 1);
    // With no values the callback is not reached, so the result is false even though it would
    // return true.
    RegistryWrite empty(HKEY_CURRENT_USER, u"Empty");
    EXPECT_FALSE(
        empty.enumerate_values([](const std::u16string&, const std::u16string&) { return true; }));
}

TEST_F(Settings, SubKeysOfSections) {
    open_section_settings_write(u"Пермь")->write_dword(u"x", 1);
    open_section_settings_write(u"Казань")->write_dword(u"x", 1);
    open_common_settings_write()->write_dword(u"y", 2);
    RegistryWrite root(HKEY_CURRENT_USER, settings_key_path(u""));
    std::vector<std::u16string> names;
    root.enum_sub_keys([&](const std::u16string& n) {
        names.push_back(n);
        return false;
    });
    // The names come back sorted, not in the order of creation.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Common", u"Казань", u"Пермь"}));
    // The key still holds the value "x"; that does not prevent its deletion.
    EXPECT_EQ(root.delete_sub_key(u"Казань"), ERROR_SUCCESS);
    EXPECT_EQ(error_of([] { open_section_settings_read(u"Казань"); }), "no registry key");
    EXPECT_EQ(open_common_settings_read()->read_dword(u"y"), 2u);
}

// Backslashes in a section name become '/', which does not separate keys, so the whole name stays
// one key. The last check confirms that writing to "A\\B" made no key "A" along the way.
TEST_F(Settings, SectionNamesAreNeverPaths) {
    EXPECT_EQ(settings_key_path(u"Common"), u"Software\\Velloran\\Norv\\Common");
    EXPECT_EQ(settings_key_path(u"..\\..\\Microsoft"),
              u"Software\\Velloran\\Norv\\../../Microsoft");
    open_section_settings_write(u"A\\B")->write_string(u"v", u"x");
    EXPECT_EQ(open_section_settings_read(u"A\\B")->read_string(u"v"), u"x");
    EXPECT_EQ(error_of([] { RegistryRead r(HKEY_CURRENT_USER, settings_key_path(u"") + u"A"); }),
              "no registry key");
}

// The last argument limits the tries: 0 gives an empty name at once, and 1 gives an empty name
// when the only candidate is taken.
TEST_F(Settings, UniqueValueName) {
    RegistryWrite w(HKEY_CURRENT_USER, u"Recent");
    EXPECT_EQ(unique_value_name(w, u"reg_", false, 0), u"");
    // The generator's next number is taken: the name after it is returned.
    platform::random_reseed(77);
    // Draws the two numbers that follow seed 77, so that reseeding with 77 makes the function meet
    // the same two in the same order.
    std::uint32_t first = platform::random_uniform(1, 32768);
    std::uint32_t second = platform::random_uniform(1, 32768);
    w.write_string(u"reg_" + unicore::decimal_text(first), u"taken");
    platform::random_reseed(77);
    EXPECT_EQ(unique_value_name(w, u"reg_", false, 16), u"reg_" + unicore::decimal_text(second));
    platform::random_reseed(77);
    EXPECT_EQ(unique_value_name(w, u"reg_", false, 1), u"");
    // Threads share the one sequence: a thread never seeded does not start
    // from a fixed point and run into the names the last process took.
    platform::random_reseed(77);
    std::u16string here = unique_value_name(w, u"reg_", false, 16);
    platform::random_reseed(77);
    std::u16string there;
    // Both searches start from the same seed and the name found is not stored, so they must agree.
    // Joining first makes the result ready to compare.
    std::thread([&] { there = unique_value_name(w, u"reg_", false, 16); }).join();
    EXPECT_EQ(here, there);
    // With true the number cannot be predicted, so only the prefix and the range are checked.
    std::u16string seeded = unique_value_name(w, u"reg_", true, 16);
    EXPECT_EQ(seeded.rfind(u"reg_", 0), 0u);
    // Skips the four characters of "reg_"; the rest are ASCII digits, so narrowing them loses
    // nothing.
    int n = std::stoi(std::string(seeded.begin() + 4, seeded.end()));
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 32768);
}

}  // namespace
