/*
 * Opens web and mail addresses by starting xdg-open. ShellExecuteW checks the verb, then the
 * address with is_openable_url, converts it to UTF-8, looks up the program and passes both to
 * spawn_detached. Each stage that fails returns its error code at once, so no process is started
 * for a refused address. The child is then reaped on a detached thread, and the caller does not
 * wait for it.
 */
#include "platform/shell/shell_execute.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "platform/shell/process_spawn.h"

namespace platform {
namespace {

constexpr std::size_t kMaxUrlLength = 32768;

// Folds ASCII letters only, so the locale has no influence and other characters stay as they are.
char16_t lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

// Only text is folded; start must already be in lower case, or it never matches.
bool starts_with_nocase(std::u16string_view text, std::u16string_view start) {
    if (text.size() < start.size()) return false;
    for (std::size_t i = 0; i < start.size(); ++i)
        if (lower(text[i]) != start[i]) return false;
    return true;
}

// UTF-16 to UTF-8; false for an unpaired surrogate.
bool to_utf8(std::u16string_view text, std::string* out) {
    out->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            // A surrogate pair becomes one code point, and ++i consumes its second half. D83D DE00
            // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written below as the four bytes F0
            // 9F 98 80.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        if (c < 0x80) {
            out->push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out->push_back(static_cast<char>(0xC0 | c >> 6));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out->push_back(static_cast<char>(0xE0 | c >> 12));
            out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out->push_back(static_cast<char>(0xF0 | c >> 18));
            out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return true;
}

// The regular-file test matters because folders usually carry execute permission too and would
// pass access alone.
bool executable_file(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The handle is only a number in pointer form, to be compared with the SE_ codes and never
// dereferenced.
HINSTANCE result(intptr_t code) {
    return reinterpret_cast<HINSTANCE>(code);
}

int hex_digit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    c = lower(c);
    return c >= u'a' && c <= u'f' ? c - u'a' + 10 : -1;
}

// Whether a mail address's header fields ("?name=value&...") ask to attach
// a file, which some mail programs do with a local file of the user's
// (names compared percent-decoded, without regard to case).
bool asks_for_attachment(std::u16string_view mailto) {
    std::size_t q = mailto.find(u'?');
    if (q == std::u16string_view::npos) return false;
    std::u16string_view fields = mailto.substr(q + 1);
    // Takes one field per turn. In "mailto:a@b?subject=x&%41ttach=f" the second name decodes to
    // "Attach", is folded to "attach" and gets the address refused. Without a further '&', amp is
    // npos and substr takes the whole rest.
    while (true) {
        std::size_t amp = fields.find(u'&');
        std::u16string_view field = fields.substr(0, amp);
        std::u16string name;
        for (std::size_t i = 0; i < field.size() && field[i] != u'='; ++i) {
            char16_t c = field[i];
            // An incomplete or non-hexadecimal escape stays in the name as plain characters; the
            // length test keeps both digit reads inside the field.
            if (c == u'%' && i + 2 < field.size() && hex_digit(field[i + 1]) >= 0 &&
                hex_digit(field[i + 2]) >= 0) {
                c = static_cast<char16_t>(hex_digit(field[i + 1]) * 16 + hex_digit(field[i + 2]));
                i += 2;
            }
            name += lower(c);
        }
        if (name == u"attach" || name == u"attachment") return true;
        if (amp == std::u16string_view::npos) return false;
        fields = fields.substr(amp + 1);
    }
}

}  // namespace

bool is_openable_url(std::u16string_view url) {
    if (url.empty() || url.size() > kMaxUrlLength) return false;
    for (char16_t c : url)
        if (c <= 0x20 || c == 0x7F) return false;
    if (starts_with_nocase(url, u"mailto:")) return !asks_for_attachment(url);
    return starts_with_nocase(url, u"http://") || starts_with_nocase(url, u"https://");
}

std::string find_xdg_open() {
    if (const char* path = std::getenv("PATH")) {
        std::string_view rest = path;
        while (!rest.empty()) {
            // With PATH "bin:/usr/bin" the relative "bin" is skipped and /usr/bin/xdg-open is
            // tried next. The last entry has no colon, which empties rest and ends the loop.
            std::size_t colon = rest.find(':');
            std::string_view dir = rest.substr(0, colon);
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
            if (dir.empty() || dir[0] != '/') continue;  // never the working folder
            std::string candidate = std::string(dir) + "/xdg-open";
            if (executable_file(candidate)) return candidate;
        }
    }
    return executable_file("/usr/bin/xdg-open") ? "/usr/bin/xdg-open" : std::string();
}

}  // namespace platform

HINSTANCE ShellExecuteW(HWND, const char16_t* verb, const char16_t* file, const char16_t*,
                        const char16_t*, int) {
    using namespace platform;
    // A null or empty verb counts as "open"; any other must match exactly, case included.
    if (verb && *verb && std::u16string_view(verb) != u"open") return result(SE_ERR_NOASSOC);
    if (!file || !is_openable_url(file)) return result(SE_ERR_ACCESSDENIED);
    std::string url;
    // is_openable_url lets unpaired surrogates through, so they are refused here, under the same
    // code as a forbidden address.
    if (!to_utf8(file, &url)) return result(SE_ERR_ACCESSDENIED);
    std::string program = find_xdg_open();
    if (program.empty()) return result(SE_ERR_FNF);
    // The program path is absolute, as spawn_detached demands, and the empty log path sends the
    // child's output to /dev/null.
    pid_t pid = spawn_detached(program, {url}, {});
    if (pid < 0) return result(SE_ERR_OOM);
    // xdg-open may stay until the browser is closed; its end is awaited
    // apart so that it leaves no zombie behind.
    std::thread([pid] {
        // pid is captured by value because ShellExecuteW has usually returned by the time the
        // child ends. A wait interrupted by a signal is repeated; the exit status is dropped.
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return result(SE_SUCCESS);
}
