// Runs one of the program's command-line tools for a test: its exit status
// and what it wrote to standard output and standard error.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace norv_test {

struct tool_result {
    int status = -1;  // the exit status, -1 when the tool did not exit normally
    std::string out;  // standard output, then standard error when merged
};

// Runs "tool args" through the shell; with merge_stderr standard error is
// part of out, else it goes to the file err_path when given.
inline tool_result run_tool(const std::string& tool, const std::string& args,
                            bool merge_stderr = true, const std::string& err_path = {}) {
    std::string cmd = tool + " " + args;
    if (merge_stderr)
        cmd += " 2>&1";
    else if (!err_path.empty())
        cmd += " 2>" + err_path;
    tool_result r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 256> buf;
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

}  // namespace norv_test
