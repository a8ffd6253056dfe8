// Writes the well-known text of a UTM projected system for the option
// "msref" (reader: map/coords/utm_projection.cpp), in the form
//   PROJCS["WGS_1984_UTM_Zone_43N",GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",
//   SPHEROID["WGS_1984",6378137.0,298.257223563]],...],PROJECTION["Transverse_Mercator"],
//   PARAMETER["False_Easting",500000.0],...]
#pragma once

#include <string>

namespace citywriter {

struct utm_system {
    int zone = 43;
    bool south = false;
    std::string spheroid = "WGS_1984";
    double a = 6378137.0;
    double inverse_flattening = 298.257223563;
};

std::string utm_projection_text(const utm_system& s);

}  // namespace citywriter
