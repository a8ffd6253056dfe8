/*
 * Keeps one process-wide provider function under a mutex and calls it on each request for the root
 * object.
 */
#include "shell/collection/root_object.h"

#include <mutex>
#include <utility>

namespace NorvShell {
namespace {

std::mutex& provider_mutex() {
    static std::mutex m;
    return m;
}

root_object_provider& current_provider() {
    static root_object_provider p;
    return p;
}

}  // namespace

root_object_provider set_root_object_provider(root_object_provider provider) {
    std::lock_guard lock(provider_mutex());
    std::swap(provider, current_provider());
    return provider;
}

NorvCore::INorvPtr GetRootObject() {
    root_object_provider p;
    {
        std::lock_guard lock(provider_mutex());
        p = current_provider();
    }
    // The call is made on a copy with the mutex released, so a provider may itself install another
    // without a deadlock.
    if (!p) return nullptr;
    return p();
}

}  // namespace NorvShell
