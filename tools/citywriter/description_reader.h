// Reader of the text format in which a demo city is described (the file in
// demo/): UTF-8 lines, "# comment" lines, "[section]" headers (a section
// name may repeat: each header starts a new record) and "key = value" lines;
// a line that starts with white space continues the value of the line
// before it.  Typed access reports every problem as a std::runtime_error
// naming the file's line, so a mistake in the description stops the build
// with a clear message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/citywriter/plan_geometry.h"

namespace citywriter {

struct description_section {
    std::string file;  // for messages
    std::string name;
    int line = 0;
    std::vector<std::pair<std::string, std::string>> values;  // key, value (UTF-8)
    std::vector<int> lines;                                   // line of each value

    // The one value of a key; throws when it is missing (unless a default
    // is given) or given twice.
    bool has(const std::string& key) const;
    std::string text(const std::string& key) const;
    std::string text(const std::string& key, const std::string& fallback) const;
    std::u16string wtext(const std::string& key) const;
    std::u16string wtext(const std::string& key, const std::u16string& fallback) const;
    // Numbers are finite and at most kMaxNumber in size; points lie within
    // kMaxReach metres of the town centre; a list holds at most
    // kMaxListItems numbers or points.
    static constexpr double kMaxNumber = 1e7;
    static constexpr double kMaxReach = 40000;
    static constexpr std::size_t kMaxListItems = 100000;
    double number(const std::string& key) const;
    double number(const std::string& key, double fallback) const;
    // A whole number from lo to hi (else a failure naming the range).
    long long whole(const std::string& key, long long lo, long long hi) const;
    long long whole(const std::string& key, long long lo, long long hi, long long fallback) const;
    // Lists: items separated by ';' (texts) or white space (points "x,y").
    std::vector<std::u16string> wlist(const std::string& key) const;
    std::vector<double> numbers(const std::string& key) const;  // separated by ',' or space
    std::vector<vec2> points(const std::string& key) const;
    vec2 point(const std::string& key) const;
    // Every value of a repeatable key, in order.
    std::vector<std::string> all(const std::string& key) const;

    [[noreturn]] void fail(const std::string& key, const std::string& what) const;
    // The same for the occurrence-th value (from 0) of a key given repeatedly.
    [[noreturn]] void fail(const std::string& key, std::size_t occurrence,
                           const std::string& what) const;
};

struct description_file {
    std::string path;
    std::vector<description_section> sections;

    std::vector<const description_section*> named(const std::string& name) const;
    // The one section of a name; throws when there is none or several.
    const description_section& only(const std::string& name) const;
};

// Parses the text (path names it in messages).  Throws std::runtime_error
// on a line that is neither a comment, a header, a value nor a continuation,
// on a value before the first header, and on text that is not UTF-8.
description_file parse_description(const std::string& text, const std::string& path);
description_file read_description(const std::string& path);

// UTF-8 to UTF-16 with validation (throws std::runtime_error on bad bytes).
std::u16string checked_utf16(const std::string& utf8);
// UTF-16 to UTF-8 (for messages and file names).
std::string utf8_of(std::u16string_view text);

}  // namespace citywriter
