// norv-inspect [--mapdb] COMMAND FILE [ARGS...]
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>

#include "util/exception.h"
#include "util/utf8.h"
#include "tools/inspect/inspect.h"

namespace {

// Output held in memory until released (or until it grows past the limit),
// then passed through to the target.
class held_output : public std::streambuf {
public:
    held_output(std::streambuf* target, std::size_t limit) : target_(target), limit_(limit) {}
    // Sends what is held; later output goes straight through.
    void release() {
        if (released_) return;
        released_ = true;
        target_->sputn(held_.data(), static_cast<std::streamsize>(held_.size()));
        std::string().swap(held_);
    }
    bool released() const { return released_; }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (!released_ && held_.size() + static_cast<std::size_t>(n) > limit_) release();
        if (released_) return target_->sputn(s, n);
        held_.append(s, static_cast<std::size_t>(n));
        return n;
    }
    int sync() override { return released_ ? target_->pubsync() : 0; }

private:
    std::streambuf* target_;
    std::size_t limit_;
    std::string held_;
    bool released_ = false;
};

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
    // Output is held first so that a failure part-way prints only the error
    // (up to a limit: long output goes out as it is written).
    held_output held(std::cout.rdbuf(), norv_inspect::kHeldOutput);
    std::ostream out(&held);
    norv_inspect::context ctx{std::vector<std::string>(words.begin() + 1, words.end()), mapdb, out,
                              [&] { held.release(); }};
    try {
        int rc = cmd->run(ctx);
        held.release();
        std::cout.flush();
        return rc;
    } catch (const tstd::texception& e) {
        std::cout.flush();  // rows that went out come before the error
        std::cerr << "error: " << unicore::to_utf8(e.wide_message()) << "\n";
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "error: " << e.what() << "\n";
    } catch (...) {
        std::cout.flush();
        std::cerr << "error: unknown failure\n";
    }
    return 1;
}
