// The layers panel's tree under a private Xvfb as a user sees it: the rows
// of two selected siblings in the highlight colour, a hidden object's text
// in grey, a brand folder's in red, and the rows in their new order after a
// drag with the mouse; the window is read back from the server and kept as
// screenshots.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "platform/image/picture.h"
#include "platform/win32/input.h"
#include "platform/win32/menu.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "sketchlayer/sketch_ui_layers_panel.h"
#include "sketchlayer/sketch_ui_tree_pictures.h"
#include "tests/support/site_window.h"
#include "tests/support/x11_screen.h"

using namespace sketch;

namespace {

struct Host : LayersPanelHost {
    bool Ask(const std::string&, const std::string&) override { return true; }
    void Error(const std::string&, const std::string&) override {}
};

template <class T>
T* add(TUIFolder* parent, TUIDocument* doc, const std::string& name) {
    auto o = std::make_unique<T>(parent, doc);
    T* raw = o.get();
    raw->name = name;
    parent->AddChild(std::move(o));
    return raw;
}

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

struct Counts {
    int highlight = 0, dark = 0, grey = 0, red = 0, area = 0;
};

// What the text rectangle of an object's row shows on the server.
Counts row(const imaging::picture& shot, LayersPanel& panel, TUIObject* o, uint32_t highlight) {
    Counts c;
    RECT r{};
    if (!panel.tree().GetItemRect(panel.NodeOf(o), &r, true)) return c;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            uint32_t v = norv_test::rgb_at(shot, x, y);
            int R = (v >> 16) & 255, G = (v >> 8) & 255, B = v & 255;
            ++c.area;
            c.highlight += v == highlight;
            c.dark += R < 64 && G < 64 && B < 64;
            c.grey += R > 96 && R < 224 && std::abs(R - G) < 8 && std::abs(G - B) < 8;
            c.red += R > 180 && G < 90 && B < 90;
        }
    return c;
}

