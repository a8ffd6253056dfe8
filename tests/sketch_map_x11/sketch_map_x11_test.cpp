// The demo city's window on the X11 backend under a private Xvfb, with a
// user layer file in the user's data folder: the drawing-layer plug-in that
// the window loads from the Plugins folder beside the programs reads the
// file and draws its polygon, line and points on the map, as the server
// shows it (pixel probes; the screenshot is kept as an artefact).  Closing
// the window saves the layers again, keeping the file as it was beside.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "api/map_point.h"
#include "map/coords/coord_transform.h"
#include "mapview/map_view.h"
#include "platform/image/picture.h"
#include "platform/win32/window.h"
#include "platform/win32/x11_backend.h"
#include "shell/city/base_view_thread_context.h"
#include "platform/com/com_object.h"
#include "shell/collection/root_object.h"
#include "storage/base_file.h"
#include "tests/shell/citywindow/city_window_fixture.h"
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

}  // namespace
