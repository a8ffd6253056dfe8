// _bstr_t: an owning, copyable BSTR (copies share one string through a
// reference count, as the Windows helper does).  Conversions to narrow text
// go through UTF-8.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/com/bstr.h"
#include "platform/com/com_error.h"

class _bstr_t {
public:
    _bstr_t() = default;
    _bstr_t(const char16_t* text)
        : _bstr_t(text ? std::u16string_view(text) : std::u16string_view()) {
        if (!text) holder_.reset();
    }
    _bstr_t(std::u16string_view text);
    _bstr_t(const char* utf8);
    // Adopts (copy false) or copies (copy true) a BSTR.
    _bstr_t(BSTR text, bool copy);

    _bstr_t& operator+=(const _bstr_t& o);
    friend _bstr_t operator+(_bstr_t a, const _bstr_t& b) { return a += b; }
    friend bool operator==(const _bstr_t& a, const _bstr_t& b) { return a.view() == b.view(); }
    friend bool operator<(const _bstr_t& a, const _bstr_t& b) { return a.view() < b.view(); }

    uint32_t length() const { return SysStringLen(raw()); }
    BSTR raw() const { return holder_ ? holder_->text : nullptr; }
    operator const char16_t*() const { return raw(); }
    std::u16string_view view() const { return bstr_view(raw()); }
    std::string utf8() const;
    // A new BSTR for an out-parameter; the caller frees it.
    BSTR copy() const;
    BSTR Detach();
    void Attach(BSTR text);
    BSTR* GetAddress();  // frees the text, then gives the slot

private:
    struct holder {
        BSTR text = nullptr;
        ~holder() { SysFreeString(text); }
    };
    std::shared_ptr<holder> holder_;
};
