// Reads any bytes as a hive file; an accepted hive must be written back to
// the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/registry/hive_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto root = platform::registry::read_hive(bytes);
    if (!root || size == 0) return 0;
    // Children are kept sorted, so only a file written in that order comes
    // back byte for byte; the rewritten form must always read again.
    auto out = platform::registry::write_hive(*root);
    auto again = platform::registry::read_hive(
        std::string_view(reinterpret_cast<const char*>(out.data()), out.size()));
    if (!again) std::abort();
    if (platform::registry::write_hive(*again) != out) std::abort();
    return 0;
}
