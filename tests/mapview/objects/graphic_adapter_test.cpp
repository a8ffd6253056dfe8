// A plug-in's graphics on the map window of a generated city, through the
// map object's graphics face: drawn in the window's paint, found by index,
// position and tag, moved in the list, removed with their notice.
#include <gtest/gtest.h>

#include <memory>

#include "api/device_values.h"
#include "map/view/map_view.h"
#include "mapview/objects/geo_values.h"
#include "mapview/objects/map_object.h"
#include "platform/com/bstr_t.h"
#include "platform/com/com_object.h"
#include "tests/mapview/map_window_fixture.h"

using namespace NorvCore;
using namespace NorvUtil;

namespace {

// A filled blue square of the window's pixels at (left, top).
class Square final : public com_object<Square, IGraphicCustom> {
public:
    Square(int left, int top) : left_(left), top_(top) {}
    HRESULT get_Tag(BSTR* out) override { return *out = SysAllocString(tag.c_str()), S_OK; }
    HRESULT put_Tag(BSTR v) override { return tag = v ? v : u"", S_OK; }
    HRESULT OnRemove() override { return ++removed, S_OK; }
    HRESULT Draw(IMapDevice* device) override {
        HDC dc = nullptr;
        if (FAILED(device->get_SafeDC(&dc)) || !dc) return E_FAIL;
        ++draws;
        RECT r{left_, top_, left_ + 20, top_ + 20};
        HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
        FillRect(dc, &r, b);
        DeleteObject(b);
        return S_OK;
    }
    HRESULT GetBoundRect(IMapDevice*, IDevRect** out) override {
        *out = DevRectFromXY(left_, top_, left_ + 20, top_ + 20);
        return S_OK;
    }
    HRESULT IsMapPointInside(IMapPoint* p, VARIANT_BOOL* out) override {
        *out = VARIANT_FALSE;
        IDevPointPtr d;
        if (FAILED(device->MapToDevice(p, &d))) return E_FAIL;
        POINT q = PointFromDevPoint(d);
        *out = q.x >= left_ && q.x < left_ + 20 && q.y >= top_ && q.y < top_ + 20 ? VARIANT_TRUE
                                                                                 : VARIANT_FALSE;
        return S_OK;
    }

