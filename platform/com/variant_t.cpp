/*
 * Builds owning variants from plain C++ values and converts them through VariantChangeType,
 * turning a failed HRESULT into an exception.
 */
#include "platform/com/variant_t.h"

#include "platform/com/dispatch.h"

_variant_t::_variant_t(int32_t v, VARTYPE vt) {
    VariantInit(this);
    // Tags other than VT_INT fall back to VT_I4, so the tag always fits lVal.
    this->vt = vt == VT_INT ? VT_INT : VT_I4;
    lVal = v;
}

_variant_t::_variant_t(int16_t v) {
    VariantInit(this);
    vt = VT_I2;
    iVal = v;
}

_variant_t::_variant_t(uint8_t v) {
    VariantInit(this);
    vt = VT_UI1;
    bVal = v;
}

_variant_t::_variant_t(uint32_t v) {
    VariantInit(this);
    vt = VT_UI4;
    ulVal = v;
}

_variant_t::_variant_t(double v, VARTYPE vt) {
    VariantInit(this);
    this->vt = vt == VT_DATE ? VT_DATE : VT_R8;
    dblVal = v;
}

_variant_t::_variant_t(bool v) {
    VariantInit(this);
    vt = VT_BOOL;
    boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
}

_variant_t::_variant_t(std::u16string_view text) {
    VariantInit(this);
    BSTR b = bstr_from(text);
    // The destructor does not run when this constructor throws, so nothing may be owned yet.
    if (!b) _com_issue_error(E_OUTOFMEMORY);
    vt = VT_BSTR;
    bstrVal = b;
}

_variant_t::_variant_t(const char16_t* text)
    : _variant_t(text ? std::u16string_view(text) : std::u16string_view()) {}

_variant_t::_variant_t(const _bstr_t& text) : _variant_t(text.view()) {}

_variant_t::_variant_t(IUnknown* object, bool addref) {
    VariantInit(this);
    vt = VT_UNKNOWN;
    punkVal = object;
    // With addref false the variant takes over the caller's reference, which the destructor later
    // releases.
    if (object && addref) object->AddRef();
}

_variant_t::_variant_t(IDispatch* object, bool addref) {
    VariantInit(this);
    vt = VT_DISPATCH;
    pdispVal = object;
    if (object && addref) object->AddRef();
}

void _variant_t::ChangeType(VARTYPE to, const _variant_t* src) {
    // Without src the value is converted in place; if that throws, it is unchanged.
    check_hresult(VariantChangeType(this, src ? src : this, 0, to));
}

_variant_t _variant_t::converted(VARTYPE to) const {
    _variant_t r;
    check_hresult(VariantChangeType(&r, this, 0, to));
    return r;
}

_variant_t::operator int32_t() const {
    if (vt == VT_I4 || vt == VT_INT) return lVal;
    // The number is read before the temporary dies; 2.5 gives 2.
    return converted(VT_I4).lVal;
}

_variant_t::operator double() const {
    if (vt == VT_R8) return dblVal;
    return converted(VT_R8).dblVal;
}

_variant_t::operator bool() const {
    if (vt == VT_BOOL) return boolVal != 0;
    return converted(VT_BOOL).boolVal != 0;
}

_variant_t::operator _bstr_t() const {
    if (vt == VT_BSTR) return _bstr_t(bstrVal, true);
    _variant_t r = converted(VT_BSTR);
    // r frees its string on return, so the result must not adopt that pointer.
    return _bstr_t(r.bstrVal, true);
}
