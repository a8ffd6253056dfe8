/*
 * Pins down how paths are parsed, checked, joined and normalized, and how the calls that touch the
 * disk answer and fail. The string tests run tables of input and expected text through the path
 * class. The disk tests share the FileSystem fixture, which gives each of them its own directory
 * under /tmp and removes it afterwards. Expected failures go through error_text, which turns an
 * exception into its message and category. Messages are compared word for word in several places,
 * so rewording one breaks tests here.
 */
#include "util/path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "util/utf8.h"

using namespace unicore;
using unicore::fs::path;

namespace {

// Catches filesystem_error alone, so another kind of exception escapes and fails the calling test.
// The category is written only after a throw. On success the caller's variable keeps its old
// value, which is why callers start it at 0.
std::string error_text(const std::function<void()>& f, int* category = nullptr) {
    try {
        f();
    } catch (const fs::filesystem_error& e) {
        if (category) *category = e.category();
        return to_utf8(e.wide_message());
    }
    return "(no error)";
}

// The right column is the text that string() gives back. A "." between names is dropped, but a
// path that is just "." keeps it. A ".." after a name stays, since resolving it is left to
// normalize(), while one directly below the root vanishes: "/../a" gives "/a" and "C:/.." gives
// "C:/".
TEST(Path, Construction) {
    struct {
        const char16_t* in;
        const char16_t* generic;
    } cases[] = {
        {u"C:\\Program Files\\x", u"C:/Program Files/x"},
        {u"//server/share/a", u"//server/share/a"},
        {u"\\\\server\\share", u"//server/share"},
        {u"a/./b", u"a/b"},
        {u"./a", u"a"},
        {u".", u"."},
        {u"a/..", u"a/.."},
        {u"a:b", u"a:b"},
        {u"/../a", u"/a"},
        {u"C:/..", u"C:/"},
        {u"/", u"/"},
        {u"/home/user/Документы", u"/home/user/Документы"},
        {u"a/", u"a"},
        {u"", u""},
        {u"..", u".."},
        {u"../a", u"../a"},
        {u"C:", u"C:"},
        {u"C:a", u"C:a"},
    };
    for (auto& c : cases) EXPECT_EQ(path(c.in).string(), c.generic) << to_utf8(c.in);
    // One letter and a colon at the start are read as a root name even when no slash follows.
    EXPECT_EQ(path(u"a:b").root_name(), u"a:");
    EXPECT_EQ(path(u"//server/share/a").root_name(), u"//server");
    EXPECT_TRUE(path(u"//server/share/a").has_root_directory());
    // No check: only '/' separates.
    EXPECT_EQ(path(u"a\\b", fs::no_check).string(), u"a\\b");
}

// The message quotes the offending name first and then the whole input, so "x/a:b/c" blames "a:b".
// A colon is refused there because it is not in the first name; "a:b" at the start is accepted
// above. Two slashes are a root name only at the front, so "a//b" fails on the empty name between
// them.
TEST(Path, RejectedNames) {
    struct {
        const char16_t* in;
        const char* message;
    } cases[] = {
        {u"dir./x", "unicore::fs::path: invalid name \"dir.\" in path: \"dir./x\""},
        {u"a /b", "unicore::fs::path: invalid name \"a \" in path: \"a /b\""},
        {u"a|b", "unicore::fs::path: invalid name \"a|b\" in path: \"a|b\""},
        {u"a<b", "unicore::fs::path: invalid name \"a<b\" in path: \"a<b\""},
        {u"a//b", "unicore::fs::path: invalid name \"\" in path: \"a//b\""},
        {u"x/a\tb", "unicore::fs::path: invalid name \"a\tb\" in path: \"x/a\tb\""},
        {u"x/a:b/c", "unicore::fs::path: invalid name \"a:b\" in path: \"x/a:b/c\""},
    };
    for (auto& c : cases) {
        // Reset for each case, so that the category of one failure cannot pass for that of the
        // next.
        int category = 0;
        EXPECT_EQ(error_text([&] { path p(c.in); }, &category), c.message);
        EXPECT_EQ(category, fs::category_path_syntax);
    }
    EXPECT_NO_THROW(path(u"a/./../b"));
    // These inputs get through the default check, which accepts "C:/Program Files/x" and "C:a"
    // above. The refusal therefore comes from the check passed as the second argument.
    EXPECT_THROW(path(u"a b", fs::portable_posix_name), fs::filesystem_error);
    EXPECT_THROW(path(u"C:x", fs::portable_name), fs::filesystem_error);
    EXPECT_THROW(path(u"-x", fs::portable_name), fs::filesystem_error);
    EXPECT_NO_THROW(path(u"a.b/c_d-1", fs::portable_name));
}

// The checks are called here on single names, without a path around them. They disagree on the
// empty name: windows_name and portable_posix_name refuse it, while portable_name and no_check
// accept it.
TEST(Path, NameChecks) {
    EXPECT_TRUE(fs::windows_name(u"."));
    EXPECT_TRUE(fs::windows_name(u".."));
    EXPECT_TRUE(fs::windows_name(u"a*?b"));
    EXPECT_FALSE(fs::windows_name(u""));
    EXPECT_FALSE(fs::windows_name(u"..."));
    EXPECT_FALSE(fs::windows_name(std::u16string(1, char16_t(0x1F))));
    // The explicit length keeps the zero character in the string. Built from the pointer alone, it
    // would end after "a" and be a legal name.
    EXPECT_FALSE(fs::windows_name(std::u16string(u"a\0b", 3)));
    EXPECT_TRUE(fs::portable_name(u""));
    EXPECT_FALSE(fs::portable_name(u".hidden"));
    EXPECT_FALSE(fs::portable_posix_name(u""));
    EXPECT_TRUE(fs::no_check(u""));
}

TEST(Path, NativeNamesAreWhatTheFileSystemTakes) {
    // Names that are legal here though Windows refuses them: each stays one
    // name, with no root name and no '\\' read as a separator.
    const char16_t* legal[] = {u"a:b", u"say \"hi\"", u"back\\slash", u"line\nbreak",
                               u"ends in space ", u"ends in dot.", u"<|>", u"..."};
    for (const char16_t* name : legal) {
        std::u16string n(name);
        EXPECT_TRUE(fs::native_name(n)) << to_utf8(n);
        // The name sits in the middle so that cutting off the leaf must leave it whole. An ending
        // space or dot, or a backslash taken for a separator, would show up in branch_path().
        path p(u"/base/" + n + u"/leaf", fs::native_name);
        EXPECT_EQ(p.string(), u"/base/" + n + u"/leaf") << to_utf8(n);
        EXPECT_EQ(p.branch_path().string(), u"/base/" + n);
        EXPECT_FALSE(p.has_root_name()) << to_utf8(n);
        // Here the name comes first, the one place where "a:b" could be taken for a root name.
        EXPECT_EQ(path(n, fs::native_name).string(), n);
    }
    EXPECT_FALSE(fs::native_name(u""));
    EXPECT_FALSE(fs::native_name(u"a/b"));
    EXPECT_FALSE(fs::native_name(std::u16string(u"a\0b", 3)));
    // Dot names keep their meaning under this check: "." is dropped and ".." cancels "b", leaving
    // "a/c".
    EXPECT_EQ(path(u"a/./b/../c", fs::native_name).normalize().string(), u"a/c");
}

// Completeness does not follow from the root directory alone. "C:" is complete without one, "C:a"
// is not complete although it has a root name, and "/usr/lib" is complete with no root name.
TEST(Path, Queries) {
    struct {
        const char16_t* in;
        bool complete, root_name, root_directory;
    } cases[] = {
        {u"C:/a", true, true, true},    {u"C:a", false, true, false},
        {u"//srv/x", true, true, true}, {u"C:", true, true, false},
        {u"a/b", false, false, false},  {u"/usr/lib", true, false, true},
        {u"", false, false, false},
    };
    for (auto& c : cases) {
        path p(c.in);
        EXPECT_EQ(p.is_complete(), c.complete) << to_utf8(c.in);
        EXPECT_EQ(p.has_root_name(), c.root_name) << to_utf8(c.in);
        EXPECT_EQ(p.has_root_directory(), c.root_directory) << to_utf8(c.in);
    }
}

// One call removes one element, and the root directory counts as an element: "C:/a" gives "C:/",
// which in turn gives "C:". A name with nothing before it, such as "a" or "//srv", leaves an empty
// path.
TEST(Path, BranchPath) {
    struct {
        const char16_t* in;
        const char16_t* branch;
    } cases[] = {
        {u"C:/a", u"C:/"},  {u"C:/", u"C:"},
        {u"a", u""},        {u"//srv", u""},
        {u"a/b/c", u"a/b"}, {u"/a", u"/"},
        {u"/", u""},        {u"//srv/a", u"//srv/"},
        {u"C:a", u"C:"},    {u"/home/u/x", u"/home/u"},
    };
    for (auto& c : cases) EXPECT_EQ(path(c.in).branch_path().string(), c.branch) << to_utf8(c.in);
    EXPECT_EQ(path(u"/home/u/x.txt").leaf(), u"x.txt");
}

// A ".." cancels the name before it. With no name left to cancel it stays in a relative path, so
// "a/../../b" gives "../b", but is dropped at the root, so "/a/../../b" gives "/b". If everything
// cancels, "a/.." becomes "." and "C:a/.." becomes "C:". A name that merely begins with dots, as
// in "a/..b", is ordinary.
TEST(Path, Normalize) {
    struct {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"C:/a/../b", u"C:/b"}, {u"../a/..", u".."},    {u"/", u"/"},
        {u"a/..", u"."},         {u"a/b/../../c", u"c"}, {u"../../a", u"../../a"},
        {u"a/../../b", u"../b"}, {u"a/..b", u"a/..b"},   {u"/a/../../b", u"/b"},
        {u"C:a/..", u"C:"},      {u"x/y/..", u"x"},      {u"//srv/..", u"//srv/.."},
        {u"..", u".."},
    };
    for (auto& c : cases) {
        path p(c.in);
        EXPECT_EQ(p.normalize().string(), c.out) << to_utf8(c.in);
    }
    // Linear in the number of "..": a long hostile path is cheap.
    std::u16string many;
    // Each round adds five characters, half a million in all, and cancels itself out. No time
    // limit is set, so a quadratic normalize() would show only as a very slow test.
    for (int i = 0; i < 100000; ++i) many += u"a/../";
    many += u"b";
    path long_path(many);
    EXPECT_EQ(long_path.normalize().string(), u"b");
    // A trailing separator left by appending goes too, unless it is the root.
    path p = path(u"C:/a/../b") / path(u"");
    EXPECT_EQ(p.normalize().string(), u"C:/b");
}

