// The icon picker's window on the headless window system with scripted
// mouse and keys: the 53 built-in icons and the readable user icons of the
// folder (a damaged image, a folder and a hidden file are passed over) in
// six columns; the keyboard scrolls to the last icon; a double click takes
// an icon with its hot spot; "Добавить из файла" copies a file into the
// folder, leaves a file already in the folder as it is, and refuses a
// damaged one with a message; "Удалить" of the context menu deletes a user
// icon and is greyed on a built-in one; the owner waits while the picker is
// open.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/image/picture.h"
#include "platform/shell/message_box.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "shell/dialogs/dialog_controls.h"
#include "shell/dialogs/file_open_dialog.h"
#include "shell/dialogs/option_controls.h"
#include "sketchlayer/sketch_icon_dialog.h"
#include "tests/support/site_window.h"
#include "tests/support/temp_dir.h"
#include "util/utf8.h"

using namespace sketch;

namespace {

void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

void click_in(HWND top, int x, int y, win32_input::button b = win32_input::button::left) {
    win32_input::mouse_move(top, x, y);
    win32_input::mouse_button(top, b, true, x, y);
    win32_input::mouse_button(top, b, false, x, y);
    pump();
}

void press(UINT vk) {
    win32_input::key(vk, true);
    win32_input::key(vk, false);
    pump();
}

void write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> png(int w, int h, uint32_t colour) {
    imaging::picture p;
    p.width = w;
    p.height = h;
    p.pixels.assign(static_cast<std::size_t>(w) * h, colour);
    return imaging::encode_png(p);
}

struct icon_fixture : ::testing::Test {
    norv_test::temp_dir dir;
    std::string folder = dir / "icons";
    HWND owner = norv_test::make_site_window(u"SketchIconOwner", norv_test::white_site_proc, 800, 600);
    std::vector<std::string> boxes;
    std::u16string answer;  // the file-open dialog's answer (empty: cancelled)
    void SetUp() override {
        std::filesystem::create_directories(folder + "/sub");
        write(folder + "/a_red.png", png(32, 32, 0xFFFF0000));
        write(folder + "/b_damaged.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
        write(folder + "/.hidden.png", png(8, 8, 0xFF00FF00));
        platform::set_message_box_hook([this](const std::string&, const std::string& text, unsigned) {
            boxes.push_back(text);
        });
        NorvShell::SetFileOpenHook([this](HWND, const NorvShell::FileOpenRequest& r, std::u16string& path) {
            EXPECT_EQ(r.default_extension, u"png");
            path = answer;
            return !answer.empty();
        });
    }
    void TearDown() override {
        NorvShell::SetFileOpenHook({});
        platform::set_message_box_hook({});
        DestroyWindow(owner);
        pump();
    }
    static POINT centre(HWND list, const RECT& cell) {
        (void)list;
        return POINT{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
    }
    void click_link(HWND dialog) {
        RECT r = NorvShell::ChildRect(GetDlgItem(dialog, SketchIconDialog::kLoadFile));
        click_in(dialog, r.left + 10, (r.top + r.bottom) / 2);
    }
};

TEST_F(icon_fixture, the_folders_icons_scrolled_to_and_one_taken_with_a_double_click) {
    IconPicker picker;
    picker.LoadIcons(folder);
    ASSERT_EQ(picker.thumbnails().size(), static_cast<std::size_t>(kBuiltinIconCount + 1));
    EXPECT_EQ(picker.thumbnails().back().filename, "a_red.png");
    SketchIconDialog dlg(picker);
    bool done = false, taken = false;
    ASSERT_TRUE(dlg.Open(owner, [&](bool a) {
        done = true;
        taken = a;
    }));
    pump();
    char16_t caption[64] = {};
    GetWindowTextW(dlg.GetHwnd(), caption, 63);
    EXPECT_EQ(std::u16string(caption), u"Выбор значка");
    EXPECT_FALSE(IsWindowEnabled(owner));
    EXPECT_EQ(dlg.columns(), 6);
    EXPECT_EQ(picker.selected, 0);
    // End: the last (user) icon, its row scrolled into view (4 rows show).
    press(VK_END);
    EXPECT_EQ(picker.selected, kBuiltinIconCount);
    EXPECT_EQ(dlg.top_row(), kBuiltinIconCount / 6 - 3);
    RECT last = dlg.CellRect(kBuiltinIconCount);
    EXPECT_GE(last.top, 0);
    EXPECT_LE(last.bottom, SketchIconDialog::kListHeight);
    // A click selects the arrow of index 42; a double click takes it.
    POINT p = centre(dlg.list(), dlg.CellRect(42));
    POINT in_dialog = p;  // the list sits at the dialog's top-left corner
    click_in(dlg.GetHwnd(), in_dialog.x, in_dialog.y);
    EXPECT_EQ(picker.selected, 42);
    EXPECT_EQ(dlg.IndexAt(p), 42);
    click_in(dlg.GetHwnd(), in_dialog.x, in_dialog.y);
    click_in(dlg.GetHwnd(), in_dialog.x, in_dialog.y);
    pump();
    EXPECT_TRUE(done);
    EXPECT_TRUE(taken);
    EXPECT_EQ(picker.chosen_filename, "defarrow2.png");
    EXPECT_DOUBLE_EQ(picker.chosen_hot_x, 1.0);
    EXPECT_DOUBLE_EQ(picker.chosen_hot_y, 0.5);
    EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(icon_fixture, icons_added_from_files_and_a_user_icon_deleted) {
    IconPicker picker;
    picker.LoadIcons(folder);
    SketchIconDialog dlg(picker);
    bool taken = true;
    ASSERT_TRUE(dlg.Open(owner, [&](bool a) { taken = a; }));
    pump();
    HWND h = dlg.GetHwnd();
    std::size_t loaded = picker.thumbnails().size();

    // A file from elsewhere: copied into the folder and selected.
    std::string outside = dir / "blue.png";
    write(outside, png(120, 60, 0xFF0000FF));
    answer = unicore::from_utf8(outside);
    click_link(h);
    ASSERT_EQ(picker.thumbnails().size(), loaded + 1);
    EXPECT_EQ(read(folder + "/blue.png"), read(outside));
    EXPECT_EQ(picker.thumbnails()[static_cast<std::size_t>(picker.selected)].filename, "blue.png");

    // A file already in the folder: not copied onto itself, not listed twice.
    std::vector<uint8_t> before = read(folder + "/a_red.png");
    answer = unicore::from_utf8(folder + "/../icons/a_red.png");
    click_link(h);
    EXPECT_EQ(picker.thumbnails().size(), loaded + 1);
    EXPECT_EQ(read(folder + "/a_red.png"), before);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(picker.thumbnails()[static_cast<std::size_t>(picker.selected)].filename, "a_red.png");

    // A damaged image: the reason in a message box, nothing added or copied.
    std::string bad = dir / "broken.png";
    write(bad, {0x89, 'P', 'N', 'G', 0, 0});
    answer = unicore::from_utf8(bad);
    click_link(h);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(picker.thumbnails().size(), loaded + 1);
    EXPECT_FALSE(std::filesystem::exists(folder + "/broken.png"));
    // Cancelling the file dialog changes nothing.
    answer.clear();
    click_link(h);
    EXPECT_EQ(picker.thumbnails().size(), loaded + 1);

    // "Удалить" on the selected user icon (the menu answered by the keys).
    int blue = -1;
    for (std::size_t i = 0; i < picker.thumbnails().size(); ++i)
        if (picker.thumbnails()[i].filename == "blue.png") blue = static_cast<int>(i);
    ASSERT_GE(blue, kBuiltinIconCount);
    dlg.ScrollTo(blue);
    POINT p = centre(dlg.list(), dlg.CellRect(blue));
    // The right button selects the icon, then opens the menu.
    win32_input::mouse_move(h, p.x, p.y);
    win32_input::mouse_button(h, win32_input::button::right, true, p.x, p.y);
    win32_input::mouse_button(h, win32_input::button::right, false, p.x, p.y);
    win32_input::key(VK_DOWN, true);
    win32_input::key(VK_DOWN, false);
    win32_input::key(VK_RETURN, true);
    win32_input::key(VK_RETURN, false);
    pump();
    EXPECT_EQ(picker.thumbnails().size(), loaded);
    EXPECT_FALSE(std::filesystem::exists(folder + "/blue.png"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/a_red.png"));
    EXPECT_TRUE(dlg.IsRunning());
    // On a built-in icon the item is greyed: Enter chooses nothing.
    dlg.ScrollTo(3);
    p = centre(dlg.list(), dlg.CellRect(3));
    win32_input::mouse_move(h, p.x, p.y);
    win32_input::mouse_button(h, win32_input::button::right, true, p.x, p.y);
    win32_input::mouse_button(h, win32_input::button::right, false, p.x, p.y);
    win32_input::key(VK_RETURN, true);
    win32_input::key(VK_RETURN, false);
    win32_input::key(VK_ESCAPE, true);
    win32_input::key(VK_ESCAPE, false);
    pump();
    EXPECT_EQ(picker.selected, 3);
    EXPECT_EQ(picker.thumbnails().size(), loaded);
    if (dlg.IsRunning()) {
        RECT c = NorvShell::ChildRect(GetDlgItem(h, SketchIconDialog::kCancel));
        click_in(h, c.left + 10, c.top + 8);
    }
    EXPECT_FALSE(taken);
    EXPECT_TRUE(IsWindowEnabled(owner));
}

}  // namespace
