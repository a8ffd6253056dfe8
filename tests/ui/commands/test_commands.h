// Command objects for the tests: counters and switchable state.
#pragma once

#include <functional>

#include "ui/commands/command_base.h"

namespace commands_test {

// Supplies commands whose state a test sets straight through public fields, with helpers to create
// them and pass them on. TestCommand gets its identity from the command base and answers state
// queries from its flags, while ControlStateOnly answers QueryInterface by hand so that callers
// meet a command with fewer interfaces. Both count their executions in runs.
class TestCommand : public NorvUtil::VisibleStateCommandBase {
public:
    TestCommand(const char16_t* code, const char16_t* caption, int32_t accel = 0) {
        Init(code, u"Norv.Test", caption, _bstr_t(), nullptr, accel);
    }
    HRESULT OnCommand() override {
        ++runs;
        // The count has already risen here, so the callback sees this run included. Calling an
        // empty std::function would throw.
        if (on_run) on_run();
        return S_OK;
    }
    HRESULT get_Available(VARIANT_BOOL* out) override { return give(available, out); }
    HRESULT get_Enabled(VARIANT_BOOL* out) override { return give(enabled, out); }
    HRESULT get_Checked(VARIANT_BOOL* out) override { return give(checked, out); }

    int runs = 0;
    bool available = true, enabled = true, checked = false;
    std::function<void()> on_run;

private:
    // VARIANT_TRUE is -1, so a plain bool converted to 1 would not compare equal to it.
    static HRESULT give(bool v, VARIANT_BOOL* out) {
        if (!out) return E_POINTER;
        *out = v ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
};

// A command with ICommandAction and IControlState only.
class ControlStateOnly : public NorvCore::ICommandAction, public NorvCore::IControlState {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // IUnknown is answered through the ICommandAction base, which gives the object one stable
        // COM identity.
        if (iid == IUnknown::iid || iid == NorvCore::ICommandAction::iid)
            *out = static_cast<NorvCore::ICommandAction*>(this);
        else if (iid == NorvCore::IControlState::iid)
            *out = static_cast<NorvCore::IControlState*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }  // lives on the test's stack
    HRESULT OnCommand() override {
        ++runs;
        return S_OK;
    }
    HRESULT get_Available(VARIANT_BOOL* out) override {
        *out = available ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    ULONG refs = 1;
    int runs = 0;
    bool available = true;
};

template <class T, class... A>
_com_ptr_t<T> make(A&&... args) {
    // Passing false takes over the reference without another AddRef.
    return _com_ptr_t<T>(NorvUtil::MakeCommand<T>(std::forward<A>(args)...), false);
}

inline IUnknown* unknown(NorvCore::ICommandAction* c) {
    return c;
}

}  // namespace commands_test
