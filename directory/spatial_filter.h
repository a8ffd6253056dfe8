// The two adapters between the area of a search (the criterion
// norv_spatial, an ISpatialFilter of the object model) and the data layer's
// area filter (NorvData::i_filter_spatial): the program's own filters made
// public, and any public filter (a plug-in's, or the program's own) asked
// point by point by the organisation query.
//
// The data layer's slots check_point and get_bounds are its contains and
// bounds.
#pragma once

#include <cstdint>
#include <memory>

#include "api/directory.h"
#include "storage/spatial_filter.h"

namespace NorvDirectory {

// A public filter as the data layer's filter.  Its bounds are read once, at
// construction; a point outside them (bounds inclusive) is refused without
// asking the filter, a point inside goes to its Check.  Failures answer
// false; no exception leaves it.
class SpatialFilterWrapper : public NorvData::i_filter_spatial {
public:
    explicit SpatialFilterWrapper(NorvCore::ISpatialFilter* filter);
    bool contains(int32_t x, int32_t y) const override;
    void bounds(int32_t& min_x, int32_t& max_x, int32_t& min_y, int32_t& max_y) const override;

private:
    NorvCore::ISpatialFilterPtr filter_;
    int32_t min_x_ = 0, max_x_ = -1, min_y_ = 0, max_y_ = -1;
};

// The public object over an internal filter (taken over: `filter` is empty
// afterwards; may be null, the object then answers false to every point and
// E_FAIL for its bounds).
NorvCore::ISpatialFilterPtr CreateSpatialFilterObject(
    std::unique_ptr<NorvData::i_filter_spatial>& filter);

// A coordinate of the object model in integer map units: the fraction cut
// toward zero, the value held to the 32-bit range (NaN gives 0).
int32_t MapUnitsOf(double value);

}  // namespace NorvDirectory
