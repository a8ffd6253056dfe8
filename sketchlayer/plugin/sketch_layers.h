// What the plug-in's entry asks of the drawing-layer core, in standard C++
// only: the entry sees the host through the SDK's headers and nothing else,
// and the core sees no COM at all.
#pragma once

#include <memory>
#include <string>

namespace sketch_plugin {

// The layers of one city window: the brand and user layer files of the city
// in the user's data folder, read on a thread of their own from Open on, and
// written back by Close.
class CityLayers {
public:
    virtual ~CityLayers() = default;
    // Lets a running load end, then writes the layer files (each previous
    // file kept as ".bak").  A user file that failed to read at start-up is
    // kept as it was.  Once only; later calls do nothing.
    virtual void Close() = 0;
    // Whether the background load has ended.
    virtual bool Loaded() const = 0;
};

// city_path: the city file's full path (its name without folder and
// extension names the layer files); city_name: its display name.  Null when
// the data folders cannot be made.  Never throws.
std::unique_ptr<CityLayers> OpenCityLayers(const std::string& city_path, const std::string& city_name);

}  // namespace sketch_plugin
