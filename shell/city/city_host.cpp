/*
 * Holds one atomic, process-wide host pointer without owning it; null until one is set.
 */
#include "shell/city/city_host.h"

#include <atomic>

namespace NorvShell {
namespace {

std::atomic<ICityHost*> installed{nullptr};

}  // namespace

ICityHost* city_host() {
    return installed.load();
}

void set_city_host(ICityHost* host) {
    installed = host;
}

}  // namespace NorvShell
