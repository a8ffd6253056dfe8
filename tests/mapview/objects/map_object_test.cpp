// The map object over the map window of a generated city, through its
// public faces only, and after its window has gone.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "mapview/objects/geo_values.h"
#include "mapview/objects/map_object.h"
#include "tests/mapview/map_window_fixture.h"

using namespace NorvCore;
using namespace NorvUtil;

namespace {

// Checks one COM map object against the live map window behind it. The fixtures open a city, build
// a MapObjectOwner on its map and keep the object the owner hands out; tests call that object, or
// another interface of it fetched through face, and compare the answers with what the window's map
// reports. Changes of the view are followed by drain() before the result is read. Two tests reset
// the owner and close the window while interface pointers are still held, to see which calls then
// fail and which still answer.
template <class I>
_com_ptr_t<I> face(IUnknown* object) {
    _com_ptr_t<I> p;
    EXPECT_EQ(object->QueryInterface(I::iid, reinterpret_cast<void**>(&p)), S_OK);
    return p;
}

// TearDown goes backwards through SetUp: the reference to the map object, then the owner, then the
// base fixture. The owner was built on the base's map, so it has to go before the base tears down.
// A test may have reset the owner already; resetting it again does nothing.
class MapObject : public mapview_test::map_window_fixture {
protected:
    void SetUp() override {
        map_window_fixture::SetUp();
        open({}, 640, 480);
        owner = std::make_unique<NorvMap::MapObjectOwner>(*map);
        // Attach takes over the reference that GetMapObject returns without adding one. Passing
        // false to a smart pointer's constructor in the tests does the same.
        object.Attach(owner->GetMapObject());
        ASSERT_TRUE(object);
        drain();
    }
    void TearDown() override {
        object = nullptr;
        owner.reset();
        map_window_fixture::TearDown();
    }
    std::unique_ptr<NorvMap::MapObjectOwner> owner;
    IMapPtr object;
};

TEST_F(MapObject, OneObjectWithFiveFaces) {
    IMapPtr again(owner->GetMapObject(), false);
    EXPECT_EQ(again.GetInterfacePtr(), object.GetInterfacePtr());
    // COM lets only the IUnknown pointer stand for an object's identity, and it must be the same
    // whichever interface is asked. Pointers to different interfaces of one object may differ, so
    // they are not compared directly.
    IUnknown* identity = nullptr;
    object->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&identity));
    // Before C++23 the smart pointers made by face are released as soon as the list is built, so
    // the loop walks raw pointers that own nothing. They stay usable because the fixture's object
    // still holds its reference.
    for (IUnknown* f : std::initializer_list<IUnknown*>{
             face<IMapDevice>(object).GetInterfacePtr(), face<IMapGraphics>(object).GetInterfacePtr(),
             face<ILayerCollection>(object).GetInterfacePtr(), face<IMapTools>(object).GetInterfacePtr(),
             face<NorvHidden::IMapPriv>(object).GetInterfacePtr(),
             face<NorvHidden::IMapDevicePriv>(object).GetInterfacePtr()}) {
        IUnknown* u = nullptr;
        f->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&u));
        EXPECT_EQ(u, identity);
        u->Release();
    }
    identity->Release();
    ILayerCollectionPtr layers;
    ASSERT_EQ(object->get_Layers(&layers), S_OK);
    EXPECT_EQ(layers.GetInterfacePtr(), face<ILayerCollection>(object).GetInterfacePtr());
    IMapToolsPtr tools;
    ASSERT_EQ(object->get_Tools(&tools), S_OK);
    OLE_HANDLE hwnd = 0;
    EXPECT_EQ(object->get_HWindow(&hwnd), S_OK);
    // OLE_HANDLE is narrower than a 64-bit pointer, so the window handle is cut down the same way
    // before comparing.
    EXPECT_EQ(hwnd, static_cast<OLE_HANDLE>(reinterpret_cast<std::uintptr_t>(map->GetSafeHwnd())));
}

