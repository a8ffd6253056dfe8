// A stand-in for the root object of a running instance, for the tests and
// the benchmark of the hand-off: fixed dates and process id, the real city
// collection of this process, and command lines handed to a function.
#pragma once

#include <atomic>
#include <functional>

#include "api/norv.h"
#include "platform/com/com_object.h"
#include "shell/collection/base_collection.h"

namespace shell_test {

class stand_in_root : public com_object<stand_in_root, NorvCore::INorv> {
public:
    using executor = std::function<HRESULT(NorvCore::ICommandLine*, VARIANT*)>;
    static inline std::atomic<int> alive{0};

    explicit stand_in_root(executor execute, int32_t pid = 4242)
        : execute_(std::move(execute)), pid_(pid) {
        ++alive;
    }
    ~stand_in_root() override { --alive; }

    HRESULT get_IssueDate(DATE* out) override { return *out = 39570, S_OK; }
    HRESULT get_MinBaseDate(DATE* out) override { return *out = 38687, S_OK; }
    HRESULT get_BaseCollection(NorvCore::IBaseCollection** out) override {
        return NorvShell::GetBaseCollection(out);
    }
    HRESULT GetBaseView(NorvCore::IBaseReference*, VARIANT_BOOL, VARIANT_BOOL,
                        NorvCore::IBaseViewThread** out) override {
        return E_NOTIMPL;
    }
    HRESULT get_ProcessId(int32_t* out) override { return *out = pid_, S_OK; }
    HRESULT get_MarkerWindow(OLE_HANDLE* out) override { return *out = 0, S_FALSE; }
    HRESULT ExecuteCommandLine(NorvCore::ICommandLine* line, VARIANT* result) override {
        VariantInit(result);
        return execute_(line, result);
    }

private:
    executor execute_;
    int32_t pid_;
};

}  // namespace shell_test
