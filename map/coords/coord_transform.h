// The coordinate transformation of a city: local map coordinates to UTM
// easting and northing and to geographic longitude and latitude, and back,
// through the object model's points.  Made from the city file's projection
// record (the option "msref") by ParseProjectionText, once per city.
#pragma once

#include <cstdint>
#include <string>

#include "api/map_point.h"
#include "api/sdk/norv_core.h"
#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

namespace NorvData {
struct base_options;
}

namespace NorvUtil {

// The projection record of a city file: local x = kx * easting + ox,
// local y = ky * northing + oy.
struct ProjectionRecord {
    std::string text;  // well-known text of the projected system, 8-bit
    int32_t kx = 0, ky = 0, ox = 0, oy = 0;
};

// The record stored in the option "msref" (text, then kx, ky, ox, oy).
ProjectionRecord projection_record(const NorvData::base_options& options);

// The transformation object, with one reference for the caller, or null when
// a factor is 0 or the text is no UTM projection.
NorvCore::IMapCoordinateTransformationGeo* ParseProjectionText(const ProjectionRecord& record);

}  // namespace NorvUtil
