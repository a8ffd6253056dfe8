/*
 * Chooses the splash for a starting city window: an installed factory is asked first, and a silent
 * splash stands in when there is no factory or it returns null. The factory is shared by the whole
 * process and guarded by a mutex.
 */
#include "shell/city/startup_splash.h"

#include <mutex>

#include "platform/com/bstr_t.h"
#include "shell/city/base_view_thread_context.h"

namespace NorvShell {
namespace {

std::u16string path_of(BaseViewThreadContext& context) {
    _bstr_t path;
    if (NorvCore::IBaseReference* ref = context.GetBaseReference())
        ref->get_FullPath(path.GetAddress());
    return std::u16string(path.view());
}

// Shows nothing; the city started stays the chosen one.
class plain_splash final : public StartupSplash {
public:
    explicit plain_splash(BaseViewThreadContext& context) : chosen_(path_of(context)) {}
    HWND Window() const override { return nullptr; }
    std::u16string ChosenCity() const override { return chosen_; }
    bool ChoseAnotherCity() const override { return false; }
    void WaitEnd() override {}
    void End(int) override {}
    // The path is a copy, so a new context means reading it again.
    void SetContext(BaseViewThreadContext& context) override { chosen_ = path_of(context); }

private:
    std::u16string chosen_;
};

std::mutex& factory_mutex() {
    static std::mutex m;
    return m;
}

// Callers hold factory_mutex() while they use the returned reference.
StartupSplash::factory& installed() {
    static StartupSplash::factory f;
    return f;
}

}  // namespace

std::unique_ptr<StartupSplash> StartupSplash::Start(BaseViewThreadContext& context,
                                                    bool allow_change) {
    // Copied under the lock but called outside it, so a factory that itself calls SetFactory does
    // not deadlock on the mutex.
    factory f;
    {
        std::lock_guard lock(factory_mutex());
        f = installed();
    }
    if (f)
        if (std::unique_ptr<StartupSplash> s = f(context, allow_change)) return s;
    return std::make_unique<plain_splash>(context);
}

StartupSplash::factory StartupSplash::SetFactory(factory f) {
    std::lock_guard lock(factory_mutex());
    // After the swap f holds the previous factory, which the caller can install again later.
    std::swap(f, installed());
    return f;
}

}  // namespace NorvShell
