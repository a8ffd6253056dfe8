/*
 * Passes length-prefixed messages between processes of one user over a Unix-domain socket, with a
 * lock file deciding who may serve. A server is opened, then started; its accept thread checks
 * each peer and gives it a thread that runs the handler on a channel. Handler threads and stop()
 * wake the accept thread through a pipe, and it joins finished threads between accepts. The mutex
 * guards the connection list and the stop flag, so no connection can slip in once stopping has
 * begun.
 */
#include "platform/shell/handoff_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace platform {
namespace {

using clock_type = std::chrono::steady_clock;

bool set_error(int* error, int code) {
    if (error) *error = code;
    return false;
}

// The path must fit with its NUL: with the 108-byte sun_path of Linux, 107 bytes pass and 108
// fail.
bool make_address(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() + 1 > sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Leaves uid and pid untouched on failure. The channel's constructor relies on this: its peer_uid_
// then stays at -1, which the client's comparison with geteuid() refuses.
bool peer_credentials(int fd, uid_t& uid, pid_t& pid) {
    ucred cred{};
    socklen_t size = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof cred)
        return false;
    uid = cred.uid;
    pid = cred.pid;
    return true;
}

// Milliseconds left until deadline, at least 0.
int remaining_ms(clock_type::time_point deadline) {
    // Clamped at 0 because poll takes a negative timeout as waiting for ever; 0 still picks up
    // what is ready already.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Waits for `events` on fd: 1 ready, 0 timed out, -1 failed or hung up with
// nothing to read.
int wait_for(int fd, short events, int timeout_ms) {
    pollfd p{fd, events, 0};
    for (;;) {
        int r = poll(&p, 1, timeout_ms);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) return 0;
        // A hang-up counts as ready, so that recv can first drain the bytes the peer left and then
        // report the end itself.
        if (p.revents & (events | POLLHUP | POLLERR)) return 1;
        return -1;
    }
}

void wake(int fd, char what) {
    while (write(fd, &what, 1) < 0 && errno == EINTR) {
    }
}

}  // namespace

handoff_channel::handoff_channel(int fd) : fd_(fd) {
    peer_credentials(fd_, peer_uid_, peer_pid_);
}

handoff_channel::~handoff_channel() {
    if (fd_ >= 0) close(fd_);
}

// Only shuts the socket down. The descriptor stays open until the destructor, so its number cannot
// be reused while another thread still polls it.
void handoff_channel::shutdown() {
    ::shutdown(fd_, SHUT_RDWR);
}

