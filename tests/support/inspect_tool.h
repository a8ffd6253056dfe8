// Runs norv-inspect, which lies beside the test program (or in
// $NORV_BIN_DIR), and collects what it prints on both streams.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace norv_test {

struct tool_result {
    std::string out;  // standard output and standard error
    int status;       // the exit status; -1 when it did not exit normally
};

inline std::string tool_dir() {
    if (const char* bin = std::getenv("NORV_BIN_DIR")) return bin;
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    return self.substr(0, self.rfind('/'));
}

inline tool_result run_inspect(const std::string& args) {
    std::string cmd = tool_dir() + "/norv-inspect " + args + " 2>&1";
    tool_result r{"", -1};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

}  // namespace norv_test
