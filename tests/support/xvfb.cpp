#include "tests/support/xvfb.h"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

namespace norv_test {

bool private_xvfb::start(int width, int height) {
    if (running()) return true;
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", "-terminate", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        ssize_t n = read(fds[0], &c, 1);
        if (n <= 0 || c == '\n') break;
        number.push_back(c);
    }
    close(fds[0]);
    if (number.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return false;
    }
    pid_ = pid;
    display_ = ":" + number;
    return true;
}

void private_xvfb::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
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
