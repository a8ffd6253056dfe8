/*
 * Serves the map window to plug-ins as one COM object whose faces are the map, its device,
 * graphics, layers and tools. Calls on the view go through run, get, value or on_screen, which
 * find the live view and turn exceptions into E_FAIL. The lists pair engine pointers with public
 * objects, so a repeated request gives the same object. The engine pointers in them are not owned,
 * so an entry must not outlast its engine object. SetContent with null empties the lists when the
 * window goes.
 */
#include "mapview/objects/map_object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "map/coords/coord_transform.h"
#include "map/layers/map_project.h"
#include "map/view/map_view.h"
#include "mapview/map_city_context.h"
#include "mapview/objects/callout_object.h"
#include "mapview/objects/geo_values.h"
#include "mapview/objects/graphic_adapter.h"
#include "mapview/objects/layer_object.h"
#include "mapview/infolayers/norv_map_info_layer.h"
#include "mapview/layer_tags.h"
#include "mapview/objects/map_device.h"
#include "mapview/objects/plugin_layer.h"
#include "mapview/objects/selection_object.h"
#include "mapview/objects/tool_adapters.h"
#include "ui/commands/placement_code.h"
#include "platform/com/com_object.h"
#include "platform/win32/window.h"
#include "storage/base_file.h"
#include "util/utf8.h"

