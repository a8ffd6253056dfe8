/*
 * Prints a layer tree as tab-separated lines. describe_tree appends a line for the object and
 * recurses into folders, passing names through collapse_space so that no tab or line break in them
 * splits a line, and positions through format_coordinate. Output is appended to the caller's
 * string, never cleared.
 */
#include "sketchlayer/tree_text.h"

#include <cmath>
#include <charconv>
#include <cstdio>
#include <string>

namespace sketch {

std::string format_coordinate(double v) {
    if (!std::isfinite(v)) return "nan";
    // Rounded in decimal from the shortest text of the value, so that a value
    // read from "37.12345675" rounds up as its text says.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::fixed);
    std::string t(buf, r.ptr);
    std::size_t dot = t.find('.');
    std::string ip = dot == std::string::npos ? t : t.substr(0, dot);
    std::string fp = dot == std::string::npos ? "" : t.substr(dot + 1);
    bool up = fp.size() > 7 && fp[7] >= '5';
    fp.resize(7, '0');
    std::string digits = ip + fp;
    // 9.99999995 is cut to the digits 99999999; the carry turns them all to 0 and puts a 1 in
    // front, giving 10.0000000.
    if (up) {
        int i = int(digits.size()) - 1;
        while (i >= 0 && digits[std::size_t(i)] == '9') digits[std::size_t(i--)] = '0';
        if (i < 0) digits.insert(digits.begin(), '1');
        else ++digits[std::size_t(i)];
    }
    std::string out = digits.substr(0, digits.size() - 7) + "." + digits.substr(digits.size() - 7);
    // Tested after rounding, so -0.00000001 loses its sign.
    bool zero = out.find_first_not_of("0.") == std::string::npos;
    return (v < 0 && !zero ? "-" : "") + out;
}

std::string collapse_space(const std::string& s) {
    std::string out;
    bool space = false;
    for (char c : s) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            space = true;
            continue;
        }
        // Written only ahead of a further character, which also trims both ends.
        if (space && !out.empty()) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

void describe_tree(const TUIObject* o, int depth, std::string& out) {
    static const char* kinds[] = {"folder", "group", "point", "line", "polygon"};
    // Indexed by the enum's value: the names must keep its order.
    out += kinds[int(o->kind)];
    out += '\t';
    out += std::to_string(depth);
    out += '\t';
    out += collapse_space(o->name);
    // Objects without points get this tab too, so the field count stays the same.
    out += '\t';
    if (auto* m = dynamic_cast<const TUIMapObject*>(o)) {
        bool first = true;
        for (const auto& p : m->points) {
            if (!first) out += ' ';
            first = false;
            out += format_coordinate(p.lon);
            out += ',';
            out += format_coordinate(p.lat);
        }
    }
    out += '\n';
    if (auto* f = dynamic_cast<const TUIFolder*>(o))
        for (const auto& c : f->children) describe_tree(c.get(), depth + 1, out);
}

}  // namespace sketch
