// Integer codec "Integer": signed 32-bit values of integer and OID fields,
// and the seven number streams of the shape codec.
//
// A delta v is coded by its class c = 4d + 2s + (v & 1), where e = v >> 1
// (arithmetic), s = (v < 0), m = s ? ~e : e, d = significant bits of m (0 ... 30),
// followed by the d - 1 bits of m below its highest bit.  Classes are 0 ... 123.
//
// Block layout:
//   header bits: repeat, direct, reserved, fixed base (1 bit each), base (var5)
//   code table (Huffman, over symbol indexes)
//   class table when not direct: count (var5), the classes ascending (var5 each)
//   per value: [repeat bit] unless 1: class code, extra bits
// A value is base + v with the fixed base, else the previous value + v (32-bit
// wrap-around); the previous value starts at 0 in each block.  0xEFFFFFFF is null.
#pragma once

#include <vector>

#include "storage/mapdb/compressor.h"

class VLIntegerCompressor : public VLBaseHuffmanCompressor {
public:
    static constexpr int32_t kNullValue = static_cast<int32_t>(0xEFFFFFFFu);
    static constexpr uint32_t kClassCount = 124;

    const char* name() const override { return "Integer"; }
    void read_header_bits(vlcmp::bit_reader& in) override;
    void read_tables(vlcmp::bit_reader& in) override;
    bool decode(void* output, uint32_t capacity, uint32_t* length, bool* is_null) override;

    // The next value of the block.
    int32_t next_value();
    // The delta of one coded value (after the repeat bit).
    int32_t read_value(vlcmp::bit_reader& in);
    int32_t from_delta(int32_t delta) const;

    int32_t null_value = kNullValue;
    int32_t base = 0;
    bool fixed_base = true;

private:
    std::vector<uint8_t> classes_;  // symbol index -> class (not direct)
    int32_t last_ = 0;
};