namespace NorvMap {
namespace {

using namespace NorvCore;
using NorvUtil::MapDeviceScope;

// Several bases bring their own IUnknown, so this object has to be cast to one face before it can
// pass as an IUnknown. Clients may hold it longer than the window lives.
class MapCOMObject final
    : public com_object<MapCOMObject, NorvPrivate::ICOMWrapper, NorvHidden::IMapPriv,
                        NorvHidden::IMapDevicePriv, IMapGraphics, ILayerCollection, IMapTools,
                        Private::IGraphicOwner>,
      public WrapperCOMBase<MapObjectOwner> {
public:
    explicit MapCOMObject(MapObjectOwner* owner) : WrapperCOMBase(owner) {}

    // ---- ICOMWrapper
    void SetContent(void* content) override {
        // The pointer changes before the lists are taken down, so a call that comes in meanwhile
        // finds no view and answers E_FAIL.
        SetContentPointer(content);
        // The engine layers go with the window's project.
        if (!content) {
            // Only objects made here wrap an engine layer and need detaching; a plug-in's own
            // layer object just loses our reference. Two entries may share one object, and
            // detaching it twice does no harm, as Detach only sets members to null.
            for (LayerEntry& e : layers_)
                if (e.own) DetachLayerObject(e.object);
            layers_.clear();
            *window_alive_ = false;  // the callout objects answer E_FAIL from now on
            for (SelectionEntry& e : selections_) DetachSelectionObject(e.object);
            selections_.clear();
            // Adapters destroyed after this still send OnGraphicRemoved, which then finds no entry
            // and does nothing.
            graphics_.clear();  // the adapters go with the engine's list
            transformation_ = nullptr;
            // Objects made for engine tools are cut off from them, while a plug-in's tool is the
            // plug-in's own object and is only released.
            for (ToolEntry& t : tools_)
                if (!t.plugin) DetachBaseToolObject(t.object);
            tools_.clear();
        }
    }

    // ---- IMap
    HRESULT get_FullExtent(IMapRect** out) override {
        return get(out, [&](MapView& v) {
            *out = NorvUtil::MapRectFromGeoRect(v.GetFullExtent());
            return S_OK;
        });
    }
    HRESULT ShowFullExtent() override {
        return run([](MapView& v) {
            v.ShowWholeMap();
            return S_OK;
        });
    }
    HRESULT Invalidate(VARIANT_BOOL force) override {
        return run([&](MapView& v) {
            IVLMapView* engine = v.GetEngineView();
            // The forced way drops the cache before the refresh, so that the map is not shown from
            // old contents; the other way only marks the view for repainting.
            if (force != VARIANT_FALSE) {
                engine->InvalidateCache();
                engine->Refresh(nullptr);
            } else {
                engine->Invalidate();
            }
            return S_OK;
        });
    }
    HRESULT ShowPos(IMapPoint* point, int32_t scale, VARIANT_BOOL flash,
                    VARIANT_BOOL no_flight) override {
        // The argument is tested before the view, so a null point gives E_INVALIDARG even when the
        // window has gone.
        if (!point) return E_INVALIDARG;
        return run([&](MapView& v) {
            GeoPoint p = NorvUtil::GeoPointFromMapPoint(point);
            v.GetEngineView()->ShowPoint(p.x, p.y, true, scale, flash != VARIANT_FALSE,
                                         no_flight != VARIANT_FALSE);
            return S_OK;
        });
    }
    HRESULT SetMapVisibleRect(IMapRect* rect, VARIANT_BOOL no_flight) override {
        if (!rect) return E_INVALIDARG;
        return run([&](MapView& v) {
            v.SetVisibleRect(NorvUtil::GeoRectFromMapRect(rect), true, no_flight != VARIANT_FALSE);
            return S_OK;
        });
    }
    HRESULT GetMapVisibleRect(IMapRect** out) override {
        return get(out, [&](MapView& v) {
            *out = NorvUtil::MapRectROFromGeoRect(v.GetVisibleRect());
            return S_OK;
        });
    }
    HRESULT get_HWindow(OLE_HANDLE* out) override {
        // Window handles have 32 significant bits on 64-bit Windows too, so the narrower
        // OLE_HANDLE still names the window. The step through uintptr_t makes the narrowing a
        // plain integer conversion.
        return value(out, [&](MapView& v) {
            *out = static_cast<OLE_HANDLE>(reinterpret_cast<std::uintptr_t>(v.GetEngineView()->GetWindow()));
            return S_OK;
        });
    }
    HRESULT get_Layers(ILayerCollection** out) override {
        // The collection is another face of this same object, so a client that keeps it keeps the
        // whole map object alive.
        return get(out, [&](MapView&) { return own(static_cast<ILayerCollection*>(this), out); });
    }
    HRESULT get_Tools(IMapTools** out) override {
        return get(out, [&](MapView&) { return own(static_cast<IMapTools*>(this), out); });
    }
    HRESULT get_ContextMenu(IPopupMenu** out) override {
        return get(out, [&](MapView& v) {
            IPopupMenu* menu = v.GetContextMenu();
            if (!menu) return S_FALSE;
            // The view keeps its own pointer to the menu; the caller gets a reference to release.
            menu->AddRef();
            *out = menu;
            return S_OK;
        });
    }
    HRESULT CopyMap(IDevRect* source, HDC dc, IDevPoint* dest) override {
        if (!source || !dc || !dest) return E_INVALIDARG;
        return run([&](MapView& v) {
            RECT s = NorvUtil::RectFromDevRect(source);
            POINT d = NorvUtil::PointFromDevPoint(dest);
            RECT client{0, 0, 0, 0};
            GetClientRect(v.GetEngineView()->GetWindow(), &client);
            int w = s.right - s.left, h = s.bottom - s.top;
            // A side of zero length stands for the whole client size. With a source of (10, 20,
            // 110, 20), a client area of 800 by 600 and a destination of (5, 5), w is 100 and h
            // becomes 600, so the target is (5, 5, 105, 605). A source turned round, with right
            // below left, gives a negative width and is refused.
            if (w == 0) w = client.right - client.left;
            if (h == 0) h = client.bottom - client.top;
            if (w < 0 || h < 0) return E_INVALIDARG;
            RECT target{d.x, d.y, d.x + w, d.y + h};
            // The target is filled white first, so that places DrawTo leaves unpainted do not show
            // what the DC held before.
            HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
            FillRect(dc, &target, white);
            DeleteObject(white);
            v.GetEngineView()->DrawTo(dc, d.x, d.y, s.left, s.top, w, h);
            return S_OK;
        });
    }
    // The city's geographic transformation, made once from its projection
    // record; none for a city without one.
    HRESULT get_CoordinateTransformation(IUnknown** out) override {
        return get(out, [&](MapView& v) {
            if (!transformation_tried_) {
                // Set before the attempt, so that a city without a projection record, or with one
                // that fails to parse, is not read again; later calls answer S_FALSE at once.
                transformation_tried_ = true;
                MapCityContext* context = v.GetContext();
                NorvData::base_file* file = context ? context->GetBaseFile() : nullptr;
                if (file)
                    transformation_.Attach(
                        NorvUtil::ParseProjectionText(NorvUtil::projection_record(file->options())));
            }
            if (!transformation_) return S_FALSE;
            // The query adds the caller's reference, while transformation_ keeps its own for the
            // next call.
            return transformation_->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(out));
        });
    }
    // The city window's collection, through which plug-ins add their own
    // callout controllers.
    HRESULT get_MapInfoControllers(IMapInfoControllers** out) override {
        return get(out, [&](MapView& v) -> HRESULT {
            IMapInfoControllers* controllers =
                v.GetContext() ? v.GetContext()->GetMapInfoControllers() : nullptr;
            // The city context is asked first, and the information layer's context only steps in
            // when that has no collection.
            if (!controllers) {
                InfoLayerContext* info = GetContent()->GetInfoLayerContext();
                controllers = info ? info->GetMapInfoControllers() : nullptr;
            }
            if (!controllers) return S_FALSE;
            controllers->AddRef();
            *out = controllers;
            return S_OK;
        });
    }
    // The tag goes to the engine as UTF-8; an empty tag names its first
    // (default) selection.
    HRESULT GetSelection(BSTR tag, VARIANT_BOOL force_create, ISelection** out) override {
        return get(out, [&](MapView& v) -> HRESULT {
            ISelectionSet* set = v.GetProject() ? v.GetProject()->GetSelectionSet() : nullptr;
            if (!set) return S_FALSE;
            // A null tag is taken as the empty one. The engine string is built as UTF-8 before the
            // lookup, and name has to live until the lookup is done because c_str points into it.
            std::string name = tag ? unicore::to_utf8(std::u16string_view(tag)) : "";
            IVLSelection* engine = force_create != VARIANT_FALSE ? set->GetOrCreateSelection(name.c_str())
                                                                 : set->GetSelection(name.c_str());
            if (!engine) return S_FALSE;
            // The engine pointer is the key, so two requests that lead to the same engine
            // selection get the same object, also when their tags differ.
            for (const SelectionEntry& e : selections_)
                if (e.engine == engine) return own(e.object.GetInterfacePtr(), out);
            MapObjectOwner* owner = GetContent();
            ISelectionPtr made;
            // The function captures the owner and not this object, so a selection object does not
            // keep the map object alive in a circle. FeatureMaker is asked at each call, so a
            // maker set later is used, and without one the row is null.
            made.Attach(MakeSelectionObject(engine, [owner](int32_t layer_id, uint32_t oid) {
                const MapFeatureMaker& maker = owner->FeatureMaker();
                return maker ? maker(layer_id, oid) : IDataRowPtr();
            }));
            // The entry takes a reference of its own by copying made; Detach then hands the first
            // one to the caller without another AddRef.
            selections_.push_back(SelectionEntry{engine, made});
            *out = made.Detach();
            return S_OK;
        });
    }
    HRESULT get_LayerById(int32_t id, ILayer** out) override {
        return get(out, [&](MapView& v) -> HRESULT {
            IVLMapLayer* layer = v.GetProject() ? v.GetProject()->GetLayerById(id) : nullptr;
            if (!layer) return S_FALSE;
            return layer_object(layer, out);
        });
    }

