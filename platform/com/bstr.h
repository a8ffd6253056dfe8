// BSTR: a length-prefixed UTF-16 string.  The pointer addresses the first
// unit; the 32-bit byte length sits in the 4 bytes before it and a 0 unit
// follows the text, so embedded zeros are kept and the text is also a
// terminated string.  A null BSTR is the empty string.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/hresult.h"

using OLECHAR = char16_t;
using BSTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

BSTR SysAllocString(const OLECHAR* text);                     // null text: null result
BSTR SysAllocStringLen(const OLECHAR* text, uint32_t units);  // null text: zero-filled
BSTR SysAllocStringByteLen(const char* bytes, uint32_t length);
int SysReAllocString(BSTR* target, const OLECHAR* text);
int SysReAllocStringLen(BSTR* target, const OLECHAR* text, uint32_t units);
void SysFreeString(BSTR text);
uint32_t SysStringLen(BSTR text);      // units, embedded zeros counted
uint32_t SysStringByteLen(BSTR text);  // bytes

// Helpers for our own code.
BSTR bstr_from(std::u16string_view text);
std::u16string_view bstr_view(BSTR text);