// One deadline covers the whole frame and partial progress does not extend it. After a failure
// part of the frame may be sent already, so the channel must not carry another one.
bool handoff_channel::send_frame(std::string_view payload, int stall_ms) {
    if (payload.empty() || payload.size() > kHandoffMaxFrame) return false;
    std::string frame(4 + payload.size(), '\0');
    std::uint32_t n = static_cast<std::uint32_t>(payload.size());
    // Low byte first: a payload of 300 bytes (0x12C) gets the head 2C 01 00 00 and makes a frame
    // of 304 bytes.
    for (int i = 0; i < 4; ++i) frame[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    std::memcpy(frame.data() + 4, payload.data(), payload.size());
    auto deadline = clock_type::now() + std::chrono::milliseconds(stall_ms);
    std::size_t sent = 0;
    while (sent < frame.size()) {
        // MSG_DONTWAIT leaves all waiting to wait_for, which knows the deadline; MSG_NOSIGNAL
        // turns a vanished peer into an error instead of a SIGPIPE that could end the process.
        ssize_t r =
            send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (r > 0) {
            sent += static_cast<std::size_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (wait_for(fd_, POLLOUT, remaining_ms(deadline)) != 1) return false;
            continue;
        }
        return false;
    }
    return true;
}

// Reports failure through errno: ETIMEDOUT for time, EPIPE for the rest. began and deadline belong
// to the caller and last over the head and the payload. With stall_ms 10000 and a first byte at 5
// s, the frame must be whole at 15 s; a head completed at 14 s leaves the payload 1 s.
bool handoff_channel::read_exactly(char* data, std::size_t size, int first_ms, int stall_ms,
                                   bool& began, clock_type::time_point& deadline) {
    std::size_t got = 0;
    while (got < size) {
        int timeout = began ? remaining_ms(deadline) : first_ms;
        int w = wait_for(fd_, POLLIN, timeout);
        if (w == 0) {
            errno = ETIMEDOUT;
            return false;
        }
        if (w < 0) {
            errno = EPIPE;
            return false;
        }
        ssize_t r = recv(fd_, data + got, size - got, MSG_DONTWAIT);
        if (r < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        // An orderly end gives 0 and does not set errno, so it is set here; the caller would
        // otherwise judge by an old value.
        if (r <= 0) {
            errno = EPIPE;
            return false;
        }
        if (!began) {
            began = true;
            deadline = clock_type::now() + std::chrono::milliseconds(stall_ms);
        }
        got += static_cast<std::size_t>(r);
    }
    return true;
}

frame_result handoff_channel::receive_frame(std::string& payload, int idle_ms, int stall_ms) {
    payload.clear();
    unsigned char head[4];
    bool began = false;
    // Set when the first byte comes: the whole frame must be in by then.
    clock_type::time_point deadline;
    if (!read_exactly(reinterpret_cast<char*>(head), 4, idle_ms, stall_ms, began, deadline)) {
        if (errno == ETIMEDOUT) return frame_result::timeout;
        return began ? frame_result::broken : frame_result::closed;
    }
    std::uint32_t n = std::uint32_t(head[0]) | (std::uint32_t(head[1]) << 8) |
                      (std::uint32_t(head[2]) << 16) | (std::uint32_t(head[3]) << 24);
    // Checked before the resize, so a false length cannot ask for a huge buffer. The bytes behind
    // the head stay unread, and a further call would take them for a new head.
    if (n == 0 || n > kHandoffMaxFrame) return frame_result::too_large;
    payload.resize(n);
    if (!read_exactly(payload.data(), n, idle_ms, stall_ms, began, deadline)) {
        payload.clear();
        return errno == ETIMEDOUT ? frame_result::timeout : frame_result::broken;
    }
    return frame_result::ok;
}

std::unique_ptr<handoff_server> handoff_server::open(const std::string& folder, int* error) {
    std::string socket_path = folder + kHandoffSocketName;
    sockaddr_un addr;
    if (!make_address(socket_path, addr)) {
        set_error(error, ENAMETOOLONG);
        return nullptr;
    }
    std::string lock_path = folder + kHandoffLockName;
    int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_fd < 0) {
        set_error(error, errno);
        return nullptr;
    }
    // The kernel drops the lock when its holder dies, so a crash does not block the next start.
    // The lock file itself is never deleted.
    if (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
        int code = errno == EWOULDBLOCK ? EWOULDBLOCK : errno;
        close(lock_fd);
        set_error(error, code);
        return nullptr;
    }
    // Holding the lock, any socket file left here is a dead server's.
    if (unlink(socket_path.c_str()) != 0 && errno != ENOENT) {
        set_error(error, errno);
        close(lock_fd);
        return nullptr;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int wake_fd[2] = {-1, -1};
    int code = 0;
    if (fd < 0) {
        code = errno;
    } else if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
               chmod(socket_path.c_str(), 0600) != 0 || listen(fd, 16) != 0 ||
               pipe2(wake_fd, O_CLOEXEC | O_NONBLOCK) != 0) {
        code = errno;
    }
    // The pipe is the last step of the chain above, so on an error there are no pipe ends to
    // close.
    if (code) {
        if (fd >= 0) close(fd);
        unlink(socket_path.c_str());
        close(lock_fd);
        set_error(error, code);
        return nullptr;
    }
    return std::unique_ptr<handoff_server>(new handoff_server(socket_path, lock_fd, fd, wake_fd));
}

handoff_server::handoff_server(std::string socket_path, int lock_fd, int listen_fd, int wake_fd[2])
    : socket_path_(std::move(socket_path)),
      lock_fd_(lock_fd),
      listen_fd_(listen_fd),
      wake_read_(wake_fd[0]),
      wake_write_(wake_fd[1]) {}

// The threads must end before the descriptors they use are closed. The socket file goes while the
// lock is still held; later, the unlink could remove a successor's socket.
handoff_server::~handoff_server() {
    stop();
    close(listen_fd_);
    unlink(socket_path_.c_str());
    close(wake_read_);
    close(wake_write_);
    close(lock_fd_);  // the next server may take over
}

// Works once: a second call, or one after stop(), does nothing. The handler and the limit are set
// before the thread exists and do not change afterwards, so they are read without the mutex.
void handoff_server::start(connection_handler handler, int max_connections) {
    std::lock_guard lock(mutex_);
    if (started_ || stopping_) return;
    started_ = true;
    handler_ = std::move(handler);
    max_connections_ = max_connections < 1 ? 1 : max_connections;
    accept_thread_ = std::thread([this] { accept_loop(); });
}

// Must not be called from a handler, as it joins the handlers' threads. The mutex is released
// before the joins because the accept loop needs it to see stopping_.
void handoff_server::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
        for (connection& c : connections_) c.channel->shutdown();
    }
    wake(wake_write_, 's');
    if (accept_thread_.joinable()) accept_thread_.join();
    // No thread adds connections any more.
    for (connection& c : connections_)
        if (c.thread.joinable()) c.thread.join();
    connections_.clear();
}

