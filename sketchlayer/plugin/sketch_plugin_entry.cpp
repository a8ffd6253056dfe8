// The drawing-layer plug-in's entry: CreateNorvPlugin makes one plug-in
// object per city window.  Initialize opens the city's layer files (read in
// the background), Terminate saves them, the host's last Release frees the
// instance.  This file sees the host only through the SDK's headers.
#include <string>

#include "api/sdk/norv_core.h"
#include "api/sdk/norv_plugin.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "sketch_layers.h"
#include "sketch_map_kit.h"
#include "sketch_map_layers.h"

using namespace NorvCore;

namespace {

// The plug-in API the module is written for, set when the module loads.
const std::u16string kApiVersion = u"1.0";

// A text property of the host as UTF-8; empty when it fails.
template <class T, class Getter>
std::string text_of(T* object, Getter get) {
    BSTR b = nullptr;
    std::string out;
    if (object && SUCCEEDED((object->*get)(&b)) && b) out = sketch_map::utf8_of_bstr(b);
    SysFreeString(b);
    return out;
}

class SketchPlugin : public com_object<SketchPlugin, INorvPlugin, INorvPluginInfo> {
public:
    HRESULT Initialize(INorv* root, IBaseViewThread* view) override {
        if (!root || !view) return E_INVALIDARG;
        if (layers_) return S_OK;  // initialised already
        try {
            // The city's layer files, named after its data file.
            _com_ptr_t<IBaseReference> reference;
            if (SUCCEEDED(view->get_BaseReference(&reference)) && reference) {
                std::string path = text_of(reference.GetInterfacePtr(), &IBaseReference::get_FullPath);
                std::string name = text_of(reference.GetInterfacePtr(), &IBaseReference::get_Name);
                layers_ = sketch_plugin::OpenCityLayers(path, name);
            }
            attach_map(view);
        } catch (...) {
            // Nothing may cross into the host; the window goes on without
            // the user's layers.
        }
        return S_OK;
    }

    HRESULT Terminate() override {
        try {
            map_.reset();  // the shape layers leave the map first
            if (layers_) layers_->Close();
        } catch (...) {
        }
        layers_.reset();
        return S_OK;
    }

    HRESULT get_XMLInfo(BSTR* out) override {
        if (!out) return E_POINTER;
        std::u16string text = u"<norv_plugin_info><requirements><requirement_api>API-" + kApiVersion +
                              u"</requirement_api></requirements></norv_plugin_info>";
        *out = bstr_from(text);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    ~SketchPlugin() override {
        // Released without Terminate: the layers are not saved, but the
        // load thread is ended before the instance goes.
        map_.reset();
        layers_.reset();
    }

private:
    // The layers on the city's map: the host takes plug-in layers on the
    // window's thread, so the read is waited for here (it reads files of
    // bounded size and always ends).  A frame without a public map keeps
    // and saves the layers without drawing them.
    void attach_map(IBaseViewThread* view) {
        if (!layers_) return;
        _com_ptr_t<IBaseViewFrame> frame;
        _com_ptr_t<IMap> map;
        _com_ptr_t<INorvObjectFactory> factory;
        if (FAILED(view->get_Frame(&frame)) || !frame || FAILED(frame->get_Map(&map)) || !map) return;
        if (FAILED(view->get_Factory(&factory)) || !factory) return;
        layers_->WaitLoaded();
        sketch_plugin::CityLayers* layers = layers_.get();
        map_ = sketch_map::SketchMap::Attach(
            map, factory, layers_->MapFolders(),
            [](const std::string& href) { sketch_plugin::OpenCalloutLink(href); },
            [layers](int folder, int object, double lon, double lat) { layers->SetPlace(folder, object, lon, lat); });
    }

    std::unique_ptr<sketch_map::SketchMap> map_;
    std::unique_ptr<sketch_plugin::CityLayers> layers_;
};

}  // namespace

NORV_PLUGIN_EXPORT HRESULT CreateNorvPlugin(IUnknown** plugin) {
    if (!plugin) return E_POINTER;
    *plugin = nullptr;
    try {
        *plugin = static_cast<INorvPlugin*>(SketchPlugin::create());
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
