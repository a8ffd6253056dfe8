// The demo city's window on the X11 backend under a private Xvfb, with a
// user layer file in the user's data folder: the drawing-layer plug-in that
// the window loads from the Plugins folder beside the programs reads the
// file and draws its polygon, line and points on the map, as the server
// shows it (pixel probes; the screenshot is kept as an artefact).  Closing
// the window saves the layers again, keeping the file as it was beside.
// The plug-in's side page "Дополнительные слои" is a window of the program's
// own window system inside the city window's directory pane: the layers
// panel's tree and buttons show in the server's picture of the window; a
// polygon drawn by clicks on the map through the panel, named and coloured
// in its properties dialog and dragged into a new catalogue is saved and
// found again when the city is opened anew; a point placed by its address
// (city, street and house chosen in the dialog) shows its icon at the
// building.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "api/map_point.h"
#include "map/coords/coord_transform.h"
#include "mapview/map_view.h"
#include "platform/image/picture.h"
#include "platform/com/com_object.h"
#include "platform/com/variant_t.h"
#include "platform/toolkit/drop_list.h"
#include "platform/win32/clock.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "platform/win32/x11_backend.h"
#include "shell/city/base_view_thread_context.h"
#include "shell/collection/root_object.h"
#include "shell/dialogs/option_controls.h"
#include "sketchlayer/plugin/sketch_properties_dialog.h"
#include "sketchlayer/sketch_color_dialog.h"
#include "sketchlayer/sketch_ui_icon_picker.h"
#include "sketchlayer/sketch_ui_proxy.h"
#include "storage/base_file.h"
#include "tests/shell/citywindow/city_window_fixture.h"
#include "tests/support/run_tool.h"
#include "tests/support/xvfb.h"
#include "util/utf8.h"

// Last: Xlib's macros would change the names above.
#include "tests/support/x11_display.h"

using namespace citywindow_test;
using namespace NorvCore;

namespace {

norv_test::private_xvfb xvfb;

struct xvfb_env : ::testing::Environment {
    void TearDown() override { xvfb.stop(); }
};
const auto* env = ::testing::AddGlobalTestEnvironment(new xvfb_env);

constexpr double kCentre = 5000000;  // the demo town's centre in map units
constexpr uint32_t kFillRgb = 0x00B000, kLineRgb = 0x0000FF, kPinHeadRgb = 0xE02020;

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The program's root, as the application installs it for its plug-ins.
class Root : public com_object<Root, INorv> {
public:
    HRESULT get_IssueDate(DATE*) override { return E_NOTIMPL; }
    HRESULT get_MinBaseDate(DATE*) override { return E_NOTIMPL; }
    HRESULT get_BaseCollection(IBaseCollection**) override { return E_NOTIMPL; }
    HRESULT GetBaseView(IBaseReference*, VARIANT_BOOL, VARIANT_BOOL, IBaseViewThread**) override {
        return E_NOTIMPL;
    }
    HRESULT get_ProcessId(int32_t*) override { return E_NOTIMPL; }
    HRESULT get_MarkerWindow(OLE_HANDLE*) override { return E_NOTIMPL; }
    HRESULT ExecuteCommandLine(ICommandLine*, VARIANT*) override { return E_NOTIMPL; }
};

class SketchMapOnX11 : public city_window_fixture {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(NORV_DEMO_CITY)) GTEST_SKIP() << "no demo city";
        if (!xvfb.start(1280, 1024)) GTEST_SKIP() << "no X server could be started (Xvfb missing?)";
        std::string error;
        ASSERT_TRUE(win32_x11::install(xvfb.display(), &error)) << error;
        xvfb.leave_to_clients();
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        INorvPtr root(Root::create(), false);
        previous_root = NorvShell::set_root_object_provider([root] { return root; });
        city_window_fixture::SetUp();
        x = XOpenDisplay(xvfb.display().c_str());
        ASSERT_NE(x, nullptr);
    }
    void TearDown() override {
        if (x) XCloseDisplay(x);
        city_window_fixture::TearDown();
        NorvShell::set_root_object_provider(previous_root);
    }
    std::string lon_lat(NorvCore::IMapCoordinateTransformationGeo* t, double dx, double dy) {
        IMapPointPtr local(NorvUtil::MapPointFromXY(kCentre + dx, kCentre + dy), false), geo;
        EXPECT_EQ(t->LocalToGeo(local, &geo), S_OK);
        double lon = 0, lat = 0;
        geo->get_X(&lon);
        geo->get_Y(&lat);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.9f,%.9f", lon, lat);
        return buf;
    }
    bool until(const std::function<bool()>& done) {
        return norv_test::pump_until([this] { pump(); }, done);
    }

    norv_test::saved_environment xdg{"XDG_DATA_HOME"};
    Display* x = nullptr;
    NorvShell::root_object_provider previous_root;
};

