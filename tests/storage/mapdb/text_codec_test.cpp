// The text codecs "CharWord" and "CharString".
#include <random>

#include "mapdb_fixture.h"

using namespace mapdb_test;
using citywriter::bit_writer;
using citywriter::text_options;

TEST(CharWord, SpacesCollapseToSingleOnes) {
    // Leading and trailing spaces vanish and inner runs shrink to one, so the codec does not
    // return such texts byte for byte: "  one   two " comes back as "one two".
    decoded_block d(citywriter::encode_charword_block({"  one   two ", "", "a b"}, {}), "CharWord");
    EXPECT_EQ(d.next_text(), "one two");
    EXPECT_EQ(d.next_text(), "");
    EXPECT_EQ(d.next_text(), "a b");
}

TEST(CharWord, RepeatedTextCostsOneBit) {
    text_options o;
    o.repeat = true;
    bytes one = citywriter::encode_charword_block({"Невский проспект"}, o);
    bytes two = citywriter::encode_charword_block({"Невский проспект", "Невский проспект"}, o);
    // The repeat adds a single bit, but a block is made of whole bytes, so that bit can spill into
    // one more byte.
    EXPECT_LE(two.size(), one.size() + 1);
    decoded_block d(two, "CharWord");
    EXPECT_EQ(d.next_text(), "Невский проспект");
    EXPECT_EQ(d.next_text(), "Невский проспект");
}

TEST(CharWord, RepeatsCompareWholeTexts) {
    // Texts that agree in their first maximum-length bytes are written out,
    // and so is a repeat longer than that (the reader would cut it); texts
    // that decode alike ("a  b" and "a b") are repeats.
    text_options o;
    o.repeat = true;
    o.max_length = 5;
    const std::vector<std::string> texts = {"abcdef one", "abcdef two", "abcdef two",
                                            "a  b",       "a b",        "a b c"};
    const std::vector<std::string> want = {"abcdef one", "abcdef two", "abcdef two",
                                           "a b",        "a b",        "a b c"};
    decoded_block d(citywriter::encode_charword_block(texts, o), "CharWord");
    for (const std::string& w : want) EXPECT_EQ(d.next_text(), w);
    // Both blocks hold three texts. Here the second and third decode like the first and cost a bit
    // each, while the other block has to spell out two new texts and must be longer.
    bytes fewer = citywriter::encode_charword_block({"a  b", "a b", "a b"}, o);
    bytes more = citywriter::encode_charword_block({"a  b", "a c", "a d"}, o);
    EXPECT_LT(fewer.size(), more.size());
}

TEST(CharWord, NeverReportsNull) {
    decoded_block d(citywriter::encode_charword_block({""}, {}), "CharWord");
    char buf[8];
    uint32_t len;
    // Starts true so that the check below proves that decode sets the flag, not that it left it
    // alone.
    bool is_null = true;
    d.compressor->decode(buf, sizeof buf, &len, &is_null);
    EXPECT_FALSE(is_null);
    EXPECT_EQ(len, 1u);
}

TEST(CharWord, ATextLongerThanItsRoomIsAnError) {
    decoded_block d(citywriter::encode_charword_block({"abcdef"}, {}), "CharWord");
    // "abcdef" needs more than the 4 bytes offered. The decoder raises an error and does not hand
    // back a shortened text.
    EXPECT_EQ(error_of([&] { d.next_text(4); }), "Decoded values exceed the block's unpacked size");
}

