// A drawing tool on a city window's map: the tool of sketch_ui_tools.h over
// the host's conversions, added to the host's map and made its current tool
// for as long as it lives (the tool current before comes back when it goes).
#pragma once

#include <array>
#include <memory>

#include "platform/win32/window_types.h"
#include "sketchlayer/plugin/sketch_tools_face.h"
#include "sketchlayer/sketch_ui_tools.h"

namespace sketch {

class SketchMapTool final : public sketch_plugin::MapToolEvents {
public:
    // Null when the map cannot convert geographic positions or refuses the
    // tool.  The tool holds the host weakly: a host that goes first (its city
    // window closing) leaves a tool that converts nothing and writes nothing.
    static std::shared_ptr<SketchMapTool> Create(const std::shared_ptr<sketch_plugin::ToolHost>& host,
                                                 SketchToolKind kind,
                                                 SketchPointsResolver points, SketchChangeCallback on_change);
    ~SketchMapTool() override;
    SketchMapTool(const SketchMapTool&) = delete;
    SketchMapTool& operator=(const SketchMapTool&) = delete;

    SketchTool& tool() { return *tool_; }
    // Writes the working copy back into the points; false when they are
    // gone or a position could not be converted (nothing is written then).
    bool SetPoints();

    std::string Tag() const override;
    bool Activate(bool active) override;
    bool KeyDown(int key) override;
    bool MouseDown(bool left, int x, int y) override;
    bool MouseMove(int x, int y) override;
    bool MouseUp(bool left, int x, int y) override;
    void Draw(void* dc) override;
    // The cursor the tool shows now: one of its own, made from the tool's
    // cursor pictures when the tool was made (hot spot where it points).
    std::uintptr_t Cursor() const override;

private:
    class HostTransform : public SketchTransform {
    public:
        explicit HostTransform(std::weak_ptr<sketch_plugin::ToolHost> host) : host_(std::move(host)) {}
        MapXY MapToDevice(MapXY map) const override;
        MapXY DeviceToMap(MapXY device) const override;
        MapXY GeoToMap(GeoPoint geo) const override;
        GeoPoint MapToGeo(MapXY map) const override;
        // Set by a conversion the host refused.
        mutable bool failed = false;

    private:
        std::weak_ptr<sketch_plugin::ToolHost> host_;
    };

    explicit SketchMapTool(const std::shared_ptr<sketch_plugin::ToolHost>& host);
    void invalidate();
    // The cursors of the tool's pictures, made with the window system's
    // cursor facility, and destroyed with the tool.
    void load_cursors();
    void free_cursors();
    // Repaints the map when the tool asked for it during an event.
    bool after(bool handled, int repaints_before);

    std::weak_ptr<sketch_plugin::ToolHost> host_;
    HostTransform transform_;
    std::unique_ptr<SketchTool> tool_;
    bool installed_ = false;
    // Indexed by SketchCursor.
    std::array<HCURSOR, 5> cursors_{};
};

}  // namespace sketch
