// A plug-in's graphic inside the map engine's graphics list: drawn on the
// map object's device with the paint's DC, bounded, tagged, given the map
// window's messages when it is an active element.
#pragma once

#include <string>

#include "api/map_device.h"
#include "api/sdk/norv_core.h"
#include "map/view/graphic.h"

namespace NorvMap {
namespace Private {

// The map object's side of its graphic adapters: an adapter going (the
// engine destroys it once removed) tells the map object.
struct IGraphicOwner : IUnknown {
    static constexpr IID iid = make_guid("{461D28CA-40D1-4F4C-8B79-15A3089A2C0A}");
    using base = IUnknown;
    virtual void OnGraphicRemoved(IVLGraphic* adapter) = 0;
};

}  // namespace Private

class VLWrpGraphicCustom final : public IVLGraphic {
public:
    // owner: the map object (held, so that its device outlives the adapter).
    VLWrpGraphicCustom(NorvCore::IGraphicCustom* graphic, IUnknown* owner);
    // Tells the owner, then the plug-in (OnRemove, failures ignored).
    ~VLWrpGraphicCustom() override;
    VLWrpGraphicCustom(const VLWrpGraphicCustom&) = delete;
    VLWrpGraphicCustom& operator=(const VLWrpGraphicCustom&) = delete;

    NorvCore::IGraphicCustom* GetPluginGraphic() const { return graphic_; }

    bool ProcessMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
    void Draw(const VLPaintContext& ctx) override;
    void InvalidateLayout() override {}
    void DrawOnDevice(IVLScreen* screen) override;
    void GetBounds(RECT* out) const override;
    void SetTag(const std::string& tag) override;
    std::string GetTag() const override;
    int GetZOrder() const override { return 499; }
    bool IsToolOwned() const override { return false; }

private:
    NorvCore::IGraphicCustomPtr graphic_;
    NorvCore::IActiveElementPtr active_;
    NorvHidden::IMapDevicePrivPtr owner_;
};

}  // namespace NorvMap
