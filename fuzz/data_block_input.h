// Wraps fuzz input as the block "data" of an otherwise valid city file and
// opens it, so the table readers see the bytes with the container intact.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "storage/base_file.h"
#include "tools/citywriter/city_file_writer.h"

namespace norv_fuzz {

template <class F>
void with_data_block(const uint8_t* data, std::size_t size, F&& exercise) {
    // An empty block "data" ending the directory cannot be written (a reader
    // refuses it), so there is nothing to open.
    if (size == 0) return;
    citywriter::city_file_writer w;
    w.blocks.add("data", citywriter::bytes(data, data + size));
    citywriter::bytes city = w.finish();
    int fd = memory_file(city.data(), city.size());
    if (fd < 0) return;
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    try {
        NorvData::base_file base(std::u16string(path.begin(), path.end()));
        exercise(base);
    } catch (const std::exception&) {
    }
    ::close(fd);
}

}  // namespace norv_fuzz
