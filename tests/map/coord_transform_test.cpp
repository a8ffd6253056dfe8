// The coordinate transformation: parsing the projection text, UTM and
// geographic conversions both ways through the object model's points.
#include <gtest/gtest.h>

#include <cmath>

#include "map/coords/coord_transform.h"
#include "map/coords/utm_projection.h"
#include "platform/com/com_object.h"
#include "platform/com/module_lock.h"
#include "storage/base_file.h"
#include "tests/support/temp_file.h"
#include "tools/citywriter/city_file_writer.h"
#include "tools/citywriter/utm_projection_writer.h"

using NorvCore::IMapCoordinateTransformationGeo;
using NorvCore::IMapCoordinateTransformationGeoPtr;
using NorvCore::IMapCoordinateTransformationUTMPtr;
using NorvCore::IMapPoint;
using NorvCore::IMapPointPtr;

namespace {

std::string utm_text(int zone, bool south, const std::string& spheroid = "WGS_1984") {
    citywriter::utm_system s;
    s.zone = zone;
    s.south = south;
    s.spheroid = spheroid;
    return citywriter::utm_projection_text(s);
}

// Builds a transformation from a projection text and the numbers that link local units to metres:
// local = factor * UTM + offset. With the defaults local and UTM coordinates are the same. The
// pointer takes over the reference it is given and is null when the record is refused.
IMapCoordinateTransformationGeoPtr make(const std::string& text, int32_t kx = 1, int32_t ky = 1,
                                        int32_t ox = 0, int32_t oy = 0) {
    NorvUtil::ProjectionRecord r{text, kx, ky, ox, oy};
    return IMapCoordinateTransformationGeoPtr(NorvUtil::ParseProjectionText(r), false);
}

IMapPointPtr pt(double x, double y) {
    return IMapPointPtr(NorvUtil::MapPointFromXY(x, y), false);
}

std::pair<double, double> xy(IMapPoint* p) {
    // Starting from NaN makes a failed read visible, because no comparison with NaN succeeds.
    double x = NAN, y = NAN;
    p->get_X(&x);
    p->get_Y(&y);
    return {x, y};
}

// Takes ownership of the string: it copies the characters before freeing it, so b must not be used
// afterwards.
std::u16string text(BSTR b) {
    std::u16string s(bstr_view(b));
    SysFreeString(b);
    return s;
}

TEST(ProjectionText, ZoneFromTheSystemName) {
    std::string t =
        "PROJCS[\"WGS_1984_UTM_Zone_43N\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\","
        "SPHEROID[\"WGS_1984\",6378137,298.257223563]]]]";
    auto p = NorvUtil::UtmProjection::parse(t);
    EXPECT_EQ(p.zone, 43);
    EXPECT_EQ(p.south, 0);
    // The central meridian of a zone is 6 * zone - 183 degrees, which for zone 43 is 75.
    EXPECT_NEAR(p.lambda0 * 180 / M_PI, 75.0, 1e-12);
    EXPECT_EQ(p.zone_text(), "43N");
    EXPECT_DOUBLE_EQ(p.a, 6378137.0);
    // The short axis follows from the long one and the inverse flattening: b = a * (1 - 1 /
    // 298.257223563).
    EXPECT_NEAR(p.b, 6356752.314245, 1e-5);
    EXPECT_EQ(p.false_northing, 0.0);
    auto s = NorvUtil::UtmProjection::parse(utm_text(56, true));
    EXPECT_EQ(s.zone_text(), "56S");
    // Southern zones add 10000000 m to the northing, which keeps it positive south of the equator.
    EXPECT_EQ(s.false_northing, 10000000.0);
    // Names with spaces stay whole inside their quotes.
    auto epsg = NorvUtil::UtmProjection::parse(
        "PROJCS[\"WGS 84 / UTM zone 7S\",GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\","
        "SPHEROID[\"WGS 84\",6378137,298.257223563]]],PROJECTION[\"Transverse_Mercator\"]]");
    EXPECT_EQ(epsg.zone_text(), "7S");
    EXPECT_EQ(epsg.spheroid, "WGS 84");
    EXPECT_DOUBLE_EQ(epsg.a, 6378137.0);
}

TEST(ProjectionText, RejectedTexts) {
    const std::string sph = "SPHEROID[\"WGS_1984\",6378137,298.257223563]";
    struct row {
        const char* what;
        std::string text;
    } rows[] = {
        {"zone 0", "PROJCS[\"WGS_1984_UTM_Zone_0N\"," + sph + "]"},
        {"zone 61", "PROJCS[\"WGS_1984_UTM_Zone_61N\"," + sph + "]"},
        {"no spheroid", "PROJCS[\"WGS_1984_UTM_Zone_43N\"]"},
        {"no projected system", sph},
        {"two spheroids and no system", sph + "," + sph},
        {"not a UTM name", "PROJCS[\"Pulkovo_1942_GK_Zone_14\"," + sph + "]"},
        {"Gauss-Kruger text of the conformance city",
         "PROJCS[\"Pulkovo 1942 / Gauss-Kruger zone 14\",GEOGCS[\"Pulkovo 1942\"]]"},
        {"hemisphere letter other than N or S", "PROJCS[\"WGS_1984_UTM_Zone_43E\"," + sph + "]"},
        {"digits after the letter", "PROJCS[\"WGS_1984_UTM_Zone_43N2\"," + sph + "]"},
        {"other projection",
         "PROJCS[\"WGS_1984_UTM_Zone_43N\"," + sph + ",PROJECTION[\"Lambert_Conformal_Conic\"]]"},
        {"sphere", "PROJCS[\"WGS_1984_UTM_Zone_43N\",SPHEROID[\"S\",6371000,0]]"},
        {"negative axis", "PROJCS[\"WGS_1984_UTM_Zone_43N\",SPHEROID[\"S\",-6378137,298.3]]"},
        {"axis not a number", "PROJCS[\"WGS_1984_UTM_Zone_43N\",SPHEROID[\"S\",big,298.3]]"},
        {"spheroid cut short", "PROJCS[\"WGS_1984_UTM_Zone_43N\",SPHEROID[\"S\",6378137"},
        {"system name missing", "SPHEROID[\"S\",6378137,298.3],PROJCS"},
        {"empty", ""},
    };
    for (const auto& r : rows) {
        try {
            NorvUtil::UtmProjection::parse(r.text);
            // Reached only if parse accepts the text; what names the row in the test output.
            ADD_FAILURE() << r.what;
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "Invalid format!") << r.what;
        }
        // ParseProjectionText must not let the exception out: the same text gives a null pointer
        // there.
        EXPECT_FALSE(make(r.text)) << r.what;
    }
}

