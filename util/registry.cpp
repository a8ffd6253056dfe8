/*
 * Wraps one open registry key per object to read, list, write and delete what is below it.
 * Single-value reads report failure by an exception or a default, while writes and deletions hand
 * back the system's result code. String listing runs through enum_values with a filter that turns
 * raw bytes into text, and the listings of values and sub-keys stop once a callback returns true.
 * The open functions at the end build a section's path and return a shared object, which closes
 * its key when the last owner lets go.
 */
#include "util/registry.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/shell/private_random.h"
#include "util/text.h"

namespace NorvCommon {
namespace {

[[noreturn]] void value_absent() {
    throw std::runtime_error("registry value is absent");
}

// Built on the first call and kept until the program ends, so the returned reference stays valid
// for callers.
const std::u16string& common_key_path() {
    static const std::u16string path = settings_key_path(u"Common");
    return path;
}

}  // namespace

RegistryRead::RegistryRead(HKEY root, const std::u16string& key_path) {
    if (RegOpenKeyExW(root, key_path.c_str(), 0, KEY_READ, &key_) != ERROR_SUCCESS)
        throw std::runtime_error("no registry key");
}

RegistryRead::~RegistryRead() {
    // The null test matters for RegistryWrite: when its constructor throws, this base is already
    // built and its destructor runs with no key opened.
    if (key_) RegCloseKey(key_);
}

DWORD RegistryRead::read_dword(const std::u16string& name) const {
    DWORD type = 0, value = 0, size = sizeof value;
    LONG r = RegQueryValueExW(key_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value),
                              &size);
    // The call is told there is room for 4 bytes, so a longer value fails with an error code
    // instead of being cut.
    if (r != ERROR_SUCCESS || type != REG_DWORD) value_absent();
    return value;
}

DWORD RegistryRead::read_dword_or_default(const std::u16string& name, DWORD default_value) const {
    try {
        return read_dword(name);
    } catch (const std::exception&) {
        return default_value;
    }
}

std::u16string RegistryRead::read_string(const std::u16string& name) const {
    DWORD type = 0, size = 0;
    // The first call passes no buffer and learns just the type and the size in bytes; the second
    // fetches the text. A value that outgrows the buffer between the two makes the second call
    // fail and counts as absent.
    if (RegQueryValueExW(key_, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ || size == 0)
        value_absent();
    // Size is in bytes, so "ab" with its NUL is 6 bytes and 3 units. A lone byte gives 0 units,
    // which the text.empty() test below rejects before back() is used.
    std::u16string text(size / 2, u'\0');
    DWORD read = static_cast<DWORD>(text.size() * sizeof(char16_t));
    if (RegQueryValueExW(key_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                         &read) != ERROR_SUCCESS ||
        type != REG_SZ || text.empty() || text.back() != u'\0')
        value_absent();
    // A stored empty text is just its NUL, so it comes back as an empty string and not as absent.
    text.pop_back();
    return text;
}

bool RegistryRead::enum_values(const value_callback& callback) const {
    DWORD count = 0, longest_name = 0, longest_data = 0;
    if (RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                         &longest_name, &longest_data, nullptr, nullptr) != ERROR_SUCCESS ||
        count == 0)
        return false;
    // The reported name length leaves out the NUL, hence one more unit. The two spare data bytes
    // leave a zero char16_t behind the longest value reported.
    std::vector<char16_t> name(longest_name + 1);
    std::vector<BYTE> data(longest_data + 2);
    bool retried = false;
    for (DWORD index = 0;;) {
        // Clears what the previous value left, so a shorter value is not followed by old bytes.
        std::fill(data.begin(), data.end(), 0);
        // Both lengths are overwritten by the call with what it stored, so they must be set back
        // to the full capacity on each pass.
        DWORD name_length = static_cast<DWORD>(name.size());
        DWORD size = static_cast<DWORD>(data.size());
        DWORD type = 0;
        LONG r = RegEnumValueW(key_, index, name.data(), &name_length, nullptr, &type, data.data(),
                               &size);
        if (r == ERROR_NO_MORE_ITEMS) break;
        // One retry per index: if the value still does not fit after growing, control falls
        // through and the value is skipped, so a value that keeps growing cannot hold the loop
        // here.
        if (r == ERROR_MORE_DATA && !retried &&
            RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             &longest_name, &longest_data, nullptr, nullptr) == ERROR_SUCCESS) {
            // Another process stored a longer value meanwhile: grow the
            // buffers and read this index once more.
            name.resize(std::max<std::size_t>(name.size(), longest_name + 1));
            data.resize(std::max<std::size_t>(data.size(), longest_data + 2));
            retried = true;
            continue;
        }
        retried = false;
        ++index;
        if (r != ERROR_SUCCESS) continue;  // any other error skips the value
        if (callback(name.data(), type, data.data(), size)) return true;
    }
    return false;
}

