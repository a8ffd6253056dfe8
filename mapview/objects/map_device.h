// The map device handed to plug-in drawing code: one screen transform of the
// engine with a device type and, optionally, a device context of its own.
//
// The screen is not held: a device lives as long as a plug-in keeps it, but
// the screen only for the drawing call it was made for.  The caller of that
// call detaches the device when the call returns (MapDeviceScope does it);
// from then on every operation answers E_FAIL.
#pragma once

#include "api/map_device.h"
#include "map/screen/screen.h"

namespace NorvUtil {

class MapDeviceComObject {
public:
    // The device over `screen` (a null screen throws unicore::exception),
    // one reference for the caller.
    static NorvCore::IMapDevice* Create(IVLScreen* screen, NorvCore::DeviceType type,
                                        HDC dc = nullptr);
    // Lets go of the screen; a device not made here is left alone.
    static void Detach(NorvCore::IMapDevice* device);
};

// A device for the length of one drawing call.
class MapDeviceScope {
public:
    MapDeviceScope(IVLScreen* screen, NorvCore::DeviceType type, HDC dc = nullptr)
        : device_(MapDeviceComObject::Create(screen, type, dc), false) {}
    ~MapDeviceScope() { MapDeviceComObject::Detach(device_); }
    MapDeviceScope(const MapDeviceScope&) = delete;
    MapDeviceScope& operator=(const MapDeviceScope&) = delete;
    NorvCore::IMapDevice* get() const { return device_; }

private:
    NorvCore::IMapDevicePtr device_;
};

}  // namespace NorvUtil
