// A polygon drawn with clicks on a map window while its properties dialog is
// open, under a private Xvfb as a user sees it: the red vertex squares and
// the outline after the clicks, the area in the fill colour chosen in the
// dialog, and the shape gone from the map when the dialog is saved (the
// tool leaves; the layer draws the saved object).  The map here is a window
// of the test's own standing in for the city window's map, passing its
// mouse events and its painting to the tool as the host's tool adapter does.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/image/picture.h"
#include "platform/toolkit/tooltip.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "shell/dialogs/option_controls.h"
#include "sketchlayer/plugin/sketch_layer_page.h"
#include "sketchlayer/plugin/sketch_properties_dialog.h"
#include "sketchlayer/sketch_ui_tree_pictures.h"
#include "tests/support/site_window.h"
#include "tests/support/x11_screen.h"

#include <X11/extensions/Xfixes.h>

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

std::weak_ptr<sketch_plugin::MapToolEvents> current_tool;

// The map window: white, with the current tool drawn over it.
LRESULT map_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    auto tool = current_tool.lock();
    int x = static_cast<short>(LOWORD(static_cast<DWORD>(l))), y = static_cast<short>(HIWORD(static_cast<DWORD>(l)));
    switch (m) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            HBRUSH b = CreateSolidBrush(RGB(255, 255, 255));
            FillRect(dc, &ps.rcPaint, b);
            DeleteObject(b);
            if (tool) tool->Draw(dc);
            EndPaint(h, &ps);
            return 0;
        }
        case WM_LBUTTONDOWN:
            if (tool) tool->MouseDown(true, x, y);
            return 0;
        case WM_LBUTTONUP:
            if (tool) tool->MouseUp(true, x, y);
            return 0;
        case WM_MOUSEMOVE:
            if (tool) tool->MouseMove(x, y);
            return 0;
        case WM_SETCURSOR:
            // As the host's tool adapter does: the tool's cursor.
            if (!tool) return DefWindowProcW(h, m, w, l);
            SetCursor(reinterpret_cast<HCURSOR>(tool->Cursor()));
            return TRUE;
        default:
            return DefWindowProcW(h, m, w, l);
    }
}

class MapHost : public sketch_plugin::ToolHost {
public:
    explicit MapHost(HWND map) : map_(map) {}
    bool MapToDevice(double x, double y, double& dx, double& dy) override {
        dx = x / 10;
        dy = y / 10;
        return true;
    }
    bool DeviceToMap(double dx, double dy, double& x, double& y) override {
        x = dx * 10;
        y = dy * 10;
        return true;
    }
    bool GeoToMap(double lon, double lat, double& x, double& y) override {
        x = lon * 1000;
        y = lat * 1000;
        return true;
    }
    bool MapToGeo(double x, double y, double& lon, double& lat) override {
        lon = x / 1000;
        lat = y / 1000;
        return true;
    }
    void Invalidate() override { InvalidateRect(map_, nullptr, FALSE); }
    bool AddTool(const std::shared_ptr<sketch_plugin::MapToolEvents>& t) override {
        current_tool = t;
        return true;
    }
    void RemoveTool(const sketch_plugin::MapToolEvents&) override { current_tool.reset(); }

private:
    HWND map_;
};

void click_at(HWND w, int x, int y) {
    win32_input::mouse_move(w, x, y);
    win32_input::mouse_button(w, win32_input::button::left, true, x, y);
    win32_input::mouse_button(w, win32_input::button::left, false, x, y);
}

