// UtmProjection: a UTM zone of a reference ellipsoid, parsed from the
// well-known text of a projected coordinate system, with the transverse
// Mercator series of USGS Professional Paper 1395 (Snyder, 1987) both ways.
//
// Accepted text: a PROJCS whose name names a UTM zone ("..._UTM_Zone_43N",
// "WGS 84 / UTM zone 43N": the text after the last '_' or space is the zone
// 1..60 followed by N or S), a SPHEROID["name", a, inverse flattening] and,
// when present, PROJECTION["Transverse_Mercator"].  Anything else raises
// unicore::exception("Invalid format!").
#pragma once

#include <string>
#include <string_view>

namespace NorvUtil {

struct UtmProjection {
    std::string spheroid;       // the ellipsoid name as written
    double a = 0;               // semi-major axis, metres
    double b = 0;               // semi-minor axis, (1 - f) a
    double f = 0;               // flattening
    double e2 = 0;              // first eccentricity squared, 2f - f^2
    double ep2 = 0;             // second eccentricity squared, e2 / (1 - e2)
    int zone = 0;               // 1..60
    double lambda0 = 0;         // central meridian, radians
    double false_northing = 0;  // 10000000 south, 0 north
    int south = 0;

    static constexpr double k0 = 0.9996;
    static constexpr double false_easting = 500000.0;

    static UtmProjection parse(std::string_view text);

    // Longitude and latitude in radians to easting and northing in metres.
    void forward(double lambda, double phi, double& easting, double& northing) const;
    // Easting and northing to longitude and latitude in radians.
    void inverse(double easting, double northing, double& lambda, double& phi) const;

    // "43N"
    std::string zone_text() const;

private:
    double meridian_arc(double phi) const;
};

}  // namespace NorvUtil
