// Geometry values of the object model and the converters of the VARIANT
// arguments, as a plug-in hands them in.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <stdexcept>

#include "mapview/objects/geo_values.h"
#include "tests/mapview/objects/fixtures.h"

using namespace NorvCore;
using namespace NorvUtil;
using objects_test::array_variant;
using objects_test::ClientPoint;

namespace {

// Checks the geometry value objects first, then the converters that turn a plug-in's VARIANT
// arguments into points and part sizes. Here the read-only kinds refuse their setters with
// E_NOTIMPL and keep their values, while the corner taken from a writable rectangle writes through
// to it. The later tests run tables of inputs, each with the expected result code and output, and
// free the arrays they made.
TEST(GeoValues, ReadOnlyPointsRefuseSettersAndRectangleCornersAreLive) {
    // The false argument makes the smart pointer take over the reference that came with the new
    // object instead of adding another, which would leak it.
    IMapPointPtr ro(MapPointROFromXY(1.5, 2.5), false);
    EXPECT_EQ(ro->put_X(7), E_NOTIMPL);
    EXPECT_EQ(ro->Set(7, 7), E_NOTIMPL);
    double x = 0;
    ro->get_X(&x);
    EXPECT_EQ(x, 1.5);

    // The corners are stored as given, so the width is 1 - 5 = -4. Only the conversion to GeoRect
    // puts them in order, giving 1 to 5 on both axes.
    IMapRectPtr r(MapRectFromXY(5, 5, 1, 1), false);
    double w = 0;
    ASSERT_EQ(r->get_Width(&w), S_OK);
    EXPECT_EQ(w, -4);
    GeoRect g = GeoRectFromMapRect(r);
    EXPECT_EQ(g.minX, 1);
    EXPECT_EQ(g.minY, 1);
    EXPECT_EQ(g.maxX, 5);
    EXPECT_EQ(g.maxY, 5);
    IMapPointPtr min;
    ASSERT_EQ(r->get_Min(&min), S_OK);
    // Setting X on the corner object changes the rectangle itself: its MinX reads -2 afterwards.
    min->put_X(-2);
    r->get_MinX(&x);
    EXPECT_EQ(x, -2);

    IMapRectPtr rro(MapRectROFromGeoRect(GeoRect(0, 0, 10, 20)), false);
    EXPECT_EQ(rro->put_MinX(3), E_NOTIMPL);
    EXPECT_EQ(rro->Set(1, 1, 2, 2), E_NOTIMPL);
    rro->get_MaxY(&x);
    EXPECT_EQ(x, 20);

    IDevSizePtr size(DevSizeROFromXY(3, 4), false);
    EXPECT_EQ(size->put_Width(9), E_NOTIMPL);
    SIZE s = SizeFromDevSize(size);
    EXPECT_EQ(s.cx, 3);
    EXPECT_EQ(s.cy, 4);
}

// A point implemented by the client and one of the library's own convert alike. Truncation turns
// -0.7 into 0, where rounding down would give -1, and 2.9 into 2.
TEST(GeoValues, ClientPointsTruncateTowardZeroAndExtremesAreHeld) {
    IMapPointPtr p(ClientPoint::create(-0.7, 2.9), false);
    GeoPoint g = GeoPointFromMapPoint(p);
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.y, 2);
    IMapPointPtr own(MapPointFromXY(-0.7, 2.9), false);
    g = GeoPointFromMapPoint(own);
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.y, 2);
    // Beyond the 32-bit range and NaN: held at the ends, never undefined.
    IMapPointPtr far(ClientPoint::create(1e30, std::nan("")), false);
    g = GeoPointFromMapPoint(far);
    EXPECT_EQ(g.x, INT32_MAX);
    EXPECT_EQ(g.y, 0);
    // These converters return plain values and have no result code to report a null pointer, so
    // they throw.
    EXPECT_THROW(GeoPointFromMapPoint(nullptr), std::runtime_error);
    EXPECT_THROW(GeoRectFromMapRect(nullptr), std::runtime_error);
    EXPECT_THROW(SizeFromDevSize(nullptr), std::runtime_error);
}

// One row of the table: the argument, the expected result code and the points expected in the
// container, with a name that is printed when the row fails.
struct PointCase {
    const char* name;
    VARIANT value;
    HRESULT result;
    std::vector<GeoPoint> points;
};

VARIANT scalar(VARTYPE vt) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    return v;
}

