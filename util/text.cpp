/*
 * Compares, folds, searches and edits UTF-16 text under one case-insensitive ordering. Outside
 * digit runs in the natural form, comparisons rest on text_compare_char, which weighs the
 * collation class first and the folded character second. Most pointer forms turn their arguments
 * into views, while text_compare_n walks to the terminator itself. text_find leaves the search to
 * folded_needle, and no function here keeps state between calls.
 */
#include "util/text.h"

#include "util/text_search.h"

namespace unicore {
namespace {

bool is_digit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// A string view must not be constructed from a null pointer, so null becomes an empty view here.
std::u16string_view view_of(const char16_t* p) {
    return p ? std::u16string_view(p) : std::u16string_view();
}

}  // namespace

void replace_all(std::u16string& text, std::u16string_view pattern,
                 std::u16string_view replacement) {
    if (pattern.empty()) return;
    // The result is built apart from text, which stays unchanged until the swap. Pattern and
    // replacement may therefore be views into text itself.
    std::u16string out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(pattern, from)) != std::u16string::npos;
         from = at + pattern.size()) {
        out.append(text, from, at - from);
        out.append(replacement);
    }
    // The pattern is not empty, so any match would have moved from past 0.
    if (from == 0) return;  // no match
    out.append(text, from, std::u16string::npos);
    text.swap(out);
}

std::u16string decimal_text(long long n) {
    // From the magnitude as unsigned, so that the smallest value works too.
    unsigned long long u = n < 0 ? 0ull - static_cast<unsigned long long>(n) : n;
    // The longest result, "-9223372036854775808", has 20 characters. Digits are written backwards
    // from the end, and the do-while form makes 0 give "0".
    char16_t buf[24];
    char16_t* p = buf + 24;
    do {
        *--p = static_cast<char16_t>(u'0' + u % 10);
        u /= 10;
    } while (u);
    if (n < 0) *--p = u'-';
    return std::u16string(p, buf + 24);
}

// ё lies outside the contiguous а-я range in Unicode, so sorting by code alone would put it after
// я. Its own class places it between е and ж.
int text_collation_class(char16_t c) {
    if (c == u' ') return 0;
    if ((c >= u'а' && c <= u'е') || (c >= u'А' && c <= u'Е')) return 1;
    if (c == u'ё' || c == u'Ё') return 2;
    if ((c >= u'ж' && c <= u'я') || (c >= u'Ж' && c <= u'Я')) return 3;
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) return 4;
    if (is_digit(c)) return 5;
    return 10;
}

char16_t to_lower_char(char16_t c) {
    // Both alphabets keep their capitals 32 below the small letters. Ё is 80 below ё and needs its
    // own case.
    if ((c >= u'A' && c <= u'Z') || (c >= u'А' && c <= u'Я')) return c + 32;
    if (c == u'Ё') return u'ё';
    return c;
}

char16_t to_upper_char(char16_t c) {
    if ((c >= u'a' && c <= u'z') || (c >= u'а' && c <= u'я')) return c - 32;
    if (c == u'ё') return u'Ё';
    return c;
}

std::u16string to_lower_copy(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) c = to_lower_char(c);
    return out;
}

std::u16string to_upper_copy(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) c = to_upper_char(c);
    return out;
}

// For 'B' and 'a' the classes are equal and the folded codes give 98 - 97 = 1; for 'b' and '7' the
// classes give 4 - 5 = -1.
int text_compare_char(char16_t a, char16_t b) {
    int ca = text_collation_class(a), cb = text_collation_class(b);
    if (ca != cb) return ca - cb;
    return int(to_lower_char(a)) - int(to_lower_char(b));
}

int text_compare(const char16_t* p, const char16_t* q) {
    if (!p || !q) return 0;
    return text_compare(std::u16string_view(p), std::u16string_view(q));
}

// When one text is a prefix of the other, the shorter sorts first.
int text_compare(std::u16string_view p, std::u16string_view q) {
    std::size_t n = p.size() < q.size() ? p.size() : q.size();
    for (std::size_t i = 0; i < n; ++i)
        if (int r = text_compare_char(p[i], q[i])) return r;
    if (p.size() > n) return 1;
    if (q.size() > n) return -1;
    return 0;
}

int text_compare_n(const char16_t* p, const char16_t* q, std::size_t count) {
    if (!p || !q || count == 0) return 0;
    // Walk without measuring the texts first: count is often much shorter.
    for (std::size_t i = 0; i < count; ++i) {
        // The terminators are tested before the characters are compared. This stops reads past the
        // end, and keeps 0 from being ranked as a class 10 character, which would put a prefix
        // after the longer text.
        if (p[i] == 0) return q[i] == 0 ? 0 : -1;
        if (q[i] == 0) return 1;
        if (int r = text_compare_char(p[i], q[i])) return r;
    }
    return 0;
}

int text_compare_n(std::u16string_view p, std::u16string_view q, std::size_t count) {
    if (p.size() > count) p = p.substr(0, count);
    if (q.size() > count) q = q.substr(0, count);
    return text_compare(p, q);
}

int text_compare_natural(const char16_t* p, const char16_t* q) {
    if (!p || !q) return 0;
    return text_compare_natural(std::u16string_view(p), std::u16string_view(q));
}

// Digit runs are compared without conversion to integers, so their length cannot overflow
// anything. In "file10" and "file9" the first digits differ with 1 < 9, but the left run still has
// a digit, so the result is 1.
int text_compare_natural(std::u16string_view p, std::u16string_view q) {
    std::size_t i = 0, j = 0;
    while (i < p.size() && j < q.size()) {
        bool dp = is_digit(p[i]), dq = is_digit(q[j]);
        // Exactly one side is a digit, so the classes differ and the result is never 0.
        if (dp != dq) return text_compare_char(p[i], q[j]);
        if (!dp) {
            if (int r = text_compare_char(p[i], q[j])) return r;
            ++i, ++j;
            continue;
        }
        // Both sides start a digit run: compare the runs as numbers.
        while (i < p.size() && p[i] == u'0') ++i;
        while (j < q.size() && q[j] == u'0') ++j;
        // Leading zeros are gone by now, so the longer run is the larger number and the first
        // difference matters only at equal length. "a01" and "a1" compare equal, which makes them
        // the same key under text_natural_less.
        int first_difference = 0;
        while (i < p.size() && j < q.size() && is_digit(p[i]) && is_digit(q[j])) {
            if (first_difference == 0 && p[i] != q[j]) first_difference = p[i] < q[j] ? -1 : 1;
            ++i, ++j;
        }
        if (i < p.size() && is_digit(p[i])) return 1;
        if (j < q.size() && is_digit(q[j])) return -1;
        if (first_difference) return first_difference;
    }
    if (i < p.size()) return 1;
    if (j < q.size()) return -1;
    return 0;
}

std::ptrdiff_t text_find(const char16_t* haystack, const char16_t* needle) {
    return text_find(view_of(haystack), view_of(needle));
}

std::ptrdiff_t text_find(std::u16string_view haystack, std::u16string_view needle) {
    // A needle longer than the text cannot occur, and this avoids folding it.
    if (haystack.size() < needle.size()) return -1;
    return folded_needle(needle).find_in(haystack);
}

}  // namespace unicore
