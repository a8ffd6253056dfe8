/*
 * Holds the process-wide skin state: a pending flag that one caller can take, a replaceable
 * loader, and a flag set after loading.
 */
#include "shell/collection/skin_flags.h"

#include <atomic>
#include <mutex>

namespace NorvShell {
namespace {

std::atomic<bool> pending{true};
std::atomic<bool> loaded{false};

std::mutex& loader_mutex() {
    static std::mutex m;
    return m;
}

std::function<void()>& loader() {
    static std::function<void()> l;
    return l;
}

}  // namespace

void clear_skin_pending() {
    pending = false;
}

bool take_skin_pending() {
    // The exchange reads and clears in one step, so of two threads asking at once only one gets
    // true.
    return pending.exchange(false);
}

void load_skin() {
    std::function<void()> l;
    {
        std::lock_guard lock(loader_mutex());
        l = loader();
    }
    if (l) l();
    // Set last, so a loader that throws leaves the flag as it was.
    loaded = true;
}

bool skin_loaded() {
    return loaded.load();
}

void set_skin_loader(std::function<void()> l) {
    std::lock_guard lock(loader_mutex());
    loader() = std::move(l);
}

}  // namespace NorvShell
