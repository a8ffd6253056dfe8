// Small scans of tool output: the number after a word, every occurrence of
// a text, the attribute values of pdftotext's word boxes.
#pragma once

#include <string>
#include <vector>

namespace print_test {

// The number that follows `word` (after spaces) at its first occurrence
// from `from` on; -1 when there is none.
inline long number_after(const std::string& text, const std::string& word, std::size_t from = 0) {
    std::size_t at = text.find(word, from);
    if (at == std::string::npos) return -1;
    at += word.size();
    while (at < text.size() && text[at] == ' ') ++at;
    if (at >= text.size() || text[at] < '0' || text[at] > '9') return -1;
    long v = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && v < 100000000)
        v = v * 10 + (text[at++] - '0');
    return v;
}

inline void replace_all(std::string& s, const std::string& from, const std::string& to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

// The value of attr="..." after position at; empty when missing.
inline std::string attribute(const std::string& text, std::size_t at, const std::string& attr) {
    std::size_t a = text.find(attr + "=\"", at);
    if (a == std::string::npos) return {};
    a += attr.size() + 2;
    std::size_t b = text.find('"', a);
    return b == std::string::npos ? std::string() : text.substr(a, b - a);
}

}  // namespace print_test
