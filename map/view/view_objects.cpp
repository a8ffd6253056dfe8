#include "map/view/view_objects.h"

#include <mutex>

#include "map/view/basic_callout.h"
#include "map/view/basic_tools.h"

namespace {

// The engine's own tools and callout, until the map window installs its own.
class BasicViewObjects : public IVLViewObjectFactory {
public:
    IVLTool* CreateStandardTool(IVLMapView* view, int id, int step_x, int step_y) override {
        return view_basic::CreateStandardTool(view, id, step_x, step_y);
    }
    IVLCallout* CreateCallout() override { return new view_basic::VLCallout(); }
};

std::mutex factory_mutex;
std::shared_ptr<IVLViewObjectFactory>& installed() {
    static std::shared_ptr<IVLViewObjectFactory> f = std::make_shared<BasicViewObjects>();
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
    installed() = factory ? std::move(factory) : std::make_shared<BasicViewObjects>();
    return previous;
}