    // ---- IMapDevice, on the engine's screen
    HRESULT get_Type(DeviceType* out) override {
        if (!out) return E_POINTER;
        *out = DeviceTypeWindow;  // answers even without the window
        return S_OK;
    }
    HRESULT get_SafeDC(HDC* out) override {
        return value(out, [&](MapView& v) {
            *out = v.GetEngineView()->GetScreen()->GetDrawingDC();
            return S_OK;
        });
    }
    HRESULT get_DeviceRect(IDevRect** out) override {
        return on_screen(out, [&](IMapDevice* d) { return d->get_DeviceRect(out); });
    }
    HRESULT get_Scale(int32_t* out) override {
        return on_screen(out, [&](IMapDevice* d) { return d->get_Scale(out); });
    }
    HRESULT MapToDevice(IMapPoint* point, IDevPoint** out) override {
        return on_screen(out, [&](IMapDevice* d) { return d->MapToDevice(point, out); });
    }
    HRESULT DeviceToMap(IDevPoint* point, IMapPoint** out) override {
        return on_screen(out, [&](IMapDevice* d) { return d->DeviceToMap(point, out); });
    }
    HRESULT MapToDeviceMeasure(double, int32_t* out) override {
        if (!out) return E_POINTER;
        *out = 0;
        return E_NOTIMPL;
    }
    HRESULT DeviceToMapMeasure(int32_t length, double* out) override {
        return on_screen(out, [&](IMapDevice* d) { return d->DeviceToMapMeasure(length, out); });
    }
    // This changes the drawing DC of the engine's own screen, not of a device made for one call.
    // It stays until it is set again, so a borrower has to put the former DC back, as
    // VLWrpGraphicCustom::Draw does.
    HRESULT put_SafeDC(HDC dc) override {
        return run([&](MapView& v) {
            v.GetEngineView()->GetScreen()->SetDrawingDC(dc);
            return S_OK;
        });
    }

