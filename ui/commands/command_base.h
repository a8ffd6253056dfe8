// The bases of the program's own command objects.
//
//   CommandBase              ICommandAction, IControlAppearance and, while
//                            the accelerator is not 0, ICommandAccelerator
//   VisibleCommandBase       + IControlPlacement
//   VisibleStateCommandBase  + IControlState and ICommandState (available,
//                            enabled, unchecked by default)
//
// Objects are single-threaded (the count is not atomic), hold a lock on the
// server module while they live and free themselves when the last reference
// goes.  Make them with MakeCommand.  A concrete command answers more
// interfaces by overriding FindInterface and asking its base last.  The
// identity (IUnknown) is always the ICommandAction pointer.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "api/commands.h"
#include "platform/com/module_lock.h"
#include "ui/commands/control_appearance.h"

namespace NorvUtil {

class CommandBase : public NorvCore::ICommandAction,
                    public ControlAppearanceImpl,
                    public NorvCore::ICommandAccelerator {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override;

    // The value and S_OK, or 0 and S_FALSE when the command has no shortcut.
    HRESULT get_Accelerator(int32_t* out) override;

    int32_t accelerator() const { return accelerator_; }
    ULONG ref_count() const { return refs_; }

protected:
    CommandBase() = default;
    virtual ~CommandBase() = default;
    CommandBase(const CommandBase&) = delete;
    CommandBase& operator=(const CommandBase&) = delete;

    // The interface map: the pointer for iid, or null.  The accelerator
    // interface is answered only while the accelerator is not 0, so a command
    // given a shortcut later answers it from then on.
    virtual void* FindInterface(REFIID iid);

    int32_t accelerator_ = 0;

private:
    ULONG refs_ = 0;
    module_lock module_lock_;
};

class VisibleCommandBase : public CommandBase, public NorvCore::IControlPlacement {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return CommandBase::QueryInterface(iid, out);
    }
    ULONG AddRef() override { return CommandBase::AddRef(); }
    ULONG Release() override { return CommandBase::Release(); }

    HRESULT get_PlacementCode(BSTR* out) override;

    // Re-initialises a default-constructed command with texts or with ids of
    // the string table (0: absent).
    void Init(const _bstr_t& placement_code, const _bstr_t& tag, const _bstr_t& caption,
              const _bstr_t& description, IUnknown* icon, int32_t accelerator);
    void InitFromResource(const _bstr_t& placement_code, const _bstr_t& tag, uint32_t caption_id,
                          uint32_t description_id, IUnknown* icon, int32_t accelerator);

    const _bstr_t& placement_code() const { return placement_code_; }

protected:
    VisibleCommandBase() = default;
    VisibleCommandBase(const _bstr_t& placement_code, const _bstr_t& tag, uint32_t caption_id,
                       uint32_t description_id, IUnknown* icon, int32_t accelerator);
    void* FindInterface(REFIID iid) override;

private:
    _bstr_t placement_code_;
};

class VisibleStateCommandBase : public VisibleCommandBase, public NorvCore::ICommandState {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return CommandBase::QueryInterface(iid, out);
    }
    ULONG AddRef() override { return CommandBase::AddRef(); }
    ULONG Release() override { return CommandBase::Release(); }

    HRESULT get_Available(VARIANT_BOOL* out) override;  // VARIANT_TRUE
    HRESULT get_Enabled(VARIANT_BOOL* out) override;    // VARIANT_TRUE
    HRESULT get_Checked(VARIANT_BOOL* out) override;    // VARIANT_FALSE

protected:
    VisibleStateCommandBase() = default;
    VisibleStateCommandBase(const _bstr_t& placement_code, const _bstr_t& tag, uint32_t caption_id,
                            uint32_t description_id, IUnknown* icon, int32_t accelerator)
        : VisibleCommandBase(placement_code, tag, caption_id, description_id, icon, accelerator) {}
    void* FindInterface(REFIID iid) override;
};

// A new command of class T with one reference for the caller.  Throws
// _com_error(E_OUTOFMEMORY) when it cannot be made.
template <class T, class... Args>
T* MakeCommand(Args&&... args) {
    T* made;
    try {
        made = new T(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
        _com_issue_error(E_OUTOFMEMORY);
    }
    made->AddRef();
    return made;
}

}  // namespace NorvUtil
