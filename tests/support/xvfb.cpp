#include "tests/support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace norv_test {

namespace {

// The server's local socket is there.  (A connection would not do: the
// server, started with -terminate, ends when its first client goes.)
bool socket_there(const std::string& number) {
    struct stat st;
    return stat(("/tmp/.X11-unix/X" + number).c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

void end_server(pid_t pid) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

}  // namespace

// One start: the server's display number, or none when it did not come up
// (the server then has ended).  Its messages go to `log`.
bool private_xvfb::start_once(int width, int height, const std::string& log) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        // The display number goes to a descriptor that stays open in the
        // server; its messages to the log, not into the test's output.
        int out = dup(fds[1]);
        int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err >= 0) {
            dup2(err, 1);
            dup2(err, 2);
        }
        std::string fd = std::to_string(out);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", "-terminate", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // A busy machine may take long to start the server: only a server that
    // ends or names no display is taken as failed early.
    auto end = std::chrono::steady_clock::now() + kGenerousWait;
    while (std::chrono::steady_clock::now() < end) {
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        ssize_t n = read(fds[0], &c, 1);
        if (n <= 0 || c == '\n') break;
        number.push_back(c);
    }
    close(fds[0]);
    bool digits = !number.empty() && number.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || waitpid(pid, nullptr, WNOHANG) != 0 || !socket_there(number)) {
        end_server(pid);
        return false;
    }
    pid_ = pid;
    display_ = ":" + number;
    return true;
}

bool private_xvfb::start(int width, int height) {
    if (running()) return true;
    if (system("command -v Xvfb >/dev/null 2>&1") != 0) return false;
    // A server may fail to come up when another one takes the display it
    // tried at the same moment: each start picks its display itself
    // (-displayfd) and a failed start is tried again.
    std::string log = (std::filesystem::temp_directory_path() /
                       ("norv-xvfb-" + std::to_string(getpid()) + "-" +
                        std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".log"))
                          .string();
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        if (start_once(width, height, log)) {
            unlink(log.c_str());
            return true;
        }
    }
    // The last server's own words tell why none came up.
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) fprintf(stderr, "Xvfb: %s\n", line.c_str());
    unlink(log.c_str());
    return false;
}

void private_xvfb::stop() {
    if (pid_ <= 0) return;
    end_server(pid_);
    pid_ = 0;
    display_.clear();
}

std::string artefact_path(const std::string& name) {
    std::filesystem::path dir;
    if (const char* env = getenv("NORV_ARTEFACT_DIR"); env && *env) {
        dir = env;
    } else {
#ifdef NORV_TEST_ARTEFACT_DIR
        dir = NORV_TEST_ARTEFACT_DIR;
#else
        dir = std::filesystem::temp_directory_path() / "norv-test-artefacts";
#endif
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return (dir / name).string();
}

bool pump_until(const std::function<void()>& pump, const std::function<bool()>& done,
                std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        pump();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pump();
    return done();
}

}  // namespace norv_test
