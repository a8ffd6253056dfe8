/*
 * Implements the lifetime and conversion of VARIANT values. A conversion builds its result in a
 * local variant: convert settles equal types, arrays, references, NULL and interfaces first, and
 * what remains either becomes text through text_of_number or passes through a double, read by
 * number_of or parse_number and written by number_as. Copying and converting both finish the new
 * value before clearing the destination, so a failure leaves the destination as it was. The type
 * tag decides which union member is live and what has to be freed, so it must match the stored
 * value whenever VariantClear runs.
 */
#include "platform/com/variant.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/com/dispatch.h"
#include "platform/com/safearray.h"
#include "platform/com/unknown.h"

namespace {

bool is_numeric(VARTYPE vt) {
    switch (vt) {
        case VT_I2:
        case VT_I4:
        case VT_INT:
        case VT_UINT:
        case VT_UI1:
        case VT_UI4:
        case VT_R4:
        case VT_R8:
        case VT_DATE:
        case VT_BOOL:
            return true;
        default:
            return false;
    }
}

// VT_VARIANT is absent: a variant inside a variant comes only by reference or as an array element,
// and callers test those flag bits before asking here.
bool known_scalar(VARTYPE vt) {
    return vt == VT_EMPTY || vt == VT_NULL || vt == VT_ERROR || vt == VT_BSTR || vt == VT_UNKNOWN ||
           vt == VT_DISPATCH || is_numeric(vt);
}

// Value of a numeric variant as a double (integers up to 32 bits are exact).
double number_of(const VARIANT& v) {
    switch (v.vt) {
        case VT_I2:
            return v.iVal;
        case VT_I4:
        case VT_INT:
            return v.lVal;
        case VT_UINT:
        case VT_UI4:
            return v.ulVal;
        case VT_UI1:
            return v.bVal;
        case VT_R4:
            return v.fltVal;
        case VT_R8:
            return v.dblVal;
        case VT_DATE:
            return v.date;
        case VT_BOOL:
            // True counts as -1, the value of VARIANT_TRUE, so it becomes -1 and not 1 in a signed
            // integer or a double.
            return v.boolVal ? -1.0 : 0.0;
        default:
            return 0;
    }
}

// Windows rounds to the nearest integer, ties to the even one.
template <class T>
HRESULT to_integer(double d, T& out) {
    if (std::isnan(d)) return DISP_E_OVERFLOW;
    double r = std::nearbyint(d);  // default rounding mode: half to even
    // The test uses the rounded value because that is what gets stored: for int16_t, 32767.4
    // rounds to 32767 and fits, while 32767.5 rounds to 32768 and overflows. Casting an
    // out-of-range double would be undefined.
    if (r < double(std::numeric_limits<T>::min()) || r > double(std::numeric_limits<T>::max()))
        return DISP_E_OVERFLOW;
    out = static_cast<T>(r);
    return S_OK;
}

// Parses a decimal number with optional spaces around it.
bool parse_number(std::u16string_view s, double& out) {
    std::string narrow;
    for (char16_t c : s) {
        if (c > 0x7F) return false;
        narrow.push_back(static_cast<char>(c));
    }
    std::size_t b = narrow.find_first_not_of(" \t");
    std::size_t e = narrow.find_last_not_of(" \t");
    if (b == std::string::npos) return false;
    // Both indices are inclusive, hence the + 1: " 12 " gives b = 1 and e = 2, so two characters
    // remain.
    narrow = narrow.substr(b, e - b + 1);
    // Only plain decimal forms: no hex, no "inf" or "nan".
    for (char c : narrow)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.' ||
              c == 'e' || c == 'E'))
            return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not reset it, so a stale ERANGE would reject a
    // good number.
    errno = 0;
    double d = std::strtod(narrow.c_str(), &end);
    // The whole text must be consumed: "1-2" passes the character filter, but strtod stops at the
    // minus sign. "1e999" is refused through ERANGE.
    if (end != narrow.c_str() + narrow.size() || errno == ERANGE) return false;
    out = d;
    return true;
}

bool equal_ascii_nocase(std::u16string_view s, const char* word) {
    std::size_t n = 0;
    for (; word[n]; ++n) {
        if (n >= s.size()) return false;
        char16_t c = s[n];
        if (c >= u'A' && c <= u'Z') c = c - u'A' + u'a';
        char w = word[n];
        if (w >= 'A' && w <= 'Z') w = w - 'A' + 'a';
        if (c != char16_t(w)) return false;
    }
    // The loop only proves that s starts with word; the length test turns away longer text such as
    // "trues".
    return n == s.size();
}