// Going from local units back to UTM divides by the factors, so a zero in either axis would leave
// the conversion without an inverse.
TEST(CoordinateTransformation, NoObjectForAZeroFactor) {
    EXPECT_FALSE(make(utm_text(43, false), 0, 1));
    EXPECT_FALSE(make(utm_text(43, false), 1, 0));
    EXPECT_TRUE(make(utm_text(43, false), 1, 1));
}

TEST(CoordinateTransformation, SpheroidIsTheParsedName) {
    auto t = make(utm_text(43, false, "Krassowsky 1940"));
    ASSERT_TRUE(t);
    BSTR name = nullptr;
    ASSERT_EQ(t->get_Spheroid(&name), S_OK);
    EXPECT_EQ(text(name), u"Krassowsky 1940");
    IMapCoordinateTransformationUTMPtr u(t);
    ASSERT_TRUE(u);
    BSTR zone = nullptr;
    ASSERT_EQ(u->get_Zone(&zone), S_OK);
    EXPECT_EQ(text(zone), u"43N");
    IMapCoordinateTransformationGeoPtr back;
    ASSERT_EQ(u->get_MapCoordinateTransformationGeo(&back), S_OK);
    // Both interfaces belong to one object, so going to the UTM side and back has to give the same
    // pointer.
    EXPECT_EQ(back.GetInterfacePtr(), t.GetInterfacePtr());
}

TEST(CoordinateTransformation, EquatorOnTheCentralMeridian) {
    for (bool south : {false, true}) {
        IMapCoordinateTransformationUTMPtr u(make(utm_text(43, south)));
        IMapPointPtr local, utm;
        IMapCoordinateTransformationGeoPtr g(u);
        ASSERT_EQ(g->GeoToLocal(pt(75, 0), &local), S_OK);
        ASSERT_EQ(u->LocalToUTM(local, &utm), S_OK);
        // On the central meridian the easting is exactly the false easting of 500000 m, and on the
        // equator the northing is the false northing alone, which depends on the hemisphere.
        auto [e, n] = xy(utm);
        EXPECT_NEAR(e, 500000.0, 1e-6);
        EXPECT_NEAR(n, south ? 10000000.0 : 0.0, 1e-6);
    }
}

