// norv-inspect: prints what a city file holds.
//
// Each command lives in a file of its own and registers itself with
// NORV_INSPECT_COMMAND; main() finds it by its word.  Output goes to
// ctx.out, held until the command has ended so that a failure prints only
// the error, except past kHeldOutput bytes or after ctx.stream(): from then
// on it goes out as it is written.  Any exception becomes "error: <text>"
// on standard error and exit status 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace norv_inspect {

// Output held back at most, in bytes.
constexpr std::size_t kHeldOutput = 1 << 20;

struct context {
    std::vector<std::string> args;  // the words after the command word (FILE first)
    bool mapdb = false;             // --mapdb was given before the command word
    std::ostream& out;
    // Sends what is held and everything after it out as it comes: for
    // commands whose output is as long as the file claims (rows).
    std::function<void()> stream = [] {};
};

using command_fn = int (*)(context&);

struct command {
    const char* name;
    command_fn run;
    const char* usage;
};

struct registrar {
    explicit registrar(const command& c);
};

const std::vector<command>& commands();

// A usage error: printed as "error: <text>", exit status 1.
[[noreturn]] void usage_error(const std::string& text);

// Texts as UTF-8 with \\, \t, \n and \r escaped.
std::string escape(std::u16string_view text);
std::string escape_utf8(std::string_view utf8);
// Windows-1251 bytes as escaped UTF-8.
std::string escape_ansi(std::string_view text);
// Bytes in lowercase hex.
std::string hex(const std::vector<uint8_t>& data);
std::string hex(const uint8_t* data, std::size_t size);

// Argument parsing helpers; numbers may be negative and are never options.
int64_t parse_int(const std::string& text, int64_t min, int64_t max);
// Removes a flag (such as "--quick") from the arguments; true when it was there.
bool take_flag(context& ctx, std::string_view flag);
// Removes "--name VALUE" from the arguments; true when it was there.
bool take_option(context& ctx, std::string_view name, std::string& value);
// Requires exactly n positional arguments (after flags were taken).
void expect_args(const context& ctx, std::size_t n, const char* usage);

}  // namespace norv_inspect

#define NORV_INSPECT_CAT2(a, b) a##b
#define NORV_INSPECT_CAT(a, b) NORV_INSPECT_CAT2(a, b)
#define NORV_INSPECT_COMMAND(word, fn, usage_text) \
    static ::norv_inspect::registrar NORV_INSPECT_CAT(norv_inspect_reg_, __LINE__)({word, fn, usage_text})
