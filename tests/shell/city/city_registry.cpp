// The fixture's registry helpers, apart from the window headers (whose
// error constants clash with the registry's).
#include "tests/shell/city/city_fixture.h"
#include "util/registry.h"

namespace city_test {

// An exception from the write is not caught here and reaches the test, unlike in stored_dword.
void CityWorld::put_dword(const std::u16string& key, const std::u16string& name, uint32_t value) {
    NorvCommon::RegistryWrite(HKEY_CURRENT_USER, key).write_dword(name, value);
}

void CityWorld::put_string(const std::u16string& key, const std::u16string& name,
                           const std::u16string& value) {
    NorvCommon::RegistryWrite(HKEY_CURRENT_USER, key).write_string(name, value);
}

void CityWorld::delete_value(const std::u16string& key, const std::u16string& name) {
    NorvCommon::RegistryWrite(HKEY_CURRENT_USER, key).delete_value(name);
}

// Returns false when the read throws, for whatever reason; *value then keeps what the caller put
// there, because the assignment happens only after read_dword has returned.
bool CityWorld::stored_dword(const std::u16string& key, const std::u16string& name,
                             uint32_t* value) {
    try {
        *value = NorvCommon::RegistryRead(HKEY_CURRENT_USER, key).read_dword(name);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace city_test
