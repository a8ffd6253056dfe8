/*
 * Holds the texts and icon of a command and hands them out through COM getters. Both setters end
 * in SetAppearance, which fills in absent texts, so the getters need no fallback of their own.
 */
#include "ui/commands/control_appearance.h"

#include "ui/commands/bstr_out.h"
#include "util/resource_string.h"

namespace NorvUtil {
namespace {

const _bstr_t& shared_empty_text() {
    static const _bstr_t empty(std::u16string_view{});
    return empty;
}

}  // namespace

_bstr_t ResourceText(uint32_t id) {
    // A null text here makes SetAppearance apply its fallback; an empty one would count as
    // present.
    if (id == 0) return _bstr_t();
    return _bstr_t(std::u16string_view(unicore::load_resource_string(id)));
}

HRESULT ControlAppearanceImpl::get_Tag(BSTR* out) {
    return CopyBstrOut(tag_, out);
}

HRESULT ControlAppearanceImpl::get_Caption(BSTR* out) {
    return CopyBstrOut(caption_, out);
}

HRESULT ControlAppearanceImpl::get_Description(BSTR* out) {
    return CopyBstrOut(description_, out);
}

HRESULT ControlAppearanceImpl::get_Icon(IUnknown** out) {
    if (!out) return E_POINTER;
    *out = icon_.GetInterfacePtr();
    // This reference belongs to the caller, who must release it.
    if (*out) (*out)->AddRef();
    return S_OK;
}

void ControlAppearanceImpl::SetAppearance(const _bstr_t& tag, const _bstr_t& caption,
                                          const _bstr_t& description, IUnknown* icon) {
    tag_ = tag;
    caption_ = caption.raw() ? caption : shared_empty_text();
    // Must follow the caption: it falls back to caption_, already replaced if absent. With both
    // absent, both share the empty text.
    description_ = description.raw() ? description : caption_;
    icon_ = icon;  // the new one is referenced before the old one goes
}

void ControlAppearanceImpl::SetAppearanceFromResource(const _bstr_t& tag, uint32_t caption_id,
                                                      uint32_t description_id, IUnknown* icon) {
    SetAppearance(tag, ResourceText(caption_id), ResourceText(description_id), icon);
}

}  // namespace NorvUtil
