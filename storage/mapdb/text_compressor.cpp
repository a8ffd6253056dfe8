#include "storage/mapdb/text_compressor.h"

#include <cstring>

#include "storage/mapdb/vl_exception.h"

namespace {

[[noreturn]] void corrupt_table() { throw vlcmp::VlException("Corrupted symbol table"); }

// Writes text and its zero byte at output, within capacity.
uint32_t put_text(void* output, uint32_t capacity, const std::string& text) {
    if (uint64_t(text.size()) + 1 > capacity) vl_value_too_large();
    std::memcpy(output, text.data(), text.size());
    static_cast<char*>(output)[text.size()] = 0;
    return static_cast<uint32_t>(text.size() + 1);
}

// With the repeat flag, a 1 bit repeats the previous text: true when it did.
bool repeated(bool repeat, vlcmp::bit_reader& in, const std::string& last, void* output,
              uint32_t capacity, uint32_t* length) {
    if (!repeat || !in.read_bit()) return false;
    uint32_t n = put_text(output, capacity, last);
    if (length) *length = n;
    return true;
}

}  // namespace

void VLChWordCompressor::read_header_bits(vlcmp::bit_reader& in) {
    VLBaseHuffmanCompressor::read_header_bits(in);
    max_length = in.read_variable(5);
}

void VLChWordCompressor::read_tables(vlcmp::bit_reader& in) {
    read_header_bits(in);
    tree_.load_table(in);
    // Writers never make a word block without its word table: nothing could
    // say which word a symbol stands for.
    if (direct) throw vlcmp::VlException("CharWord block without a word table");
    uint32_t count = in.read_variable(5);
    uint32_t total = in.read_variable(5);
    words_.clear();
    uint64_t used = 0;
    for (uint32_t i = 0; i < count; ++i) {
        std::string w;
        for (;;) {
            uint8_t c = static_cast<uint8_t>(in.read_bits(8));
            if (++used > total) corrupt_table();
            if (!c) break;
            w.push_back(static_cast<char>(c));
        }
        words_.push_back(std::move(w));
    }
    if (!tree_.leaves_below(static_cast<uint32_t>(words_.size()))) corrupt_table();
    last_.clear();
    in_ = &in;
}

bool VLChWordCompressor::decode(void* output, uint32_t capacity, uint32_t* length,
                                bool* is_null) {
    if (is_null) *is_null = false;
    if (repeated(repeat, *in_, last_, output, capacity, length)) return true;
    std::string out;
    // A table that never yields the end word (its codes may even cost no
    // bits) cannot run past the block: every word but the first adds a
    // space, so a value holds at most capacity words.
    for (uint64_t words = 0;; ++words) {
        const std::string& w = words_[tree_.decode(*in_)];
        if (w == " ") break;  // the end word
        if (!out.empty()) out.push_back(' ');
        out += w;
        if (out.size() >= capacity || words >= capacity) vl_value_too_large();
    }
    if (repeat) last_ = out.substr(0, max_length);
    uint32_t n = put_text(output, capacity, out);
    if (length) *length = n;
    return true;
}

void VLCharStringCompressor::read_header_bits(vlcmp::bit_reader& in) {
    VLBaseHuffmanCompressor::read_header_bits(in);
    max_length = in.read_variable(5);
}

void VLCharStringCompressor::read_tables(vlcmp::bit_reader& in) {
    read_header_bits(in);
    tree_.load_table(in);
    bytes_.clear();
    if (!direct) {
        uint32_t count = in.read_variable(5);
        for (uint32_t i = 0; i < count; ++i) bytes_.push_back(static_cast<uint8_t>(in.read_bits(8)));
    }
    if (!tree_.leaves_below(direct ? 256 : static_cast<uint32_t>(bytes_.size()))) corrupt_table();
    last_.clear();
    in_ = &in;
}

bool VLCharStringCompressor::decode(void* output, uint32_t capacity, uint32_t* length,
                                    bool* is_null) {
    if (is_null) *is_null = false;
    if (repeated(repeat, *in_, last_, output, capacity, length)) return true;
    char* out = static_cast<char*>(output);
    uint32_t i = 0;
    for (;; ++i) {
        uint32_t symbol = tree_.decode(*in_);
        uint8_t c = direct ? static_cast<uint8_t>(symbol) : bytes_[symbol];
        if (i == max_length && c != 0)
            throw vlcmp::VlException("decode symbol error last symbol not equal zero ");
        if (i >= capacity) vl_value_too_large();
        out[i] = static_cast<char>(c);
        if (!c) break;
    }
    if (repeat) last_.assign(out, std::min(i, max_length));
    if (length) *length = i + 1;
    return true;
}
