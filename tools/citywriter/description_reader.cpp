/*
 * Works in two stages: parse_description cuts the text into sections of raw key and value strings,
 * and the typed getters convert a value only when it is asked for. read_description merely loads
 * the bytes and hands them on. The getters for single values and lists start from text(), which
 * insists on exactly one occurrence of the key. A section keeps the line of each value beside it,
 * so an error found long after parsing can still name its place.
 */
#include "tools/citywriter/description_reader.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace citywriter {
namespace {

constexpr std::size_t kMaxDescriptionBytes = 4u << 20;

// Strips blanks at both ends; a string of nothing but blanks gives an empty one.
std::string trimmed(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    std::size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Each character of separators splits on its own, and pieces that are blank after trimming are
// dropped: "1, ,2" split on "," gives "1" and "2".
std::vector<std::string> split_on(const std::string& s, const std::string& separators) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (separators.find(c) != std::string::npos) {
            std::string t = trimmed(cur);
            if (!t.empty()) out.push_back(t);
            cur.clear();
        } else {
            cur += c;
        }
    }
    std::string t = trimmed(cur);
    if (!t.empty()) out.push_back(t);
    return out;
}

// Accepts s only if strtod consumes all of it, so "12m" fails because end stops at the m. errno is
// cleared first because strtod sets it on a range error but does not reset it on success. The
// isfinite test turns away "inf" and "nan", which strtod itself accepts.
bool parse_double(const std::string& s, double& out) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return errno == 0 && end == s.c_str() + s.size() && std::isfinite(out);
}

}  // namespace

std::u16string checked_utf16(const std::string& s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp = 0;
        int extra = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F, extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F, extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07, extra = 3;
        } else {
            throw std::runtime_error("the text is not UTF-8");
        }
        // i + extra is the index of the sequence's last byte, so this one test keeps the loop
        // below inside the string.
        if (i + extra >= s.size() && extra > 0) throw std::runtime_error("the text is not UTF-8");
        for (int k = 1; k <= extra; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) throw std::runtime_error("the text is not UTF-8");
            cp = (cp << 6) | (d & 0x3F);
        }
        // The smallest code point that needs 0, 1, 2 or 3 continuation bytes. A lower result is an
        // overlong form: C0 80 decodes to 0, below 0x80, and is refused. Surrogate values are
        // refused too.
        static const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            throw std::runtime_error("the text is not UTF-8");
        // Code points above 0xFFFF become a surrogate pair: 0x1F600 leaves 0xF600, whose upper
        // bits 0x3D give D83D and lower ten bits 0x200 give DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
        i += 1 + extra;
    }
    return out;
}

// Does not validate: a surrogate without its partner is not joined and goes through the three-byte
// branch, giving bytes that checked_utf16 would reject.
std::string utf8_of(std::u16string_view t) {
    std::string out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        uint32_t c = t[i];
        // A high half followed by a low half is one character; the ++i inside the sum consumes the
        // low half so that the loop does not encode it again.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < t.size() && t[i + 1] >= 0xDC00 &&
            t[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (t[++i] - 0xDC00);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Blames the last occurrence of the key, so for a key given twice the message names the second
// line. With no occurrence the index 0 matches nothing and the header's line is used.
void description_section::fail(const std::string& key, const std::string& what) const {
    std::size_t count = 0;
    for (const auto& v : values) count += v.first == key;
    fail(key, count ? count - 1 : 0, what);
}

void description_section::fail(const std::string& key, std::size_t occurrence,
                               const std::string& what) const {
    // The header's line stands unless the wanted occurrence is found. seen advances only on a
    // matching key, because && skips its right side otherwise.
    int at = line;
    std::size_t seen = 0;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i].first == key && seen++ == occurrence) at = lines[i];
    std::ostringstream m;
    m << file << ": line " << at << ", [" << name << "]";
    if (!key.empty()) m << " " << key;
    m << ": " << what;
    throw std::runtime_error(m.str());
}

