// The registry key that bars write their own settings to and read them from,
// as numbers by name (kept apart from the window headers).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CXTPBarState {
public:
    virtual ~CXTPBarState() = default;
    virtual void WriteNumber(const std::u16string& name, uint32_t value) = 0;
    // False when the value is absent or not a number.
    virtual bool ReadNumber(const std::u16string& name, uint32_t& value) const = 0;

    // A key of the current user opened for writing (created) or reading;
    // null when it cannot be opened.
    static std::unique_ptr<CXTPBarState> OpenForWrite(const std::u16string& key_path);
    static std::unique_ptr<CXTPBarState> OpenForRead(const std::u16string& key_path);
};