    // ---- IMapGraphics
    // A callout that is not on the map yet: its object owns it until
    // AddGraphic shows it.
    HRESULT CreateCallout(IMapPoint* anchor, VARIANT_BOOL auto_close, IDevPoint* vector,
                          IDevSize* size, ICallout** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // The out value is already null here, so a refused argument cannot leave the caller with
        // an old pointer.
        if (!anchor) return E_INVALIDARG;
        return run([&](MapView& v) {
            POINT d = vector ? NorvUtil::PointFromDevPoint(vector) : POINT{0, 0};
            int32_t w = 0, h = 0;
            // The size is optional: without it both sides stay 0 and the callout is created with 0
            // by 0. A size object whose getter fails gives E_FAIL, and a negative side
            // E_INVALIDARG.
            if (size && (FAILED(size->get_Width(&w)) || FAILED(size->get_Height(&h)))) return E_FAIL;
            if (w < 0 || h < 0) return E_INVALIDARG;
            // Held by a unique_ptr until its COM object takes it over, so an exception while it is
            // being set up frees it.
            auto callout = std::make_unique<VLCallout>();
            callout->CreateSized(v.GetEngineView(), NorvUtil::GeoPointFromMapPoint(anchor), d.x, d.y,
                                 w, h, std::string(), std::u16string(),
                                 auto_close != VARIANT_FALSE ? IVLCallout::kAutoClose : 0);
            *out = MakeCalloutObject(std::move(callout), window_alive_);
            // The object also gets the shared window_alive_ flag, by which it can tell that the
            // window has gone without a pointer to this object.
            return *out ? S_OK : E_FAIL;
        });
    }
    HRESULT AddGraphic(IGraphicBase* graphic) override {
        // Tested before the argument, so that once the window has gone the answer is E_FAIL for a
        // wrong graphic as well.
        if (!view()) return E_FAIL;
        // Callouts are tried first and go their own way: they attach themselves to the view, get
        // no adapter and have no entry in graphics_.
        if (Private::ICalloutInternalPtr callout = callout_of(graphic))
            return run([&](MapView& v) {
                return callout->AttachToView(v.GetEngineView()) ? S_OK : E_FAIL;
            });
        IGraphicCustomPtr custom = custom_of(graphic);
        if (!custom) return E_INVALIDARG;
        return run([&](MapView& v) -> HRESULT {
            // One graphic has at most one adapter. Identity is compared and not the interface
            // pointer, so the same object coming in through another face is still found.
            if (find_graphic(custom)) return E_FAIL;  // added already
            auto adapter = std::make_unique<VLWrpGraphicCustom>(
                custom, static_cast<NorvPrivate::ICOMWrapper*>(this));
            // The entry stands before the engine gets the adapter, so a lookup or a removal notice
            // during AddGraphic already finds it. The adapter holds a reference to this object
            // until it is destroyed.
            graphics_.push_back(GraphicEntry{custom, adapter.get()});
            v.GetEngineView()->AddGraphic(adapter.release());  // the engine owns it now
            return S_OK;
        });
    }
    HRESULT RemoveGraphic(IGraphicBase* graphic) override {
        if (!view()) return E_FAIL;
        if (Private::ICalloutInternalPtr callout = callout_of(graphic))
            return run([&](MapView&) { return callout->CloseOnMap() ? S_OK : E_FAIL; });
        IGraphicCustomPtr custom = custom_of(graphic);
        if (!custom) return E_INVALIDARG;
        return run([&](MapView& v) -> HRESULT {
            // RemoveGraphic destroys the adapter, whose destructor calls OnGraphicRemoved and
            // erases this very entry, so e must not be used after that call. The local custom
            // keeps the plug-in's graphic alive meanwhile.
            const GraphicEntry* e = find_graphic(custom);
            if (!e) return E_FAIL;
            // The engine drops and destroys the adapter, which tells us.
            v.GetEngineView()->RemoveGraphic(e->adapter);
            return S_OK;
        });
    }
    HRESULT BringToFront(IGraphicBase* graphic, VARIANT_BOOL redraw) override {
        return move_graphic(graphic, redraw, true);
    }
    HRESULT SendToBack(IGraphicBase* graphic, VARIANT_BOOL redraw) override {
        return move_graphic(graphic, redraw, false);
    }
    HRESULT get_GraphicCount(int32_t* out) override {
        // Counts the engine's whole list, with the graphics that have no public object. With three
        // graphics of which the second is a tool's figure, the count is 3 and index 1 gives
        // S_FALSE and a null pointer, so a client's loop has to expect gaps.
        return value(out, [&](MapView& v) {
            *out = v.GetEngineView()->GetGraphicCount();
            return S_OK;
        });
    }
    HRESULT get_GraphicByIndex(int32_t index, IGraphicBase** out) override {
        return get(out, [&](MapView& v) {
            if (index < 0 || index >= v.GetEngineView()->GetGraphicCount()) return E_INVALIDARG;
            return give_graphic(v.GetEngineView()->GetGraphic(index), out);
        });
    }
    HRESULT get_GraphicByPosition(IMapPoint* point, IGraphicBase** out) override {
        return get(out, [&](MapView& v) -> HRESULT {
            if (!point) return E_INVALIDARG;
            IVLMapView* engine = v.GetEngineView();
            // Goes from the end of the list to its start, so of several graphics that hold the
            // point the last in the list wins. A graphic whose test fails is passed over and does
            // not end the search.
            for (int i = engine->GetGraphicCount() - 1; i >= 0; --i) {
                const GraphicEntry* e = entry_of(engine->GetGraphic(i));
                if (!e) continue;
                VARIANT_BOOL inside = VARIANT_FALSE;
                if (SUCCEEDED(e->graphic->IsMapPointInside(point, &inside)) && inside != VARIANT_FALSE)
                    return give_graphic(e->adapter, out);
            }
            return S_FALSE;
        });
    }
    HRESULT get_GraphicByTag(BSTR tag, IGraphicBase** out) override {
        return get(out, [&](MapView& v) -> HRESULT {
            if (!tag) return E_INVALIDARG;
            std::string text = unicore::to_utf8(std::u16string_view(tag));
            // A graphic found by name but without an entry here gives S_FALSE, the same as none
            // found.
            return give_graphic(v.GetEngineView()->FindGraphicByName(text), out);
        });
    }

    // ---- the adapters' notice
    void OnGraphicRemoved(IVLGraphic* adapter) override {
        // Leaves right after the erase, since that makes the iterator invalid. Entries are matched
        // by adapter, which is the pointer the engine side knows.
        for (auto it = graphics_.begin(); it != graphics_.end(); ++it)
            if (it->adapter == adapter) {
                graphics_.erase(it);
                return;
            }
    }

