/*
 * Gives command objects their COM plumbing in three layers: a base with action, appearance and
 * accelerator, one that adds a placement code, and one that adds state. QueryInterface and its
 * AddRef exist once, in CommandBase; each layer's FindInterface answers for the interfaces it adds
 * and passes the rest to the layer below.
 */
#include "ui/commands/command_base.h"

#include "ui/commands/bstr_out.h"

namespace NorvUtil {

HRESULT CommandBase::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Each interface base has its own IUnknown part, so one is fixed as the answer: the container
    // compares these pointers to recognise a command.
    void* found =
        iid == IUnknown::iid ? static_cast<NorvCore::ICommandAction*>(this) : FindInterface(iid);
    if (!found) return E_NOINTERFACE;
    AddRef();
    *out = found;
    return S_OK;
}

ULONG CommandBase::Release() {
    // The count is copied because refs_ is gone after the delete.
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
}

void* CommandBase::FindInterface(REFIID iid) {
    // The result travels as void*, so each cast must name the interface asked for; with several
    // bases the addresses differ.
    if (iid == NorvCore::ICommandAction::iid) return static_cast<NorvCore::ICommandAction*>(this);
    if (iid == NorvCore::IControlAppearance::iid)
        return static_cast<NorvCore::IControlAppearance*>(this);
    // Without a shortcut the interface is denied, so AcceleratorTable reads the value as 0 and
    // AddControl answers S_FALSE.
    if (iid == NorvCore::ICommandAccelerator::iid && accelerator_ != 0)
        return static_cast<NorvCore::ICommandAccelerator*>(this);
    return nullptr;
}

HRESULT CommandBase::get_Accelerator(int32_t* out) {
    if (!out) return E_POINTER;
    *out = accelerator_;
    return accelerator_ ? S_OK : S_FALSE;
}

VisibleCommandBase::VisibleCommandBase(const _bstr_t& placement_code, const _bstr_t& tag,
                                       uint32_t caption_id, uint32_t description_id, IUnknown* icon,
                                       int32_t accelerator) {
    InitFromResource(placement_code, tag, caption_id, description_id, icon, accelerator);
}

void VisibleCommandBase::Init(const _bstr_t& placement_code, const _bstr_t& tag,
                              const _bstr_t& caption, const _bstr_t& description, IUnknown* icon,
                              int32_t accelerator) {
    SetAppearance(tag, caption, description, icon);
    accelerator_ = accelerator;
    placement_code_ = placement_code;
}

void VisibleCommandBase::InitFromResource(const _bstr_t& placement_code, const _bstr_t& tag,
                                          uint32_t caption_id, uint32_t description_id,
                                          IUnknown* icon, int32_t accelerator) {
    SetAppearanceFromResource(tag, caption_id, description_id, icon);
    accelerator_ = accelerator;
    placement_code_ = placement_code;
}

HRESULT VisibleCommandBase::get_PlacementCode(BSTR* out) {
    return CopyBstrOut(placement_code_, out);
}

void* VisibleCommandBase::FindInterface(REFIID iid) {
    if (iid == NorvCore::IControlPlacement::iid)
        return static_cast<NorvCore::IControlPlacement*>(this);
    return CommandBase::FindInterface(iid);
}

// With this and get_Enabled both true, ExecuteCommand runs the command unless a derived class
// answers otherwise.
HRESULT VisibleStateCommandBase::get_Available(VARIANT_BOOL* out) {
    if (!out) return E_POINTER;
    *out = VARIANT_TRUE;
    return S_OK;
}

HRESULT VisibleStateCommandBase::get_Enabled(VARIANT_BOOL* out) {
    if (!out) return E_POINTER;
    *out = VARIANT_TRUE;
    return S_OK;
}

HRESULT VisibleStateCommandBase::get_Checked(VARIANT_BOOL* out) {
    if (!out) return E_POINTER;
    *out = VARIANT_FALSE;
    return S_OK;
}

void* VisibleStateCommandBase::FindInterface(REFIID iid) {
    // One pointer serves both ids because ICommandState derives from IControlState.
    if (iid == NorvCore::IControlState::iid || iid == NorvCore::ICommandState::iid)
        return static_cast<NorvCore::ICommandState*>(this);
    return VisibleCommandBase::FindInterface(iid);
}

}  // namespace NorvUtil