TEST_F(MapObject, ExtentAndVisibleRectangle) {
    IMapRectPtr full;
    ASSERT_EQ(object->get_FullExtent(&full), S_OK);
    GeoRect f = GeoRectFromMapRect(full);
    GeoRect expected = map->GetFullExtent();
    EXPECT_EQ(f.minX, expected.minX);
    EXPECT_EQ(f.maxY, expected.maxY);
    EXPECT_EQ(full->put_MinX(1), S_OK);  // a copy the caller may change

    // The middle quarter, without the flight.
    int32_t w = (f.maxX - f.minX) / 4, h = (f.maxY - f.minY) / 4;
    // Halving before adding keeps the sum within 32 bits for large coordinates. It can lose one
    // unit: 3 and 5 give 1 + 2 = 3 instead of 4, which the tolerances below absorb.
    int32_t cx = f.minX / 2 + f.maxX / 2, cy = f.minY / 2 + f.maxY / 2;
    // On an axis running from 0 to 4000 the quarter is 1000 and the centre 2000, so 1000 to 3000
    // is asked for: half of each side, a quarter of the area.
    IMapRectPtr middle(MapRectFromXY(cx - w, cy - h, cx + w, cy + h), false);
    ASSERT_EQ(object->SetMapVisibleRect(middle, VARIANT_TRUE), S_OK);
    drain();
    IMapRectPtr shown;
    ASSERT_EQ(object->GetMapVisibleRect(&shown), S_OK);
    GeoRect s = GeoRectFromMapRect(shown);
    GeoRect engine = map->GetVisibleRect();
    EXPECT_EQ(s.minX, engine.minX);
    EXPECT_EQ(s.maxY, engine.maxY);
    // The shown area holds the asked one (the window's aspect widens one side).
    EXPECT_LE(s.minX, cx - w + 1);
    EXPECT_GE(s.maxX, cx + w - 1);
    EXPECT_LE(s.minY, cy - h + 1);
    EXPECT_GE(s.maxY, cy + h - 1);
    EXPECT_NEAR((double(s.minX) + s.maxX) / 2, cx, 2);
    EXPECT_NEAR((double(s.minY) + s.maxY) / 2, cy, 2);
    EXPECT_EQ(shown->put_MinX(0), E_NOTIMPL);  // read-only

    ASSERT_EQ(object->ShowFullExtent(), S_OK);
    drain();
    GeoRect whole = map->GetVisibleRect();
    EXPECT_LE(whole.minX, expected.minX + 1);
    EXPECT_GE(whole.maxX, expected.maxX - 1);

    IMapPointPtr centre(MapPointFromXY(cx, cy), false);
    ASSERT_EQ(object->ShowPos(centre, 2000, VARIANT_FALSE, VARIANT_TRUE), S_OK);
    drain();
    GeoRect at = map->GetVisibleRect();
    // The centre may be off by a hundredth of the shown width plus two units, so a view 1000 units
    // wide allows 12.
    EXPECT_NEAR((double(at.minX) + at.maxX) / 2, cx, (at.maxX - at.minX) / 100.0 + 2);
    EXPECT_NEAR((double(at.minY) + at.maxY) / 2, cy, (at.maxY - at.minY) / 100.0 + 2);
    EXPECT_NEAR(scale(), 2000, 20);

    EXPECT_EQ(object->ShowPos(nullptr, 0, VARIANT_FALSE, VARIANT_FALSE), E_INVALIDARG);
    EXPECT_EQ(object->SetMapVisibleRect(nullptr, VARIANT_FALSE), E_INVALIDARG);
    EXPECT_EQ(object->get_FullExtent(nullptr), E_POINTER);
}

TEST_F(MapObject, DeviceFaceRoundTripsOnTheWindowsScreen) {
    IMapDevicePtr device = face<IMapDevice>(object);
    DeviceType type = DeviceTypePrinter;
    EXPECT_EQ(device->get_Type(&type), S_OK);
    EXPECT_EQ(type, DeviceTypeWindow);
    IDevRectPtr rect;
    ASSERT_EQ(device->get_DeviceRect(&rect), S_OK);
    RECT r = RectFromDevRect(rect);
    EXPECT_EQ(r.right - r.left, 640);
    EXPECT_EQ(r.bottom - r.top, 480);
    int32_t s = 0;
    EXPECT_EQ(device->get_Scale(&s), S_OK);
    EXPECT_EQ(s, scale());

    double units = 0;
    ASSERT_EQ(device->DeviceToMapMeasure(1, &units), S_OK);
    // The probes take in the first and last pixel of the 640 x 480 window. Each may come back one
    // pixel off, since both conversions can round.
    for (POINT p : {POINT{0, 0}, POINT{320, 240}, POINT{639, 479}, POINT{17, 401}}) {
        IDevPointPtr dev(DevPointFromPoint(p), false);
        IMapPointPtr m;
        ASSERT_EQ(device->DeviceToMap(dev, &m), S_OK);
        IDevPointPtr back;
        ASSERT_EQ(device->MapToDevice(m, &back), S_OK);
        POINT q = PointFromDevPoint(back);
        EXPECT_NEAR(q.x, p.x, 1) << p.x << "," << p.y;
        EXPECT_NEAR(q.y, p.y, 1) << p.x << "," << p.y;
    }
    // One pixel apart on the device is about one pixel's worth of map units.
    IMapPointPtr a, b;
    IDevPointPtr pa(DevPointFromXY(100, 100), false), pb(DevPointFromXY(200, 100), false);
    device->DeviceToMap(pa, &a);
    device->DeviceToMap(pb, &b);
    double ax = 0, bx = 0;
    a->get_X(&ax);
    b->get_X(&bx);
    // The points are 100 pixels apart. At 5 map units a pixel the distance must be 500, give or
    // take 11: two pixels' worth and one unit.
    EXPECT_NEAR(std::abs(bx - ax), 100 * units, units * 2 + 1);
    int32_t measure = 7;
    EXPECT_EQ(device->MapToDeviceMeasure(10, &measure), E_NOTIMPL);
    EXPECT_EQ(measure, 0);
    EXPECT_EQ(device->MapToDevice(nullptr, &pa), E_POINTER);
    EXPECT_EQ(device->DeviceToMap(nullptr, &a), E_INVALIDARG);
}

