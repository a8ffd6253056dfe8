#include "mapview/resource_rasters.h"

#include <vector>

#include "map/view/resource_module.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "resources/builtin_resources.h"

namespace NorvMap {

namespace {

class PictureRaster : public com_object<PictureRaster, NorvCore::IRaster, IRasterPicture> {
public:
    explicit PictureRaster(std::shared_ptr<imaging::picture> p) : picture_(std::move(p)) {}
    HRESULT get_Size(NorvCore::IDevSize** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT get_BitPerPixel(int32_t* out) override {
        if (!out) return E_POINTER;
        *out = picture_ ? picture_->bits_per_pixel : 0;
        return S_OK;
    }
    HRESULT Clone(NorvCore::IRaster** out) override {
        if (!out) return E_POINTER;
        *out =
            MakePictureRaster(picture_ ? std::make_shared<imaging::picture>(*picture_) : nullptr);
        return S_OK;
    }
    std::shared_ptr<imaging::picture> GetPicture() override { return picture_; }
    bool query_extra(REFIID, void**) { return false; }

private:
    std::shared_ptr<imaging::picture> picture_;
};

class RasterBag : public com_object<RasterBag, NorvCore::IRasterBag> {
public:
    HRESULT get_Count(int32_t* out) override {
        if (!out) return E_POINTER;
        *out = static_cast<int32_t>(items_.size());
        return S_OK;
    }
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
        items_.push_back(raster);
        return S_OK;
    }
    bool query_extra(REFIID, void**) { return false; }

private:
    std::vector<NorvCore::IRasterPtr> items_;
};

std::shared_ptr<imaging::picture> picture_of_raster(NorvCore::IRaster* raster) {
    if (!raster) return nullptr;
    IRasterPicture* p = nullptr;
    if (FAILED(raster->QueryInterface(IRasterPicture::iid, reinterpret_cast<void**>(&p))) || !p)
        return nullptr;
    std::shared_ptr<imaging::picture> picture = p->GetPicture();
    p->Release();
    return picture;
}

}  // namespace

NorvCore::IRaster* MakePictureRaster(std::shared_ptr<imaging::picture> picture) {
    return PictureRaster::create<NorvCore::IRaster>(std::move(picture));
}

NorvCore::IRaster* PngResourceRasterFactory::MakeRaster(uint32_t id, const char16_t*) {
    HINSTANCE module = module_ ? module_ : vlres::program_module();
    auto picture = std::make_shared<imaging::picture>();
    if (const vlres::resource* r = vlres::find_resource(module, id, vlres::resource_kind::png)) {
        if (!imaging::decode(r->data, r->size, *picture)) return nullptr;
        return MakePictureRaster(std::move(picture));
    }
    // The program's own icons (those of the ribbon and the commands) are
    // the compiled-in resources of the program.
    if (module_ && module_ != vlres::program_module()) return nullptr;
    norv_resources::resource r = norv_resources::find("PNG", id);
    if (!r || !imaging::decode(r.data, r.size, *picture)) return nullptr;
    return MakePictureRaster(std::move(picture));
}

NorvCore::IRasterBag* PngResourceRasterFactory::MakeRasterBag(const uint32_t* ids, int count,
                                                              const char16_t* type) {
    NorvCore::IRasterBag* bag = RasterBag::create<NorvCore::IRasterBag>();
    for (int i = 0; ids && i < count; ++i) {
        if (NorvCore::IRaster* raster = MakeRaster(ids[i], type)) {
            bag->Add(raster);
            raster->Release();
        }
    }
    return bag;
}

std::vector<std::shared_ptr<imaging::picture>> PicturesOfIcon(IUnknown* icon) {
    std::vector<std::shared_ptr<imaging::picture>> out;
    if (!icon) return out;
    NorvCore::IRaster* raster = nullptr;
    if (SUCCEEDED(
            icon->QueryInterface(NorvCore::IRaster::iid, reinterpret_cast<void**>(&raster))) &&
        raster) {
        if (auto p = picture_of_raster(raster); p && !p->empty()) out.push_back(std::move(p));
        raster->Release();
        return out;
    }
    NorvCore::IRasterBag* bag = nullptr;
    if (FAILED(icon->QueryInterface(NorvCore::IRasterBag::iid, reinterpret_cast<void**>(&bag))) ||
        !bag)
        return out;
    int32_t n = 0;
    bag->get_Count(&n);
    for (int32_t i = 0; i < n; ++i) {
        NorvCore::IRaster* item = nullptr;
        if (FAILED(bag->get_Item(i, &item)) || !item) continue;
        if (auto p = picture_of_raster(item); p && !p->empty()) out.push_back(std::move(p));
        item->Release();
    }
    bag->Release();
    return out;
}

std::shared_ptr<imaging::picture> PictureOfIcon(IUnknown* icon, bool largest) {
    std::shared_ptr<imaging::picture> best;
    for (auto& p : PicturesOfIcon(icon)) {
        int64_t area = int64_t(p->width) * p->height;
        int64_t best_area = best ? int64_t(best->width) * best->height : 0;
        if (!best || (largest ? area > best_area : area < best_area)) best = p;
    }
    return best;
}

}  // namespace NorvMap
