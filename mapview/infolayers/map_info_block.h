// An information block as the program's directories make them: the object
// a directory registers on the buildings' information layer to mark the
// buildings of its current results, with its appearance, placement code,
// callout controller and the group object it hangs under in the legend.
// The directory feeds it through AddObject/RemoveObject (by object id, or
// at a point it knows already), and can hide it until its next addition.
#pragma once

#include <cstdint>

#include "api/commands.h"
#include "api/map_info.h"
#include "platform/com/com_object.h"
#include "platform/com/module_lock.h"
#include "ui/commands/control_appearance.h"

namespace NorvMap {

// The group of a directory's blocks in the legend: appearance and a fixed
// placement code.
class MapInfoLayerBlockGroup
    : public com_object<MapInfoLayerBlockGroup, NorvCore::IControlPlacement>,
      public NorvUtil::ControlAppearanceImpl {
public:
    MapInfoLayerBlockGroup(const _bstr_t& tag, const _bstr_t& caption, const _bstr_t& description,
                           IUnknown* icon, const _bstr_t& placement_code);
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return com_object::QueryInterface(iid, out);
    }
    ULONG AddRef() override { return com_object::AddRef(); }
    ULONG Release() override { return com_object::Release(); }
    HRESULT get_PlacementCode(BSTR* out) override;
    bool query_extra(REFIID iid, void** out);

private:
    _bstr_t placement_code_;
    module_lock module_lock_;
};

class MapInfoLayerBlockBase
    : public com_object<MapInfoLayerBlockBase, NorvCore::IMapInfoLayerBlock,
                        NorvCore::IMapInfoLayerBlockProp, NorvCore::IChildControl,
                        NorvCore::IControlPlacement>,
      public NorvUtil::ControlAppearanceImpl {
public:
    // parent may be null (the block then stands at the top of its legend).
    MapInfoLayerBlockBase(const _bstr_t& tag, const _bstr_t& caption, const _bstr_t& description,
                          IUnknown* icon, const _bstr_t& placement_code, IUnknown* parent,
                          NorvCore::IMapInfoController* controller);

    HRESULT QueryInterface(REFIID iid, void** out) override {
        return com_object::QueryInterface(iid, out);
    }
    ULONG AddRef() override { return com_object::AddRef(); }
    ULONG Release() override { return com_object::Release(); }
    bool query_extra(REFIID iid, void** out);

    // A filler is taken only while none is held, null only while one is:
    // otherwise E_INVALIDARG.
    HRESULT SetFiller(NorvCore::IMapInfoLayerFiller* filler) override;
    // S_FALSE with null when the block has no controller.
    HRESULT get_MapInfoController(NorvCore::IMapInfoController** out) override;
    HRESULT get_VisibleState(VARIANT_BOOL* out) override;
    HRESULT put_VisibleState(VARIANT_BOOL value) override;
    // Visible at every scale and on every device unless hidden.
    HRESULT CheckVisible(int32_t scale, NorvCore::DeviceType type, VARIANT_BOOL* out) override;
    HRESULT get_ParentControl(IUnknown** out) override;
    HRESULT get_PlacementCode(BSTR* out) override;

    // The directory's operations; nothing without a filler.  The point
    // forms use the filler's internal face when it has one and clear the
    // hidden flag.  The filler's answer, S_FALSE without a filler.
    HRESULT AddObject(int32_t id);
    HRESULT AddObjectAt(int32_t id, int32_t x, int32_t y);
    HRESULT RemoveObject(int32_t id);
    HRESULT RemoveObjectAt(int32_t id, int32_t x, int32_t y);
    HRESULT RemoveAllObjects();
    void SetHidden(bool hidden) { hidden_ = hidden; }
    bool IsHidden() const { return hidden_; }
    bool HasFiller() const { return filler_ != nullptr; }

private:
    NorvCore::IMapInfoLayerFillerPtr filler_;
    ::Private::IMapInfoLayerFillerInternalPtr internal_filler_;
    NorvCore::IMapInfoControllerPtr controller_;
    _com_ptr_t<IUnknown> parent_;
    _bstr_t placement_code_;
    bool hidden_ = false;
    bool visible_ = true;
    module_lock module_lock_;
};

}  // namespace NorvMap
