/*
 * Implements a font as a plain description behind COM getters and setters, with no drawing
 * resources. The creation function checks the caller's description, copies it into a new object
 * and queries that for the wanted interface. The setters use the same range checks, so a stored
 * description stays valid, and Clone can copy it without checking again.
 */
#include "platform/com/ole_font.h"

#include <string>

#include "platform/com/com_object.h"

namespace {

struct font_description {
    std::u16string name;
    double size = 0;
    int16_t weight = 400, charset = 1;
    bool italic = false, underline = false, strike = false;
};

// A NaN fails both comparisons and is refused as well.
bool valid_size(double points) { return points >= 1 && points <= 1638; }
// Takes 32 bits, so the int16_t arguments widen without loss.
bool valid_weight(int32_t w) { return w >= 0 && w <= 1000; }
bool valid_charset(int32_t c) { return c >= 0 && c <= 255; }

HRESULT give_bool(bool v, VARIANT_BOOL* out) {
    if (!out) return E_POINTER;
    *out = v ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

class FontObject final : public com_object<FontObject, IFont, IFontDisp> {
public:
    explicit FontObject(font_description d) : d_(std::move(d)) {}

    HRESULT get_Name(BSTR* out) override {
        if (!out) return E_POINTER;
        *out = SysAllocStringLen(d_.name.data(), uint32_t(d_.name.size()));
        // A null string here means the allocation failed, since an empty name would still give a
        // non-null BSTR.
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT put_Name(BSTR name) override {
        // The second test refuses an empty string, and also one whose first character is a null.
        if (!name || !*name) return E_INVALIDARG;
        // The length comes from the BSTR itself, so characters after an embedded null are kept.
        d_.name.assign(name, SysStringLen(name));
        return S_OK;
    }
    HRESULT get_Size(double* out) override {
        if (!out) return E_POINTER;
        *out = d_.size;
        return S_OK;
    }
    HRESULT put_Size(double points) override {
        if (!valid_size(points)) return E_INVALIDARG;
        d_.size = points;
        return S_OK;
    }
    // Bold is not stored but derived from the weight: 600 reads as bold, 599 does not.
    HRESULT get_Bold(VARIANT_BOOL* out) override { return give_bool(d_.weight >= 600, out); }
    HRESULT put_Bold(VARIANT_BOOL bold) override {
        // Replaces any finer weight: a font of weight 650 becomes 700 when bold is set, and 400
        // when it is cleared.
        d_.weight = bold != VARIANT_FALSE ? 700 : 400;
        return S_OK;
    }
    HRESULT get_Italic(VARIANT_BOOL* out) override { return give_bool(d_.italic, out); }
    HRESULT put_Italic(VARIANT_BOOL v) override {
        d_.italic = v != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_Underline(VARIANT_BOOL* out) override { return give_bool(d_.underline, out); }
    HRESULT put_Underline(VARIANT_BOOL v) override {
        d_.underline = v != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_Strikethrough(VARIANT_BOOL* out) override { return give_bool(d_.strike, out); }
    HRESULT put_Strikethrough(VARIANT_BOOL v) override {
        d_.strike = v != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_Weight(int16_t* out) override {
        if (!out) return E_POINTER;
        *out = d_.weight;
        return S_OK;
    }
    HRESULT put_Weight(int16_t w) override {
        if (!valid_weight(w)) return E_INVALIDARG;
        d_.weight = w;
        return S_OK;
    }
    HRESULT get_Charset(int16_t* out) override {
        if (!out) return E_POINTER;
        *out = d_.charset;
        return S_OK;
    }
    HRESULT put_Charset(int16_t c) override {
        if (!valid_charset(c)) return E_INVALIDARG;
        d_.charset = c;
        return S_OK;
    }
    HRESULT Clone(IFont** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Copying the name and creating the object can throw; no exception may cross the COM
        // boundary, so it becomes a status.
        try {
            *out = FontObject::create<IFont>(d_);
            return S_OK;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

private:
    font_description d_;
};

}  // namespace

HRESULT OleCreateFontIndirect(const FONTDESC* desc, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The order matters: the pointers are tested before the name's first character and the numbers
    // are read.
    if (!desc || !desc->lpstrName || !*desc->lpstrName || !valid_size(desc->size) ||
        !valid_weight(desc->sWeight) || !valid_charset(desc->sCharset))
        return E_INVALIDARG;
    try {
        font_description d;
        // Copies up to the terminator, so the caller's text need not outlive this call.
        d.name = desc->lpstrName;
        d.size = desc->size;
        d.weight = desc->sWeight;
        d.charset = desc->sCharset;
        d.italic = desc->fItalic;
        d.underline = desc->fUnderline;
        d.strike = desc->fStrikethrough;
        IFont* font = FontObject::create<IFont>(std::move(d));
        HRESULT hr = font->QueryInterface(iid, out);
        // Drops the creation reference. After a successful query the caller's reference remains;
        // after a failed one this frees the font.
        font->Release();
        return hr;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}
