/*
 * Maps made-up module handles to tables of resources in one mutex-guarded registry. load_bitmap
 * and load_cursor go through find_resource, decode the bytes it points at and build a new handle
 * from the picture; a resource that is absent, has no data or does not decode gives null.
 */
#include "map/view/resource_module.h"

#include <map>
#include <mutex>

#include "platform/gdi/picture_bitmap.h"
#include "platform/image/picture.h"
#include "platform/win32/input.h"

namespace vlres {
namespace {

// Module handles are numbers, never addresses; the program's module is the
// first one.
constexpr uintptr_t kProgramModule = 0x400000;

struct module_record {
    std::vector<resource> table;
    std::size_t lookups = 0;
};

struct registry {
    std::mutex mutex;
    std::map<uintptr_t, module_record> modules;
    uintptr_t next = kProgramModule + 0x10000;
};

// Built on first use and never deleted, so it stays usable while other statics are destroyed at
// exit.
registry& the_registry() {
    static registry* r = [] {
        auto* reg = new registry;
        reg->modules[kProgramModule].table = builtin_resources();
        return reg;
    }();
    return *r;
}

// Images of cursors stay small: the window system refuses larger ones.
constexpr int kMaxCursorSide = 256;

}  // namespace

HINSTANCE program_module() {
    the_registry();
    return reinterpret_cast<HINSTANCE>(kProgramModule);
}

HINSTANCE register_module(std::vector<resource> table) {
    registry& r = the_registry();
    std::lock_guard lock(r.mutex);
    // The first module registered gets 0x410000, the next 0x420000; a number is not reused after
    // unregister_module, so a stale handle finds nothing.
    uintptr_t h = r.next;
    r.next += 0x10000;
    r.modules[h].table = std::move(table);
    return reinterpret_cast<HINSTANCE>(h);
}

void unregister_module(HINSTANCE module) {
    uintptr_t h = reinterpret_cast<uintptr_t>(module);
    if (h == kProgramModule) return;
    registry& r = the_registry();
    std::lock_guard lock(r.mutex);
    r.modules.erase(h);
}

// The pointer leads into the module's own table and is used after the lock is released.
// Registering other modules does not move it; it stays valid until unregister_module erases its
// module.
const resource* find_resource(HINSTANCE module, uint32_t id, resource_kind kind) {
    registry& r = the_registry();
    std::lock_guard lock(r.mutex);
    auto it = r.modules.find(reinterpret_cast<uintptr_t>(module));
    if (it == r.modules.end()) return nullptr;
    // Misses count too: an image found only as PNG costs VLResourceManager::GetImage two lookups,
    // bitmap first and then png.
    ++it->second.lookups;
    for (const resource& res : it->second.table)
        if (res.id == id && res.kind == kind) return &res;
    return nullptr;
}

std::size_t lookup_count(HINSTANCE module) {
    registry& r = the_registry();
    std::lock_guard lock(r.mutex);
    auto it = r.modules.find(reinterpret_cast<uintptr_t>(module));
    return it == r.modules.end() ? 0 : it->second.lookups;
}

HBITMAP load_bitmap(HINSTANCE module, uint32_t id) {
    const resource* res = find_resource(module, id, resource_kind::bitmap);
    if (!res || !res->data) return nullptr;
    imaging::picture p;
    if (!imaging::decode(res->data, res->size, p)) return nullptr;
    return gdi::bitmap_from_picture(p, false);
}

HCURSOR load_cursor(HINSTANCE module, uint32_t id) {
    const resource* res = find_resource(module, id, resource_kind::cursor);
    if (!res || !res->data) return nullptr;
    imaging::picture p;
    if (!imaging::decode(res->data, res->size, p)) return nullptr;
    // A side of 256 is accepted, 257 is refused.
    if (p.width > kMaxCursorSide || p.height > kMaxCursorSide) return nullptr;
    // Pictures are 0xAARRGGBB, which is BGRA in memory order.
    return create_cursor(p.width, p.height, res->hot_x, res->hot_y, p.pixels.data());
}

}  // namespace vlres
