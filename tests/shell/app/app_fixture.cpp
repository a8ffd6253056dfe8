/*
 * Thin wrappers through which the tests set, read and delete values under HKEY_CURRENT_USER; each
 * call opens the key anew and keeps nothing between calls.
 */
#include "tests/shell/app/app_fixture.h"

#include "util/registry.h"

namespace app_test {

void write_user_string(const std::u16string& key, const std::u16string& name,
                       const std::u16string& value) {
    NorvCommon::RegistryWrite(HKEY_CURRENT_USER, key).write_string(name, value);
}

void write_user_dword(const std::u16string& key, const std::u16string& name, uint32_t value) {
    NorvCommon::RegistryWrite(HKEY_CURRENT_USER, key).write_dword(name, value);
}

// The assignment comes after the read, so when the read throws, false is returned and *value keeps
// what the caller put there.
bool read_user_dword(const std::u16string& key, const std::u16string& name, uint32_t* value) {
    try {
        *value = NorvCommon::RegistryRead(HKEY_CURRENT_USER, key).read_dword(name);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void delete_user_value(const std::u16string& key, const std::u16string& name) {
    NorvCommon::RegistryWrite(HKEY_CURRENT_USER, key).delete_value(name);
}

}  // namespace app_test
