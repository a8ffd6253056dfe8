/*
 * Wraps engine maps of named images as COM raster sets, and COM sets as engine maps. A set made
 * here gives out its own map through IRasterSetInternal, so converting it back costs no extra
 * layer; a set without that interface gets an adapter that forwards each lookup to it. Images
 * cross in both directions by sharing the picture, not by copying pixels. Exceptions in lookups
 * and edits end as E_FAIL or a null image and do not reach the client.
 */
#include "mapview/objects/raster_sets.h"

#include "api/raster_objects.h"
#include "platform/com/com_object.h"

namespace NorvUtil {
namespace {

using namespace NorvCore;

// The read-only set: names looked up in the engine map (exact text).
template <class Derived, class... More>
class RasterSetBase : public com_object<Derived, IRasterSet, Private::IRasterSetInternal, More...> {
public:
    explicit RasterSetBase(std::shared_ptr<IImageMap> map) : map_(std::move(map)) {}

    HRESULT get_Raster(BSTR tag, IRaster** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!tag) return E_INVALIDARG;
        // A set can be built over a null map pointer; that is a failure, unlike a name that is
        // merely absent.
        if (!map_) return E_FAIL;
        try {
            std::shared_ptr<VLImage> image = map_->Find(std::u16string(tag));
            if (image) *out = MakePictureRaster(image);  // shares the image
            return S_OK;  // null for a name not in the set
        } catch (...) {
            return E_FAIL;
        }
    }
    std::shared_ptr<IImageMap> GetImageMap() override { return map_; }

protected:
    std::shared_ptr<IImageMap> map_;
};

class RasterSetRO final : public RasterSetBase<RasterSetRO> {
public:
    using RasterSetBase::RasterSetBase;
};

// Holds one map through two pointers: map_ in the base serves lookups, edit_ has the type that can
// add and remove. Edits therefore show at once in later lookups and in a map already given out by
// GetImageMap.
class EditableRasterSet final : public RasterSetBase<EditableRasterSet, IRasterSetEdit> {
public:
    // The base copies the pointer first and edit_ then takes the original; bases are initialised
    // before members, so the move cannot empty what the base receives.
    explicit EditableRasterSet(std::shared_ptr<ImageMap> map)
        : RasterSetBase(map), edit_(std::move(map)) {}

    // Only the edit interface is refused once locked; other queries still go to the base, so the
    // set stays readable.
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (iid == IRasterSetEdit::iid && locked_) {
            if (out) *out = nullptr;
            return E_NOINTERFACE;
        }
        return RasterSetBase::QueryInterface(iid, out);
    }
    HRESULT LockEditItf() override {
        locked_ = true;
        return S_OK;
    }
    HRESULT Add(BSTR tag, IRaster* raster) override {
        if (!tag || !raster) return E_INVALIDARG;
        auto picture = RasterOfIRaster(raster);  // the program's own rasters only
        if (!picture) return E_INVALIDARG;
        if (!edit_) return E_FAIL;
        try {
            // Pictures never change once made: the map may share this one.
            edit_->Add(std::u16string(tag), std::const_pointer_cast<VLImage>(picture));
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT Remove(BSTR tag) override {
        if (!tag) return E_INVALIDARG;
        if (!edit_) return E_FAIL;
        try {
            edit_->Remove(std::u16string(tag));
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }

private:
    std::shared_ptr<ImageMap> edit_;
    bool locked_ = false;
};

// The engine map over a client's set: each name asked of the set; only the
// program's own rasters give an image.
class ImageMapFromRasterSet final : public IImageMap {
public:
    explicit ImageMapFromRasterSet(IRasterSet* set) : set_(set) {}
    // A failed call, an absent name, a raster of another program and an exception all give null,
    // so the engine cannot tell them apart.
    std::shared_ptr<VLImage> Find(const std::u16string& name) const override {
        try {
            BSTR tag = SysAllocString(name.c_str());
            IRasterPtr raster;
            HRESULT hr = set_->get_Raster(tag, &raster);
            SysFreeString(tag);
            if (FAILED(hr) || !raster) return nullptr;
            return std::const_pointer_cast<VLImage>(RasterOfIRaster(raster));
        } catch (...) {
            return nullptr;
        }
    }

private:
    // Counts as a reference, so the client's set lives at least as long as this map.
    IRasterSetPtr set_;
};

}  // namespace

IRasterSetEdit* MakeRasterSet() {
    return EditableRasterSet::create<IRasterSetEdit>(std::make_shared<ImageMap>());
}

IRasterSet* MakeRasterSetRO(std::shared_ptr<IImageMap> map) {
    return RasterSetRO::create(std::move(map));
}

std::shared_ptr<IImageMap> ImageMapOfRasterSet(IRasterSet* set) {
    if (!set) return nullptr;
    Private::IRasterSetInternal* own = nullptr;
    // The query adds a reference, which is released once the map is taken; the shared pointer then
    // keeps the map alive without the set. The result is null when the set itself has no map.
    if (SUCCEEDED(set->QueryInterface(Private::IRasterSetInternal::iid, reinterpret_cast<void**>(&own))) &&
        own) {
        std::shared_ptr<IImageMap> map = own->GetImageMap();
        own->Release();
        return map;
    }
    return std::make_shared<ImageMapFromRasterSet>(set);
}

}  // namespace NorvUtil
