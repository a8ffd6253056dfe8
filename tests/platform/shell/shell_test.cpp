/*
 * Checks the small platform services: random numbers, system version and ticks, the private
 * temporary folder, exclusive file creation, special folders and message boxes. The file and
 * folder tests share a fixture that points TMPDIR at a folder of its own before each test body
 * runs. A message-box hook or presenter stays installed until it is replaced, and those used here
 * capture locals by reference, so each test removes what it installed before it returns.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/shell/crt_random.h"
#include "platform/shell/message_box.h"
#include "platform/shell/special_folders.h"
#include "platform/shell/system_info.h"
#include "platform/shell/temp_files.h"
#include "tests/support/saved_environment.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(CrtRandom, TheRunTimeSequence) {
    // The first numbers of that run time after srand(1).
    platform::crt_srand(1);
    std::vector<int> got;
    for (int i = 0; i < 5; ++i) got.push_back(platform::crt_rand());
    EXPECT_EQ(got, (std::vector<int>{41, 18467, 6334, 26500, 19169}));
    platform::crt_srand(12345);
    for (int i = 0; i < 10000; ++i) {
        int v = platform::crt_rand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, platform::CRT_RAND_MAX);
    }
}

TEST(CrtRandom, EachThreadHasItsOwnSequence) {
    // The seed 5 set here must not reach the new thread, which has to begin with 41, the first
    // number after seed 1.
    platform::crt_srand(5);
    int main_first = platform::crt_rand();
    int other_first = -1;
    // The join comes before other_first is read, so the thread's write is complete and visible.
    std::thread([&] { other_first = platform::crt_rand(); }).join();
    EXPECT_EQ(other_first, 41);  // a new thread starts as if seeded with 1
    // The same seed restarts the sequence, whatever was drawn in between.
    platform::crt_srand(5);
    EXPECT_EQ(platform::crt_rand(), main_first);
}

TEST(SystemInfo, NtFamily) {
    platform::os_version v = platform::system_version();
    EXPECT_EQ(v.platform_id, platform::VER_PLATFORM_WIN32_NT);
    EXPECT_GT(v.major, 4u);
    std::uint32_t a = platform::tick_count();
    std::uint32_t b = platform::tick_count();
    // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFFE to 5 it gives 7. A
    // counter that ran backwards would give a huge difference and fail.
    EXPECT_LE(b - a, 1000u);
}

class Shell : public ::testing::Test {
protected:
    void SetUp() override { setenv("TMPDIR", dir_.path().c_str(), 1); }
    // The name depends on the user, for example "norv-1000" for user id 1000, and has to match the
    // one private_temp_folder builds under TMPDIR.
    std::string private_name() const { return dir_ / ("norv-" + std::to_string(getuid())); }
    // Declared before dir_, so it is constructed first and destroyed last.
    norv_test::saved_environment env_{platform::kCommonAppDataVariable};
    norv_test::temp_dir dir_;
};

TEST_F(Shell, PrivateTempFolder) {
    int error = 0;
    std::string folder = platform::private_temp_folder(&error);
    EXPECT_EQ(folder, private_name() + "/");
    struct stat st {};
    // lstat does not follow links, so a link to a folder would fail the S_ISDIR check below.
    ASSERT_EQ(lstat(private_name().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The second call meets a folder that already exists and must accept it, as the owner and mode
    // are right. The error pointer may be left out.
    EXPECT_EQ(platform::private_temp_folder(), folder);  // found again
}

TEST_F(Shell, PrivateTempFolderRefusesWhatIsNotOurs) {
    // The link leads to a real folder, so a check that followed links would see a directory and
    // accept it.
    ASSERT_EQ(symlink("/tmp", private_name().c_str()), 0);
    int error = 0;
    EXPECT_EQ(platform::private_temp_folder(&error), "");
    EXPECT_NE(error, 0);
    ASSERT_EQ(unlink(private_name().c_str()), 0);
    // A plain file in the way.
    FILE* f = fopen(private_name().c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(platform::private_temp_folder(&error), "");
    // Only root can give a folder to another user, so this part is skipped for everyone else. The
    // mode is the correct 0700, which leaves the owner as the only reason to refuse.
    if (geteuid() == 0) {
        // A folder of another owner.
        ASSERT_EQ(unlink(private_name().c_str()), 0);
        ASSERT_EQ(mkdir(private_name().c_str(), 0700), 0);
        ASSERT_EQ(chown(private_name().c_str(), 12345, 12345), 0);
        EXPECT_EQ(platform::private_temp_folder(&error), "");
        EXPECT_EQ(error, EPERM);
    }
}

TEST_F(Shell, NewFilesAreExclusive) {
    std::string path = dir_ / "f.tmp";
    int error = 0;
    EXPECT_TRUE(platform::create_new_file(path, &error));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The file now exists, so a second creation must fail instead of opening or emptying it.
    EXPECT_FALSE(platform::create_new_file(path, &error));
    EXPECT_EQ(error, EEXIST);
    // A dangling link is not followed to make its target.
    std::string link = dir_ / "link.tmp";
    ASSERT_EQ(symlink((dir_ / "target").c_str(), link.c_str()), 0);
    EXPECT_FALSE(platform::create_new_file(link, &error));
    EXPECT_NE(access((dir_ / "target").c_str(), F_OK), 0);
}

TEST_F(Shell, SpecialFolders) {
    setenv("HOME", (dir_ / "home").c_str(), 1);
    // Without the XDG variables the folders must come from the defaults below HOME.
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv(platform::kCommonAppDataVariable);
    EXPECT_EQ(platform::special_folder(platform::CSIDL_APPDATA), dir_ / "home/.local/share");
    // With its variable unset, the common folder falls back to the user's own data folder; once
    // the variable is set further down, its value is returned as it is.
    EXPECT_EQ(platform::special_folder(platform::CSIDL_COMMON_APPDATA), dir_ / "home/.local/share");
    // The extra high bit must not change which folder is chosen.
    EXPECT_EQ(platform::special_folder(platform::CSIDL_APPDATA | 0x8000),
              dir_ / "home/.local/share");
    EXPECT_EQ(platform::special_folder(platform::CSIDL_PERSONAL), dir_ / "home/Documents");
    EXPECT_EQ(platform::special_folder(platform::CSIDL_PROFILE), dir_ / "home");
    setenv(platform::kCommonAppDataVariable, "/srv/norv", 1);
    EXPECT_EQ(platform::special_folder(platform::CSIDL_COMMON_APPDATA), "/srv/norv");
    EXPECT_EQ(platform::special_folder(0x0024), "");  // the Windows folder: unknown here
}

TEST(MessageBox, HookGetsTheBox) {
    std::string caption, text;
    unsigned flags = 0;
    auto previous =
        platform::set_message_box_hook([&](const std::string& c, const std::string& t, unsigned f) {
            caption = c;
            text = t;
            flags = f;
        });
    EXPECT_FALSE(previous);
    platform::message_box("Веллоран", "текст", platform::MB_ICONEXCLAMATION);
    EXPECT_EQ(caption, "Веллоран");
    EXPECT_EQ(text, "текст");
    EXPECT_EQ(flags, platform::MB_ICONEXCLAMATION);
    // Setting a hook returns the one it replaces, so a true result shows that the lambda was still
    // installed until now.
    EXPECT_TRUE(platform::set_message_box_hook(nullptr));
    platform::message_box("a", "b", 0);  // without a hook: standard error only
}

// The window layer's presenter shows the box and gives the answer; without
// one, and when it cannot show the box, the answer is the default button.
TEST(MessageBox, ThePresenterAnswersElseTheDefaultButton) {
    using namespace platform;
    // Each row gives the flags, the buttons in order and the default answer. MB_OKCANCEL with
    // MB_DEFBUTTON2 lists OK and Cancel and picks the second, Cancel; a default beyond the last
    // button falls back to the first.
    const struct {
        unsigned flags;
        std::vector<int> buttons;
        int answer;  // the default button's
    } rows[] = {
        {MB_OK, {IDOK}, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, {IDOK, IDCANCEL}, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, {IDABORT, IDRETRY, IDIGNORE}, IDIGNORE},
        {MB_YESNOCANCEL | MB_ICONQUESTION, {IDYES, IDNO, IDCANCEL}, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, {IDYES, IDNO}, IDNO},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDRETRY},
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, IDCONTINUE},
        {MB_YESNO | MB_DEFBUTTON4, {IDYES, IDNO}, IDYES},  // no fourth button: the first
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.flags);
        EXPECT_EQ(message_box_buttons(r.flags), r.buttons);
        EXPECT_EQ(message_box("a", "b", r.flags), r.answer);  // headless
    }
    message_box_request seen;
    int answer = IDNO;
    auto previous = set_message_box_presenter([&](const message_box_request& q) {
        seen = q;
        return answer;
    });
    EXPECT_FALSE(previous);
    int owner = 0;
    // IDNO can only come from the presenter, since the default button for these flags is Yes.
    EXPECT_EQ(message_box("Веллоран", "вопрос", MB_YESNO | MB_ICONQUESTION, &owner), IDNO);
    EXPECT_EQ(seen.owner, &owner);
    EXPECT_EQ(seen.caption, "Веллоран");
    EXPECT_EQ(seen.text, "вопрос");
    EXPECT_EQ(seen.flags, MB_YESNO | MB_ICONQUESTION);
    // The presenter captured this variable by reference, so the assignment changes its next answer
    // without installing it again. Zero is not a button, and the default, here the second one, is
    // used instead.
    answer = 0;  // could not show it
    EXPECT_EQ(message_box("a", "b", MB_YESNO | MB_DEFBUTTON2), IDNO);
    // A test's hook takes the box before any window.
    int hooked = 0;
    set_message_box_hook([&](const std::string&, const std::string&, unsigned) { ++hooked; });
    // Yes is not a button of the next box, so this answer would show up if the presenter were
    // asked. The cleared request checks the same thing: its caption must stay empty.
    answer = IDYES;
    seen = {};
    EXPECT_EQ(message_box("c", "d", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
    EXPECT_EQ(hooked, 1);
    EXPECT_EQ(seen.caption, "");
    set_message_box_hook(nullptr);
    EXPECT_TRUE(set_message_box_presenter(nullptr));
}

}  // namespace