bool RegistryRead::QueryFilterString::operator()(const char16_t* name, DWORD type, const BYTE* data,
                                                 DWORD size) const {
    // False means "go on" to enum_values, so a value of another type is passed over without ending
    // the listing.
    if (type != REG_SZ) return false;
    std::u16string text;
    if (data && size) {
        // An odd last byte is dropped. The text is then cut at its first NUL, and data stored
        // without one is still read whole, because c_str() supplies the end. A value with no data
        // reaches the callback as an empty text.
        std::size_t units = size / 2;
        text.resize(units);
        std::memcpy(text.data(), data, units * 2);
        text.resize(std::char_traits<char16_t>::length(text.c_str()));
    }
    return callback_(name, text);
}

bool RegistryRead::enum_string_values(const string_callback& callback) const {
    // The filter keeps a reference to the callback, which is enough because it is used only during
    // this call.
    QueryFilterString filter(callback);
    return enum_values(filter);
}

bool RegistryRead::enum_sub_keys(
    const std::function<bool(const std::u16string& name)>& callback) const {
    // A key name has at most 255 characters, so 256 units hold it with its NUL.
    char16_t name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = 256;
        LONG r = RegEnumKeyExW(key_, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        // These results end the listing because they concern the open key and would come back for
        // each later index; other errors skip one sub-key.
        if (r == ERROR_NO_MORE_ITEMS || r == ERROR_KEY_DELETED || r == ERROR_ACCESS_DENIED ||
            r == ERROR_INVALID_HANDLE)
            return false;
        if (r != ERROR_SUCCESS) continue;
        if (callback(std::u16string(name, length))) return true;
    }
}

RegistryWrite::RegistryWrite(HKEY root, const std::u16string& key_path) {
    // KEY_READ is asked for too, so that the inherited readers work on the same handle.
    if (RegCreateKeyExW(root, key_path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, nullptr, &key_,
                        nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("can't create registry key");
}

LONG RegistryWrite::write_dword(const std::u16string& name, DWORD value) {
    return RegSetValueExW(key_, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof value);
}

LONG RegistryWrite::write_string(const std::u16string& name, const std::u16string& text) {
    // The size counts the NUL, which read_string insists on: "ab" is written as 6 bytes.
    return RegSetValueExW(key_, name.c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

LONG RegistryWrite::delete_value(const std::u16string& name) {
    return RegDeleteValueW(key_, name.c_str());
}

LONG RegistryWrite::delete_values(const std::vector<std::u16string>& names) {
    return RegDeleteValuesW(key_, names);
}

LONG RegistryWrite::delete_sub_key(const std::u16string& name) {
    if (name.empty()) return ERROR_INVALID_PARAMETER;  // never the key itself
    return RegDeleteTreeW(key_, name.c_str());
}

std::u16string unique_value_name(HKEY key, const std::u16string& prefix, bool seed, int attempts) {
    // The numbers are those of a 15-bit rand() + 1, drawn uniformly from the
    // program's own generator: one sequence shared by every thread, seeded
    // from the system, so two processes (or two threads that were never
    // seeded) do not walk the same names.
    if (seed) platform::random_reseed_from_system();
    for (int i = 0; i < attempts; ++i) {
        std::u16string name = prefix + unicore::decimal_text(platform::random_uniform(1, 32768));
        DWORD type = 0, size = 0;
        // Asks only whether the value exists. Any result but "not found" uses up an attempt.
        // Nothing is reserved: the name stays free until the caller stores a value under it, so a
        // second call before that may return the same one.
        if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) ==
            ERROR_FILE_NOT_FOUND)
            return name;
    }
    // Callers must test for this, since an empty name would address the key's default value.
    return {};
}

std::u16string settings_key_path(const std::u16string& section) {
    // A section name comes from a city file: it names one key and is never a
    // path, so a '\' in it is stored as '/' (a character key names may hold).
    std::u16string name = section;
    // "A\B" becomes "A/B", so sections that differ just in this character share one key.
    for (char16_t& c : name)
        if (c == u'\\') c = u'/';
    return u"Software\\Velloran\\Norv\\" + name;
}

// Throws while the key does not exist yet; the write variant creates it instead.
std::shared_ptr<RegistryRead> open_common_settings_read() {
    return std::make_shared<RegistryRead>(HKEY_CURRENT_USER, common_key_path());
}

std::shared_ptr<RegistryWrite> open_common_settings_write() {
    return std::make_shared<RegistryWrite>(HKEY_CURRENT_USER, common_key_path());
}

std::shared_ptr<RegistryRead> open_section_settings_read(const std::u16string& section) {
    return std::make_shared<RegistryRead>(HKEY_CURRENT_USER, settings_key_path(section));
}

std::shared_ptr<RegistryWrite> open_section_settings_write(const std::u16string& section) {
    return std::make_shared<RegistryWrite>(HKEY_CURRENT_USER, settings_key_path(section));
}

}  // namespace NorvCommon
