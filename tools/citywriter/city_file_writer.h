// Writer of the city data-file container (reader: storage/base_file.cpp).
//
//   signature 07 51 54 58 EF, u32 A, u32 B,
//   header section   crc(version 1, a skipped byte, crc(block directory of header keys))
//   directory section crc(block directory of the blocks "map", "data", "opt", ...)
//   [u32 Q, quick-data section crc(block directory with "data")]
#pragma once

#include <optional>
#include <string>

#include "tools/citywriter/block_directory_writer.h"

namespace citywriter {

struct header_keys {
    uint32_t bd = 39000;
    std::optional<uint32_t> bvd;
    uint32_t mpd = 39500;
    std::u16string name = u"Test city";
    uint16_t arch = 2;
    std::optional<bytes> ic16;
    std::optional<bytes> ic32;
    std::optional<std::u16string> cpt;
};

// The option keys of the block "opt"; unset keys are not written.
struct option_keys {
    std::optional<uint32_t> maaon, maalc, mp3d, aaao, abtct, trchc;
    std::optional<std::vector<std::pair<std::u16string, std::u16string>>> dphcr;
    struct spatial_reference {
        std::string text;
        int32_t values[4] = {0, 0, 0, 0};
    };
    std::optional<spatial_reference> msref;

    bytes finish() const;  // the block directory of the present keys
};

bytes header_section(const header_keys& keys);

class city_file_writer {
public:
    header_keys header;
    // Blocks of the directory section, in the order they are written.
    block_directory_writer blocks;
    // Quick data: the block directory of the quick-data section (holds "data").
    std::optional<block_directory_writer> quick;

    // The whole file.
    bytes finish() const;
    // Writes the file; throws std::runtime_error on failure.
    void write(const std::string& path) const;
};

// Writes bytes to a file, replacing it.
void write_file(const std::string& path, const bytes& data);

}  // namespace citywriter
