// The standard OLE types of automation interfaces: OLE_HANDLE carries a
// window, device-context, bitmap, icon or cursor handle as 32 bits (this
// system's handles are small numbers, so they fit), OLE_COLOR a COLORREF.
#pragma once

#include <cstdint>

using OLE_HANDLE = std::uint32_t;
using OLE_COLOR = std::uint32_t;
