// The coordinate transformation of a city: local map coordinates to UTM
// easting and northing and to geographic longitude and latitude, and back,
// through the object model's points.  Made from the city file's projection
// record (the option "msref") by ParseProjectionText, once per city.
#pragma once

#include <cstdint>
#include <string>

#include "api/map_point.h"
#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

namespace NorvData {
struct base_options;
}

namespace NorvCore {

// "Transformation between map local and geographical coordinate systems"
struct IMapCoordinateTransformationGeo : IUnknown {
    static constexpr IID iid = make_guid("{E83B7E24-40C7-4845-AF23-52CB4D423C49}");
    using base = IUnknown;
    virtual HRESULT LocalToGeo(IMapPoint* local, IMapPoint** geo) = 0;
    virtual HRESULT GeoToLocal(IMapPoint* geo, IMapPoint** local) = 0;
    virtual HRESULT get_Spheroid(BSTR* name) = 0;
};
_COM_SMARTPTR_TYPEDEF(IMapCoordinateTransformationGeo);

// "Transformation between map local and UTM coordinate systems"
struct IMapCoordinateTransformationUTM : IUnknown {
    static constexpr IID iid = make_guid("{F004BAFA-50C8-46F4-A565-DD70DDD9A0FD}");
    using base = IUnknown;
    virtual HRESULT LocalToUTM(IMapPoint* local, IMapPoint** utm) = 0;
    virtual HRESULT UTMToLocal(IMapPoint* utm, IMapPoint** local) = 0;
    virtual HRESULT get_Zone(BSTR* zone) = 0;
    virtual HRESULT get_MapCoordinateTransformationGeo(IMapCoordinateTransformationGeo** geo) = 0;
};
_COM_SMARTPTR_TYPEDEF(IMapCoordinateTransformationUTM);

}  // namespace NorvCore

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