TEST(CharString, RoundTripsSeededTexts) {
    // A fixed seed gives the same 500 texts in every run, so a failure can be repeated.
    std::mt19937 rng(5);
    std::vector<std::string> texts = {"", "a", "\xC0\xFF", std::string(256, 'x')};
    for (int i = 0; i < 500; ++i) {
        std::string s;
        // Bytes run from 1 to 255; zero is left out because it ends a text. Lengths run from 0 to
        // 39.
        for (unsigned n = rng() % 40; n; --n) s.push_back(static_cast<char>(1 + rng() % 255));
        // About one time in three the previous text is added again, which gives the repeat option
        // something to encode.
        texts.push_back(rng() % 3 ? s : texts.back());
    }
    // Bit 0 switches repeat and bit 1 direct, so masks 0 to 3 cover the four combinations.
    for (int mask = 0; mask < 4; ++mask) {
        text_options o;
        o.repeat = mask & 1;
        o.direct = mask & 2;
        decoded_block d(citywriter::encode_charstring_block(texts, o), "CharString");
        for (const std::string& t : texts) ASSERT_EQ(d.next_text(), t) << "options " << mask;
    }
}

TEST(CharString, MaximumLengthBoundsTheText) {
    text_options o;
    o.max_length = 3;
    decoded_block ok(citywriter::encode_charstring_block({"abc"}, o), "CharString");
    // The limit is inclusive and leaves the terminating zero out of the count: three characters
    // fit a maximum of 3, and the writer refuses four.
    EXPECT_EQ(ok.next_text(), "abc");
    EXPECT_EQ(error_of([&] { citywriter::encode_charstring_block({"abcd"}, o); }),
              "VLSymbolStringFreqTable String too long");
    // A stream whose third byte (maximum length 2) is not the zero byte.
    bit_writer w;
    // The stream is built by hand because the writer refuses overlong texts. The order of the
    // parts has to match what the decoder reads: flags, maximum length, code table, symbol count,
    // symbol bytes, then the codes.
    w.put_bit(false), w.put_bit(false), w.put_bit(false);
    w.put_variable(2);
    std::vector<uint64_t> weights = {1, 1, 1, 1};
    citywriter::huffman_code code(weights);
    code.write_table(w);
    w.put_variable(4);
    for (int c : {0, int('a'), int('b'), int('c')}) w.put_bits(c, 8);
    // Symbols 1, 2 and 3 are a, b and c, and symbol 0 is the zero byte. With a maximum of 2 the
    // terminator is due in third place, where c stands.
    for (uint32_t s : {1u, 2u, 3u, 0u}) code.write_code(s, w);
    decoded_block bad(w.finish(), "CharString");
    EXPECT_EQ(error_of([&] { bad.next_text(); }),
              "decode symbol error last symbol not equal zero ");
}

TEST(CharString, DirectBlockDecodesSymbolsAsBytes) {
    text_options o;
    o.direct = true;
    decoded_block d(citywriter::encode_charstring_block({"A"}, o), "CharString");
    EXPECT_EQ(d.next_text(), "A");
}

TEST(TextCodecs, FactoryKnowsFourNamesInAnyCase) {
    for (const char* n : {"integer", "CHARWORD", "charString", "sHAPE"})
        EXPECT_NE(VLCreateCompressor(n, 2), nullptr) << n;
    // An unknown name gives null and not an error, and a near miss such as "Integers" is not
    // accepted for "integer".
    for (const char* n : {"", "Integers", "BaseHuffmunCompressor", "unknown"})
        EXPECT_EQ(VLCreateCompressor(n, 2), nullptr) << n;
}

TEST(CharWord, ATableWithoutAnEndWordCannotLoopForever) {
    // One symbol (no bits per code) naming the empty word.
    bit_writer w;
    w.put_bit(false), w.put_bit(false), w.put_bit(false);
    w.put_variable(256);
    citywriter::huffman_code({1}).write_table(w);
    w.put_variable(1);
    w.put_variable(1);
    w.put_bits(0, 8);
    decoded_block d(w.finish(), "CharWord");
    // A code of no bits uses up no input, so the end of the data can't stop the decoder. The 64
    // bytes of room do.
    EXPECT_EQ(error_of([&] { d.next_text(64); }),
              "Decoded values exceed the block's unpacked size");
}
