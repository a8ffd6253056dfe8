// Text codecs of 8-bit zero-terminated texts; neither reports a null value.
//
// Both start with the header bits repeat, direct, reserved (1 bit each) and
// the maximum length (var5), then the code table.
//
// "CharWord": a word table follows (word count var5, total bytes var5, each
// word as 8-bit bytes and a zero byte); a value is the codes of its words and
// then the code of the end word " "; words are joined with one space.
//
// "CharString": a byte table follows unless direct (count var5, count bytes);
// a value is the codes of its bytes and then the code of the zero byte.  A
// text must end within maximum length + 1 bytes.
//
// With the repeat flag each value starts with a bit; 1 repeats the previous
// text (cut to the maximum length).
#pragma once

#include <string>
#include <vector>

#include "storage/mapdb/compressor.h"

class VLChWordCompressor : public VLBaseHuffmanCompressor {
public:
    const char* name() const override { return "CharWord"; }
    void read_header_bits(vlcmp::bit_reader& in) override;
    void read_tables(vlcmp::bit_reader& in) override;
    bool decode(void* output, uint32_t capacity, uint32_t* length, bool* is_null) override;

    uint32_t max_length = 256;

private:
    std::vector<std::string> words_;
    std::string last_;
};

class VLCharStringCompressor : public VLBaseHuffmanCompressor {
public:
    const char* name() const override { return "CharString"; }
    void read_header_bits(vlcmp::bit_reader& in) override;
    void read_tables(vlcmp::bit_reader& in) override;
    bool decode(void* output, uint32_t capacity, uint32_t* length, bool* is_null) override;

    uint32_t max_length = 256;

private:
    std::vector<uint8_t> bytes_;
    std::string last_;
};