TEST_F(SketchMapOnX11, TheUsersLayerFileIsDrawnOnTheDemoCitysMap) {
    path = dir / "city.vldat";
    std::filesystem::copy_file(NORV_DEMO_CITY, path, std::filesystem::copy_options::overwrite_existing);
    // The user's layer file of this city ("city"), as another tool wrote it:
    // a polygon, a line and two points around the town's centre.
    std::string kml;
    {
        NorvData::base_file file(unicore::from_utf8(path));
        IMapCoordinateTransformationGeoPtr t(
            NorvUtil::ParseProjectionText(NorvUtil::projection_record(file.options())), false);
        ASSERT_TRUE(t);
        kml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><name>Светлоярск</name>"
              "<Style id=\"park\"><LineStyle><color>ff005000</color><width>1</width></LineStyle>"
              "<PolyStyle><color>ff00b000</color></PolyStyle></Style>"
              "<Style id=\"road\"><LineStyle><color>ffff0000</color><width>5</width></LineStyle></Style>"
              "<Style id=\"named\"><LabelStyle><color>ffff00ff</color><scale>1.4</scale><visible>1</visible>"
              "</LabelStyle></Style>"
              "<Folder><name>Мои места</name>"
              "<Placemark><name>Сквер</name><styleUrl>#park</styleUrl><Polygon><outerBoundaryIs><LinearRing>"
              "<coordinates>" +
              lon_lat(t, -8000, 2000) + " " + lon_lat(t, -2000, 2000) + " " + lon_lat(t, -2000, 8000) + " " +
              lon_lat(t, -8000, 8000) + " " + lon_lat(t, -8000, 2000) +
              "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>"
              "<Placemark><name>Набережная</name><styleUrl>#road</styleUrl><LineString><coordinates>" +
              lon_lat(t, 2000, -6000) + " " + lon_lat(t, 8000, -6000) +
              "</coordinates></LineString></Placemark>"
              "<Placemark><name>Площадь</name><styleUrl>#named</styleUrl><Point><coordinates>" + lon_lat(t, 5000, 5000) +
              "</coordinates></Point></Placemark>"
              "<Placemark><name>Вокзал</name><Point><coordinates>" + lon_lat(t, -5000, -5000) +
              "</coordinates></Point></Placemark>"
              "</Folder></Document></kml>\n";
    }
    const std::string layers = dir / "data/Norv/MyLayers";
    std::filesystem::create_directories(layers);
    std::ofstream(layers + "/city.kml", std::ios::binary) << kml;

    open({}, 1100, 800, false);
    IBaseViewFramePtr face(context->GetBaseViewThread());
    ASSERT_TRUE(face);
    IMapPtr m;
    ASSERT_EQ(face->get_Map(&m), S_OK);
    IMapRectPtr r(NorvUtil::MapRectFromXY(kCentre - 10000, kCentre - 10000, kCentre + 10000, kCentre + 10000),
                  false);
    ASSERT_EQ(m->SetMapVisibleRect(r, VARIANT_TRUE), S_OK);
    ASSERT_EQ(m->Invalidate(VARIANT_TRUE), S_OK);
    let_time_pass(2000);
    pump();

    IMapDevicePtr device(m.GetInterfacePtr());
    ASSERT_TRUE(device);
    HWND pane = map()->GetSafeHwnd();
    auto where = [&](double dx, double dy) {
        IMapPointPtr p(NorvUtil::MapPointFromXY(kCentre + dx, kCentre + dy), false);
        IDevPointPtr d;
        EXPECT_EQ(device->MapToDevice(p, &d), S_OK);
        int32_t px = 0, py = 0;
        d->get_X(&px);
        d->get_Y(&py);
        return in_frame(pane, POINT{px, py});
    };
    const Window w = win32_x11::x_window_of(frame_window());
    imaging::picture shot;
    auto rgb = [&](POINT p, int ox = 0, int oy = 0) -> uint32_t {
        int px = p.x + ox, py = p.y + oy;
        if (px < 0 || py < 0 || px >= shot.width || py >= shot.height) return 0xFFFFFFFFu;
        return shot.at(px, py) & 0xFFFFFF;
    };
    const POINT square = where(-5000, 5000);
    // The server shows what the window drew once the polygon is there.
    ASSERT_TRUE(until([&] {
        shot = norv_test::x_grab(x, w);
        return !shot.empty() && rgb(square) == kFillRgb;
    })) << "the polygon's fill is not on the map: " << std::hex << rgb(square);
    norv_test::save_artefact(shot, "sketch-map-x11-demo.png");

    for (auto [dx, dy] : {std::pair{-3000.0, 3000.0}, {-7000.0, 7000.0}, {-3000.0, 7000.0}, {-7000.0, 3000.0}})
        EXPECT_EQ(rgb(where(dx, dy)), kFillRgb) << dx << "," << dy;
    EXPECT_NE(rgb(where(-5000, 9500)), kFillRgb);
    EXPECT_NE(rgb(where(-9500, 5000)), kFillRgb);
    for (double dx : {3000.0, 5000.0, 7000.0}) {
        POINT p = where(dx, -6000);
        EXPECT_EQ(rgb(p), kLineRgb) << dx;
        EXPECT_EQ(rgb(p, 0, -2), kLineRgb) << dx;
        EXPECT_EQ(rgb(p, 0, 2), kLineRgb) << dx;
        EXPECT_NE(rgb(p, 0, -8), kLineRgb) << dx;
    }
    EXPECT_NE(rgb(where(9500, -6000)), kLineRgb);
    for (auto [dx, dy] : {std::pair{5000.0, 5000.0}, {-5000.0, -5000.0}}) {
        POINT p = where(dx, dy);
        EXPECT_EQ(rgb(p, 4, -16), kPinHeadRgb) << dx << "," << dy;
        EXPECT_EQ(rgb(p, -4, -16), kPinHeadRgb) << dx << "," << dy;
        EXPECT_EQ(rgb(p, 0, -16), 0xFFFFFFu) << dx << "," << dy;
        EXPECT_NE(rgb(p, 14, -16), kPinHeadRgb) << dx << "," << dy;
    }

    // The square's point shows its name as its label, in the magenta of its
    // LabelStyle at 14 points: from the pin's right half on, on the place's
    // baseline, as wide as the text; the station's style hides its label.
    auto magenta = [](uint32_t c) {
        return (c >> 16) >= 215 && ((c >> 8) & 0xFF) < 40 && (c & 0xFF) >= 215;
    };
    int count = 0, left = INT32_MAX, right = INT32_MIN, top = INT32_MAX, bottom = INT32_MIN;
    for (int py = 0; py < shot.height; ++py)
        for (int px = 0; px < shot.width; ++px)
            if (magenta(shot.at(px, py) & 0xFFFFFF)) {
                ++count;
                left = std::min(left, px);
                right = std::max(right, px);
                top = std::min(top, py);
                bottom = std::max(bottom, py);
            }
    const POINT named = where(5000, 5000);
    SIZE extent{0, 0};
    {
        HDC dc = CreateCompatibleDC(nullptr);
        HFONT font = CreateFontW(-19, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 0, u"Arial");  // 14 points at 96 dpi
        HGDIOBJ old = SelectObject(dc, font);
        GetTextExtentPoint32W(dc, u"Площадь", 7, &extent);
        SelectObject(dc, old);
        DeleteObject(font);
        DeleteDC(dc);
    }
    ASSERT_GT(count, 0) << "no label by the point";
    EXPECT_GE(left, named.x + 8);
    EXPECT_LE(left, named.x + 8 + 3);
    EXPECT_NEAR(right - left + 1, extent.cx, 4);
    EXPECT_LE(bottom, named.y + 5);
    EXPECT_GE(top, named.y - extent.cy);
    EXPECT_GE(bottom - top + 1, 10);

    // Closing the window ends the plug-in, which writes the layers in its
    // own form and keeps the file it replaces.
    m = nullptr;
    device = nullptr;
    face = nullptr;
    close();
    EXPECT_EQ(read_all(layers + "/city.kml.bak"), kml);
    EXPECT_EQ(read_all(layers + "/city.kml").substr(0, 2), "\xFF\xFE");
}

