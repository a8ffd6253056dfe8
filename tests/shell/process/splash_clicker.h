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
    void run(const std::string& display) {
        Display* d = XOpenDisplay(display.c_str());
        if (!d) return;
        while (!stop_) {
            for (const auto& [w, name] : norv_test::x_shown_windows(d))
                if (is_splash_title(name)) {
                    norv_test::x_click(d, w, 60, 40);  // on the logo
                    ++clicks_;
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        XCloseDisplay(d);
    }

    std::atomic<bool> stop_{false};
    std::atomic<int> clicks_{0};
    std::thread thread_;
};

// The user who answers the program's message boxes (windows titled with the
// program's name alone) with Enter, their default button, until stopped.
class box_answerer {
public:
    explicit box_answerer(const std::string& display) {
        thread_ = std::thread([this, display] { run(display); });
    }
    ~box_answerer() {
        stop_ = true;
        thread_.join();
    }
    int answers() const { return answers_; }

private:
    void run(const std::string& display) {
        Display* d = XOpenDisplay(display.c_str());
        if (!d) return;
        while (!stop_) {
            for (const auto& [w, name] : norv_test::x_shown_windows(d))
                if (name == "Веллоран") {
                    norv_test::x_key(d, w, XK_Return);
                    ++answers_;
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        XCloseDisplay(d);
    }

    std::atomic<bool> stop_{false};
    std::atomic<int> answers_{0};
    std::thread thread_;
};

}  // namespace process_test