// Borrows the pointer without adding a reference. Such a variant must not be passed to
// VariantClear, which would release a reference it does not own; the caller's smart pointer keeps
// the object alive.
VARIANT unknown(VARTYPE vt, IUnknown* p) {
    VARIANT v = scalar(vt);
    v.punkVal = p;
    return v;
}

TEST(GeoValues, PointListsOfEveryKind) {
    IMapPointPtr own(MapPointFromXY(10.9, -3.2), false);
    IMapPointPtr client(ClientPoint::create(4, 5), false);
    IDevPointPtr not_a_point(DevPointFromXY(1, 1), false);
    VARIANT missing = scalar(VT_ERROR);
    missing.scode = DISP_E_PARAMNOTFOUND;
    // A valid array of four numbers, so the reference flag alone is what gets it refused.
    VARIANT byref = array_variant<int32_t>(VT_I4, {4}, {1, 2, 3, 4});
    byref.vt |= VT_BYREF;
    VARIANT null_array = scalar(VT_ARRAY | VT_I4);
    null_array.parray = nullptr;

    // An absent or empty argument gives S_FALSE; an unusable one gives E_INVALIDARG. Flat arrays
    // need an even count, and two-dimensional ones a second dimension of 2, so 3 by 2 gives three
    // points and 3 by 3 is refused. Doubles in an array round to the nearest, unlike the
    // coordinates of point objects: 1.5 becomes 2, -0.6 becomes -1, and the half in -1.5 goes up
    // to -1. Huge values are held at the 32-bit ends.
    std::vector<PointCase> cases = {
        {"empty", scalar(VT_EMPTY), S_FALSE, {}},
        {"null", scalar(VT_NULL), S_FALSE, {}},
        {"missing", missing, S_FALSE, {}},
        {"other error", scalar(VT_ERROR), E_INVALIDARG, {}},
        {"a number", scalar(VT_I4), E_INVALIDARG, {}},
        {"own point", unknown(VT_UNKNOWN, own), S_OK, {{10, -3}}},
        {"client point", unknown(VT_UNKNOWN, client), S_OK, {{4, 5}}},
        {"point as dispatch", unknown(VT_DISPATCH, own), E_INVALIDARG, {}},
        {"null unknown", unknown(VT_UNKNOWN, nullptr), E_INVALIDARG, {}},
        {"not a point", unknown(VT_UNKNOWN, not_a_point), E_INVALIDARG, {}},
        {"i4 of 4", array_variant<int32_t>(VT_I4, {4}, {1, 2, 3, 4}), S_OK, {{1, 2}, {3, 4}}},
        {"int of 2", array_variant<int32_t>(VT_INT, {2}, {-7, 8}), S_OK, {{-7, 8}}},
        {"i4 of 3", array_variant<int32_t>(VT_I4, {3}, {1, 2, 3}), E_INVALIDARG, {}},
        {"i4 empty", array_variant<int32_t>(VT_I4, {0}, {}), S_FALSE, {}},
        {"i4 3 by 2", array_variant<int32_t>(VT_I4, {3, 2}, {1, 2, 3, 4, 5, 6}), S_OK,
         {{1, 2}, {3, 4}, {5, 6}}},
        {"i4 3 by 3", array_variant<int32_t>(VT_I4, {3, 3}, std::vector<int32_t>(9, 1)), E_INVALIDARG, {}},
        {"i4 three dimensions", array_variant<int32_t>(VT_I4, {2, 2, 2}, std::vector<int32_t>(8, 1)),
         E_INVALIDARG, {}},
        {"r8 rounds", array_variant<double>(VT_R8, {4}, {1.5, 2.49, -1.5, -0.6}), S_OK,
         {{2, 2}, {-1, -1}}},
        {"r8 odd", array_variant<double>(VT_R8, {1}, {1.0}), E_INVALIDARG, {}},
        {"r8 huge", array_variant<double>(VT_R8, {2}, {1e300, -1e300}), S_OK,
         {{INT32_MAX, INT32_MIN}}},
        {"i2 elements", array_variant<int16_t>(VT_I2, {2}, {1, 2}), E_INVALIDARG, {}},
        {"by reference", byref, E_INVALIDARG, {}},
        {"null array", null_array, E_INVALIDARG, {}},
    };
    for (PointCase& c : cases) {
        std::vector<GeoPoint> got;
        EXPECT_EQ(FillPointContainer(got, c.value), c.result) << c.name;
        // The container is compared on failures too: in these rows a refused argument leaves it
        // empty.
        EXPECT_EQ(got, c.points) << c.name;
        // VariantClear does not free data held by reference, so the flag comes off first and the
        // array is then freed with the others. Rows holding interface pointers are skipped, since
        // those are borrowed.
        if (c.value.vt & VT_BYREF) c.value.vt &= ~VT_BYREF;
        if (c.value.vt & VT_ARRAY) VariantClear(&c.value);
    }
}

