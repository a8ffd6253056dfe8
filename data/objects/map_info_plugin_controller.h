// The map-information controller of plug-in shape layers: an object of such
// a layer gets a tab "Информация" with the text (HTML) that its plug-in gave
// the shape, read from the feature's value "plugin_text".
#pragma once

#include <string>

#include "api/sdk/norv_core.h"
#include "platform/com/com_object.h"

namespace NorvObjects {

class MapInfoPluginController
    : public com_object<MapInfoPluginController, NorvCore::IMapInfoController> {
public:
    // A new controller with one reference for the caller.
    static NorvCore::IMapInfoController* Create();

    // Accepts a feature of a plug-in shape layer whose "plugin_text" is a
    // non-empty text, and keeps that text for the Fill that follows.
    HRESULT Check(NorvCore::IFeature* feature, VARIANT_BOOL* out) override;
    HRESULT get_Title(BSTR* out) override;
    // Puts the text kept by the last Check into the tab.
    HRESULT Fill(NorvCore::IFeature* feature, NorvCore::ICalloutTab* tab) override;
    // The tab's links do nothing.
    HRESULT OnTabAction(NorvCore::ICalloutTab* tab, BSTR action) override;

private:
    std::u16string text_;
};

}  // namespace NorvObjects
