// _variant_t: an owning VARIANT (cleared on destruction, deep-copied on
// copy).  Conversions go through VariantChangeType and throw _com_error on
// failure, as the Windows helper does.
#pragma once

#include <string_view>
#include <utility>

#include "platform/com/bstr_t.h"
#include "platform/com/com_error.h"
#include "platform/com/variant.h"

struct IUnknown;
struct IDispatch;

class _variant_t : public VARIANT {
public:
    _variant_t() { VariantInit(this); }
    _variant_t(const VARIANT& v) {
        VariantInit(this);
        check_hresult(VariantCopy(this, &v));
    }
    _variant_t(const _variant_t& v) : _variant_t(static_cast<const VARIANT&>(v)) {}
    _variant_t(_variant_t&& v) noexcept : VARIANT(v) { VariantInit(&v); }
    _variant_t(int32_t v, VARTYPE vt = VT_I4);  // VT_I4 or VT_INT
    _variant_t(int16_t v);
    _variant_t(uint8_t v);
    _variant_t(uint32_t v);
    _variant_t(double v, VARTYPE vt = VT_R8);  // VT_R8 or VT_DATE
    _variant_t(bool v);
    _variant_t(const char16_t* text);
    _variant_t(std::u16string_view text);
    _variant_t(const _bstr_t& text);
    _variant_t(IUnknown* object, bool addref = true);
    _variant_t(IDispatch* object, bool addref = true);
    ~_variant_t() { VariantClear(this); }

    _variant_t& operator=(_variant_t v) noexcept {
        std::swap(static_cast<VARIANT&>(*this), static_cast<VARIANT&>(v));
        return *this;
    }

    // Converts in place (or from src into this); throws _com_error.
    void ChangeType(VARTYPE vt, const _variant_t* src = nullptr);
    void Clear() { check_hresult(VariantClear(this)); }
    VARIANT Detach() {
        VARIANT r = *this;
        VariantInit(this);
        return r;
    }
    void Attach(VARIANT& v) {
        Clear();
        static_cast<VARIANT&>(*this) = v;
        VariantInit(&v);
    }

    explicit operator int32_t() const;
    explicit operator double() const;
    explicit operator bool() const;
    explicit operator _bstr_t() const;

private:
    _variant_t converted(VARTYPE vt) const;
};
