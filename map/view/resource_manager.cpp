/*
 * Serves images and cursors from two maps keyed by id, filling an entry through vlres on the first
 * request. The mutex is held across the whole load, so threads asking for the same id at once
 * share one object.
 */
#include "map/view/resource_manager.h"

#include <cstring>

#include "map/view/resource_module.h"
#include "platform/win32/input.h"

namespace {

// A cursor handle destroyed with its last holder.
class VLCursor : public IVLCursor {
public:
    explicit VLCursor(HCURSOR handle) : handle_(handle) {}
    // Runs when the last shared_ptr goes, which may be after Clear or SetModule has dropped the
    // map's reference.
    ~VLCursor() override { DestroyCursor(handle_); }
    VLCursor(const VLCursor&) = delete;
    VLCursor& operator=(const VLCursor&) = delete;
    HCURSOR GetHandle() const override { return handle_; }

private:
    HCURSOR handle_;
};

constexpr uint8_t kPngSignature[4] = {0x89, 'P', 'N', 'G'};

}  // namespace

HINSTANCE VLResourceManager::GetModule() const {
    std::lock_guard lock(mutex_);
    return module_;
}

void VLResourceManager::SetModule(HINSTANCE module) {
    std::lock_guard lock(mutex_);
    if (module == module_) return;
    // What was loaded came from the other module.
    images_.clear();
    cursors_.clear();
    module_ = module;
}

void VLResourceManager::Clear() {
    std::lock_guard lock(mutex_);
    images_.clear();
    cursors_.clear();
}

// A bitmap resource wins over a PNG with the same id: the PNG is looked up only when load_bitmap
// gives null.
std::shared_ptr<IVLRaster> VLResourceManager::GetImage(UINT id) {
    std::lock_guard lock(mutex_);
    auto it = images_.find(id);
    if (it != images_.end()) return it->second;
    std::shared_ptr<IVLRaster> image;
    if (HBITMAP bitmap = vlres::load_bitmap(module_, id)) {
        try {
            image = std::make_shared<VLRaster>(bitmap);
        } catch (...) {
            DeleteObject(bitmap);
            throw;
        }
        // The handle stays owned here: it is deleted after the raster is built, or in the catch on
        // a throw.
        DeleteObject(bitmap);
    } else if (const vlres::resource* png =
                   vlres::find_resource(module_, id, vlres::resource_kind::png)) {
        // Data shorter than four bytes or with another signature leaves image empty, and that
        // result is cached below.
        if (png->size >= sizeof kPngSignature &&
            std::memcmp(png->data, kPngSignature, sizeof kPngSignature) == 0)
            image = std::make_shared<VLRaster>(png->data, static_cast<long>(png->size));
    }
    images_[id] = image;
    return image;
}

std::shared_ptr<IVLCursor> VLResourceManager::GetCursor(UINT id) {
    std::lock_guard lock(mutex_);
    auto it = cursors_.find(id);
    if (it != cursors_.end()) return it->second;
    std::shared_ptr<IVLCursor> cursor;
    if (HCURSOR handle = vlres::load_cursor(module_, id))
        cursor = std::make_shared<VLCursor>(handle);
    cursors_[id] = cursor;
    return cursor;
}
