/*
 * Presents an engine selection, which it does not own, as a COM object. Work on the selection
 * passes through run, which answers E_FAIL once the object is detached or when the body throws.
 * Adding and removing first pass through with_member, which turns a feature into the layer id and
 * object id that the selection works with; get_Feature goes the other way with the maker.
 * DetachSelectionObject must be called before the engine selection is destroyed, since the object
 * keeps a plain pointer to it.
 */
#include "mapview/objects/selection_object.h"

#include <utility>

#include "api/database.h"
#include "platform/com/com_object.h"

namespace NorvMap {
namespace {

using namespace NorvCore;

// Private interface by which DetachSelectionObject reaches Detach: asking for it is a checked way
// from ISelection to the class here, where a plain cast would misread another implementation.
struct ISelectionObjectInternal : IUnknown {
    static constexpr IID iid = make_guid("{8B2F4D61-0C7E-4A93-B5D8-6E1A3F9C2B47}");
    using base = IUnknown;
    virtual void Detach() = 0;
};

class SelectionCOMObject final
    : public com_object<SelectionCOMObject, ISelection, ISelectionObjectInternal> {
public:
    SelectionCOMObject(IVLSelection* selection, MapFeatureMaker maker)
        : selection_(selection), maker_(std::move(maker)) {}
    // Clears the pointer that run tests and frees whatever the maker captured, even while clients
    // still hold references. A second call changes nothing.
    void Detach() override {
        selection_ = nullptr;
        maker_ = nullptr;
    }

    HRESULT get_Color(OLE_COLOR* out) override {
        if (!out) return E_POINTER;
        *out = 0;
        return run([&](IVLSelection& s) {
            *out = static_cast<OLE_COLOR>(s.GetColour());
            return S_OK;
        });
    }
    HRESULT put_Color(OLE_COLOR colour) override {
        return run([&](IVLSelection& s) {
            s.SetColour(static_cast<COLORREF>(colour));
            return S_OK;
        });
    }
    HRESULT get_Count(int32_t* out) override {
        if (!out) return E_POINTER;
        *out = 0;
        return run([&](IVLSelection& s) {
            *out = s.GetCount();
            return S_OK;
        });
    }
    HRESULT get_Feature(int32_t index, IFeature** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return run([&](IVLSelection& s) -> HRESULT {
            int32_t layer_id = 0, oid = 0;
            // The range test comes first, so GetObjectAt sees only 0 to count - 1. With three
            // members, index 3 gives E_INVALIDARG.
            if (index < 0 || index >= s.GetCount() || !s.GetObjectAt(index, &layer_id, &oid))
                return E_INVALIDARG;
            // A negative id must not reach the maker, because the cast would turn -1 into
            // 4294967295.
            IDataRowPtr row = maker_ && oid >= 0 ? maker_(layer_id, static_cast<uint32_t>(oid)) : nullptr;
            if (!row) return S_OK;  // no feature for this member
            IFeature* feature = nullptr;
            // The reference added by the query passes to the caller, while row gives up its own on
            // return.
            row->QueryInterface(IFeature::iid, reinterpret_cast<void**>(&feature));
            *out = feature;
            return S_OK;
        });
    }
    // S_FALSE still passes SUCCEEDED, so a client has to compare the exact code to learn that a
    // foreign feature was not added.
    HRESULT AddFeature(IFeature* feature) override {
        return with_member(feature, S_FALSE, [](IVLSelection& s, int32_t layer, int32_t oid) {
            s.AddObject(layer, oid);
        });
    }
    // A foreign feature counts as success here: it cannot have been added through this object, so
    // there is nothing to take out.
    HRESULT RemoveFeature(IFeature* feature) override {
        return with_member(feature, S_OK, [](IVLSelection& s, int32_t layer, int32_t oid) {
            s.RemoveObject(layer, oid);
        });
    }
    HRESULT RemoveAllFeatures() override {
        return run([](IVLSelection& s) {
            s.Clear();
            return S_OK;
        });
    }

private:
    template <class Fn>
    HRESULT run(Fn&& body) {
        if (!selection_) return E_FAIL;
        try {
            return body(*selection_);
        } catch (...) {
            return E_FAIL;
        }
    }
    // A feature of this program gives its layer and object id to `apply`;
    // one of another program (a data row without the private face) gives
    // `foreign` and changes nothing.
    template <class Fn>
    HRESULT with_member(IFeature* feature, HRESULT foreign, Fn&& apply) {
        // Tested ahead of run, yet a detached object still answers E_FAIL for a null feature, as
        // it does for other calls.
        if (!feature) return selection_ ? E_INVALIDARG : E_FAIL;
        return run([&](IVLSelection& s) -> HRESULT {
            // The order of the two queries decides the answer: an object that is no data row is a
            // bad argument, and only a data row lacking the private interface counts as foreign.
            IDataRowPtr row;
            if (FAILED(feature->QueryInterface(IDataRow::iid, reinterpret_cast<void**>(&row))) || !row)
                return E_INVALIDARG;
            NorvHidden::IFeaturePrivPtr priv;
            if (FAILED(feature->QueryInterface(NorvHidden::IFeaturePriv::iid,
                                               reinterpret_cast<void**>(&priv))) ||
                !priv)
                return foreign;
            // Both ids are read before apply runs, so a failure in either leaves the selection as
            // it was.
            int32_t layer_id = 0, oid = 0;
            if (FAILED(priv->get_LayerId(&layer_id)) || FAILED(row->get_Index(&oid))) return E_FAIL;
            apply(s, layer_id, oid);
            return S_OK;
        });
    }

    IVLSelection* selection_;
    MapFeatureMaker maker_;
};

}  // namespace

ISelection* MakeSelectionObject(IVLSelection* selection, MapFeatureMaker maker) {
    return selection ? SelectionCOMObject::create(selection, std::move(maker)) : nullptr;
}

void DetachSelectionObject(ISelection* object) {
    ISelectionObjectInternal* own = nullptr;
    if (object && SUCCEEDED(object->QueryInterface(ISelectionObjectInternal::iid,
                                                   reinterpret_cast<void**>(&own))) && own) {
        own->Detach();
        own->Release();
    }
}

}  // namespace NorvMap
