// Builds paths from any UTF-16 text under each name check and runs the
// queries; only filesystem_error may come out.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "util/path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::u16string text((size - 1) / 2, u'\0');
    std::memcpy(text.data(), data + 1, text.size() * 2);
    using namespace unicore::fs;
    const name_check checks[] = {windows_name, portable_posix_name, portable_name, no_check};
    try {
        path p(text, checks[data[0] % 4]);
        p.is_complete();
        p.has_root_name();
        p.has_root_directory();
        p.root_name();
        p.leaf();
        path b = p.branch_path();
        if (!p.empty() && b.string().size() >= p.string().size()) std::abort();
        path n = p;
        n.normalize();
        path joined = p / n;
        complete(p, joined);
    } catch (const filesystem_error&) {
    }
    return 0;
}
