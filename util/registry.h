// The program's settings in the registry: exception-based readers and
// writers of one key, and the keys of the program's sections.
//
// Settings live under the current user's "Software\Velloran\Norv\": "Common"
// holds the program-wide values, and one sub-key per section (a city file's
// display name or a fixed word) the values of that section.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/registry/winreg.h"

namespace NorvCommon {

// One open key, read access.  Not copyable; the destructor closes the key.
class RegistryRead {
public:
    // Throws std::runtime_error "no registry key" when the key cannot be
    // opened (also when it does not exist).
    RegistryRead(HKEY root, const std::u16string& key_path);
    RegistryRead(const RegistryRead&) = delete;
    RegistryRead& operator=(const RegistryRead&) = delete;
    virtual ~RegistryRead();

    // The REG_DWORD value; throws "registry value is absent" when it is
    // missing, of another type or longer than 4 bytes.
    DWORD read_dword(const std::u16string& name) const;
    DWORD read_dword_or_default(const std::u16string& name, DWORD default_value) const;
    // Same as read_dword_or_default.
    DWORD read_dword(const std::u16string& name, DWORD default_value) const {
        return read_dword_or_default(name, default_value);
    }
    // The REG_SZ value without its terminating NUL (an empty name reads the
    // default value); throws "registry value is absent" when it is missing,
    // not a REG_SZ, empty, or does not end with a NUL.
    std::u16string read_string(const std::u16string& name) const;

    using value_callback =
        std::function<bool(const char16_t* name, DWORD type, const BYTE* data, DWORD size)>;
    using string_callback =
        std::function<bool(const std::u16string& name, const std::u16string& text)>;
    // Calls back for each value until the callback returns true; true when it
    // did, false after the last value or when the key cannot be queried.
    bool enum_values(const value_callback& callback) const;
    // The same over the REG_SZ values only, the text up to its first NUL.
    bool enum_string_values(const string_callback& callback) const;
    // The names of the sub-keys, in order, until the callback returns true.
    bool enum_sub_keys(const std::function<bool(const std::u16string& name)>& callback) const;

    // The adapter of enum_string_values: skips values that are not strings.
    class QueryFilterString {
    public:
        explicit QueryFilterString(const string_callback& callback) : callback_(callback) {}
        bool operator()(const char16_t* name, DWORD type, const BYTE* data, DWORD size) const;

    private:
        const string_callback& callback_;
    };

    // The open key, for the system functions (sub-keys, deletion).
    HKEY handle() const { return key_; }

protected:
    RegistryRead() = default;
    HKEY key_ = nullptr;
};

// One open key with write access, created when missing.
class RegistryWrite : public RegistryRead {
public:
    // Opens or creates the key (read, create-sub-key and set-value access);
    // throws std::runtime_error "can't create registry key" on failure.
    RegistryWrite(HKEY root, const std::u16string& key_path);

    // The system's result code.
    LONG write_dword(const std::u16string& name, DWORD value);
    // Stores the text with its terminating NUL.
    LONG write_string(const std::u16string& name, const std::u16string& text);
    LONG delete_value(const std::u16string& name);
    // Deletes the values in one change of the hive.
    LONG delete_values(const std::vector<std::u16string>& names);
    // Deletes a sub-key with everything below it.
    LONG delete_sub_key(const std::u16string& name);

    // Same as enum_string_values.
    bool enumerate_values(const string_callback& predicate) const {
        return enum_string_values(predicate);
    }
};

// prefix + decimal (a number from 1 to 32768, uniform) that is not yet a
// value name of the key, reseeding the program's generator first when asked;
// at most attempts tries, else an empty text.
std::u16string unique_value_name(HKEY key, const std::u16string& prefix, bool seed, int attempts);
inline std::u16string unique_value_name(const RegistryRead& key, const std::u16string& prefix,
                                        bool seed, int attempts) {
    return unique_value_name(key.handle(), prefix, seed, attempts);
}

// "Software\Velloran\Norv\" + section, the section being one key name: a '\'
// in it is written as '/', so that a name from a city file never becomes a
// path of several keys.
std::u16string settings_key_path(const std::u16string& section);

std::shared_ptr<RegistryRead> open_common_settings_read();
std::shared_ptr<RegistryWrite> open_common_settings_write();
std::shared_ptr<RegistryRead> open_section_settings_read(const std::u16string& section);
std::shared_ptr<RegistryWrite> open_section_settings_write(const std::u16string& section);

}  // namespace NorvCommon

using NorvCommon::open_common_settings_read;
using NorvCommon::open_common_settings_write;
using NorvCommon::open_section_settings_read;
using NorvCommon::open_section_settings_write;
using NorvCommon::settings_key_path;
