#include "data/objects/map_info_plugin_controller.h"

#include "platform/com/bstr.h"
#include "platform/com/com_guard.h"
#include "platform/com/variant.h"
#include "util/resource_string.h"

namespace NorvObjects {

NorvCore::IMapInfoController* MapInfoPluginController::Create() {
    return MapInfoPluginController::create<NorvCore::IMapInfoController>();
}

HRESULT MapInfoPluginController::Check(NorvCore::IFeature* feature, VARIANT_BOOL* out) {
    if (!out) return E_POINTER;
    *out = VARIANT_FALSE;
    NorvCore::IDataRowPtr row(feature);
    if (!row) return E_INVALIDARG;
    return com_guarded([&]() -> HRESULT {
        text_.clear();
        NorvCore::ILayerPtr layer;
        if (FAILED(feature->get_Layer(&layer)) || !layer) return S_OK;
        NorvCore::IPluginShapeLayerPtr shapes(layer);
        if (!shapes) return S_OK;
        VARIANT value{};
        BSTR name = bstr_from(u"plugin_text");
        const HRESULT hr = row->get_Value(name, &value);
        SysFreeString(name);
        if (SUCCEEDED(hr) && value.vt == VT_BSTR && value.bstrVal)
            text_.assign(value.bstrVal, SysStringLen(value.bstrVal));
        VariantClear(&value);
        if (!text_.empty()) *out = VARIANT_TRUE;
        return S_OK;
    });
}

HRESULT MapInfoPluginController::get_Title(BSTR* out) {
    if (!out) return E_POINTER;
    static const std::u16string title = unicore::load_resource_string(337);
    *out = bstr_from(title);
    return S_OK;
}

HRESULT MapInfoPluginController::Fill(NorvCore::IFeature* feature, NorvCore::ICalloutTab* tab) {
    if (!feature || !tab) return E_INVALIDARG;
    return com_guarded([&]() -> HRESULT {
        BSTR html = bstr_from(text_);
        const HRESULT hr = tab->put_Text(html);
        SysFreeString(html);
        return hr;
    });
}

HRESULT MapInfoPluginController::OnTabAction(NorvCore::ICalloutTab* tab, BSTR) {
    return tab ? S_OK : E_INVALIDARG;
}

}  // namespace NorvObjects
