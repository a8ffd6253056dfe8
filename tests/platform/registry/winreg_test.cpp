/*
 * Drives a registry API that keeps its keys in hive files, both through the Reg* calls and through
 * the hive reader and writer beneath them. The Registry fixture points the hive folder at a
 * temporary directory, so a test can reach the same data by handle and by file path. Tests on
 * handles create or open a key, change it, query it and close it. The HiveFile tests stay in
 * memory: they build a key tree or raw bytes, damage them, and hand them to read_hive or
 * salvage_hive. Tests on caching and batching compare the parse and write counters as differences,
 * so work done earlier in the process does not count.
 */
#include "platform/registry/winreg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/registry/hive_file.h"
#include "platform/registry/hive_store.h"
#include "tests/support/saved_environment.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::registry::hive_file_path;
using platform::registry::hive_id;

// Fixture for tests that touch hive files. Its helpers note a failure with EXPECT and carry on, so
// a test that depends on a result has to check it itself.
class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument overwrites a value already set, so a folder given from outside the
        // test run is not used.
        setenv(platform::registry::kRegistryFolderVariable, dir_.path().c_str(), 1);
    }

    // Returns a handle with full access that the caller must close. The root may itself be an open
    // key, which makes the path relative to it. After a failed call the test goes on with whatever
    // handle the call left in k.
    HKEY create(HKEY root, const char16_t* path) {
        HKEY k = nullptr;
        EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        return k;
    }
    static LONG set_string(HKEY k, const char16_t* name, const std::u16string& text) {
        // The byte count includes the terminating NUL: a text of 5 units is stored as (5 + 1) * 2
        // = 12 bytes.
        return RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                              DWORD((text.size() + 1) * 2));
    }
    static LONG set_dword(HKEY k, const char16_t* name, DWORD v) {
        // Hands over the four bytes of v as they lie in memory, which on a little-endian machine
        // puts the low byte first.
        return RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
    }
    // Reads a value in two steps: a call without a buffer asks for the size, then a second call
    // fills a vector of that size. The value must exist. For an empty value data() may be null, so
    // the second call can be another size query, which must succeed as well.
    static std::vector<BYTE> query(HKEY k, const char16_t* name, DWORD* type = nullptr) {
        DWORD size = 0;
        EXPECT_EQ(RegQueryValueExW(k, name, nullptr, type, nullptr, &size), ERROR_SUCCESS);
        std::vector<BYTE> data(size);
        EXPECT_EQ(RegQueryValueExW(k, name, nullptr, type, data.data(), &size), ERROR_SUCCESS);
        return data;
    }

    // Declared ahead of dir_, so it is constructed first and destroyed last. It gets the
    // variable's name before SetUp changes the variable.
    norv_test::saved_environment env_{platform::registry::kRegistryFolderVariable};
    norv_test::temp_dir dir_;
};

// Values are written under one spelling and read under another (text as TEXT, num as Num), so the
// lookup by name is checked along with type and bytes.
TEST_F(Registry, ValuesKeepTypeAndBytes) {
    HKEY k = create(HKEY_CURRENT_USER, u"Software\\Test");
    const BYTE binary[] = {0, 1, 2, 0xFF};
    ASSERT_EQ(RegSetValueExW(k, u"bin", 0, REG_BINARY, binary, 4), ERROR_SUCCESS);
    ASSERT_EQ(set_string(k, u"text", u"Пермь"), ERROR_SUCCESS);
    ASSERT_EQ(set_dword(k, u"num", 0x12345678), ERROR_SUCCESS);
    // Null data is accepted when the size is 0; QueryEdgeCases shows that null with a size of 3 is
    // not.
    ASSERT_EQ(RegSetValueExW(k, u"empty", 0, REG_SZ, nullptr, 0), ERROR_SUCCESS);

    DWORD type = 0;
    EXPECT_EQ(query(k, u"bin", &type), std::vector<BYTE>(binary, binary + 4));
    EXPECT_EQ(type, REG_BINARY);
    std::vector<BYTE> text = query(k, u"TEXT", &type);
    EXPECT_EQ(type, REG_SZ);
    ASSERT_EQ(text.size(), 12u);  // five units and the terminating NUL
    EXPECT_EQ(text[10], 0);
    EXPECT_EQ(text[11], 0);
    std::vector<BYTE> num = query(k, u"Num", &type);
    EXPECT_EQ(type, REG_DWORD);
    // 0x12345678 is expected low byte first: 78, 56, 34, 12.
    EXPECT_EQ(num, (std::vector<BYTE>{0x78, 0x56, 0x34, 0x12}));
    EXPECT_TRUE(query(k, u"empty", &type).empty());
    EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
}