// Easting and northing of WGS 84 points from an independent computation
// (the Krueger series to the sixth order, exact to well under a millimetre).
struct known_point {
    double lon, lat;
    int zone;
    bool south;
    double easting, northing;
};
// The points lie on both sides of their central meridians and in both hemispheres, with one at a
// western longitude. The last is 3 degrees from its meridian, at the very edge of the zone, where
// the series is tested hardest.
const known_point known_points[] = {
    {76.9458, 43.2567, 43, false, 657939.0180, 4791159.6913},
    {74.0, 55.0, 43, false, 436032.5769, 6095248.7082},
    {77.5, 60.0, 43, false, 639422.0885, 6654046.0238},
    {37.6173, 55.7558, 37, false, 413224.1377, 6179766.9539},
    {151.2093, -33.8688, 56, true, 334368.6336, 6250948.3454},
    {-73.5, 40.5, 18, false, 627103.0873, 4484335.4017},
    {78.0, -10.0, 43, true, 828928.7361, 8893091.1458},
};

TEST(CoordinateTransformation, KnownUtmCoordinates) {
    for (const auto& k : known_points) {
        IMapCoordinateTransformationUTMPtr u(make(utm_text(k.zone, k.south)));
        IMapCoordinateTransformationGeoPtr g(u);
        IMapPointPtr local, utm;
        ASSERT_EQ(g->GeoToLocal(pt(k.lon, k.lat), &local), S_OK);
        // With factors 1 and offsets 0 this step changes nothing, so a difference from the table
        // comes from the projection itself.
        ASSERT_EQ(u->LocalToUTM(local, &utm), S_OK);
        auto [e, n] = xy(utm);
        EXPECT_NEAR(e, k.easting, 0.001) << k.lon << " " << k.lat;
        EXPECT_NEAR(n, k.northing, 0.001) << k.lon << " " << k.lat;
    }
}

TEST(CoordinateTransformation, RoundTripsWithinAMillimetre) {
    // Local units of a centimetre with offsets: x = 100 e - 40000000.
    const int32_t kx = 100, ky = 100, ox = -40000000, oy = -400000000;
    for (const auto& k : known_points) {
        IMapCoordinateTransformationUTMPtr u(make(utm_text(k.zone, k.south), kx, ky, ox, oy));
        IMapCoordinateTransformationGeoPtr g(u);
        IMapPointPtr local, geo, again, utm, local2;
        ASSERT_EQ(u->UTMToLocal(pt(k.easting, k.northing), &local), S_OK);
        auto [lx, ly] = xy(local);
        EXPECT_NEAR(lx, kx * k.easting + ox, 1e-6);
        ASSERT_EQ(g->LocalToGeo(local, &geo), S_OK);
        auto [lon, lat] = xy(geo);
        // A ten-millionth of a degree of latitude is about a centimetre on the ground. The tighter
        // limit is applied below, after converting back to local units.
        EXPECT_NEAR(lon, k.lon, 1e-7);
        EXPECT_NEAR(lat, k.lat, 1e-7);
        ASSERT_EQ(g->GeoToLocal(geo, &again), S_OK);
        auto [ax, ay] = xy(again);
        EXPECT_NEAR(ax, lx, 0.1) << k.lon;  // 0.1 local units = 1 mm
        EXPECT_NEAR(ay, ly, 0.1) << k.lat;
        ASSERT_EQ(u->LocalToUTM(again, &utm), S_OK);
        ASSERT_EQ(u->UTMToLocal(utm, &local2), S_OK);
        auto [bx, by] = xy(local2);
        // Local to UTM and back is just scaling and shifting, so a much smaller error is allowed
        // than for the projection.
        EXPECT_NEAR(bx, ax, 1e-6);
        EXPECT_NEAR(by, ay, 1e-6);
    }
}

