// A plug-in's tool inside the map engine: the engine tool that hands the map
// window's mouse and key events to the plug-in's ITool and lets it draw on a
// map device while it is current; and the public object of an engine tool
// that has none of its own.
#pragma once

#include <string>

#include "api/sdk/norv_core.h"
#include "map/view/tool.h"

class IVLScreen;
class IVLMapView;

namespace NorvMap {

class MapToolWrapper final : public IVLTool {
public:
    // The tool's tag is read now; its id is the engine's once registered.
    MapToolWrapper(NorvCore::ITool* tool, IVLMapView* view);
    ~MapToolWrapper() override;
    MapToolWrapper(const MapToolWrapper&) = delete;
    MapToolWrapper& operator=(const MapToolWrapper&) = delete;

    NorvCore::ITool* GetPluginTool() const { return tool_; }
    void SetId(int id) { id_ = id; }

    int Activate(bool active) override;
    int OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    int OnKeyUp(UINT key, UINT repeat, UINT flags) override;
    int OnRButtonDown(POINT p, WPARAM keys) override;
    int OnLButtonDown(POINT p, WPARAM keys) override;
    int OnLButtonDblClk(POINT p, WPARAM keys) override;
    int OnLButtonUp(POINT p, WPARAM keys) override;
    int OnMouseMove(POINT p, WPARAM keys) override;
    void Draw(const VLPaintContext& ctx) override;
    int OnSetCursor(UINT hit_test, UINT message) override;
    int GetId() const override { return id_; }
    bool IsAlwaysDrawn() const override { return false; }
    int Clear() override { return 0; }
    bool IsPrintable() const override { return false; }
    void Print(IVLScreen*) override {}
    const char16_t* GetName() const override { return name_.c_str(); }
    void SetCursorResource(UINT id) override { cursor_resource_ = id; }

private:
    NorvCore::IToolPtr tool_;
    IVLMapView* view_;
    std::u16string name_;
    int id_;
    UINT cursor_resource_ = 0;
};

// The public object of an engine tool, one reference for the caller; a
// null tool throws unicore::exception.  Its maker detaches it when the
// engine tool goes (with the map window): it then answers E_FAIL.
NorvCore::IToolBase* MakeBaseToolObject(IVLTool* tool);
void DetachBaseToolObject(NorvCore::IToolBase* object);

}  // namespace NorvMap
