// The demo city's window on the headless window system, with user layer
// files in the user's data folder: the drawing-layer plug-in that the window
// loads from the Plugins folder beside the programs reads them in the
// background and draws their polygons, lines and points on the map (pixel
// probes of the window's picture); closing the window saves the layers
// again, keeping the file as it was beside.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "api/map_point.h"
#include "map/coords/coord_transform.h"
#include "map/layers/map_project.h"
#include "map/screen/screen.h"
#include "map/view/map_view.h"
#include "mapview/callouts/callout.h"
#include "mapview/callouts/callout_tab.h"
#include "mapview/map_view.h"
#include "mapview/objects/plugin_layer.h"
#include "platform/image/picture.h"
#include "platform/win32/window.h"
#include "shell/city/base_view_thread_context.h"
#include "platform/com/com_object.h"
#include "shell/collection/root_object.h"
#include "data/address_lookup.h"
#include "data/tbl_address_elem.h"
#include "storage/base_file.h"
#include "tests/shell/citywindow/city_window_fixture.h"
#include "util/utf8.h"

using namespace citywindow_test;
using namespace NorvCore;

namespace {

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

class SketchMapInTheCityWindow : public city_window_fixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(NORV_DEMO_CITY));
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        INorvPtr root(Root::create(), false);
        previous_root = NorvShell::set_root_object_provider([root] { return root; });
        city_window_fixture::SetUp();
    }
    void TearDown() override {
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

    norv_test::saved_environment xdg{"XDG_DATA_HOME"};
    NorvShell::root_object_provider previous_root;
};

