// Services of a city window that the per-city context makes and releases,
// in their first form: each keeps the name, the lifetime and the calls that
// the context and its start-up and shut-down make of it; the map panels,
// the printing and the object model fill them in as they are built.  The
// usage statistics (base_stat_collector.h) and the busy indicator
// (busy_indicator.h) are their own.
#pragma once

#include <cstdint>
#include <memory>

#include "data/objects/data_objects.h"
#include "api/base_view.h"
#include "ui/commands/action_container.h"

class IVLMapProject;

namespace NorvMap {
class CentroidCache;
class CentroidCacheRegistry;
}  // namespace NorvMap

namespace NorvShell {

class BaseViewThreadContext;

// The overview mini-map; its window is created by its user.
class MapOverview {
public:
    explicit MapOverview(BaseViewThreadContext& context) : context_(context) {}

private:
    [[maybe_unused]] BaseViewThreadContext& context_;
};

// The centroid caches of the window's map layers: one registry over the
// map project of the frame's map window, made on the first question and
// made again when the window has another project.
class CentroidCaches {
public:
    explicit CentroidCaches(BaseViewThreadContext& context);
    ~CentroidCaches();
    CentroidCaches(const CentroidCaches&) = delete;
    CentroidCaches& operator=(const CentroidCaches&) = delete;
    // The cache of one layer of the window's map; null without a map
    // window and for a layer its map does not have.
    NorvMap::CentroidCache* GetLayerCache(int32_t layer_id);
    // Drops every cache (they are made again on the next question).
    void Clear();

private:
    BaseViewThreadContext& context_;
    IVLMapProject* project_ = nullptr;
    std::unique_ptr<NorvMap::CentroidCacheRegistry> registry_;
};

// The printing of the window.
class PrintService {
public:
    explicit PrintService(BaseViewThreadContext& context) : context_(context) {}

private:
    [[maybe_unused]] BaseViewThreadContext& context_;
};

// The holder of the window's database object (the city's data in the
// object model).  It goes with the window's services; the public object
// that clients keep answers E_FAIL from then on.
class DatabaseHolder {
public:
    explicit DatabaseHolder(BaseViewThreadContext& context) : context_(context) {}
    ~DatabaseHolder();
    // The public database object with a new reference, made on first use.
    NorvCore::IDatabase* GetDatabase();
    // The database itself (its features of map objects), made on first use.
    NorvObjects::NorvCOMDatabase& Objects();

private:
    BaseViewThreadContext& context_;
    std::unique_ptr<NorvObjects::NorvCOMDatabase> database_;
};

// The action container of a city window, hooked into the frame's message
// loop.
class NorvActionContainer : public NorvUtil::ActionContainer {
public:
    NorvActionContainer(BaseViewThreadContext& context, message_pump* loop)
        : ActionContainer(loop), context_(context) {}
    ~NorvActionContainer() override { UnregisterAll(); }

private:
    [[maybe_unused]] BaseViewThreadContext& context_;
};

}  // namespace NorvShell
