// A stand-in xdg-open for tests that open addresses: a script put first on
// $PATH that reports each start (its arguments) through a FIFO, which the
// test reads with a generous bound instead of sleeping.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace norv_test {

class fake_xdg_open {
public:
    fake_xdg_open() {
        fifo_ = dir_ / "starts";
        mkfifo(fifo_.c_str(), 0600);
        // Our own writer end keeps the FIFO from reporting a hang-up between
        // two starts.
        read_fd_ = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        write_fd_ = open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        std::string script = dir_ / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\n"
                                 "out=\"$#\"\n"
                                 "for a in \"$@\"; do out=\"$out\n$a\"; done\n"
                                 "printf '%s\\n--end--\\n' \"$out\" > '"
                              << fifo_ << "'\n";
        chmod(script.c_str(), 0700);
        const char* path = std::getenv("PATH");
        saved_path_ = path ? path : "";
        std::string new_path = dir_.path() + (path ? ":" + saved_path_ : std::string());
        setenv("PATH", new_path.c_str(), 1);
    }
    ~fake_xdg_open() {
        setenv("PATH", saved_path_.c_str(), 1);
        close(read_fd_);
        close(write_fd_);
    }
    fake_xdg_open(const fake_xdg_open&) = delete;
    fake_xdg_open& operator=(const fake_xdg_open&) = delete;

    // The arguments of the next start, or nothing when none came within the
    // bound.
    std::optional<std::vector<std::string>> next(
        std::chrono::milliseconds bound = std::chrono::seconds(60)) {
        auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;) {
            std::size_t end = buffer_.find("\n--end--\n");
            if (end != std::string::npos) {
                std::string record = buffer_.substr(0, end);
                buffer_.erase(0, end + 9);
                std::vector<std::string> lines;
                std::size_t pos = 0;
                while (pos <= record.size()) {
                    std::size_t nl = record.find('\n', pos);
                    if (nl == std::string::npos) nl = record.size();
                    lines.push_back(record.substr(pos, nl - pos));
                    pos = nl + 1;
                }
                // lines[0] is the count; the arguments follow.
                lines.erase(lines.begin());
                return lines;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{read_fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buf[4096];
            ssize_t n = read(read_fd_, buf, sizeof buf);
            if (n > 0) buffer_.append(buf, static_cast<std::size_t>(n));
        }
    }
    // Whether a start is waiting now (without waiting for one).
    bool pending() {
        pollfd p{read_fd_, POLLIN, 0};
        return poll(&p, 1, 0) > 0 || buffer_.find("\n--end--\n") != std::string::npos;
    }

private:
    temp_dir dir_;
    std::string fifo_;
    int read_fd_ = -1;
    int write_fd_ = -1;
    std::string saved_path_;
    std::string buffer_;
};

}  // namespace norv_test
