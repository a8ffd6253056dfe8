// Any bytes as a demo city's description: the reader either gives a typed
// description or throws std::runtime_error; it never crashes or hangs.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "tools/citywriter/demo_description.h"
#include "tools/citywriter/description_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        citywriter::demo_description d =
            citywriter::demo_description_of(citywriter::parse_description(text, "fuzz"));
        (void)d;
    } catch (const std::runtime_error&) {
    }
    return 0;
}
