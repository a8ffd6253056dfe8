/*
 * Builds the whole projection text in one pass: zone, hemisphere and ellipsoid come from the
 * caller, everything else is fixed.
 */
#include "tools/citywriter/utm_projection_writer.h"

#include <cstdio>

namespace citywriter {

std::string utm_projection_text(const utm_system& s) {
    char zone[16];
    std::snprintf(zone, sizeof zone, "%d%c", s.zone, s.south ? 'S' : 'N');
    char numbers[64];
    // Seventeen significant digits let a reader get back exactly the same doubles.
    std::snprintf(numbers, sizeof numbers, "%.17g,%.17g", s.a, s.inverse_flattening);
    // Zones are 6 degrees wide, counted from 180 W: zone 43 gives 6 * 43 - 183 = 75.
    const int central = 6 * s.zone - 183;
    std::string t = "PROJCS[\"WGS_1984_UTM_Zone_" + std::string(zone) + "\",";
    t += "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"" + s.spheroid + "\"," + numbers +
         "]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]],";
    t += "PROJECTION[\"Transverse_Mercator\"],";
    t += "PARAMETER[\"False_Easting\",500000.0],";
    // Southern zones add 10,000 km so that northings below the equator stay positive.
    t += "PARAMETER[\"False_Northing\"," + std::string(s.south ? "10000000.0" : "0.0") + "],";
    t += "PARAMETER[\"Central_Meridian\"," + std::to_string(central) + ".0],";
    t += "PARAMETER[\"Scale_Factor\",0.9996],PARAMETER[\"Latitude_Of_Origin\",0.0],";
    t += "UNIT[\"Meter\",1.0]]";
    return t;
}

}  // namespace citywriter