    // ---- ILayerCollection
    HRESULT AddLayer(ILayer* layer) override {
        // A null layer counts as a bad argument only while the window lives; without it the answer
        // is E_FAIL, like that of the other calls.
        if (!layer) return view() ? E_INVALIDARG : E_FAIL;
        return run([&](MapView& v) -> HRESULT {
            IVLMapProject* project = v.GetProject();
            if (!project) return E_FAIL;
            // The adapter is made before the checks because they need the tag and code it
            // provides. Until release below, the unique_ptr destroys it on each refusal.
            auto adapter = std::make_unique<VLWrpPluginLayer>(layer, project);
            const std::u16string& tag = adapter->GetTag();
            const _bstr_t& code = adapter->GetPlacementCode();
            if (!HasNoReservedPrefix(tag) || !IsPluginLayerTag(std::u16string(code.view())))
                return E_FAIL;
            // Also compares with the entries of the project's own layers that were asked for so
            // far, as they stand in the same list with their tags.
            for (const LayerEntry& e : layers_)
                if (e.tag == tag) return E_FAIL;  // duplicate layer tag
            // Before the entry with the smallest code above the new one:
            // layers stand in placement-code order after the project's own.
            const LayerEntry* next = nullptr;
            NorvUtil::PlacementCodeLess less;
            // Finds the nearest higher code, whatever the order of the entries. With codes sorting
            // as a, d, c in the list and a new b, next first becomes the entry of d and then that
            // of c; with no higher code it stays null.
            for (const LayerEntry& e : layers_)
                if (less(code, e.code) && (!next || less(e.code, next->code))) next = &e;
            IVLMapLayer* engine = adapter.get();
            IVLMapLayer* before = next ? next->engine : nullptr;
            // The buildings' information layer stands after every plug-in
            // layer, whoever made it.
            if (NorvMapInfoLayer* info = info_layer(v)) {
                _bstr_t info_code(info->OrderKey().c_str());
                // The information layer is not in layers_, so it is weighed separately: it takes
                // the place of next only when it comes sooner. For a new b, an information layer c
                // and a next of d, the new layer goes before c.
                if (less(code, info_code) && (!next || less(info_code, next->code))) before = info;
            }
            // With nothing to stand before, the layer goes to the end of the project's list.
            if (before)
                project->InsertLayerBefore(engine, before);
            else
                project->AddLayer(engine);
            auto* plugin = adapter.release();  // the project owns it now
            // The entry copies tag and code, which may refer into the adapter; that is still alive
            // here, owned by the project.
            layers_.push_back(LayerEntry{engine, layer, tag, code, false});
            // The legend's callback takes this pointer by value, because v and the other locals
            // are gone when it is called later.
            MapView* map = &v;
            plugin->RegisterLegendItem(GetContent()->LegendTree(), [map] { map->Redraw(); });
            v.Redraw();
            return S_OK;
        });
    }
    HRESULT RemoveLayer(ILayer* layer) override {
        if (!layer) return view() ? E_INVALIDARG : E_FAIL;
        return run([&](MapView& v) -> HRESULT {
            auto it = find_entry(layer);
            // S_FALSE means that the layer was not on the map, so removing it twice is not an
            // error.
            if (it == layers_.end()) return S_FALSE;
            // The project's own layers have entries too, but their engine layer is no plug-in
            // adapter, so the cast gives null and they cannot be removed through this call.
            auto* adapter = dynamic_cast<VLWrpPluginLayer*>(it->engine);
            if (!adapter || !v.GetProject()) return E_FAIL;
            // The entry goes first, so that the list has no pointer to a destroyed adapter while
            // the project removes it. The caller's reference keeps the plug-in's object alive.
            layers_.erase(it);
            v.GetProject()->RemoveLayer(adapter);  // and destroys it
            v.Redraw();
            return S_OK;
        });
    }
    HRESULT FindLayer(BSTR tag, ILayer** out) override {
        return get(out, [&](MapView& v) -> HRESULT {
            if (!tag || !*tag) return E_INVALIDARG;
            std::u16string text(tag);
            // Tags of the map's own layers are looked up in the project and do not fall through to
            // the plug-in entries; AddLayer refuses tags with a reserved prefix, which keeps the
            // two kinds apart.
            if (text.rfind(kMapLayerPrefix, 0) == 0 || IsMapLayerTag(text)) {
                std::string table = MapLayerTagTable(text);
                IVLMapLayer* layer = table.empty() || !v.GetProject()
                                         ? nullptr
                                         : v.GetProject()->FindLayerByTable(table, false);
                if (!layer) return S_FALSE;
                return layer_object(layer, out);
            }
            for (const LayerEntry& e : layers_)
                if (e.tag == text) {
                    *out = e.object.GetInterfacePtr();
                    (*out)->AddRef();
                    // Only layers with an entry are found here, and the caller gets its own
                    // reference to the stored object.
                    return S_OK;
                }
            return S_FALSE;
        });
    }
    // Only the buildings layer has an information layer: the one of the
    // city window, made when missing (at the end of the list: after the
    // plug-in layers, as its placement code sorts).
    HRESULT get_MapInfoLayer(INorvLayer* layer, IMapInfoLayer** out) override {
        return get(out, [&](MapView& v) -> HRESULT {
            if (!layer) return E_INVALIDARG;
            ILayerPtr as_layer;
            // The lookup needs the ILayer face. A layer object that this map has no entry for,
            // because it was not added or handed out here, ends as E_INVALIDARG.
            layer->QueryInterface(ILayer::iid, reinterpret_cast<void**>(&as_layer));
            auto it = as_layer ? find_entry(as_layer) : layers_.end();
            if (it == layers_.end()) return E_INVALIDARG;
            IVLMapLayer* base = it->engine;
            // Climbs to the top-most layer of the same table. With a parent and a child both on
            // the buildings' table, either leads to the parent, so the two share one information
            // layer.
            while (base->GetParent() && base->GetParent()->GetTable() == base->GetTable())
                base = base->GetParent();
            if (base->GetTable() != kBuildingsTable) return E_FAIL;
            InfoLayerContext* info = GetContent()->GetInfoLayerContext();
            // The context must belong to the project shown in this window, or the layer would be
            // made in another map.
            if (!info || info->GetMapProject() != v.GetProject()) return E_FAIL;
            // The last argument asks for the layer to be made when missing; info_layer passes
            // false there and only looks.
            NorvMapInfoLayer* made = MapInfoLayerOf(*info, base, true);
            if (!made) return E_FAIL;
            *out = made->GetCOMObject();
            return *out ? S_OK : E_FAIL;
        });
    }

