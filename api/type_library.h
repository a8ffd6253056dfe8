// The description of the type library `NorvCore`: the library's identity and
// every interface and dispatch (event) interface it holds, in the library's
// order, taken from the SDK header generated from the library's table.  It
// stands for the program's type-library resource: registration walks it to
// write the library's and the interfaces' registry keys.
#pragma once

#include <cstddef>
#include <cstdint>

#include "api/sdk/norv_core.h"
#include "platform/com/guid.h"

namespace NorvCore {

enum class type_kind { interface, dispatch, other };
enum class sys_kind { win16, win32, win64, mac, other };

struct type_library_entry {
    const char16_t* name;
    IID iid;
    type_kind kind;
};

struct type_library {
    GUID libid;
    std::uint16_t major_version, minor_version;
    std::uint32_t lcid;
    const char16_t* name;
    const char16_t* help;
    std::uint32_t flags;
    sys_kind syskind;
    const type_library_entry* entries;
    std::size_t count;
};

// NorvCore 3.0, locale 0x409: 5 event interfaces, then 118 interfaces.
const type_library& norvcore_type_library();

}  // namespace NorvCore
