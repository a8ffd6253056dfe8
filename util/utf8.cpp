/*
 * Converts between UTF-16 and UTF-8 one code point at a time, and decodes raw UTF-16 bytes that
 * carry a byte-order mark. The UTF-8 functions signal failure by an empty string, discarding what
 * was converted so far, so a caller must look at the input to tell failure from empty text.
 * from_utf16_with_mark reports through its return value instead and does not check surrogate
 * pairing.
 */
#include "util/utf8.h"

namespace unicore {

std::string to_utf8(std::u16string_view text) {
    std::string out;
    // This is only an estimate of 1.5 bytes per unit; longer output makes the string grow.
    out.reserve(text.size() + text.size() / 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high surrogate must be followed by a low one.
            if (i + 1 >= text.size()) return {};
            char32_t low = text[i + 1];
            if (low < 0xDC00 || low > 0xDFFF) return {};
            // Each surrogate carries ten bits. D83D DE00 gives 0x3D << 10 | 0x200 = 0xF600, and
            // adding 0x10000 gives U+1F600.
            cp = (((cp & 0x3FF) << 10) | (low & 0x3FF)) + 0x10000;
            ++i;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            // The lead byte takes the bits above the low six: U+00E9 becomes C3 A9.
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp <= 0xFFFF) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::u16string from_utf8(std::string_view text) {
    std::u16string out;
    // UTF-16 never needs more units than UTF-8 has bytes, since four bytes give two units, so this
    // reservation is sufficient.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        int extra;
        char32_t cp;
        char32_t minimum;  // the smallest code point that needs this many bytes
        if ((lead & 0xE0) == 0xC0) {
            extra = 1, cp = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, cp = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, cp = lead & 0x07, minimum = 0x10000;
        } else {
            return {};  // a continuation byte as a lead, or 11111xxx
        }
        // The last continuation byte is at i + extra. Checking it here keeps the loop below inside
        // the text.
        if (i + extra >= text.size()) return {};  // a continuation is missing
        for (int k = 1; k <= extra; ++k) {
            unsigned char c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) return {};
            // Each continuation adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms and encoded surrogates would let a text slip past
        // checks made on its decoded form: they are not valid UTF-8.
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
        if (cp > 0xFFFF) {
            out.push_back(static_cast<char16_t>(((cp - 0x10000) >> 10) | 0xD800));
            // The low ten bits of 0x10000 are zero, so they need no subtraction here, unlike in
            // the high half.
            out.push_back(static_cast<char16_t>((cp & 0x3FF) | 0xDC00));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += extra + 1;
    }
    return out;
}

bool from_utf16_with_mark(std::string_view bytes, std::u16string& out) {
    if (bytes.size() < 2) return false;
    unsigned char a = static_cast<unsigned char>(bytes[0]),
                  b = static_cast<unsigned char>(bytes[1]);
    bool little = a == 0xFF && b == 0xFE, big = a == 0xFE && b == 0xFF;
    if (!little && !big) return false;
    // Cleared only after the mark is recognised, which keeps out untouched on failure.
    out.clear();
    out.reserve(bytes.size() / 2);
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        // Only the index of the two bytes depends on the order. After FF FE, the bytes 41 00 give
        // 0x0041; after FE FF, 00 41 gives the same.
        unsigned lo = static_cast<unsigned char>(bytes[little ? i : i + 1]);
        unsigned hi = static_cast<unsigned char>(bytes[little ? i + 1 : i]);
        out.push_back(static_cast<char16_t>(lo | hi << 8));
    }
    return true;
}

}  // namespace unicore