TEST(layers_panel_x11, selection_colours_and_a_mouse_drag_as_seen_on_the_server) {
    if (!norv_test::start_x11_backend()) GTEST_SKIP() << "no X server could be started";
    HWND site = norv_test::make_site_window(u"LayersPanelX11Site", norv_test::white_site_proc, 320,
                                            400, u"Слои");
    ASSERT_NE(site, nullptr);
    TUIDocument doc("Город");
    auto* brand = add<TUIFolder>(&doc, &doc, "Слои города");
    brand->open = true;
    add<TUIPoint>(brand, &doc, "Вокзал");
    auto* user = add<TUIFolder>(&doc, &doc, "Мои слои");
    user->open = true;
    auto* p1 = add<TUIPoint>(user, &doc, "Кафе на площади");
    auto* p2 = add<TUIPoint>(user, &doc, "Библиотека");
    auto* hidden = add<TUIPoint>(user, &doc, "Скрытая точка");
    hidden->visible = false;
    auto* line = add<TUILine>(user, &doc, "Маршрут прогулки");
    doc.split_index = 1;
    Host host;
    LayersPanel panel(doc, host);
    ASSERT_TRUE(panel.Create(site, RECT{0, 0, 320, 400}, 3));
    HFONT font =
        CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"DejaVu Sans");
    panel.tree().SetFont(font);
    panel.Rebuild();
    panel.Click(p1, false, false);
    panel.Click(p2, true, false);
    const uint32_t highlight = [] {
        COLORREF c = GetSysColor(COLOR_HIGHLIGHT);
        return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
    }();

    norv_test::server_pixels server;
    imaging::picture shot;
    auto shows_selection = [&] {
        shot = server.grab(site);
        if (shot.width == 0) return false;
        Counts a = row(shot, panel, p1, highlight), b = row(shot, panel, p2, highlight);
        return a.area > 0 && a.highlight * 2 > a.area && b.highlight * 2 > b.area;
    };
    ASSERT_TRUE(norv_test::pump_until(pump, shows_selection));
    keep(shot, "sketch-layers-panel.png");
    // Unselected rows have no highlight; hidden text is grey, never dark;
    // the brand folder's text is red; ordinary text is dark.
    Counts h = row(shot, panel, hidden, highlight);
    EXPECT_EQ(h.highlight, 0);
    EXPECT_EQ(h.dark, 0);
    EXPECT_GT(h.grey, 20);
    Counts br = row(shot, panel, brand, highlight);
    EXPECT_GT(br.red, 20);
    EXPECT_EQ(br.dark, 0);
    Counts ln = row(shot, panel, line, highlight);
    EXPECT_EQ(ln.highlight, 0);
    EXPECT_GT(ln.dark, 20);

    // The two selected points dragged with the mouse onto the line go in
    // front of it: the rows below show the new order.
    RECT from{}, to{};
    ASSERT_TRUE(panel.tree().GetItemRect(panel.NodeOf(p2), &from, true));
    ASSERT_TRUE(panel.tree().GetItemRect(panel.NodeOf(line), &to, true));
    POINT a{(from.left + from.right) / 2, (from.top + from.bottom) / 2};
    POINT b{(to.left + to.right) / 2, (to.top + to.bottom) / 2};
    win32_input::mouse_button(site, win32_input::button::left, true, a.x, a.y);
    for (int i = 1; i <= 4; ++i) win32_input::mouse_move(site, a.x, a.y + (b.y - a.y) * i / 4);
    win32_input::mouse_button(site, win32_input::button::left, false, b.x, b.y);
    ASSERT_TRUE(norv_test::pump_until(
        pump, [&] { return !panel.dragging() && user->children[0].get() == hidden; }));
    ASSERT_EQ(user->children.size(), 4u);
    EXPECT_EQ(user->children[1].get(), p1);
    EXPECT_EQ(user->children[2].get(), p2);
    EXPECT_EQ(user->children[3].get(), line);
    // On the server: the selection now sits on the rows below the hidden point.
    auto moved = [&] {
        shot = server.grab(site);
        if (shot.width == 0) return false;
        RECT rh{}, r1{};
        if (!panel.tree().GetItemRect(panel.NodeOf(hidden), &rh, true) ||
            !panel.tree().GetItemRect(panel.NodeOf(p1), &r1, true) || r1.top <= rh.top)
            return false;
        Counts a = row(shot, panel, p1, highlight), c = row(shot, panel, p2, highlight);
        Counts hid = row(shot, panel, hidden, highlight);
        return a.highlight * 2 > a.area && c.highlight * 2 > c.area && hid.highlight == 0;
    };
    EXPECT_TRUE(norv_test::pump_until(pump, moved));
    keep(shot, "sketch-layers-panel-dropped.png");
    panel.tree().DestroyWindow();
    DestroyWindow(site);
    DeleteObject(font);
}

// The share of a default picture's opaque pixels that a node's picture
// place shows in the picture's own colours.
double picture_match(const imaging::picture& shot, LayersPanel& panel, TUIObject* o, int picture) {
    RECT r{};
    if (!panel.tree().GetItemImageRect(panel.NodeOf(o), &r)) return 0;
    imaging::picture want = PanelPicture(picture);
    int opaque = 0, same = 0;
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x) {
            uint32_t w = want.at(x, y);
            if ((w >> 24) != 0xFF) continue;
            ++opaque;
            same += norv_test::rgb_at(shot, r.left + x, r.top + y) == (w & 0xFFFFFF);
        }
    return opaque ? double(same) / opaque : 0;
}

// What the menu's timer saw of the open menu.
struct MenuSeen {
    imaging::picture shot;
    int ticks = 0;
} menu_seen;

// Runs inside the menu's loop: once the menu's window shows on the server,
// keeps its picture and ends the menu.
void menu_timer(HWND, UINT, UINT_PTR id, DWORD) {
    ++menu_seen.ticks;
    HWND menu = FindWindowW(u"#32768", nullptr);
    if (menu) {
        norv_test::server_pixels server;
        imaging::picture p = server.grab(menu);
        if (p.width > 0 && p.height > 100) {
            menu_seen.shot = p;
            EndMenu();
        }
    }
    if (menu_seen.ticks > 400) EndMenu();  // never stays open
    if (!menu) return;
    (void)id;
}

