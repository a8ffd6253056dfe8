// The resource manager embedded in every map view: tool cursors and images
// of the view's resource module by numeric id, each loaded once and kept for
// the life of the view.  Missing resources are remembered as empty pointers
// so that they are not looked for again.  One mutex guards both caches.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "map/style/raster.h"
#include "platform/win32/window_types.h"

class IVLCursor {
public:
    virtual ~IVLCursor() = default;
    virtual HCURSOR GetHandle() const = 0;
};

class IVLResourceManager {
public:
    virtual HINSTANCE GetModule() const = 0;
    // Empty when the module has no such bitmap or "PNG" resource.
    virtual std::shared_ptr<IVLRaster> GetImage(UINT id) = 0;
    // Empty when the module has no such cursor.
    virtual std::shared_ptr<IVLCursor> GetCursor(UINT id) = 0;

protected:
    ~IVLResourceManager() = default;
};

class VLResourceManager : public IVLResourceManager {
public:
    HINSTANCE GetModule() const override;
    // A resource that exists but does not decode throws (unicore::exception)
    // and is not remembered.
    std::shared_ptr<IVLRaster> GetImage(UINT id) override;
    std::shared_ptr<IVLCursor> GetCursor(UINT id) override;

    // A new module drops what was loaded from the old one.
    void SetModule(HINSTANCE module);
    // Releases both caches (callers keep the objects they hold).
    void Clear();

private:
    mutable std::mutex mutex_;
    HINSTANCE module_ = nullptr;
    std::map<UINT, std::shared_ptr<IVLRaster>> images_;
    std::map<UINT, std::shared_ptr<IVLCursor>> cursors_;
};
