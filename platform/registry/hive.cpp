#include "platform/registry/hive.h"

#include <algorithm>

namespace platform::registry {

char16_t key_name_fold(char16_t c) {
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? c + 32 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;     // À-Þ but ×
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;  // Greek capitals
    if (c >= 0x400 && c <= 0x40F) return c + 80;                // Ѐ-Џ
    if (c >= 0x410 && c <= 0x42F) return c + 32;                // А-Я
    if (((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF)) && (c & 1) == 0)
        return c + 1;  // paired Cyrillic
    return c;
}

int key_name_compare(std::u16string_view a, std::u16string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        int d = int(key_name_fold(a[i])) - int(key_name_fold(b[i]));
        if (d) return d;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool key_names_equal(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && key_name_compare(a, b) == 0;
}

key* key::child(std::u16string_view name) const {
    auto it = std::lower_bound(children.begin(), children.end(), name,
                               [](const std::unique_ptr<key>& k, std::u16string_view n) {
                                   return key_name_compare(k->name, n) < 0;
                               });
    if (it != children.end() && key_names_equal((*it)->name, name)) return it->get();
    return nullptr;
}

key* key::make_child(std::u16string_view name, bool* created) {
    auto it = std::lower_bound(children.begin(), children.end(), name,
                               [](const std::unique_ptr<key>& k, std::u16string_view n) {
                                   return key_name_compare(k->name, n) < 0;
                               });
    if (it != children.end() && key_names_equal((*it)->name, name)) {
        if (created) *created = false;
        return it->get();
    }
    auto k = std::make_unique<key>();
    k->name = std::u16string(name);
    key* raw = k.get();
    children.insert(it, std::move(k));
    if (created) *created = true;
    return raw;
}

bool key::remove_child(std::u16string_view name) {
    for (auto it = children.begin(); it != children.end(); ++it) {
        if (key_names_equal((*it)->name, name)) {
            children.erase(it);
            return true;
        }
    }
    return false;
}

const value* key::find_value(std::u16string_view name) const {
    for (const value& v : values)
        if (key_names_equal(v.name, name)) return &v;
    return nullptr;
}

void key::set_value(std::u16string_view name, std::uint32_t type, std::vector<std::uint8_t> data) {
    for (value& v : values) {
        if (key_names_equal(v.name, name)) {
            v.type = type;
            v.data = std::move(data);
            return;
        }
    }
    values.push_back(value{std::u16string(name), type, std::move(data)});
}

bool key::remove_value(std::u16string_view name) {
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (key_names_equal(it->name, name)) {
            values.erase(it);
            return true;
        }
    }
    return false;
}

key* find_key(key& root, const std::vector<std::u16string>& path) {
    return const_cast<key*>(find_key(static_cast<const key&>(root), path));
}

const key* find_key(const key& root, const std::vector<std::u16string>& path) {
    const key* k = &root;
    for (const auto& name : path) {
        k = k->child(name);
        if (!k) return nullptr;
    }
    return k;
}

bool split_key_path(std::u16string_view path, std::vector<std::u16string>& names) {
    names.clear();
    if (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
    if (path.empty()) return true;
    std::size_t start = 0;
    while (true) {
        std::size_t end = path.find(u'\\', start);
        std::u16string_view name = path.substr(start, end - start);
        if (name.empty() || name.size() > kMaxKeyNameLength) return false;
        names.emplace_back(name);
        if (end == std::u16string_view::npos) return true;
        start = end + 1;
    }
}

}  // namespace platform::registry