TEST(Path, AppendAndComplete) {
    EXPECT_EQ((path(u"/home/u") / path(u"a/b")).string(), u"/home/u/a/b");
    // No slash is put after a bare "C:", because "C:/a" would be a rooted path and "C:a" is not.
    EXPECT_EQ((path(u"C:") / path(u"a")).string(), u"C:a");
    EXPECT_EQ((path(u"") / path(u"a")).string(), u"a");
    // complete() puts the base in front only of a path that is neither complete nor empty. An
    // empty path stays empty and does not turn into the base.
    EXPECT_EQ(fs::complete(path(u"a/b"), path(u"/base")).string(), u"/base/a/b");
    EXPECT_EQ(fs::complete(path(u"/abs"), path(u"/base")).string(), u"/abs");
    EXPECT_EQ(fs::complete(path(u""), path(u"/base")).string(), u"");
    EXPECT_EQ(fs::complete(path(u"C:/x"), path(u"D:/base")).string(), u"C:/x");
    EXPECT_EQ(fs::complete(path(u"x"), path(u"D:/base")).string(), u"D:/base/x");
}

class FileSystem : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/norv-path-XXXXXX";
        // mkdtemp writes the final name over the X's, so the template has to be a writable array,
        // and root_ can be copied only after the call.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
    }
    void TearDown() override {
        // One test takes all rights from "locked", and rm could not enter it without getting them
        // back. The result is ignored because the other tests have no such directory.
        chmod((root_ + "/locked").c_str(), 0700);
        std::string cmd = "rm -rf '" + root_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    // The path is not normalized, so "d/../f" keeps its dots.
    path at(const std::string& rel) const { return path(from_utf8(root_ + "/" + rel)); }
    // The temporary stream is closed at the end of the statement, so the file is on disk when the
    // call returns.
    void make_file(const std::string& rel) { std::ofstream(root_ + "/" + rel) << "x"; }

    std::string root_;
};

