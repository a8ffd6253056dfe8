/*
 * Codes a list of integers as Huffman symbols of their differences, each followed by raw extra
 * bits. start() makes a first pass to count the classes and writes the options and tables;
 * write_one then repeats the same steps to emit the values. Both share the previous value and must
 * treat repeats alike, or a class may lack a symbol.
 */
#include "tools/citywriter/mapdb_integer_writer.h"

#include <stdexcept>

namespace citywriter {

// The class holds the bit length of the halved magnitude, the sign and the lowest bit; the extra
// bits hold the rest without the leading 1, which the length implies. 13 gives magnitude 6, length
// 3, class 13 and the extra bits 10.
uint32_t integer_class(int32_t v, uint32_t* extra, unsigned* extra_bits) {
    int32_t e = v >> 1;
    uint32_t s = v < 0 ? 1 : 0;
    uint32_t m = static_cast<uint32_t>(s ? ~e : e);
    unsigned d = 0;
    while (d < 32 && (m >> d) != 0) ++d;
    *extra_bits = d >= 2 ? d - 1 : 0;
    *extra = d >= 2 ? (m & ((1u << (d - 1)) - 1)) : 0;
    return 4 * d + 2 * s + (static_cast<uint32_t>(v) & 1);
}

// Subtracts as unsigned, so a difference beyond the 32-bit range wraps instead of overflowing.
int32_t integer_stream_writer::delta_of(int32_t value) const {
    uint32_t ref = static_cast<uint32_t>(o_.fixed_base ? o_.base : prev_);
    return static_cast<int32_t>(static_cast<uint32_t>(value) - ref);
}

void integer_stream_writer::start(const std::vector<int32_t>& values, bit_writer& out) {
    std::vector<uint64_t> count(kIntegerClasses, 0);
    std::vector<bool> seen(kIntegerClasses, false);
    prev_ = 0;
    first_ = true;
    for (int32_t v : values) {
        // Without first_, a leading 0 would pass for a repeat of the initial previous value.
        bool repeated = o_.repeat && !first_ && v == prev_;
        first_ = false;
        if (repeated) continue;
        uint32_t extra;
        unsigned bits;
        uint32_t c = integer_class(delta_of(v), &extra, &bits);
        prev_ = v;
        ++count[c];
        seen[c] = true;
    }
    std::vector<uint64_t> weights;
    std::vector<uint32_t> classes;
    symbol_of_class_.assign(kIntegerClasses, UINT32_MAX);
    if (o_.direct) {
        weights = count;
        for (uint32_t c = 0; c < kIntegerClasses; ++c) symbol_of_class_[c] = c;
    } else {
        for (uint32_t c = 0; c < kIntegerClasses; ++c) {
            if (!seen[c]) continue;
            // Symbols are numbered densely over the classes that occur, hence the class list
            // written after the code table.
            symbol_of_class_[c] = static_cast<uint32_t>(classes.size());
            classes.push_back(c);
            weights.push_back(count[c]);
        }
        // A block without values still gets a one-symbol table (readers refuse n = 0).
        if (classes.empty()) {
            symbol_of_class_[0] = 0;
            classes.push_back(0);
            weights.push_back(0);
        }
    }
    code_.emplace(weights);
    out.put_bit(o_.repeat);
    out.put_bit(o_.direct);
    out.put_bit(false);
    out.put_bit(o_.fixed_base);
    out.put_variable(static_cast<uint32_t>(o_.base));
    code_->write_table(out);
    if (!o_.direct) {
        out.put_variable(static_cast<uint32_t>(classes.size()));
        for (uint32_t c : classes) out.put_variable(c);
    }
    // write_one has to start from the same state as the counting pass.
    prev_ = 0;
    first_ = true;
}

void integer_stream_writer::write_one(int32_t value, bit_writer& out) {
    if (o_.repeat) {
        bool repeated = !first_ && value == prev_;
        out.put_bit(repeated);
        first_ = false;
        if (repeated) return;
    }
    first_ = false;
    uint32_t extra;
    unsigned bits;
    uint32_t c = integer_class(delta_of(value), &extra, &bits);
    prev_ = value;
    uint32_t symbol = symbol_of_class_[c];
    if (symbol == UINT32_MAX) throw std::logic_error("Value not found in freq tqble");
    code_->write_code(symbol, out);
    out.put_bits(extra, bits);
}

bytes encode_integer_block(const std::vector<std::optional<int32_t>>& values,
                           const integer_options& options) {
    std::vector<int32_t> raw;
    raw.reserve(values.size());
    // Nulls become an ordinary marker value and take part in the differences.
    for (const auto& v : values) raw.push_back(v.value_or(kMapNullInteger));
    bit_writer out;
    integer_stream_writer w(options);
    w.start(raw, out);
    for (int32_t v : raw) w.write_one(v, out);
    return out.finish();
}

}  // namespace citywriter
