/*
 * Wraps decoded pictures as COM rasters, keeps rasters in ordered bags, and picks and scales the
 * picture for an icon. A lookup asks the icon for IRaster first and then for IRasterBag, and
 * compares the sizes in a bag through raster_size. The chosen raster yields its picture through
 * the private interface, and ResizePicture can then bring that picture to an exact size. Pictures
 * are const and held by shared_ptr, so rasters and callers share one without copying it.
 */
#include "api/raster_objects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "api/device_values.h"
#include "platform/com/com_object.h"

namespace NorvUtil {
namespace {

// A null picture_ is a valid state: the raster then reports 0 x 0 and 0 bits per pixel, and clones
// to another empty raster.
class PictureRaster final
    : public com_object<PictureRaster, NorvCore::IRaster, Private::IRasterInternal> {
public:
    explicit PictureRaster(std::shared_ptr<const imaging::picture> p) : picture_(std::move(p)) {}

    HRESULT get_Size(NorvCore::IDevSize** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        try {
            *out = DevSizeFromXY(picture_ ? picture_->width : 0, picture_ ? picture_->height : 0);
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT get_BitPerPixel(int32_t* out) override {
        if (!out) return E_POINTER;
        *out = picture_ ? picture_->bits_per_pixel : 0;
        return S_OK;
    }
    HRESULT Clone(NorvCore::IRaster** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Copies the picture itself rather than the pointer, so the clone holds a separate object;
        // GetPicture hands out the shared one.
        try {
            *out = MakePictureRaster(picture_ ? std::make_shared<const imaging::picture>(*picture_)
                                              : nullptr);
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }
    std::shared_ptr<const imaging::picture> GetPicture() override { return picture_; }

private:
    std::shared_ptr<const imaging::picture> picture_;
};

class RasterBag final : public com_object<RasterBag, NorvCore::IRasterBag> {
public:
    HRESULT get_Count(int32_t* out) override {
        if (!out) return E_POINTER;
        *out = static_cast<int32_t>(items_.size());
        return S_OK;
    }
    // The bag keeps its own reference, so the caller gets an extra one and must release it; an
    // index outside 0 to Count - 1 gives E_INVALIDARG and null.
    HRESULT get_Item(int32_t index, NorvCore::IRaster** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (index < 0 || index >= static_cast<int32_t>(items_.size())) return E_INVALIDARG;
        *out = items_[static_cast<size_t>(index)];
        (*out)->AddRef();
        return S_OK;
    }
    HRESULT Add(NorvCore::IRaster* raster) override {
        if (!raster) return E_INVALIDARG;
        try {
            items_.push_back(raster);
            return S_OK;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

private:
    // Each smart pointer holds a reference, so a raster lives at least as long as the bag; a
    // raster added twice counts twice.
    std::vector<NorvCore::IRasterPtr> items_;
};

// The size of a raster: its picture's when it is one of ours, else what its
// Size answers; false when neither is known.
bool raster_size(NorvCore::IRaster* raster, int* w, int* h) {
    if (auto p = RasterOfIRaster(raster)) {
        *w = p->width, *h = p->height;
        return true;
    }
    // Reached for a foreign raster, and also for one of the program's own that has no picture,
    // which answers 0 x 0 and so still counts as a known size.
    NorvCore::IDevSize* size = nullptr;
    if (FAILED(raster->get_Size(&size)) || !size) return false;
    int32_t sw = 0, sh = 0;
    bool ok = SUCCEEDED(size->get_Width(&sw)) && SUCCEEDED(size->get_Height(&sh));
    size->Release();
    *w = sw, *h = sh;
    return ok;
}

}  // namespace

NorvCore::IRaster* MakePictureRaster(std::shared_ptr<const imaging::picture> picture) {
    try {
        return PictureRaster::create<NorvCore::IRaster>(std::move(picture));
    } catch (const std::bad_alloc&) {
        _com_issue_error(E_OUTOFMEMORY);
    }
}

NorvCore::IRasterBag* MakeRasterBag() {
    try {
        return RasterBag::create<NorvCore::IRasterBag>();
    } catch (const std::bad_alloc&) {
        _com_issue_error(E_OUTOFMEMORY);
    }
}

std::shared_ptr<const imaging::picture> RasterOfIRaster(IUnknown* raster) {
    if (!raster) return nullptr;
    Private::IRasterInternalPtr internal(raster);
    return internal ? internal->GetPicture() : nullptr;
}

NorvCore::IRaster* SelectRasterOfSize(IUnknown* icon, int width, int height) {
    if (!icon) return nullptr;
    NorvCore::IRasterPtr raster(icon);
    if (raster) return raster.Detach();
    NorvCore::IRasterBagPtr bag(icon);
    if (!bag) return nullptr;
    int32_t count = 0;
    if (FAILED(bag->get_Count(&count))) return nullptr;
    NorvCore::IRasterPtr best;
    long best_distance = 0;
    for (int32_t i = 0; i < count; ++i) {
        NorvCore::IRaster* item = nullptr;
        if (FAILED(bag->get_Item(i, &item)) || !item) continue;
        // Takes over the reference from get_Item without adding one, so it is released on each
        // path out of the loop body, the continue below included.
        NorvCore::IRasterPtr held(item, false);
        int w = 0, h = 0;
        if (!raster_size(item, &w, &h)) continue;
        // With 24 x 24 wanted, 16 x 16 and 32 x 32 both score 8 + 8 = 16 and the earlier one
        // stays, because only a strictly smaller distance replaces it.
        long distance = std::labs(long(w) - width) + std::labs(long(h) - height);
        if (!best || distance < best_distance) {
            best = held;
            best_distance = distance;
        }
    }
    return best.Detach();
}

std::shared_ptr<const imaging::picture> PictureOfIconNear(IUnknown* icon, int width, int height) {
    // The raster is released on return; the picture lives on through its own shared_ptr.
    NorvCore::IRasterPtr raster(SelectRasterOfSize(icon, width, height), false);
    return RasterOfIRaster(raster.GetInterfacePtr());
}

std::shared_ptr<const imaging::picture> ResizePicture(
    std::shared_ptr<const imaging::picture> picture, int width, int height) {
    if (!picture || picture->empty() || width <= 0 || height <= 0) return nullptr;
    const imaging::picture& src = *picture;
    if (src.pixels.size() < static_cast<size_t>(src.width) * src.height) return nullptr;
    if (src.width == width && src.height == height) return picture;
    if (!imaging::dimensions_ok(width, height, nullptr)) return nullptr;
    auto out = std::make_shared<imaging::picture>();
    out->width = width, out->height = height;
    out->bits_per_pixel = 32;
    out->pixels.resize(static_cast<size_t>(width) * height);
    // Source pixels per target pixel: 3 pixels scaled to 2 give 1.5, so target pixel 1 spans 1.5
    // to 3.0 and takes half of source pixel 1 and all of source pixel 2. Factors below 1 enlarge,
    // with the same sums over fractions of a pixel.
    const double fx = double(src.width) / width, fy = double(src.height) / height;
    bool alpha = false;
    for (int y = 0; y < height; ++y) {
        const double y0 = y * fy, y1 = (y + 1) * fy;
        for (int x = 0; x < width; ++x) {
            const double x0 = x * fx, x1 = (x + 1) * fx;
            // Area-weighted sum over the source pixels the target pixel
            // covers; colours weighted by their alpha so that transparent
            // pixels lend no colour to the edges.
            double a = 0, r = 0, g = 0, b = 0, area = 0;
            for (int sy = int(y0); sy < src.height && sy < y1; ++sy) {
                double wy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
                if (wy <= 0) continue;
                for (int sx = int(x0); sx < src.width && sx < x1; ++sx) {
                    double wx = std::min<double>(sx + 1, x1) - std::max<double>(sx, x0);
                    if (wx <= 0) continue;
                    double w = wx * wy;
                    uint32_t v = src.at(sx, sy);
                    double pa = (v >> 24) / 255.0;
                    a += w * pa;
                    r += w * pa * ((v >> 16) & 0xFF);
                    g += w * pa * ((v >> 8) & 0xFF);
                    b += w * pa * (v & 0xFF);
                    area += w;
                }
            }
            uint32_t value = 0;
            // Dividing the colour sums by a, not by area, undoes the alpha weighting. One opaque
            // pixel of red 255 and one fully transparent pixel, each of weight 1, give a = 1 and
            // area = 2: alpha is 127.5, rounded to 128, and red stays 255.
            if (area > 0 && a > 0) {
                auto channel = [](double v) {
                    return static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L));
                };
                uint32_t ca = channel(a / area * 255.0);
                value =
                    (ca << 24) | (channel(r / a) << 16) | (channel(g / a) << 8) | channel(b / a);
                if (ca != 255) alpha = true;
            } else {
                alpha = true;
            }
            out->pixels[static_cast<size_t>(y) * width + x] = value;
        }
    }
    out->has_alpha = alpha;
    return out;
}

}  // namespace NorvUtil
