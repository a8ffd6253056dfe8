/*
 * Turns a tab-separated text of numbered strings into entries and serves them by id. The first
 * load_resource_string call parses the built-in text into a shared map; later calls only read that
 * map, so they need no lock beyond the call_once check. parse_string_table splits lines, counts
 * them and rejects repeated ids, while parse_line judges a single line.
 */
#include "util/resource_string.h"

#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "util/utf8.h"

namespace unicore {
namespace {

bool parse_line(std::string_view line, string_table_entry& out) {
    std::size_t tab = line.find('\t');
    if (tab == 0 || tab == std::string_view::npos || tab > 10) return false;  // at most 10 digits
    std::uint64_t id = 0;
    for (std::size_t i = 0; i < tab; ++i) {
        if (line[i] < '0' || line[i] > '9') return false;
        id = id * 10 + static_cast<unsigned>(line[i] - '0');
    }
    // Ten digits can exceed 32 bits: 4294967295 passes, 4294967296 is rejected. The 64-bit
    // accumulator holds any ten-digit number.
    if (id > 0xFFFFFFFFu) return false;
    std::string text;
    for (std::size_t i = tab + 1; i < line.size(); ++i) {
        char c = line[i];
        if (c != '\\') {
            text.push_back(c);
            continue;
        }
        if (++i == line.size()) return false;
        switch (line[i]) {
            case 'n':
                text.push_back('\n');
                break;
            case 't':
                text.push_back('\t');
                break;
            case '\\':
                text.push_back('\\');
                break;
            default:
                return false;
        }
    }
    std::u16string wide = from_utf8(text);
    // from_utf8 reports bad input as an empty string, so an empty result is a failure only when
    // there was text to convert. An id with nothing after the tab is valid.
    if (wide.empty() && !text.empty()) return false;
    out.id = static_cast<std::uint32_t>(id);
    out.text = std::move(wide);
    return true;
}

}  // namespace

std::vector<string_table_entry> parse_string_table(std::string_view text,
                                                   std::vector<std::size_t>* bad_lines) {
    std::vector<string_table_entry> entries;
    std::unordered_set<std::uint32_t> seen;
    std::size_t number = 0;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // On the last line end is npos, and end + 1 would wrap to 0 and start the text over.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        string_table_entry e;
        // An id is recorded only once its line has parsed, so a malformed line does not block a
        // later good one. Among good duplicates the first wins.
        if (parse_line(line, e) && seen.insert(e.id).second) {
            entries.push_back(std::move(e));
        } else if (bad_lines) {
            bad_lines->push_back(number);
        }
    }
    return entries;
}

std::u16string load_resource_string(std::uint32_t id) {
    static std::once_flag once;
    static std::unordered_map<std::uint32_t, std::u16string>* table;
    std::call_once(once, [] {
        // The map is never deleted, so it stays usable during static destruction.
        table = new std::unordered_map<std::uint32_t, std::u16string>();
        for (auto& e : parse_string_table(builtin_string_table(), nullptr))
            table->emplace(e.id, std::move(e.text));
    });
    auto it = table->find(id);
    return it == table->end() ? std::u16string() : it->second;
}

}  // namespace unicore
