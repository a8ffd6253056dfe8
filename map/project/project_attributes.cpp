/*
 * Turns attribute text of the project description into integers, doubles, strings and booleans
 * without reporting errors: unreadable numbers give 0 and unknown boolean words false. The readers
 * write through their pointer only when the attribute exists, so a caller sets its defaults first.
 * No state is kept between calls.
 */
#include "map/project/project_attributes.h"

#include <cmath>
#include <cstdlib>

#include "util/xml.h"

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

}  // namespace

int32_t ParseProjectInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_blank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        // The cap is one above INT32_MAX so that the lowest value stays reachable: "-3000000000"
        // gives -2147483648, "3000000000" gives 2147483647. It also keeps long digit runs from
        // overflowing the 64-bit sum.
        if (v > int64_t(INT32_MAX) + 1) v = int64_t(INT32_MAX) + 1;  // saturate
    }
    if (negative) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    return static_cast<int32_t>(v);
}

double ParseProjectDouble(std::string_view text) {
    std::string s(text.substr(0, 64));
    double v = std::strtod(s.c_str(), nullptr);
    // Overflow such as "1e999" yields infinity, and "nan" a NaN; both become 0.
    return std::isfinite(v) ? v : 0;
}

void ReadIntAttribute(const unicore::ElementNode& e, std::string_view name, int32_t* value) {
    if (const unicore::AttributeNode* a = e.attribute(name)) *value = ParseProjectInt(a->value());
}

void ReadDoubleAttribute(const unicore::ElementNode& e, std::string_view name, double* value) {
    if (const unicore::AttributeNode* a = e.attribute(name))
        *value = ParseProjectDouble(a->value());
}

void ReadTextAttribute(const unicore::ElementNode& e, std::string_view name, std::string* value) {
    if (const unicore::AttributeNode* a = e.attribute(name)) *value = a->value();
}

bool GetBoolAttribute(const unicore::ElementNode& e, std::string_view name, bool fallback) {
    const unicore::AttributeNode* a = e.attribute(name);
    // Only absence selects the fallback; a present but empty attribute is false.
    if (!a) return fallback;
    return ElementNameIs(a->value(), "true") || ElementNameIs(a->value(), "yes") ||
           a->value() == "1";
}

bool ElementNameIs(const std::string& name, std::string_view wanted) {
    if (name.size() != wanted.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (lower(name[i]) != lower(wanted[i])) return false;
    return true;
}
