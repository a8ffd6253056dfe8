/*
 * Encodes lists of texts into Huffman-coded blocks, either word by word or byte by byte. Both
 * encoders first mark the repeats, then count symbols over the remaining texts, write the header,
 * code table and symbol table, and at last the texts. The counting and writing loops must skip the
 * same texts, so both go by the one vector from repeats(). The unpacked size is summed while
 * writing and covers repeated texts too, since they take up room again once decoded.
 */
#include "tools/citywriter/mapdb_text_writer.h"

#include <map>
#include <stdexcept>

#include "tools/citywriter/mapdb_huffman_writer.h"

namespace citywriter {

namespace {

const std::string kEndWord = " ";

// The text a "CharWord" value decodes to: its words joined by single spaces.
std::string joined_words(const std::string& text);

// Byte-wise order with unsigned bytes (a prefix first).
struct unsigned_less {
    // Casts to uint8_t because char may be signed: the byte 0xC3 has to come after 'z'. The word
    // table is written in this order.
    bool operator()(const std::string& a, const std::string& b) const {
        std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i)
            if (a[i] != b[i]) return uint8_t(a[i]) < uint8_t(b[i]);
        return a.size() < b.size();
    }
};

void write_header(bit_writer& out, const text_options& o) {
    out.put_bit(o.repeat);
    out.put_bit(o.direct);
    out.put_bit(false);
    out.put_variable(o.max_length);
}

// Marks the texts that are written as repeats of the previous one: texts
// that decode the same, compared whole.  A reader repeats only the first
// maximum-length bytes of the previous text, so a longer one is written out
// again (comparing only those bytes would turn "abcdef two" after "abcdef
// one" into a cut copy of the first).
std::vector<bool> repeats(const std::vector<std::string>& texts, const text_options& o,
                          bool words) {
    std::vector<bool> r(texts.size(), false);
    for (std::size_t i = 1; o.repeat && i < texts.size(); ++i) {
        // For words the decoded form counts, so "a  b" after "a b" is a repeat although the bytes
        // differ.
        std::string a = words ? joined_words(texts[i]) : texts[i];
        std::string b = words ? joined_words(texts[i - 1]) : texts[i - 1];
        r[i] = a == b && a.size() <= o.max_length;
    }
    return r;
}

}  // namespace

namespace {

std::string joined_words(const std::string& text) {
    std::string out;
    for (const std::string& w : split_words(text)) {
        if (!out.empty()) out.push_back(' ');
        out += w;
    }
    return out;
}

}  // namespace

std::vector<std::string> split_words(const std::string& text) {
    std::vector<std::string> words;
    std::string w;
    for (char c : text) {
        if (c == ' ') {
            if (!w.empty()) words.push_back(w), w.clear();
        } else {
            w.push_back(c);
        }
    }
    if (!w.empty()) words.push_back(w);
    return words;
}

bytes encode_charword_block(const std::vector<std::string>& texts, const text_options& o,
                            uint32_t* unpacked_size) {
    if (o.direct) throw std::invalid_argument("Can not determine full index far base class");
    std::vector<bool> rep = repeats(texts, o, true);
    std::map<std::string, uint64_t, unsigned_less> freq;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (rep[i]) continue;
        for (const std::string& w : split_words(texts[i])) ++freq[w];
        // The end word is one space, which split_words cannot return, so it does not collide with
        // a word of a text.
        ++freq[kEndWord];
    }
    // Without texts nothing was counted; the end word with weight 0 still gives the code and the
    // word table one symbol.
    if (freq.empty()) freq[kEndWord] = 0;
    std::map<std::string, uint32_t, unsigned_less> index;
    std::vector<uint64_t> weights;
    uint32_t total = 0;
    // A word's index is its place in the map's ascending order, the order in which the table is
    // written below. The total includes a zero byte per word: " " and "ab" give 2 + 3 = 5.
    for (const auto& [w, n] : freq) {
        index[w] = static_cast<uint32_t>(weights.size());
        weights.push_back(n);
        total += static_cast<uint32_t>(w.size() + 1);
    }
    huffman_code code(weights);
    bit_writer out;
    write_header(out, o);
    code.write_table(out);
    out.put_variable(static_cast<uint32_t>(freq.size()));
    out.put_variable(total);
    for (const auto& [w, n] : freq) {
        for (char c : w) out.put_bits(uint8_t(c), 8);
        out.put_bits(0, 8);
    }
    uint64_t bytes_out = 0;
    std::string last;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (o.repeat) out.put_bit(rep[i]);
        std::string decoded;
        if (rep[i]) {
            decoded = last;
        } else {
            for (const std::string& w : split_words(texts[i])) {
                code.write_code(index[w], out);
                if (!decoded.empty()) decoded.push_back(' ');
                decoded += w;
            }
            code.write_code(index[kEndWord], out);
            // A repeat yields at most max_length bytes of this text. repeats() marks no longer
            // one, so the cut does not shorten a text that is in fact repeated.
            last = decoded.substr(0, o.max_length);
        }
        // Counts the joined form, not the input: "a  b" decodes to "a b" and adds 4 bytes.
        bytes_out += decoded.size() + 1;
    }
    if (unpacked_size) *unpacked_size = static_cast<uint32_t>(bytes_out);
    return out.finish();
}

bytes encode_charstring_block(const std::vector<std::string>& texts, const text_options& o,
                              uint32_t* unpacked_size) {
    std::vector<bool> rep = repeats(texts, o, false);
    std::vector<uint64_t> count(256, 0);
    std::vector<bool> seen(256, false);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (texts[i].size() > o.max_length)
            throw std::invalid_argument("VLSymbolStringFreqTable String too long");
        // The zero byte ends a text in the stream, so one inside a text would end it early.
        if (texts[i].find('\0') != std::string::npos)
            throw std::invalid_argument("a text holds a zero byte");
        if (rep[i]) continue;
        for (char c : texts[i]) ++count[uint8_t(c)], seen[uint8_t(c)] = true;
        ++count[0];
        seen[0] = true;
    }
    // An empty block still gets the zero byte as a symbol, so its tables are not empty.
    seen[0] = true;
    std::vector<uint64_t> weights;
    std::vector<uint32_t> symbol(256, 0);
    std::vector<uint8_t> table;
    for (uint32_t b = 0; b < 256; ++b) {
        // Symbols number the seen bytes in ascending order: a block holding just "ba" has 0, 'a'
        // and 'b' as symbols 0, 1 and 2. With direct, each of the 256 bytes is its own symbol,
        // which is why the byte table can be left out.
        if (!o.direct && !seen[b]) continue;
        symbol[b] = static_cast<uint32_t>(weights.size());
        weights.push_back(count[b]);
        table.push_back(static_cast<uint8_t>(b));
    }
    huffman_code code(weights);
    bit_writer out;
    write_header(out, o);
    code.write_table(out);
    if (!o.direct) {
        out.put_variable(static_cast<uint32_t>(table.size()));
        for (uint8_t b : table) out.put_bits(b, 8);
    }
    uint64_t bytes_out = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (o.repeat) out.put_bit(rep[i]);
        if (!rep[i]) {
            for (char c : texts[i]) code.write_code(symbol[uint8_t(c)], out);
            code.write_code(symbol[0], out);
        }
        bytes_out += (rep[i] ? texts[i - 1].size() : texts[i].size()) + 1;
    }
    if (unpacked_size) *unpacked_size = static_cast<uint32_t>(bytes_out);
    return out.finish();
}

}  // namespace citywriter
