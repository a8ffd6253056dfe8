#include "shell/city/base_view_frame.h"

#include "platform/com/bstr_t.h"
#include "platform/gdi/gdi.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "shell/city/base_view_com_object.h"
#include "shell/city/base_view_thread_context.h"
#include "shell/city/city_host.h"
#include "shell/city/startup_progress.h"
#include "util/exception.h"
#include "util/resource_string.h"
#include "util/utf8.h"

namespace NorvShell {

const char16_t* NorvBaseViewFrame::ClassName() {
    return u"Norv_BaseViewFrame";
}

NorvBaseViewFrame::NorvBaseViewFrame(BaseViewThreadContext* context)
    : context_(context), base_ref_(context ? context->GetBaseReference() : nullptr) {}

NorvBaseViewFrame::~NorvBaseViewFrame() = default;

void NorvBaseViewFrame::Create() {
    if (context_)
        if (StartUpProgress* progress = context_->GetStartUpProgress())
            progress->SetSubStep(372u, 10);  // "создание окна"
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &NorvBaseViewFrame::window_proc;
        wc.lpszClassName = ClassName();
        return RegisterClassExW(&wc) != 0;
    }();
    std::u16string title;
    if (base_ref_) {
        _bstr_t full_name;
        if (SUCCEEDED(base_ref_->get_FullName(full_name.GetAddress())))
            title = std::u16string(full_name.view()) + u" - ";
    }
    title += unicore::load_resource_string(128);
    if (registered)
        CreateWindowExW(0, ClassName(), title.c_str(),
                        WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr,
                        this);
    if (!hwnd_) throw unicore::exception(unicore::to_utf8(unicore::load_resource_string(207)));
}

void NorvBaseViewFrame::ActivateFrame(int show_command) {
    if (!hwnd_) return;
    if (show_command < 0) show_command = IsIconic(hwnd_) ? SW_RESTORE : SW_SHOW;
    ShowWindow(hwnd_, show_command);
    SetForegroundWindow(hwnd_);
}

bool NorvBaseViewFrame::OnIdle(long count) {
    return loop_.on_idle(count);
}

LRESULT NorvBaseViewFrame::window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<NorvBaseViewFrame*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        self = static_cast<NorvBaseViewFrame*>(cs->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    if (!self) return DefWindowProcW(hwnd, msg, wparam, lparam);
    if (msg == WM_NCDESTROY) {
        LRESULT r = DefWindowProcW(hwnd, msg, wparam, lparam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        delete self;  // the frame goes with its window
        return r;
    }
    return self->handle(msg, wparam, lparam);
}

LRESULT NorvBaseViewFrame::handle(UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
        case WM_ERASEBKGND:
            return 1;  // WM_PAINT paints everything
        case WM_PAINT:
            on_paint();
            return 0;
        case WM_ACTIVATE:
            on_activate(LOWORD(wparam) != WA_INACTIVE);
            return 0;
        case WM_DESTROY:
            on_destroy();
            return 0;
        default:
            return DefWindowProcW(hwnd_, msg, wparam, lparam);
    }
}

void NorvBaseViewFrame::on_activate(bool activating) {
    if (discarded_) return;
    ICityHost* host = city_host();
    // A city being opened keeps the input until its start ends.
    if (activating && host && !host->ActivateStartupWindow()) return;
    BaseViewThreadCOMObject* view = context_ ? context_->GetViewObject() : nullptr;
    if (!activating) {
        if (active_ && view) view->FireOnDeactivate();
        active_ = false;
        return;
    }
    if (host) try {
            host->SetActiveFrame(this);
        } catch (const std::exception&) {
            // Activated before the application listed it (while it
            // starts): nothing to move.
        }
    if (!active_ && !IsIconic(hwnd_)) {
        active_ = true;
        if (view) view->FireOnActivate();
    }
}

void NorvBaseViewFrame::on_paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    RECT client;
    GetClientRect(hwnd_, &client);
    HBRUSH background = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &client, background);
    DeleteObject(background);
    std::u16string title(GetWindowTextLengthW(hwnd_), u'\0');
    if (!title.empty()) GetWindowTextW(hwnd_, title.data(), static_cast<int>(title.size()) + 1);
    std::size_t dash = title.rfind(u" - ");
    std::u16string city = dash == std::u16string::npos ? title : title.substr(0, dash);
    LOGFONTW font{};
    font.lfHeight = -28;
    font.lfWeight = 700;
    std::u16string face = u"Arial";
    face.copy(font.lfFaceName, face.size());
    HFONT f = CreateFontIndirectW(&font);
    HGDIOBJ old = SelectObject(dc, f);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    RECT text = client;
    text.top += 40;
    DrawTextW(dc, city.c_str(), static_cast<int>(city.size()), &text,
              DT_CENTER | DT_TOP | DT_SINGLELINE);
    SelectObject(dc, old);
    DeleteObject(f);
    EndPaint(hwnd_, &ps);
}

void NorvBaseViewFrame::on_destroy() {
    BaseViewThreadContext* context = context_;
    context_ = nullptr;
    ICityHost* host = city_host();
    if (discarded_ || !context) {
        if (host) host->RemoveFrame(this);
        return;
    }
    std::shared_ptr<BaseViewThreadContext> keep;
    try {
        context->ShutDown(show_shut_down_splash_);
        keep = context->FinishShutDown();
    } catch (const std::exception&) {
        // The window goes all the same; what could not be released goes
        // with the context.
    }
    if (host) host->RemoveFrame(this);
    keep.reset();  // the context goes now, after the frame has let go of it
}

}  // namespace NorvShell
