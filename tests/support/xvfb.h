// A private X server for the tests that look at real windows: Xvfb started on
// a display number it picks itself (-displayfd; a failed start is tried
// again), never listening on TCP, and stopped when the object goes away.
// Tests that need it skip cleanly when no server starts (Xvfb missing).
//
// Screenshots and other pictures a test keeps for people to look at go to
// artefact_path(): $NORV_ARTEFACT_DIR, else build/test-artefacts/.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

namespace norv_test {

class private_xvfb {
public:
    private_xvfb() = default;
    ~private_xvfb() { stop(); }
    private_xvfb(const private_xvfb&) = delete;
    private_xvfb& operator=(const private_xvfb&) = delete;

    // Starts a server with one screen of width x height at 24 bits on a
    // display it picks, trying again when a server does not come up (up to
    // kStartAttempts times); false (the last server's messages on standard
    // error) when none does.
    bool start(int width = 1280, int height = 1024);
    // Ends the server (SIGTERM, then waits for it).
    void stop();
    // Once the window layer's X11 backend has connected, the server must
    // outlive it: the backend stays connected until the process exits, and
    // the server (started with -terminate) ends with its last client.
    // stop() then leaves it alone.
    void leave_to_clients() { pid_ = 0; }

    bool running() const { return pid_ > 0; }
    // ":N", the name to give XOpenDisplay or the window layer's X11 backend.
    const std::string& display() const { return display_; }

    static constexpr int kStartAttempts = 5;

private:
    bool start_once(int width, int height, const std::string& log);
    pid_t pid_ = 0;
    std::string display_;
};

// The full path of a test artefact file named `name`; its folder is made.
std::string artefact_path(const std::string& name);

// Calls `pump` (which should dispatch pending messages) until `done` holds or
// `limit` passes; generous by default, as the machine may be busy (a loaded
// machine under the sanitizers takes many seconds for a first paint): the
// bound only matters when the condition never comes.
constexpr std::chrono::milliseconds kGenerousWait = std::chrono::seconds(60);
bool pump_until(const std::function<void()>& pump, const std::function<bool()>& done,
                std::chrono::milliseconds limit = kGenerousWait);

}  // namespace norv_test
