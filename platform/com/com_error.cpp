/*
 * Prints HRESULTs as eight hex digits, 0x80004005 for E_FAIL, and throws them as _com_error.
 */
#include "platform/com/com_error.h"

#include <cstdio>

std::string _com_error::hex_of(HRESULT hr) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
    return buf;
}

void _com_issue_error(HRESULT hr) {
    throw _com_error(hr);
}
