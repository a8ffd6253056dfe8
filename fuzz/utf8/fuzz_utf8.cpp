// Whatever from_utf8 accepts must encode back to the same bytes: the decoder
// takes only the shortest forms and no surrogates.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "util/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::u16string wide = unicore::from_utf8(bytes);
    if (!wide.empty() && unicore::to_utf8(wide) != bytes) std::abort();
    return 0;
}