TEST(CoordinateTransformation, LongitudeWrapsAndLatitudeIsChecked) {
    auto g = make(utm_text(33, false));
    IMapPointPtr a, b;
    // 375 and -345 degrees are both a full turn away from 15. The results are compared exactly, so
    // the longitude has to be reduced before the projection is computed.
    ASSERT_EQ(g->GeoToLocal(pt(375, 45), &a), S_OK);
    ASSERT_EQ(g->GeoToLocal(pt(15, 45), &b), S_OK);
    EXPECT_EQ(xy(a), xy(b));
    ASSERT_EQ(g->GeoToLocal(pt(-345, 45), &a), S_OK);
    EXPECT_EQ(xy(a), xy(b));
    IMapPointPtr c(reinterpret_cast<IMapPoint*>(1), false);
    // The output starts as a non-null dummy, so the check for null below shows that a failed call
    // clears it and does not merely leave it alone.
    IMapPoint* out = reinterpret_cast<IMapPoint*>(1);
    EXPECT_EQ(g->GeoToLocal(pt(15, 91), &out), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    // Gives up the dummy address before c is destroyed; otherwise the destructor would call
    // Release through it.
    c.Detach();
    EXPECT_EQ(g->GeoToLocal(pt(15, NAN), &out), E_INVALIDARG);
    EXPECT_EQ(g->GeoToLocal(pt(INFINITY, 10), &out), E_INVALIDARG);
    // The pole itself is accepted, so the limits of latitude are inclusive. The result is a raw
    // pointer here and has to be released by hand.
    EXPECT_EQ(g->GeoToLocal(pt(15, -90), &out), S_OK);
    out->Release();
}

// A client's point whose reads fail.
struct broken_point final : com_object<broken_point, IMapPoint> {
    HRESULT get_X(double*) override { return E_FAIL; }
    HRESULT put_X(double) override { return E_NOTIMPL; }
    HRESULT get_Y(double*) override { return E_UNEXPECTED; }
    HRESULT put_Y(double) override { return E_NOTIMPL; }
    HRESULT Set(double, double) override { return E_NOTIMPL; }
};

TEST(CoordinateTransformation, ArgumentAndFailureCodes) {
    IMapCoordinateTransformationUTMPtr u(make(utm_text(43, false)));
    IMapCoordinateTransformationGeoPtr g(u);
    IMapPointPtr p = pt(500000, 4000000);
    IMapPoint* out = nullptr;
    // The point is valid in these calls, so E_POINTER can come only from the missing output. A
    // missing input point is E_INVALIDARG instead.
    EXPECT_EQ(g->LocalToGeo(p, nullptr), E_POINTER);
    EXPECT_EQ(g->GeoToLocal(p, nullptr), E_POINTER);
    EXPECT_EQ(u->LocalToUTM(p, nullptr), E_POINTER);
    EXPECT_EQ(u->UTMToLocal(p, nullptr), E_POINTER);
    EXPECT_EQ(g->get_Spheroid(nullptr), E_POINTER);
    EXPECT_EQ(u->get_Zone(nullptr), E_POINTER);
    EXPECT_EQ(u->get_MapCoordinateTransformationGeo(nullptr), E_POINTER);
    EXPECT_EQ(g->LocalToGeo(nullptr, &out), E_INVALIDARG);
    EXPECT_EQ(u->UTMToLocal(nullptr, &out), E_INVALIDARG);
    IMapPointPtr broken(broken_point::create(), false);
    EXPECT_EQ(g->LocalToGeo(broken, &out), E_FAIL);
    EXPECT_EQ(g->GeoToLocal(broken, &out), E_FAIL);
    EXPECT_EQ(u->LocalToUTM(broken, &out), E_FAIL);
    EXPECT_EQ(out, nullptr);
    // A position far outside the zone leaves the geographic range.
    EXPECT_EQ(g->LocalToGeo(pt(5e9, 4e9), &out), E_FAIL);
    EXPECT_EQ(out, nullptr);
}

TEST(CoordinateTransformation, HoldsAModuleLockWhileAlive) {
    int32_t before = com_module_lock_count();
    {
        // The object adds one lock to the count and gives it back when g leaves the scope, so a
        // module is not taken for idle while a transformation is in use.
        auto g = make(utm_text(43, false));
        EXPECT_EQ(com_module_lock_count(), before + 1);
    }
    EXPECT_EQ(com_module_lock_count(), before);
}

TEST(CoordinateTransformation, MadeFromTheCityFileOption) {
    citywriter::city_file_writer w;
    citywriter::option_keys opt;
    // The four numbers are the factors for x and y and then the offsets for x and y, the order in
    // which they are read back below.
    opt.msref = citywriter::option_keys::spatial_reference{utm_text(43, false), {100, 100, -5, 7}};
    w.blocks.add("opt", opt.finish());
    norv_test::temp_file f(w.finish());
    // The file object is declared after the temporary file and is therefore destroyed before it,
    // so the file is closed before its owner goes.
    NorvData::base_file file(f.wpath());
    NorvUtil::ProjectionRecord r = NorvUtil::projection_record(file.options());
    EXPECT_EQ(r.kx, 100);
    EXPECT_EQ(r.ky, 100);
    EXPECT_EQ(r.ox, -5);
    EXPECT_EQ(r.oy, 7);
    IMapCoordinateTransformationUTMPtr u(
        IMapCoordinateTransformationGeoPtr(NorvUtil::ParseProjectionText(r), false));
    ASSERT_TRUE(u);
    IMapPointPtr utm;
    // The inverse takes the offset off first and then divides: (195 + 5) / 100 = 2 and (107 - 7) /
    // 100 = 1. Both are exact, so they are compared without a tolerance.
    ASSERT_EQ(u->LocalToUTM(pt(195, 107), &utm), S_OK);
    EXPECT_EQ(xy(utm), std::make_pair(2.0, 1.0));
}

}  // namespace
