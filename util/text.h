// The program's collation of names: case-insensitive for Latin and Cyrillic,
// ordered by character class (space, Cyrillic а-е, ё, ж-я, Latin, digits, the
// rest), with a natural variant in which digit runs compare as numbers.
//
// Every comparison returns a negative number, zero or a positive number.  The
// pointer forms take zero-terminated texts and accept null (a null text
// compares equal to anything); the view forms compare over the views' lengths.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace unicore {

// Replaces every occurrence of pattern in text, left to right; the search goes
// on after each inserted replacement, so a replacement holding the pattern is
// not replaced again.  An empty pattern changes nothing.  Exact match.
void replace_all(std::u16string& text, std::u16string_view pattern,
                 std::u16string_view replacement);

// n in plain decimal: no grouping, no leading zeros, '-' when negative.
std::u16string decimal_text(long long n);

// The collation class of a character: 0 space, 1 а-е, 2 ё, 3 ж-я, 4 Latin
// letters, 5 digits, 10 everything else.
int text_collation_class(char16_t c);

// Case folding of collation: A-Z and А-Я to lower case, Ё to ё.
char16_t to_lower_char(char16_t c);
// The exact inverse: a-z and а-я to upper case, ё to Ё.
char16_t to_upper_char(char16_t c);

std::u16string to_lower_copy(std::u16string_view text);
std::u16string to_upper_copy(std::u16string_view text);

int text_compare_char(char16_t a, char16_t b);

int text_compare(const char16_t* p, const char16_t* q);
int text_compare(std::u16string_view p, std::u16string_view q);

int text_compare_n(const char16_t* p, const char16_t* q, std::size_t count);
int text_compare_n(std::u16string_view p, std::u16string_view q, std::size_t count);

int text_compare_natural(const char16_t* p, const char16_t* q);
int text_compare_natural(std::u16string_view p, std::u16string_view q);

// Position of the first case-insensitive occurrence of needle in haystack, or
// -1; an empty needle is found at 0.  A null text counts as empty.
std::ptrdiff_t text_find(const char16_t* haystack, const char16_t* needle);
std::ptrdiff_t text_find(std::u16string_view haystack, std::u16string_view needle);

// Orders texts by text_compare / text_compare_natural, for sorted containers.
struct text_less {
    bool operator()(std::u16string_view a, std::u16string_view b) const {
        return text_compare(a, b) < 0;
    }
};
struct text_natural_less {
    bool operator()(std::u16string_view a, std::u16string_view b) const {
        return text_compare_natural(a, b) < 0;
    }
};

}  // namespace unicore