TEST(sketch_drawing_x11, a_polygon_drawn_with_clicks_and_coloured_in_its_dialog) {
    if (!norv_test::start_x11_backend()) GTEST_SKIP() << "no X server could be started";
    HWND map = norv_test::make_site_window(u"SketchDrawingX11Map", map_proc, 400, 300, u"Карта");
    ASSERT_NE(map, nullptr);
    // The dialog stands over a window of its own beside the map, as the
    // city window's frame and its map are apart.
    MoveWindow(map, 460, 0, 400, 300, TRUE);
    HWND frame = norv_test::make_site_window(u"SketchDrawingX11Frame", norv_test::white_site_proc, 420, 400, u"Город");
    auto host = std::make_shared<MapHost>(map);
    TUIDocument doc("Город");
    TUIProxy proxy = TUIProxy::CreateNew(UIKind::Polygon, doc);
    bool closed = false, accepted = false;
    SketchPropertiesDialog dlg;
    ASSERT_TRUE(dlg.Edit(frame, proxy, &doc, host, [&](bool a) {
        closed = true;
        accepted = a;
    }));
    pump();
    // Round the square: four clicks on the map.
    const POINT corners[] = {{100, 80}, {300, 80}, {300, 220}, {100, 220}};
    for (POINT c : corners) {
        click_at(map, c.x, c.y);
        pump();
    }
    ASSERT_EQ(dlg.tool()->tool().points().size(), 4u);
    // The fill colour and kind chosen in the dialog.
    HWND h = dlg.GetHwnd();
    SendMessageW(GetDlgItem(h, SketchPropertiesDialog::kFillColor), NorvShell::CPM_SETCOLOR, RGB(0, 160, 0), 0);
    SendMessageW(h, WM_COMMAND, SketchPropertiesDialog::kFillColor, 0);
    dlg.name_edit().SetText(u"Центральная площадь");

    norv_test::server_pixels server;
    imaging::picture shot;
    auto drawn = [&] {
        shot = server.grab(map);
        return shot.width > 0 && norv_test::rgb_at(shot, 200, 150) == 0x00A000 &&
               norv_test::rgb_at(shot, 300, 220) == 0xFF0000 && norv_test::rgb_at(shot, 200, 80) == 0x990000;
    };
    bool shown = norv_test::pump_until(pump, drawn);
    keep(shot, "sketch-drawing-polygon.png");
    ASSERT_TRUE(shown) << std::hex << norv_test::rgb_at(shot, 200, 150) << " " << norv_test::rgb_at(shot, 300, 220)
                       << " " << norv_test::rgb_at(shot, 200, 80);
    // Inside green, outside white; every vertex a red square of 6 pixels.
    EXPECT_EQ(norv_test::rgb_at(shot, 50, 50), 0xFFFFFFu);
    for (POINT c : corners) {
        EXPECT_EQ(norv_test::count_rgb(shot, 0xFF0000, c.x - 3, c.y - 3, c.x + 3, c.y + 3), 36) << c.x << "," << c.y;
    }
    imaging::picture dialog_shot = server.grab(h);
    if (dialog_shot.width > 0) keep(dialog_shot, "sketch-properties-dialog.png");

    click_at(h, NorvShell::ChildRect(GetDlgItem(h, SketchPropertiesDialog::kSave)).left + 8,
             NorvShell::ChildRect(GetDlgItem(h, SketchPropertiesDialog::kSave)).top + 8);
    ASSERT_TRUE(norv_test::pump_until(pump, [&] { return closed; }));
    EXPECT_TRUE(accepted);
    EXPECT_EQ(proxy.name, "Центральная площадь");
    ASSERT_EQ(proxy.points.size(), 4u);
    EXPECT_EQ(proxy.fill_color, RGB(0, 160, 0));
    // The tool has left the map: its vertex squares are gone.
    auto cleared = [&] {
        shot = server.grab(map);
        return shot.width > 0 && norv_test::count_rgb(shot, 0xFF0000, 0, 0, shot.width, shot.height) == 0;
    };
    EXPECT_TRUE(norv_test::pump_until(pump, cleared));
    DestroyWindow(map);
    DestroyWindow(frame);
    pump();
}

}  // namespace

namespace {

// Dark pixels (text) of a rectangle of a picture.
int dark_in(const imaging::picture& shot, const RECT& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            uint32_t v = norv_test::rgb_at(shot, x, y);
            n += ((v >> 16) & 255) < 80 && ((v >> 8) & 255) < 80 && (v & 255) < 80;
        }
    return n;
}

