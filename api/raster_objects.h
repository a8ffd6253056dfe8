// The program's own raster objects: an `IRaster` over a decoded picture and
// an `IRasterBag` of rasters, the private interface through which the
// program reads the picture behind one of its rasters, and the helpers that
// pick and resize the picture of a command's icon (a raster or a bag of the
// sizes of one icon).
#pragma once

#include <memory>

#include "api/rasters.h"
#include "platform/image/picture.h"

namespace NorvUtil {
namespace Private {

// The picture behind a raster made by the program; foreign rasters do not
// answer it.
struct IRasterInternal : IUnknown {
    static constexpr IID iid = make_guid("{6A2F3E51-9C04-4B8D-A1E7-5D3C20B9F846}");
    using base = IUnknown;
    virtual std::shared_ptr<const imaging::picture> GetPicture() = 0;
};
_COM_SMARTPTR_TYPEDEF(IRasterInternal);

}  // namespace Private

// A raster of a picture (null gives an empty raster), one reference for the
// caller; throws _com_error(E_OUTOFMEMORY) when it cannot be made.
NorvCore::IRaster* MakePictureRaster(std::shared_ptr<const imaging::picture> picture);
// A new empty bag, one reference for the caller.
NorvCore::IRasterBag* MakeRasterBag();

// The picture behind one of the program's rasters; null for foreign objects.
std::shared_ptr<const imaging::picture> RasterOfIRaster(IUnknown* raster);
// The raster of an icon: the icon itself when it is a raster, else the
// raster of a bag whose size is nearest to width x height (the smallest sum
// of the differences of width and height; the first on a tie); null for
// other objects and empty bags.  One reference for the caller.
NorvCore::IRaster* SelectRasterOfSize(IUnknown* icon, int width, int height);
// The picture of SelectRasterOfSize, null when there is none.
std::shared_ptr<const imaging::picture> PictureOfIconNear(IUnknown* icon, int width, int height);
// The picture unchanged when it has that size, else a copy resampled to it
// (each target pixel the average of the source pixels it covers, alpha
// weighted); null for an empty picture or a size that is not positive.
std::shared_ptr<const imaging::picture> ResizePicture(
    std::shared_ptr<const imaging::picture> picture, int width, int height);

}  // namespace NorvUtil
