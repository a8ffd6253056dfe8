// The codec framework of the map table blocks (reading side).
//
// A block is a bit stream: the codec's tables, then one value per record.
// A codec object serves one block: read_tables once, then one decode per
// record in record order.  The factory makes a codec from a field's
// compressor name (ASCII letters in any case) and parameter:
//   "Integer"     signed 32-bit values (field types 1 and 4095)
//   "CharWord"    8-bit texts as words of a word table (type 2)
//   "CharString"  8-bit texts byte by byte (type 2)
//   "Shape"       GeoObject values (type 4094); the parameter is the format version
// The writers are in tools/citywriter (mapdb_*_writer.cpp).
#pragma once

#include <cstdint>
#include <memory>

#include "storage/mapdb/bit_reader.h"
#include "storage/mapdb/huffman_tree.h"

class VLCompressor {
public:
    virtual ~VLCompressor() = default;
    virtual const char* name() const = 0;
    virtual int format_version() const { return 1; }
    virtual void read_tables(vlcmp::bit_reader& in) = 0;
    // Decodes one value at output, which has room for capacity bytes (a
    // GeoObject for the shape codec, where capacity is unused); reports the
    // value's length in bytes and whether it is null.  A value that needs more
    // room than capacity is an error.
    virtual bool decode(void* output, uint32_t capacity, uint32_t* length, bool* is_null) = 0;
    virtual void read_header_bits(vlcmp::bit_reader& in) {}
};

// Header bits shared by the Huffman codecs: repeat, direct, reserved (1 bit each).
class VLBaseHuffmanCompressor : public VLCompressor {
public:
    const char* name() const override { return "BaseHuffmunCompressor"; }
    void read_header_bits(vlcmp::bit_reader& in) override;

    bool repeat = false;
    bool direct = false;
    bool reserved = false;

protected:
    VLHuffmanTree tree_;
    vlcmp::bit_reader* in_ = nullptr;
};

// A new codec, or null for an unknown name.
std::unique_ptr<VLCompressor> VLCreateCompressor(const char* name, int16_t parameter);

[[noreturn]] void vl_value_too_large();
// A table's decoded blocks would take more memory than its decode budget.
[[noreturn]] void vl_over_budget();
