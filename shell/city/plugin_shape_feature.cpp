/*
 * Bundles a layer, an identifier, a text and a centre point into one object that answers both as a
 * data row and as a feature. The values are fixed at construction, and the getters hand out copies
 * or new references. Each getter checks its out pointer first.
 */
#include "shell/city/plugin_shape_feature.h"

#include <string_view>
#include <utility>

#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"

namespace NorvShell {
namespace {

class PluginShapeFeature final
    : public com_object<PluginShapeFeature, NorvCore::IDataRow, NorvCore::IFeature> {
public:
    // The smart pointers add their own references to layer and centre, so the caller keeps the
    // ones it holds.
    PluginShapeFeature(NorvCore::ILayer* layer, int32_t oid, std::u16string text, NorvCore::IMapPoint* centre)
        : layer_(layer), oid_(oid), text_(std::move(text)), centre_(centre) {}

    // IDataRow
    HRESULT get_Type(BSTR* out) override {
        if (!out) return E_POINTER;
        *out = bstr_from(u"norv_map_plugin_shape");
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT get_Index(int32_t* out) override {
        if (!out) return E_POINTER;
        *out = oid_;
        return S_OK;
    }
    HRESULT get_Value(BSTR name, VARIANT* out) override {
        if (!out) return E_POINTER;
        // Cleared before the name is checked, so a null or unknown name leaves the caller an empty
        // variant.
        VariantInit(out);
        if (!name) return E_INVALIDARG;
        if (bstr_view(name) != std::u16string_view(u"plugin_text")) return S_FALSE;
        // The type is set only once the string exists: if the allocation fails, the variant still
        // reads as VT_EMPTY.
        out->bstrVal = bstr_from(text_);
        if (!out->bstrVal) return E_OUTOFMEMORY;
        out->vt = VT_BSTR;
        return S_OK;
    }
    // IFeature
    HRESULT get_Layer(NorvCore::ILayer** out) override { return give(layer_, out); }
    HRESULT get_CenterPoint(NorvCore::IMapPoint** out) override { return give(centre_, out); }
    HRESULT get_BoundRect(NorvCore::IMapRect** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return S_FALSE;
    }

private:
    // A null pointer is an ordinary answer, S_FALSE with null; otherwise the caller gets a
    // reference it must release.
    template <class I>
    static HRESULT give(const _com_ptr_t<I>& p, I** out) {
        if (!out) return E_POINTER;
        *out = p.GetInterfacePtr();
        if (!*out) return S_FALSE;
        (*out)->AddRef();
        return S_OK;
    }
    _com_ptr_t<NorvCore::ILayer> layer_;
    int32_t oid_;
    std::u16string text_;
    _com_ptr_t<NorvCore::IMapPoint> centre_;
};

}  // namespace

NorvCore::IDataRow* MakePluginShapeFeature(NorvCore::ILayer* layer, int32_t oid, std::u16string text,
                                           NorvCore::IMapPoint* centre) {
    return PluginShapeFeature::create<NorvCore::IDataRow>(layer, oid, std::move(text), centre);
}

}  // namespace NorvShell
