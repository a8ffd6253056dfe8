// The drawing tools between the plug-in's entry and its core, in standard C++
// only: the core's tool answers the host's tool calls (MapToolEvents), the
// entry's host object (ToolHost) carries them to and from the host's map.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace sketch_plugin {

// A drawing tool as the host's map calls it.  Events come in device pixels
// of the map window; each answers whether the tool acted on it.
class MapToolEvents {
public:
    virtual ~MapToolEvents() = default;
    virtual std::string Tag() const = 0;
    // The host made this tool current (true) or another one (false).
    virtual bool Activate(bool active) = 0;
    virtual bool KeyDown(int key) = 0;
    virtual bool MouseDown(bool left, int x, int y) = 0;
    virtual bool MouseMove(int x, int y) = 0;
    virtual bool MouseUp(bool left, int x, int y) = 0;
    // Draws on the map device's context: the program's HDC, handed through.
    virtual void Draw(void* dc) = 0;
    // The cursor to show: a standard cursor handle of the window system
    // (the same number in the program and in the module), 0 for the arrow.
    virtual std::uintptr_t Cursor() const = 0;
};

// The host's map for a drawing tool.  Conversions answer false when the map
// cannot convert (its window gone, no geographic transformation).
class ToolHost {
public:
    virtual ~ToolHost() = default;
    virtual bool MapToDevice(double x, double y, double& dx, double& dy) = 0;
    virtual bool DeviceToMap(double dx, double dy, double& x, double& y) = 0;
    virtual bool GeoToMap(double lon, double lat, double& x, double& y) = 0;
    virtual bool MapToGeo(double x, double y, double& lon, double& lat) = 0;
    // The centre of what the map shows, in degrees; false when unknown.
    virtual bool MapCentre(double& lon, double& lat) {
        (void)lon;
        (void)lat;
        return false;
    }
    virtual void Invalidate() = 0;
    // Adds the tool to the map and makes it current; the tool current until
    // then is remembered.  The host holds the tool weakly: once the tool is
    // gone its calls are answered as not handled.  False when refused.
    virtual bool AddTool(const std::shared_ptr<MapToolEvents>& tool) = 0;
    // Takes the tool off the map and makes the remembered tool current again.
    virtual void RemoveTool(const MapToolEvents& tool) = 0;
};

}  // namespace sketch_plugin