// ---- the side page ------------------------------------------------------------------

constexpr int kPageButtons = 7, kFirstPageButton = 1201, kPageTree = 1200;

std::u16string class_of(HWND w) {
    char16_t name[64] = {};
    GetClassNameW(w, name, 64);
    return name;
}

std::u16string text_of(HWND w) {
    char16_t text[256] = {};
    GetWindowTextW(w, text, 256);
    return text;
}

// The first window under parent (at any depth) that the test accepts.
HWND find_child(HWND parent, const std::function<bool(HWND)>& accept) {
    struct search {
        const std::function<bool(HWND)>* accept;
        HWND found = nullptr;
    } s{&accept};
    EnumChildWindows(
        parent,
        [](HWND w, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<search*>(p);
            if (!(*s->accept)(w)) return TRUE;
            s->found = w;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&s));
    return s.found;
}

bool dark(uint32_t rgb) {
    return ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF) < 3 * 0x60;
}

class SketchPageOnX11 : public SketchMapOnX11 {
protected:
    // The demo city's window with the side page brought to the front as a
    // click on its header does.
    void open_with_page() {
        path = dir / "city.vldat";
        std::filesystem::copy_file(NORV_DEMO_CITY, path, std::filesystem::copy_options::overwrite_existing);
        open({}, 1100, 800, false);
        IBaseViewFramePtr face(context->GetBaseViewThread());
        ASSERT_TRUE(face);
        ICustomPageCollectionPtr pages;
        ASSERT_EQ(face->get_CustomPageCollection(&pages), S_OK);
        ICustomPagePtr page;
        ASSERT_EQ(pages->get_Page(_bstr_t(u"SKETCHLAYER_PAGE").raw(), &page), S_OK);
        ASSERT_TRUE(page) << "the plug-in added no side page";
        ASSERT_EQ(pages->ActivatePage(page), S_OK);
        pump();
        let_time_pass(500);
        page_window = find_child(frame_window(), [](HWND w) { return class_of(w) == u"NorvSketchLayerPage"; });
        ASSERT_NE(page_window, nullptr) << "the side page made no window in the city window";
    }
    // The server's picture of the city window once cond holds on it.
    bool shot_when(const std::function<bool()>& cond) {
        const Window w = win32_x11::x_window_of(frame_window());
        return until([&] {
            shot = norv_test::x_grab(x, w);
            return !shot.empty() && cond();
        });
    }
    uint32_t rgb(POINT p) const {
        if (p.x < 0 || p.y < 0 || p.x >= shot.width || p.y >= shot.height) return 0xFFFFFFFFu;
        return shot.at(p.x, p.y) & 0xFFFFFF;
    }
    static uint32_t rgb_of(COLORREF c) {
        return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    }
    // Whether a button's face shows in the picture: its face colour at the
    // corners inside the edge, dark caption pixels on its middle row, and
    // none near its ends (the caption is centred).
    bool button_shown(HWND button) const {
        RECT r = rect_in_frame(button);
        const uint32_t face = rgb_of(GetSysColor(COLOR_BTNFACE));
        if (rgb(POINT{r.left + 4, r.top + 4}) != face || rgb(POINT{r.right - 5, r.bottom - 5}) != face)
            return false;
        int inside = 0, ends = 0;
        for (int y = r.top + 4; y < r.bottom - 4; ++y)
            for (int x = r.left + 4; x < r.right - 4; ++x) {
                if (!dark(rgb(POINT{x, y}))) continue;
                if (x < r.left + 20 || x > r.right - 20)
                    ++ends;
                else
                    ++inside;
            }
        return inside >= 30 && ends == 0;
    }
    // The rows (in frame coordinates) of the tree's client area that show
    // anything on its white: its nodes' boxes, lines and captions.
    // From from_x on (the captions, right of the lines and boxes) when given.
    std::vector<int> tree_text_rows(int from_x = 2) const {
        RECT r = rect_in_frame(GetDlgItem(page_window, kPageTree));
        const uint32_t white = rgb_of(GetSysColor(COLOR_WINDOW));
        std::vector<int> rows;
        for (int y = r.top + 2; y < r.bottom - 2; ++y)
            for (int x = r.left + from_x; x < r.right - 2; ++x)
                if (rgb(POINT{x, y}) != white) {
                    rows.push_back(y);
                    break;
                }
        return rows;
    }
    // The tree's nodes as bands of caption rows, top to bottom.
    std::vector<std::pair<int, int>> node_bands() const {
        std::vector<std::pair<int, int>> nodes;
        for (int y : tree_text_rows(40))
            if (nodes.empty() || y > nodes.back().second + 1)
                nodes.emplace_back(y, y);
            else
                nodes.back().second = y;
        return nodes;
    }
    // A click in a top-level window of the program (the plug-in's dialog).
    void click_in(HWND top, HWND child) {
        RECT r{};
        GetClientRect(child, &r);
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(child, &p);
        ScreenToClient(top, &p);
        win32_clock::advance(1000);
        win32_input::mouse_move(top, p.x, p.y);
        win32_input::mouse_button(top, win32_input::button::left, true, p.x, p.y);
        win32_input::mouse_button(top, win32_input::button::left, false, p.x, p.y);
        pump();
    }
    // "Расширенные настройки" clicked in a properties dialog, then the tab
    // of the settings' page, as a user opens them.
    void open_settings_page(HWND dialog, int page) {
        using Dlg = sketch::SketchPropertiesDialog;
        click_in(dialog, GetDlgItem(dialog, Dlg::kExtend));
        HWND tabs = GetDlgItem(dialog, Dlg::kSettingsTabs);
        ASSERT_NE(tabs, nullptr);
        RECT tab{};
        ASSERT_TRUE(SendMessageW(tabs, TCM_GETITEMRECT, page, reinterpret_cast<LPARAM>(&tab)));
        POINT p{(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2};
        ClientToScreen(tabs, &p);
        ScreenToClient(dialog, &p);
        win32_clock::advance(1000);
        win32_input::mouse_move(dialog, p.x, p.y);
        win32_input::mouse_button(dialog, win32_input::button::left, true, p.x, p.y);
        win32_input::mouse_button(dialog, win32_input::button::left, false, p.x, p.y);
        pump();
        ASSERT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), page);
    }
    void click_button(int id) {
        HWND b = GetDlgItem(page_window, id);
        ASSERT_NE(b, nullptr) << id;
        RECT r = rect_in_frame(b);
        click(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }

    HWND page_window = nullptr;
    imaging::picture shot;
};