// Finished entries move to a local list under the mutex and are joined outside it. Destroying that
// list closes their sockets.
void handoff_server::reap_finished() {
    std::list<connection> finished;
    {
        std::lock_guard lock(mutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            // Taken before the splice, after which the iterator would walk the other list.
            auto next = std::next(it);
            if (it->done.load()) finished.splice(finished.end(), connections_, it);
            it = next;
        }
    }
    for (connection& c : finished) c.thread.join();
}

void handoff_server::accept_loop() {
    for (;;) {
        pollfd p[2] = {{listen_fd_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
        int r = poll(p, 2, -1);
        if (r < 0 && errno != EINTR) break;
        // Drained before reaping: a thread sets done before it writes its byte, so one that
        // finishes after the drain causes another round.
        if (p[1].revents & POLLIN) {
            char buffer[64];
            while (read(wake_read_, buffer, sizeof buffer) > 0) {
            }
            reap_finished();
        }
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
        }
        if (r <= 0 || !(p[0].revents & POLLIN)) continue;
        int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        uid_t uid = static_cast<uid_t>(-1);
        pid_t pid = 0;
        // Only this thread raises active_, so the limit cannot be overshot between this check and
        // the increment.
        if (!peer_credentials(fd, uid, pid) || uid != geteuid() ||
            active_.load() >= max_connections_) {
            close(fd);
            continue;
        }
        std::lock_guard lock(mutex_);
        // Asked again because stop() may have run since the first check; a connection added now
        // would miss its shutdown, and stop() could wait for its handler for ever.
        if (stopping_) {
            close(fd);
            break;
        }
        // List nodes keep their address, also when spliced, so the thread can hold a reference to
        // its entry.
        connections_.emplace_back();
        connection& c = connections_.back();
        c.channel = std::make_unique<handoff_channel>(fd);
        ++active_;
        // The shutdown tells the peer at once, though the socket is closed only on reaping.
        // Setting done is the last use of c, since the entry may be taken off the list from then
        // on.
        c.thread = std::thread([this, &c] {
            handler_(*c.channel);
            c.channel->shutdown();
            --active_;
            c.done = true;
            wake(wake_write_, 'r');
        });
    }
}

std::unique_ptr<handoff_channel> handoff_connect(const std::string& folder, int* error) {
    sockaddr_un addr;
    if (!make_address(folder + kHandoffSocketName, addr)) {
        set_error(error, ENAMETOOLONG);
        return nullptr;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        set_error(error, errno);
        return nullptr;
    }
    int r;
    do r = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
        int code = errno;
        close(fd);
        set_error(error, code);
        return nullptr;
    }
    // The channel owns the descriptor from here, so the refusal below closes it by returning.
    auto channel = std::make_unique<handoff_channel>(fd);
    if (channel->peer_uid() != geteuid()) {
        set_error(error, EPERM);
        return nullptr;
    }
    return channel;
}

}  // namespace platform
