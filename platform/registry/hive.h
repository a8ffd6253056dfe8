// One registry hive in memory: a tree of keys, each with its values.
//
// Invariants: sibling keys have names that differ under key_name_fold and are
// kept in folded-name order; the values of a key have names that differ under
// key_name_fold and are kept in the order they were first set; no key lies
// deeper than kMaxKeyDepth below the root.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

constexpr std::size_t kMaxKeyNameLength = 255;      // units, as the system allows
constexpr std::size_t kMaxValueNameLength = 16383;  // units
constexpr std::size_t kMaxKeyDepth = 512;           // levels below the root

// The case folding of key and value names: Latin, Latin-1, Greek and
// Cyrillic capitals to their small letters.
char16_t key_name_fold(char16_t c);
bool key_names_equal(std::u16string_view a, std::u16string_view b);
// Negative, zero or positive, by folded units.
int key_name_compare(std::u16string_view a, std::u16string_view b);

struct value {
    std::u16string name;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

struct key {
    std::u16string name;
    std::vector<value> values;
    std::vector<std::unique_ptr<key>> children;

    key* child(std::u16string_view name) const;
    // The child of that name, made when missing (created set accordingly).
    key* make_child(std::u16string_view name, bool* created);
    // Removes the child and everything below it; false when there is none.
    bool remove_child(std::u16string_view name);

    const value* find_value(std::u16string_view name) const;
    void set_value(std::u16string_view name, std::uint32_t type, std::vector<std::uint8_t> data);
    bool remove_value(std::u16string_view name);
};

// The key at the end of the path of names, or null.
key* find_key(key& root, const std::vector<std::u16string>& path);
const key* find_key(const key& root, const std::vector<std::u16string>& path);

// Splits a sub-key path at '\'.  One trailing '\' is allowed; an empty name
// elsewhere or a name longer than kMaxKeyNameLength makes it invalid (false).
bool split_key_path(std::u16string_view path, std::vector<std::u16string>& names);

}  // namespace platform::registry
