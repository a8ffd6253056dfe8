// Device points and rectangles, and their conversion to plain values.
#include <gtest/gtest.h>

#include <stdexcept>

#include "api/device_values.h"

using namespace NorvCore;

namespace {

// The corners are given in reverse, and the width is plain subtraction, 1 - 5 = -4, with no
// swapping of edges.
TEST(DeviceValues, RectangleCornersAreLiveAndNotNormalised) {
    IDevRectPtr r(NorvUtil::DevRectFromXY(5, 5, 1, 1), false);
    int32_t w = 0;
    EXPECT_EQ(r->get_Width(&w), S_OK);
    EXPECT_EQ(w, -4);
    IDevPointPtr min;
    ASSERT_EQ(r->get_Min(&min), S_OK);
    // The point from get_Min writes through to the rectangle, so both get_MinX and the plain RECT
    // must show -3 afterwards while the other three edges keep their values.
    min->put_X(-3);
    int32_t x = 0;
    r->get_MinX(&x);
    EXPECT_EQ(x, -3);
    RECT plain = NorvUtil::RectFromDevRect(r);
    EXPECT_EQ(plain.left, -3);
    EXPECT_EQ(plain.top, 5);
    EXPECT_EQ(plain.right, 1);
    EXPECT_EQ(plain.bottom, 1);
    EXPECT_EQ(r->get_Height(nullptr), E_POINTER);
}

TEST(DeviceValues, PointsAndNullArguments) {
    IDevPointPtr p(NorvUtil::DevPointFromPoint(POINT{12, -7}), false);
    POINT back = NorvUtil::PointFromDevPoint(p);
    EXPECT_EQ(back.x, 12);
    EXPECT_EQ(back.y, -7);
    p->Set(1, 2);
    EXPECT_EQ(NorvUtil::PointFromDevPoint(p).y, 2);
    // A null object must throw, because a returned POINT or RECT has no room for an error code.
    EXPECT_THROW(NorvUtil::PointFromDevPoint(nullptr), std::runtime_error);
    EXPECT_THROW(NorvUtil::RectFromDevRect(nullptr), std::runtime_error);
}

}  // namespace
