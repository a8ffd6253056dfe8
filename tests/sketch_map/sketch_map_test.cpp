// The drawing layers' map side on the program's map window over the demo
// city: the folders of a layer document become shape layers of the map
// object, their points, lines and polygons are drawn by the map with the
// host's symbols (probed in the window's picture), hidden folders and scale
// limits keep shapes off the map, points drawn alike share one raster, and
// the shape layers answer the host's queries.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "api/map_point.h"
#include "geometry/geo_complex.h"
#include "geometry/geo_object.h"
#include "map/layers/map_project.h"
#include "map/screen/screen.h"
#include "map/view/map_view.h"
#include "mapview/objects/map_object.h"
#include "mapview/objects/plugin_layer.h"
#include "platform/com/ole_font.h"
#include "platform/image/picture.h"
#include "tools/citywriter/org_generator.h"
#include "tests/support/temp_dir.h"
#include "shell/city/object_factory.h"
#include "sketchlayer/layer_document.h"
#include "sketchlayer/plugin/sketch_map_folders.h"
#include "sketchlayer/plugin/sketch_map_layers.h"
#include "tests/support/fake_xdg_open.h"
#include "tests/mapview/map_window_fixture.h"

using namespace NorvCore;
using sketch_plugin::MapFolder;
using sketch_plugin::MapObject;

