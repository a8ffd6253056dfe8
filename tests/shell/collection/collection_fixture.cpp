// The registry side of the collection's world, apart from the headers of
// the window system (their error constants clash with the registry's).
#include "tests/shell/collection/collection_fixture.h"

#include <algorithm>

#include "util/registry.h"

namespace collection_test {

std::vector<std::pair<std::u16string, std::u16string>> CollectionWorld::known() {
    std::vector<std::pair<std::u16string, std::u16string>> v;
    try {
        NorvCommon::RegistryRead key(HKEY_CURRENT_USER, NorvShell::known_bases_key());
        key.enum_string_values([&](const std::u16string& n, const std::u16string& t) {
            v.emplace_back(n, t);
            return false;
        });
    } catch (const std::exception&) {
    }
    return v;
}

std::vector<std::u16string> CollectionWorld::known_paths() {
    std::vector<std::u16string> v;
    for (auto& [n, p] : known()) v.push_back(p);
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace collection_test
