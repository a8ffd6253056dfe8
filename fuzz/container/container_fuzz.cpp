// The city-file container and its block directories: every part is made on
// first use and must fail with an exception, never crash, hang or allocate
// without bound.  Each input is read twice: as it is (signature, sizes,
// checksums) and with its checksums made right (fuzz/city_file_checksums.h),
// so that mutated header keys, options and directories are read too.
#include <unistd.h>

#include <cstring>
#include <exception>
#include <string>

#include "fuzz/city_file_checksums.h"
#include "fuzz/memory_file.h"
#include "storage/base_file.h"

using norv_fuzz::guarded;

namespace {

void read_city_file(const uint8_t* data, size_t size) {
    int fd = norv_fuzz::memory_file(data, size);
    if (fd < 0) return;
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    read_city_file(data, size);
    citywriter::bytes fixed = norv_fuzz::with_checksums_fixed(data, size);
    if (fixed.size() != size || std::memcmp(fixed.data(), data, size) != 0)
        read_city_file(fixed.data(), fixed.size());
    return 0;
}
