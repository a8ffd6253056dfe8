// The object model's geometry values against the engine's integer geometry:
// creators from engine points and rectangles, converters of any
// implementation back to them, and the converters of the VARIANT arguments
// (point lists, part sizes) that symbols, selections and shapes take.
#pragma once

#include <vector>

#include "api/device_values.h"
#include "api/map_point.h"
#include "geometry/geo_point.h"
#include "geometry/geo_rect.h"
#include "platform/com/variant.h"

namespace NorvUtil {

// New objects with one reference for the caller (integers become doubles
// exactly; min and max are not reordered).
NorvCore::IMapPoint* MapPointFromGeoPoint(GeoPoint point);
NorvCore::IMapPoint* MapPointROFromGeoPoint(GeoPoint point);
NorvCore::IMapRect* MapRectFromGeoRect(const GeoRect& rect);
NorvCore::IMapRect* MapRectROFromGeoRect(const GeoRect& rect);

// Any implementation to engine geometry, each coordinate truncated toward
// zero; the rectangle normalised.  Null throws std::runtime_error "null
// pointer"; a client's failing getter _com_error with its result.
GeoPoint GeoPointFromMapPoint(NorvCore::IMapPoint* point);
GeoRect GeoRectFromMapRect(NorvCore::IMapRect* rect);

// Appends the points of a VARIANT: an IMapPoint as VT_UNKNOWN, or a
// SAFEARRAY of one dimension (or of two with 2 elements in the second) of
// VT_I4/VT_INT pairs, VT_R8 pairs (rounded to the nearest integer) or
// VT_UNKNOWN map points (one dimension).  S_FALSE for an empty, null or
// missing value or an empty array; E_INVALIDARG for anything else (by
// reference, VT_DISPATCH, odd counts, other element types); S_OK.
HRESULT FillPointContainer(std::vector<GeoPoint>& points, const VARIANT& value);
// Appends the integers of a one-dimensional VT_I2, VT_I4 or VT_INT array:
// S_OK; S_FALSE for an empty, null or missing value or an empty array;
// E_INVALIDARG for anything else.
HRESULT IntsFromVariant(const VARIANT& value, std::vector<int>& out);

// The part sizes of a point list of `point_count` points: the sizes given
// (E_INVALIDARG when one is negative or they add up to more than the
// points), or one part of all points when none are given (missing, null or
// empty).  Errors of the conversion are returned unchanged; S_OK.
HRESULT PartsFromVariant(const VARIANT& value, size_t point_count, std::vector<int>& parts);

// Each map point through IMapDevice::MapToDevice; a failing call throws
// _com_error.
void MapPointsToDevice(NorvCore::IMapDevice* device, const std::vector<GeoPoint>& in,
                       std::vector<POINT>& out);

}  // namespace NorvUtil
