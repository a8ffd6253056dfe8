// The user of the start-up splashes of the program under test: a thread of
// the test that, until it is stopped, clicks every start-up splash shown on
// the display beside its pictures (on the logo), which closes it once its
// city is ready.  X headers come after gtest's (Xlib's macros break it).
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tests/support/x11_display.h"

namespace process_test {

// Whether a title is that of a start-up splash ("<city> - <long name>").
inline bool is_splash_title(const std::string& name) {
    const std::string suffix = " - Веллоран — справочник города";
    return name.size() > suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A user of the display played by a thread of the test: until it is stopped,
// it acts on every shown window whose title `wants`, and counts the times.
class window_user {
public:
    using wants_fn = bool (*)(const std::string& title);
    using act_fn = void (*)(Display* d, Window w);
    window_user(const std::string& display, wants_fn wants, act_fn act) {
        thread_ = std::thread([this, display, wants, act] { run(display, wants, act); });
    }
    ~window_user() {
        stop_ = true;
        thread_.join();
    }
    int count() const { return count_; }

private:
    void run(const std::string& display, wants_fn wants, act_fn act) {
        Display* d = XOpenDisplay(display.c_str());
        if (!d) return;
        while (!stop_) {
            for (const auto& [w, name] : norv_test::x_shown_windows(d))
                if (wants(name)) {
                    act(d, w);
                    ++count_;
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        XCloseDisplay(d);
    }

    std::atomic<bool> stop_{false};
    std::atomic<int> count_{0};
    std::thread thread_;
};

// Clicks every start-up splash beside its pictures (on the logo).
class splash_clicker : public window_user {
public:
    explicit splash_clicker(const std::string& display)
        : window_user(display, is_splash_title,
                      [](Display* d, Window w) { norv_test::x_click(d, w, 60, 40); }) {}
    int clicks() const { return count(); }
};

// Answers the program's message boxes (windows titled with the program's
// name alone) with Enter, their default button.
class box_answerer : public window_user {
public:
    explicit box_answerer(const std::string& display)
        : window_user(
              display, [](const std::string& title) { return title == "Веллоран"; },
              [](Display* d, Window w) { norv_test::x_key(d, w, XK_Return); }) {}
    int answers() const { return count(); }
};

}  // namespace process_test