namespace {

constexpr double kCentre = 5000000;  // the demo town's centre in map units
const COLORREF kFill = RGB(0, 176, 0);
const COLORREF kLine = RGB(0, 0, 255);
const COLORREF kPinHead = RGB(0xE0, 0x20, 0x20);

// The shape of one call of AddComponent, as the host's shape fill keeps it.
class RecordingFill : public com_object<RecordingFill, IShapeFill> {
public:
    HRESULT SetOID(int32_t oid) override {
        this->oid = oid;
        return S_OK;
    }
    HRESULT AddComponent(ComponentDimension d, VARIANT xys) override {
        dimension = d;
        points.clear();
        if (xys.vt == (VT_ARRAY | VT_R8) && xys.parray) {
            const double* p = static_cast<const double*>(xys.parray->pvData);
            points.assign(p, p + xys.parray->rgsabound[0].cElements);
        }
        empty = xys.vt == VT_EMPTY;
        return S_OK;
    }
    HRESULT AddPoint(double, double) override { return S_OK; }
    int32_t oid = 0;
    ComponentDimension dimension = ComponentDimensionPoint;
    std::vector<double> points;
    bool empty = false;
};

// A clicked feature as the host hands it to a callout-tab controller.
class Feature : public com_object<Feature, IFeature> {
public:
    explicit Feature(ILayer* layer) : layer_(layer) {}
    HRESULT get_Layer(ILayer** out) override {
        *out = layer_;
        if (layer_) layer_->AddRef();
        return layer_ ? S_OK : S_FALSE;
    }
    HRESULT get_CenterPoint(IMapPoint** out) override {
        *out = nullptr;
        return S_FALSE;
    }
    HRESULT get_BoundRect(IMapRect** out) override {
        *out = nullptr;
        return S_FALSE;
    }

private:
    _com_ptr_t<ILayer> layer_;
};

// A callout's tab that keeps its title and text.
class Tab : public com_object<Tab, ICalloutTab> {
public:
    HRESULT get_Callout(ICallout** out) override { return *out = nullptr, S_FALSE; }
    HRESULT get_Text(BSTR* out) override { return *out = bstr_from(text), S_OK; }
    HRESULT put_Text(BSTR v) override { return text = bstr_view(v), S_OK; }
    HRESULT get_Title(BSTR* out) override { return *out = bstr_from(title), S_OK; }
    HRESULT put_Title(BSTR v) override { return title = bstr_view(v), S_OK; }
    HRESULT get_Attribute(BSTR, BSTR, BSTR* out) override { return *out = nullptr, E_NOTIMPL; }
    HRESULT put_Attribute(BSTR, BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT get_TitleIcon(IUnknown** out) override { return *out = nullptr, E_NOTIMPL; }
    HRESULT putref_TitleIcon(IUnknown*) override { return E_NOTIMPL; }
    HRESULT get_Images(IRasterSet** out) override { return *out = nullptr, E_NOTIMPL; }
    HRESULT putref_Images(IRasterSet*) override { return E_NOTIMPL; }
    HRESULT get_StyleAttribute(BSTR, BSTR, BSTR* out) override { return *out = nullptr, E_NOTIMPL; }
    HRESULT put_StyleAttribute(BSTR, BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT EnsureVisible(BSTR) override { return E_NOTIMPL; }
    std::u16string text, title;
};

class SketchMapOnTheWindow : public mapview_test::map_window_fixture {
protected:
    void SetUp() override {
        map_window_fixture::SetUp();
        open_file(NORV_DEMO_CITY, 640, 480);
        owner = std::make_unique<NorvMap::MapObjectOwner>(*map);
        object.Attach(owner->GetMapObject());
        ASSERT_TRUE(object);
        factory = NorvShell::CreateObjectFactory(nullptr);
        ASSERT_TRUE(factory);
        _com_ptr_t<IUnknown> t;
        ASSERT_EQ(object->get_CoordinateTransformation(&t), S_OK);
        geo = IMapCoordinateTransformationGeoPtr(t.GetInterfacePtr());
        ASSERT_TRUE(geo);
        // 200 x 200 metres around the centre, without the flight.
        IMapRectPtr r;
        ASSERT_EQ(factory->CreateMapRect(kCentre - 10000, kCentre - 10000, kCentre + 10000, kCentre + 10000, &r), S_OK);
        ASSERT_EQ(object->SetMapVisibleRect(r, VARIANT_TRUE), S_OK);
        drain();
    }
    void TearDown() override {
        sketch.reset();
        object = nullptr;
        owner.reset();
        close();
        map_window_fixture::TearDown();
    }

    // A map point offset from the centre, in degrees.
    std::pair<double, double> at(double dx, double dy) {
        IMapPointPtr local, out;
        factory->CreateMapPoint(kCentre + dx, kCentre + dy, &local);
        EXPECT_EQ(geo->LocalToGeo(local, &out), S_OK);
        double lon = 0, lat = 0;
        out->get_X(&lon);
        out->get_Y(&lat);
        return {lon, lat};
    }
    POINT device(double dx, double dy) {
        IMapDevicePtr d(object.GetInterfacePtr());
        IMapPointPtr p;
        factory->CreateMapPoint(kCentre + dx, kCentre + dy, &p);
        IDevPointPtr out;
        EXPECT_EQ(d->MapToDevice(p, &out), S_OK);
        POINT q{0, 0};
        int32_t x = 0, y = 0;
        out->get_X(&x);
        out->get_Y(&y);
        q.x = x;
        q.y = y;
        return q;
    }
    COLORREF at_device(POINT p, int dx = 0, int dy = 0) { return pixel(p.x + dx, p.y + dy); }
    void redraw() {
        object->Invalidate(VARIANT_TRUE);
        drain();
    }

    MapObject polygon(double x0, double y0, double x1, double y1) {
        MapObject o;
        o.kind = MapObject::Kind::Polygon;
        o.name = "Сквер";
        o.lon_lat = {at(x0, y0), at(x1, y0), at(x1, y1), at(x0, y1), at(x0, y0)};
        o.line_width = 1;
        o.line_color = RGB(0, 80, 0);
        o.fill_color = kFill;
        o.fill_type = 1;
        return o;
    }
    MapObject line(double x0, double y0, double x1, double y1) {
        MapObject o;
        o.kind = MapObject::Kind::Line;
        o.name = "Набережная";
        o.lon_lat = {at(x0, y0), at(x1, y1)};
        o.line_width = 5;
        o.line_color = kLine;
        return o;
    }
    MapObject point(double x, double y) {
        MapObject o;
        o.kind = MapObject::Kind::Point;
        o.name = "Площадь";
        o.lon_lat = {at(x, y)};
        return o;  // no icon file: the default pin
    }

    std::unique_ptr<NorvMap::MapObjectOwner> owner;
    IMapPtr object;
    INorvObjectFactoryPtr factory;
    IMapCoordinateTransformationGeoPtr geo;
    std::unique_ptr<sketch_map::SketchMap> sketch;
};

TEST_F(SketchMapOnTheWindow, TheDocumentsShapesAreDrawnInTheWindowsPicture) {
    // Before: the places show the town's own map.
    redraw();
    const POINT square = device(-5000, 5000), road = device(5000, -6000), pin = device(5000, 5000);
    const COLORREF before_square = at_device(square), before_road = at_device(road);
    ASSERT_NE(before_square, kFill);
    ASSERT_NE(before_road, kLine);

    std::vector<MapFolder> folders(3);
    folders[0].name = "Светлоярск";
    folders[1].name = "Мои места";
    folders[1].parent = 0;
    folders[1].objects = {polygon(-8000, 2000, -2000, 8000), line(2000, -6000, 8000, -6000),
                          point(5000, 5000), point(-5000, -5000), point(0, -8000)};
    // A hidden folder and one shown only closer than the window shows.
    folders[2].name = "Скрытые";
    folders[2].parent = 0;
    folders[2].visible = false;
    folders[2].objects = {polygon(-8000, -8000, -2000, -2000)};
    const int rasters = sketch_map::TVLShapeStylePoint::RastersMade();
    sketch = sketch_map::SketchMap::Attach(object, factory, folders);
    ASSERT_TRUE(sketch);
    EXPECT_EQ(sketch->LayerCount(), 3u);
    EXPECT_EQ(sketch->ShapeCount(), 6u);
    // Three points with one icon: one style, one raster.
    EXPECT_EQ(sketch_map::TVLShapeStylePoint::RastersMade() - rasters, 1);
    EXPECT_EQ(sketch->StyleCount(), 3u);
    redraw();

    // The polygon's fill inside it, its outline at its edge; the map beside it.
    for (auto [dx, dy] : {std::pair{-5000.0, 5000.0}, {-3000.0, 3000.0}, {-7000.0, 7000.0}, {-3000.0, 7000.0}})
        EXPECT_EQ(at_device(device(dx, dy)), kFill) << dx << "," << dy;
    EXPECT_EQ(at_device(device(-5000, 8000)), RGB(0, 80, 0));
    EXPECT_NE(at_device(device(-5000, 9500)), kFill);
    // The line, 5 pixels wide, along its length; not a line's width away.
    for (double dx : {3000.0, 5000.0, 7000.0}) {
        POINT p = device(dx, -6000);
        EXPECT_EQ(at_device(p), kLine) << dx;
        EXPECT_EQ(at_device(p, 0, -2), kLine) << dx;
        EXPECT_EQ(at_device(p, 0, 2), kLine) << dx;
        EXPECT_NE(at_device(p, 0, -8), kLine) << dx;
    }
    // Each pin stands on its place: the head above it (the hot spot is the
    // middle of the icon's bottom edge), its white centre, nothing beside.
    for (auto [dx, dy] : {std::pair{5000.0, 5000.0}, {-5000.0, -5000.0}, {0.0, -8000.0}}) {
        POINT p = device(dx, dy);
        EXPECT_EQ(at_device(p, 4, -16), kPinHead) << dx << "," << dy;
        EXPECT_EQ(at_device(p, -4, -16), kPinHead) << dx << "," << dy;
        EXPECT_EQ(at_device(p, 0, -16), RGB(255, 255, 255)) << dx << "," << dy;
        EXPECT_NE(at_device(p, 14, -16), kPinHead) << dx << "," << dy;
    }
    // The hidden folder's polygon is not drawn.
    EXPECT_NE(at_device(device(-5000, -3000)), kFill);
    (void)pin;

    // A hit on the polygon finds its shape (the first of the folder's
    // layer); asking its information makes it the object a callout is for.
    IVLScreen* screen = map->GetEngineView()->GetScreen();
    HitResult hits[32];
    int n = map->GetProject()->HitTest(screen, GeoPoint{int32_t(kCentre - 5000), int32_t(kCentre + 5000)}, 10, hits,
                                       32, false, false);
    NorvMap::VLWrpPluginLayer* hit_layer = nullptr;
    int32_t hit_oid = 0;
    for (int i = 0; i < n; ++i)
        if (auto* l = dynamic_cast<NorvMap::VLWrpPluginLayer*>(map->GetProject()->GetLayerById(hits[i].layer_id))) {
            hit_layer = l;
            hit_oid = hits[i].oid;
        }
    ASSERT_NE(hit_layer, nullptr) << "no shape of the drawing layers under the polygon's centre";
    EXPECT_EQ(hit_oid, 1);
    // The identified shape's geometry, as the map highlights it: the
    // polygon's ring; none to lend without a copy.
    std::unique_ptr<GeoObject> geometry(hit_layer->GetObject(hit_oid, true));
    ASSERT_TRUE(geometry);
    ASSERT_EQ(geometry->PartCount(), 1);
    EXPECT_EQ(geometry->Part(0)->Kind(), 2);
    EXPECT_TRUE(geometry->ContainsPoint(GeoPoint{int32_t(kCentre - 5000), int32_t(kCentre + 5000)}));
    EXPECT_FALSE(geometry->ContainsPoint(GeoPoint{int32_t(kCentre + 5000), int32_t(kCentre + 5000)}));
    EXPECT_EQ(hit_layer->GetObject(hit_oid, false), nullptr);
    EXPECT_EQ(std::unique_ptr<GeoObject>(hit_layer->GetObject(99, true)), nullptr);
    EXPECT_EQ(sketch->current_folder, -1);
    hit_layer->GetShapeInfo(hit_oid);
    EXPECT_EQ(sketch->current_folder, 1);
    EXPECT_EQ(sketch->current_object, 0);
    // Beside every shape nothing of theirs is hit.
    n = map->GetProject()->HitTest(screen, GeoPoint{int32_t(kCentre - 9500), int32_t(kCentre + 9500)}, 10, hits, 32,
                                   false, false);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(dynamic_cast<NorvMap::VLWrpPluginLayer*>(map->GetProject()->GetLayerById(hits[i].layer_id)), nullptr);

    // Taken off the map, the town's map shows again.
    sketch.reset();
    redraw();
    EXPECT_EQ(at_device(square), before_square);
    EXPECT_EQ(at_device(road), before_road);
}

TEST_F(SketchMapOnTheWindow, AScaleLimitKeepsAFolderOffTheMapUntilTheMapComesCloser) {
    std::vector<MapFolder> folders(1);
    folders[0].name = "Дома";
    folders[0].max_scale = 1500;  // "house"
    folders[0].objects = {polygon(-2000, -2000, 2000, 2000)};
    sketch = sketch_map::SketchMap::Attach(object, factory, folders);
    ASSERT_TRUE(sketch);
    redraw();
    ASSERT_GT(scale(), 1500);
    EXPECT_NE(at_device(device(0, 0)), kFill);
    IMapRectPtr r;
    factory->CreateMapRect(kCentre - 1500, kCentre - 1500, kCentre + 1500, kCentre + 1500, &r);
    ASSERT_EQ(object->SetMapVisibleRect(r, VARIANT_TRUE), S_OK);
    redraw();
    ASSERT_LE(scale(), 1500);
    EXPECT_EQ(at_device(device(0, 0)), kFill);
}

// The box of the window's pixels of one colour (give or take what the
// text's smoothing leaves of it) and how many there are.
struct ColourBox {
    int count = 0;
    int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
};

// The extent of a text in a font of a face and size (points) at the
// screen's 96 pixels an inch, as the map's text symbol draws it.
SIZE text_extent(const char16_t* face, int points, const std::u16string& text) {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontW(-int(std::floor(points * 96 / 72.0 + 0.5)), 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 0, face);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return size;
}

// A placemark's name drawn as its label through the host's text symbol, in
// its label's font, size and colour: to the right of a point's icon on the
// place's baseline, inside a polygon, at a line's start.  A label hidden by
// its style is not drawn, and a folder's scale limit keeps its labels off
// the map with its shapes until the map comes closer.
TEST_F(SketchMapOnTheWindow, ThePlacemarksNamesAreDrawnAsTheirLabels) {
    // Label colours the town's map does not have.
    const COLORREF kPointLabel = RGB(255, 0, 255), kAreaLabel = RGB(255, 0, 128), kHouseLabel = RGB(128, 0, 255),
                   kLineLabel = RGB(0, 255, 255);
    auto near_colour = [](COLORREF a, COLORREF b) {
        return std::abs(int(GetRValue(a)) - int(GetRValue(b))) < 40 &&
               std::abs(int(GetGValue(a)) - int(GetGValue(b))) < 40 &&
               std::abs(int(GetBValue(a)) - int(GetBValue(b))) < 40;
    };
    auto box_of = [&](COLORREF colour) {
        ColourBox b;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if (near_colour(pixel(x, y), colour)) {
                    ++b.count;
                    b.left = std::min(b.left, x);
                    b.right = std::max(b.right, x);
                    b.top = std::min(b.top, y);
                    b.bottom = std::max(b.bottom, y);
                }
        return b;
    };
    redraw();
    for (COLORREF c : {kPointLabel, kAreaLabel, kHouseLabel, kLineLabel}) ASSERT_EQ(box_of(c).count, 0) << std::hex << c;

    std::vector<MapFolder> folders(3);
    folders[0].name = "Светлоярск";
    folders[1].name = "Подписи";
    folders[1].parent = 0;
    MapObject square = polygon(-9000, -9000, -1000, -1000), shown = point(2000, 4000), hidden = point(4000, -5000);
    square.name = "Сквер";
    square.show_label = true;
    square.label_color = kAreaLabel;
    square.label_size = 12;
    shown.name = "Площадь";
    shown.show_label = true;
    shown.label_color = kPointLabel;
    shown.label_size = 14;
    hidden.name = "Скрытая";
    hidden.label_color = kPointLabel;  // its style hides the label
    MapObject road = line(1000, -7000, 8000, -7000);
    road.show_label = true;
    road.label_color = kLineLabel;
    road.label_size = 12;
    folders[1].objects = {square, shown, hidden, road};
    // Shown closer than 1:1500 only.
    folders[2].name = "Дома";
    folders[2].parent = 0;
    folders[2].max_scale = 1500;
    MapObject house = point(-300, 300);
    house.name = "Дом";
    house.show_label = true;
    house.label_color = kHouseLabel;
    house.label_size = 10;
    folders[2].objects = {house};
    sketch = sketch_map::SketchMap::Attach(object, factory, folders);
    ASSERT_TRUE(sketch);
    redraw();
    ASSERT_GT(scale(), 1500);

    // The point's name: from the right half of the pin (17 pixels wide) on,
    // standing on the place's baseline, as wide as the text is in Arial 14.
    const POINT at = device(2000, 4000);
    const SIZE extent = text_extent(u"Arial", 14, u"Площадь");
    ASSERT_GT(extent.cx, 40);
    ColourBox b = box_of(kPointLabel);
    ASSERT_GT(b.count, 0) << "no label drawn for the point";
    EXPECT_GE(b.left, at.x + 8);
    EXPECT_LE(b.left, at.x + 8 + 3);
    EXPECT_NEAR(b.right - b.left + 1, extent.cx, 4);
    EXPECT_LE(b.bottom, at.y + 5);  // a descender at most below the baseline
    EXPECT_GE(b.top, at.y - extent.cy);
    EXPECT_GE(b.bottom - b.top + 1, 10);  // the capitals' height in 14 points (19 pixels)
    // Nothing of that colour by the point whose label is hidden.
    const POINT quiet = device(4000, -5000);
    EXPECT_TRUE(b.right < quiet.x - 20 || b.bottom < quiet.y - 40) << "a hidden label is drawn";

    // The polygon's name is centred inside it.
    const POINT c0 = device(-9000, -1000), c1 = device(-1000, -9000), mid = device(-5000, -5000);
    const SIZE area_extent = text_extent(u"Arial", 12, u"Сквер");
    ColourBox a = box_of(kAreaLabel);
    ASSERT_GT(a.count, 0) << "no label drawn for the polygon";
    EXPECT_GT(a.left, c0.x);
    EXPECT_LT(a.right, c1.x);
    EXPECT_GT(a.top, c0.y);
    EXPECT_LT(a.bottom, c1.y);
    EXPECT_NEAR(a.right - a.left + 1, area_extent.cx, 4);
    EXPECT_NEAR((a.left + a.right) / 2.0, mid.x, area_extent.cx / 2.0 + 2);

    // The line's name hangs from its first point.
    const POINT start = device(1000, -7000);
    ColourBox l = box_of(kLineLabel);
    ASSERT_GT(l.count, 0) << "no label drawn for the line";
    EXPECT_GE(l.left, start.x);
    EXPECT_LE(l.left, start.x + 3);
    EXPECT_GE(l.top, start.y);
    EXPECT_LE(l.top, start.y + 6);
    EXPECT_NEAR(l.right - l.left + 1, text_extent(u"Arial", 12, u"Набережная").cx, 4);

    // The house's folder is past its scale: neither its pin nor its label.
    EXPECT_EQ(box_of(kHouseLabel).count, 0);
    IMapRectPtr r;
    factory->CreateMapRect(kCentre - 1500, kCentre - 1500, kCentre + 1500, kCentre + 1500, &r);
    ASSERT_EQ(object->SetMapVisibleRect(r, VARIANT_TRUE), S_OK);
    redraw();
    ASSERT_LE(scale(), 1500);
    const POINT home = device(-300, 300);
    ColourBox h = box_of(kHouseLabel);
    ASSERT_GT(h.count, 0) << "no label for the house once the map is close enough";
    EXPECT_GE(h.left, home.x + 8);
    EXPECT_LE(h.left, home.x + 8 + 3);
    EXPECT_NEAR(h.right - h.left + 1, text_extent(u"Arial", 10, u"Дом").cx, 4);
    EXPECT_LE(h.bottom, home.y + 4);
}

// A point's own icon stands with its hot spot on the place; an icon that is
// no picture is drawn as the default pin; each icon is one raster.
TEST_F(SketchMapOnTheWindow, APointsOwnIconAndOneThatIsNoPicture) {
    norv_test::temp_dir files;
    const std::string icon = files / "band.bmp", broken = files / "broken.png";
    citywriter::bytes bmp = citywriter::sample_bmp(20, 12, 7);
    std::ofstream(icon, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
    std::ofstream(broken, std::ios::binary) << "not a picture";
    imaging::picture picture;
    ASSERT_TRUE(imaging::decode(bmp.data(), bmp.size(), picture));
    std::vector<MapFolder> folders(1);
    folders[0].name = "Значки";
    folders[0].objects = {point(-5000, 0), point(5000, 0), point(0, -5000)};
    folders[0].objects[0].icon_path = icon;
    folders[0].objects[0].hot_x = 0.0;  // the icon's left edge on the place
    folders[0].objects[0].hot_y = 1.0;
    folders[0].objects[1].icon_path = broken;
    folders[0].objects[2].icon_path = icon;
    folders[0].objects[2].hot_x = 0.0;
    folders[0].objects[2].hot_y = 1.0;
    const int rasters = sketch_map::TVLShapeStylePoint::RastersMade();
    sketch = sketch_map::SketchMap::Attach(object, factory, folders);
    ASSERT_TRUE(sketch);
    EXPECT_EQ(sketch_map::TVLShapeStylePoint::RastersMade() - rasters, 2);  // the icon, the pin
    redraw();
    auto rgb_of = [](uint32_t argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); };
    for (auto [dx, dy] : {std::pair{-5000.0, 0.0}, {0.0, -5000.0}}) {
        POINT p = device(dx, dy);
        for (auto [ix, iy] : {std::pair{2, 2}, {10, 6}, {17, 9}})
            EXPECT_EQ(at_device(p, ix, iy - 12), rgb_of(picture.at(ix, iy))) << dx << "," << dy << " " << ix;
    }
    POINT pin = device(5000, 0);
    EXPECT_EQ(at_device(pin, 4, -16), kPinHead);
}

// A line wider than the host's widest (40 mm) is drawn at the widest.
TEST_F(SketchMapOnTheWindow, AnOverWideLineIsDrawnAtTheWidest) {
    std::vector<MapFolder> folders(1);
    folders[0].name = "Дороги";
    folders[0].objects = {line(-8000, 0, 8000, 0)};
    folders[0].objects[0].line_width = 100000;
    sketch = sketch_map::SketchMap::Attach(object, factory, folders);
    ASSERT_TRUE(sketch);
    redraw();
    POINT p = device(0, 0);
    EXPECT_EQ(at_device(p), kLine);
    EXPECT_EQ(at_device(p, 0, 60), kLine);  // 40 mm is about 151 pixels wide
    EXPECT_NE(at_device(p, 0, 90), kLine);
}

// Places that have no map point (not numbers, or beyond what the city's
// projection takes) are left out; the rest are drawn.
TEST_F(SketchMapOnTheWindow, PlacesWithoutAMapPointAreLeftOut) {
    std::vector<MapFolder> folders(1);
    folders[0].name = "Точки";
    MapObject nan = point(0, 0), inf = point(0, 0), fine = point(0, 0);
    nan.lon_lat[0].first = std::nan("");
    inf.lon_lat[0].second = HUGE_VAL;
    folders[0].objects = {nan, inf, fine};
    sketch = sketch_map::SketchMap::Attach(object, factory, folders);
    ASSERT_TRUE(sketch);
    EXPECT_EQ(sketch->ShapeCount(), 1u);
    redraw();
    EXPECT_EQ(at_device(device(0, 0), 4, -16), kPinHead);
}

TEST_F(SketchMapOnTheWindow, TenThousandPointsWithOneIconMakeOneRaster) {
    std::vector<MapFolder> folders(1);
    folders[0].name = "Точки";
    const MapObject one = point(0, 0);
    folders[0].objects.assign(10000, one);
    const int rasters = sketch_map::TVLShapeStylePoint::RastersMade();
    sketch = sketch_map::SketchMap::Attach(object, factory, folders);
    ASSERT_TRUE(sketch);
    EXPECT_EQ(sketch->ShapeCount(), 10000u);
    EXPECT_EQ(sketch->StyleCount(), 1u);
    EXPECT_EQ(sketch_map::TVLShapeStylePoint::RastersMade() - rasters, 1);
}

// A point placed by address gets no shape but a block for the buildings'
// information layer; a map without that layer, whose factory cannot query
// buildings, takes no block and finds no house, so nothing is marked and no
// place reported.
TEST_F(SketchMapOnTheWindow, APointPlacedByAddressHasNoShape) {
    std::vector<MapFolder> folders(1);
    folders[0].name = "Адреса";
    MapObject post = point(0, 0), plain = point(3000, 3000);
    post.name = "Почта";
    post.address_mode = true;
    post.city = "Светлоярск";
    post.street = "Окружная улица";
    post.house = "93";
    folders[0].objects = {post, plain};
    int placed = 0;
    sketch = sketch_map::SketchMap::Attach(object, factory, folders, nullptr,
                                           [&](int, int, double, double) { ++placed; });
    ASSERT_TRUE(sketch);
    EXPECT_EQ(sketch->ShapeCount(), 1u);
    ASSERT_EQ(sketch->BlockCount(), 1u);
    EXPECT_EQ(sketch->Building(0), nullptr);
    EXPECT_EQ(placed, 0);
    sketch_map::TVLMap wrapper(object, factory);
    _com_ptr_t<IFeature> found;
    EXPECT_TRUE(FAILED(wrapper.FindBuilding("Светлоярск", "Окружная улица", "93", found)));
    EXPECT_EQ(found, nullptr);
    redraw();
    // Only the plain point's pin: none where the address point's coordinates are.
    EXPECT_EQ(at_device(device(3000, 3000), 4, -16), kPinHead);
    EXPECT_NE(at_device(device(0, 0), 4, -16), kPinHead);
    // This map window has no information layer on its buildings: the block
    // stays unregistered and the rest is drawn all the same.
    EXPECT_EQ(sketch_map::TVLMapInfoLayerBlockEx::FindBuildingsInfoLayer(object), nullptr);
    EXPECT_FALSE(sketch->Block(0)->Registered());
    EXPECT_EQ(sketch->Block(0)->Register(object), S_FALSE);
}

// A click on a user's shape: the host asks the shape's information, then
// the controller whether the feature is its own; the tab gets the object's
// name and its description with the edit link.  The edit link never reaches
// the shell; other links go to the program's URL opening.
TEST_F(SketchMapOnTheWindow, ACalloutShowsTheClickedObject) {
    std::vector<MapFolder> folders(2);
    folders[0].name = "Светлоярск";
    folders[1].name = "Мои места";
    folders[1].parent = 0;
    folders[1].objects = {polygon(-8000, 2000, -2000, 8000), line(2000, -6000, 8000, -6000)};
    folders[1].objects[1].callout_html = "<p>Вдоль реки</p>";
    std::vector<std::string> opened;
    sketch = sketch_map::SketchMap::Attach(object, factory, folders,
                                           [&](const std::string& href) { opened.push_back(href); });
    ASSERT_TRUE(sketch);
    sketch_map::TVLMapInfoController* controller = sketch->Controller();
    ASSERT_NE(controller, nullptr);
    sketch_map::TVLStdShapeLayer* mine = sketch->Layer(1);
    ASSERT_NE(mine, nullptr);
    _com_ptr_t<IFeature> on_mine(Feature::create<IFeature>(static_cast<ILayer*>(mine)), false);
    _com_ptr_t<IFeature> on_root(Feature::create<IFeature>(static_cast<ILayer*>(sketch->Layer(0))), false);
    VARIANT_BOOL ok = VARIANT_TRUE;

    // No shape asked about yet: not ours.
    EXPECT_EQ(controller->Check(on_mine, &ok), S_OK);
    EXPECT_FALSE(ok);
    auto ask_info = [&](int32_t id) {
        IPluginShapeCursorPtr cursor;
        ASSERT_EQ(mine->QueryShapeById(id, &cursor), S_OK);
        BSTR info = nullptr;
        EXPECT_EQ(cursor->get_ShapeInfo(&info), S_FALSE);  // the text itself is empty
        EXPECT_EQ(info, nullptr);
    };
    ask_info(2);
    EXPECT_EQ(controller->Check(on_mine, &ok), S_OK);
    EXPECT_TRUE(ok);
    BSTR title = nullptr;
    EXPECT_EQ(controller->get_Title(&title), S_OK);
    EXPECT_EQ(std::u16string(bstr_view(title)), u"Набережная");
    SysFreeString(title);
    _com_ptr_t<Tab> tab(Tab::create<Tab>(), false);
    EXPECT_EQ(controller->Fill(on_mine, tab), S_OK);
    EXPECT_EQ(tab->title, u"Набережная");
    EXPECT_EQ(tab->text, u"<p>Вдоль реки</p>");
    // A title the callout has already is kept.
    tab->title = u"Заголовок";
    EXPECT_EQ(controller->Fill(on_mine, tab), S_OK);
    EXPECT_EQ(tab->title, u"Заголовок");
    // The information is taken once; a feature of another layer is not ours.
    EXPECT_EQ(controller->Check(on_mine, &ok), S_OK);
    EXPECT_FALSE(ok);
    ask_info(1);
    EXPECT_EQ(controller->Check(on_root, &ok), S_OK);
    EXPECT_FALSE(ok);
    EXPECT_EQ(controller->Check(nullptr, &ok), E_INVALIDARG);
    EXPECT_EQ(controller->Check(on_mine, nullptr), E_POINTER);

    for (const char16_t* id : {u"edit_AA00FFLL", u"https://example.org/a", u"file:///etc/passwd"}) {
        BSTR b = bstr_from(id);
        EXPECT_EQ(controller->OnTabAction(tab, b), S_OK);
        SysFreeString(b);
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/a", "file:///etc/passwd"}));
    EXPECT_EQ(controller->OnTabAction(nullptr, nullptr), E_INVALIDARG);
}

// What the program's URL opening is handed from a callout: web and mail
// addresses only, as one argument of xdg-open.
TEST(SketchCalloutLinks, OnlyWebAndMailAddressesAreOpened) {
    norv_test::fake_xdg_open xdg;
    for (const char* refused : {"edit_AA00FFLL", "file:///etc/passwd", "javascript:alert(1)", "/dev/zero",
                                "https://example.org/a b", "ftp://example.org/", ""})
        EXPECT_FALSE(sketch_plugin::OpenCalloutLink(refused)) << refused;
    for (const char* opened : {"https://example.org/парк?q=1", "mailto:someone@example.org", "HTTP://example.org/"}) {
        EXPECT_TRUE(sketch_plugin::OpenCalloutLink(opened)) << opened;
        auto args = xdg.next();
        ASSERT_TRUE(args) << opened;
        EXPECT_EQ(*args, (std::vector<std::string>{opened}));
    }
}

// The map's view of a layer document: folders depth-first with the hidden
// state of the folders above them, each folder's own points, lines and
// polygons, icons in the resource folder of the layers they belong to, web
// icons not fetched drawn as the default pin, and the callout's text.
TEST(SketchMapFolders, TheDocumentAsTheMapShowsIt) {
    sketch::TUIDocument doc("Светлоярск");
    auto brand = std::make_unique<sketch::TUIFolder>(&doc, &doc);
    brand->name = "Бренд";
    auto* b = brand.get();
    doc.AddChild(std::move(brand));
    doc.split_index = 1;
    auto user = std::make_unique<sketch::TUIFolder>(&doc, &doc);
    user->name = "Мои места";
    user->visible = false;
    auto* u = user.get();
    doc.AddChild(std::move(user));
    auto inner = std::make_unique<sketch::TUIFolder>(u, &doc);
    inner->name = "Внутри";
    inner->show_type = 3;
    auto* in = inner.get();
    u->AddChild(std::move(inner));
    auto pin = [&](sketch::TUIFolder* f, const std::string& icon) {
        auto p = std::make_unique<sketch::TUIPoint>(f, &doc);
        p->icon.file = icon;
        p->points = {{37.5, 55.5}};
        p->description = "<b>x</b>";
        f->AddChild(std::move(p));
    };
    pin(b, "shop.png");
    pin(in, "tree.png");
    pin(in, "https://example.org/pin.png");
    pin(in, "/abs/own.png");
    auto empty = std::make_unique<sketch::TUILine>(in, &doc);  // no points: not drawn
    in->AddChild(std::move(empty));

    auto folders = sketch_plugin::MapFoldersOf(doc, "/u", "/b");
    ASSERT_EQ(folders.size(), 4u);
    EXPECT_EQ(folders[0].parent, -1);
    EXPECT_EQ(folders[1].name, "Бренд");
    EXPECT_EQ(folders[1].parent, 0);
    EXPECT_EQ(folders[2].name, "Мои места");
    EXPECT_FALSE(folders[2].visible);
    EXPECT_EQ(folders[3].parent, 2);
    EXPECT_FALSE(folders[3].visible);  // inside a hidden folder
    EXPECT_EQ(folders[3].max_scale, 1500);
    ASSERT_EQ(folders[1].objects.size(), 1u);
    EXPECT_EQ(folders[1].objects[0].icon_path, "/b/files/shop.png");
    ASSERT_EQ(folders[3].objects.size(), 3u);
    EXPECT_EQ(folders[3].objects[0].icon_path, "/u/files/tree.png");
    EXPECT_EQ(folders[3].objects[1].icon_path, "");
    EXPECT_EQ(folders[3].objects[2].icon_path, "/abs/own.png");
    EXPECT_EQ(folders[3].objects[0].callout_html, sketch::CalloutHtml("<b>x</b>"));
    EXPECT_EQ(folders[3].objects[0].lon_lat, (std::vector<std::pair<double, double>>{{37.5, 55.5}}));
}

// What the map takes of labels and addresses: each object's label values
// (its own or its folder's), points placed by address kept with their
// address even without coordinates, lines never placed by address, and the
// document's object behind every map object.
TEST(SketchMapFolders, LabelsAndAddresses) {
    sketch::TUIDocument doc("Светлоярск");
    auto folder = std::make_unique<sketch::TUIFolder>(&doc, &doc);
    folder->name = "Адреса";
    folder->label = sketch::LabelValues{"DejaVu Sans", 12, 0x0000FF, false};
    auto* f = folder.get();
    doc.AddChild(std::move(folder));
    auto by_address = std::make_unique<sketch::TUIPoint>(f, &doc);
    by_address->name = "Почта";
    by_address->label = f->label;
    by_address->address_mode = true;
    by_address->address[0] = "Россия";
    by_address->address[1] = "Светлоярск";
    by_address->address[2] = "Ленина";
    by_address->address[3] = "5";
    auto* addressed = by_address.get();
    f->AddChild(std::move(by_address));
    auto placed = std::make_unique<sketch::TUIPoint>(f, &doc);
    placed->points = {{37.5, 55.5}};
    placed->label = sketch::LabelValues{"Arial", 14, 0xFF00FF, true};
    auto* p = placed.get();
    f->AddChild(std::move(placed));
    auto line = std::make_unique<sketch::TUILine>(f, &doc);  // no points, an address is no place for it
    line->address_mode = true;
    line->address[3] = "1";
    f->AddChild(std::move(line));

    std::vector<std::vector<sketch::TUIMapObject*>> behind;
    auto folders = sketch_plugin::MapFoldersOf(doc, "/u", "/b", &behind);
    ASSERT_EQ(folders.size(), 2u);
    ASSERT_EQ(folders[1].objects.size(), 2u);
    const MapObject& a = folders[1].objects[0];
    EXPECT_TRUE(a.address_mode);
    EXPECT_EQ(a.city, "Светлоярск");
    EXPECT_EQ(a.street, "Ленина");
    EXPECT_EQ(a.house, "5");
    EXPECT_TRUE(a.lon_lat.empty());
    EXPECT_TRUE(a.show_label);
    EXPECT_EQ(a.label_font, "DejaVu Sans");
    EXPECT_EQ(a.label_size, 12);
    EXPECT_EQ(a.label_color, 0x0000FFu);
    const MapObject& b = folders[1].objects[1];
    EXPECT_FALSE(b.address_mode);
    EXPECT_FALSE(b.show_label);
    EXPECT_EQ(b.label_size, 14);
    EXPECT_EQ(b.label_color, 0xFF00FFu);
    ASSERT_EQ(behind.size(), 2u);
    EXPECT_TRUE(behind[0].empty());
    EXPECT_EQ(behind[1], (std::vector<sketch::TUIMapObject*>{addressed, p}));
}

// The standard layer as the host queries it: identifiers in order of
// addition, never reused; queries by rectangle (visible shapes that meet it)
// and by identifier (hidden ones too); the points handed over as they are.
TEST(SketchShapeLayer, QueriesAndTheCursor) {
    auto* layer = sketch_map::TVLStdShapeLayer::create<sketch_map::TVLStdShapeLayer>("{T}", "", "", "8990SKETCHLAYER:1");
    sketch_map::TVLShape a, b, c, empty;
    a.points = {100, 100};
    a.bounds = {100, 100, 100, 100};
    b.points = {0, 0, 50, 50};
    b.bounds = {0, 0, 50, 50};
    b.dimension = ComponentDimensionLine;
    c.visible = false;
    c.points = {10, 10};
    c.bounds = {10, 10, 10, 10};
    layer->AddShape(&a);
    EXPECT_EQ(a.id, 1);
    layer->RemoveShape(&a);
    layer->AddShape(&a);
    layer->AddShape(&b);
    layer->AddShape(&c);
    layer->AddShape(&empty);
    EXPECT_EQ(a.id, 2);
    EXPECT_EQ(b.id, 3);
    EXPECT_EQ(c.id, 4);

    struct Case {
        double x0, y0, x1, y1;
        std::vector<int32_t> ids;
    } cases[] = {
        {0, 0, 200, 200, {2, 3}},       // both visible ones; the hidden one not
        {60, 60, 200, 200, {2}},        // the point inside, the line wholly below-left
        {-100, -100, -60, -60, {}},     // nothing there
        {101, 0, 200, 200, {}},         // the point lies wholly to the left
        {5, 5, 20, 20, {3}},            // the hidden point is inside, the line passes
    };
    RecordingFill* fill = RecordingFill::create<RecordingFill>();
    for (const Case& k : cases) {
        IMapRectPtr r(NorvUtil::MapRectFromXY(k.x0, k.y0, k.x1, k.y1), false);
        IPluginShapeCursorPtr cursor;
        HRESULT hr = layer->QueryShapes(r, &cursor);
        std::vector<int32_t> got;
        for (VARIANT_BOOL more = VARIANT_TRUE; cursor;) {
            ASSERT_EQ(cursor->Next(fill, &more), S_OK);
            if (!more) break;
            got.push_back(fill->oid);
        }
        EXPECT_EQ(hr, k.ids.empty() ? S_FALSE : S_OK) << k.x0;
        EXPECT_EQ(got, k.ids) << k.x0;
    }
    IPluginShapeCursorPtr cursor;
    EXPECT_EQ(layer->QueryShapes(nullptr, &cursor), E_INVALIDARG);
    EXPECT_EQ(layer->QueryShapeById(9, &cursor), S_FALSE);
    ASSERT_EQ(layer->QueryShapeById(4, &cursor), S_OK);  // hidden, found by its id
    VARIANT_BOOL more = VARIANT_FALSE;
    ASSERT_EQ(cursor->Next(fill, &more), S_OK);
    EXPECT_TRUE(more);
    EXPECT_EQ(fill->oid, 4);
    EXPECT_EQ(fill->points, (std::vector<double>{10, 10}));
    // Labels: the name only when shown.
    c.label = "Фонтан";
    BSTR label = nullptr;
    EXPECT_EQ(cursor->get_Label(&label), S_FALSE);
    EXPECT_EQ(label, nullptr);
    c.show_label = true;
    EXPECT_EQ(cursor->get_Label(&label), S_OK);
    EXPECT_EQ(std::u16string(bstr_view(label)), u"Фонтан");
    SysFreeString(label);
    ASSERT_EQ(layer->QueryShapeById(3, &cursor), S_OK);
    ASSERT_EQ(cursor->Next(fill, &more), S_OK);
    EXPECT_EQ(fill->dimension, ComponentDimensionLine);
    EXPECT_EQ(fill->points, (std::vector<double>{0, 0, 50, 50}));
    ASSERT_EQ(cursor->Next(fill, &more), S_OK);
    EXPECT_FALSE(more);
    // A shape without points: an empty component, and still a shape.
    ASSERT_EQ(layer->QueryShapeById(5, &cursor), S_OK);
    ASSERT_EQ(cursor->Next(fill, &more), S_OK);
    EXPECT_TRUE(more);
    EXPECT_TRUE(fill->empty);
    EXPECT_EQ(cursor->Next(nullptr, &more), E_INVALIDARG);
    EXPECT_EQ(cursor->Next(fill, nullptr), E_POINTER);
    // The host's captions are never empty: one U+0000 for an empty one.
    IControlAppearancePtr appearance(static_cast<ILayer*>(layer));
    BSTR caption = nullptr;
    EXPECT_EQ(appearance->get_Caption(&caption), S_OK);
    EXPECT_EQ(SysStringLen(caption), 1u);
    SysFreeString(caption);
    cursor = nullptr;
    layer->ClearShapes();
    layer->Release();
    fill->Release();
}

TEST(SketchShapeLayer, VisibilityAndStyleRules) {
    sketch_map::TVLMapVisibility v;
    v.min_scale = 1500;
    EXPECT_TRUE(v.Check(1500, DeviceTypeWindow));
    EXPECT_TRUE(v.Check(1000000, DeviceTypeWindow));
    EXPECT_FALSE(v.Check(1499, DeviceTypeWindow));
    sketch_map::TVLMapVisibility d;
    EXPECT_TRUE(d.Check(5000, DeviceTypeWindow));
    EXPECT_FALSE(d.Check(5000, DeviceTypeOverview));
    EXPECT_FALSE(d.Check(5000, DeviceTypePrinter));
    d.visible = false;
    EXPECT_FALSE(d.Check(5000, DeviceTypeWindow));
    EXPECT_NEAR(sketch_map::TVLShapeStyleLine::WidthInMillimetres(1), 0.2646, 1e-4);
    const auto b = sketch_map::BoundsOfPoints({3, 4});
    EXPECT_EQ(b.min_x, 3);
    EXPECT_EQ(b.max_y, 4);
    const auto none = sketch_map::BoundsOfPoints({});
    EXPECT_EQ(none.max_x, 0);
}

// A data row of a type and index, as the host's building rows answer.
class Row : public com_object<Row, IDataRow, IFeature> {
public:
    Row(std::u16string type, int32_t index) : type_(std::move(type)), index_(index) {}
    HRESULT get_Type(BSTR* out) override { return *out = bstr_from(type_), S_OK; }
    HRESULT get_Index(int32_t* out) override { return *out = index_, S_OK; }
    HRESULT get_Value(BSTR, VARIANT* out) override { return VariantInit(out), S_FALSE; }
    HRESULT get_Layer(ILayer** out) override { return *out = nullptr, S_FALSE; }
    HRESULT get_CenterPoint(IMapPoint** out) override { return *out = nullptr, S_FALSE; }
    HRESULT get_BoundRect(IMapRect** out) override { return *out = nullptr, S_FALSE; }

private:
    std::u16string type_;
    int32_t index_;
};

// The block of a point placed by address as the host's information layer
// asks it: its controller (the point's name as the tab's title, the callout
// text, only the point's own house accepted), its visibility, its icon and
// placement; houses are told apart as data rows (type without letter case,
// index).
TEST(SketchAddressBlock, AnswersTheInformationLayer) {
    _com_ptr_t<IFeature> house(Row::create<IFeature>(u"norv_map_building", 7), false);
    _com_ptr_t<IFeature> same(Row::create<IFeature>(u"NORV_MAP_BUILDING", 7), false);
    _com_ptr_t<IFeature> next(Row::create<IFeature>(u"norv_map_building", 8), false);
    _com_ptr_t<IFeature> street(Row::create<IFeature>(u"norv_street", 7), false);
    EXPECT_TRUE(sketch_map::SameDataRow(house, same));
    EXPECT_FALSE(sketch_map::SameDataRow(house, next));
    EXPECT_FALSE(sketch_map::SameDataRow(house, street));
    EXPECT_FALSE(sketch_map::SameDataRow(house, nullptr));
    EXPECT_TRUE(sketch_map::SameDataRow(nullptr, nullptr));

    auto* block = sketch_map::TVLMapInfoLayerBlockEx::create<sketch_map::TVLMapInfoLayerBlockEx>(
        "{B}", "Почта", "8990LayerObject:3");
    block->visibility.in_printer = true;
    IFeature* mine = house.GetInterfacePtr();
    block->on_check = [mine](IFeature* f) { return sketch_map::SameDataRow(f, mine); };
    IMapInfoControllerPtr controller;
    ASSERT_EQ(block->get_MapInfoController(&controller), S_OK);
    ASSERT_TRUE(controller);
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(controller->Check(same, &ok), S_OK);
    EXPECT_TRUE(ok);
    EXPECT_EQ(controller->Check(next, &ok), S_OK);
    EXPECT_FALSE(ok);
    BSTR text = nullptr;
    EXPECT_EQ(controller->get_Title(&text), S_OK);
    EXPECT_EQ(std::u16string(bstr_view(text)), u"Почта");
    SysFreeString(text);
    _com_ptr_t<Tab> tab(Tab::create<Tab>(), false);
    tab->text = u"прежний";
    EXPECT_EQ(controller->Fill(house, tab), S_OK);
    EXPECT_EQ(tab->text, std::u16string(1, u'\0'));  // no text: one U+0000
    block->info_text = "<p>Почтовое отделение</p>";
    EXPECT_EQ(controller->Fill(house, tab), S_OK);
    EXPECT_EQ(tab->text, u"<p>Почтовое отделение</p>");

    VARIANT_BOOL v = VARIANT_FALSE;
    EXPECT_EQ(block->CheckVisible(5000, DeviceTypeWindow, &v), S_OK);
    EXPECT_TRUE(v);
    EXPECT_EQ(block->CheckVisible(5000, DeviceTypePrinter, &v), S_OK);
    EXPECT_TRUE(v);
    EXPECT_EQ(block->CheckVisible(5000, DeviceTypeOverview, &v), S_OK);
    EXPECT_FALSE(v);
    EXPECT_EQ(block->CheckVisible(5000, DeviceTypeWindow, nullptr), E_POINTER);
    block->visibility.visible = false;  // a hidden folder
    EXPECT_EQ(block->CheckVisible(5000, DeviceTypeWindow, &v), S_OK);
    EXPECT_FALSE(v);
    IUnknown* icon = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(block->get_Icon(&icon), S_FALSE);
    EXPECT_EQ(icon, nullptr);
    EXPECT_EQ(block->get_PlacementCode(&text), S_OK);
    EXPECT_EQ(std::u16string(bstr_view(text)), u"8990LayerObject:3");
    SysFreeString(text);
    EXPECT_EQ(block->get_Description(&text), S_OK);
    EXPECT_EQ(std::u16string(bstr_view(text)), u"Почта");
    SysFreeString(text);
    EXPECT_EQ(block->Register(nullptr), E_INVALIDARG);
    EXPECT_FALSE(block->Registered());
    EXPECT_EQ(block->AddFeature(house), S_FALSE);  // not registered: nothing marked
    // The handlers go with the block's owner: the controller accepts nothing then.
    block->ClearEvents();
    EXPECT_EQ(controller->Check(same, &ok), E_NOTIMPL);
    controller = nullptr;
    block->Release();
}

// The label as the cursor hands it to the host: the name and the text
// symbol only while the shape shows its label; a text style makes the
// host's text symbol of its font and colour, none for a size no font takes.
TEST(SketchShapeLayer, LabelsThroughTheCursor) {
    INorvObjectFactoryPtr factory = NorvShell::CreateObjectFactory(nullptr);
    ASSERT_TRUE(factory);
    sketch_map::TVLShapeStyleText style("Arial", 14, RGB(255, 0, 255));
    ASSERT_EQ(style.CreateSymbol(factory), S_OK);
    ITextSymbolPtr made(style.GetSymbol());
    ASSERT_TRUE(made);
    OLE_COLOR colour = 0;
    EXPECT_EQ(made->get_Color(&colour), S_OK);
    EXPECT_EQ(colour, OLE_COLOR(RGB(255, 0, 255)));
    IFontDispPtr font;
    ASSERT_EQ(made->get_Font(&font), S_OK);
    IFontPtr described(font.GetInterfacePtr());
    ASSERT_TRUE(described);
    double points = 0;
    described->get_Size(&points);
    EXPECT_EQ(points, 14);
    BSTR face = nullptr;
    described->get_Name(&face);
    EXPECT_EQ(std::u16string(bstr_view(face)), u"Arial");
    SysFreeString(face);
    sketch_map::TVLShapeStyleText none("Arial", 0, 0);
    EXPECT_TRUE(FAILED(none.CreateSymbol(factory)));
    EXPECT_EQ(none.GetSymbol(), nullptr);
    EXPECT_EQ(style.CreateSymbol(nullptr), E_INVALIDARG);

    auto* layer = sketch_map::TVLStdShapeLayer::create<sketch_map::TVLStdShapeLayer>("{L}", "", "", "8990SKETCHLAYER:1");
    sketch_map::TVLShape shape;
    shape.points = {10, 10};
    shape.bounds = {10, 10, 10, 10};
    shape.label = "Площадь";
    shape.text_symbol = made;
    layer->AddShape(&shape);
    auto label_of = [&](HRESULT& text_hr, HRESULT& symbol_hr) {
        IPluginShapeCursorPtr cursor;
        EXPECT_EQ(layer->QueryShapeById(shape.id, &cursor), S_OK);
        BSTR text = nullptr;
        text_hr = cursor->get_Label(&text);
        std::u16string out(bstr_view(text));
        SysFreeString(text);
        ITextSymbolPtr symbol;
        symbol_hr = cursor->get_TextSymbol(&symbol);
        EXPECT_EQ(symbol_hr == S_OK, symbol.GetInterfacePtr() == made.GetInterfacePtr());
        IMapPointPtr anchor;
        EXPECT_EQ(cursor->get_LabelAnchor(&anchor), S_FALSE);  // beside the shape
        return out;
    };
    HRESULT text_hr = E_FAIL, symbol_hr = E_FAIL;
    EXPECT_EQ(label_of(text_hr, symbol_hr), u"");
    EXPECT_EQ(text_hr, S_FALSE);
    EXPECT_EQ(symbol_hr, S_FALSE);
    shape.show_label = true;
    EXPECT_EQ(label_of(text_hr, symbol_hr), u"Площадь");
    EXPECT_EQ(text_hr, S_OK);
    EXPECT_EQ(symbol_hr, S_OK);
    layer->ClearShapes();
    layer->Release();
}

}  // namespace
