#include "shell/splash/startup_splash.h"

#include <mutex>

#include "platform/com/bstr_t.h"
#include "platform/shell/message_box.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/threading.h"
#include "shell/splash/article_relay.h"
#include "shell/splash/splash_host.h"
#include "shell/splash/splash_controls.h"
#include "shell/splash/startup_dlg.h"
#include "util/resource_string.h"
#include "util/text.h"
#include "util/utf8.h"

namespace NorvShell {
namespace {

std::u16string full_name_of(SplashHost& context) {
    _bstr_t name;
    if (NorvCore::IBaseReference* ref = context.GetBaseReference())
        ref->get_FullName(name.GetAddress());
    return std::u16string(name.view());
}

}  // namespace

void ReportCityWithoutSplash(SplashHost& context) {
    std::u16string text = unicore::load_resource_string(253);
    std::u16string name = full_name_of(context);
    std::size_t at = text.find(u"%s");
    if (at != std::u16string::npos) text.replace(at, 2, name);
    platform::message_box(unicore::to_utf8(unicore::load_resource_string(128)),
                          unicore::to_utf8(text),
                          platform::MB_TASKMODAL | platform::MB_ICONEXCLAMATION);
}

namespace {

// The start-up splash dialog on its own thread.
class dialog_splash final : public StartupSplash {
public:
    explicit dialog_splash(std::shared_ptr<StartUpDlg::ExecutionParams> params)
        : params_(std::move(params)) {}
    ~dialog_splash() override {
        End(splash_ui::kIdCancel);
        WaitThread();
        // Articles asked for at the very end still open.
        if (params_->relay) params_->relay->Flush();
    }

    HWND Window() const override { return params_->hwnd.load(); }
    std::u16string ChosenCity() const override {
        if (!params_->hwnd.load()) return {};  // the splash has ended
        std::lock_guard lock(params_->mutex);
        return params_->chosen;
    }
    bool ChoseAnotherCity() const override {
        std::lock_guard lock(params_->mutex);
        return params_->changed;
    }
    void WaitEnd() override {
        // Until the dialog ends (or the user chooses another city when the
        // window is ready), dispatching this thread's messages.
        for (;;) {
            if (WaitForSingleObject(params_->thread, 0) == WAIT_OBJECT_0) return;
            if (wait_dispatching(params_->end_event, 50) != WAIT_TIMEOUT) return;
        }
    }
    void End(int result) override {
        if (HWND h = params_->hwnd.load())
            PostMessageW(h, StartUpDlg::kEndMessage, static_cast<WPARAM>(result), 0);
    }
    void SetContext(SplashHost& context) override {
        try {
            params_->next_content = ReadStartupContent(context);
        } catch (const std::exception&) {
            // The chosen city has no splash of its own: it cannot be opened.
            ReportCityWithoutSplash(context);
            End(splash_ui::kIdCancel);
            WaitThread();
            return;
        }
        params_->context = &context;
        if (params_->relay) params_->relay->Drop();
        if (HWND h = params_->hwnd.load())
            SendMessageW(h, StartUpDlg::kNewContextMessage, reinterpret_cast<WPARAM>(&context), 0);
    }

private:
    void WaitThread() {
        while (wait_dispatching(params_->thread, 50) == WAIT_TIMEOUT) {
        }
    }

    std::shared_ptr<StartUpDlg::ExecutionParams> params_;
};

// No splash could be made: it has no window, so the first progress report
// stops the start-up.
class no_splash final : public StartupSplash {
public:
    HWND Window() const override { return nullptr; }
    std::u16string ChosenCity() const override { return {}; }
    bool ChoseAnotherCity() const override { return false; }
    void WaitEnd() override {}
    void End(int) override {}
    void SetContext(SplashHost&) override {}
};

std::mutex& factory_mutex() {
    static std::mutex m;
    return m;
}

StartupSplash::factory& installed() {
    static StartupSplash::factory f;
    return f;
}

}  // namespace

std::unique_ptr<StartupSplash> StartupSplash::Start(SplashHost& context, bool allow_change) {
    factory f;
    {
        std::lock_guard lock(factory_mutex());
        f = installed();
    }
    if (f)
        if (std::unique_ptr<StartupSplash> s = f(context, allow_change)) return s;
    try {
        if (auto params = StartUpDlg::Start(context, allow_change))
            return std::make_unique<dialog_splash>(std::move(params));
    } catch (const std::exception&) {
        // A city file without its start-up pictures (one or four): the
        // city cannot be opened, and the user is told why.
        ReportCityWithoutSplash(context);
    }
    return std::make_unique<no_splash>();
}

StartupSplash::factory StartupSplash::SetFactory(factory f) {
    std::lock_guard lock(factory_mutex());
    std::swap(f, installed());
    return f;
}

}  // namespace NorvShell
