// MapCommandButtonBase: the template of the fixed commands of the ribbon and
// the map panels.  The object answers the five command interfaces itself
// (IControlPlacement, ICommandState with IControlState, IControlAppearance,
// ICommandAccelerator, ICommandAction, and any Extra interfaces), takes its
// texts, codes, shortcut and icon from constants of its class T, and its
// state and action from functions of T.  It holds nothing but the window's
// context, set by its creator.
//
// T provides:
//   static constexpr const char16_t* kTag, kPlacementCode;
//   static constexpr uint32_t kCaptionId, kDescriptionId;  // 0: the caption
//   static constexpr int32_t kAccelerator;                  // 0: none
//   static constexpr uint32_t kIcon[2];                     // PNG ids, 0: none
// and may hide Available, Enabled, Checked (true, true, false) and Execute
// (nothing); they may throw, which answers E_FAIL.
#pragma once

#include <cstdint>
#include <new>
#include <stdexcept>

#include "api/commands.h"
#include "platform/com/module_lock.h"
#include "ui/commands/bstr_out.h"
#include "ui/commands/control_appearance.h"
#include "ui/menus/command_button_context.h"

namespace NorvUtil {

template <class T, class... Extra>
class MapCommandButtonBase : public NorvCore::IControlPlacement,
                             public NorvCore::ICommandState,
                             public NorvCore::IControlAppearance,
                             public NorvCore::ICommandAccelerator,
                             public NorvCore::ICommandAction,
                             public Extra... {
public:
    // A new object with its context, as IUnknown with one reference for the
    // caller.  E_POINTER for a null out, E_OUTOFMEMORY when it cannot be made.
    static HRESULT Create(CommandButtonContext* context, IUnknown** out) {
        if (!out) return E_POINTER;
        *out = nullptr;
        T* made = new (std::nothrow) T();
        if (!made) return E_OUTOFMEMORY;
        made->context_ = context;
        made->AddRef();
        *out = static_cast<NorvCore::ICommandAction*>(made);
        return S_OK;
    }

    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        void* p = nullptr;
        if (iid == IUnknown::iid || iid == NorvCore::ICommandAction::iid)
            p = static_cast<NorvCore::ICommandAction*>(this);
        else if (iid == NorvCore::IControlPlacement::iid)
            p = static_cast<NorvCore::IControlPlacement*>(this);
        else if (iid == NorvCore::IControlState::iid || iid == NorvCore::ICommandState::iid)
            p = static_cast<NorvCore::ICommandState*>(this);
        else if (iid == NorvCore::IControlAppearance::iid)
            p = static_cast<NorvCore::IControlAppearance*>(this);
        else if (iid == NorvCore::ICommandAccelerator::iid)
            p = static_cast<NorvCore::ICommandAccelerator*>(this);
        else
            (void)((iid == Extra::iid ? (p = static_cast<Extra*>(this), true) : false) || ...);
        if (!p) return E_NOINTERFACE;
        AddRef();
        *out = p;
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG n = --refs_;
        if (n == 0) delete static_cast<T*>(this);
        return n;
    }

    HRESULT get_PlacementCode(BSTR* out) override { return constant(T::kPlacementCode, out); }
    HRESULT get_Tag(BSTR* out) override { return constant(T::kTag, out); }
    HRESULT get_Caption(BSTR* out) override { return text(T::kCaptionId, out); }
    HRESULT get_Description(BSTR* out) override {
        return T::kDescriptionId ? text(T::kDescriptionId, out) : get_Caption(out);
    }
    HRESULT get_Icon(IUnknown** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!context_) return E_FAIL;
        return guarded([&]() -> HRESULT {
            ResourceRasterFactory& factory = context_->GetResourceRasterFactory();
            if (T::kIcon[1]) {
                NorvCore::IRasterBag* bag = factory.MakeRasterBag(T::kIcon, 2, u"PNG");
                *out = bag;
            } else if (T::kIcon[0]) {
                NorvCore::IRaster* raster = factory.MakeRaster(T::kIcon[0], u"PNG");
                *out = raster;
            }
            return *out ? S_OK : S_FALSE;
        });
    }
    HRESULT get_Accelerator(int32_t* out) override {
        if (!out) return E_POINTER;
        *out = T::kAccelerator;
        return T::kAccelerator ? S_OK : S_FALSE;
    }
    HRESULT get_Available(VARIANT_BOOL* out) override {
        return state(out, [](T& t) { return t.Available(); });
    }
    HRESULT get_Enabled(VARIANT_BOOL* out) override {
        return state(out, [](T& t) { return t.Enabled(); });
    }
    HRESULT get_Checked(VARIANT_BOOL* out) override {
        return state(out, [](T& t) { return t.Checked(); });
    }
    HRESULT OnCommand() override {
        return guarded([&]() -> HRESULT {
            static_cast<T*>(this)->Execute();
            return S_OK;
        });
    }

    CommandButtonContext* context() const { return context_; }

protected:
    MapCommandButtonBase() = default;
    virtual ~MapCommandButtonBase() = default;

    // The defaults of the template.
    bool Available() { return true; }
    bool Enabled() { return true; }
    bool Checked() { return false; }
    void Execute() {}

    // The context, or an exception when the creator never set it.
    CommandButtonContext& Context() {
        if (!context_) throw std::logic_error("command has no context");
        return *context_;
    }

    // Any exception of a getter or action answers E_FAIL.
    template <class F>
    static HRESULT guarded(F&& body) noexcept {
        try {
            return body();
        } catch (...) {
            return E_FAIL;
        }
    }

private:
    static HRESULT constant(const char16_t* value, BSTR* out) {
        if (!out) return E_POINTER;
        *out = SysAllocString(value);
        return *out ? S_OK : E_FAIL;
    }
    static HRESULT text(uint32_t id, BSTR* out) {
        if (!out) return E_POINTER;
        *out = nullptr;
        return guarded([&]() -> HRESULT {
            *out = ResourceText(id).copy();
            return *out ? S_OK : S_FALSE;
        });
    }
    template <class F>
    HRESULT state(VARIANT_BOOL* out, F get) {
        if (!out) return E_POINTER;
        *out = VARIANT_FALSE;
        return guarded([&]() -> HRESULT {
            *out = get(*static_cast<T*>(this)) ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        });
    }

    ULONG refs_ = 0;
    CommandButtonContext* context_ = nullptr;
    module_lock module_lock_;
};

}  // namespace NorvUtil
