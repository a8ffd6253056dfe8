// Writers of the text codec blocks "CharWord" and "CharString" (reader:
// storage/mapdb/text_compressor.cpp).
//
// Both: header bits repeat, direct, reserved (0) and the maximum length
// (var5), then the code table.  "CharWord" adds the word table (count, total
// bytes, each word and its zero byte, ascending byte order, " " the end word)
// and writes each text as the codes of its words (runs of bytes other than
// space) and the end word.  "CharString" adds the byte table unless direct and
// writes each byte and the zero byte.  With the repeat flag a text that
// decodes like the previous one, compared whole, costs one bit, unless it is
// longer than the maximum length (a repeat yields only that many bytes).
#pragma once

#include <string>
#include <vector>

#include "tools/citywriter/packed_writer.h"

namespace citywriter {

struct text_options {
    bool repeat = false;
    bool direct = false;  // "CharString" only
    uint32_t max_length = 256;
};

// unpacked_size (when given) receives the bytes of the decoded texts with
// their zero bytes.
bytes encode_charword_block(const std::vector<std::string>& texts, const text_options& options,
                            uint32_t* unpacked_size = nullptr);
bytes encode_charstring_block(const std::vector<std::string>& texts, const text_options& options,
                              uint32_t* unpacked_size = nullptr);

// The words of a text: maximal runs of bytes other than the space.
std::vector<std::string> split_words(const std::string& text);

}  // namespace citywriter
