// Commands that call member functions of an owner object.
//
// A proxy holds a plain pointer to its owner and the owner's functions: one
// for OnCommand and, for the state proxy, one each for Available, Enabled
// and Checked (each may be missing).  The proxy does not keep its owner
// alive: the owner must outlive every call into the proxy (or unbind it
// first with Bind(nullptr, ...)).
//
//   auto* cmd = MakeCommand<ProxyVisibleStateCommand<VisibleStateCommandBase, MapView>>(
//       this, &MapView::ClearSelection);
//   cmd->SetEnabled(&MapView::HasSelection);
#pragma once

#include <functional>
#include <stdexcept>
#include <utility>

#include "platform/com/com_guard.h"
#include "ui/commands/command_base.h"

namespace NorvUtil {

template <class Base, class Owner>
class ProxyVisibleCommand : public Base {
public:
    using Action = std::function<void(Owner&)>;

    ProxyVisibleCommand() = default;
    // The remaining arguments go to the base's constructor.
    template <class... BaseArgs>
    ProxyVisibleCommand(Owner* owner, Action on_command, BaseArgs&&... base_args)
        : Base(std::forward<BaseArgs>(base_args)...),
          owner_(owner),
          on_command_(std::move(on_command)) {}

    void Bind(Owner* owner, Action on_command) {
        owner_ = owner;
        on_command_ = std::move(on_command);
    }
    Owner* owner() const { return owner_; }

    HRESULT OnCommand() override {
        return com_guarded([&]() -> HRESULT {
            if (!owner_ || !on_command_)
                throw std::logic_error("command is not properly initialized");
            on_command_(*owner_);
            return S_OK;
        });
    }

protected:
    Owner* owner_ = nullptr;

private:
    Action on_command_;
};

template <class Base, class Owner>
class ProxyVisibleStateCommand : public ProxyVisibleCommand<Base, Owner> {
    using Proxy = ProxyVisibleCommand<Base, Owner>;

public:
    // A state function; any true (non-zero) result is VARIANT_TRUE.
    using Predicate = std::function<bool(Owner&)>;

    using Proxy::Proxy;

    void SetAvailable(Predicate p) { available_ = std::move(p); }
    void SetEnabled(Predicate p) { enabled_ = std::move(p); }
    void SetChecked(Predicate p) { checked_ = std::move(p); }

    HRESULT get_Available(VARIANT_BOOL* out) override {
        if (!this->owner_ || !available_) return Base::get_Available(out);
        return ask(available_, out);
    }
    HRESULT get_Enabled(VARIANT_BOOL* out) override {
        if (!this->owner_ || !enabled_) return Base::get_Enabled(out);
        return ask(enabled_, out);
    }
    HRESULT get_Checked(VARIANT_BOOL* out) override {
        if (!this->owner_ || !checked_) return Base::get_Checked(out);
        return ask(checked_, out);
    }

private:
    HRESULT ask(const Predicate& p, VARIANT_BOOL* out) {
        if (!out) return E_POINTER;
        *out = VARIANT_FALSE;
        try {
            if (p(*this->owner_)) *out = VARIANT_TRUE;
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }

    Predicate available_, enabled_, checked_;
};

}  // namespace NorvUtil
