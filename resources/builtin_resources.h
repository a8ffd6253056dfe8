// The program's binary resources, compiled in at build time: PNG icons and
// icon strips by numeric id (resources/icons.txt, taken from the icon theme
// that scripts/setup installs), the theme's INI text and its images by name
// (resources/theme/, the images drawn by resources/resgen).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace norv_resources {

struct resource {
    const unsigned char* data = nullptr;
    size_t size = 0;
    explicit operator bool() const { return data != nullptr; }
};

// A resource of a type ("PNG", "TEXT") by numeric id; empty when absent.
resource find(std::string_view type, uint32_t id);
// A resource of a type by name, the name compared without regard to ASCII
// case; empty when absent.
resource find(std::string_view type, std::string_view name);

// One entry of the generated table.
struct entry {
    const char* type;
    uint32_t id;       // 0 for named resources
    const char* name;  // null for numbered resources
    const unsigned char* data;
    size_t size;
};
// The generated table and its length.
const entry* table(size_t* count);

}  // namespace norv_resources
