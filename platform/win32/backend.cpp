#include "platform/win32/backend.h"

#include <atomic>

namespace {

// The headless backend: the window system without a display.  Frame
// buffers are kept and can be saved as PNG (paint.h); input comes from
// win32_input calls.
class headless_backend final : public window_backend {
public:
    const char* name() const override { return "headless"; }
};

std::atomic<window_backend*> installed{nullptr};

window_backend& headless() {
    static auto* b = new headless_backend;
    return *b;
}

}  // namespace

namespace win32_backend {

window_backend& current() {
    window_backend* b = installed.load();
    return b ? *b : headless();
}

void install(std::unique_ptr<window_backend> backend) {
    // Backends stay for the life of the process: a window's thread may still
    // call the old one while the new one is put in place.
    installed.store(backend.release());
}

}  // namespace win32_backend
