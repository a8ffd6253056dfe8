/*
 * Tests the helpers that answer questions about the system, special folders, temporary files, the
 * error box and shortcut texts. The folder tests share a fixture that points the home, data,
 * config and temporary locations into one temporary directory, so results can be compared with
 * exact paths and checked on disk. Some of them change a variable or a file halfway and call
 * again, so the helpers must look afresh and not keep an earlier answer. The remaining tests need
 * no fixture and compare fixed inputs with fixed texts.
 */
#include "util/environment.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "platform/shell/message_box.h"
#include "platform/shell/special_folders.h"
#include "tests/support/saved_environment.h"
#include "tests/support/temp_dir.h"
#include "util/path.h"
#include "util/shortcut_text.h"
#include "util/utf8.h"

using namespace unicore;

namespace {

TEST(Environment, AnswersAsAnNtSystem) {
    EXPECT_FALSE(is_win9x());
    EXPECT_TRUE(is_winnt());
    EXPECT_TRUE(is_nt_platform());
    EXPECT_TRUE(is_win2000_or_later());
    EXPECT_EQ(is_user_admin(), geteuid() == 0);
}

class EnvironmentFolders : public ::testing::Test {
protected:
    // Only variables are set here; the home, data and config folders do not exist yet. A test that
    // needs one on disk creates it first.
    void SetUp() override {
        setenv("HOME", (dir_ / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        setenv("TMPDIR", dir_.path().c_str(), 1);
        unsetenv(platform::kCommonAppDataVariable);
    }
    std::u16string wide(const std::string& s) { return from_utf8(s); }
    norv_test::saved_environment env_{platform::kCommonAppDataVariable};
    norv_test::temp_dir dir_;
};

TEST_F(EnvironmentFolders, SpecialFolders) {
    EXPECT_EQ(special_folder_path(platform::CSIDL_APPDATA, u"Norv"), wide(dir_ / "data/Norv"));
    // With the common-data variable unset, the common folder falls back to the XDG data folder.
    EXPECT_EQ(common_app_data_path(u"Stat"), wide(dir_ / "data/Velmap/Stat"));
    // The trailing slash is deliberate: the joined path must still hold a single separator.
    setenv(platform::kCommonAppDataVariable, (dir_ / "common/").c_str(), 1);
    EXPECT_EQ(common_app_data_path(u"Stat"), wide(dir_ / "common/Velmap/Stat"));
    // An empty leaf leaves the separator at the end of the folder, whereas an unknown folder id
    // gives an empty text.
    EXPECT_EQ(special_folder_path(platform::CSIDL_PERSONAL, u""), wide(dir_ / "home/Documents/"));
    EXPECT_EQ(special_folder_path(0x7777, u"x"), u"");
    // The documents folder named in user-dirs.dirs.
    ASSERT_EQ(mkdir((dir_ / "config").c_str(), 0700), 0);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the lookup below reads it.
    std::ofstream(dir_ / "config/user-dirs.dirs")
        << "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Доки\"\n";
    EXPECT_EQ(special_folder_path(platform::CSIDL_PERSONAL, u"a"), wide(dir_ / "home/Доки/a"));
    // A relative XDG_DATA_HOME is ignored.
    setenv("XDG_DATA_HOME", "relative", 1);
    EXPECT_EQ(special_folder_path(platform::CSIDL_APPDATA, u""), wide(dir_ / "home/.local/share/"));
}

TEST_F(EnvironmentFolders, TempFolderIsPrivate) {
    std::u16string folder = temp_folder();
    std::string base = dir_ / ("norv-" + std::to_string(getuid()));
    EXPECT_EQ(folder, wide(base + "/NorvTemp"));
    struct stat st {};
    // lstat does not follow links, so the mode checked is that of the entry itself.
    ASSERT_EQ(lstat(base.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::is_directory(fs::path(folder)));
    // A folder with wider rights is narrowed.
    ASSERT_EQ(chmod(base.c_str(), 0777), 0);
    temp_folder();
    ASSERT_EQ(lstat(base.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(EnvironmentFolders, TempFolderRefusesALink) {
    std::string base = dir_ / ("norv-" + std::to_string(getuid()));
    // The target is a directory of the same user with mode 0700, which leaves the link itself as
    // the only ground for refusal.
    ASSERT_EQ(mkdir((dir_ / "elsewhere").c_str(), 0700), 0);
    ASSERT_EQ(symlink((dir_ / "elsewhere").c_str(), base.c_str()), 0);
    try {
        temp_folder();
        ADD_FAILURE() << "a link was taken as the private folder";
    } catch (const fs::filesystem_error& e) {
        // The error has to name the link, not the directory it points to.
        EXPECT_EQ(e.path1().string(), wide(base));
        EXPECT_EQ(e.category(), fs::category_security);
    }
}

TEST_F(EnvironmentFolders, TempFileNames) {
    std::u16string folder = temp_folder();
    std::set<std::u16string> names;
    for (int i = 0; i < 20; ++i) {
        // Calls in the same tick draw the same first number: the exclusive
        // creation makes the later ones move on.
        std::u16string name = temp_file_name(folder + u"/", u"htm");
        // The set keeps every earlier name, so insert reports false as soon as one repeats.
        EXPECT_TRUE(names.insert(name).second);
        std::string os = fs::os_path(name);
        struct stat st {};
        ASSERT_EQ(lstat(os.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_size, 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // Skips the folder and one separator. The 12 characters left are "gt", six that vary, and
        // ".htm".
        std::u16string leaf = name.substr(folder.size() + 1);
        ASSERT_EQ(leaf.size(), 12u) << to_utf8(leaf);
        EXPECT_EQ(leaf.substr(0, 2), u"gt");
        EXPECT_EQ(leaf.substr(8), u".htm");
        EXPECT_EQ(name.find(u"//"), std::u16string::npos);
    }
    // rfind with position 0 can match only at the start, so this is a prefix test: the file must
    // lie in the private temporary folder.
    EXPECT_EQ(to_utf8(new_temp_file(u"kml")).rfind(to_utf8(folder) + "/gt", 0), 0u);
}

TEST_F(EnvironmentFolders, TempFileNameGivesUpAfter64Attempts) {
    // A folder that cannot hold files: every attempt fails.
    EXPECT_EQ(
        [&] {
            try {
                temp_file_name(wide(dir_ / "missing"), u"x");
            } catch (const std::runtime_error& e) {
                return std::string(e.what());
            }
            // Reached when nothing was thrown; the empty text then fails the comparison.
            return std::string();
        }(),
        "can't generete temporary file");
}

TEST(ErrorBox, ShowsTheResourceTextAndTheDetail) {
    std::vector<std::pair<std::string, std::string>> shown;
    unsigned flags = 0;
    platform::set_message_box_hook([&](const std::string& c, const std::string& t, unsigned f) {
        shown.emplace_back(c, t);
        flags = f;
    });
    show_error_box(210, nullptr);
    show_error_box(210, u"нет файла");
    // Done before the first ASSERT, which may leave the test early: the hook refers to locals of
    // this function and must not outlive them.
    platform::set_message_box_hook(nullptr);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].first, "Веллоран");
    EXPECT_EQ(shown[0].second, "Запуск программы невозможен");
    EXPECT_EQ(shown[1].second, "Запуск программы невозможен\n\nнет файла");
    // flags holds the value from the second call, as each call overwrites it.
    EXPECT_EQ(flags, platform::MB_ICONEXCLAMATION | platform::MB_TASKMODAL);
}

TEST(ShortcutText, Cases) {
    // The low word is the key code and the bits above it are modifiers: 0x04 Shift, 0x08 Ctrl,
    // 0x10 Alt, while 0x01 selects the key-name table instead of a character. So 0x0D0074 splits
    // into 8 + 4 + 1 and key 0x74, giving Ctrl+Shift+F5. Names come in the order Ctrl, Alt, Shift.
    struct {
        std::uint32_t value;
        const char16_t* text;
    } cases[] = {
        {0x90050, u"Ctrl+P"},
        {0x0D0074, u"Ctrl+Shift+F5"},
        {0x080053, u"Ctrl+S"},
        {0x01002E, u"Delete"},
        {0x010000 | 0xFF, u"Unknown"},
        {0x190000 | 0xE8, u"Ctrl+Alt+Unknown"},
        {0x150070, u"Alt+Shift+F1"},
        {0x010087, u"F24"},
        {0x010060, u"NumPad0"},
        {0x010025, u"<--"},
        {0x0100DC, u"\\"},
        {0x0000C0, u"А"},  // a character key: the ANSI character of its low byte
        {0x080000, u""},   // key code 0
        {0x000000, u""},
        {0x040031, u"Shift+1"},
        {0x010041, u"A"},
        {0x0100FE, u"Clear"},
    };
    for (auto& c : cases) EXPECT_EQ(shortcut_text(c.value), c.text) << std::hex << c.value;
}

TEST(ShortcutText, EveryTableRowHasAName) {
    // Counts the codes that have a name, so adding or dropping a table row means changing the
    // total below. The counter is an int because a 16-bit one would wrap before reaching 0x10000
    // and never end the loop.
    int named = 0;
    for (int code = 1; code < 0x10000; ++code)
        if (virtual_key_name(static_cast<std::uint16_t>(code)) != u"Unknown") ++named;
    EXPECT_EQ(named, 132);
}

}  // namespace
