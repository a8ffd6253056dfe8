// What a user sees of the program's windows on a private X server: the
// server of the test program, started once with the window layer's X11
// backend installed on it, and windows' pixels read back from the server
// (XGetImage), never from the program's own buffers; screenshots kept as
// test artefacts.  Header only: the test programs that include it link X11
// and norv_platform_image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/image/picture.h"
#include "platform/win32/x11_backend.h"
#include "tests/support/x11_display.h"
#include "tests/support/xvfb.h"

namespace norv_test {

// The test program's private server, its display name.
inline private_xvfb& x11_test_server() {
    static private_xvfb server;
    return server;
}

// Starts the server (once, width x height) and installs the X11 backend on
// it; false when no server starts (the tests then skip) or the backend
// cannot connect.
inline bool start_x11_backend(int width = 1280, int height = 900) {
    static bool installed = false;
    if (installed) return true;
    private_xvfb& server = x11_test_server();
    if (!server.running() && !server.start(width, height)) return false;
    std::string error;
    if (!win32_x11::install(server.display(), &error)) return false;
    server.leave_to_clients();
    installed = true;
    return true;
}

// A connection of the test's own to the server, reading windows back.
class server_pixels {
public:
    server_pixels() : d_(XOpenDisplay(x11_test_server().display().c_str())) {}
    ~server_pixels() {
        if (d_) XCloseDisplay(d_);
    }
    server_pixels(const server_pixels&) = delete;
    server_pixels& operator=(const server_pixels&) = delete;

    // The whole window as the server shows it (0xFFRRGGBB); empty while it
    // is not viewable.
    imaging::picture grab(Window w) const { return x_grab(d_, w); }
    // The X window of a top-level window of the program.
    imaging::picture grab(HWND top) const { return grab(win32_x11::x_window_of(top)); }

private:
    Display* d_;
};

// 0xRRGGBB of a pixel; 0xFFFFFFFF outside the picture.
inline uint32_t rgb_at(const imaging::picture& p, int x, int y) {
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return 0xFFFFFFFFu;
    return p.pixels[static_cast<size_t>(y) * p.width + x] & 0xFFFFFF;
}

// How many pixels of the area have the colour.
inline int count_rgb(const imaging::picture& p, uint32_t rgb, int left, int top, int right,
                     int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) n += rgb_at(p, x, y) == rgb;
    return n;
}

}  // namespace norv_test
