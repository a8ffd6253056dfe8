// A small HTTP server on the loopback interface for the download tests: each
// test gives it a handler that answers one request on its socket.  It also
// serves as a proxy (requests then name the whole address).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sketch_test {

// The method and target stay empty when the request line has fewer than two spaces. A header sent
// twice keeps its last value.
struct HttpRequest {
    std::string method, target;
    std::map<std::string, std::string> headers;  // names in lower case
};

// One thread accepts, and each connection gets its own thread that runs serve and then the
// handler. Handlers can therefore run at the same time and must guard whatever they share. The
// destructor joins them all, so a handler that waits must return once its stopping flag turns
// true.
class TestHttpServer {
public:
    using Handler = std::function<void(const HttpRequest&, int fd, const std::atomic<bool>& stopping)>;

    explicit TestHttpServer(Handler handler) : handler_(std::move(handler)) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // The zeroed address leaves the port at 0, which lets the system pick a free one;
        // getsockname reads it back below.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, 64);
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Started last, when the listener and all members are ready for accept_loop.
        thread_ = std::thread([this] { accept_loop(); });
    }
    ~TestHttpServer() {
        // Set before the listener is shut, so that accept_loop returns when it next wakes from
        // poll.
        stopping_ = true;
        ::shutdown(listen_, SHUT_RDWR);
        ::close(listen_);
        // The accepting thread ends first, so connections_ can no longer grow while its threads
        // are joined.
        thread_.join();
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& t : connections_) t.join();
    }
    int port() const { return port_; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int requests() const { return requests_; }

    static void send_all(int fd, const std::string& s) {
        std::size_t done = 0;
        while (done < s.size()) {
            // One send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a client
            // that has hung up into an error return instead of a SIGPIPE that would end the test
            // process.
            ssize_t n = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return;
            done += std::size_t(n);
        }
    }
    // Extra must be whole header lines, each ending in \r\n, since the blank line that closes the
    // headers follows it directly.
    static void respond(int fd, int code, const std::string& body, const std::string& extra = "") {
        send_all(fd, "HTTP/1.1 " + std::to_string(code) + " X\r\nContent-Length: " + std::to_string(body.size()) +
                         "\r\nConnection: close\r\n" + extra + "\r\n" + body);
    }

private:
    void accept_loop() {
        for (;;) {
            pollfd p{listen_, POLLIN, 0};
            // The 100 ms limit makes the loop look at stopping_ even when nobody connects.
            if (::poll(&p, 1, 100) < 0 || stopping_) return;
            if (!(p.revents & POLLIN)) continue;
            int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0) {
                if (stopping_) return;
                continue;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            connections_.emplace_back([this, fd] { serve(fd); });
        }
    }
    void serve(int fd) {
        std::string in;
        char buf[4096];
        // Reads up to the blank line after the headers; a request body is not waited for. Five
        // seconds of silence or a closed connection also end the loop, and whatever has arrived is
        // still parsed.
        while (in.find("\r\n\r\n") == std::string::npos && in.size() < 65536) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) break;
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            in.append(buf, std::size_t(n));
        }
        HttpRequest r;
        std::size_t eol = in.find("\r\n");
        std::string line = in.substr(0, eol);
        // The first and last spaces bound the target, so "GET /a HTTP/1.1" gives "/a". With a
        // single space s1 equals s2 and nothing is set.
        std::size_t s1 = line.find(' '), s2 = line.rfind(' ');
        if (s1 != std::string::npos && s2 > s1) {
            r.method = line.substr(0, s1);
            r.target = line.substr(s1 + 1, s2 - s1 - 1);
        }
        std::size_t pos = eol == std::string::npos ? in.size() : eol + 2;
        while (pos < in.size()) {
            std::size_t e = in.find("\r\n", pos);
            if (e == std::string::npos || e == pos) break;
            std::string h = in.substr(pos, e - pos);
            std::size_t c = h.find(':');
            if (c != std::string::npos) {
                std::string name = h.substr(0, c);
                for (char& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
                std::string v = h.substr(c + 1);
                while (!v.empty() && v.front() == ' ') v.erase(v.begin());
                r.headers[name] = v;
            }
            pos = e + 2;
        }
        // Counted before the handler runs, so a request whose handler is still waiting is
        // included.
        ++requests_;
        handler_(r, fd, stopping_);
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }

    Handler handler_;
    int listen_ = -1, port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> requests_{0};
    std::mutex mutex_;
    std::thread thread_;
    // Finished threads stay here too, until the destructor joins them.
    std::vector<std::thread> connections_;
};

}  // namespace sketch_test
