// Named raster sets of the object model: an editable set over a new
// name-to-image map of the engine, a read-only set over an engine map, and
// the engine map of any set (the set's own, or one that asks a client's set
// for each name).
#pragma once

#include <memory>

#include "api/sdk/norv_core.h"
#include "map/style/raster.h"

namespace NorvUtil {
namespace Private {

struct IRasterSetInternal : IUnknown {
    static constexpr IID iid = make_guid("{018808AD-7783-4F01-9FAB-276F42B2A412}");
    using base = IUnknown;
    virtual std::shared_ptr<IImageMap> GetImageMap() = 0;
};

}  // namespace Private

// A new empty editable set, one reference for the caller.  After
// LockEditItf the set no longer answers IRasterSetEdit (pointers taken
// before keep working).
NorvCore::IRasterSetEdit* MakeRasterSet();
// A read-only set over an engine map, one reference for the caller.
NorvCore::IRasterSet* MakeRasterSetRO(std::shared_ptr<IImageMap> map);
// The engine map of any set; empty for null.
std::shared_ptr<IImageMap> ImageMapOfRasterSet(NorvCore::IRasterSet* set);

}  // namespace NorvUtil
