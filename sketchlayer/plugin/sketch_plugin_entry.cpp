// The drawing-layer plug-in's entry: CreateNorvPlugin makes one plug-in
// object per city window.  Initialize opens the city's layer files (read in
// the background), puts them on the map, adds the side page "Дополнительные
// слои" to the directory pane and the item "Создать точку (заметку)" to the
// map's context menu; Terminate takes both away again and saves the layers,
// the host's last Release frees the instance.  This file sees the host only
// through the SDK's headers.
#include <functional>
#include <string>

#include "api/sdk/norv_core.h"
#include "api/sdk/norv_plugin.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "sketch_address_query.h"
#include "sketch_custom_page.h"
#include "sketch_layers.h"
#include "sketch_map_kit.h"
#include "sketch_map_layers.h"
#include "sketch_tool_object.h"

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

// An empty text is answered as one U+0000, never as a null string.
HRESULT text_out(BSTR* out, const std::u16string& s) {
    if (!out) return E_POINTER;
    *out = s.empty() ? bstr_from(std::u16string(1, u'\0')) : bstr_from(s);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// The map's context-menu item that makes a point (a note) at the clicked
// place.  The host may hold it past the plug-in: once cleared, a click does
// nothing.
class NoteCommand final
    : public com_object<NoteCommand, ICommandAction, IControlAppearance, IControlPlacement> {
public:
    static constexpr const char16_t* kCaption = u"Создать точку (заметку)";

    HRESULT OnCommand() override {
        try {
            if (on_click) on_click();
        } catch (...) {
        }
        return S_OK;
    }
    HRESULT get_Tag(BSTR* out) override { return text_out(out, u"10100KMLPoint"); }
    HRESULT get_Caption(BSTR* out) override { return text_out(out, kCaption); }
    HRESULT get_Description(BSTR* out) override { return text_out(out, kCaption); }
    HRESULT get_Icon(IUnknown** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return S_FALSE;
    }
    HRESULT get_PlacementCode(BSTR* out) override { return text_out(out, u"XKMLPoint:0"); }

    std::function<void()> on_click;
};

class SketchPlugin : public com_object<SketchPlugin, INorvPlugin, INorvPluginInfo, INorvPluginOptions> {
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
            _com_ptr_t<IDatabase> database;
            if (SUCCEEDED(view->get_Database(&database)) && database)
                addresses_ = sketch_plugin::MakeAddressLookup(database);
            attach_map(view);
            add_page_and_menu();
        } catch (...) {
            // Nothing may cross into the host; the window goes on without
            // the user's layers.
        }
        return S_OK;
    }

    HRESULT Terminate() override {
        try {
            remove_page_and_menu();
            // The panel shuts down and the layers are saved; then the shape
            // layers leave the map.
            if (layers_) layers_->Close();
            map_.reset();
        } catch (...) {
        }
        layers_.reset();
        tools_.reset();
        frame_ = nullptr;
        map_ptr_ = nullptr;
        factory_ = nullptr;
        return S_OK;
    }

    // The options dialog; it always ends well.
    HRESULT OptionDialog(VARIANT_BOOL* out) override {
        if (!out) return E_POINTER;
        sketch_plugin::ShowOptionDialog(layers_.get());
        *out = VARIANT_TRUE;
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
        try {
            remove_page_and_menu();
        } catch (...) {
        }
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
        frame_ = frame;
        map_ptr_ = map;
        factory_ = factory;
        layers_->WaitLoaded();
        reattach_map();
    }

    // The centre of the building at an address through the host's
    // building query, in degrees.
    bool find_building(const std::string& city, const std::string& street, const std::string& house,
                       double& lon, double& lat) {
        if (!map_ptr_ || !factory_ || house.empty()) return false;
        try {
            sketch_map::TVLMap map(map_ptr_, factory_);
            _com_ptr_t<IFeature> feature;
            if (map.FindBuilding(city, street, house, feature) != S_OK || !feature) return false;
            _com_ptr_t<IMapPoint> centre;
            double x = 0, y = 0;
            if (FAILED(feature->get_CenterPoint(&centre)) || !centre || FAILED(centre->get_X(&x)) ||
                FAILED(centre->get_Y(&y)))
                return false;
            return SUCCEEDED(map.MapToGeo(x, y, lon, lat));
        } catch (...) {
            return false;
        }
    }

    // The shape layers made anew from the document (at start and after the
    // user's changes in the side page).
    void reattach_map() {
        if (!layers_ || !map_ptr_ || !factory_) return;
        map_.reset();
        sketch_plugin::CityLayers* layers = layers_.get();
        map_ = sketch_map::SketchMap::Attach(
            map_ptr_, factory_, layers_->MapFolders(),
            [](const std::string& href) { sketch_plugin::OpenCalloutLink(href); },
            [layers](int folder, int object, double lon, double lat) { layers->SetPlace(folder, object, lon, lat); });
        map_ptr_->Invalidate(VARIANT_TRUE);
    }

    // Once the load has ended: the side page in the frame's page collection
    // and the note item in the map's context menu.
    void add_page_and_menu() {
        if (!layers_ || !frame_) return;
        tools_ = sketch_plugin::MakeToolHost(map_ptr_);
        // A city without a user file yet gets the notes of the program's
        // map-notes file.
        std::shared_ptr<sketch_plugin::ToolHost> tools = tools_;
        if (layers_->ImportMapNotes([tools](double x, double y, double& lon, double& lat) {
                return tools && tools->MapToGeo(x, y, lon, lat);
            }))
            reattach_map();
        layers_->SetChanged([this] {
            try {
                reattach_map();
            } catch (...) {
            }
        });
        _com_ptr_t<ICustomPageCollection> pages;
        if (SUCCEEDED(frame_->get_CustomPageCollection(&pages)) && pages) {
            page_ = std::make_unique<sketch_plugin::SketchCustomPage>(sketch_plugin::SketchPageAppearance());
            page_->SetControlGetter([this]() -> IUnknown* {
                return layers_ ? static_cast<IUnknown*>(layers_->NewPageControl(
                                     tools_, addresses_,
                                     [this](const std::string& city, const std::string& street,
                                            const std::string& house, double& lon, double& lat) {
                                         return find_building(city, street, house, lon, lat);
                                     }))
                               : nullptr;
            });
            if (FAILED(page_->AddToFrame(pages))) page_.reset();
        }
        _com_ptr_t<IPopupMenu> menu;
        if (map_ptr_ && SUCCEEDED(map_ptr_->get_ContextMenu(&menu)) && menu) {
            note_ = NoteCommand::create<NoteCommand>();
            note_->on_click = [this] { note_at_context_place(); };
            if (FAILED(menu->AddControl(static_cast<ICommandAction*>(note_)))) {
                note_->on_click = nullptr;
                note_->Release();
                note_ = nullptr;
            } else {
                menu_ = menu;
            }
        }
    }

    void remove_page_and_menu() {
        if (note_) {
            note_->on_click = nullptr;
            if (menu_) menu_->RemoveControl(static_cast<ICommandAction*>(note_));
            note_->Release();
            note_ = nullptr;
        }
        menu_ = nullptr;
        if (page_) page_->Detach();
        page_.reset();
        if (layers_) layers_->SetChanged(nullptr);
    }

    // The context menu's place on the map (the visible area's centre when
    // the menu came from the keyboard), as degrees.
    bool context_place(double& lon, double& lat) {
        double x = 0, y = 0;
        bool have = false;
        _com_ptr_t<IContextBase> context;
        if (frame_ && SUCCEEDED(frame_->get_ExecContext(&context)) && context) {
            _com_ptr_t<IPopupMenuMapViewContext> map_context;
            IPopupMenuMapViewContext* raw = nullptr;
            if (SUCCEEDED(context->QueryInterface(IPopupMenuMapViewContext::iid, reinterpret_cast<void**>(&raw))) &&
                raw) {
                map_context.Attach(raw);
                _com_ptr_t<IMapPoint> at;
                if (SUCCEEDED(map_context->get_MapPos(&at)) && at && SUCCEEDED(at->get_X(&x)) &&
                    SUCCEEDED(at->get_Y(&y)))
                    have = true;
            }
        }
        if (!have && map_ptr_) {
            _com_ptr_t<IMapRect> visible;
            double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            if (SUCCEEDED(map_ptr_->GetMapVisibleRect(&visible)) && visible && SUCCEEDED(visible->get_MinX(&x0)) &&
                SUCCEEDED(visible->get_MinY(&y0)) && SUCCEEDED(visible->get_MaxX(&x1)) &&
                SUCCEEDED(visible->get_MaxY(&y1))) {
                x = (x0 + x1) / 2;
                y = (y0 + y1) / 2;
                have = true;
            }
        }
        return have && tools_ && tools_->MapToGeo(x, y, lon, lat);
    }

    // The item "Создать точку (заметку)": the side page brought to the front
    // and the properties dialog of a new point at the clicked place.
    void note_at_context_place() {
        double lon = 0, lat = 0;
        if (!layers_ || !page_ || !context_place(lon, lat)) return;
        _com_ptr_t<ICustomPageCollection> pages;
        if (frame_ && SUCCEEDED(frame_->get_CustomPageCollection(&pages)) && pages) pages->ActivatePage(page_->page());
        layers_->AddPointAt(lon, lat);
    }

    std::unique_ptr<sketch_map::SketchMap> map_;
    std::unique_ptr<sketch_plugin::CityLayers> layers_;
    _com_ptr_t<IBaseViewFrame> frame_;
    _com_ptr_t<IMap> map_ptr_;
    _com_ptr_t<INorvObjectFactory> factory_;
    std::shared_ptr<sketch_plugin::ToolHost> tools_;
    std::shared_ptr<sketch_plugin::AddressLookup> addresses_;
    std::unique_ptr<sketch_plugin::SketchCustomPage> page_;
    NoteCommand* note_ = nullptr;  // one reference
    _com_ptr_t<IPopupMenu> menu_;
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