TEST(GeoValues, ArraysOfMapPointsStopAtTheFirstStranger) {
    IMapPointPtr a(MapPointFromXY(1, 2), false);
    IMapPointPtr b(ClientPoint::create(3, 4), false);
    IDevPointPtr stranger(DevPointFromXY(0, 0), false);
    // The new array's slots start out null. Storing an interface makes the array add its own
    // reference, which is released when the array is destroyed.
    SAFEARRAY* arr = SafeArrayCreateVector(VT_UNKNOWN, 0, 3);
    ASSERT_EQ(SafeArrayGetElemsize(arr), sizeof(void*));
    int32_t i = 0;
    SafeArrayPutElement(arr, &i, static_cast<IUnknown*>(a.GetInterfacePtr()));
    i = 1;
    SafeArrayPutElement(arr, &i, static_cast<IUnknown*>(b.GetInterfacePtr()));
    VARIANT v = scalar(VT_ARRAY | VT_UNKNOWN);
    v.parray = arr;
    std::vector<GeoPoint> got;
    // The third element is null: the two before it stay.
    EXPECT_EQ(FillPointContainer(got, v), E_INVALIDARG);
    EXPECT_EQ(got, (std::vector<GeoPoint>{{1, 2}, {3, 4}}));
    i = 2;
    SafeArrayPutElement(arr, &i, static_cast<IUnknown*>(stranger.GetInterfacePtr()));
    // Emptied so that the two points counted below can only come from this second call, which now
    // stops at an object that is no map point.
    got.clear();
    EXPECT_EQ(FillPointContainer(got, v), E_INVALIDARG);
    EXPECT_EQ(got.size(), 2u);
    // The data is unlocked again on every path: the array can be freed.
    EXPECT_EQ(VariantClear(&v), S_OK);
}

// Each size is checked as well as the sum: 7 and -2 add up to the 5 points but are refused. The
// sum must not be taken in 32 bits, where twice INT32_MAX plus 4 would wrap to 2 and seem to fit.
// Using fewer points than given is allowed, and absent or empty sizes mean one part with all the
// points.
TEST(GeoValues, PartSizesMustLieWithinThePoints) {
    struct Case {
        const char* name;
        VARIANT parts;
        size_t points;
        HRESULT result;
        std::vector<int> sizes;
    };
    std::vector<Case> cases = {
        {"missing", scalar(VT_EMPTY), 5, S_OK, {5}},
        {"empty array", array_variant<int32_t>(VT_I4, {0}, {}), 2, S_OK, {2}},
        {"exact", array_variant<int32_t>(VT_I4, {2}, {2, 3}), 5, S_OK, {2, 3}},
        {"fewer, 16-bit", array_variant<int16_t>(VT_I2, {1}, {2}), 5, S_OK, {2}},
        {"overrun", array_variant<int32_t>(VT_I4, {2}, {3, 3}), 5, E_INVALIDARG, {}},
        {"negative", array_variant<int32_t>(VT_I4, {2}, {7, -2}), 5, E_INVALIDARG, {}},
        {"wraps in 32 bits", array_variant<int32_t>(VT_I4, {3}, {INT32_MAX, INT32_MAX, 4}), 5,
         E_INVALIDARG, {}},
        {"doubles", array_variant<double>(VT_R8, {1}, {2}), 5, E_INVALIDARG, {}},
    };
    for (Case& c : cases) {
        std::vector<int> sizes;
        HRESULT hr = PartsFromVariant(c.parts, c.points, sizes);
        EXPECT_EQ(hr, c.result) << c.name;
        // The sizes are compared only on success; a caller should not rely on them after a
        // failure.
        if (SUCCEEDED(hr)) {
            EXPECT_EQ(sizes, c.sizes) << c.name;
        }
        VariantClear(&c.parts);
    }
    std::vector<int> ints;
    VARIANT r8 = array_variant<double>(VT_R8, {1}, {2});
    // The refusal of doubles also holds when the integer converter is called directly, without a
    // point count.
    EXPECT_EQ(IntsFromVariant(r8, ints), E_INVALIDARG);
    VariantClear(&r8);
}

}  // namespace
