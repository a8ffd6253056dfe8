// Decodes any bytes as an "Integer" block.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "storage/mapdb/compressor.h"
#include "storage/mapdb/vl_exception.h"

// Takes the first byte as a record count from 0 to 255 and decodes that many values from the rest,
// reading the codec's tables first. A VlException ends decoding early, and detach still runs
// because it stands outside the try.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    unsigned records = data[0];
    VLMemoryInputStream in(std::vector<uint8_t>(data + 1, data + size));
    vlcmp::bit_reader bits(&in);
    try {
        bits.start(0);
        auto codec = VLCreateCompressor("Integer", 0);
        codec->read_tables(bits);
        for (unsigned i = 0; i < records; ++i) {
            int32_t v;
            uint32_t len;
            bool is_null;
            codec->decode(&v, 4, &len, &is_null);
        }
    } catch (const vlcmp::VlException&) {
    }
    bits.detach();
    return 0;
}