// The size argument works both ways: it carries the room in the buffer in, and the size of the
// value out.
TEST_F(Registry, QueryEdgeCases) {
    HKEY k = create(HKEY_CURRENT_USER, u"Software\\Test");
    set_dword(k, u"v", 7);
    BYTE small[2];
    DWORD size = 2, type = 0;
    // Two bytes of room for a four-byte value: the call fails, but still writes the needed 4 into
    // size so that a caller can retry.
    EXPECT_EQ(RegQueryValueExW(k, u"v", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    // A buffer without a size is refused, since its room would be unknown.
    EXPECT_EQ(RegQueryValueExW(k, u"v", nullptr, &type, small, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExW(k, u"missing", nullptr, &type, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    // The default value has the empty name; null and "" are the same.
    set_string(k, nullptr, u"default");
    // Written under the null name and read under the empty one. "default" has 7 units, so with the
    // NUL it takes 8 * 2 = 16 bytes.
    EXPECT_EQ(query(k, u"").size(), 16u);
    EXPECT_EQ(RegSetValueExW(k, u"x", 0, REG_BINARY, nullptr, 3), ERROR_INVALID_PARAMETER);
    RegCloseKey(k);
}

TEST_F(Registry, NamesIgnoreCaseCyrillicIncluded) {
    HKEY k = create(HKEY_CURRENT_USER, u"Software\\Города\\Пермь");
    set_dword(k, u"Ёлка", 1);
    // Finds the value written just above by a name that differs in case, and replaces its data
    // instead of adding a second value.
    set_dword(k, u"ЁЛКА", 2);  // the same value
    RegCloseKey(k);
    HKEY again = nullptr;
    // The whole path is given in another case than at creation, Latin and Cyrillic parts alike.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\ГОРОДА\\пермь", 0, KEY_READ, &again),
              ERROR_SUCCESS);
    // The later write wins, so the data is 2, low byte first.
    EXPECT_EQ(query(again, u"ёлка"), (std::vector<BYTE>{2, 0, 0, 0}));
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(again, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                               nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 1u);
    // The name keeps the spelling it was first given.
    char16_t name[32];
    DWORD length = 32;
    // On entry length is the room in units, NUL included; on return it is the length of the name
    // without it, here 4.
    ASSERT_EQ(RegEnumValueW(again, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name, length), u"Ёлка");
    RegCloseKey(again);
}

TEST_F(Registry, OpenMissingKeyFails) {
    // Starts as a non-null value, so the check for null below proves that a failed open clears the
    // handle.
    HKEY k = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Nothing", 0, KEY_READ, &k),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(k, nullptr);
    // The path holds two backslashes in a row, which leaves an empty name between them. That is a
    // malformed path, not a missing key, hence the different error.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"a\\\\b", 0, KEY_READ, &k),
              ERROR_INVALID_PARAMETER);
    // A single name of 256 units is too long even for a call that would create the key.
    std::u16string long_name(256, u'x');
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, long_name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &k, nullptr),
              ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, CreateReportsDisposition) {
    HKEY k = nullptr;
    DWORD disposition = 0;
    // The trailing backslash is dropped: the path names the key B under A, and the second call
    // finds it as "a\b".
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"A\\B\\", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &k, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(k);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"a\\b", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &k, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(k);
}

// Covers the life of sub-keys under one open handle: listing in order, deleting one at a time,
// deleting as a tree, and what older handles see afterwards.
TEST_F(Registry, SubKeysOfAnOpenKeyEnumerateAndDelete) {
    HKEY base = create(HKEY_CURRENT_USER, u"Software\\Velloran\\Norv");
    for (const char16_t* name : {u"Common", u"Пермь", u"Берёзовка", u"alpha"}) {
        HKEY k = create(base, name);
        set_dword(k, u"x", 1);
        RegCloseKey(k);
    }
    std::vector<std::u16string> names;
    char16_t name[256];
    for (DWORD i = 0;; ++i) {
        // Must be set again on each pass, because the call replaces the room with the length of
        // the name it returned.
        DWORD length = 256;
        LONG r = RegEnumKeyExW(base, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        // The loop has no upper bound of its own; it ends here, or at the assertion below for
        // another error.
        if (r == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(r, ERROR_SUCCESS);
        names.emplace_back(name, length);
    }
    // The order is by name without regard to case, not by creation. By plain code units "Common"
    // would come before "alpha", as C is 0x43 and a is 0x61.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"alpha", u"Common", u"Берёзовка", u"Пермь"}));

    // A key with sub-keys is not deleted by RegDeleteKeyW; RegDeleteTreeW
    // takes everything.
    HKEY deep = create(base, u"Пермь\\inner");
    RegCloseKey(deep);
    EXPECT_EQ(RegDeleteKeyW(base, u"пермь"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyW(base, u"alpha"), ERROR_SUCCESS);
    // Deleting again reports a missing key, so a repeated delete can be told from one that did
    // something.
    EXPECT_EQ(RegDeleteKeyW(base, u"alpha"), ERROR_FILE_NOT_FOUND);
    HKEY perm = nullptr;
    // Opened before the tree is deleted, so that a handle to a deleted key exists for the check
    // below.
    ASSERT_EQ(RegOpenKeyExW(base, u"Пермь", 0, KEY_READ, &perm), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeW(base, u"Пермь"), ERROR_SUCCESS);
    // A handle to a deleted key reports it.
    DWORD type, size = 0;
    EXPECT_EQ(RegQueryValueExW(perm, u"x", nullptr, &type, nullptr, &size), ERROR_KEY_DELETED);
    RegCloseKey(perm);
    DWORD sub_keys = 0;
    RegQueryInfoKeyW(base, nullptr, nullptr, nullptr, &sub_keys, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr);
    // Four keys less "alpha" and "Пермь" leaves "Common" and "Берёзовка".
    EXPECT_EQ(sub_keys, 2u);
    // A null sub-key empties the key behind the handle. The handle stays usable: the query that
    // follows goes through it and replaces the 2 in sub_keys with 0.
    EXPECT_EQ(RegDeleteTreeW(base, nullptr), ERROR_SUCCESS);
    RegQueryInfoKeyW(base, nullptr, nullptr, nullptr, &sub_keys, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr);
    EXPECT_EQ(sub_keys, 0u);
    RegCloseKey(base);
}

// Values come back in the order they were set, "b" before "a", unlike sub-keys, which are kept in
// name order.
TEST_F(Registry, EnumValuesInOrderWithSizes) {
    HKEY k = create(HKEY_CURRENT_USER, u"E");
    set_string(k, u"b", u"xyz");
    set_dword(k, u"a", 5);
    char16_t name[8];
    DWORD length = 8, type = 0, size = 0;
    ASSERT_EQ(RegEnumValueW(k, 0, name, &length, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name, length), u"b");
    // Size 8 is "xyz" and its NUL, 4 units of 2 bytes. With no data buffer the call reports the
    // size and still succeeds.
    EXPECT_EQ(size, 8u);
    length = 1;  // no room for the NUL
    EXPECT_EQ(RegEnumValueW(k, 1, name, &length, nullptr, &type, nullptr, &size), ERROR_MORE_DATA);
    EXPECT_EQ(RegEnumValueW(k, 2, name, &length, nullptr, &type, nullptr, &size),
              ERROR_NO_MORE_ITEMS);
    DWORD longest_name = 0, longest_data = 0;
    RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     &longest_name, &longest_data, nullptr, nullptr);
    // The longest name is counted in units without the NUL, the longest data in bytes: 8 for the
    // string against 4 for the number.
    EXPECT_EQ(longest_name, 1u);
    EXPECT_EQ(longest_data, 8u);
    EXPECT_EQ(RegDeleteValueW(k, u"B"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(k, u"B"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(k);
}

// Rights belong to the handle, not to the key. The key was created with full access, yet a handle
// opened with KEY_READ can neither set a value nor create a child.
TEST_F(Registry, AccessRightsAreChecked) {
    HKEY k = create(HKEY_CURRENT_USER, u"R");
    RegCloseKey(k);
    HKEY read = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"R", 0, KEY_READ, &read), ERROR_SUCCESS);
    EXPECT_EQ(set_dword(read, u"x", 1), ERROR_ACCESS_DENIED);
    HKEY child = nullptr;
    EXPECT_EQ(
        RegCreateKeyExW(read, u"child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
        ERROR_ACCESS_DENIED);
    RegCloseKey(read);
}

// Nothing is opened after the close, so the old handle value cannot have been given out again and
// must be refused by both calls.
TEST_F(Registry, StaleHandlesAreRefused) {
    HKEY k = create(HKEY_CURRENT_USER, u"S");
    EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(k), ERROR_INVALID_HANDLE);
    EXPECT_EQ(set_dword(k, u"x", 1), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, HivesAreSeparateFiles) {
    HKEY user = create(HKEY_CURRENT_USER, u"Software\\Classes\\CLSID");
    set_dword(user, u"u", 1);
    RegCloseKey(user);
    HKEY machine = create(HKEY_LOCAL_MACHINE, u"Software");
    set_dword(machine, u"m", 1);
    RegCloseKey(machine);
    // The classes root is the user's Software\Classes.
    HKEY classes = nullptr;
    // Opens through another root the key that was written under HKEY_CURRENT_USER, so both roots
    // must lead to the user's hive.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID", 0, KEY_READ, &classes), ERROR_SUCCESS);
    EXPECT_EQ(query(classes, u"u").size(), 4u);
    RegCloseKey(classes);
    struct stat st {};
    EXPECT_EQ(stat((dir_ / "user.hive").c_str(), &st), 0);
    EXPECT_EQ(stat((dir_ / "machine.hive").c_str(), &st), 0);
    // st holds the result of the last stat, so this checks machine.hive: readable and writable by
    // its owner and closed to others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Registry, TheFolderFollowsXdgConfigHome) {
    // The fixture's folder variable has to go first, or it would decide the folder and
    // XDG_CONFIG_HOME would not be consulted.
    unsetenv(platform::registry::kRegistryFolderVariable);
    setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
    EXPECT_EQ(hive_file_path(hive_id::user), dir_ / "norv/user.hive");
    // Creating a key writes the hive, so the norv folder exists by the time its mode is checked
    // below.
    HKEY k = create(HKEY_CURRENT_USER, u"X");
    RegCloseKey(k);
    struct stat st {};
    ASSERT_EQ(stat((dir_ / "norv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Registry, DamagedHiveIsSetAsideAndReadAsEmpty) {
    {
        // The inner block closes the stream, which flushes the bytes to the file before the
        // registry opens it.
        std::ofstream out(dir_ / "user.hive", std::ios::binary);
        // Starts with the same eight characters as a valid hive, so the damage lies in what
        // follows them.
        out << "NORVREG1garbage";
    }
    HKEY k = nullptr;
    // An empty path opens the root key itself, which must succeed even when the file yields no
    // keys.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"", 0, KEY_READ, &k), ERROR_SUCCESS);
    RegCloseKey(k);
    // Writing after the damage must work and must not cost the old bytes, which are compared below
    // with the copy set aside.
    k = create(HKEY_CURRENT_USER, u"After");
    set_dword(k, u"x", 3);
    RegCloseKey(k);
    std::ifstream aside(dir_ / "user.hive.damaged", std::ios::binary);
    std::string kept((std::istreambuf_iterator<char>(aside)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "NORVREG1garbage");
}

// Each child process adds its own values while the others do the same; no
// change may be lost and no reader may see a torn hive.
TEST_F(Registry, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kProcesses = 4, kValues = 40;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // The child keeps its own failure count and returns it as an exit status, because a gtest
        // failure recorded in a forked process does not reach the parent.
        if (pid == 0) {
            int failures = 0;
            for (int i = 0; i < kValues; ++i) {
                HKEY k = nullptr;
                if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Shared", 0, nullptr, 0,
                                    KEY_ALL_ACCESS, nullptr, &k, nullptr) != ERROR_SUCCESS) {
                    ++failures;
                    continue;
                }
                // Names do not clash between processes: value 7 of process 2 is "p2v7" and holds
                // 2007. Any value missing at the end was therefore lost, not overwritten.
                std::string n = "p" + std::to_string(p) + "v" + std::to_string(i);
                std::u16string name(n.begin(), n.end());
                DWORD v = DWORD(p * 1000 + i);
                if (RegSetValueExW(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4) !=
                    ERROR_SUCCESS)
                    ++failures;
                // A read in between must always find a whole hive.
                DWORD count = 0;
                // Processes only add values, so after step i this one must see at least its own i
                // + 1. A smaller count means that another writer undid a change.
                if (RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     &count, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
                    count < DWORD(i + 1))
                    ++failures;
                RegCloseKey(k);
            }
            // _exit leaves without running destructors or the rest of gtest, so the child's copy
            // of the fixture does not act on the folder that the others still use.
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // The exit status is meaningful only after a normal exit, so a child killed by a signal
        // also fails the test.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Shared", 0, KEY_READ, &k),
              ERROR_SUCCESS);
    DWORD count = 0;
    RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr,
                     nullptr, nullptr, nullptr);
    // 4 processes with 40 values each make 160.
    EXPECT_EQ(count, DWORD(kProcesses * kValues));
    RegCloseKey(k);
}

TEST(HiveFile, RoundTripsAndRejectsDamage) {
    platform::registry::key root;
    auto* a = root.make_child(u"Alpha", nullptr);
    a->set_value(u"v", REG_BINARY, {1, 2, 3});
    // Adds a nested key and a value with an empty name, so the round trip covers depth and the
    // default value as well.
    a->make_child(u"Inner", nullptr)->set_value(u"", REG_SZ, {0, 0});
    root.make_child(u"beta", nullptr);
    std::vector<std::uint8_t> bytes = platform::registry::write_hive(root);
    std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    auto back = platform::registry::read_hive(view);
    ASSERT_TRUE(back);
    // Comparing the bytes of a second write covers names, types, data and order at once, without
    // walking both trees.
    EXPECT_EQ(platform::registry::write_hive(*back), bytes);
    // Every cut short of the whole file is rejected, never read past its end.
    for (std::size_t n = 1; n < bytes.size(); ++n)
        EXPECT_FALSE(platform::registry::read_hive(view.substr(0, n))) << n;
    // Zero bytes count as a valid, empty hive, which is why the loop above starts at 1 and not at
    // 0.
    EXPECT_TRUE(platform::registry::read_hive(""));
}

TEST(HiveFile, RejectsRepeatedNamesAndBadParents) {
    // Appends one key record by hand: the parent's index in 4 bytes, the name's length in units in
    // 2 bytes, the units, then a value count of 0 in 4 bytes, numbers low byte first. The name "a"
    // gives 4 + 2 + 2 + 4 = 12 bytes. The high length byte is fixed at 0, so names must stay under
    // 256 units.
    auto record = [](std::vector<std::uint8_t>& out, std::uint32_t parent, std::u16string name) {
        for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(parent >> (8 * i)));
        out.push_back(std::uint8_t(name.size()));
        out.push_back(0);
        for (char16_t c : name) {
            out.push_back(std::uint8_t(c));
            out.push_back(std::uint8_t(c >> 8));
        }
        for (int i = 0; i < 4; ++i) out.push_back(0);  // no values
    };
    auto parse = [](const std::vector<std::uint8_t>& b) {
        return platform::registry::read_hive(
            std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
    };
    // The magic, the record count and the root's record.
    auto hive = [&](std::uint32_t count) {
        std::vector<std::uint8_t> b = {'N', 'O', 'R', 'V', 'R', 'E', 'G', '1'};
        for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(count >> (8 * i)));
        // The root is record 0, nameless, with the parent 0xFFFFFFFF. It is included in the count,
        // so hive(2) needs one more record to be complete.
        record(b, 0xFFFFFFFF, u"");
        return b;
    };
    // The valid case comes first: it shows that the hand-made layout is right, so the rejections
    // below are due to the one thing each of them changes.
    std::vector<std::uint8_t> ok = hive(2);
    record(ok, 0, u"a");
    EXPECT_TRUE(parse(ok));
    std::vector<std::uint8_t> twice = hive(3);
    record(twice, 0, u"a");
    record(twice, 0, u"A");  // the same name in another case
    EXPECT_FALSE(parse(twice));
    std::vector<std::uint8_t> forward = hive(2);
    record(forward, 5, u"a");  // a parent that does not come first
    EXPECT_FALSE(parse(forward));
    std::vector<std::uint8_t> self = hive(2);
    // This record has index 1 and names itself as its parent. A parent must have a lower index,
    // which also rules out cycles.
    record(self, 1, u"a");
    EXPECT_FALSE(parse(self));
    std::vector<std::uint8_t> slash = hive(2);
    // A backslash separates the parts of a path, so a key with one in its name could not be
    // reached by path.
    record(slash, 0, u"a\\b");
    EXPECT_FALSE(parse(slash));
    std::vector<std::uint8_t> trailing = ok;
    trailing.push_back(0);
    EXPECT_FALSE(parse(trailing));
    EXPECT_FALSE(parse(hive(0xFFFFFFFF)));  // a count the bytes cannot hold
    // Deeper than 512 levels.
    std::vector<std::uint8_t> deep = hive(514);
    // Each record has the one before it as its parent, making a single chain. The 513 records put
    // the last key at level 513, one too deep; the chain of 512 below is still accepted.
    for (std::uint32_t i = 0; i <= 512; ++i) record(deep, i, u"d");
    EXPECT_FALSE(parse(deep));
    std::vector<std::uint8_t> deepest = hive(513);
    for (std::uint32_t i = 0; i < 512; ++i) record(deepest, i, u"d");
    EXPECT_TRUE(parse(deepest));
}

// A key is built under a temporary name and then renamed into place. Refused renames are tried
// first, and the successful one after them shows that they left ListNew where it was.
TEST_F(Registry, RenameKeyMovesTheWholeKeyInOneChange) {
    HKEY base = create(HKEY_CURRENT_USER, u"Software\\Rename");
    // Creates ListNew on the way to item0, so the rename below has to carry a sub-key and its
    // value along.
    HKEY staged = create(base, u"ListNew\\item0");
    ASSERT_EQ(set_string(staged, u"tag", u"Норв"), ERROR_SUCCESS);
    RegCloseKey(staged);
    HKEY other = create(base, u"Other");
    RegCloseKey(other);
    EXPECT_EQ(RegRenameKey(base, u"ListNew", u"Other"), ERROR_ALREADY_EXISTS);
    // The new name is a single name, not a path, so a separator or an empty name is refused.
    EXPECT_EQ(RegRenameKey(base, u"ListNew", u"a\\b"), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegRenameKey(base, u"ListNew", u""), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegRenameKey(base, u"Missing", u"X"), ERROR_FILE_NOT_FOUND);
    // Without a sub-key the call would rename the key behind the handle, here a root, which is not
    // allowed.
    EXPECT_EQ(RegRenameKey(HKEY_CURRENT_USER, nullptr, u"X"), ERROR_ACCESS_DENIED);
    ASSERT_EQ(RegRenameKey(base, u"ListNew", u"List"), ERROR_SUCCESS);
    HKEY moved = nullptr;
    ASSERT_EQ(RegOpenKeyExW(base, u"List\\item0", 0, KEY_READ, &moved), ERROR_SUCCESS);
    std::vector<BYTE> tag = query(moved, u"tag");
    // "Норв" has 4 units, so with the NUL the value is 5 * 2 = 10 bytes.
    EXPECT_EQ(tag.size(), 10u);
    RegCloseKey(moved);
    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKeyExW(base, u"ListNew", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
    // Sub-keys stay in name order: "List" now comes before "Other".
    char16_t name[32];
    DWORD length = 32;
    ASSERT_EQ(RegEnumKeyExW(base, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // Built without the length, so this also needs the NUL that the call writes after the name.
    EXPECT_EQ(std::u16string(name), u"List");
    // A change of case only is allowed.
    EXPECT_EQ(RegRenameKey(base, u"List", u"LIST"), ERROR_SUCCESS);
    RegCloseKey(base);
}

}  // namespace

namespace {

// The hive file as another process writes it: a new file renamed over it.
void put_hive(const std::string& path, const platform::registry::key& root) {
    std::vector<std::uint8_t> bytes = platform::registry::write_hive(root);
    // In the same folder as the hive, so the rename stays on one file system and readers see
    // either the old file or the new one, not a part.
    std::string temp = path + ".other";
    // The stream is a temporary that is destroyed at the end of this statement, so the file is
    // written out and closed before the rename.
    std::ofstream(temp, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_EQ(rename(temp.c_str(), path.c_str()), 0);
}

// Spells out the stored form, low byte first, whatever the machine: 3000 is 0x0BB8 and gives B8,
// 0B, 00, 00.
std::vector<std::uint8_t> dword_bytes(DWORD v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

}  // namespace

// Reading many values (the quick-access toolbar's list, the known cities)
// parses the hive once per change of its file, not once per call; a change
// by this process or another one is seen at once.
TEST_F(Registry, AHiveIsParsedOncePerChangeOfItsFile) {
    namespace reg = platform::registry;
    reg::key root;
    // list points into root, which must outlive it; it is used again below to change the tree
    // before the second put_hive.
    reg::key* list = root.make_child(u"Software", nullptr)->make_child(u"List", nullptr);
    for (DWORD i = 0; i < 3000; ++i) {
        std::string n = "item" + std::to_string(i);
        list->make_child(std::u16string(n.begin(), n.end()), nullptr)
            ->set_value(u"type", REG_DWORD, dword_bytes(i));
    }
    put_hive(dir_ / "user.hive", root);
    // Read once the file is in place and before the first open, so the difference includes the
    // first parse.
    std::uint64_t before = reg::hive_parse_count();
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\List", 0, KEY_ALL_ACCESS, &k),
              ERROR_SUCCESS);
    DWORD sum = 0;
    for (DWORD i = 0;; ++i) {
        char16_t name[64];
        DWORD length = 64;
        if (RegEnumKeyExW(k, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY item = nullptr;
        ASSERT_EQ(RegOpenKeyExW(k, name, 0, KEY_READ, &item), ERROR_SUCCESS);
        // Two bytes are enough, as the largest value is 2999, or 0x0BB7. Each item costs one open
        // and four value queries, two per call of query.
        sum += query(item, u"type")[0] | (DWORD(query(item, u"type")[1]) << 8);
        RegCloseKey(item);
    }
    // The sum of 0 to 2999 is 4498500, so a skipped, repeated or wrong item would almost surely
    // show.
    EXPECT_EQ(sum, DWORD(3000 * 2999 / 2));
    EXPECT_EQ(reg::hive_parse_count() - before, 1u);
    // A change of this process: seen by the next read.
    ASSERT_EQ(set_dword(k, u"count", 3000), ERROR_SUCCESS);
    EXPECT_EQ(query(k, u"count"), dword_bytes(3000));
    // A change of another process (a new file over the hive): seen as well.
    list->set_value(u"count", REG_DWORD, dword_bytes(7));
    // Replaces the whole file, including this process's count of 3000, with a tree that has 7
    // there. The open handle k must follow to the new content.
    put_hive(dir_ / "user.hive", root);
    EXPECT_EQ(query(k, u"count"), dword_bytes(7));
    // An upper bound, not an exact count: after the one parse for the loop it leaves room for
    // three more around the two changes.
    EXPECT_LE(reg::hive_parse_count() - before, 4u);
    RegCloseKey(k);
}

TEST_F(Registry, ManyValuesGoInOneChange) {
    HKEY k = create(HKEY_CURRENT_USER, u"Software\\Known");
    std::vector<std::u16string> names;
    for (int i = 0; i < 200; ++i) {
        std::string n = "reg_" + std::to_string(i);
        names.emplace_back(n.begin(), n.end());
        ASSERT_EQ(set_string(k, names.back().c_str(), u"/gone"), ERROR_SUCCESS);
    }
    ASSERT_EQ(set_string(k, u"stays", u"/here"), ERROR_SUCCESS);
    // A name that does not exist must not make the whole call fail or stop the other deletions.
    names.push_back(u"never-there");
    // Taken after the 201 single writes above, so the difference belongs to RegDeleteValuesW
    // alone.
    std::uint64_t before = platform::registry::hive_write_count();
    EXPECT_EQ(RegDeleteValuesW(k, names), ERROR_SUCCESS);
    EXPECT_EQ(platform::registry::hive_write_count() - before, 1u);
    DWORD count = 0;
    RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr,
                     nullptr, nullptr, nullptr);
    EXPECT_EQ(count, 1u);
    RegCloseKey(k);
}

// A damaged hive keeps what can be read of it, and every damaged file is
// kept in a copy of its own.
TEST_F(Registry, DamagedHivesAreEachKeptAndReadAsFarAsTheyHold) {
    namespace reg = platform::registry;
    reg::key root;
    root.make_child(u"First", nullptr)->set_value(u"v", REG_DWORD, dword_bytes(1));
    root.make_child(u"Second", nullptr)->set_value(u"w", REG_DWORD, dword_bytes(2));
    std::vector<std::uint8_t> bytes = reg::write_hive(root);
    // Overwrites the hive with its valid bytes less the last three, plus a tail, and returns
    // exactly what was written for the later comparison. The cut hits what was written last, so
    // First can be read and Second cannot.
    auto damage = [&](const std::string& tail) {
        std::string cut(reinterpret_cast<const char*>(bytes.data()), bytes.size() - 3);
        std::ofstream(dir_ / "user.hive", std::ios::binary) << cut << tail;
        return cut + tail;
    };
    std::string first_damage = damage("");
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"First", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    EXPECT_EQ(query(k, u"v"), dword_bytes(1));
    RegCloseKey(k);
    k = nullptr;
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, u"Second", 0, KEY_READ, &k), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"First", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    // A change goes on from what was read; the damaged file is kept.
    ASSERT_EQ(set_dword(k, u"after", 5), ERROR_SUCCESS);
    EXPECT_EQ(query(k, u"v"), dword_bytes(1));
    RegCloseKey(k);
    // The tail makes this damage differ from the first, so the two copies can be told apart.
    std::string second_damage = damage("xy");
    k = create(HKEY_CURRENT_USER, u"Third");
    RegCloseKey(k);
    auto text = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(text(dir_ / "user.hive.damaged"), first_damage);
    // The second copy gets a number because the first name is taken; reusing that name would
    // destroy the first copy.
    EXPECT_EQ(text(dir_ / "user.hive.damaged.2"), second_damage);
}

TEST(HiveFile, WhatCanBeReadOfDamagedBytes) {
    namespace reg = platform::registry;
    reg::key root;
    root.make_child(u"a", nullptr)->set_value(u"x", REG_SZ, {0, 0});
    root.make_child(u"b", nullptr)->make_child(u"c", nullptr);
    std::vector<std::uint8_t> bytes = reg::write_hive(root);
    std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Every cut gives a tree (never null), growing with the bytes kept.
    std::size_t last = 0;
    for (std::size_t n = 0; n <= bytes.size(); ++n) {
        auto t = reg::salvage_hive(view.substr(0, n));
        ASSERT_TRUE(t) << n;
        // Counts the keys at the top and those under b, which may not have been read yet at a
        // short cut.
        std::size_t keys = t->children.size() + (t->child(u"b") ? t->child(u"b")->children.size() : 0);
        EXPECT_GE(keys, last) << n;
        last = keys;
    }
    // The last pass has the uncut bytes, which must give a, b and c.
    EXPECT_EQ(last, 3u);
    // Bytes that are no hive at all give an empty tree, not null, so callers can go on with it.
    EXPECT_TRUE(reg::salvage_hive("junk")->children.empty());
}