TEST(sketch_drawing_x11, the_side_page_adds_a_polygon_drawn_on_the_map) {
    if (!norv_test::start_x11_backend()) GTEST_SKIP() << "no X server could be started";
    HWND map = norv_test::make_site_window(u"SketchPageX11Map", map_proc, 400, 300, u"Карта");
    ASSERT_NE(map, nullptr);
    MoveWindow(map, 460, 0, 400, 300, TRUE);
    HWND frame = norv_test::make_site_window(u"SketchPageX11Frame", norv_test::white_site_proc, 305, 619, u"Город");
    auto host = std::make_shared<MapHost>(map);
    TUIDocument doc("Город");
    auto folder = std::make_unique<TUIFolder>(&doc, &doc);
    TUIFolder* mine = folder.get();
    mine->name = "Мои слои";
    doc.AddChild(std::move(folder));
    SketchLayerPage page(doc, host);
    ASSERT_TRUE(page.Create(frame, RECT{0, 0, 305, 619}));
    page.panel().Click(mine, false, false);
    pump();
    // "Добавить многоугольник", clicked with the mouse.
    int index = 0;
    for (std::size_t i = 0; i < SketchLayerPage::Buttons().size(); ++i)
        if (SketchLayerPage::Buttons()[i] == PanelAction::ToolPolygon) index = static_cast<int>(i);
    RECT b = NorvShell::ChildRect(GetDlgItem(page.GetHwnd(), SketchLayerPage::kFirstButtonId + index));
    click_at(frame, b.left + 10, (b.top + b.bottom) / 2);
    ASSERT_TRUE(norv_test::pump_until(pump, [&] { return page.dialog() != nullptr; }));
    for (POINT c : {POINT{100, 80}, POINT{300, 80}, POINT{200, 220}}) {
        click_at(map, c.x, c.y);
        pump();
    }
    SketchPropertiesDialog* dlg = page.dialog();
    ASSERT_EQ(dlg->tool()->tool().points().size(), 3u);
    dlg->name_edit().SetText(u"Центральная площадь");
    HWND h = dlg->GetHwnd();
    RECT save = NorvShell::ChildRect(GetDlgItem(h, SketchPropertiesDialog::kSave));
    click_at(h, save.left + 8, save.top + 8);
    ASSERT_TRUE(norv_test::pump_until(pump, [&] { return page.dialog() == nullptr; }));
    ASSERT_EQ(mine->children.size(), 1u);
    TUIObject* made = mine->children[0].get();
    EXPECT_EQ(made->name, "Центральная площадь");
    // The tree shows the new object's row with its name.
    norv_test::server_pixels server;
    imaging::picture shot;
    RECT row{};
    auto listed = [&] {
        shot = server.grab(frame);
        return shot.width > 0 && page.panel().tree().GetItemRect(page.panel().NodeOf(made), &row, true) &&
               dark_in(shot, row) > 20;
    };
    EXPECT_TRUE(norv_test::pump_until(pump, listed));
    keep(shot, "sketch-layer-page.png");
    DestroyWindow(map);
    DestroyWindow(frame);
    pump();
}

}  // namespace

