// norv-inspect [--mapdb] COMMAND FILE [ARGS...]
#include <cstring>
#include <iostream>
#include <sstream>

#include "util/exception.h"
#include "util/utf8.h"
#include "tools/inspect/inspect.h"

namespace {

int print_usage(std::ostream& os) {
    os << "usage: norv-inspect [--mapdb] COMMAND FILE [ARGS...]\ncommands:\n";
    for (const auto& c : norv_inspect::commands()) os << "  " << c.usage << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    std::vector<std::string> words(argv + 1, argv + argc);
    bool mapdb = false;
    if (!words.empty() && words[0] == "--mapdb") {
        mapdb = true;
        words.erase(words.begin());
    }
    if (words.empty() || words[0] == "--help" || words[0] == "-h") return print_usage(std::cerr);
    const norv_inspect::command* cmd = nullptr;
    for (const auto& c : norv_inspect::commands())
        if (words[0] == c.name) cmd = &c;
    if (!cmd) {
        std::cerr << "error: unknown command: " << words[0] << "\n";
        return 1;
    }
    // Output is collected first so that a failure part-way prints only the error.
    std::ostringstream out;
    norv_inspect::context ctx{std::vector<std::string>(words.begin() + 1, words.end()), mapdb, out};
    try {
        int rc = cmd->run(ctx);
        std::cout << out.str();
        std::cout.flush();
        return rc;
    } catch (const tstd::texception& e) {
        std::cerr << "error: " << unicore::to_utf8(e.wide_message()) << "\n";
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "error: unknown failure\n";
    }
    return 1;
}