TEST_F(SketchPageOnX11, TheSidePageIsDrawnInsideTheCityWindowsDirectoryPane) {
    // A user without layers of this city, with a map-notes file of the
    // program's from before: one good line, one that is no note.
    const std::string notes_folder = dir / "data/Norv/MapNotes";
    std::filesystem::create_directories(notes_folder);
    std::ofstream(notes_folder + "/Светлоярск.mns", std::ios::binary)
        << "note a:b:c:d:5004000:4997000:g:h:i:j:Meeting point\nbroken line\n";
    ASSERT_NO_FATAL_FAILURE(open_with_page());
    // One window system: the page's window is a window of the city window,
    // in the directory pane left of the map, with the panel's tree and
    // buttons as its children.
    EXPECT_EQ(GetAncestor(page_window, GA_ROOT), frame_window());
    EXPECT_TRUE(IsWindowVisible(page_window));
    const RECT page = rect_in_frame(page_window), pane = rect_in_frame(map()->GetSafeHwnd());
    EXPECT_LE(page.right, pane.left);
    EXPECT_GE(page.right - page.left, 200);
    EXPECT_GE(page.bottom - page.top, 300);
    HWND tree = GetDlgItem(page_window, kPageTree);
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(IsWindowVisible(tree));
    std::vector<HWND> buttons;
    for (int i = 0; i < kPageButtons; ++i) {
        buttons.push_back(GetDlgItem(page_window, kFirstPageButton + i));
        ASSERT_NE(buttons.back(), nullptr) << i;
        EXPECT_TRUE(IsWindowVisible(buttons.back())) << i;
    }
    EXPECT_EQ(text_of(buttons[0]), u"Добавить каталог");
    EXPECT_EQ(text_of(buttons[4]), u"Добавить многоугольник");

    // What the server shows: the seven buttons' faces with their captions
    // one under the other, and the tree's white area above them, empty for
    // a user without layers.
    // The tree holds one node, the imported notes' folder, in its first
    // line; below it the tree is white.
    const uint32_t white = rgb_of(GetSysColor(COLOR_WINDOW));
    const RECT tr = rect_in_frame(tree);
    auto tree_white_from = [&](int top) {
        for (int y = top; y < tr.bottom - 4; y += 7)
            for (int x = tr.left + 4; x < tr.right - 4; x += 7)
                if (rgb(POINT{x, y}) != white) return false;
        return true;
    };
    bool shown = shot_when([&] {
        for (HWND b : buttons)
            if (!button_shown(b)) return false;
        const auto nodes = node_bands();
        return nodes.size() == 1 && nodes[0].first - tr.top < 20 && tree_white_from(nodes[0].second + 6);
    });
    norv_test::save_artefact(shot, "sketch-page-x11-side-page.png");
    ASSERT_TRUE(shown) << "the side page is not drawn in the directory pane";
    for (int i = 1; i < kPageButtons; ++i)
        EXPECT_EQ(rect_in_frame(buttons[i]).top - rect_in_frame(buttons[i - 1]).top, 24) << i;

    // The panel works in the program's window: "Добавить каталог" opens the
    // plug-in's dialog over the city window, "Сохранить" there puts the new
    // catalogue's node into the tree.
    click_button(kFirstPageButton);
    HWND dialog = GetActiveWindow();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog, frame_window()) << "no dialog opened";
    EXPECT_EQ(GetWindow(dialog, GW_OWNER), frame_window());
    HWND save = find_child(dialog, [](HWND w) { return text_of(w) == u"Сохранить"; });
    ASSERT_NE(save, nullptr);
    click_in(dialog, save);
    EXPECT_FALSE(IsWindow(dialog));
    std::vector<std::pair<int, int>> nodes;
    const bool added = shot_when([&] {
        nodes = node_bands();
        return nodes.size() == 2;
    });
    norv_test::save_artefact(shot, "sketch-page-x11-catalogue.png");
    ASSERT_TRUE(added) << "the new catalogue is not in the tree";
    // The catalogue's line right below the notes' folder.
    EXPECT_GE(nodes[1].first - nodes[0].first, 14);
    EXPECT_LE(nodes[1].first - nodes[0].first, 22);
    EXPECT_TRUE(tree_white_from(nodes[1].second + 6));

    // Closed, the layers hold the notes' folder with its one note at the
    // note's place, and the catalogue.
    close();
    const std::string file = dir / "data/Norv/MyLayers/city.kml";
    norv_test::tool_result read = norv_test::run_tool("'" NORV_SKETCH_TOOL "'", "read '" + file + "'");
    EXPECT_EQ(read.status, 0) << read.out;
    EXPECT_NE(read.out.find("folder\t1\tЗаметки на карте\t"), std::string::npos) << read.out;
    EXPECT_NE(read.out.find("folder\t1\tНовый каталог\t"), std::string::npos) << read.out;
    const std::size_t note = read.out.find("point\t2\tЗаметка 1\t");
    ASSERT_NE(note, std::string::npos) << read.out;
    EXPECT_EQ(read.out.find("Заметка 2"), std::string::npos) << read.out;
    double lon = 0, lat = 0;
    ASSERT_EQ(std::sscanf(read.out.c_str() + read.out.find('\t', note + 8 + std::strlen("Заметка 1")) + 1,
                          "%lf,%lf", &lon, &lat),
              2)
        << read.out;
    NorvData::base_file city(unicore::from_utf8(path));
    IMapCoordinateTransformationGeoPtr t(
        NorvUtil::ParseProjectionText(NorvUtil::projection_record(city.options())), false);
    ASSERT_TRUE(t);
    IMapPointPtr geo(NorvUtil::MapPointFromXY(lon, lat), false), local;
    ASSERT_EQ(t->GeoToLocal(geo, &local), S_OK);
    double x = 0, y = 0;
    local->get_X(&x);
    local->get_Y(&y);
    EXPECT_NEAR(x, 5004000, 5);
    EXPECT_NEAR(y, 4997000, 5);
}

