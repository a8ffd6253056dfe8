/*
 * Loads shared objects once per path string and looks up their exports. One mutex guards the map
 * and the loader calls, so two threads asking for the same path cannot both load it.
 */
#include "platform/com/inproc_module.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>

namespace {
std::mutex mutex;
// Modules are never unloaded: the handles stay for the life of the process.
std::map<std::string, std::unique_ptr<inproc_module>>& loaded() {
    static auto* m = new std::map<std::string, std::unique_ptr<inproc_module>>;
    return *m;
}
}  // namespace

inproc_module* inproc_module::load(const std::string& path, std::string* error) {
    std::lock_guard lock(mutex);
    auto& m = loaded();
    auto it = m.find(path);
    if (it != m.end()) return it->second.get();
    // RTLD_NOW makes unresolved functions fail here rather than at first call; RTLD_LOCAL keeps
    // the module's symbols out of later lookups by others.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (error) {
            const char* e = dlerror();
            *error = e ? e : "cannot load module";
        }
        // A failure is not remembered, so the next request tries again.
        return nullptr;
    }
    auto* module = new inproc_module(path, handle);
    m.emplace(path, std::unique_ptr<inproc_module>(module));
    return module;
}

void* inproc_module::symbol(const char* name) const {
    std::lock_guard lock(mutex);
    dlerror();
    return dlsym(handle_, name);
}
