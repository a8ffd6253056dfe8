// The single-instance hand-off: a Unix-domain stream socket in the runtime
// folder (runtime_folder.h) on which the running instance of the program
// serves the later starts of the same user.
//
// Files in the folder: "server.lock", held (flock) by the one server that
// serves; "server.socket", the listening socket, replaced when stale.
// Peers are checked both ways with SO_PEERCRED: a connection from another
// user is closed at once, and a client refuses a server of another user.
//
// Frames: a u32 little-endian length, then that many payload bytes; a length
// of 0 or above kHandoffMaxFrame is refused, and the connection is closed.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace platform {

constexpr std::size_t kHandoffMaxFrame = 64 * 1024;
constexpr const char* kHandoffSocketName = "server.socket";
constexpr const char* kHandoffLockName = "server.lock";

enum class frame_result {
    ok,
    closed,     // the peer closed the connection between frames
    broken,     // the connection ended or failed inside a frame
    too_large,  // the length was 0 or above the limit
    timeout,    // nothing (or not all of a frame) came in time
};

// One connected socket.  send_frame and receive_frame are for one thread at a
// time; shutdown may come from any thread and wakes a blocked receive.
class handoff_channel {
public:
    explicit handoff_channel(int fd);
    ~handoff_channel();
    handoff_channel(const handoff_channel&) = delete;
    handoff_channel& operator=(const handoff_channel&) = delete;

    // False when the payload is empty or too large, or the peer does not take
    // it within stall_ms.
    bool send_frame(std::string_view payload, int stall_ms = 10000);
    // Waits up to idle_ms (-1: for ever) for a frame to begin; a begun frame
    // must be whole within stall_ms.
    frame_result receive_frame(std::string& payload, int idle_ms, int stall_ms = 10000);
    void shutdown();

    uid_t peer_uid() const { return peer_uid_; }
    pid_t peer_pid() const { return peer_pid_; }
    int fd() const { return fd_; }

private:
    using clock_type = std::chrono::steady_clock;
    bool read_exactly(char* data, std::size_t size, int first_ms, int stall_ms, bool& began,
                      clock_type::time_point& deadline);
    int fd_;
    uid_t peer_uid_ = static_cast<uid_t>(-1);
    pid_t peer_pid_ = 0;
};

// The serving end.  Connections run on threads of their own.
class handoff_server {
public:
    // Takes the lock file of `folder` (a path ending in '/'), removes a stale
    // socket and listens.  Null when another server holds the lock (*error =
    // EWOULDBLOCK) or on failure (*error = the errno value; ENAMETOOLONG when
    // the socket path does not fit an address).
    static std::unique_ptr<handoff_server> open(const std::string& folder, int* error = nullptr);
    ~handoff_server();
    handoff_server(const handoff_server&) = delete;
    handoff_server& operator=(const handoff_server&) = delete;

    using connection_handler = std::function<void(handoff_channel&)>;
    // Starts accepting.  Each connection of this user runs `handler` on a
    // thread of its own and is closed when the handler returns; beyond
    // max_connections at once, new connections are closed unserved.
    void start(connection_handler handler, int max_connections = 32);
    // Stops accepting, shuts every connection down and waits for the
    // threads; the handlers must return once their channel is shut down.
    void stop();

    const std::string& socket_path() const { return socket_path_; }
    // Connections being served now.
    int active_connections() const { return active_.load(); }

private:
    handoff_server(std::string socket_path, int lock_fd, int listen_fd, int wake_fd[2]);
    void accept_loop();
    void reap_finished();

    struct connection {
        std::unique_ptr<handoff_channel> channel;
        std::thread thread;
        std::atomic<bool> done{false};
    };

    std::string socket_path_;
    int lock_fd_, listen_fd_, wake_read_, wake_write_;
    connection_handler handler_;
    int max_connections_ = 32;
    std::thread accept_thread_;
    std::mutex mutex_;  // guards connections_ and stopping_
    std::list<connection> connections_;
    bool stopping_ = false;
    bool started_ = false;
    std::atomic<int> active_{0};
};

// Connects to the server of `folder`.  Null with *error: ENOENT or
// ECONNREFUSED when none listens, EPERM when the server is another user's,
// ENAMETOOLONG when the path does not fit an address.
std::unique_ptr<handoff_channel> handoff_connect(const std::string& folder, int* error = nullptr);

}  // namespace platform