// The result says whether anything new was made: false means that the directory was already there
// or that the path was empty. A file in the way is an error and throws.
TEST_F(FileSystem, CreateDirectories) {
    EXPECT_TRUE(fs::create_directories(at("a/b/c")));
    EXPECT_TRUE(fs::is_directory(at("a/b/c")));
    EXPECT_FALSE(fs::create_directories(at("a/b/c")));
    EXPECT_FALSE(fs::create_directories(path()));
    EXPECT_FALSE(fs::create_directory(at("a")));
    EXPECT_TRUE(fs::create_directory(at("a/d")));

    make_file("file");
    int category = 0;
    // The message names the element that is a file, so the request for "file/sub" further down
    // ends in this same text.
    std::string expected = "unicore::fs::create_directories: \"" + root_ +
                           "/file\": path exists and is not a directory";
    EXPECT_EQ(error_text([&] { fs::create_directories(at("file")); }, &category), expected);
    EXPECT_EQ(category, fs::category_not_directory);
    // A file in the way of a parent.
    EXPECT_EQ(error_text([&] { fs::create_directories(at("file/sub")); }, &category),
              "unicore::fs::create_directories: \"" + root_ +
                  "/file\": path exists and is not a directory");
    // The calls above have already left the expected category here, so without the reset this
    // check could pass with nothing thrown.
    category = 0;
    error_text([&] { fs::create_directory(at("file")); }, &category);
    EXPECT_EQ(category, fs::category_not_directory);
    EXPECT_TRUE(ensure_directory(from_utf8(root_) + u"\\x\\y"));
    std::u16string too_long = from_utf8(root_);
    // Adds 6000 characters, more than the 4096 bytes Linux takes in one path.
    for (int i = 0; i < 3000; ++i) too_long += u"/d";
    EXPECT_THROW(fs::create_directories(path(too_long)), fs::filesystem_error);
    EXPECT_TRUE(fs::is_directory(at("x/y")));
}