namespace {

// The X server's cursor over the map is the tool's own picture with its hot
// spot at the pixel it points at: the polygon tool's cross hairs, the move
// cursor over a vertex.  The pointer is moved by the server (as a user's
// mouse), the cursor read back from the server; the screenshot with the
// cursor drawn in is kept.
TEST(sketch_drawing_x11, the_tools_own_cursors_show_on_the_map) {
    if (!norv_test::start_x11_backend()) GTEST_SKIP() << "no X server could be started";
    HWND map = norv_test::make_site_window(u"SketchCursorX11Map", map_proc, 400, 300, u"Карта");
    ASSERT_NE(map, nullptr);
    auto host = std::make_shared<MapHost>(map);
    std::vector<GeoPoint> points{{1, 1}, {3, 1}};  // device (100, 100) and (300, 100)
    auto tool = SketchMapTool::Create(host, SketchToolKind::Polygon, [&] { return &points; },
                                      [](SketchChange, GeoPoint) {});
    ASSERT_TRUE(tool);
    pump();
    Display* d = XOpenDisplay(norv_test::x11_test_server().display().c_str());
    ASSERT_NE(d, nullptr);
    int event_base = 0, error_base = 0;
    if (!XFixesQueryExtension(d, &event_base, &error_base)) {
        XCloseDisplay(d);
        DestroyWindow(map);
        GTEST_SKIP() << "the server has no XFixes";
    }
    Window xw = win32_x11::x_window_of(map);
    // The cursor the server shows, as rows of '#' (black), '.' (white) and
    // ' ' (clear) like the tool's pictures.
    struct Seen {
        CursorImage image;
        std::vector<std::uint32_t> argb;
    };
    auto seen = [&] {
        Seen s;
        XFixesCursorImage* c = XFixesGetCursorImage(d);
        if (!c) return s;
        s.image.width = c->width;
        s.image.height = c->height;
        s.image.hot_x = c->xhot;
        s.image.hot_y = c->yhot;
        for (int y = 0; y < c->height; ++y) {
            std::string row;
            for (int x = 0; x < c->width; ++x) {
                auto p = static_cast<std::uint32_t>(c->pixels[static_cast<std::size_t>(y) * c->width + x]);
                s.argb.push_back(p);
                row += (p >> 24) < 128 ? ' ' : (p & 0xFFFFFF) == 0 ? '#' : '.';
            }
            s.image.rows.push_back(row);
        }
        XFree(c);
        return s;
    };
    auto point_at = [&](int x, int y) {
        XWarpPointer(d, None, xw, 0, 0, 0, 0, x, y);
        XFlush(d);
    };
    const struct {
        int x, y;
        SketchCursor cursor;
        const char* shot;
    } cases[] = {{200, 200, SketchCursor::Poly, "sketch-cursor-polygon.png"},
                 {101, 99, SketchCursor::Move, "sketch-cursor-move.png"},
                 {200, 101, SketchCursor::Add, "sketch-cursor-add.png"}};
    norv_test::server_pixels server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shot);
        point_at(c.x, c.y);
        const CursorImage& want = SketchCursorImage(c.cursor);
        Seen s;
        bool shown = norv_test::pump_until(pump, [&] {
            s = seen();
            return s.image.rows == want.rows;
        });
        // The map with the cursor drawn in where the server shows it.
        imaging::picture shot = server.grab(map);
        if (shot.width > 0) {
            for (int y = 0; y < s.image.height; ++y)
                for (int x = 0; x < s.image.width; ++x) {
                    int sx = c.x - s.image.hot_x + x, sy = c.y - s.image.hot_y + y;
                    std::uint32_t p = s.argb[static_cast<std::size_t>(y) * s.image.width + x];
                    if ((p >> 24) >= 128 && sx >= 0 && sy >= 0 && sx < shot.width && sy < shot.height)
                        shot.pixels[static_cast<std::size_t>(sy) * shot.width + sx] = p | 0xFF000000u;
                }
            keep(shot, c.shot);
        }
        ASSERT_TRUE(shown) << "the server shows another cursor";
        EXPECT_EQ(s.image.hot_x, want.hot_x);
        EXPECT_EQ(s.image.hot_y, want.hot_y);
    }
    XCloseDisplay(d);
    tool.reset();
    DestroyWindow(map);
    pump();
}

}  // namespace

