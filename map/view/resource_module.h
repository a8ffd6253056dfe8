// Modules of resources: the cursors and images a module (HINSTANCE) holds
// by numeric id, as the resource section of a Windows module holds them.
// The program's own module is compiled in from resources/images.txt; other
// modules (plug-ins, tests) are registered from tables their owner keeps
// alive.  A cursor resource is a PNG image with its hot spot; a bitmap
// resource is an encoded image (BMP, PNG, GIF) decoded when loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/win32/window_types.h"

namespace vlres {

enum class resource_kind { bitmap, png, cursor };

struct resource {
    uint32_t id = 0;
    resource_kind kind = resource_kind::png;
    const uint8_t* data = nullptr;
    std::size_t size = 0;
    int hot_x = 0, hot_y = 0;  // cursors
};

// The resources compiled into the program.
const std::vector<resource>& builtin_resources();
// The module of the program's own resources.
HINSTANCE program_module();
// A module over a table whose bytes outlive it; unregister before they go.
HINSTANCE register_module(std::vector<resource> table);
void unregister_module(HINSTANCE module);

// The resource of a kind and id in a module; null when there is none (or
// the module is unknown).  Every call counts as one lookup of the module.
const resource* find_resource(HINSTANCE module, uint32_t id, resource_kind kind);
std::size_t lookup_count(HINSTANCE module);

// LoadBitmap: a 32-bit bitmap of a bitmap resource, null when the resource
// is missing or does not decode.
HBITMAP load_bitmap(HINSTANCE module, uint32_t id);
// LoadCursor: a cursor of a cursor resource (release with DestroyCursor),
// null when the resource is missing or is not a cursor image.
HCURSOR load_cursor(HINSTANCE module, uint32_t id);

}  // namespace vlres