    // ---- IMapTools
    HRESULT AddTool(IToolBase* tool) override {
        if (!view()) return E_FAIL;
        ITool* plugin = query_tool(tool);
        if (!plugin) return E_INVALIDARG;
        ITool* keep = plugin;
        // query_tool returns an added reference. It can be given back at once because the caller's
        // own reference keeps the tool alive until this call returns.
        plugin->Release();  // the argument holds it for the call
        return run([&](MapView& v) -> HRESULT { return add_tool(v, keep); });
    }
    HRESULT RemoveTool(IToolBase* tool) override {
        if (!view()) return E_FAIL;
        ITool* plugin = query_tool(tool);
        if (!plugin) return E_INVALIDARG;
        ITool* keep = plugin;
        plugin->Release();
        return run([&](MapView& v) -> HRESULT {
            IVLMapView* engine = v.GetEngineView();
            auto* adapter = dynamic_cast<MapToolWrapper*>(engine->FindToolByName(tag_of(keep).c_str()));
            // The name only finds a candidate: another plug-in's tool may bear the same tag, so
            // the tool behind the adapter must be the very object passed in.
            if (!adapter || !same_object(adapter->GetPluginTool(), keep)) return E_FAIL;
            // Our entry goes while the adapter still exists, so tools_ does not point at a
            // destroyed engine tool.
            forget_tool(adapter);
            engine->RemoveTool(adapter, true);  // and destroys it
            return S_OK;
        });
    }
    HRESULT putref_CurrentTool(IToolBase* tool) override {
        if (!tool) return view() ? E_INVALIDARG : E_FAIL;
        return run([&](MapView& v) -> HRESULT {
            IVLMapView* engine = v.GetEngineView();
            _bstr_t tag;
            if (FAILED(tool->get_Tag(tag.GetAddress()))) return E_FAIL;
            std::u16string name(tag.view());
            // The tag decides: a name the engine already knows is selected as it stands, which
            // also serves the objects made here for engine tools. Only for an unknown name is the
            // plug-in face needed, so that the tool can be added first.
            IVLTool* found = engine->FindToolByName(name.c_str());
            if (!found) {
                ITool* plugin = query_tool(tool);
                if (!plugin) return E_INVALIDARG;
                ITool* keep = plugin;
                plugin->Release();
                HRESULT hr = add_tool(v, keep);
                if (FAILED(hr)) return hr;
                // add_tool returns only a result code, so the engine is asked again for the tool
                // and with it for the number add_tool settled on.
                found = engine->FindToolByName(name.c_str());
                if (!found) return E_FAIL;
            }
            v.SetTool(found->GetId(), false);
            return S_OK;
        });
    }
    HRESULT get_CurrentTool(IToolBase** out) override {
        return get(out, [&](MapView& v) -> HRESULT {
            IVLMapView* engine = v.GetEngineView();
            IVLTool* current = engine->GetTool(engine->GetCurrentToolId());
            if (!current) return S_FALSE;
            return object_of(current, out);
        });
    }
    HRESULT FindTool(BSTR tag, IToolBase** out) override {
        return get(out, [&](MapView& v) -> HRESULT {
            // A null tag is looked up as the empty name, since a u16string cannot be built from a
            // null pointer.
            std::u16string name(tag ? tag : u"");
            IVLTool* found = v.GetEngineView()->FindToolByName(name.c_str());
            if (!found) return S_FALSE;
            return object_of(found, out);
        });
    }
    HRESULT SetDefaultTool() override {
        return run([](MapView& v) {
            v.SelectDefaultTool(false);
            return S_OK;
        });
    }

private:
    // A layer of the map in the object model: a plug-in layer's engine
    // adapter with the plug-in's object, its tag and placement code.
    // An engine selection with its object, made on the first request.
    struct SelectionEntry {
        // Serves as the key only and is not owned; the object beside it holds the reference that
        // makes later requests get the same one.
        IVLSelection* engine;
        ISelectionPtr object;
    };
    std::vector<SelectionEntry> selections_;
    // Shared with the callout objects, so the flag is still there when a callout outlives this
    // object.
    std::shared_ptr<bool> window_alive_ = std::make_shared<bool>(true);