TEST_F(SketchPageOnX11, APolygonDrawnByClicksIsSavedAndFoundWhenTheCityIsOpenedAgain) {
    ASSERT_NO_FATAL_FAILURE(open_with_page());
    IBaseViewFramePtr face(context->GetBaseViewThread());
    IMapPtr m;
    ASSERT_EQ(face->get_Map(&m), S_OK);
    IMapRectPtr r(NorvUtil::MapRectFromXY(kCentre - 10000, kCentre - 10000, kCentre + 10000, kCentre + 10000),
                  false);
    ASSERT_EQ(m->SetMapVisibleRect(r, VARIANT_TRUE), S_OK);
    let_time_pass(1000);
    IMapDevicePtr device(m.GetInterfacePtr());
    ASSERT_TRUE(device);
    HWND pane = map()->GetSafeHwnd();
    auto where = [&](double dx, double dy) {
        IMapPointPtr p(NorvUtil::MapPointFromXY(kCentre + dx, kCentre + dy), false);
        IDevPointPtr d;
        EXPECT_EQ(device->MapToDevice(p, &d), S_OK);
        int32_t px = 0, py = 0;
        d->get_X(&px);
        d->get_Y(&py);
        return in_frame(pane, POINT{px, py});
    };

    // "Добавить многоугольник", four clicks round the central square, the
    // name typed into the dialog and a fill colour chosen, "Сохранить".
    click_button(kFirstPageButton + 4);
    HWND dialog = GetActiveWindow();
    ASSERT_NE(dialog, frame_window()) << "no dialog opened";
    for (auto [dx, dy] : {std::pair{-3000.0, -3000.0}, {3000.0, -3000.0}, {3000.0, 3000.0}, {-3000.0, 3000.0}})
        click(where(dx, dy));
    HWND name = find_child(dialog, [](HWND w) { return text_of(w) == u"Новый многоугольник"; });
    ASSERT_NE(name, nullptr);
    click_in(dialog, name);
    win32_input::key(VK_CONTROL, true);
    win32_input::key('A', true);
    win32_input::key('A', false);
    win32_input::key(VK_CONTROL, false);
    win32_input::type_text(u"Центральная площадь");
    pump();
    EXPECT_EQ(text_of(name), u"Центральная площадь");
    // "Расширенные настройки" opens the settings; a click on the "Стиль"
    // tab shows the style page.
    ASSERT_NO_FATAL_FAILURE(open_settings_page(dialog, sketch::SketchPropertiesDialog::kStylePage));
    // The fill colour: a click on the fill's colour selector opens its list
    // of colours; a click on the green cell chooses it.
    HWND fill_picker = GetDlgItem(dialog, sketch::SketchPropertiesDialog::kFillColor);
    ASSERT_NE(fill_picker, nullptr);
    click_in(dialog, fill_picker);
    HWND popup = sketch::ColorSelectorList(fill_picker);
    ASSERT_NE(popup, nullptr) << "the colour selector opened no list";
    const std::vector<std::uint32_t>& colours = sketch::SelectorColors();
    const int green = static_cast<int>(std::find(colours.begin(), colours.end(), RGB(0x00, 0x80, 0x00)) -
                                       colours.begin());
    ASSERT_LT(green, static_cast<int>(colours.size()));
    {
        RECT cell = sketch::ColorSelectorRow(1 + green);
        const int cx = (cell.left + cell.right) / 2, cy = (cell.top + cell.bottom) / 2;
        win32_input::mouse_move(popup, cx, cy);
        win32_input::mouse_button(popup, win32_input::button::left, true, cx, cy);
        win32_input::mouse_button(popup, win32_input::button::left, false, cx, cy);
        pump();
    }
    EXPECT_EQ(static_cast<COLORREF>(SendMessageW(fill_picker, NorvShell::CPM_GETCOLOR, 0, 0)), RGB(0x00, 0x80, 0x00));
    HWND save = find_child(dialog, [](HWND w) { return text_of(w) == u"Сохранить"; });
    ASSERT_NE(save, nullptr);
    click_in(dialog, save);
    ASSERT_FALSE(IsWindow(dialog)) << "the dialog refused the polygon";
    pump();

    // The polygon is on the map (its chosen fill inside, not outside) and
    // in the tree.
    const uint32_t fill = 0x008000;
    const POINT inside = where(0, 0), outside = where(0, 6000);
    ASSERT_TRUE(shot_when([&] { return rgb(inside) == fill && !tree_text_rows().empty(); }))
        << "the polygon is not on the map: " << std::hex << rgb(inside);
    norv_test::save_artefact(shot, "sketch-page-x11-polygon.png");
    EXPECT_NE(rgb(outside), fill);
    for (auto [dx, dy] : {std::pair{-2500.0, -2500.0}, {2500.0, 2500.0}, {-2500.0, 2500.0}, {2500.0, -2500.0}})
        EXPECT_EQ(rgb(where(dx, dy)), fill) << dx << "," << dy;

    // A new catalogue, and the polygon dragged into it in the tree: still
    // on the map.
    click_button(kFirstPageButton);
    HWND catalogue_dialog = GetActiveWindow();
    ASSERT_NE(catalogue_dialog, frame_window()) << "no dialog opened";
    HWND catalogue_save = find_child(catalogue_dialog, [](HWND w) { return text_of(w) == u"Сохранить"; });
    ASSERT_NE(catalogue_save, nullptr);
    click_in(catalogue_dialog, catalogue_save);
    // The tree: the (empty) notes' folder of a user without layers, the
    // polygon, the catalogue.
    std::vector<std::pair<int, int>> nodes;
    const bool three_nodes = shot_when([&] {
        nodes = node_bands();
        return nodes.size() == 3;
    });
    norv_test::save_artefact(shot, "sketch-page-x11-catalogue-added.png");
    ASSERT_TRUE(three_nodes) << "the tree does not show the polygon and the catalogue: " << nodes.size();
    const RECT tree_rect = rect_in_frame(GetDlgItem(page_window, kPageTree));
    const POINT polygon_node{tree_rect.left + 70, (nodes[1].first + nodes[1].second) / 2},
        catalogue_node{tree_rect.left + 70, (nodes[2].first + nodes[2].second) / 2};
    click(polygon_node);
    drag(polygon_node, catalogue_node);
    let_time_pass(500);
    ASSERT_TRUE(shot_when([&] { return rgb(inside) == fill; })) << "the moved polygon left the map";
    norv_test::save_artefact(shot, "sketch-page-x11-moved.png");

    // Closing the city saves the layer file; the command-line reader finds
    // the polygon with its name and four corners inside the catalogue.
    m = nullptr;
    device = nullptr;
    face = nullptr;
    close();
    const std::string file = dir / "data/Norv/MyLayers/city.kml";
    ASSERT_TRUE(std::filesystem::exists(file));
    norv_test::tool_result read = norv_test::run_tool("'" NORV_SKETCH_TOOL "'", "read '" + file + "'");
    EXPECT_EQ(read.status, 0) << read.out;
    std::istringstream lines(read.out);
    std::string line, polygon;
    while (std::getline(lines, line))
        if (line.rfind("polygon\t", 0) == 0) polygon = line;
    ASSERT_FALSE(polygon.empty()) << read.out;
    EXPECT_EQ(polygon.rfind("polygon\t2\tЦентральная площадь\t", 0), 0u) << read.out;
    EXPECT_NE(read.out.find("folder\t1\tНовый каталог\t"), std::string::npos) << read.out;
    EXPECT_EQ(std::count(polygon.begin(), polygon.end(), ','), 4) << polygon;

    // Opened anew: the polygon is drawn again and its node is in the panel.
    context.reset();
    splash.reset();
    pump();
    ASSERT_NO_FATAL_FAILURE(open_with_page());
    {
        IBaseViewFramePtr again(context->GetBaseViewThread());
        IMapPtr m2;
        ASSERT_EQ(again->get_Map(&m2), S_OK);
        IMapRectPtr r2(NorvUtil::MapRectFromXY(kCentre - 10000, kCentre - 10000, kCentre + 10000, kCentre + 10000),
                       false);
        ASSERT_EQ(m2->SetMapVisibleRect(r2, VARIANT_TRUE), S_OK);
    }
    let_time_pass(1000);
    ASSERT_TRUE(shot_when([&] { return rgb(inside) == fill && !tree_text_rows().empty(); }))
        << "the saved polygon is not found again: " << std::hex << rgb(inside);
    norv_test::save_artefact(shot, "sketch-page-x11-reopened.png");
    EXPECT_NE(rgb(outside), fill);
}

