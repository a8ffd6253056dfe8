/*
 * Implements the information block a directory registers and the group it can hang under. Object
 * calls are passed to the filler handed over through SetFiller, and do nothing but return S_FALSE
 * until there is one. Two independent flags are kept: the visible state set from outside, and the
 * hidden flag that CheckVisible answers from.
 */
#include "mapview/infolayers/map_info_block.h"

#include "ui/commands/bstr_out.h"

namespace NorvMap {

MapInfoLayerBlockGroup::MapInfoLayerBlockGroup(const _bstr_t& tag, const _bstr_t& caption,
                                               const _bstr_t& description, IUnknown* icon,
                                               const _bstr_t& placement_code)
    : placement_code_(placement_code) {
    SetAppearance(tag, caption, description, icon);
}

HRESULT MapInfoLayerBlockGroup::get_PlacementCode(BSTR* out) {
    return NorvUtil::CopyBstrOut(placement_code_, out);
}

// Offers the appearance interface, which comes from a base class outside the com_object interface
// list. The casts matter because the result is stored as void*, so it must already be the address
// of the IControlAppearance part. No reference is added here.
bool MapInfoLayerBlockGroup::query_extra(REFIID iid, void** out) {
    if (iid != NorvCore::IControlAppearance::iid) return false;
    *out = static_cast<NorvCore::IControlAppearance*>(static_cast<ControlAppearanceImpl*>(this));
    return true;
}

MapInfoLayerBlockBase::MapInfoLayerBlockBase(const _bstr_t& tag, const _bstr_t& caption,
                                             const _bstr_t& description, IUnknown* icon,
                                             const _bstr_t& placement_code, IUnknown* parent,
                                             NorvCore::IMapInfoController* controller)
    : controller_(controller), parent_(parent), placement_code_(placement_code) {
    SetAppearance(tag, caption, description, icon);
}

bool MapInfoLayerBlockBase::query_extra(REFIID iid, void** out) {
    if (iid != NorvCore::IControlAppearance::iid) return false;
    *out = static_cast<NorvCore::IControlAppearance*>(static_cast<ControlAppearanceImpl*>(this));
    return true;
}

HRESULT MapInfoLayerBlockBase::SetFiller(NorvCore::IMapInfoLayerFiller* filler) {
    // Equal nullness is refused, so replacing a filler takes two calls: null first, then the new
    // one.
    if ((filler != nullptr) == (filler_ != nullptr)) return E_INVALIDARG;
    try {
        filler_ = filler;
        // Asks the same filler for its internal interface; when this stays null, the point forms
        // work by object id instead.
        internal_filler_ = ::Private::IMapInfoLayerFillerInternalPtr(filler);
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT MapInfoLayerBlockBase::get_MapInfoController(NorvCore::IMapInfoController** out) {
    if (!out) return E_POINTER;
    *out = controller_.GetInterfacePtr();
    if (!*out) return S_FALSE;
    (*out)->AddRef();
    return S_OK;
}

HRESULT MapInfoLayerBlockBase::get_VisibleState(VARIANT_BOOL* out) {
    if (!out) return E_POINTER;
    *out = visible_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT MapInfoLayerBlockBase::put_VisibleState(VARIANT_BOOL value) {
    // Any non-zero value counts as true, so putting 1 reads back as VARIANT_TRUE (-1).
    // CheckVisible does not look at this flag.
    visible_ = value != 0;
    return S_OK;
}

HRESULT MapInfoLayerBlockBase::CheckVisible(int32_t, NorvCore::DeviceType, VARIANT_BOOL* out) {
    if (!out) return E_POINTER;
    *out = hidden_ ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
}

// A block without a parent answers S_OK with null, unlike get_MapInfoController, which answers
// S_FALSE.
HRESULT MapInfoLayerBlockBase::get_ParentControl(IUnknown** out) {
    if (!out) return E_POINTER;
    *out = parent_.GetInterfacePtr();
    if (*out) (*out)->AddRef();
    return S_OK;
}

HRESULT MapInfoLayerBlockBase::get_PlacementCode(BSTR* out) {
    return NorvUtil::CopyBstrOut(placement_code_, out);
}

HRESULT MapInfoLayerBlockBase::AddObject(int32_t id) {
    return filler_ ? filler_->AddByID(id) : S_FALSE;
}

HRESULT MapInfoLayerBlockBase::AddObjectAt(int32_t id, int32_t x, int32_t y) {
    HRESULT hr = internal_filler_ ? internal_filler_->AddFeature(id, x, y) : AddObject(id);
    // Cleared whatever the filler answered, even when there is none. AddObject called directly
    // leaves the flag as it was.
    hidden_ = false;
    return hr;
}

HRESULT MapInfoLayerBlockBase::RemoveObject(int32_t id) {
    return filler_ ? filler_->RemoveByID(id) : S_FALSE;
}

HRESULT MapInfoLayerBlockBase::RemoveObjectAt(int32_t id, int32_t x, int32_t y) {
    // With the internal interface the point alone decides what is removed and the id is not used.
    return internal_filler_ ? internal_filler_->RemoveFeature(x, y) : RemoveObject(id);
}

HRESULT MapInfoLayerBlockBase::RemoveAllObjects() {
    return filler_ ? filler_->RemoveAll() : S_FALSE;
}

}  // namespace NorvMap