// The tree's pictures and its context menu on the server: each kind's
// node shows its picture beside its text, and a right click opens the
// menu of the panel's actions.
TEST(layers_panel_x11, tree_pictures_and_the_context_menu_as_seen_on_the_server) {
    if (!norv_test::start_x11_backend()) GTEST_SKIP() << "no X server could be started";
    HWND site = norv_test::make_site_window(u"LayersPanelX11Pictures", norv_test::white_site_proc, 320, 400, u"Слои");
    ASSERT_NE(site, nullptr);
    TUIDocument doc("Город");
    auto* folder = add<TUIFolder>(&doc, &doc, "Мои слои");
    folder->open = true;
    auto* group = add<TUIGroup>(&doc, &doc, "Пробки");
    auto* point = add<TUIPoint>(folder, &doc, "Кафе на площади");
    auto* line = add<TUILine>(folder, &doc, "Маршрут прогулки");
    auto* poly = add<TUIPolygon>(folder, &doc, "Парк");
    auto* notes = add<TUIFolder>(&doc, &doc, "Заметки на карте");
    notes->open = true;
    notes->special = true;
    notes->tree_image_index = kNotesFolderImageIndex;
    auto* note = add<TUIPoint>(notes, &doc, "Встреча в шесть");
    note->tree_image_index = kNoteImageIndex;
    Host host;
    LayersPanel panel(doc, host);
    ASSERT_TRUE(panel.Create(site, RECT{0, 0, 320, 400}, 3));
    HFONT font = CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"DejaVu Sans");
    panel.tree().SetFont(font);
    panel.Rebuild();
    const std::pair<TUIObject*, int> nodes[] = {{folder, 0}, {group, 1}, {point, 2}, {line, 3},
                                                {poly, 4},   {note, 5},  {notes, 6}};
    norv_test::server_pixels server;
    imaging::picture shot;
    auto pictured = [&] {
        shot = server.grab(site);
        if (shot.width == 0) return false;
        for (auto [o, i] : nodes)
            if (picture_match(shot, panel, o, i) < 0.9) return false;
        return true;
    };
    bool shown = norv_test::pump_until(pump, pictured);
    keep(shot, "sketch-layers-tree-pictures.png");
    for (auto [o, i] : nodes) EXPECT_GE(picture_match(shot, panel, o, i), 0.9) << o->name;
    ASSERT_TRUE(shown);

    // A right click on the point: its menu, read back while it is open.
    RECT r{};
    ASSERT_TRUE(panel.tree().GetItemRect(panel.NodeOf(point), &r, true));
    POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    menu_seen = MenuSeen{};
    UINT_PTR timer = SetTimer(nullptr, 0, 20, menu_timer);
    win32_input::mouse_move(site, at.x, at.y);
    win32_input::mouse_button(site, win32_input::button::right, true, at.x, at.y);
    win32_input::mouse_button(site, win32_input::button::right, false, at.x, at.y);
    ASSERT_TRUE(norv_test::pump_until(pump, [&] { return menu_seen.shot.width > 0 || menu_seen.ticks > 400; }));
    KillTimer(nullptr, timer);
    ASSERT_GT(menu_seen.shot.width, 0) << "no menu showed";
    keep(menu_seen.shot, "sketch-layers-context-menu.png");
    // Twelve rows of text and separators: dark text over most of its height.
    int dark_rows = 0;
    for (int y = 0; y < menu_seen.shot.height; ++y) {
        int dark = 0;
        for (int x = 0; x < menu_seen.shot.width; ++x) {
            uint32_t v = norv_test::rgb_at(menu_seen.shot, x, y);
            dark += ((v >> 16) & 255) < 80 && ((v >> 8) & 255) < 80 && (v & 255) < 80;
        }
        dark_rows += dark > 3;
    }
    EXPECT_GT(dark_rows, 60);
    EXPECT_GT(menu_seen.shot.height, 150);
    ASSERT_EQ(panel.Selection().size(), 1u);
    EXPECT_EQ(panel.Selection()[0], point);
    panel.tree().DestroyWindow();
    DestroyWindow(site);
    DeleteObject(font);
}

}  // namespace
