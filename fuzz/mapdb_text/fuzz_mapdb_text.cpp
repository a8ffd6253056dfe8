// Decodes any bytes as a "CharWord" or "CharString" block (first byte: which
// codec and how many records).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "storage/mapdb/compressor.h"
#include "storage/mapdb/vl_exception.h"

// Bit 0 of the first byte picks the codec and the upper seven bits give up to 127 records, so 15
// means seven "CharString" records. Every record is decoded into the same 4096-byte buffer, whose
// size is passed along. A VlException ends the loop, and detach follows.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const char* name = (data[0] & 1) ? "CharString" : "CharWord";
    unsigned records = data[0] >> 1;
    VLMemoryInputStream in(std::vector<uint8_t>(data + 1, data + size));
    vlcmp::bit_reader bits(&in);
    std::vector<char> out(4096);
    try {
        bits.start(0);
        auto codec = VLCreateCompressor(name, 0);
        codec->read_tables(bits);
        for (unsigned i = 0; i < records; ++i) {
            uint32_t len;
            bool is_null;
            codec->decode(out.data(), static_cast<uint32_t>(out.size()), &len, &is_null);
        }
    } catch (const vlcmp::VlException&) {
    }
    bits.detach();
    return 0;
}
