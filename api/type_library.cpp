/*
 * Describes the type library in constant data: the entries come from an included table, and one
 * static object joins them to the library's identity. The count is computed from the array, so it
 * follows the table when entries change.
 */
#include "api/type_library.h"

namespace NorvCore {
namespace {

constexpr type_library_entry entries[] = {
#include "api/sdk/norv_core_library.inc"
};

}  // namespace

const type_library& norvcore_type_library() {
    static const type_library library{LIBID_NorvCore,
                                      LIBVERSION_MAJOR,
                                      LIBVERSION_MINOR,
                                      LIBLCID,
                                      u"NorvCore",
                                      u"NorvCore 3.0 Type Library",
                                      0,
                                      sys_kind::win32,
                                      entries,
                                      sizeof entries / sizeof entries[0]};
    return library;
}

}  // namespace NorvCore
