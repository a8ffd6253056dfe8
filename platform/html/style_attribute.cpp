/*
 * Splits a style attribute into an ordered list of names and values, which one function searches
 * and the other edits and joins again. Names are compared exactly, case included. Where a name
 * occurs twice, reading gives the first value, while writing changes both.
 */
#include "platform/html/style_attribute.h"

#include <utility>
#include <vector>

namespace html {

namespace {

std::string_view trim(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

std::vector<std::pair<std::string, std::string>> declarations(std::string_view style) {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t start = 0;
    while (start <= style.size()) {
        std::size_t end = style.find(';', start);
        if (end == std::string_view::npos) end = style.size();
        std::string_view d = style.substr(start, end - start);
        std::size_t colon = d.find(':');
        // A piece without a colon or without a name is dropped, so setting a declaration also
        // removes such pieces from the attribute: "color:red; ;x" set to blue comes back as
        // "color:blue;".
        if (colon != std::string_view::npos) {
            std::string_view n = trim(d.substr(0, colon));
            if (!n.empty())
                out.emplace_back(std::string(n), std::string(trim(d.substr(colon + 1))));
        }
        start = end + 1;
    }
    return out;
}

}  // namespace

bool get_style_declaration(std::string_view style, std::string_view name, std::string& value) {
    for (const auto& [n, v] : declarations(style))
        if (n == name) {
            value = v;
            return true;
        }
    // Here value is left as the caller had it.
    return false;
}

std::string set_style_declaration(std::string_view style, std::string_view name,
                                  std::string_view value) {
    auto all = declarations(style);
    bool found = false;
    for (auto& [n, v] : all)
        if (n == name) {
            v.assign(value);
            found = true;
        }
    if (!found) all.emplace_back(std::string(name), std::string(value));
    std::string out;
    for (const auto& [n, v] : all) {
        out += n;
        out += ':';
        out += v;
        out += ';';
    }
    return out;
}

}  // namespace html
