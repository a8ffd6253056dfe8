// The font of the object model: what text symbols carry as their font
// (IFontDisp) and, on the same object, its description (IFont): face name,
// size in points, weight, italic, underline, strike-through and character
// set.  The object is a description only; whoever draws with it makes the
// drawing layer's font of that description (the COM layer knows no drawing
// layer, and plug-ins make their fonts with it alone).
#pragma once

#include <cstdint>

#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

// The font as properties carry it.
struct IFontDisp : IUnknown {
    static constexpr IID iid = make_guid("{6C1B6D2E-3F0A-4D57-9E51-2A7C0B4E8F13}");
    using base = IUnknown;
};

// The font's description.  Setters check what they are given: an empty
// name, a size outside 1..1638 points, a weight outside 0..1000 or a
// character set outside 0..255 gives E_INVALIDARG and changes nothing.
struct IFont : IUnknown {
    static constexpr IID iid = make_guid("{0E7C5A41-92B8-4F36-B1D4-7A5E3C9F2B60}");
    using base = IUnknown;
    virtual HRESULT get_Name(BSTR* out) = 0;
    virtual HRESULT put_Name(BSTR name) = 0;
    virtual HRESULT get_Size(double* points) = 0;
    virtual HRESULT put_Size(double points) = 0;
    virtual HRESULT get_Bold(VARIANT_BOOL* out) = 0;
    virtual HRESULT put_Bold(VARIANT_BOOL bold) = 0;  // weight 700, or 400
    virtual HRESULT get_Italic(VARIANT_BOOL* out) = 0;
    virtual HRESULT put_Italic(VARIANT_BOOL italic) = 0;
    virtual HRESULT get_Underline(VARIANT_BOOL* out) = 0;
    virtual HRESULT put_Underline(VARIANT_BOOL underline) = 0;
    virtual HRESULT get_Strikethrough(VARIANT_BOOL* out) = 0;
    virtual HRESULT put_Strikethrough(VARIANT_BOOL strike) = 0;
    virtual HRESULT get_Weight(int16_t* out) = 0;
    virtual HRESULT put_Weight(int16_t weight) = 0;
    virtual HRESULT get_Charset(int16_t* out) = 0;
    virtual HRESULT put_Charset(int16_t charset) = 0;
    // A new font of the same description.
    virtual HRESULT Clone(IFont** out) = 0;
};

_COM_SMARTPTR_TYPEDEF(IFontDisp);
_COM_SMARTPTR_TYPEDEF(IFont);

// The description a font is made with.
struct FONTDESC {
    const char16_t* lpstrName = nullptr;  // face name
    double size = 0;                      // points
    int16_t sWeight = 400;
    int16_t sCharset = 1;  // the default character set
    bool fItalic = false;
    bool fUnderline = false;
    bool fStrikethrough = false;
};

// A new font of a description as interface iid (IFontDisp, IFont or
// IUnknown), one reference for the caller: E_POINTER for a null out value
// (cleared first), E_INVALIDARG for a null or invalid description (as the
// setters check it), E_NOINTERFACE for another interface.
HRESULT OleCreateFontIndirect(const FONTDESC* desc, REFIID iid, void** out);
