/*
 * Allocates, measures and frees length-prefixed strings on the C heap. The allocating functions
 * all end in allocate_bytes, which writes the layout that the length and free functions rely on
 * when they step back over the prefix.
 */
#include "platform/com/bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Header of 4 bytes (the byte length), the text, then two zero bytes.
constexpr std::size_t prefix = sizeof(uint32_t);

// The text "ab" takes 4 + 4 + 2 = 10 bytes, and the result points at byte 4. Null data gives
// zeroed text, and null is returned when the total would not fit in 32 bits or memory runs out.
BSTR allocate_bytes(const void* data, std::size_t bytes) {
    if (bytes > std::numeric_limits<uint32_t>::max() - prefix - 2) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(prefix + bytes + 2));
    if (!block) return nullptr;
    uint32_t length = static_cast<uint32_t>(bytes);
    std::memcpy(block, &length, prefix);
    if (data)
        std::memcpy(block + prefix, data, bytes);
    else
        std::memset(block + prefix, 0, bytes);
    block[prefix + bytes] = 0;
    block[prefix + bytes + 1] = 0;
    return reinterpret_cast<BSTR>(block + prefix);
}

std::size_t terminated_length(const OLECHAR* text) {
    std::size_t n = 0;
    while (text[n]) ++n;
    return n;
}

}  // namespace

// Stops at the first zero unit; text with embedded zeros needs SysAllocStringLen.
BSTR SysAllocString(const OLECHAR* text) {
    if (!text) return nullptr;
    return allocate_bytes(text, terminated_length(text) * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* text, uint32_t units) {
    if (units > std::numeric_limits<uint32_t>::max() / sizeof(OLECHAR)) return nullptr;
    return allocate_bytes(text, std::size_t(units) * sizeof(OLECHAR));
}

// An odd length is kept as it is: 5 bytes report a byte length of 5 but only 2 units.
BSTR SysAllocStringByteLen(const char* bytes, uint32_t length) {
    return allocate_bytes(bytes, length);
}

int SysReAllocString(BSTR* target, const OLECHAR* text) {
    if (!target) return 0;
    // The new string is made before the old one is freed, so text may point into *target and a
    // failure leaves *target unchanged. Null text stores null and counts as success.
    BSTR fresh = text ? SysAllocString(text) : nullptr;
    if (text && !fresh) return 0;
    SysFreeString(*target);
    *target = fresh;
    return 1;
}

int SysReAllocStringLen(BSTR* target, const OLECHAR* text, uint32_t units) {
    if (!target) return 0;
    BSTR fresh = SysAllocStringLen(text, units);
    if (!fresh) return 0;
    SysFreeString(*target);
    *target = fresh;
    return 1;
}

// Accepts only pointers made by the functions here, because the block starts 4 bytes earlier.
void SysFreeString(BSTR text) {
    if (!text) return;
    std::free(reinterpret_cast<unsigned char*>(text) - prefix);
}

uint32_t SysStringByteLen(BSTR text) {
    if (!text) return 0;
    uint32_t length;
    std::memcpy(&length, reinterpret_cast<unsigned char*>(text) - prefix, prefix);
    return length;
}

uint32_t SysStringLen(BSTR text) {
    return SysStringByteLen(text) / sizeof(OLECHAR);
}

BSTR bstr_from(std::u16string_view text) {
    // Checked before the cast, which would otherwise cut an oversized length down to a small one.
    if (text.size() > std::numeric_limits<uint32_t>::max() / sizeof(OLECHAR)) return nullptr;
    return SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size()));
}

// The view borrows the text and ends with the BSTR.
std::u16string_view bstr_view(BSTR text) {
    if (!text) return {};
    return std::u16string_view(text, SysStringLen(text));
}
