/*
 * Maps a field's compressor name to a new codec that the caller owns, reads the three flag bits
 * kept by the Huffman base class, and gathers two decode failures in functions that throw
 * VlException and do not return.
 */
#include "storage/mapdb/compressor.h"

#include <cstring>

#include "storage/mapdb/integer_compressor.h"
#include "storage/mapdb/shape_compressor.h"
#include "storage/mapdb/text_compressor.h"
#include "storage/mapdb/vl_exception.h"

// The bits sit in the stream in this order, so the three reads cannot be swapped.
void VLBaseHuffmanCompressor::read_header_bits(vlcmp::bit_reader& in) {
    repeat = in.read_bit();
    direct = in.read_bit();
    reserved = in.read_bit();
}

namespace {

// Folds only A to Z, so bytes from 128 up must match exactly. The zero byte is compared too, so
// "Shap" does not match "Shape".
bool same_ascii_case_insensitive(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x = x - 'A' + 'a';
        if (y >= 'A' && y <= 'Z') y = y - 'A' + 'a';
        if (x != y) return false;
        if (!x) return true;
    }
}

}  // namespace

std::unique_ptr<VLCompressor> VLCreateCompressor(const char* name, int16_t parameter) {
    if (!name) return nullptr;
    if (same_ascii_case_insensitive(name, "Integer"))
        return std::make_unique<VLIntegerCompressor>();
    if (same_ascii_case_insensitive(name, "CharWord"))
        return std::make_unique<VLChWordCompressor>();
    if (same_ascii_case_insensitive(name, "CharString"))
        return std::make_unique<VLCharStringCompressor>();
    if (same_ascii_case_insensitive(name, "Shape"))
        return std::make_unique<VLShapeCompressor>(parameter);
    return nullptr;
}

void vl_value_too_large() {
    throw vlcmp::VlException("Decoded values exceed the block's unpacked size");
}

void vl_over_budget() {
    throw vlcmp::VlException("Decoded blocks exceed the table's memory budget");
}
