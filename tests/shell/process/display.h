// What the program's process tests share: the private X server (started by
// the first test that needs it) and a wait for conditions.
#pragma once

#include <chrono>
#include <thread>

#include "tests/support/xvfb.h"

namespace process_test {

norv_test::private_xvfb& test_display();
// A running private X server (started, or started again when the last one
// ended with its last client); false when none starts.
bool display_ready();

// Waits for a condition for a generous while.
template <class F>
inline bool eventually(F done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

}  // namespace process_test