TEST_F(SketchPageOnX11, TheMapsContextMenuMakesANoteAtTheClickedPlace) {
    ASSERT_NO_FATAL_FAILURE(open_with_page());
    IBaseViewFramePtr face(context->GetBaseViewThread());
    IMapPtr m;
    ASSERT_EQ(face->get_Map(&m), S_OK);
    IMapRectPtr r(NorvUtil::MapRectFromXY(kCentre - 10000, kCentre - 10000, kCentre + 10000, kCentre + 10000),
                  false);
    ASSERT_EQ(m->SetMapVisibleRect(r, VARIANT_TRUE), S_OK);
    let_time_pass(1000);
    IMapDevicePtr device(m.GetInterfacePtr());
    ASSERT_TRUE(device);
    IMapPointPtr at(NorvUtil::MapPointFromXY(kCentre + 4000, kCentre - 3000), false);
    IDevPointPtr d;
    ASSERT_EQ(device->MapToDevice(at, &d), S_OK);
    int32_t px = 0, py = 0;
    d->get_X(&px);
    d->get_Y(&py);
    const POINT place = in_frame(map()->GetSafeHwnd(), POINT{px, py});

    // A right click there; in the menu, Up goes to the last item, the
    // plug-in's "Создать точку (заметку)", and Enter chooses it.
    win32_clock::advance(1000);
    win32_input::mouse_move(frame_window(), place.x, place.y);
    win32_input::mouse_button(frame_window(), win32_input::button::right, true, place.x, place.y);
    win32_input::mouse_button(frame_window(), win32_input::button::right, false, place.x, place.y);
    win32_input::key(VK_UP, true);
    win32_input::key(VK_UP, false);
    win32_input::key(VK_RETURN, true);
    win32_input::key(VK_RETURN, false);
    pump();
    HWND dialog = GetActiveWindow();
    ASSERT_NE(dialog, frame_window()) << "the item opened no dialog";
    HWND name = find_child(dialog, [](HWND w) { return text_of(w) == u"Новая точка"; });
    ASSERT_NE(name, nullptr) << "no dialog of a new point";
    HWND save = find_child(dialog, [](HWND w) { return text_of(w) == u"Сохранить"; });
    ASSERT_NE(save, nullptr);
    click_in(dialog, save);
    ASSERT_FALSE(IsWindow(dialog));

    // The note is saved at the clicked place.
    m = nullptr;
    device = nullptr;
    face = nullptr;
    at = nullptr;
    d = nullptr;
    close();
    const std::string file = dir / "data/Norv/MyLayers/city.kml";
    norv_test::tool_result read = norv_test::run_tool("'" NORV_SKETCH_TOOL "'", "read '" + file + "'");
    EXPECT_EQ(read.status, 0) << read.out;
    std::istringstream lines(read.out);
    std::string line, point;
    while (std::getline(lines, line))
        if (line.rfind("point\t", 0) == 0) point = line;
    ASSERT_FALSE(point.empty()) << read.out;
    EXPECT_EQ(point.rfind("point\t1\tНовая точка\t", 0), 0u) << point;
    double lon = 0, lat = 0;
    ASSERT_EQ(std::sscanf(point.c_str() + point.rfind('\t') + 1, "%lf,%lf", &lon, &lat), 2) << point;
    // Back into map units: within four pixels of the click (a pixel is some
    // 25 cm at this scale).
    {
        path = dir / "city.vldat";
        NorvData::base_file city(unicore::from_utf8(path));
        IMapCoordinateTransformationGeoPtr t(
            NorvUtil::ParseProjectionText(NorvUtil::projection_record(city.options())), false);
        ASSERT_TRUE(t);
        IMapPointPtr geo(NorvUtil::MapPointFromXY(lon, lat), false), local;
        ASSERT_EQ(t->GeoToLocal(geo, &local), S_OK);
        double x = 0, y = 0;
        local->get_X(&x);
        local->get_Y(&y);
        EXPECT_NEAR(x, kCentre + 4000, 100) << point;
        EXPECT_NEAR(y, kCentre - 3000, 100) << point;
    }
}

