// The map device as plug-in drawing code sees it, and after its drawing call.
#include <gtest/gtest.h>

#include "mapview/objects/geo_values.h"
#include "mapview/objects/map_device.h"
#include "tests/mapview/objects/fixtures.h"

using namespace NorvCore;
using namespace NorvUtil;

namespace {

// Builds map devices over an off-screen Canvas and checks what drawing code gets from them:
// conversions between map units and pixels, the DC to draw on, and the answers left once the
// MapDeviceScope has ended. The scope makes its device from a screen pointer, so each test creates
// the canvas before the scope and destroys it after. A device can outlive its scope through a
// reference of its own, but then the calls that need the screen fail.
TEST(MapDevice, ConvertsBothWaysOnItsScreen) {
    objects_test::Canvas canvas;
    MapDeviceScope scope(&canvas.screen, DeviceTypeWindow);
    IMapDevice* device = scope.get();
    // Both coordinates fall halfway into a pixel: 105 / 10 is 10.5 across and (1000 - 895) / 10 is
    // 10.5 down, so pixel (10, 10) is expected. Without the y flip the row would be 89.
    IMapPointPtr map(MapPointFromXY(105, 895), false);
    IDevPointPtr dev;
    ASSERT_EQ(device->MapToDevice(map, &dev), S_OK);
    POINT p = PointFromDevPoint(dev);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 10);
    IMapPointPtr back;
    ASSERT_EQ(device->DeviceToMap(dev, &back), S_OK);
    GeoPoint g = GeoPointFromMapPoint(back), expected;
    canvas.screen.DeviceToMap(&p, &expected, 1);
    EXPECT_EQ(g, expected);
    // A pixel covers ten map units, so the way back gives about (100, 900) and not the (105, 895)
    // it started from.
    EXPECT_NEAR(g.x, 100, 1);
    EXPECT_NEAR(g.y, 900, 1);
    // Map points handed back are writable.
    EXPECT_EQ(back->put_X(1), S_OK);

    IDevRectPtr rect;
    ASSERT_EQ(device->get_DeviceRect(&rect), S_OK);
    RECT r = RectFromDevRect(rect);
    EXPECT_EQ(r.right, 100);
    EXPECT_EQ(r.bottom, 100);
    int32_t scale = 0;
    EXPECT_EQ(device->get_Scale(&scale), S_OK);
    EXPECT_EQ(scale, canvas.screen.GetScale());
    HDC dc = nullptr;
    EXPECT_EQ(device->get_SafeDC(&dc), S_OK);
    EXPECT_EQ(dc, canvas.dc);

    EXPECT_EQ(device->MapToDevice(nullptr, &dev), E_POINTER);
    EXPECT_EQ(device->DeviceToMap(nullptr, &back), E_INVALIDARG);
    EXPECT_EQ(device->MapToDevice(map, nullptr), E_POINTER);
    int32_t length = 5;
    EXPECT_EQ(device->MapToDeviceMeasure(100, &length), E_NOTIMPL);
    EXPECT_EQ(length, 0);
    double map_length = 0;
    EXPECT_EQ(device->DeviceToMapMeasure(3, &map_length), S_OK);
    EXPECT_DOUBLE_EQ(map_length, 30);
}

TEST(MapDevice, APrinterDeviceDrawsOnItsOwnDC) {
    objects_test::Canvas canvas;
    HDC page = CreateCompatibleDC(nullptr);
    MapDeviceScope scope(&canvas.screen, DeviceTypePrinter, page);
    DeviceType type = DeviceTypeWindow;
    EXPECT_EQ(scope.get()->get_Type(&type), S_OK);
    EXPECT_EQ(type, DeviceTypePrinter);
    HDC dc = nullptr;
    scope.get()->get_SafeDC(&dc);
    EXPECT_EQ(dc, page);
    NorvHidden::IMapDevicePrivPtr priv;
    ASSERT_EQ(scope.get()->QueryInterface(NorvHidden::IMapDevicePriv::iid,
                                          reinterpret_cast<void**>(&priv)),
              S_OK);
    // The new DC counts from the next get_SafeDC on, so the device no longer hands out page when
    // that DC is deleted below.
    EXPECT_EQ(priv->put_SafeDC(canvas.dc), S_OK);
    scope.get()->get_SafeDC(&dc);
    EXPECT_EQ(dc, canvas.dc);
    DeleteDC(page);
}

TEST(MapDevice, AKeptDeviceFailsOnceItsDrawingCallIsOver) {
    IMapDevicePtr kept;
    {
        auto canvas = std::make_unique<objects_test::Canvas>();
        MapDeviceScope scope(&canvas->screen, DeviceTypeOverview);
        kept = scope.get();
    }  // the screen is gone with the call
    IDevRectPtr rect;
    EXPECT_EQ(kept->get_DeviceRect(&rect), E_FAIL);
    EXPECT_FALSE(rect);
    // The non-null start value shows that the failing call itself writes the null.
    HDC dc = reinterpret_cast<HDC>(1);
    EXPECT_EQ(kept->get_SafeDC(&dc), E_FAIL);
    EXPECT_EQ(dc, nullptr);
    IMapPointPtr map(MapPointFromXY(1, 1), false);
    IDevPointPtr dev;
    EXPECT_EQ(kept->MapToDevice(map, &dev), E_FAIL);
    int32_t scale = 1;
    EXPECT_EQ(kept->get_Scale(&scale), E_FAIL);
    EXPECT_EQ(scale, 0);
    DeviceType type = DeviceTypeWindow;
    EXPECT_EQ(kept->get_Type(&type), S_OK);
    EXPECT_EQ(type, DeviceTypeOverview);
}

}  // namespace