    std::u16string tag;
    int draws = 0, removed = 0;
    IMapDevicePtr device;

private:
    int left_, top_;
};

class GraphicAdapter : public mapview_test::map_window_fixture {
protected:
    void SetUp() override {
        map_window_fixture::SetUp();
        open({}, 640, 480);
        owner = std::make_unique<NorvMap::MapObjectOwner>(*map);
        object.Attach(owner->GetMapObject());
        ASSERT_TRUE(object);
        graphics = IMapGraphicsPtr(object);
        drain();
    }
    void TearDown() override {
        graphics = nullptr;
        object = nullptr;
        owner.reset();
        map_window_fixture::TearDown();
    }
    _com_ptr_t<Square> square(int left, int top) {
        _com_ptr_t<Square> s;
        s.Attach(new Square(left, top));
        s->AddRef();
        s->device = IMapDevicePtr(object);
        return s;
    }
    IMapPointPtr map_point(int x, int y) {
        IDevPointPtr d(DevPointFromXY(x, y), false);
        IMapPointPtr m;
        IMapDevicePtr device(object);
        EXPECT_EQ(device->DeviceToMap(d, &m), S_OK);
        return m;
    }
    std::unique_ptr<NorvMap::MapObjectOwner> owner;
    IMapPtr object;
    IMapGraphicsPtr graphics;
};

TEST_F(GraphicAdapter, DrawnFoundMovedAndRemoved) {
    int32_t before = 0;
    ASSERT_EQ(graphics->get_GraphicCount(&before), S_OK);
    auto a = square(100, 100), b = square(110, 110);
    ASSERT_EQ(graphics->AddGraphic(a), S_OK);
    EXPECT_EQ(graphics->AddGraphic(a), E_FAIL);  // once only
    ASSERT_EQ(graphics->AddGraphic(b), S_OK);
    EXPECT_EQ(graphics->AddGraphic(nullptr), E_INVALIDARG);
    int32_t count = 0;
    graphics->get_GraphicCount(&count);
    EXPECT_EQ(count, before + 2);
    object->Invalidate(VARIANT_FALSE);
    drain();
    EXPECT_GE(a->draws, 1);
    EXPECT_EQ(pixel(105, 105), RGB(0, 0, 255));
    EXPECT_EQ(pixel(125, 125), RGB(0, 0, 255));
    // Drawn on the paint's DC only: the map object's device has its own back.
    ASSERT_TRUE(a->device);

    // The later one lies on top where both are; BringToFront changes that.
    IGraphicBasePtr top;
    ASSERT_EQ(graphics->get_GraphicByPosition(map_point(115, 115), &top), S_OK);
    EXPECT_EQ(top.GetInterfacePtr(), static_cast<IGraphicBase*>(b.GetInterfacePtr()));
    ASSERT_EQ(graphics->BringToFront(a, VARIANT_TRUE), S_OK);
    ASSERT_EQ(graphics->get_GraphicByPosition(map_point(115, 115), &top), S_OK);
    EXPECT_EQ(top.GetInterfacePtr(), static_cast<IGraphicBase*>(a.GetInterfacePtr()));
    EXPECT_EQ(graphics->get_GraphicByPosition(map_point(400, 400), &top), S_FALSE);
    EXPECT_FALSE(top);

    // By tag, set through the engine's UTF-8 and read back.
    b->tag = u"метка";
    IGraphicBasePtr tagged;
    ASSERT_EQ(graphics->get_GraphicByTag(_bstr_t(u"метка").raw(), &tagged), S_OK);
    EXPECT_EQ(tagged.GetInterfacePtr(), static_cast<IGraphicBase*>(b.GetInterfacePtr()));
    EXPECT_EQ(graphics->get_GraphicByIndex(-1, &tagged), E_INVALIDARG);
    EXPECT_EQ(graphics->get_GraphicByIndex(count, &tagged), E_INVALIDARG);

    ASSERT_EQ(graphics->RemoveGraphic(a), S_OK);
    drain();
    EXPECT_EQ(a->removed, 1);
    EXPECT_EQ(graphics->RemoveGraphic(a), E_FAIL);
    // The engine's list may keep the empty slot until its next message;
    // no index gives the removed graphic, one gives the other.
    graphics->get_GraphicCount(&count);
    int seen_a = 0, seen_b = 0;
    for (int32_t i = 0; i < count; ++i) {
        IGraphicBasePtr g;
        EXPECT_TRUE(SUCCEEDED(graphics->get_GraphicByIndex(i, &g)));
        seen_a += g.GetInterfacePtr() == static_cast<IGraphicBase*>(a.GetInterfacePtr());
        seen_b += g.GetInterfacePtr() == static_cast<IGraphicBase*>(b.GetInterfacePtr());
    }
    EXPECT_EQ(seen_a, 0);
    EXPECT_EQ(seen_b, 1);
    auto never_added = square(0, 0);
    EXPECT_EQ(graphics->BringToFront(never_added, VARIANT_FALSE), E_INVALIDARG);
    never_added->device = nullptr;
    a->device = nullptr;
    b->device = nullptr;
}

TEST_F(GraphicAdapter, GraphicsHearOfTheWindowsEnd) {
    auto a = square(50, 50);
    ASSERT_EQ(graphics->AddGraphic(a), S_OK);
    owner.reset();
    close();
    EXPECT_EQ(a->removed, 1);  // the window's graphics went with it
    int32_t count = 3;
    EXPECT_EQ(graphics->get_GraphicCount(&count), E_FAIL);
    EXPECT_EQ(graphics->AddGraphic(a), E_FAIL);
    a->device = nullptr;
}

}  // namespace