std::u16string widen(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

std::u16string text_of_number(const VARIANT& v, uint16_t flags) {
    char buf[64];
    switch (v.vt) {
        case VT_BOOL:
            if (flags & VARIANT_ALPHABOOL) return v.boolVal ? u"True" : u"False";
            return v.boolVal ? u"-1" : u"0";
        case VT_R4:
            // Seven digits are what a float can carry: 0.1f prints as "0.1", where the fifteen
            // digits used for a double would show 0.100000001490116.
            std::snprintf(buf, sizeof buf, "%.7G", double(v.fltVal));
            break;
        case VT_R8:
            std::snprintf(buf, sizeof buf, "%.15G", v.dblVal);
            break;
        case VT_DATE:
            std::snprintf(buf, sizeof buf, "%.15G", v.date);
            break;
        case VT_UINT:
        case VT_UI4:
            std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(v.ulVal));
            break;
        default:
            std::snprintf(buf, sizeof buf, "%.0f", number_of(v));
            break;
    }
    return widen(buf);
}

// Sets `out` to the number d as type vt.
HRESULT number_as(double d, VARTYPE vt, VARIANT& out) {
    // The tag is set before the value is known to fit, so after a failure it names a type without
    // a valid value; convert then resets it.
    out.vt = vt;
    switch (vt) {
        case VT_I2:
            return to_integer(d, out.iVal);
        case VT_I4:
        case VT_INT:
            return to_integer(d, out.lVal);
        case VT_UINT:
        case VT_UI4:
            return to_integer(d, out.ulVal);
        case VT_UI1:
            return to_integer(d, out.bVal);
        case VT_R4:
            if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
                return DISP_E_OVERFLOW;
            // Infinities and NaN pass the check above and are kept; only a finite value beyond the
            // float range fails.
            out.fltVal = static_cast<float>(d);
            return S_OK;
        case VT_R8:
            out.dblVal = d;
            return S_OK;
        case VT_DATE:
            // The DATE range is the years 100 to 9999.
            if (!(d >= -657434.0 && d < 2958466.0)) return DISP_E_OVERFLOW;
            out.date = d;
            return S_OK;
        case VT_BOOL:
            out.boolVal = d != 0 ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

// Converts into `out`, which the caller owns and clears on failure.
HRESULT convert(const VARIANT& src, uint16_t flags, VARTYPE vt, VARIANT& out) {
    // VariantCopy clears its destination first, so out needs a valid tag before the next line.
    VariantInit(&out);
    if (src.vt == vt) return VariantCopy(&out, &src);
    if (vt == VT_EMPTY) return S_OK;
    // Equal types were copied above, so an array still converts to its own exact type. Other
    // pairings are refused here, before known_scalar sees the flag bits.
    if ((vt & VT_ARRAY) || (src.vt & VT_ARRAY) || (vt & VT_BYREF) || (src.vt & VT_BYREF))
        return DISP_E_TYPEMISMATCH;
    if (!known_scalar(vt)) return DISP_E_BADVARTYPE;
    if (!known_scalar(src.vt)) return DISP_E_BADVARTYPE;
    if (src.vt == VT_NULL) return DISP_E_TYPEMISMATCH;
    if (vt == VT_NULL) {
        if (src.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
        out.vt = VT_NULL;
        return S_OK;
    }
    if (src.vt == VT_ERROR || vt == VT_ERROR) return DISP_E_TYPEMISMATCH;

    if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
        if (src.vt != VT_UNKNOWN && src.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
        IUnknown* from = src.punkVal;
        out.vt = vt;
        if (!from) {
            out.punkVal = nullptr;
            return S_OK;
        }
        void* p = nullptr;
        // QueryInterface returns a reference of its own, which out then owns: no AddRef is needed,
        // and src keeps the one it had.
        HRESULT hr = from->QueryInterface(vt == VT_UNKNOWN ? IUnknown::iid : IDispatch::iid, &p);
        if (FAILED(hr)) {
            out.vt = VT_EMPTY;
            return vt == VT_DISPATCH ? DISP_E_TYPEMISMATCH : hr;
        }
        out.punkVal = static_cast<IUnknown*>(p);
        return S_OK;
    }
    // Interfaces convert to nothing else (no default-member calls).
    if (src.vt == VT_UNKNOWN || src.vt == VT_DISPATCH) return DISP_E_TYPEMISMATCH;

    if (vt == VT_BSTR) {
        std::u16string text;
        if (src.vt == VT_EMPTY)
            text.clear();
        else if (src.vt == VT_DATE)
            return DISP_E_TYPEMISMATCH;  // no locale date format is offered
        else
            text = text_of_number(src, flags);
        // The tag stays VT_EMPTY until the allocation has succeeded, so clearing out after a
        // failure finds no string to free.
        out.bstrVal = bstr_from(text);
        if (!out.bstrVal) return E_OUTOFMEMORY;
        out.vt = VT_BSTR;
        return S_OK;
    }

    double d = 0;
    if (src.vt == VT_EMPTY) {
        d = 0;
    } else if (src.vt == VT_BSTR) {
        std::u16string_view s = bstr_view(src.bstrVal);
        // The words are tried before the number, so "TRUE" gives -1 while "0" still becomes false
        // through parse_number. For a DATE target the last test stops before parsing.
        if (vt == VT_BOOL && equal_ascii_nocase(s, "true"))
            d = -1;
        else if (vt == VT_BOOL && equal_ascii_nocase(s, "false"))
            d = 0;
        else if (vt == VT_DATE || !parse_number(s, d))
            return DISP_E_TYPEMISMATCH;
    } else {
        d = number_of(src);
    }
    HRESULT hr = number_as(d, vt, out);
    // number_as has already set the tag; resetting it gives the caller an empty variant to clear.
    if (FAILED(hr)) out.vt = VT_EMPTY;
    return hr;
}

}  // namespace

void VariantInit(VARIANT* v) {
    if (!v) return;
    v->vt = VT_EMPTY;
    v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
    // Zeroing the double clears the 8-byte value, so a pointer member of the union reads as null
    // afterwards.
    v->dblVal = 0;
}

HRESULT VariantClear(VARIANT* v) {
    if (!v) return E_INVALIDARG;
    if (v->vt & VT_BYREF) {
        // A reference does not own its target, so only the pointer is dropped.
        VariantInit(v);
        return S_OK;
    }
    if (v->vt & VT_ARRAY) {
        HRESULT hr = SafeArrayDestroy(v->parray);
        // Returning before VariantInit keeps the array in v, so the caller can unlock it and clear
        // again.
        if (FAILED(hr)) return hr;
    } else {
        switch (v->vt) {
            case VT_BSTR:
                SysFreeString(v->bstrVal);
                break;
            case VT_UNKNOWN:
            case VT_DISPATCH:
                if (v->punkVal) v->punkVal->Release();
                break;
            default:
                if (!known_scalar(v->vt)) return DISP_E_BADVARTYPE;
                break;
        }
    }
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
    if (!dest || !src) return E_INVALIDARG;
    if (dest == src) return S_OK;
    VARIANT fresh;
    VariantInit(&fresh);
    fresh.vt = src->vt;
    if (src->vt & VT_BYREF) {
        fresh.byref = src->byref;
    } else if (src->vt & VT_ARRAY) {
        HRESULT hr = SafeArrayCopy(src->parray, &fresh.parray);
        if (FAILED(hr)) return hr;
    } else {
        switch (src->vt) {
            case VT_BSTR:
                fresh.bstrVal = nullptr;
                if (src->bstrVal) {
                    // The length is passed explicitly so that text with embedded null characters
                    // is copied whole.
                    fresh.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
                    if (!fresh.bstrVal) return E_OUTOFMEMORY;
                }
                break;
            case VT_UNKNOWN:
            case VT_DISPATCH:
                fresh.punkVal = src->punkVal;
                if (fresh.punkVal) fresh.punkVal->AddRef();
                break;
            default:
                if (!known_scalar(src->vt)) return DISP_E_BADVARTYPE;
                fresh = *src;  // the whole 8-byte value
                break;
        }
    }
    HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) {
        // dest still holds its old value, so the finished copy has no owner and is freed here.
        VariantClear(&fresh);
        return hr;
    }
    *dest = fresh;
    return S_OK;
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, uint16_t flags, VARTYPE vt) {
    if (!dest || !src) return E_INVALIDARG;
    VARIANT out;
    // The result goes into a separate variant, which is what lets dest be src: a BSTR "12" changed
    // to VT_I4 in place is parsed before its string is freed below.
    HRESULT hr = convert(*src, flags, vt, out);
    if (FAILED(hr)) {
        VariantClear(&out);
        return hr;
    }
    hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(&out);
        return hr;
    }
    *dest = out;
    return S_OK;
}
