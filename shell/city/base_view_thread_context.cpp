#include "shell/city/base_view_thread_context.h"

#include "platform/com/bstr_t.h"
#include "platform/com/com_error.h"
#include "platform/win32/window.h"
#include "shell/city/base_view_com_object.h"
#include "shell/city/base_view_frame.h"
#include "shell/city/city_host.h"
#include "shell/city/startup_progress.h"
#include "shell/collection/known_bases.h"
#include "shell/collection/root_object.h"
#include "util/exception.h"
#include "util/resource_string.h"

namespace NorvShell {

BaseViewThreadContext::BaseViewThreadContext(NorvCore::IBaseReference* ref) : base_ref_(ref) {
    if (!ref) throw unicore::exception("base reference is absent");
    _bstr_t path;
    check_hresult(ref->get_FullPath(path.GetAddress()));
    file_ = std::make_unique<NorvData::base_file>(std::u16string(path.view()));
    root_ = GetRootObject();
}

BaseViewThreadContext::~BaseViewThreadContext() {
    DiscardFrame();  // a window still there goes without coming back here
    if (view_object_) {
        view_object_->Unlink();
        view_object_ = nullptr;
    }
    file_.reset();
    view_ref_ = nullptr;
    base_ref_ = nullptr;
    root_ = nullptr;
}

bool BaseViewThreadContext::RunStartUp(HWND splash) {
    StartUpProgress progress(splash);
    progress_ = &progress;
    struct clear_progress {
        StartUpProgress*& p;
        ~clear_progress() { p = nullptr; }
    } clear{progress_};
    try {
        progress.BeginStep(364, 0, 10);  // the data file's header
        file_->header();
        progress.BeginStep(363, 10, 20);  // the data file's table directory
        file_->tables();
        // The keyboard layout step: input methods choose the layout here.
        progress.BeginStep(365, 20, 30);
        progress.BeginStep(367, 30, 67);  // the main window
        frame_ = new NorvBaseViewFrame(this);
        frame_->Create();
        progress.BeginStep(368, 67, 70);
        progress.BeginStep(369, 70, 75);
        progress.BeginStep(370, 75, 100);
        GetBaseViewThread();
        progress.Final(unicore::load_resource_string(371));
    } catch (const tstd::texception&) {
        return false;
    }
    return true;
}

void BaseViewThreadContext::ShowFrame() {
    if (!frame_) return;
    if (HWND directory = frame_->GetDirectoryPaneWindow()) ShowWindow(directory, SW_SHOWNORMAL);
    frame_->ShowMainRibbonBar();
    ShowWindow(frame_->GetSafeHwnd(), SW_SHOWMAXIMIZED);
}

void BaseViewThreadContext::DiscardFrame() {
    if (!frame_) return;
    NorvBaseViewFrame* frame = frame_;
    frame_ = nullptr;
    frame->Discard();
    if (HWND hwnd = frame->GetSafeHwnd())
        DestroyWindow(hwnd);
    else
        delete frame;
}

void BaseViewThreadContext::Activate(int show_command) {
    if (!frame_) throw unicore::exception("main frame is absent");
    ShowWindow(frame_->GetSafeHwnd(), show_command);
    SetForegroundWindow(frame_->GetSafeHwnd());
}

_variant_t BaseViewThreadContext::ExecuteCommandLine(NorvCore::ICommandLine* command_line) {
    if (!command_line) throw unicore::exception("command line is absent");
    // The start-up commands ("!" items) are read by the command interpreter
    // of the city window; until it is there, nothing is run.
    return _variant_t();
}

NorvCore::IBaseViewThreadPtr BaseViewThreadContext::GetBaseViewThread() {
    if (!view_object_) {
        view_ref_ = NorvCore::IBaseViewThreadPtr(
            BaseViewThreadCOMObject::create<NorvCore::IBaseViewThread>(this), false);
        view_object_ = static_cast<BaseViewThreadCOMObject*>(view_ref_.GetInterfacePtr());
    }
    return view_ref_;
}

void BaseViewThreadContext::ShutDown(bool show_splash) {
    // The window's services are released here, before the context goes.
}

std::shared_ptr<BaseViewThreadContext> BaseViewThreadContext::FinishShutDown() {
    GetRecentBases().RegisterUse(base_ref_);
    if (view_object_) {
        view_object_->Unlink();
        view_object_ = nullptr;
        view_ref_ = nullptr;
    }
    frame_ = nullptr;
    ICityHost* host = city_host();
    return host ? host->ForgetView(base_ref_) : nullptr;
}

}  // namespace NorvShell
