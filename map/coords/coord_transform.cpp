/*
 * Converts points between local map coordinates, UTM and longitude/latitude, with UTM as the step
 * in the middle. ParseProjectionText checks a ProjectionRecord, parses its text into a
 * UtmProjection and puts copies of both into one object; the record serves the linear map between
 * local and UTM, the projection the step between UTM and degrees. The point conversions run inside
 * guarded, which turns exceptions into result codes before they reach a COM caller. The object's
 * numbers are constant after construction, so conversions may come in any order.
 */
#include "map/coords/coord_transform.h"

#include <cmath>
#include <exception>

#include "map/coords/utm_projection.h"
#include "platform/com/com_object.h"
#include "platform/com/module_lock.h"
#include "storage/base_file.h"
#include "util/ansi.h"

namespace NorvUtil {
namespace {

using NorvCore::IMapCoordinateTransformationGeo;
using NorvCore::IMapCoordinateTransformationUTM;
using NorvCore::IMapPoint;

constexpr double degrees_per_radian = 180.0 / M_PI;

struct point_xy {
    double x, y;
};

// Reads a point's X and Y; a failed read is a COM error.
point_xy read_point(IMapPoint* p) {
    point_xy r{};
    check_hresult(p->get_X(&r.x));
    check_hresult(p->get_Y(&r.y));
    return r;
}

HRESULT make_point(double x, double y, IMapPoint** out) {
    *out = MapPointFromXY(x, y);
    return S_OK;
}

// Runs the body of a method: E_POINTER for a null out-pointer (which is
// first cleared), E_INVALIDARG for a null input, E_FAIL for any exception.
template <class Out, class Fn>
HRESULT guarded(IUnknown* input, Out** out, Fn&& body) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The output is already null here, so a caller that ignores the result code finds no stale
    // pointer.
    if (!input) return E_INVALIDARG;
    try {
        return body();
    } catch (...) {
        // A body that throws after storing a point would otherwise leak that reference.
        if (*out) (*out)->Release();
        *out = nullptr;
        return E_FAIL;
    }
}

HRESULT text_out(const std::string& ansi, BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    try {
        *out = bstr_from(unicore::ansi_to_wide(ansi));
        return *out ? S_OK : E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

class NorvCoordinateTransformation final
    : public com_object<NorvCoordinateTransformation, IMapCoordinateTransformationGeo,
                        IMapCoordinateTransformationUTM> {
public:
    NorvCoordinateTransformation(const UtmProjection& projection, const ProjectionRecord& record)
        : projection_(projection), record_(record) {}

    HRESULT LocalToUTM(IMapPoint* local, IMapPoint** utm) override {
        return guarded(local, utm, [&] {
            point_xy p = read_point(local);
            point_xy u = local_to_utm(p);
            return make_point(u.x, u.y, utm);
        });
    }

    HRESULT UTMToLocal(IMapPoint* utm, IMapPoint** local) override {
        return guarded(utm, local, [&] {
            point_xy u = read_point(utm);
            // For example, kx = 100 and ox = -40000000 take easting 500000 to local x 10000000;
            // local_to_utm undoes this by removing the offset before it divides.
            return make_point(double(record_.kx) * u.x + record_.ox,
                              double(record_.ky) * u.y + record_.oy, local);
        });
    }

    HRESULT LocalToGeo(IMapPoint* local, IMapPoint** geo) override {
        return guarded(local, geo, [&] {
            point_xy u = local_to_utm(read_point(local));
            double lambda, phi;
            projection_.inverse(u.x, u.y, lambda, phi);
            double lon = lambda * degrees_per_radian, lat = phi * degrees_per_radian;
            // Written as a negated range test so that NaN, for which these comparisons are false,
            // also fails.
            if (!(lon >= -180 && lon <= 180 && lat >= -90 && lat <= 90)) return E_FAIL;
            return make_point(lon, lat, geo);
        });
    }

    HRESULT GeoToLocal(IMapPoint* geo, IMapPoint** local) override {
        return guarded(geo, local, [&] {
            point_xy g = read_point(geo);
            double lat = g.y;
            // NaN and infinities are no position (they would come back as NaN).
            if (!(lat >= -90 && lat <= 90) || !std::isfinite(g.x)) return E_INVALIDARG;
            // fmod keeps the sign and leaves less than one turn, so a single correction is enough:
            // 190 becomes -170 and -190 becomes 170, while 180 and -180 stay.
            double lon = std::fmod(g.x, 360.0);
            if (lon < -180) lon += 360;
            if (lon > 180) lon -= 360;
            double e, n;
            projection_.forward(lon / degrees_per_radian, lat / degrees_per_radian, e, n);
            // The false argument takes over the reference without adding one; the temporary point
            // is released when the scope ends.
            _com_ptr_t<IMapPoint> utm(MapPointFromXY(e, n), false);
            return UTMToLocal(utm, local);
        });
    }

    HRESULT get_Spheroid(BSTR* name) override { return text_out(projection_.spheroid, name); }

    HRESULT get_Zone(BSTR* zone) override { return text_out(projection_.zone_text(), zone); }

    HRESULT get_MapCoordinateTransformationGeo(IMapCoordinateTransformationGeo** geo) override {
        if (!geo) return E_POINTER;
        *geo = this;
        // The same object is handed out again, so the caller's pointer needs its own reference.
        AddRef();
        return S_OK;
    }

private:
    point_xy local_to_utm(point_xy p) const {
        return {(p.x - record_.ox) / record_.kx, (p.y - record_.oy) / record_.ky};
    }

    module_lock lock_;  // the server stays while the object exists
    const UtmProjection projection_;
    const ProjectionRecord record_;
};

}  // namespace

ProjectionRecord projection_record(const NorvData::base_options& options) {
    ProjectionRecord r;
    r.text = options.msref_text;
    r.kx = options.msref[0];
    r.ky = options.msref[1];
    r.ox = options.msref[2];
    r.oy = options.msref[3];
    return r;
}

IMapCoordinateTransformationGeo* ParseProjectionText(const ProjectionRecord& record) {
    // local_to_utm divides by both factors without a test of its own, so a zero has to be stopped
    // here.
    if (record.kx == 0 || record.ky == 0 || record.text.empty()) return nullptr;
    try {
        UtmProjection projection = UtmProjection::parse(record.text);
        return NorvCoordinateTransformation::create<IMapCoordinateTransformationGeo>(projection,
                                                                                     record);
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace NorvUtil