bool description_section::has(const std::string& key) const {
    for (const auto& [k, v] : values)
        if (k == key) return true;
    return false;
}

std::vector<std::string> description_section::all(const std::string& key) const {
    std::vector<std::string> out;
    for (const auto& [k, v] : values)
        if (k == key) out.push_back(v);
    return out;
}

// fail does not return, so v[0] is reached only with exactly one value.
std::string description_section::text(const std::string& key) const {
    std::vector<std::string> v = all(key);
    if (v.empty()) fail(key, "missing");
    if (v.size() > 1) fail(key, "given more than once");
    return v[0];
}

// The fallback stands in for a missing key only; a repeated key still throws, and a key with an
// empty value returns that empty value.
std::string description_section::text(const std::string& key, const std::string& fallback) const {
    return has(key) ? text(key) : fallback;
}

std::u16string description_section::wtext(const std::string& key) const {
    try {
        return checked_utf16(text(key));
    } catch (const std::runtime_error& e) {
        // A conversion error carries no position, so fail adds file, line and key. The message for
        // a missing key already has them and passes on unchanged.
        if (has(key)) fail(key, e.what());
        throw;
    }
}

std::u16string description_section::wtext(const std::string& key,
                                          const std::u16string& fallback) const {
    return has(key) ? wtext(key) : fallback;
}

double description_section::number(const std::string& key) const {
    double v;
    if (!parse_double(trimmed(text(key)), v)) fail(key, "not a number");
    // Lengths, angles and factors of a town: nothing near the doubles' range,
    // which the planner would turn into whole numbers or loop counts.
    if (std::fabs(v) > kMaxNumber) fail(key, "out of range");
    return v;
}

double description_section::number(const std::string& key, double fallback) const {
    return has(key) ? number(key) : fallback;
}

