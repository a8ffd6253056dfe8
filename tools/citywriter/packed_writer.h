// Writers of the packed encodings of city files: packed unsigned integers,
// packed byte strings and packed wide strings, plus little-endian integers.
// The reader side is storage/file_view.h; nothing here calls it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace citywriter {

using bytes = std::vector<uint8_t>;

// 1 to 5 bytes: the count of leading 1-bits of the first byte is the length
// minus one (0xxxxxxx, 10xxxxxx, 110xxxxx, 1110xxxx, 11110000), the value
// big-endian in the remaining bits.
void put_packed_uint(bytes& out, uint32_t value);
bytes packed_uint(uint32_t value);

// A packed length, then the bytes.
void put_packed_bytes(bytes& out, const void* data, std::size_t size);
void put_packed_bytes(bytes& out, std::string_view text);
void put_packed_bytes(bytes& out, const bytes& data);

// Packed wide string: L, n, the n low bytes, then (when some high byte is not
// 0) k, the table of k high bytes, and the runs v = length * k + index, the
// last run written with length 0 ("all the rest").  The table lists the high
// bytes in order of first appearance and holds 0 as an entry when the text
// mixes characters of high byte 0 with others.
void put_packed_wstring(bytes& out, std::u16string_view text);
bytes packed_wstring(std::u16string_view text);

void put_u16le(bytes& out, uint16_t value);
void put_u32le(bytes& out, uint32_t value);
void put_bytes(bytes& out, const bytes& data);
void put_bytes(bytes& out, const void* data, std::size_t size);

// Text helpers for building fixtures: UTF-8 to UTF-16 and Windows-1251.
std::u16string u16(std::string_view utf8);

}  // namespace citywriter
