/*
 * Converts GUIDs to and from text. Formatting builds narrow text and widens it; parsing narrows
 * wide text and uses the same parser as compile-time literals. The Win32-style functions add
 * buffer, null and brace checks on top.
 */
#include "platform/com/guid.h"

#include <cstdio>

std::string guid_to_string(const GUID& g) {
    // The text takes 38 characters plus a terminator, so 40 bytes hold it.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                  g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

std::u16string guid_to_wstring(const GUID& g) {
    std::string s = guid_to_string(g);
    return std::u16string(s.begin(), s.end());
}

std::optional<GUID> guid_from_string(std::string_view text) {
    return com_detail::parse_guid(text);
}

std::optional<GUID> guid_from_wstring(std::u16string_view text) {
    std::string narrow;
    narrow.reserve(text.size());
    for (char16_t c : text) {
        // Refused before narrowing, since the cast keeps only the low byte: U+0141 would become
        // 0x41, 'A', and pass as a hex digit.
        if (c > 0x7F) return std::nullopt;
        narrow.push_back(static_cast<char>(c));
    }
    return com_detail::parse_guid(narrow);
}

int StringFromGUID2(REFGUID g, char16_t* buffer, int size) {
    if (!buffer || size < 39) return 0;
    std::u16string s = guid_to_wstring(g);
    for (std::size_t i = 0; i < s.size(); ++i) buffer[i] = s[i];
    buffer[38] = 0;
    return 39;
}

static HRESULT parse_into(const char16_t* text, GUID* out) {
    if (!out) return E_POINTER;
    if (!text) return E_INVALIDARG;
    std::u16string_view v(text);
    auto g = guid_from_wstring(v);
    // The parser also takes the 36-character form without braces, so the length test turns that
    // away; `out` stays unchanged on failure.
    if (!g || v.size() != 38) return E_INVALIDARG;  // the braces are required here
    *out = *g;
    return S_OK;
}

HRESULT IIDFromString(const char16_t* text, IID* out) {
    return parse_into(text, out);
}
HRESULT CLSIDFromString(const char16_t* text, CLSID* out) {
    return parse_into(text, out);
}