// The drop-down list of a window of the plug-in's dialog (the toolkit is one
// library for the program and its plug-ins).
CXTPDropList* drop_list_of(HWND h) {
    return h ? reinterpret_cast<CXTPDropList*>(GetWindowLongPtrW(h, GWLP_USERDATA)) : nullptr;
}

TEST_F(SketchPageOnX11, APointPlacedByAnAddressShowsItsIconAtTheBuilding) {
    ASSERT_NO_FATAL_FAILURE(open_with_page());
    IBaseViewThreadPtr view(context->GetBaseViewThread());
    ASSERT_TRUE(view);
    IBaseViewFramePtr face(view.GetInterfacePtr());
    IMapPtr m;
    ASSERT_EQ(face->get_Map(&m), S_OK);
    INorvObjectFactoryPtr factory;
    ASSERT_EQ(view->get_Factory(&factory), S_OK);
    INorvObjectFactoryDeprecatedPtr queries(factory.GetInterfacePtr());
    ASSERT_TRUE(queries);
    // The centre of the building at an address, through the program's own
    // building query (as a user would look it up on the map).
    auto building_at = [&](const std::u16string& city, const std::u16string& street, const std::u16string& house,
                           double& x, double& y) {
        IQueryPtr q;
        if (queries->CreateQuery(_bstr_t(u"map_building").raw(), &q) != S_OK || !q) return false;
        const std::pair<const char16_t*, const std::u16string*> criteria[] = {
            {u"city", &city}, {u"street", &street}, {u"number", &house}};
        for (const auto& [name, value] : criteria)
            if (FAILED(q->AddCriterion(_bstr_t(name).raw(), _variant_t(std::u16string_view(*value))))) return false;
        IDataRowPtr row;
        HRESULT e = q->Execute(), f = e;
        if (SUCCEEDED(e)) f = q->Fetch(&row);
        if (FAILED(e) || FAILED(f) || !row) return false;
        IFeaturePtr feature(row.GetInterfacePtr());
        IMapPointPtr centre;
        return feature && feature->get_CenterPoint(&centre) == S_OK && centre && centre->get_X(&x) == S_OK &&
               centre->get_Y(&y) == S_OK;
    };

    // "Добавить точку", and in its dialog "по адресу".
    click_button(kFirstPageButton + 2);
    HWND dialog = GetActiveWindow();
    ASSERT_NE(dialog, frame_window()) << "no dialog opened";
    using Dlg = sketch::SketchPropertiesDialog;
    ASSERT_NO_FATAL_FAILURE(open_settings_page(dialog, Dlg::kCoordsPage));
    click_in(dialog, GetDlgItem(dialog, Dlg::kByAddress));
    CXTPDropList* city = drop_list_of(GetDlgItem(dialog, Dlg::kCity));
    CXTPDropList* street = drop_list_of(GetDlgItem(dialog, Dlg::kStreet));
    CXTPDropList* house = drop_list_of(GetDlgItem(dialog, Dlg::kHouse));
    ASSERT_TRUE(city && street && house);
    ASSERT_TRUE(city->IsEnabled());
    // The town from the city list: a click opens it, a click on its row
    // takes it.
    const auto& cities = city->GetItems();
    const int town = int(std::find(cities.begin(), cities.end(), u"Светлоярск") - cities.begin());
    ASSERT_LT(town, int(cities.size())) << "the demo town is not in the city list";
    click_in(dialog, city->GetSafeHwnd());
    ASSERT_TRUE(city->IsDroppedDown());
    const auto& shown = city->GetShownItems();
    const int town_row = int(std::find(shown.begin(), shown.end(), town) - shown.begin());
    ASSERT_LT(town_row, CXTPDropList::kVisibleRows);
    {
        RECT r = city->GetRowRect(town_row);
        HWND popup = city->GetListHwnd();
        const int cx = r.left + 10, cy = (r.top + r.bottom) / 2;
        win32_input::mouse_move(popup, cx, cy);
        win32_input::mouse_button(popup, win32_input::button::left, true, cx, cy);
        win32_input::mouse_button(popup, win32_input::button::left, false, cx, cy);
        pump();
    }
    ASSERT_EQ(city->GetText(), u"Светлоярск");
    // The street typed whole into its field, the house likewise: an address
    // of the town whose building the map has.
    click_in(dialog, street->GetFocusHwnd());
    const std::u16string street_name = u"проспект Ленина";
    ASSERT_NE(std::find(street->GetItems().begin(), street->GetItems().end(), street_name), street->GetItems().end());
    win32_input::type_text(street_name);
    pump();
    EXPECT_EQ(street->GetText(), street_name);
    EXPECT_GE(street->GetCurSel(), 0);
    // Escape closes the suggestions (not the dialog).
    win32_input::key(VK_ESCAPE, true);
    win32_input::key(VK_ESCAPE, false);
    pump();
    ASSERT_FALSE(street->IsDroppedDown());
    ASSERT_TRUE(IsWindow(dialog));
    ASSERT_TRUE(house->IsEnabled());
    click_in(dialog, house->GetFocusHwnd());
    std::u16string number;
    double bx = 0, by = 0;
    for (const auto& h : house->GetItems())
        if (building_at(u"Светлоярск", street_name, h, bx, by)) {
            number = h;
            break;
        }
    ASSERT_FALSE(number.empty()) << "no house of the street has a building: " << house->GetItems().size();
    win32_input::type_text(number);
    pump();
    EXPECT_EQ(house->GetText(), number);
    EXPECT_GE(house->GetCurSel(), 0);
    win32_input::key(VK_ESCAPE, true);
    win32_input::key(VK_ESCAPE, false);
    pump();
    ASSERT_FALSE(house->IsDroppedDown());
    HWND save = find_child(dialog, [](HWND w) { return text_of(w) == u"Сохранить"; });
    ASSERT_NE(save, nullptr);
    click_in(dialog, save);
    ASSERT_FALSE(IsWindow(dialog)) << "the dialog refused the address";
    pump();

    // The map around the building: the program marks the building with the
    // point's icon (the pin of a point without an icon of its own, a 16-pixel
    // marker centred on the building), as the server shows it: its red head
    // there and nowhere else near.
    IMapRectPtr r(NorvUtil::MapRectFromXY(bx - 10000, by - 10000, bx + 10000, by + 10000), false);
    ASSERT_EQ(m->SetMapVisibleRect(r, VARIANT_TRUE), S_OK);
    ASSERT_EQ(m->Invalidate(VARIANT_TRUE), S_OK);
    let_time_pass(1000);
    IMapDevicePtr device(m.GetInterfacePtr());
    ASSERT_TRUE(device);
    IMapPointPtr at(NorvUtil::MapPointFromXY(bx, by), false);
    IDevPointPtr d;
    ASSERT_EQ(device->MapToDevice(at, &d), S_OK);
    int32_t px = 0, py = 0;
    d->get_X(&px);
    d->get_Y(&py);
    const POINT place = in_frame(map()->GetSafeHwnd(), POINT{px, py});
    auto head_pixels = [&](int reach) {
        int n = 0;
        for (int y = place.y - reach; y < place.y + reach; ++y)
            for (int x = place.x - reach; x < place.x + reach; ++x)
                if (rgb(POINT{x, y}) == kPinHeadRgb) ++n;
        return n;
    };
    const bool marked = shot_when([&] { return head_pixels(8) >= 16; });
    norv_test::save_artefact(shot, "sketch-page-x11-address-point.png");
    ASSERT_TRUE(marked) << "the point's icon is not at its building: " << head_pixels(8);
    EXPECT_EQ(head_pixels(80), head_pixels(8));
    // The icon it was saved with is in the layers' resource folder.
    imaging::picture pin;
    std::string why;
    EXPECT_TRUE(sketch::LoadIconFile(dir / "data/Norv/MyLayers/files/defpin.png", pin, why)) << why;
    EXPECT_EQ(pin.pixels, sketch::BuiltinIconPicture(0).pixels);

    // Closed, the layers hold the point at the building's place.
    m = nullptr;
    device = nullptr;
    face = nullptr;
    view = nullptr;
    factory = nullptr;
    queries = nullptr;
    at = nullptr;
    d = nullptr;
    r = nullptr;
    close();
    const std::string file = dir / "data/Norv/MyLayers/city.kml";
    norv_test::tool_result read = norv_test::run_tool("'" NORV_SKETCH_TOOL "'", "read '" + file + "'");
    EXPECT_EQ(read.status, 0) << read.out;
    std::istringstream lines(read.out);
    std::string line, point;
    while (std::getline(lines, line))
        if (line.rfind("point\t", 0) == 0 && line.find("Новая точка") != std::string::npos) point = line;
    ASSERT_FALSE(point.empty()) << read.out;
    double lon = 0, lat = 0;
    ASSERT_EQ(std::sscanf(point.c_str() + point.rfind('\t') + 1, "%lf,%lf", &lon, &lat), 2) << point;
    path = dir / "city.vldat";
    NorvData::base_file city_file(unicore::from_utf8(path));
    IMapCoordinateTransformationGeoPtr t(
        NorvUtil::ParseProjectionText(NorvUtil::projection_record(city_file.options())), false);
    ASSERT_TRUE(t);
    IMapPointPtr geo(NorvUtil::MapPointFromXY(lon, lat), false), local;
    ASSERT_EQ(t->GeoToLocal(geo, &local), S_OK);
    double x = 0, y = 0;
    local->get_X(&x);
    local->get_Y(&y);
    EXPECT_NEAR(x, bx, 5) << point;
    EXPECT_NEAR(y, by, 5) << point;
}

}  // namespace
