// Caret steps over the text of the toolkit's edit controls (single- and
// multi-line): by character, never splitting a surrogate pair, and by word.
#pragma once

#include <cstddef>
#include <string>

namespace toolkit_edit {

inline bool is_low_surrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}
inline bool is_word_char(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
           c == u'_' || c >= 0x00C0;
}

inline std::size_t prev_pos(const std::u16string& text, std::size_t p) {
    if (p == 0) return 0;
    --p;
    if (p > 0 && is_low_surrogate(text[p])) --p;
    return p;
}
inline std::size_t next_pos(const std::u16string& text, std::size_t p) {
    if (p >= text.size()) return text.size();
    ++p;
    if (p < text.size() && is_low_surrogate(text[p])) ++p;
    return p;
}
inline std::size_t word_left(const std::u16string& text, std::size_t p) {
    while (p > 0 && !is_word_char(text[p - 1])) --p;
    while (p > 0 && is_word_char(text[p - 1])) --p;
    return p;
}
inline std::size_t word_right(const std::u16string& text, std::size_t p) {
    while (p < text.size() && is_word_char(text[p])) ++p;
    while (p < text.size() && !is_word_char(text[p])) ++p;
    return p;
}

}  // namespace toolkit_edit