TEST_F(FileSystem, ExistsAndIsDirectory) {
    make_file("f");
    EXPECT_TRUE(fs::exists(at("f")));
    EXPECT_FALSE(fs::is_directory(at("f")));
    EXPECT_FALSE(fs::exists(at("missing")));
    EXPECT_FALSE(fs::exists(at("f/below-a-file")));  // path not found
    int category = 0;
    // exists() answers false for a missing path, but is_directory() throws.
    std::string text = error_text([&] { fs::is_directory(at("missing")); }, &category);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The text after the colon is left open.
    EXPECT_EQ(text.rfind("unicore::fs::is_directory: \"" + root_ + "/missing\": ", 0), 0u) << text;
    EXPECT_EQ(category, fs::category_not_found);
}

TEST_F(FileSystem, ExistsWhenAccessIsDenied) {
    if (geteuid() == 0) GTEST_SKIP() << "the superuser is never denied";
    ASSERT_TRUE(fs::create_directories(at("locked/inner")));
    ASSERT_EQ(chmod((root_ + "/locked").c_str(), 0), 0);
    // With no rights on the parent, the system cannot tell whether "inner" is there. exists()
    // counts a denial as present, while is_directory() has no answer to give and throws. The inner
    // directory has to be made before the rights are taken away.
    EXPECT_TRUE(fs::exists(at("locked/inner")));
    int category = 0;
    error_text([&] { fs::is_directory(at("locked/inner")); }, &category);
    EXPECT_EQ(category, fs::category_security);
}

