// Substring search under the collation's case folding (A-Z, А-Я and Ё
// folded to lower case; two characters compare equal exactly when their
// folded forms are equal).  text_find uses it for texts as stored; tables
// that keep a folded copy of a column search that copy with find_in_folded.
//
// Both searches look for the needle's first and last characters at eight
// positions at a time and compare the characters between only where both
// match.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace unicore {

// One character folded: the collation's to_lower_char without branches.
inline char16_t fold_char(char16_t c) {
    unsigned u = c;
    unsigned latin = (u - 0x41u) < 26u;  // A-Z
    unsigned cyr = (u - 0x410u) < 32u;   // А-Я
    unsigned yo = u == 0x401u;           // Ё -> ё
    return static_cast<char16_t>(u + ((latin | cyr) << 5) + yo * 0x50u);
}

// Folds text in place.
void fold_in_place(char16_t* text, std::size_t n);

class folded_needle {
public:
    explicit folded_needle(std::u16string_view needle);

    std::u16string_view text() const { return folded_; }
    bool empty() const { return folded_.empty(); }
    std::size_t size() const { return folded_.size(); }

    // The first position at or after from at which the needle occurs in a
    // text that is folded already; npos when none (from when the needle is
    // empty and from <= the text's size).
    std::size_t find_in_folded(std::u16string_view folded, std::size_t from = 0) const;
    // The first position at which the needle occurs in a text as stored,
    // compared character by character through the folding; -1 when none,
    // 0 for an empty needle.  The answer of text_find.
    std::ptrdiff_t find_in(std::u16string_view text) const;

private:
    std::u16string folded_;
    // The stored forms that fold to the first and the last character.
    char16_t first_ = 0, first_other_ = 0, last_ = 0, last_other_ = 0;
};

}  // namespace unicore
