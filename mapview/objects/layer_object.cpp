/*
 * Presents an engine layer to plug-ins as a COM object with visibility, scale check, table and
 * appearance. The engine layer is a plain pointer that is not held, so the maker has to call
 * DetachLayerObject before the layer goes. Plug-ins may keep the object longer: the calls that
 * need the layer then find null and answer E_FAIL.
 */
#include "mapview/objects/layer_object.h"

#include <utility>

#include "mapview/layer_tags.h"
#include "platform/com/bstr_t.h"
#include "platform/com/com_object.h"
#include "ui/commands/control_appearance.h"
#include "util/utf8.h"

namespace NorvMap {
namespace {

using namespace NorvCore;

// Private face by which DetachLayerObject knows the objects made here: another ILayer fails the
// query and is left as it is.
struct ILayerObjectInternal : IUnknown {
    static constexpr IID iid = make_guid("{3C5E2B7A-91D4-4F0E-A6B8-2D7F4E1C9A53}");
    using base = IUnknown;
    virtual void Detach() = 0;
};

class LayerCOMObject final
    : public com_object<LayerCOMObject, ILayer, INorvLayer, NorvUtil::ControlAppearanceImpl,
                        ILayerObjectInternal> {
public:
    LayerCOMObject(IVLMapLayer* layer, MapDatabaseSource database)
        : layer_(layer), database_(std::move(database)) {
        // The name as it is stored (UTF-8), not through a code page.
        SetAppearance(_bstr_t(MakeMapLayerTag(LayerTableName(*layer)).c_str()),
                      _bstr_t(unicore::from_utf8(layer->GetName()).c_str()), _bstr_t(), nullptr);
    }
    // Clearing the database source also drops what its function captured, and the table reference
    // is given back at once, not when the last client releases the object.
    void Detach() override {
        layer_ = nullptr;
        database_ = nullptr;
        table_ = nullptr;
    }

    HRESULT get_VisibleState(VARIANT_BOOL* out) override {
        if (!out) return E_POINTER;
        *out = VARIANT_FALSE;
        if (!layer_) return E_FAIL;
        *out = layer_->GetVisible(false) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    // The map's own layers are shown and hidden by the program only.
    HRESULT put_VisibleState(VARIANT_BOOL value) override {
        if (!layer_) return E_FAIL;
        bool visible = layer_->GetVisible(false) != 0;
        // Nothing is changed here. For a visible layer VARIANT_TRUE gives S_OK, as it is so
        // already, and VARIANT_FALSE gives S_FALSE.
        return visible == (value != VARIANT_FALSE) ? S_OK : S_FALSE;
    }
    HRESULT CheckVisible(int32_t scale, DeviceType type, VARIANT_BOOL* out) override {
        if (!out) return E_POINTER;
        *out = VARIANT_FALSE;
        // The check relies on the device types being consecutive values from DeviceTypeWindow to
        // DeviceTypePrinter.
        if (type < DeviceTypeWindow || type > DeviceTypePrinter) return E_INVALIDARG;
        if (!layer_) return E_FAIL;
        try {
            *out = layer_->IsVisibleAtScale(scale, 0, int(type), true) ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }
    // The buildings' public table of the city's database, kept once read;
    // no table for the other layers.
    HRESULT get_Table(ITable** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!layer_) return E_FAIL;
        if (layer_->GetTable() != kBuildingsTable) return S_FALSE;
        try {
            // A missing database or table leaves table_ null, so the next call asks again; only a
            // table that was found is kept. The member holds one reference and the caller gets
            // another.
            if (!table_) {
                IDatabasePtr db = database_ ? database_() : IDatabasePtr();
                if (!db) return S_FALSE;
                _bstr_t name(u"norv_map_building");
                HRESULT hr = db->get_Table(name.raw(), &table_);
                if (FAILED(hr)) return hr;
                if (!table_) return S_FALSE;
            }
            *out = table_.GetInterfacePtr();
            (*out)->AddRef();
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }

private:
    IVLMapLayer* layer_;
    MapDatabaseSource database_;
    ITablePtr table_;
};

}  // namespace

ILayer* MakeLayerObject(IVLMapLayer* layer, MapDatabaseSource database) {
    return layer ? LayerCOMObject::create(layer, std::move(database)) : nullptr;
}

void DetachLayerObject(ILayer* object) {
    ILayerObjectInternal* own = nullptr;
    if (object && SUCCEEDED(object->QueryInterface(ILayerObjectInternal::iid,
                                                   reinterpret_cast<void**>(&own))) && own) {
        own->Detach();
        own->Release();
    }
}

}  // namespace NorvMap