TEST_F(SketchMapInTheCityWindow, TheUsersAndTheBrandLayerFilesAreDrawnOnTheDemoCitysMap) {
    path = dir / "city.vldat";
    std::filesystem::copy_file(NORV_DEMO_CITY, path, std::filesystem::copy_options::overwrite_existing);
    // The user's layer file of this city ("city"), as another tool wrote it:
    // a polygon, a line and two points around the town's centre.
    std::string kml, brand;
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
              "<Folder><name>Мои места</name>"
              "<Placemark><name>Сквер</name><description>Тенистый сквер</description><styleUrl>#park</styleUrl><Polygon><outerBoundaryIs><LinearRing>"
              "<coordinates>" +
              lon_lat(t, -8000, 2000) + " " + lon_lat(t, -2000, 2000) + " " + lon_lat(t, -2000, 8000) + " " +
              lon_lat(t, -8000, 8000) + " " + lon_lat(t, -8000, 2000) +
              "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>"
              "<Placemark><name>Набережная</name><styleUrl>#road</styleUrl><LineString><coordinates>" +
              lon_lat(t, 2000, -6000) + " " + lon_lat(t, 8000, -6000) +
              "</coordinates></LineString></Placemark>"
              "<Placemark><name>Площадь</name><Point><coordinates>" + lon_lat(t, 5000, 5000) +
              "</coordinates></Point></Placemark>"
              "<Placemark><name>Вокзал</name><Point><coordinates>" + lon_lat(t, -5000, -5000) +
              "</coordinates></Point></Placemark>"
              "</Folder></Document></kml>\n";
        brand = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><name>Бренд</name>"
                "<Style id=\"b\"><LineStyle><color>ff0000ff</color><width>3</width></LineStyle></Style>"
                "<Placemark><name>Маршрут</name><styleUrl>#b</styleUrl><LineString><coordinates>" +
                lon_lat(t, 2000, 6000) + " " + lon_lat(t, 2000, 9000) + "</coordinates></LineString></Placemark>"
                "</Document></kml>\n";
    }
    const std::string layers = dir / "data/Norv/MyLayers";
    std::filesystem::create_directories(layers);
    std::ofstream(layers + "/city.kml", std::ios::binary) << kml;
    std::filesystem::create_directories(layers + "/velmap");
    std::ofstream(layers + "/velmap/city.kml", std::ios::binary) << brand;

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
    auto rgb = [&](POINT p, int ox = 0, int oy = 0) -> uint32_t {
        COLORREF c = pixel(POINT{p.x + ox, p.y + oy});
        return c == CLR_INVALID ? 0xFFFFFFFFu : (uint32_t(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    };
    EXPECT_EQ(rgb(where(-5000, 5000)), kFillRgb);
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
    // The brand layers' red line too.
    for (double dy : {6500.0, 7500.0, 8500.0}) EXPECT_EQ(rgb(where(2000, dy)), 0xFF0000u) << dy;
    for (auto [dx, dy] : {std::pair{5000.0, 5000.0}, {-5000.0, -5000.0}}) {
        POINT p = where(dx, dy);
        EXPECT_EQ(rgb(p, 4, -16), kPinHeadRgb) << dx << "," << dy;
        EXPECT_EQ(rgb(p, -4, -16), kPinHeadRgb) << dx << "," << dy;
        EXPECT_EQ(rgb(p, 0, -16), 0xFFFFFFu) << dx << "," << dy;
        EXPECT_NE(rgb(p, 14, -16), kPinHeadRgb) << dx << "," << dy;
    }

    // A click on the square identifies its shape: the callout that opens has
    // the plug-in's tab with the object's name and its description with the
    // edit link (the program's controllers leave the shape to the plug-in).
    NorvMap::MapView* mv = map();
    const GeoPoint at{int32_t(kCentre - 5000), int32_t(kCentre + 5000)};
    HitResult hits[32];
    int n = mv->GetProject()->HitTest(mv->GetEngineView()->GetScreen(), at, 10, hits, 32, false, false);
    int32_t layer_id = 0, oid = 0;
    for (int i = 0; i < n; ++i)
        if (dynamic_cast<NorvMap::VLWrpPluginLayer*>(mv->GetProject()->GetLayerById(hits[i].layer_id))) {
            layer_id = hits[i].layer_id;
            oid = hits[i].oid;
        }
    ASSERT_NE(oid, 0) << "the square's shape is not hit";
    click(where(-5000, 5000));
    let_time_pass(1000);
    pump();
    // Tagged as the window tags the callouts of map objects.
    const std::string table = mv->GetProject()->GetLayerById(layer_id)->GetTable();
    const std::string tag = "i_" + std::to_string(oid) + (table.empty() ? "" : "Norv_Map_" + table);
    auto* callout = dynamic_cast<VLCallout*>(mv->GetEngineView()->FindGraphicByName(tag));
    ASSERT_NE(callout, nullptr);
    std::vector<std::pair<std::u16string, std::u16string>> tabs;
    for (int id = callout->GetFirstTabId(); id; id = callout->GetNextTabId(id))
        if (auto* tab = dynamic_cast<CalloutTab*>(callout->GetTab(id).get()))
            tabs.emplace_back(tab->GetTitle(), tab->GetText());
    callout->EndTabEnumeration();
    ASSERT_EQ(tabs.size(), 1u);
    EXPECT_EQ(tabs[0].first, u"Сквер");
    EXPECT_NE(tabs[0].second.find(u"Тенистый сквер"), std::u16string::npos) << unicore::to_utf8(tabs[0].second);
    EXPECT_NE(tabs[0].second.find(u"href=\"edit_AA00FFLL\""), std::u16string::npos);

    // Closing the window ends the plug-in, which writes the layers in its
    // own form and keeps the file it replaces.
    m = nullptr;
    device = nullptr;
    face = nullptr;
    close();
    EXPECT_EQ(read_all(layers + "/city.kml.bak"), kml);
    EXPECT_EQ(read_all(layers + "/city.kml").substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(read_all(layers + "/velmap/city.kml.bak"), brand);
}

// Pixels of the window's picture near a colour (smoothed text keeps its
// colour in its strokes): their box and number.
struct ColourBox {
    int count = 0;
    long sum_x = 0, sum_y = 0;
    int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
};

SIZE text_extent(int points, const std::u16string& text) {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontW(-int(std::floor(points * 96 / 72.0 + 0.5)), 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 0, u"Arial");
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return size;
}

// A layer file of another tool with a point placed by its postal address
// (house 93 of Окружная улица) and a labelled square beside it: the point
// has no shape of its own, its block on the buildings' information layer
// marks the house with the point's icon, a click on that marker opens the
// point's callout, and closing the window keeps the house's place as the
// point's coordinates.  The square's name is its label, in the colour and
// size of its LabelStyle; a folder beyond its scale shows no label.
TEST_F(SketchMapInTheCityWindow, APointPlacedByAddressMarksItsHouseAndNamesAreLabels) {
    path = dir / "city.vldat";
    std::filesystem::copy_file(NORV_DEMO_CITY, path, std::filesystem::copy_options::overwrite_existing);
    double bx = 0, by = 0;
    uint32_t oid = 0;
    std::string kml, house_lon_lat;
    auto square = [&](NorvCore::IMapCoordinateTransformationGeo* t, double x0, double y0, double x1, double y1) {
        auto at = [&](double x, double y) { return lon_lat(t, x - kCentre, y - kCentre); };
        return "<Polygon><outerBoundaryIs><LinearRing><coordinates>" + at(x0, y0) + " " + at(x1, y0) + " " +
               at(x1, y1) + " " + at(x0, y1) + " " + at(x0, y0) +
               "</coordinates></LinearRing></outerBoundaryIs></Polygon>";
    };
    {
        NorvData::base_file file(unicore::from_utf8(path));
        auto element = NorvData::find_address_elem(file, u"Светлоярск", u"Окружная улица", u"93");
        ASSERT_NE(element, nullptr) << "the demo city has no house 93 of Окружная улица in Светлоярск";
        auto* addresses = file.tables().get<NorvData::tbl_address_elem>();
        ASSERT_NE(addresses, nullptr);
        auto q = addresses->new_query_mapoid();
        oid = q->map_oid(element->address_id);
        ASSERT_NE(oid, 0u);
        ASSERT_TRUE(q->has_point());
        bx = q->map_x();
        by = q->map_y();
        IMapCoordinateTransformationGeoPtr t(
            NorvUtil::ParseProjectionText(NorvUtil::projection_record(file.options())), false);
        ASSERT_TRUE(t);
        house_lon_lat = lon_lat(t, bx - kCentre, by - kCentre);
        kml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><name>Адреса</name>"
              "<Style id=\"named\"><PolyStyle><color>ff00b000</color></PolyStyle>"
              "<LabelStyle><color>ff8000ff</color><scale>1.4</scale><visible>1</visible></LabelStyle></Style>"
              "<Style id=\"far\"><PolyStyle><color>ff00b000</color></PolyStyle>"
              "<LabelStyle><color>ffff0080</color><scale>1.4</scale><visible>1</visible></LabelStyle></Style>"
              "<Folder><name>Мои места</name>"
              "<Placemark><name>Почта</name><description>Почтовое отделение</description>"
              "<Address>Россия,Светлоярск,Окружная улица,93</Address>"
              "<Point><coordinates>0,0</coordinates></Point></Placemark>"
              // No such house: nothing marked, its place kept as it was.
              "<Placemark><name>Нигде</name><Address>Россия,Светлоярск,Окружная улица,9999</Address>"
              "<Point><coordinates>37.5,56.25</coordinates></Point></Placemark>"
              "<Placemark><name>Сквер</name><styleUrl>#named</styleUrl>" +
              square(t, bx - 36000, by + 8000, bx - 8000, by + 36000) +
              "</Placemark></Folder>"
              // Shown closer than 1:1500 only.
              "<Folder><name>Дома</name><showType>4</showType>"
              "<Placemark><name>Двор</name><styleUrl>#far</styleUrl>" +
              square(t, bx + 8000, by - 36000, bx + 36000, by - 8000) + "</Placemark></Folder></Document></kml>\n";
    }
    const std::string layers = dir / "data/Norv/MyLayers";
    std::filesystem::create_directories(layers);
    std::ofstream(layers + "/city.kml", std::ios::binary) << kml;

    open({}, 1100, 800, false);
    IBaseViewFramePtr face(context->GetBaseViewThread());
    ASSERT_TRUE(face);
    IMapPtr m;
    ASSERT_EQ(face->get_Map(&m), S_OK);
    IMapRectPtr r(NorvUtil::MapRectFromXY(bx - 40000, by - 40000, bx + 40000, by + 40000), false);
    ASSERT_EQ(m->SetMapVisibleRect(r, VARIANT_TRUE), S_OK);
    ASSERT_EQ(m->Invalidate(VARIANT_TRUE), S_OK);
    let_time_pass(2000);
    pump();
    IMapDevicePtr device(m.GetInterfacePtr());
    ASSERT_TRUE(device);
    HWND pane = map()->GetSafeHwnd();
    const RECT shown = rect_in_frame(pane);
    auto where = [&](double x, double y) {
        IMapPointPtr p(NorvUtil::MapPointFromXY(x, y), false);
        IDevPointPtr d;
        EXPECT_EQ(device->MapToDevice(p, &d), S_OK);
        int32_t px = 0, py = 0;
        d->get_X(&px);
        d->get_Y(&py);
        return in_frame(pane, POINT{px, py});
    };
    // Within a rectangle of the frame (the map's pane by default).
    auto box_of = [&](uint32_t rgb, int tolerance, RECT within = RECT{0, 0, 0, 0}) {
        if (within.right <= within.left) within = shown;
        ColourBox b;
        for (int y = within.top; y < within.bottom; ++y)
            for (int x = within.left; x < within.right; ++x) {
                COLORREF c = pixel(POINT{x, y});
                if (c == CLR_INVALID || std::abs(int(GetRValue(c)) - int(rgb >> 16)) >= tolerance ||
                    std::abs(int(GetGValue(c)) - int((rgb >> 8) & 0xFF)) >= tolerance ||
                    std::abs(int(GetBValue(c)) - int(rgb & 0xFF)) >= tolerance)
                    continue;
                ++b.count;
                b.sum_x += x;
                b.sum_y += y;
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
        return b;
    };

    // The square's name in its LabelStyle's colour (aabbggrr: red with a
    // little blue), 14 points, centred inside the square.
    const POINT s0 = where(bx - 36000, by + 36000), s1 = where(bx - 8000, by + 8000);
    ColourBox label = box_of(0xFF0080, 40);
    ASSERT_GT(label.count, 0) << "the square's name is not drawn";
    EXPECT_GT(label.left, s0.x);
    EXPECT_LT(label.right, s1.x);
    EXPECT_GT(label.top, s0.y);
    EXPECT_LT(label.bottom, s1.y);
    EXPECT_NEAR(label.right - label.left + 1, text_extent(14, u"Сквер").cx, 4);
    EXPECT_NEAR((label.left + label.right) / 2.0, (s0.x + s1.x) / 2.0, 10);
    // The yard's folder is beyond its scale: no fill, no label.
    EXPECT_EQ(box_of(0x8000FF, 40).count, 0);
    EXPECT_NE(pixel(where(bx + 22000, by - 22000)), RGB(0, 0xB0, 0));

    // The point's icon (the default pin, its red head) marks the house, and
    // is nowhere else on the map (the pane's buttons along its edges aside):
    // the point itself has no shape.
    const POINT house = where(bx, by);
    constexpr int reach = 40;  // how far the information layer puts a marker from its house
    const RECT by_house{house.x - reach, house.y - reach, house.x + reach + 1, house.y + reach + 1};
    ColourBox pin = box_of(0xE02020, 24, by_house);
    ASSERT_GT(pin.count, 12) << "no marker on the house";
    EXPECT_LE(pin.right - pin.left, 16);  // one marker, of the information layer's size
    const RECT inner{shown.left + 90, shown.top + 90, shown.right - 90, shown.bottom - 90};
    EXPECT_EQ(box_of(0xE02020, 24, inner).count, pin.count) << "the point's icon is drawn away from its house";

    // A click on the marker opens the house's callout with the point's tab.
    click(POINT{int(pin.sum_x / pin.count), int(pin.sum_y / pin.count)});
    let_time_pass(1000);
    pump();
    NorvMap::MapView* mv = map();
    auto* callout = dynamic_cast<VLCallout*>(
        mv->GetEngineView()->FindGraphicByName("i_" + std::to_string(oid) + "Norv_Map_UMLRHOUS"));
    ASSERT_NE(callout, nullptr) << "no callout for the house";
    std::vector<std::pair<std::u16string, std::u16string>> tabs;
    for (int id = callout->GetFirstTabId(); id; id = callout->GetNextTabId(id))
        if (auto* tab = dynamic_cast<CalloutTab*>(callout->GetTab(id).get()))
            tabs.emplace_back(tab->GetTitle(), tab->GetText());
    callout->EndTabEnumeration();
    auto mine = std::find_if(tabs.begin(), tabs.end(), [](const auto& t) { return t.first == u"Почта"; });
    ASSERT_NE(mine, tabs.end()) << testing::PrintToString(tabs.size());
    EXPECT_NE(mine->second.find(u"Почтовое отделение"), std::u16string::npos);
    EXPECT_NE(mine->second.find(u"href=\"edit_AA00FFLL\""), std::u16string::npos);

    // Saved at the window's close: the address and the house's place.
    m = nullptr;
    device = nullptr;
    face = nullptr;
    close();
    std::string saved = read_all(layers + "/city.kml");
    ASSERT_EQ(saved.substr(0, 2), "\xFF\xFE");
    std::u16string wide((saved.size() - 2) / 2, u'\0');
    std::memcpy(wide.data(), saved.data() + 2, wide.size() * 2);
    const std::string text = unicore::to_utf8(wide);
    const std::size_t post = text.find("Почта");
    ASSERT_NE(post, std::string::npos);
    const std::size_t address = text.find("Окружная улица,93", post);
    ASSERT_NE(address, std::string::npos) << text;
    const std::size_t c = text.find("<coordinates>", post);
    ASSERT_NE(c, std::string::npos);
    double lon = 0, lat = 0, want_lon = 0, want_lat = 0;
    ASSERT_EQ(std::sscanf(text.c_str() + c + 13, "%lf,%lf", &lon, &lat), 2);
    ASSERT_EQ(std::sscanf(house_lon_lat.c_str(), "%lf,%lf", &want_lon, &want_lat), 2);
    EXPECT_NEAR(lon, want_lon, 1e-6);
    EXPECT_NEAR(lat, want_lat, 1e-6);
    const std::size_t nowhere = text.find("Нигде");
    ASSERT_NE(nowhere, std::string::npos);
    const std::size_t kept = text.find("<coordinates>", nowhere);
    ASSERT_NE(kept, std::string::npos);
    ASSERT_EQ(std::sscanf(text.c_str() + kept + 13, "%lf,%lf", &lon, &lat), 2);
    EXPECT_EQ(lon, 37.5);
    EXPECT_EQ(lat, 56.25);
    EXPECT_NE(text.find("Окружная улица,9999", nowhere), std::string::npos);
}

}  // namespace