TEST_F(MapObject, CopyMapGivesTheWindowsPicture) {
    object->Invalidate(VARIANT_TRUE);
    drain();
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(nullptr, 200, 100);
    HGDIOBJ old = SelectObject(dc, bitmap);
    HBRUSH black = CreateSolidBrush(0);
    RECT all{0, 0, 200, 100};
    FillRect(dc, &all, black);
    DeleteObject(black);
    // The source is 200 x 100 pixels, the size of the bitmap, and lands at its origin. Bitmap
    // pixel (x, y) therefore matches window pixel (100 + x, 50 + y), as the comparison below uses.
    IDevRectPtr source(DevRectFromXY(100, 50, 300, 150), false);
    IDevPointPtr dest(DevPointFromXY(0, 0), false);
    ASSERT_EQ(object->CopyMap(source, dc, dest), S_OK);
    int same = 0, probes = 0;
    std::set<COLORREF> colours;
    // Ten rows of twenty columns make 200 probes, of which 180 must match the window.
    for (int y = 5; y < 100; y += 10)
        for (int x = 5; x < 200; x += 10) {
            ++probes;
            COLORREF c = GetPixel(dc, x, y);
            colours.insert(c);
            same += c == pixel(100 + x, 50 + y);
        }
    EXPECT_GE(same, probes * 9 / 10);  // the panels over the map may differ
    EXPECT_GE(colours.size(), 3u);     // a picture of the map, not a fill
    EXPECT_EQ(object->CopyMap(nullptr, dc, dest), E_INVALIDARG);
    // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back
    // first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    EXPECT_EQ(object->Invalidate(VARIANT_FALSE), S_OK);
}

TEST_F(MapObject, EveryFaceFailsOnceTheWindowHasGone) {
    IMapDevicePtr device = face<IMapDevice>(object);
    IMapGraphicsPtr graphics = face<IMapGraphics>(object);
    ILayerCollectionPtr layers = face<ILayerCollection>(object);
    IMapToolsPtr tools = face<IMapTools>(object);
    owner.reset();  // the window side goes first, as the city window's view does
    close();

    IMapRectPtr r;
    EXPECT_EQ(object->get_FullExtent(&r), E_FAIL);
    EXPECT_EQ(object->GetMapVisibleRect(&r), E_FAIL);
    EXPECT_FALSE(r);
    EXPECT_EQ(object->ShowFullExtent(), E_FAIL);
    EXPECT_EQ(object->Invalidate(VARIANT_TRUE), E_FAIL);
    // The point here and the rectangle below are valid, so E_FAIL can only come from the lost
    // window; null ones give E_INVALIDARG while the window lives.
    IMapPointPtr p(MapPointFromXY(1, 1), false);
    EXPECT_EQ(object->ShowPos(p, 1000, VARIANT_FALSE, VARIANT_TRUE), E_FAIL);
    IMapRectPtr any(MapRectFromXY(0, 0, 10, 10), false);
    EXPECT_EQ(object->SetMapVisibleRect(any, VARIANT_TRUE), E_FAIL);
    OLE_HANDLE hwnd = 1;
    EXPECT_EQ(object->get_HWindow(&hwnd), E_FAIL);
    EXPECT_EQ(hwnd, 0u);
    ILayerCollectionPtr l;
    EXPECT_EQ(object->get_Layers(&l), E_FAIL);

    IDevPointPtr dp;
    EXPECT_EQ(device->MapToDevice(p, &dp), E_FAIL);
    IDevRectPtr dr;
    EXPECT_EQ(device->get_DeviceRect(&dr), E_FAIL);
    HDC dc = reinterpret_cast<HDC>(1);
    EXPECT_EQ(device->get_SafeDC(&dc), E_FAIL);
    EXPECT_EQ(dc, nullptr);
    DeviceType type = DeviceTypePrinter;
    EXPECT_EQ(device->get_Type(&type), S_OK);  // the only answer without the window
    EXPECT_EQ(type, DeviceTypeWindow);

    int32_t count = 5;
    EXPECT_EQ(graphics->get_GraphicCount(&count), E_FAIL);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(tools->SetDefaultTool(), E_FAIL);
    ILayerPtr found;
    // Even with a null argument the answer is E_FAIL, as for the other faces.
    EXPECT_EQ(layers->FindLayer(nullptr, &found), E_FAIL);
}

}  // namespace

