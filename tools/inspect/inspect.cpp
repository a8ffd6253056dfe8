/*
 * Keeps the list of commands and the helpers that commands share for printing text and reading
 * arguments. The list fills while static objects are built, before main() looks a word up in it.
 * UTF-16 text goes through escape(), which joins surrogates before each code point is escaped and
 * encoded. Bad arguments leave through usage_error() as an exception. take_flag() and
 * take_option() shorten ctx.args, so they must run before expect_args() counts what is left.
 */
#include "tools/inspect/inspect.h"

#include <charconv>
#include <stdexcept>

#include "util/ansi.h"

namespace norv_inspect {
namespace {

// The list is built on the first call, so a registrar in another source file can use it whatever
// the order of static initialisation.
std::vector<command>& registry() {
    static std::vector<command> all;
    return all;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // For example, 0x20AC gives E2 82 AC: the top 4 bits, then two groups of 6.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The backslash is escaped too, so that a line feed and a typed backslash followed by n print
// differently.
void append_escaped(std::string& out, char32_t cp) {
    switch (cp) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            append_utf8(out, cp);
    }
}

}  // namespace

registrar::registrar(const command& c) {
    registry().push_back(c);
}

const std::vector<command>& commands() {
    return registry();
}

void usage_error(const std::string& text) {
    throw std::invalid_argument(text);
}

std::string escape(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Each half carries 10 bits: D83D DE00 gives 0xF400 | 0x200, and adding 0x10000 makes
            // 0x1F600.
            cp = (((cp & 0x3FF) << 10) | (text[i + 1] & 0x3FF)) + 0x10000;
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;  // an unpaired surrogate has no UTF-8 form
        }
        append_escaped(out, cp);
    }
    return out;
}

std::string escape_utf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        // Bytes of multi-byte sequences pass through; only ASCII controls are escaped.
        auto u = static_cast<unsigned char>(c);
        if (u < 0x80)
            append_escaped(out, u);
        else
            out.push_back(c);
    }
    return out;
}

std::string escape_ansi(std::string_view text) {
    return escape(unicore::ansi_to_wide(text));
}

std::string hex(const uint8_t* data, std::size_t size) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 15]);
    }
    return out;
}

std::string hex(const std::vector<uint8_t>& data) {
    return hex(data.data(), data.size());
}

int64_t parse_int(const std::string& text, int64_t min, int64_t max) {
    int64_t v = 0;
    // Stopping before the end of the text is an error, so "12x" is refused as well as an empty
    // text or one too large for 64 bits.
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size() || v < min || v > max)
        usage_error("invalid number: " + text);
    return v;
}

// Only the first match is removed; a repeated flag stays and counts as a positional argument.
bool take_flag(context& ctx, std::string_view flag) {
    for (auto it = ctx.args.begin(); it != ctx.args.end(); ++it) {
        if (*it == flag) {
            ctx.args.erase(it);
            return true;
        }
    }
    return false;
}

// When the option is absent, value is left as it was, so a caller can put a default there first.
// The next word is taken whatever it looks like, even another option.
bool take_option(context& ctx, std::string_view name, std::string& value) {
    for (std::size_t i = 0; i < ctx.args.size(); ++i) {
        if (ctx.args[i] == name) {
            if (i + 1 >= ctx.args.size())
                usage_error(std::string("missing value for ") + std::string(name));
            value = ctx.args[i + 1];
            ctx.args.erase(ctx.args.begin() + i, ctx.args.begin() + i + 2);
            return true;
        }
    }
    return false;
}

void expect_args(const context& ctx, std::size_t n, const char* usage) {
    if (ctx.args.size() != n) usage_error(std::string("usage: norv-inspect ") + usage);
}

}  // namespace norv_inspect
