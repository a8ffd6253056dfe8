// The registry side of the shut-down splash (kept apart from the window
// code, whose error constants clash with the registry's).
#include <exception>

#include "platform/shell/crt_random.h"
#include "shell/splash/shutdown_dlg.h"
#include "util/registry.h"

namespace NorvShell {
namespace {

constexpr char16_t kValueName[] = u"LastShutDownPict";

}  // namespace

std::uint32_t RandomShutDownStart(std::uint32_t count) {
    if (count == 0) return 0;
    // rand() * n / (RAND_MAX + 1) of the program's C run time, whose values
    // stop at 32767; computed wide and kept in range whatever the generator.
    std::uint64_t r = static_cast<std::uint64_t>(platform::crt_rand());
    std::uint64_t k = r * count / (static_cast<std::uint64_t>(platform::CRT_RAND_MAX) + 1);
    return static_cast<std::uint32_t>(k < count ? k : count - 1);
}

std::uint32_t NextShutDownPicture(const std::u16string& city, std::uint32_t count,
                                  std::uint32_t random_start) {
    if (count == 0) return 0;
    std::uint32_t last = random_start;
    try {
        last = open_section_settings_read(city)->read_dword(kValueName);
    } catch (const std::exception&) {
        last = random_start;  // no value yet, or not a number
    }
    std::uint32_t k = last + 1;  // unsigned: the largest value wraps to 0
    if (k == 0 || k > count) k = 1;
    try {
        open_section_settings_write(city)->write_dword(kValueName, k);
    } catch (const std::exception&) {
        // The next closing starts from the random picture again.
    }
    return k;
}

}  // namespace NorvShell
