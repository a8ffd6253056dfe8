// The user of the start-up splashes of the program under test: a thread of
// the test that, until it is stopped, clicks every start-up splash shown on
// the display beside its pictures (on the logo), which closes it once its
// city is ready.  X headers come after gtest's (Xlib's macros break it).
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace process_test {

// The UTF-8 title of a window on the display (empty when it has none).
inline std::string x_window_name(Display* d, Window w) {
    XTextProperty p;
    if (!XGetWMName(d, w, &p) || !p.value) return {};
    std::string name;
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(d, &p, &list, &count) >= 0 && count > 0 && list) {
        name = list[0];
        XFreeStringList(list);
    }
    XFree(p.value);
    return name;
}

// Whether a title is that of a start-up splash ("<city> - <long name>").
inline bool is_splash_title(const std::string& name) {
    const std::string suffix = " - Веллоран — справочник города";
    return name.size() > suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A click of the first button at (x, y) of the window, as the server sends
// it.
inline void x_click(Display* d, Window w, int x, int y) {
    for (int type : {ButtonPress, ButtonRelease}) {
        XEvent ev{};
        ev.xbutton.type = type;
        ev.xbutton.window = w;
        ev.xbutton.button = Button1;
        ev.xbutton.x = x;
        ev.xbutton.y = y;
        ev.xbutton.same_screen = True;
        XSendEvent(d, w, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &ev);
    }
    XFlush(d);
}

class splash_clicker {
public:
    explicit splash_clicker(const std::string& display) {
        thread_ = std::thread([this, display] { run(display); });
    }
    ~splash_clicker() {
        stop_ = true;
        thread_.join();
    }
    int clicks() const { return clicks_; }

private:
    static bool is_splash(Display* d, Window w) { return is_splash_title(x_window_name(d, w)); }
    void click(Display* d, Window w) {
        x_click(d, w, 60, 40);  // on the logo
        ++clicks_;
    }
    void run(const std::string& display) {
        Display* d = XOpenDisplay(display.c_str());
        if (!d) return;
        while (!stop_) {
            Window root_return, parent;
            Window* children = nullptr;
            unsigned count = 0;
            if (XQueryTree(d, DefaultRootWindow(d), &root_return, &parent, &children, &count)) {
                for (unsigned i = 0; i < count; ++i) {
                    XWindowAttributes a;
                    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
                        is_splash(d, children[i]))
                        click(d, children[i]);
                }
                if (children) XFree(children);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        XCloseDisplay(d);
    }

    std::atomic<bool> stop_{false};
    std::atomic<int> clicks_{0};
    std::thread thread_;
};

}  // namespace process_test