// Two paths are equivalent when they lead to the same file, however they are spelled and also
// through a symbolic link. If one is missing the answer is false; if both are, the call throws.
TEST_F(FileSystem, Equivalent) {
    make_file("f");
    ASSERT_TRUE(fs::create_directory(at("d")));
    EXPECT_TRUE(fs::equivalent(at("f"), at("d/../f")));
    EXPECT_TRUE(fs::equivalent(at("d"), at("d")));
    EXPECT_FALSE(fs::equivalent(at("f"), at("d")));
    EXPECT_FALSE(fs::equivalent(at("f"), at("missing")));
    EXPECT_FALSE(fs::equivalent(at("missing"), at("f")));
    EXPECT_THROW(fs::equivalent(at("missing"), at("missing2")), fs::filesystem_error);
    ASSERT_EQ(symlink((root_ + "/f").c_str(), (root_ + "/link").c_str()), 0);
    EXPECT_TRUE(fs::equivalent(at("f"), at("link")));
}

TEST_F(FileSystem, SystemComplete) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The current directory belongs to the whole process, so the test must go back to the old one
    // before TearDown deletes this one.
    ASSERT_EQ(chdir(root_.c_str()), 0);
    // The result is normalized as well as completed, and the next lines show that a path already
    // complete is normalized too.
    EXPECT_EQ(to_utf8(fs::system_complete(path(u"a/./b/../c")).string()), root_ + "/a/c");
    EXPECT_EQ(fs::system_complete(path()).string(), u"");
    EXPECT_EQ(fs::system_complete(path(u"/x/../y")).string(), u"/y");
    // A folder whose name Windows would refuse completes all the same.
    std::string odd = root_ + "/a:b\\c ";
    ASSERT_EQ(mkdir(odd.c_str(), 0700), 0);
    ASSERT_EQ(chdir(odd.c_str()), 0);
    // The check applies to "x." only; the folder's own colon, backslash and final space must come
    // through unchanged.
    EXPECT_EQ(to_utf8(fs::system_complete(path(u"x.", fs::native_name)).string()), odd + "/x.");
    ASSERT_EQ(chdir(cwd), 0);
}

// Several codes share one category, for example 183 and 80 both give 10, so a category cannot be
// turned back into its code.
TEST(FileSystemError, CategoriesOfSystemErrors) {
    struct {
        int code, category;
    } cases[] = {
        {5, 3},    {998, 3}, {19, 4},   {1013, 5}, {123, 6}, {267, 6}, {2, 7},  {55, 7}, {170, 9},
        {183, 10}, {80, 10}, {145, 11}, {112, 13}, {8, 14},  {4, 15},  {87, 1}, {0, 0},
    };
    for (auto& c : cases) EXPECT_EQ(fs::category_of_system_error(c.code), c.category) << c.code;
    fs::filesystem_error e("who", path(u"/a"), ENOENT);
    EXPECT_EQ(e.system_error(), 2);
    EXPECT_EQ(e.who(), "who");
    EXPECT_EQ(e.path1().string(), u"/a");
    EXPECT_TRUE(e.path2().empty());
    fs::filesystem_error copy = e;
    EXPECT_STREQ(copy.what(), e.what());
}

TEST(OsPath, BackslashesBecomeSeparators) {
    EXPECT_EQ(fs::os_path(u"/tmp/x\\Velmap\\Stat"), "/tmp/x/Velmap/Stat");
    // The result is UTF-8: the letter is U+0434, which encodes as the bytes D0 B4.
    EXPECT_EQ(fs::os_path(u"/д"), "/\xD0\xB4");
}

}  // namespace
