// The icon picker's model: the 53 built-in icons with their hot spots and
// pictures, a folder of user icons with damaged and foreign entries, adding
// (also a file already in the folder, and a name already listed), deleting,
// taking the selection, and the thumbnails' geometry.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>

#include "platform/image/picture.h"
#include "sketch_test_util.h"
#include "sketchlayer/file_safety.h"
#include "sketchlayer/sketch_ui_icon_picker.h"
#include "tests/support/xvfb.h"

using namespace sketch;
using sketch_test::read_file;
using sketch_test::write_file;

namespace {

std::string png_of(int w, int h, uint32_t argb) {
    imaging::picture p;
    p.width = w;
    p.height = h;
    p.pixels.assign(static_cast<size_t>(w) * h, argb);
    auto bytes = imaging::encode_png(p);
    return std::string(bytes.begin(), bytes.end());
}

struct picker_fixture : ::testing::Test {
    PrivateTempFolder tmp;
    std::string icons, outside;
    void SetUp() override {
        ASSERT_FALSE(tmp.path().empty());
        icons = tmp.path() + "/icons/";
        outside = tmp.path() + "/outside/";
        ASSERT_TRUE(ensure_directory(icons));
        ASSERT_TRUE(ensure_directory(outside));
    }
};

TEST(SketchIconPicker, the_builtin_icons_their_names_hot_spots_and_pictures) {
    const auto& icons = BuiltinIcons();
    ASSERT_EQ(icons.size(), 53u);
    std::set<std::string> names;
    for (const auto& i : icons) names.insert(i.tag);
    EXPECT_EQ(names.size(), 53u);
    struct Case {
        int index;
        const char* tag;
        double x, y;
    };
    const Case cases[] = {{0, "defpin.png", 0, 1},        {1, "defnote.png", 0.5, 1},     {2, "defflag1.png", 0, 1},
                          {10, "defflag9.png", 0, 1},     {11, "defnum101.png", 0.5, 1},  {12, "defnum201.png", 0.5, 1},
                          {14, "defnum102.png", 0.5, 1},  {40, "defnum310.png", 0.5, 1},  {41, "defarrow1.png", 0.5, 0},
                          {42, "defarrow2.png", 1, 0.5},  {48, "defarrow8.png", 0, 0},    {49, "deffolder.png", 0.5, 0.5},
                          {52, "defpoly.png", 0.5, 0.5}};
    for (const Case& c : cases) {
        EXPECT_EQ(icons[c.index].tag, c.tag) << c.index;
        EXPECT_EQ(icons[c.index].hot_x, c.x) << c.index;
        EXPECT_EQ(icons[c.index].hot_y, c.y) << c.index;
    }
    // Each drawn, and no two alike.
    std::set<std::vector<uint32_t>> pictures;
    for (int i = 0; i < 53; ++i) {
        const imaging::picture& p = BuiltinIconPicture(i);
        ASSERT_EQ(p.width, 32);
        ASSERT_EQ(p.height, 32);
        int opaque = 0;
        for (uint32_t v : p.pixels) opaque += (v >> 24) == 0xFF;
        EXPECT_GT(opaque, 60) << i;
        EXPECT_LT(opaque, 32 * 32) << i;  // transparent around the shape
        pictures.insert(p.pixels);
    }
    EXPECT_EQ(pictures.size(), 53u);
    // A sheet of all of them, 9 a row on white, kept for the eye.
    imaging::picture sheet;
    sheet.width = 9 * 36;
    sheet.height = 6 * 36;
    sheet.pixels.assign(static_cast<size_t>(sheet.width) * sheet.height, 0xFFFFFFFF);
    for (int i = 0; i < 53; ++i) {
        const imaging::picture& p = BuiltinIconPicture(i);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (p.at(x, y) >> 24)
                    sheet.pixels[static_cast<size_t>(i / 9 * 36 + 2 + y) * sheet.width + i % 9 * 36 + 2 + x] = p.at(x, y);
    }
    auto png = imaging::encode_png(sheet);
    std::ofstream(norv_test::artefact_path("sketch-builtin-icons.png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // The arrows' tips are where their hot spots are: defarrow2 points right.
    const imaging::picture& right = BuiltinIconPicture(42);
    EXPECT_EQ(right.at(29, 16) >> 24, 0xFFu);
    EXPECT_EQ(right.at(0, 16) >> 24, 0u);
}

TEST_F(picker_fixture, a_missing_or_empty_folder_gives_the_builtins_and_damaged_files_are_skipped) {
    IconPicker a;
    a.LoadIcons(tmp.path() + "/none");
    EXPECT_EQ(a.thumbnails().size(), 53u);
    EXPECT_EQ(a.selected, 0);
    // Good pictures in name order; damaged ones, hidden files, folders and
    // links are not listed.
    write_file(icons + "b.png", png_of(16, 16, 0xFF00FF00));
    write_file(icons + "a.png", png_of(20, 10, 0xFFFF0000));
    write_file(icons + "damaged.png", png_of(16, 16, 0xFF0000FF).substr(0, 40));
    write_file(icons + "text.png", "not a picture at all");
    write_file(icons + "empty.gif", "");
    write_file(icons + ".hidden.png", png_of(4, 4, 0xFF000000));
    ASSERT_TRUE(ensure_directory(icons + "sub.png"));
    ASSERT_EQ(symlink((icons + "a.png").c_str(), (icons + "link.png").c_str()), 0);
    for (int i = 0; i < 200; ++i) write_file(icons + "bad" + std::to_string(i) + ".png", "\x89PNG\r\n\x1a\n garbage");
    IconPicker p;
    p.LoadIcons(icons);
    ASSERT_EQ(p.thumbnails().size(), 55u);
    EXPECT_EQ(p.thumbnails()[53].filename, "a.png");
    EXPECT_EQ(p.thumbnails()[53].picture.width, 20);
    EXPECT_EQ(p.thumbnails()[54].filename, "b.png");
}

TEST_F(picker_fixture, adding_copies_into_the_folder_but_never_onto_itself) {
    IconPicker p;
    p.LoadIcons(icons);
    const std::string bytes = png_of(24, 24, 0xFF123456);
    write_file(outside + "cafe.png", bytes);
    std::string error;
    ASSERT_TRUE(p.AddUserIcon(outside + "cafe.png", error)) << error;
    EXPECT_EQ(read_file(icons + "cafe.png"), bytes);
    ASSERT_EQ(p.thumbnails().size(), 54u);
    EXPECT_EQ(p.selected, 53);
    // The folder's own file added again: it stays intact, listed once.
    ASSERT_TRUE(p.AddUserIcon(icons + "cafe.png", error)) << error;
    EXPECT_EQ(read_file(icons + "cafe.png"), bytes);
    EXPECT_EQ(p.thumbnails().size(), 54u);
    // Another file of the same name replaces the listed one.
    const std::string other = png_of(8, 8, 0xFF654321);
    ASSERT_TRUE(ensure_directory(outside + "new/"));
    write_file(outside + "new/cafe.png", other);
    ASSERT_TRUE(p.AddUserIcon(outside + "new/cafe.png", error));
    EXPECT_EQ(read_file(icons + "cafe.png"), other);
    ASSERT_EQ(p.thumbnails().size(), 54u);
    EXPECT_EQ(p.thumbnails()[53].picture.width, 8);
    // Not a picture: nothing added, nothing copied, a reason.
    write_file(outside + "notes.png", "hello");
    error.clear();
    EXPECT_FALSE(p.AddUserIcon(outside + "notes.png", error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(file_exists(icons + "notes.png"));
    EXPECT_EQ(p.thumbnails().size(), 54u);
    EXPECT_FALSE(p.AddUserIcon(outside + "missing.png", error));
    // A picker without its folder copies nowhere.
    IconPicker unloaded;
    EXPECT_FALSE(unloaded.AddUserIcon(outside + "cafe.png", error));
    EXPECT_TRUE(unloaded.thumbnails().empty());
}

TEST_F(picker_fixture, deleting_is_for_user_icons_and_the_selection_gives_hot_spots) {
    write_file(icons + "mine.png", png_of(16, 16, 0xFF00FF00));
    IconPicker p;
    p.LoadIcons(icons);
    for (int i = 0; i < 53; ++i) {
        p.selected = i;
        EXPECT_FALSE(p.CanDelete()) << i;
    }
    p.selected = 42;
    ASSERT_TRUE(p.TakeSelection());
    EXPECT_EQ(p.chosen_filename, "defarrow2.png");
    EXPECT_EQ(p.chosen_hot_x, 1);
    EXPECT_EQ(p.chosen_hot_y, 0.5);
    p.selected = 53;
    EXPECT_TRUE(p.CanDelete());
    ASSERT_TRUE(p.TakeSelection());
    EXPECT_EQ(p.chosen_filename, "mine.png");
    EXPECT_EQ(p.chosen_hot_x, 0.5);
    EXPECT_EQ(p.chosen_hot_y, 0.5);
    // Deleted even when its file is already gone.
    ASSERT_EQ(unlink((icons + "mine.png").c_str()), 0);
    p.DeleteSelected();
    EXPECT_EQ(p.thumbnails().size(), 53u);
    EXPECT_EQ(p.selected, 52);
    p.selected = -1;
    EXPECT_FALSE(p.TakeSelection());
}

TEST(SketchIconPicker, pictures_fit_their_cells_and_columns_follow_the_width) {
    struct Case {
        int w, h;
        RECT out;
    };
    const RECT area{2, 2, 62, 62};
    const Case cases[] = {{32, 32, {16, 16, 48, 48}},
                          {120, 60, {2, 17, 62, 47}},
                          {60, 120, {17, 2, 47, 62}},
                          {60, 60, {2, 2, 62, 62}},
                          {0, 10, {0, 0, 0, 0}}};
    for (const Case& c : cases) {
        RECT r = FitPicture(c.w, c.h, area);
        EXPECT_EQ(r.left, c.out.left) << c.w << "x" << c.h;
        EXPECT_EQ(r.top, c.out.top) << c.w << "x" << c.h;
        EXPECT_EQ(r.right, c.out.right) << c.w << "x" << c.h;
        EXPECT_EQ(r.bottom, c.out.bottom) << c.w << "x" << c.h;
    }
    RECT none = FitPicture(10, 10, RECT{5, 5, 5, 40});
    EXPECT_EQ(none.right, 0);
    EXPECT_EQ(ColumnsForWidth(414, 64, 6), 6);
    EXPECT_EQ(ColumnsForWidth(640, 64, 6), 10);
    EXPECT_EQ(ColumnsForWidth(40, 64, 10), 10);
}

}  // namespace

namespace {

// An icon stored into a resource folder: names that are no plain file names
// store nothing and touch nothing; an icon the layers brought with them is
// left; an icon that is nowhere is refused; a resource file of the same name
// is replaced by the chosen icon, and left when it holds the same bytes.
TEST_F(picker_fixture, icons_stored_into_the_resource_folder) {
    const std::string res = tmp.path() + "/files";
    const std::string mine = png_of(4, 4, 0xFF0000FF);
    write_file(icons + "mine.png", mine);
    const struct {
        const char* file;
        bool ok;
        bool stored;  // a file of that name is in the resource folder after
    } cases[] = {
        {"", true, false},
        {"..", true, false},
        {"../mine.png", true, false},
        {"http://example.org/x.png", true, false},
        {"C:\\icons\\x.png", true, false},
        {"nowhere.png", false, false},
        {"mine.png", true, true},
        {"defflag3.png", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string why;
        EXPECT_EQ(StoreIconInResources(c.file, icons, res, why), c.ok) << why;
        EXPECT_EQ(c.ok, why.empty()) << why;
        if (*c.file) {
            EXPECT_EQ(file_exists(res + "/" + c.file), c.stored);
        }
    }
    EXPECT_FALSE(file_exists(tmp.path() + "/mine.png"));
    EXPECT_EQ(read_file(res + "/mine.png"), mine);
    // Brought by the layers, not in the picker's folder: left as it is.
    write_file(res + "/theirs.png", "not even a picture");
    std::string why;
    EXPECT_TRUE(StoreIconInResources("theirs.png", icons, res, why));
    EXPECT_EQ(read_file(res + "/theirs.png"), "not even a picture");
    // Another picture of the same name in the resource folder gives way to
    // the chosen one; the same bytes again change nothing (not even the file).
    const std::string other = png_of(4, 4, 0xFF00FF00);
    write_file(icons + "mine.png", other);
    EXPECT_TRUE(StoreIconInResources("mine.png", icons, res, why));
    EXPECT_EQ(read_file(res + "/mine.png"), other);
    struct stat before {}, after {};
    ASSERT_EQ(stat((res + "/mine.png").c_str(), &before), 0);
    EXPECT_TRUE(StoreIconInResources("mine.png", icons, res, why));
    ASSERT_EQ(stat((res + "/mine.png").c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    // No resource folder: refused.
    EXPECT_FALSE(StoreIconInResources("mine.png", icons, "", why));
}

}  // namespace
