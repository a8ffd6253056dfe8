/*
 * Keeps a bar's numbers under one key of HKEY_CURRENT_USER. The wrapper holds either a reading or
 * a writing key behind the same pointer type, and the two open functions turn a failed open, which
 * arrives as an exception, into null.
 */
#include "platform/toolkit/bar_state.h"

#include "util/registry.h"

namespace {

class registry_state : public CXTPBarState {
public:
    explicit registry_state(std::unique_ptr<NorvCommon::RegistryRead> key) : key_(std::move(key)) {}
    void WriteNumber(const std::u16string& name, uint32_t value) override {
        // A state from OpenForRead holds a key that is no RegistryWrite, so the cast gives null
        // and the write is dropped without a report.
        if (auto* w = dynamic_cast<NorvCommon::RegistryWrite*>(key_.get()))
            w->write_dword(name, value);
    }
    bool ReadNumber(const std::u16string& name, uint32_t& value) const override {
        try {
            // A read that throws leaves value untouched, so a default set by the caller survives.
            value = key_->read_dword(name);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

private:
    std::unique_ptr<NorvCommon::RegistryRead> key_;
};

}  // namespace

std::unique_ptr<CXTPBarState> CXTPBarState::OpenForWrite(const std::u16string& key_path) {
    try {
        return std::make_unique<registry_state>(
            std::make_unique<NorvCommon::RegistryWrite>(HKEY_CURRENT_USER, key_path));
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::unique_ptr<CXTPBarState> CXTPBarState::OpenForRead(const std::u16string& key_path) {
    try {
        return std::make_unique<registry_state>(
            std::make_unique<NorvCommon::RegistryRead>(HKEY_CURRENT_USER, key_path));
    } catch (const std::exception&) {
        return nullptr;
    }
}
