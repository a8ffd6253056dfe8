// The shape object a plug-in's cursor fills with one shape.
#include <gtest/gtest.h>

#include "mapview/objects/plugin_layer.h"
#include "tests/mapview/objects/fixtures.h"

using namespace NorvCore;
using NorvMap::PluginShape;

namespace {

// An empty variant means that no point array comes with the part; its points follow through
// AddPoint.
VARIANT nothing() {
    VARIANT v;
    VariantInit(&v);
    return v;
}

// Too few points is not an error at the call: AddComponent and AddPoint succeed, and the short
// part is missing from GetShape.
TEST(ShapeObject, PartsNeedEnoughPointsForTheirKind) {
    NorvMap::Private::IShapeFillInternalPtr shape(NorvMap::MakeShapeObject(), false);
    EXPECT_EQ(shape->AddPoint(1, 1), S_OK);  // before any part: dropped
    EXPECT_EQ(shape->SetOID(42), S_OK);
    EXPECT_EQ(shape->AddComponent(ComponentDimensionLine, nothing()), S_OK);
    shape->AddPoint(0, 0);  // a line of one point: left out
    EXPECT_EQ(shape->AddComponent(ComponentDimensionPolygon, nothing()), S_OK);
    shape->AddPoint(0, 0);
    shape->AddPoint(5, 0);  // a polygon of two: left out
    // A flat x, y list, so four numbers make two points. Coordinates are rounded to whole units:
    // 1.5 becomes 2 and 2.49 becomes 2.
    VARIANT xy = objects_test::array_variant<double>(VT_R8, {4}, {1.5, 2.49, 3, 4});
    EXPECT_EQ(shape->AddComponent(ComponentDimensionLine, xy), S_OK);
    EXPECT_EQ(shape->AddComponent(ComponentDimensionPoint, nothing()), S_OK);
    // Halves round upwards, not away from zero: 10.5 gives 11 but -10.5 gives -10.
    shape->AddPoint(10.5, -10.5);
    EXPECT_EQ(shape->AddComponent(ComponentDimension(4), nothing()), E_INVALIDARG);
    // Three numbers leave an x without its y, so the whole part is refused and adds nothing to the
    // two parts counted below.
    VARIANT odd = objects_test::array_variant<int32_t>(VT_I4, {3}, {1, 2, 3});
    EXPECT_EQ(shape->AddComponent(ComponentDimensionLine, odd), E_INVALIDARG);
    const PluginShape& s = shape->GetShape();
    EXPECT_EQ(s.oid, 42);
    ASSERT_EQ(s.parts.size(), 2u);
    EXPECT_EQ(s.parts[0].kind, ComponentDimensionLine);
    EXPECT_EQ(s.parts[0].points, (std::vector<GeoPoint>{{2, 2}, {3, 4}}));
    EXPECT_EQ(s.parts[1].kind, ComponentDimensionPoint);
    EXPECT_EQ(s.parts[1].points, (std::vector<GeoPoint>{{11, -10}}));
    shape->Reset();
    EXPECT_TRUE(shape->GetShape().parts.empty());
    VariantClear(&xy);
    VariantClear(&odd);
}

}  // namespace
