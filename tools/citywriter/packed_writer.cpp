/*
 * Appends encoded values to the end of a caller's byte vector, so a record is built by calling the
 * writers in field order. The length-prefixed forms rest on put_packed_uint for the length and
 * put_bytes for the content. A wide string is first assembled in a temporary body, because its
 * byte length has to stand in front of it. u16 turns UTF-8 text into the UTF-16 that
 * put_packed_wstring takes.
 */
#include "tools/citywriter/packed_writer.h"

#include <stdexcept>

namespace citywriter {

// Picks the shortest form that holds v; the limits are 2^7, 2^14, 2^21 and 2^28. For example 300
// (0x12C) takes two bytes: 0x80 | 1 = 0x81, then 0x2C.
void put_packed_uint(bytes& out, uint32_t v) {
    if (v < 0x80) {
        out.push_back(static_cast<uint8_t>(v));
    } else if (v < 0x4000) {
        out.push_back(static_cast<uint8_t>(0x80 | (v >> 8)));
        out.push_back(static_cast<uint8_t>(v));
    } else if (v < 0x200000) {
        out.push_back(static_cast<uint8_t>(0xC0 | (v >> 16)));
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v));
    } else if (v < 0x10000000) {
        out.push_back(static_cast<uint8_t>(0xE0 | (v >> 24)));
        out.push_back(static_cast<uint8_t>(v >> 16));
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v));
    } else {
        // The first byte carries no value bits here, so all 32 bits follow it.
        out.push_back(0xF0);
        out.push_back(static_cast<uint8_t>(v >> 24));
        out.push_back(static_cast<uint8_t>(v >> 16));
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v));
    }
}

bytes packed_uint(uint32_t value) {
    bytes b;
    put_packed_uint(b, value);
    return b;
}

void put_packed_bytes(bytes& out, const void* data, std::size_t size) {
    // The length is written as 32 bits; without this test the cast below would silently shorten
    // it.
    if (size > 0xFFFFFFFFu) throw std::length_error("packed byte string too long");
    put_packed_uint(out, static_cast<uint32_t>(size));
    put_bytes(out, data, size);
}

void put_packed_bytes(bytes& out, std::string_view text) { put_packed_bytes(out, text.data(), text.size()); }
void put_packed_bytes(bytes& out, const bytes& data) { put_packed_bytes(out, data.data(), data.size()); }

void put_packed_wstring(bytes& out, std::u16string_view text) {
    if (text.empty()) {
        // An empty text is just the zero length, with no character count after it.
        out.push_back(0);
        return;
    }
    bytes body;
    put_packed_uint(body, static_cast<uint32_t>(text.size()));
    bool any_high = false;
    for (char16_t c : text) {
        body.push_back(static_cast<uint8_t>(c & 0xFF));
        if (c >> 8) any_high = true;
    }
    if (any_high) {
        // Table of distinct high bytes in order of first appearance (0 included
        // when it appears), then runs of equal high bytes.
        std::vector<uint8_t> table;
        // Finds h in the table or appends it, which yields the order of first appearance; at most
        // 256 entries keep the linear search short.
        auto index_of = [&table](uint8_t h) -> uint32_t {
            for (std::size_t i = 0; i < table.size(); ++i)
                if (table[i] == h) return static_cast<uint32_t>(i);
            table.push_back(h);
            return static_cast<uint32_t>(table.size() - 1);
        };
        struct run {
            uint32_t index;
            uint32_t length;
        };
        std::vector<run> runs;
        for (std::size_t i = 0; i < text.size();) {
            uint8_t h = static_cast<uint8_t>(text[i] >> 8);
            std::size_t j = i;
            while (j < text.size() && static_cast<uint8_t>(text[j] >> 8) == h) ++j;
            runs.push_back({index_of(h), static_cast<uint32_t>(j - i)});
            i = j;
        }
        uint32_t k = static_cast<uint32_t>(table.size());
        put_packed_uint(body, k);
        for (uint8_t h : table) body.push_back(h);
        for (std::size_t r = 0; r < runs.size(); ++r) {
            // An index is below k, so v % k gives the index back and v / k the length. Real runs
            // have length 1 or more, which leaves 0 free to mark the last one. High bytes 4 4 0 4
            // give the table {4, 0}, k = 2 and the runs 2*2+0 = 4, 1*2+1 = 3 and 0*2+0 = 0.
            uint32_t length = (r + 1 == runs.size()) ? 0 : runs[r].length;
            put_packed_uint(body, length * k + runs[r].index);
        }
    }
    // The leading length counts the bytes of the body, not the characters.
    put_packed_uint(out, static_cast<uint32_t>(body.size()));
    put_bytes(out, body);
}

bytes packed_wstring(std::u16string_view text) {
    bytes b;
    put_packed_wstring(b, text);
    return b;
}

void put_u16le(bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put_u32le(bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_bytes(bytes& out, const bytes& data) { out.insert(out.end(), data.begin(), data.end()); }

void put_bytes(bytes& out, const void* data, std::size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + size);
}

std::u16string u16(std::string_view s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        int extra;
        if (c < 0x80) cp = c, extra = 0;
        else if ((c & 0xE0) == 0xC0) cp = c & 0x1F, extra = 1;
        else if ((c & 0xF0) == 0xE0) cp = c & 0x0F, extra = 2;
        else cp = c & 0x07, extra = 3;
        // i + extra is the last byte of the sequence, so a character cut off by the end of the
        // text throws before it is read.
        if (extra > 0 && i + extra >= s.size())
            throw std::invalid_argument("bad UTF-8 in fixture text");
        for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += extra + 1;
        if (cp > 0xFFFF) {
            // Characters above 0xFFFF become a surrogate pair: U+1F600 gives 0xD83D 0xDE00. The
            // low half needs no subtraction, since the low ten bits of 0x10000 are zero.
            out.push_back(static_cast<char16_t>(0xD800 | ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 | (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

}  // namespace citywriter
