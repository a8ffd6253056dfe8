// Services of a city window that the per-city context makes and releases,
// in their first form: each keeps the name, the lifetime and the calls that
// the context and its start-up and shut-down make of it; the map panels,
// the printing and the object model fill them in as they are built.  The
// usage statistics (base_stat_collector.h) and the busy indicator
// (busy_indicator.h) are their own.
#pragma once

#include <cstdint>
#include <memory>

#include "api/base_view.h"
#include "ui/commands/action_container.h"

namespace NorvShell {

class BaseViewThreadContext;

// The overview mini-map; its window is created by its user.
class MapOverview {
public:
    explicit MapOverview(BaseViewThreadContext& context) : context_(context) {}

private:
    [[maybe_unused]] BaseViewThreadContext& context_;
};

// The window of the map's information layers; created by its user.
class MapInfoLayersWindow {
public:
    explicit MapInfoLayersWindow(BaseViewThreadContext& context) : context_(context) {}

private:
    [[maybe_unused]] BaseViewThreadContext& context_;
};

// The tree of the map's information layers and legend items.
class MapInfoLayerDataTree {
public:
    explicit MapInfoLayerDataTree(BaseViewThreadContext& context) : context_(context) {}
    // Drops every item (the window is closing).
    void Clear() { cleared_ = true; }
    bool Cleared() const { return cleared_; }

private:
    [[maybe_unused]] BaseViewThreadContext& context_;
    bool cleared_ = false;
};

// The centroid caches of the map's layers.
class CentroidCaches {
public:
    explicit CentroidCaches(BaseViewThreadContext& context) : context_(context) {}

private:
    [[maybe_unused]] BaseViewThreadContext& context_;
};

// The printing of the window.
class PrintService {
public:
    explicit PrintService(BaseViewThreadContext& context) : context_(context) {}

private:
    [[maybe_unused]] BaseViewThreadContext& context_;
};

// The holder of the window's public database object.
class DatabaseHolder {
public:
    explicit DatabaseHolder(BaseViewThreadContext& context) : context_(context) {}
    // The public database object with a new reference, made on first use;
    // null while the object model has none.
    NorvCore::IDatabase* GetDatabase() { return nullptr; }

private:
    [[maybe_unused]] BaseViewThreadContext& context_;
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
