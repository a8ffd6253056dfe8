// The registry functions that the program calls, with their Win32 names and
// behaviour, over hive files of our own (hive_store.h).
//
// Keys and value names compare without regard to case (Latin, Cyrillic and
// the other letters that key_name_fold folds).  Values keep their type and
// their bytes exactly as set.  Sub-key paths use '\' between names; a name
// is at most 255 units and a key at most 512 levels deep.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types/win32_errors.h"

using DWORD = std::uint32_t;
using LONG = std::int32_t;
using BYTE = std::uint8_t;
using REGSAM = std::uint32_t;

struct HKEY__;
using HKEY = HKEY__*;

// The predefined roots.  HKEY_CLASSES_ROOT is the user's Software\Classes, as
// the per-user registration of COM classes sees it.
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(std::uintptr_t(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(std::uintptr_t(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(std::uintptr_t(0x80000002u)))

// Result codes: the system error codes of platform/types/win32_errors.h.

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// Access rights.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Options and dispositions of RegCreateKeyExW.
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// A null or empty sub-key opens the key itself again.
LONG RegOpenKeyExW(HKEY key, const char16_t* sub_key, DWORD options, REGSAM access, HKEY* result);
// Creates every missing key of the path.  The class and security arguments
// are ignored; disposition may be null.
LONG RegCreateKeyExW(HKEY key, const char16_t* sub_key, DWORD reserved, char16_t* key_class,
                     DWORD options, REGSAM access, void* security, HKEY* result,
                     DWORD* disposition);
LONG RegCloseKey(HKEY key);

// A null or empty name is the key's default value.  With data null, only the
// type and size are given; a buffer too small gives ERROR_MORE_DATA and the
// size needed.
LONG RegQueryValueExW(HKEY key, const char16_t* name, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* size);
LONG RegSetValueExW(HKEY key, const char16_t* name, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD size);
LONG RegDeleteValueW(HKEY key, const char16_t* name);
// Not of the system: deletes the named values of the key in one change of
// the hive (names that are not there are passed over).
LONG RegDeleteValuesW(HKEY key, const std::vector<std::u16string>& names);

// Values in the order they were first set.  name_length: the buffer size in
// units on entry, the name length without its NUL on return.
LONG RegEnumValueW(HKEY key, DWORD index, char16_t* name, DWORD* name_length, DWORD* reserved,
                   DWORD* type, BYTE* data, DWORD* size);
// Sub-keys in case-insensitive name order.  Classes and write times are not
// kept: key_class, class_length and last_write_time must be null.
LONG RegEnumKeyExW(HKEY key, DWORD index, char16_t* name, DWORD* name_length, DWORD* reserved,
                   char16_t* key_class, DWORD* class_length, void* last_write_time);
// Counts and longest lengths (names in units without NUL, data in bytes);
// every output may be null.  Class, security and write time are not kept.
LONG RegQueryInfoKeyW(HKEY key, char16_t* key_class, DWORD* class_length, DWORD* reserved,
                      DWORD* sub_keys, DWORD* max_sub_key_length, DWORD* max_class_length,
                      DWORD* values, DWORD* max_value_name_length, DWORD* max_value_length,
                      DWORD* security_descriptor_size, void* last_write_time);

// The result of RegRenameKey when the new name is taken.
constexpr LONG ERROR_ALREADY_EXISTS = 183;
// Gives the sub-key (a null or empty sub-key: the key itself) the new name,
// one name without '\', with its values and sub-keys, in one change of the
// hive.  ERROR_ALREADY_EXISTS when a sibling has the new name already (a
// change of case only is allowed); the roots cannot be renamed.
LONG RegRenameKey(HKEY key, const char16_t* sub_key, const char16_t* new_name);
// Deletes a key that has no sub-keys (ERROR_ACCESS_DENIED otherwise).
LONG RegDeleteKeyW(HKEY key, const char16_t* sub_key);
// Deletes a key with everything below it; a null sub-key empties the key
// itself (its values and sub-keys) and keeps it.
LONG RegDeleteTreeW(HKEY key, const char16_t* sub_key);
