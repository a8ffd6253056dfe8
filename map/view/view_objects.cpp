#include "map/view/view_objects.h"

#include <mutex>


namespace {

// Until the program installs its tools and callouts the engine makes none:
// a view then has no tools and opens no identify callout.
class NoViewObjects : public IVLViewObjectFactory {
public:
    IVLTool* CreateStandardTool(IVLMapView*, int, int, int) override { return nullptr; }
    IVLCallout* CreateCallout() override { return nullptr; }
};

std::mutex factory_mutex;
std::shared_ptr<IVLViewObjectFactory>& installed() {
    static std::shared_ptr<IVLViewObjectFactory> f = std::make_shared<NoViewObjects>();
    return f;
}

}  // namespace

IVLViewObjectFactory& ViewObjectFactory() {
    std::lock_guard lock(factory_mutex);
    return *installed();
}

std::shared_ptr<IVLViewObjectFactory> SetViewObjectFactory(
    std::shared_ptr<IVLViewObjectFactory> factory) {
    std::lock_guard lock(factory_mutex);
    std::shared_ptr<IVLViewObjectFactory> previous = installed();
    installed() = factory ? std::move(factory) : std::make_shared<NoViewObjects>();
    return previous;
}