    // A layer known to the object model: a plug-in's layer with its adapter, or a project layer
    // with the object made for it. Several entries may share one object when their layers are on
    // the same table.
    struct LayerEntry {
        IVLMapLayer* engine;
        ILayerPtr object;
        std::u16string tag;
        // Empty for the project's own layers; AddLayer fills it for plug-in layers and sorts by
        // it.
        _bstr_t code;
        bool own;  // an object made here for a project layer
    };
    const LayerEntry* entry_of_layer(IVLMapLayer* layer) const {
        for (const LayerEntry& e : layers_)
            if (e.engine == layer) return &e;
        return nullptr;
    }
    // The object of an engine layer: its entry; a plug-in layer's own
    // object; else the object of the top-most ancestor of the same table
    // (made on first use), remembered under the layer asked for.
    HRESULT layer_object(IVLMapLayer* layer, ILayer** out) {
        // With a parent P and a child C on one table, asking for C first makes the object over P
        // and stores two entries, P and C, both with that object. Asking for P later finds its
        // entry at once, and so does C.
        const LayerEntry* e = entry_of_layer(layer);
        if (!e) {
            IVLMapLayer* top = layer;
            while (top->GetParent() && top->GetParent()->GetTable() == layer->GetTable())
                top = top->GetParent();
            if (const LayerEntry* t = entry_of_layer(top)) {
                // The new entry is copied out of t before the list grows, so t may point into that
                // list. Afterwards t is no longer valid, which is why e is taken from the end.
                layers_.push_back(LayerEntry{layer, t->object, t->tag, t->code, t->own});
            } else {
                ILayerPtr made;
                // The function is given to the layer object and must not hold this object, or the
                // two would keep each other alive. SetContent detaches the layer object, which
                // drops the function.
                MapObjectOwner* owner = GetContent();  // asked only while the object has its window
                made.Attach(MakeLayerObject(top, [owner] { return owner->Database(); }));
                std::u16string tag = MakeMapLayerTag(LayerTableName(*top));
                layers_.push_back(LayerEntry{top, made, tag, _bstr_t(), true});
                if (top != layer) layers_.push_back(LayerEntry{layer, made, tag, _bstr_t(), true});
            }
            // In each branch the last entry pushed carries the object for the layer asked for.
            e = &layers_.back();
        }
        *out = e->object.GetInterfacePtr();
        (*out)->AddRef();
        return S_OK;
    }
    // COM promises one fixed pointer only for IUnknown, so both sides are asked for it; pointers
    // to other faces of one object may differ. The smart pointers release the references the
    // queries add.
    std::vector<LayerEntry>::iterator find_entry(ILayer* layer) {
        _com_ptr_t<IUnknown> identity;
        layer->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&identity));
        for (auto it = layers_.begin(); it != layers_.end(); ++it) {
            _com_ptr_t<IUnknown> other;
            it->object->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&other));
            if (other.GetInterfacePtr() == identity.GetInterfacePtr()) return it;
        }
        return layers_.end();
    }

    std::vector<LayerEntry> layers_;
    IMapCoordinateTransformationGeoPtr transformation_;
    // Tells "not looked yet" from "looked and found none", which a null transformation_ alone
    // cannot.
    bool transformation_tried_ = false;

    // The buildings' information layer in the window's project; null when
    // there is none.
    NorvMapInfoLayer* info_layer(MapView& v) {
        InfoLayerContext* info = GetContent()->GetInfoLayerContext();
        // The context may stand for another project than the window's; its information layer then
        // has no place in this list and is left out of the ordering.
        if (!info || !v.GetProject() || info->GetMapProject() != v.GetProject()) return nullptr;
        IVLMapLayer* base = v.GetProject()->FindLayerByTable(kBuildingsTable, true);
        return base ? MapInfoLayerOf(*info, base, false) : nullptr;
    }

    // A tool of the map in the object model: the engine tool and its public
    // object (a plug-in's tool, or an object made here for an engine tool).
    struct ToolEntry {
        IVLTool* engine;
        IToolBasePtr object;
        // Marks a plug-in's tool, whose object must not be detached with the window as the ones
        // made here are.
        bool plugin;
    };
    std::vector<ToolEntry> tools_;

    // A plug-in's graphic and its engine adapter.
    struct GraphicEntry {
        IGraphicCustomPtr graphic;
        // Owned by the engine. The entry is erased by the adapter's own notice, so the pointer
        // does not outlive it.
        IVLGraphic* adapter;
    };
    std::vector<GraphicEntry> graphics_;

    static Private::ICalloutInternalPtr callout_of(IGraphicBase* graphic) {
        Private::ICalloutInternalPtr callout;
        if (graphic) graphic->QueryInterface(Private::ICalloutInternal::iid, reinterpret_cast<void**>(&callout));
        return callout;
    }
    static IGraphicCustomPtr custom_of(IGraphicBase* graphic) {
        IGraphicCustomPtr custom;
        if (graphic) graphic->QueryInterface(IGraphicCustom::iid, reinterpret_cast<void**>(&custom));
        return custom;
    }
    const GraphicEntry* find_graphic(IGraphicCustom* graphic) const {
        // A linear search with two interface queries for each entry, so it costs calls into the
        // plug-ins' objects.
        for (const GraphicEntry& e : graphics_)
            if (same_object(e.graphic, graphic)) return &e;
        return nullptr;
    }
    const GraphicEntry* entry_of(IVLGraphic* adapter) const {
        for (const GraphicEntry& e : graphics_)
            if (e.adapter == adapter) return &e;
        return nullptr;
    }
    // The public graphic of an engine graphic; S_FALSE for one without
    // (the tools' figures).
    HRESULT give_graphic(IVLGraphic* adapter, IGraphicBase** out) const {
        const GraphicEntry* e = adapter ? entry_of(adapter) : nullptr;
        if (!e) return S_FALSE;
        *out = e->graphic.GetInterfacePtr();
        (*out)->AddRef();
        return S_OK;
    }
    HRESULT move_graphic(IGraphicBase* graphic, VARIANT_BOOL redraw, bool front) {
        return run([&](MapView& v) -> HRESULT {
            IGraphicCustomPtr custom = custom_of(graphic);
            const GraphicEntry* e = custom ? find_graphic(custom) : nullptr;
            // A null graphic, one without the custom face and one not on the map all end here, so
            // the order of the engine's other graphics cannot be changed through this call.
            if (!e) return E_INVALIDARG;
            bool r = redraw != VARIANT_FALSE;
            if (front)
                v.GetEngineView()->BringToFront(e->adapter, r);
            else
                v.GetEngineView()->SendToBack(e->adapter, r);
            return S_OK;
        });
    }

    // Returns an added reference that the caller has to release, or null for a null tool or one
    // without the plug-in face.
    static ITool* query_tool(IToolBase* tool) {
        ITool* plugin = nullptr;
        if (tool) tool->QueryInterface(ITool::iid, reinterpret_cast<void**>(&plugin));
        return plugin;
    }
    static std::u16string tag_of(IToolBase* tool) {
        _bstr_t tag;
        // A failing getter throws here; the callers stand inside run, which turns that into
        // E_FAIL.
        check_hresult(tool->get_Tag(tag.GetAddress()));
        return std::u16string(tag.view());
    }
    // Compares COM identity through IUnknown, as find_entry does. Two null arguments count as the
    // same object.
    static bool same_object(IUnknown* a, IUnknown* b) {
        _com_ptr_t<IUnknown> ia, ib;
        if (a) a->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&ia));
        if (b) b->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&ib));
        return ia.GetInterfacePtr() == ib.GetInterfacePtr();
    }
    HRESULT add_tool(MapView& v, ITool* plugin) {
        IVLMapView* engine = v.GetEngineView();
        std::u16string name = tag_of(plugin);
        if (IVLTool* existing = engine->FindToolByName(name.c_str())) {
            auto* adapter = dynamic_cast<MapToolWrapper*>(existing);
            // Adding the same tool again is harmless and gives S_FALSE, which passes the FAILED
            // test in putref_CurrentTool; another tool under a taken tag is refused with E_FAIL.
            return adapter && same_object(adapter->GetPluginTool(), plugin) ? S_FALSE : E_FAIL;
        }
        auto adapter = std::make_unique<MapToolWrapper>(plugin, engine);
        // Read before the engine hands out its number, since SetId overwrites it and it may be
        // needed again below.
        int own = adapter->GetId();
        int id = engine->AddTool(adapter.get());
        // The engine's number, unless another tool of the view has it
        // already: then the adapter keeps its own, unique in the process.
        adapter->SetId(id);
        // With an own number of 1007 and an engine number of 12, the adapter keeps 12 if the
        // engine gives it back for 12. If another tool answers there, or the number was 0, it
        // returns to 1007, so that SetTool with its number cannot select the other tool.
        if (id == 0 || engine->GetTool(id) != adapter.get()) adapter->SetId(own);
        // The object is the plug-in's own tool, so get_CurrentTool and FindTool return what was
        // added and not a wrapper.
        tools_.push_back(ToolEntry{adapter.get(), plugin, true});
        adapter.release();  // the engine owns it now
        return S_OK;
    }
    void forget_tool(IVLTool* engine) {
        for (auto it = tools_.begin(); it != tools_.end(); ++it)
            if (it->engine == engine) {
                tools_.erase(it);
                return;
            }
    }
    HRESULT object_of(IVLTool* engine, IToolBase** out) {
        for (const ToolEntry& t : tools_)
            if (t.engine == engine) {
                *out = t.object.GetInterfacePtr();
                (*out)->AddRef();
                return S_OK;
            }
        // No entry means one of the engine's own tools. Its object is made once and kept, so
        // clients can compare the pointers of two requests; the list has one reference and the
        // caller the other.
        IToolBasePtr made;
        made.Attach(MakeBaseToolObject(engine));
        tools_.push_back(ToolEntry{engine, made, false});
        *out = made.Detach();
        return S_OK;
    }

    // The map window while it lives with its engine; null once it is gone.
    MapView* view() const {
        MapObjectOwner* owner = GetContent();
        if (!owner) return nullptr;
        MapView& v = owner->View();
        // The screen is tested as well, so bodies given to run can use the engine view and its
        // screen without checks of their own.
        return v.GetEngineView() && v.GetEngineView()->GetScreen() ? &v : nullptr;
    }
    template <class Fn>
    HRESULT run(Fn&& body) {
        // The view is looked up at each call and not stored, since the window may go between two
        // calls. The catch keeps C++ exceptions from crossing the COM boundary.
        MapView* v = view();
        if (!v) return E_FAIL;
        try {
            return body(*v);
        } catch (...) {
            return E_FAIL;  // a client's failing getter too
        }
    }
    // Interface results: E_POINTER for a null out value, cleared first.
    template <class T, class Fn>
    HRESULT get(T** out, Fn&& body) {
        // The out value is cleared before the view is tested, so a client that ignores E_FAIL
        // finds null and not an old pointer. The bodies rely on this when they return S_FALSE
        // without touching it.
        if (!out) return E_POINTER;
        *out = nullptr;
        return run(body);
    }
    template <class T, class Fn>
    HRESULT value(T* out, Fn&& body) {
        // The same order for plain values, which become zero when the call fails.
        if (!out) return E_POINTER;
        *out = T{};
        return run(body);
    }
    // A device face call on a device over the engine's current screen, for
    // the length of the call.
    template <class T, class Fn>
    HRESULT on_screen(T* out, Fn&& call) {
        if (!out) return E_POINTER;
        *out = T{};
        MapView* v = view();
        if (!v) return E_FAIL;
        try {
            // A new device for each call always uses the view's present screen, and the scope
            // detaches it on return and on an exception alike. The device's own result, such as
            // E_POINTER for a null point, is passed on.
            MapDeviceScope device(v->GetEngineView()->GetScreen(), DeviceTypeWindow);
            return call(device.get());
        } catch (...) {
            return E_FAIL;
        }
    }
    template <class I>
    static HRESULT own(I* face, I** out) {
        // The caller gets a reference of its own, as COM expects of an out value.
        face->AddRef();
        *out = face;
        return S_OK;
    }
};

}  // namespace

// Clients may still hold the COM object, so the owner parts from it here, while its own members
// still exist.
MapObjectOwner::~MapObjectOwner() { DetachWrapper(); }

NorvCore::IMap* MapObjectOwner::GetMapObject() {
    // The lambda makes the COM object when GetWrapper calls for one; asking for the ICOMWrapper
    // face settles which of its IUnknown bases is meant.
    IUnknown* wrapper = GetWrapper([this]() -> NorvPrivate::ICOMWrapper* {
        return MapCOMObject::create<NorvPrivate::ICOMWrapper>(this);
    });
    if (!wrapper) return nullptr;
    NorvCore::IMap* map = nullptr;
    // The query adds the reference the caller has to release, and the Release after it gives back
    // the one from GetWrapper. If the query fails, map stays null and nothing is left held.
    wrapper->QueryInterface(NorvCore::IMap::iid, reinterpret_cast<void**>(&map));
    wrapper->Release();
    return map;
}

}  // namespace NorvMap
