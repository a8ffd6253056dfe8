// The drawing layer's own dialog pieces under a private Xvfb, as a user
// sees them: the icon picker's thumbnails (a 32-pixel user icon drawn at its
// size in the middle of its cell, a wide one shrunk to the cell keeping its
// proportions, the selected cell highlighted), the colour selector's list
// (the "Авто" swatch and the 40 colours where they belong), and the
// properties dialog's city list dropped down with its rows written in it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/image/picture.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "shell/dialogs/option_controls.h"
#include "sketchlayer/plugin/sketch_properties_dialog.h"
#include "sketchlayer/sketch_color_dialog.h"
#include "sketchlayer/sketch_icon_dialog.h"
#include "tests/support/site_window.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x11_screen.h"

using namespace sketch;

namespace {

void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void keep(const imaging::picture& p, const std::string& name) {
    auto png = imaging::encode_png(p);
    std::ofstream(norv_test::artefact_path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

void write_png(const std::string& path, int w, int h, uint32_t argb) {
    imaging::picture p;
    p.width = w;
    p.height = h;
    p.pixels.assign(static_cast<std::size_t>(w) * h, argb);
    auto bytes = imaging::encode_png(p);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void click_at(HWND w, int x, int y) {
    win32_input::mouse_move(w, x, y);
    win32_input::mouse_button(w, win32_input::button::left, true, x, y);
    win32_input::mouse_button(w, win32_input::button::left, false, x, y);
}

uint32_t rgb_of(COLORREF c) {
    return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}

// Dark pixels (text) of a rectangle.
int dark_in(const imaging::picture& shot, const RECT& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            uint32_t v = norv_test::rgb_at(shot, x, y);
            n += ((v >> 16) & 255) < 90 && ((v >> 8) & 255) < 90 && (v & 255) < 90;
        }
    return n;
}

TEST(sketch_style_dialogs_x11, the_icon_pickers_thumbnails_as_drawn) {
    if (!norv_test::start_x11_backend()) GTEST_SKIP() << "no X server could be started";
    norv_test::temp_dir dir;
    std::string folder = dir / "icons";
    std::filesystem::create_directories(folder);
    write_png(folder + "/a_red.png", 32, 32, 0xFFFF0000);
    write_png(folder + "/b_wide.png", 120, 60, 0xFF0000FF);
    std::ofstream(folder + "/c_damaged.png") << "not a picture";
    IconPicker picker;
    picker.LoadIcons(folder);
    ASSERT_EQ(picker.thumbnails().size(), static_cast<std::size_t>(kBuiltinIconCount + 2));
    HWND frame = norv_test::make_site_window(u"SketchIconX11Frame", norv_test::white_site_proc, 600, 500, u"Город");
    SketchIconDialog dlg(picker);
    ASSERT_TRUE(dlg.Open(frame, [](bool) {}));
    pump();
    // The red icon selected, the list scrolled to the user icons' rows.
    dlg.ScrollTo(kBuiltinIconCount + 1);
    picker.selected = kBuiltinIconCount;
    InvalidateRect(dlg.list(), nullptr, FALSE);
    RECT red = dlg.CellRect(kBuiltinIconCount), wide = dlg.CellRect(kBuiltinIconCount + 1);
    RECT pin = dlg.CellRect(dlg.top_row() * dlg.columns());  // the first icon shown
    norv_test::server_pixels server;
    imaging::picture shot;
    auto drawn = [&] {
        shot = server.grab(dlg.GetHwnd());
        return shot.width > 0 && norv_test::rgb_at(shot, red.left + 32, red.top + 32) == 0xFF0000 &&
               norv_test::rgb_at(shot, wide.left + 32, wide.top + 32) == 0x0000FF;
    };
    bool shown = norv_test::pump_until(pump, drawn);
    keep(shot, "sketch-icon-picker.png");
    ASSERT_TRUE(shown) << std::hex << norv_test::rgb_at(shot, red.left + 32, red.top + 32);
    // 32 x 32 unscaled, 14 pixels into the 60-pixel working area (2 + 14 from
    // the cell's corner), on the selection's colour.
    EXPECT_EQ(norv_test::count_rgb(shot, 0xFF0000, red.left, red.top, red.right, red.bottom), 32 * 32);
    EXPECT_EQ(norv_test::rgb_at(shot, red.left + 16, red.top + 16), 0xFF0000u);
    EXPECT_NE(norv_test::rgb_at(shot, red.left + 15, red.top + 16), 0xFF0000u);
    EXPECT_NE(norv_test::rgb_at(shot, red.left + 48, red.top + 48), 0xFF0000u);
    uint32_t highlight = rgb_of(GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(norv_test::rgb_at(shot, red.left + 4, red.top + 4), highlight);
    // 120 x 60 shrunk to 60 x 30, 15 pixels down; not selected: window colour.
    EXPECT_EQ(norv_test::count_rgb(shot, 0x0000FF, wide.left, wide.top, wide.right, wide.bottom), 60 * 30);
    EXPECT_EQ(norv_test::rgb_at(shot, wide.left + 2, wide.top + 17), 0x0000FFu);
    EXPECT_NE(norv_test::rgb_at(shot, wide.left + 2, wide.top + 16), 0x0000FFu);
    EXPECT_EQ(norv_test::rgb_at(shot, wide.left + 4, wide.top + 4), rgb_of(GetSysColor(COLOR_WINDOW)));
    // Built-in icons are drawn in their cells (not blank).
    EXPECT_GT(dark_in(shot, pin), 30);
    EXPECT_EQ(dlg.top_row(), (kBuiltinIconCount + 1) / 6 - 3);
    DestroyWindow(frame);
    pump();
}

TEST(sketch_style_dialogs_x11, the_colour_list_and_the_city_list_as_drawn) {
    if (!norv_test::start_x11_backend()) GTEST_SKIP() << "no X server could be started";
    HWND frame = norv_test::make_site_window(u"SketchStyleX11Frame", norv_test::white_site_proc, 600, 700, u"Город");
    TUIDocument doc("Город");
    TUIProxy proxy = TUIProxy::CreateNew(UIKind::Point, doc, GeoPoint{30, 50});
    proxy.address_mode = true;
    SketchPropertiesDialog dlg;
    dlg.address.cities = [] { return NamedRows{{u"Москва", 1}, {u"Зеленоград", 2}, {u"Троицк", 3}}; };
    ASSERT_TRUE(dlg.Edit(frame, proxy, &doc, nullptr, [](bool) {}));
    dlg.ShowPage(SketchPropertiesDialog::kCoordsPage);
    pump();
    HWND h = dlg.GetHwnd();
    // The city list, dropped down by a click.
    RECT city = NorvShell::ChildRect(GetDlgItem(h, SketchPropertiesDialog::kCity));
    click_at(h, city.left + 10, (city.top + city.bottom) / 2);
    ASSERT_TRUE(norv_test::pump_until(pump, [&] { return dlg.city_list().IsDroppedDown(); }));
    HWND list = dlg.city_list().GetListHwnd();
    norv_test::server_pixels server;
    imaging::picture shot;
    auto listed = [&] {
        shot = server.grab(list);
        return shot.width > 0 && dark_in(shot, dlg.city_list().GetRowRect(2)) > 20;
    };
    bool shown = norv_test::pump_until(pump, listed);
    keep(shot, "sketch-city-list.png");
    ASSERT_TRUE(shown);
    // Three rows, each with its name; nothing below the last.
    EXPECT_EQ(shot.height, 3 * CXTPDropList::kRowHeight + 2);
    for (int row = 0; row < 3; ++row) EXPECT_GT(dark_in(shot, dlg.city_list().GetRowRect(row)), 20) << row;
    // "Троицк" is narrower than "Зеленоград": its row ends sooner.
    RECT tail = dlg.city_list().GetRowRect(1);
    tail.left = 70;
    RECT tail2 = dlg.city_list().GetRowRect(2);
    tail2.left = 70;
    EXPECT_GT(dark_in(shot, tail), dark_in(shot, tail2));
    win32_input::key(VK_ESCAPE, true);
    win32_input::key(VK_ESCAPE, false);
    ASSERT_TRUE(norv_test::pump_until(pump, [&] { return !dlg.city_list().IsDroppedDown(); }));
    imaging::picture dialog_shot = server.grab(h);
    if (dialog_shot.width > 0) keep(dialog_shot, "sketch-point-properties.png");
    DestroyWindow(frame);
    pump();

    // The colour selector's list of a line's dialog.
    HWND frame2 = norv_test::make_site_window(u"SketchStyleX11Frame2", norv_test::white_site_proc, 600, 700, u"Город");
    TUIProxy line = TUIProxy::CreateNew(UIKind::Line, doc);
    SketchPropertiesDialog dlg2;
    ASSERT_TRUE(dlg2.Edit(frame2, line, &doc, nullptr, [](bool) {}));
    dlg2.ShowPage(SketchPropertiesDialog::kStylePage);
    pump();
    HWND h2 = dlg2.GetHwnd();
    HWND selector = GetDlgItem(h2, SketchPropertiesDialog::kLineColor);
    RECT s = NorvShell::ChildRect(selector);
    click_at(h2, s.left + 10, (s.top + s.bottom) / 2);
    ASSERT_TRUE(norv_test::pump_until(pump, [&] { return ColorSelectorList(selector) != nullptr; }));
    HWND colours = ColorSelectorList(selector);
    const auto& palette = SelectorColors();
    int count = static_cast<int>(palette.size());
    ASSERT_EQ(count, 40);
    auto swatches = [&] {
        shot = server.grab(colours);
        if (shot.width <= 0) return false;
        for (int i = 0; i < 40; ++i) {
            RECT r = ColorSelectorRow(i + 1);
            if (norv_test::rgb_at(shot, (r.left + r.right) / 2, (r.top + r.bottom) / 2) != rgb_of(palette[i]))
                return false;
        }
        return true;
    };
    bool painted = norv_test::pump_until(pump, swatches);
    keep(shot, "sketch-colour-list.png");
    ASSERT_TRUE(painted);
    RECT a = ColorSelectorRow(kColorSelectorAuto), more = ColorSelectorRow(kColorSelectorMore);
    EXPECT_EQ(norv_test::rgb_at(shot, a.left + 10, (a.top + a.bottom) / 2), 0x990000u);  // "Авто": 153
    EXPECT_GT(dark_in(shot, RECT{a.left + 24, a.top, a.right, a.bottom}), 15);           // its caption
    EXPECT_GT(dark_in(shot, more), 40);                                                   // "Другие цвета..."
    DestroyWindow(frame2);
    pump();
}

}  // namespace