namespace {

// The properties dialog's settings as a user sees them: closed, opened by a
// click on "Расширенные настройки" (the description page), the style page
// after a click on its tab (the fill colour's selector in its colour), the
// position page; the server's window grows and shrinks with them.
TEST(sketch_drawing_x11, the_properties_settings_open_on_their_tabs) {
    if (!norv_test::start_x11_backend()) GTEST_SKIP() << "no X server could be started";
    HWND frame = norv_test::make_site_window(u"SketchSettingsX11Frame", norv_test::white_site_proc, 420, 500, u"Город");
    TUIDocument doc("Город");
    TUIProxy proxy = TUIProxy::CreateNew(UIKind::Polygon, doc);
    proxy.fill_color = RGB(0, 160, 0);
    proxy.description = "Площадь у вокзала";
    SketchPropertiesDialog dlg;
    ASSERT_TRUE(dlg.Edit(frame, proxy, &doc, nullptr, [](bool) {}));
    pump();
    HWND h = dlg.GetHwnd();
    norv_test::server_pixels server;
    imaging::picture shot;
    auto height_is = [&](int height) {
        return [&, height] {
            shot = server.grab(h);
            return shot.height == height;
        };
    };
    // Closed: the name with the polygon's tree picture beside it.
    RECT pic = NorvShell::ChildRect(GetDlgItem(h, SketchPropertiesDialog::kTreePicture));
    imaging::picture want = PanelPicture(static_cast<int>(UIKind::Polygon));
    auto picture_match = [&] {
        int opaque = 0, same = 0;
        for (int y = 0; y < want.height; ++y)
            for (int x = 0; x < want.width; ++x) {
                uint32_t w = want.at(x, y);
                if ((w >> 24) != 0xFF) continue;
                ++opaque;
                same += norv_test::rgb_at(shot, pic.left + x, pic.top + y) == (w & 0xFFFFFF);
            }
        return opaque ? double(same) / opaque : 0.0;
    };
    bool closed_shown = norv_test::pump_until(pump, [&] {
        return height_is(SketchPropertiesDialog::kCollapsedHeight)() && picture_match() > 0.9;
    });
    keep(shot, "sketch-properties-closed.png");
    ASSERT_TRUE(closed_shown) << shot.height << " " << picture_match();
    // The mouse resting on the picture: its hint, two lines of text.
    win32_input::mouse_move(h, pic.left + 5, pic.top + 5);
    imaging::picture tip;
    bool hinted = norv_test::pump_until(pump, [&] {
        const CXTPToolTipContext* tips = dlg.tree_picture_tips();
        if (!tips || !tips->IsVisible()) return false;
        tip = server.grab(tips->GetTipWindow());
        return tip.width > 150 && tip.height > 24 && dark_in(tip, RECT{0, 0, tip.width, tip.height}) > 200;
    });
    if (tip.width > 0) keep(tip, "sketch-properties-tree-picture-hint.png");
    EXPECT_TRUE(hinted) << tip.width << "x" << tip.height;
    win32_input::mouse_move(h, 5, 100);
    pump();
    auto click_child = [&](HWND child, POINT at) {
        RECT r = NorvShell::ChildRect(child);
        click_at(h, r.left + at.x, r.top + at.y);
        pump();
    };
    click_child(GetDlgItem(h, SketchPropertiesDialog::kExtend), POINT{6, 9});
    ASSERT_TRUE(dlg.extended());
    RECT editor = NorvShell::ChildRect(dlg.description_edit().GetSafeHwnd());
    // The description's text shows on its page.
    auto description_shown = [&] {
        shot = server.grab(h);
        return shot.height == dlg.ExtendedHeight() && dark_in(shot, editor) > 30 &&
               norv_test::count_rgb(shot, 0xFFFFFF, editor.left, editor.top, editor.right, editor.bottom) > 40000;
    };
    bool opened = norv_test::pump_until(pump, description_shown);
    keep(shot, "sketch-properties-description.png");
    ASSERT_TRUE(opened) << shot.height << " " << dark_in(shot, editor);
    HWND fill = GetDlgItem(h, SketchPropertiesDialog::kFillColor);
    RECT fill_rect = NorvShell::ChildRect(fill);
    // The fill selector's place holds no green while its page is not shown.
    EXPECT_EQ(norv_test::count_rgb(shot, 0x00A000, fill_rect.left, fill_rect.top, fill_rect.right, fill_rect.bottom), 0);

    HWND tabs = dlg.settings_tabs().GetSafeHwnd();
    for (int page : {int(SketchPropertiesDialog::kStylePage), int(SketchPropertiesDialog::kCoordsPage)}) {
        RECT tab{};
        ASSERT_TRUE(dlg.settings_tabs().GetItemRect(page, &tab));
        click_child(tabs, POINT{(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2});
        ASSERT_EQ(dlg.settings_tabs().GetCurSel(), page);
        if (page == SketchPropertiesDialog::kStylePage) {
            auto green = [&] {
                shot = server.grab(h);
                return norv_test::count_rgb(shot, 0x00A000, fill_rect.left, fill_rect.top, fill_rect.right,
                                            fill_rect.bottom) > 100 &&
                       // the description's white field is gone
                       norv_test::count_rgb(shot, 0xFFFFFF, editor.left, editor.top, editor.right, editor.bottom) <
                           5000;
            };
            bool styled = norv_test::pump_until(pump, green);
            keep(shot, "sketch-properties-style.png");
            EXPECT_TRUE(styled);
        } else {
            RECT lat = NorvShell::ChildRect(dlg.latitude_edit().GetSafeHwnd());
            auto coords = [&] {
                shot = server.grab(h);
                return norv_test::count_rgb(shot, 0x00A000, fill_rect.left, fill_rect.top, fill_rect.right,
                                            fill_rect.bottom) == 0 &&
                       dark_in(shot, lat) > 10;
            };
            bool placed = norv_test::pump_until(pump, coords);
            keep(shot, "sketch-properties-coordinates.png");
            EXPECT_TRUE(placed);
        }
    }
    click_child(GetDlgItem(h, SketchPropertiesDialog::kExtend), POINT{6, 9});
    EXPECT_TRUE(norv_test::pump_until(pump, height_is(SketchPropertiesDialog::kCollapsedHeight)));
    dlg.EndDialog(NorvShell::IDCANCEL);
    DestroyWindow(frame);
    pump();
}

}  // namespace

namespace {

// A group's update page as a user sees it: the source, the type and the
// time fields with their up-downs; after "Однократно" the time greys out.
TEST(sketch_drawing_x11, a_groups_update_page) {
    if (!norv_test::start_x11_backend()) GTEST_SKIP() << "no X server could be started";
    HWND frame = norv_test::make_site_window(u"SketchUpdateX11Frame", norv_test::white_site_proc, 420, 500, u"Город");
    TUIDocument doc("Город");
    TUIProxy proxy = TUIProxy::CreateNew(UIKind::Group, doc);
    proxy.source = "http://example.org/probki.kmz";
    proxy.update_type = 0;
    proxy.period_ms = (2 * 60 + 30) * 1000;
    SketchPropertiesDialog dlg;
    ASSERT_TRUE(dlg.Edit(frame, proxy, &doc, nullptr, [](bool) {}));
    pump();
    HWND h = dlg.GetHwnd();
    RECT extend = NorvShell::ChildRect(GetDlgItem(h, SketchPropertiesDialog::kExtend));
    click_at(h, extend.left + 6, extend.top + 9);
    pump();
    RECT tab{};
    ASSERT_TRUE(dlg.settings_tabs().GetItemRect(SketchPropertiesDialog::kUpdatePage, &tab));
    RECT tabs = NorvShell::ChildRect(dlg.settings_tabs().GetSafeHwnd());
    click_at(h, tabs.left + (tab.left + tab.right) / 2, tabs.top + (tab.top + tab.bottom) / 2);
    pump();
    ASSERT_EQ(dlg.settings_tabs().GetCurSel(), SketchPropertiesDialog::kUpdatePage);
    norv_test::server_pixels server;
    imaging::picture shot;
    RECT source = NorvShell::ChildRect(dlg.source_edit().GetSafeHwnd());
    RECT minutes = NorvShell::ChildRect(dlg.time_edit(1).GetSafeHwnd());
    RECT spin = NorvShell::ChildRect(GetDlgItem(h, SketchPropertiesDialog::kUpdMinuteSpin));
    auto page = [&] {
        shot = server.grab(h);
        return shot.height == dlg.ExtendedHeight() && dark_in(shot, source) > 60 && dark_in(shot, minutes) > 5 &&
               dark_in(shot, spin) > 4;
    };
    bool shown = norv_test::pump_until(pump, page);
    keep(shot, "sketch-properties-update.png");
    ASSERT_TRUE(shown) << dark_in(shot, source) << " " << dark_in(shot, minutes) << " " << dark_in(shot, spin);
    // "Однократно": the up-downs' arrows go grey (the fields keep their
    // figures, disabled).
    dlg.update_type_list().SetCurSel(1);
    dlg.update_type_list().on_change();
    auto greyed = [&] {
        shot = server.grab(h);
        return dark_in(shot, spin) == 0;
    };
    bool grey = norv_test::pump_until(pump, greyed);
    keep(shot, "sketch-properties-update-once.png");
    EXPECT_TRUE(grey) << dark_in(shot, spin);
    EXPECT_FALSE(IsWindowEnabled(dlg.time_edit(1).GetSafeHwnd()));
    dlg.EndDialog(NorvShell::IDCANCEL);
    DestroyWindow(frame);
    pump();
}

}  // namespace
