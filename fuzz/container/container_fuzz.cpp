// The city-file container and its block directories on arbitrary bytes:
// every part is made on first use and must fail with an exception, never
// crash, hang or allocate without bound.
#include <unistd.h>

#include <exception>
#include <string>

#include "fuzz/fuzz_input.h"
#include "storage/base_file.h"

using norv_fuzz::guarded;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = norv_fuzz::memory_file(data, size);
    if (fd < 0) return 0;
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    guarded([&] {
        NorvData::base_file f(std::u16string(path.begin(), path.end()));
        guarded([&] { f.header(); });
        guarded([&] { f.options(); });
        guarded([&] { f.map_block(); });
        guarded([&] {
            for (const auto& e : f.tables().directory().entries())
                guarded([&] { NorvData::block_directory section(e.view); });
        });
        guarded([&] { f.quick_tables(); });
    });
    ::close(fd);
    return 0;
}