namespace {

TEST_F(MapObject, ACityWithoutProjectionHasNoTransformation) {
    // S_FALSE passes SUCCEEDED, so a caller has to test the pointer as well. The junk start value
    // proves that the call sets it to null.
    IUnknown* raw = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(object->get_CoordinateTransformation(&raw), S_FALSE);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(object->get_CoordinateTransformation(nullptr), E_POINTER);
}

// The demo city's map is tied to UTM metres by its projection record.
class DemoMapObject : public mapview_test::map_window_fixture {
protected:
    void SetUp() override {
        map_window_fixture::SetUp();
        open_file(NORV_DEMO_CITY, 640, 480);
        owner = std::make_unique<NorvMap::MapObjectOwner>(*map);
        object.Attach(owner->GetMapObject());
        ASSERT_TRUE(object);
    }
    void TearDown() override {
        object = nullptr;
        owner.reset();
        map_window_fixture::TearDown();
    }
    std::unique_ptr<NorvMap::MapObjectOwner> owner;
    IMapPtr object;
};

TEST_F(DemoMapObject, TheCoordinateTransformationRoundTripsTheMap) {
    IUnknown* raw = nullptr;
    ASSERT_EQ(object->get_CoordinateTransformation(&raw), S_OK);
    // The smart pointer takes over the returned reference, which leaves raw free to receive the
    // second one.
    _com_ptr_t<IUnknown> first(raw, false);
    ASSERT_EQ(object->get_CoordinateTransformation(&raw), S_OK);
    _com_ptr_t<IUnknown> second(raw, false);
    EXPECT_EQ(first.GetInterfacePtr(), second.GetInterfacePtr());  // read once
    IMapCoordinateTransformationGeoPtr geo = face<IMapCoordinateTransformationGeo>(first);
    ASSERT_TRUE(geo);

    IMapRectPtr extent;
    ASSERT_EQ(object->get_FullExtent(&extent), S_OK);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    extent->get_MinX(&x0);
    extent->get_MinY(&y0);
    extent->get_MaxX(&x1);
    extent->get_MaxY(&y1);
    // Both points sit at mid-height, on the left and right edges of the extent, so their latitudes
    // can be compared directly. In the results X is the longitude and Y the latitude.
    IMapPointPtr west(MapPointFromXY(x0, (y0 + y1) / 2), false), east(MapPointFromXY(x1, (y0 + y1) / 2), false);
    IMapPointPtr gw, ge, back;
    ASSERT_EQ(geo->LocalToGeo(west, &gw), S_OK);
    ASSERT_EQ(geo->LocalToGeo(east, &ge), S_OK);
    double lon_w = 0, lat_w = 0, lon_e = 0, lat_e = 0;
    gw->get_X(&lon_w);
    gw->get_Y(&lat_w);
    ge->get_X(&lon_e);
    ge->get_Y(&lat_e);
    // East lies east, on about the same latitude, a town's width away.
    EXPECT_GT(lon_e, lon_w);
    EXPECT_NEAR(lat_e, lat_w, 0.05);
    EXPECT_LT(lon_e - lon_w, 1.0);
    EXPECT_GE(lat_w, -90);
    EXPECT_LE(lat_w, 90);
    // The eastern point must return to where it started, the right edge at mid-height, within two
    // map units on each axis.
    ASSERT_EQ(geo->GeoToLocal(ge, &back), S_OK);
    double bx = 0, by = 0;
    back->get_X(&bx);
    back->get_Y(&by);
    EXPECT_NEAR(bx, x1, 2);
    EXPECT_NEAR(by, (y0 + y1) / 2, 2);

    // Kept past the window: the map object fails, the transformation is
    // a value of its own and still answers.
    owner.reset();
    close();
    EXPECT_EQ(object->get_CoordinateTransformation(&raw), E_FAIL);
    IMapPointPtr again;
    EXPECT_EQ(geo->LocalToGeo(west, &again), S_OK);
}

}  // namespace
