// The running instance's end of the hand-off: serves the root object of this
// process to the later starts of the same user over the hand-off socket.
// Each connection holds the root while it is open (as a client holding the
// object does), and its calls reach the root through the root's own methods,
// which carry them over to the main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "api/norv.h"
#include "platform/shell/handoff_socket.h"

namespace NorvShell {

class RootServer {
public:
    using root_source = std::function<NorvCore::INorvPtr()>;
    // Where a connection's hold on the root is let go (the main thread).
    using releaser = std::function<void(NorvCore::INorvPtr&)>;

    // Serves on the socket of folder (a path ending in '/').  Null with
    // *error = EWOULDBLOCK when another instance serves that folder, or
    // another errno value when the socket cannot be had.
    // A connection that has not greeted within greeting_ms is closed, so
    // that silent peers do not take the places of later starts.
    static std::unique_ptr<RootServer> Start(const std::string& folder, root_source source,
                                             releaser release, int* error = nullptr,
                                             int greeting_ms = kGreetingMilliseconds);
    ~RootServer();
    // Stops serving: every connection is shut down and its thread waited for.
    void Stop();

    int active_connections() const;

    // How long a connection may take to greet.
    static constexpr int kGreetingMilliseconds = 3000;
    // The most iterators one connection keeps open at once.
    static constexpr std::size_t kMaxIterators = 64;

private:
    RootServer() = default;
    void serve(platform::handoff_channel& channel);

    std::unique_ptr<platform::handoff_server> server_;
    root_source source_;
    releaser release_;
    int greeting_ms_ = kGreetingMilliseconds;
};

}  // namespace NorvShell