// number() has already limited the size to kMaxNumber, where a double holds whole numbers exactly,
// so the final cast loses nothing. "1e3" is accepted as 1000, while 2.5 differs from its floor and
// fails.
long long description_section::whole(const std::string& key, long long lo, long long hi) const {
    double v = number(key);
    if (v != std::floor(v) || v < double(lo) || v > double(hi))
        fail(key, "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
    return static_cast<long long>(v);
}

long long description_section::whole(const std::string& key, long long lo, long long hi,
                                     long long fallback) const {
    return has(key) ? whole(key, lo, hi) : fallback;
}

// Blank items vanish, so "a;;b" gives two texts and an empty value gives an empty list rather than
// an error.
std::vector<std::u16string> description_section::wlist(const std::string& key) const {
    std::vector<std::u16string> out;
    for (const std::string& item : split_on(text(key), ";")) {
        try {
            out.push_back(checked_utf16(item));
        } catch (const std::runtime_error& e) {
            fail(key, e.what());
        }
    }
    return out;
}

// An empty value gives an empty list, unlike points(), which requires at least one item.
std::vector<double> description_section::numbers(const std::string& key) const {
    std::vector<double> out;
    for (const std::string& item : split_on(text(key), ", \t")) {
        double v;
        if (!parse_double(item, v)) fail(key, "\"" + item + "\" is not a number");
        if (std::fabs(v) > kMaxNumber) fail(key, "\"" + item + "\" is out of range");
        if (out.size() >= kMaxListItems) fail(key, "too many numbers");
        out.push_back(v);
    }
    return out;
}

// White space separates points before the comma separates coordinates, so "10,20 30,40" is two
// points, but "10, 20" fails: its first item "10," has only one coordinate.
std::vector<vec2> description_section::points(const std::string& key) const {
    std::vector<vec2> out;
    for (const std::string& item : split_on(text(key), " \t")) {
        std::vector<std::string> xy = split_on(item, ",");
        double x, y;
        // The size test must come first, since it guards xy[0] and xy[1]. x and y are read further
        // down only when both were parsed.
        if (xy.size() != 2 || !parse_double(xy[0], x) || !parse_double(xy[1], y))
            fail(key, "\"" + item + "\" is not a point x,y");
        if (std::fabs(x) > kMaxReach || std::fabs(y) > kMaxReach)
            fail(key, "\"" + item + "\" lies farther than " + std::to_string(int(kMaxReach)) +
                          " m from the town centre");
        if (out.size() >= kMaxListItems) fail(key, "too many points");
        out.push_back({x, y});
    }
    if (out.empty()) fail(key, "no points");
    return out;
}

vec2 description_section::point(const std::string& key) const {
    std::vector<vec2> p = points(key);
    if (p.size() != 1) fail(key, "expected one point x,y");
    return p[0];
}

// The pointers refer into sections, so they hold only while this description_file lives and its
// sections are not added to or removed. The reference from only() has the same limit.
std::vector<const description_section*> description_file::named(const std::string& name) const {
    std::vector<const description_section*> out;
    for (const auto& s : sections)
        if (s.name == name) out.push_back(&s);
    return out;
}

const description_section& description_file::only(const std::string& name) const {
    std::vector<const description_section*> v = named(name);
    if (v.size() != 1)
        throw std::runtime_error(path + ": expected exactly one [" + name + "] section, found " +
                                 std::to_string(v.size()));
    return *v[0];
}

description_file parse_description(const std::string& text, const std::string& path) {
    description_file f;
    f.path = path;
    auto fail = [&](int line, const std::string& what) {
        throw std::runtime_error(path + ": line " + std::to_string(line) + ": " + what);
    };
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        ++line;
        // getline removes the newline only; the carriage return of a CRLF line is dropped here.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::string t = trimmed(raw);
        // Tested before the indentation is looked at, so an indented "#" line is a comment, not a
        // continuation, and a blank line does not end a value that continues below it.
        if (t.empty() || t[0] == '#') continue;
        try {
            // Only the check matters; the converted text is discarded. Doing it here reports bad
            // bytes with their own line, even in a continuation.
            checked_utf16(raw);
        } catch (const std::runtime_error& e) {
            fail(line, e.what());
        }
        // Looks at raw because t has lost its indentation. The text joins the last value after one
        // space, so "1,2" continued by "3,4" becomes "1,2 3,4", and messages keep naming the
        // value's first line.
        if (raw[0] == ' ' || raw[0] == '\t') {
            if (f.sections.empty() || f.sections.back().values.empty())
                fail(line, "a continuation without a value before it");
            f.sections.back().values.back().second += " " + t;
            continue;
        }
        if (t[0] == '[') {
            if (t.back() != ']' || t.size() < 3) fail(line, "a section header is [name]");
            description_section s;
            s.name = trimmed(t.substr(1, t.size() - 2));
            s.line = line;
            s.file = path;
            f.sections.push_back(std::move(s));
            continue;
        }
        // Splits at the first "=", so a value may contain more of them: "a = b=c" has key "a" and
        // value "b=c". The value may also be empty.
        std::size_t eq = t.find('=');
        if (eq == std::string::npos || eq == 0) fail(line, "expected key = value");
        if (f.sections.empty()) fail(line, "a value before the first section");
        // values and lines must grow together, because fail uses an index into one for the other.
        f.sections.back().values.emplace_back(trimmed(t.substr(0, eq)), trimmed(t.substr(eq + 1)));
        f.sections.back().lines.push_back(line);
    }
    return f;
}

description_file read_description(const std::string& path) {
    // Binary mode passes the bytes on unchanged, leaving line ends to the parser.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the description " + path);
    std::string text;
    char buf[65536];
    // The last, short read fails but still delivers bytes, which gcount reveals. Testing the size
    // after each block stops an oversized file early, without loading the rest.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        text.append(buf, std::size_t(in.gcount()));
        if (text.size() > kMaxDescriptionBytes)
            throw std::runtime_error(path + ": the description is larger than 4 MiB");
    }
    return parse_description(text, path);
}

}  // namespace citywriter
