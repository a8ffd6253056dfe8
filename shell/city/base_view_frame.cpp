#include "shell/city/base_view_frame.h"

#include <stdexcept>

#include "api/commands.h"
#include "directory/directory_collection.h"
#include "mapview/map_view.h"
#include "platform/com/bstr_t.h"
#include "platform/gdi/gdi.h"
#include "platform/toolkit/command_bars.h"
#include "platform/toolkit/menu_theme.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "platform/win32/window_constants.h"
#include "shell/city/base_view.h"
#include "shell/city/base_view_first_pane.h"
#include "shell/city/base_view_thread_context.h"
#include "shell/city/city_host.h"
#include "shell/city/city_window_context.h"
#include "shell/city/plugin_dialog.h"
#include "shell/splash/startup_progress.h"
#include "shell/city/view_mode_switcher.h"
#include "shell/collection/root_object.h"
#include "shell/dialogs/about_dialog.h"
#include "shell/dialogs/open_base_dialog.h"
#include "shell/dialogs/option_dialogs.h"
#include "shell/options/runtime_options.h"
#include "ui/commands/action_container.h"
#include "ui/commands/command_id_pool.h"
#include "ui/ribbon/norv_main_ribbon_bar.h"
#include "ui/theme/norv_paint_manager.h"
#include "util/exception.h"
#include "util/resource_string.h"
#include "util/utf8.h"

namespace NorvShell {

namespace {

// Commands of the frame itself.
constexpr UINT kAbout = 57664, kAboutFromHelp = 32810, kPlugins = 32807, kOptions = 32808,
               kOpenCity = 32815, kExit = 57665, kHelp = 57670;
// The help topic of the city window.
constexpr const char* kHelpTopic = "karto.htm";

}  // namespace

NorvBaseViewFrame::NorvBaseViewFrame(BaseViewThreadContext* context)
    : context_(context), base_ref_(context ? context->GetBaseReference() : nullptr) {}

NorvBaseViewFrame::~NorvBaseViewFrame() {
    pane_.reset();
    if (bars_) win32_menu::set_thread_menu_painter(nullptr);
    bars_.reset();
    window_context_.reset();
}

void NorvBaseViewFrame::OnFinalMessage() {
    // A window that never finished its creation leaves the frame to its
    // creator (the context discards it).
    if (loaded_) delete this;
}

NorvPaintManager* NorvBaseViewFrame::GetPaintManager() const {
    return bars_ ? dynamic_cast<NorvPaintManager*>(bars_->GetPaintManager()) : nullptr;
}

NorvBaseView* NorvBaseViewFrame::GetBaseView() const {
    return pane_ ? pane_->GetBaseView() : nullptr;
}

NorvMap::MapView* NorvBaseViewFrame::GetMapViewWindow() const {
    NorvBaseView* view = GetBaseView();
    return view ? view->GetMapView() : nullptr;
}

HWND NorvBaseViewFrame::GetDirectoryPaneWindow() const {
    NorvBaseView* view = GetBaseView();
    NorvDirectory::DirectoryCollection* pane = view ? view->GetDirectoryCollection() : nullptr;
    return pane ? pane->GetSafeHwnd() : nullptr;
}

void NorvBaseViewFrame::Create() {
    window_context_ = std::make_unique<CityWindowContext>(context_, this);
    NorvUI::WindowClassSpec cls;
    cls.name = kClassName;
    cls.style = CS_DBLCLKS;
    cls.cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
    // The window is shown maximised later; until then it has a size of its
    // own.
    const RECT initial{0, 0, 1024, 768};
    bool made = CreateWindowImpl(cls, 0, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                                 nullptr, initial, u"");
    if (!made) {
        pane_.reset();
        bars_.reset();
        ribbon_ = nullptr;
        if (create_error_) {
            std::exception_ptr e = create_error_;
            create_error_ = nullptr;
            std::rethrow_exception(e);
        }
        throw unicore::exception(unicore::to_utf8(unicore::load_resource_string(207)));
    }
    loaded_ = true;
}

void NorvBaseViewFrame::set_title() {
    std::u16string title;
    if (base_ref_) {
        _bstr_t full_name;
        if (SUCCEEDED(base_ref_->get_FullName(full_name.GetAddress())))
            title = std::u16string(full_name.view()) + u" - ";
    }
    title += unicore::load_resource_string(128);
    SetWindowTextW(GetSafeHwnd(), title.c_str());
}

int NorvBaseViewFrame::on_create() {
    StartUpProgress* progress = context_ ? context_->GetStartUpProgress() : nullptr;
    auto sub_step = [progress](uint32_t id, int percent) {
        if (progress) progress->SetSubStep(id, percent);
    };
    try {
        sub_step(372, 10);  // "создание окна"
        set_title();
        sub_step(373, 20);  // the command bars
        bars_ = std::make_unique<CXTPCommandBars>(GetSafeHwnd());
        window_context_->AttachImageManager(bars_->GetImageManager());
        sub_step(374, 30);  // their theme and tooltips
        bars_->SetPaintManager(std::make_unique<NorvPaintManager>());
        // The window's Win32 menus (the map's, the quick-access ones) in the
        // theme of its pop-ups.
        win32_menu::set_thread_menu_painter(CreateThemedMenuPainter(*bars_->GetPaintManager()));
        bars_->update_handler = [this](CXTPControl& c) { update_control(c); };
        sub_step(376, 40);  // the map's class: the first pane
        pane_ = std::make_unique<NorvBaseViewFirstPane>(window_context_.get());
        sub_step(377, 50);  // the main ribbon bar
        ribbon_ = NorvMainRibbonBar::CreateMainBar(bars_.get(), window_context_.get());
        if (!ribbon_) return -1;
        sub_step(378, 60);  // the map window: the first pane's window
        if (!pane_->Create(GetSafeHwnd(), kFirstPaneId))
            throw std::runtime_error("Can't create base view first pane");
        sub_step(379, 80);  // the main ribbon bar's contents
        ribbon_->CreateStandardRibbon();
        window_context_->ApplyViewOptions();
        RecalcLayout();
    } catch (...) {
        create_error_ = std::current_exception();
        return -1;
    }
    return 0;
}

void NorvBaseViewFrame::ActivateFrame(int show_command) {
    if (!GetSafeHwnd()) return;
    if (show_command < 0) show_command = IsIconic(GetSafeHwnd()) ? SW_RESTORE : SW_SHOW;
    ShowWindow(GetSafeHwnd(), show_command);
    SetForegroundWindow(GetSafeHwnd());
}

void NorvBaseViewFrame::ShowMainRibbonBar() {
    if (!ribbon_) return;
    ribbon_->SetVisible(true);
    RecalcLayout();
}

void NorvBaseViewFrame::SetAnimationEnabled(bool on) {
    if (NorvBaseView* view = GetBaseView())
        if (NorvDirectory::DirectoryCollection* pane = view->GetDirectoryCollection())
            pane->SetToolbarsAnimation(on);
}

void NorvBaseViewFrame::LayoutBaseView() {
    if (pane_) pane_->LayoutViews();
    // The measure dialog keeps its place over the map wherever that went.
    if (NorvBaseView* view = GetBaseView())
        if (NorvMap::MapView* map = view->GetMapView()) map->RefreshMeasureDialog();
}

void NorvBaseViewFrame::RecalcLayout() {
    HWND hwnd = GetSafeHwnd();
    if (!hwnd) return;
    // The command bars place themselves and the first pane below them (also
    // when the ribbon alone changes its height).
    if (bars_) {
        bars_->RecalcFrameLayout();
        return;
    }
    RECT client;
    GetClientRect(hwnd, &client);
    if (pane_ && pane_->GetSafeHwnd())
        SetWindowPos(pane_->GetSafeHwnd(), nullptr, 0, 0, client.right, client.bottom,
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- idle, filters and delayed actions ----------------------------------------------------

void NorvBaseViewFrame::PostDelayedAction(NorvUtil::DelayedAction* action, int32_t argument) {
    pending_ = action;
    pending_argument_ = argument;
}

bool NorvBaseViewFrame::OnIdle(long count) {
    if (pending_ && GetSafeHwnd()) {
        PostMessageW(GetSafeHwnd(), kDelayedActionMessage, reinterpret_cast<WPARAM>(pending_),
                     static_cast<LPARAM>(pending_argument_));
        pending_ = nullptr;
        pending_argument_ = 0;
    }
    bool more = loop_.on_idle(count);
    if (bars_) bars_->OnIdle();
    return more;
}

bool NorvBaseViewFrame::PreTranslateMessage(MSG& msg) {
    if (msg.message == WM_MOUSEWHEEL) {
        // The wheel turns what lies under the pointer, not what has the
        // keyboard.
        POINT at{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
        if (HWND under = WindowFromPoint(at)) {
            SendMessageW(under, msg.message, msg.wParam, msg.lParam);
            return true;
        }
    }
    if (loop_.pre_translate(msg)) return true;
    // F1 is the help command, in any window of the frame.
    if ((msg.message == WM_KEYDOWN) && msg.wParam == VK_F1 && GetKeyState(VK_CONTROL) >= 0 &&
        GetKeyState(VK_MENU) >= 0 && GetKeyState(VK_SHIFT) >= 0 && GetSafeHwnd()) {
        SendMessageW(GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(kHelp, 0), 0);
        return true;
    }
    return bars_ && bars_->PreTranslateMessage(msg);
}

// ---- commands -----------------------------------------------------------------------------

void NorvBaseViewFrame::update_control(CXTPControl& control) {
    const int id = control.GetID();
    if (!NorvUtil::IsCommandId(static_cast<uint32_t>(id))) return;
    try {
        std::shared_ptr<NorvUtil::ActionContainer> container =
            window_context_ ? window_context_->GetActionContainer() : nullptr;
        _com_ptr_t<IUnknown> command(
            container ? container->GetCommand(static_cast<uint16_t>(id)) : nullptr, false);
        if (!command) {
            control.SetEnabled(false);
            return;
        }
        NorvCore::ICommandStatePtr state(command.GetInterfacePtr());
        if (!state) {
            control.SetEnabled(true);
            control.SetChecked(false);
            return;
        }
        VARIANT_BOOL enabled = VARIANT_FALSE, checked = VARIANT_FALSE;
        if (FAILED(state->get_Enabled(&enabled)) || FAILED(state->get_Checked(&checked))) {
            control.SetEnabled(false);
            return;
        }
        control.SetEnabled(enabled != VARIANT_FALSE);
        control.SetChecked(checked != VARIANT_FALSE);
    } catch (...) {
        control.SetEnabled(false);
    }
}

bool NorvBaseViewFrame::on_command(UINT id) {
    HWND hwnd = GetSafeHwnd();
    switch (id) {
        case kAbout:
        case kAboutFromHelp: {
            HWND owner = GetActiveWindow();
            CAboutDlg dialog(window_context_.get());
            dialog.DoModal(owner ? owner : hwnd);
            return true;
        }
        case kOpenCity: {
            OpenBaseDialog dialog(window_context_.get());
            dialog.DoModal(hwnd);
            return true;
        }
        case kOptions: {
            // The general options of the window; what a change does (the
            // map, the other windows, saving) is the options' own work.
            RuntimeOptions* options = context_ ? context_->GetRuntimeOptions() : nullptr;
            if (!options) return true;
            RuntimeOptionsDialog<RuntimeOptions> dialog(*options);
            dialog.DoModal(hwnd);
            return true;
        }
        case kPlugins: {
            // The plug-ins of this window, modal over it.
            CPluginsDialog dialog(context_);
            dialog.Run(hwnd);
            return true;
        }
        case kHelp: {
            // The program's help command: WM_HELP to the current frame,
            // about that frame's window; nothing without a current frame.
            ICityHost* host = city_host();
            NorvBaseViewFrame* current = host ? host->CurrentFrame() : this;
            HWND target = current ? current->GetSafeHwnd() : nullptr;
            if (!target) return true;
            HELPINFO info{};
            info.cbSize = sizeof info;
            info.iContextType = HELPINFO_WINDOW;
            info.hItemHandle = target;
            SendMessageW(target, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
            return true;
        }
        case kExit:
            PostMessageW(hwnd, WM_CLOSE, 0, 0);
            return true;
        default:
            break;
    }
    if (!NorvUtil::IsCommandId(id)) return false;
    try {
        std::shared_ptr<NorvUtil::ActionContainer> container =
            window_context_ ? window_context_->GetActionContainer() : nullptr;
        _com_ptr_t<IUnknown> command(
            container ? container->GetCommand(static_cast<uint16_t>(id)) : nullptr, false);
        NorvCore::ICommandActionPtr action(command.GetInterfacePtr());
        if (action) action->OnCommand();
    } catch (...) {
        // A command's failure stays with the command.
    }
    return true;
}

// ---- window messages ----------------------------------------------------------------------

void NorvBaseViewFrame::on_size(WPARAM type, int width, int height) {
    if (type != SIZE_MINIMIZED) {
        compact_ = width <= 0 || height <= kCompactHeight;
        if (compact_ && ribbon_) ribbon_->SetRibbonMinimized(true);
    }
    RecalcLayout();
}

void NorvBaseViewFrame::on_sizing(WPARAM edge, RECT* r) {
    if (!r) return;
    if (r->right - r->left < kMinWidth) {
        if (edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT)
            r->left = r->right - kMinWidth;
        else if (edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT)
            r->right = r->left + kMinWidth;
    }
    if (r->bottom - r->top < kMinHeight && edge != WMSZ_LEFT && edge != WMSZ_RIGHT) {
        if (edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT)
            r->top = r->bottom - kMinHeight;
        else if (edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT)
            r->bottom = r->top + kMinHeight;
    }
}

LRESULT NorvBaseViewFrame::on_activate(WPARAM wparam, LPARAM lparam) {
    const bool activating = LOWORD(wparam) != WA_INACTIVE;
    const bool minimized = HIWORD(wparam) != 0;
    ICityHost* host = discarded_ ? nullptr : city_host();
    // A city being opened keeps the input until its start ends.
    if (activating && host && !host->ActivateStartupWindow()) return 0;
    if (!activating && loaded_ && active_ && !discarded_) {
        if (window_context_) window_context_->OnFrameActivation(false);
        active_ = false;
    }
    LRESULT r = DefaultProc(WM_ACTIVATE, wparam, lparam);
    if (activating && loaded_ && !discarded_) {
        if (host) try {
                host->SetActiveFrame(this);
            } catch (const std::exception&) {
                // Activated before the application listed it (while it
                // starts): nothing to move.
            }
        if (!minimized && !active_) {
            if (window_context_) window_context_->OnFrameActivation(true);
            active_ = true;
        }
    }
    return r;
}

void NorvBaseViewFrame::release_parts() {
    // The information layers' tree is emptied and their window goes while
    // the map window and the command bars, whose theme their windows
    // borrow, are still there.
    if (window_context_) window_context_->ReleaseInfoLayers();
    if (pane_) pane_->DestroyWindow();
    pane_.reset();
    // The command bars go first (their controls let go of their
    // commands), then the commands' services.
    if (window_context_) window_context_->AttachImageManager(nullptr);
    bars_.reset();
    ribbon_ = nullptr;
    win32_menu::set_thread_menu_painter(nullptr);
    if (window_context_) window_context_->Release();
}

void NorvBaseViewFrame::on_destroy() {
    BaseViewThreadContext* context = context_;
    ICityHost* host = city_host();
    if (!loaded_) return;  // a creation that failed: the creator cleans up
    if (discarded_ || !context) {
        context_ = nullptr;
        release_parts();
        if (host) host->RemoveFrame(this);
        return;
    }
    closing_ = true;
    // The root stays until the window has gone.
    NorvCore::INorvPtr root;
    try {
        root = GetRootObject();
    } catch (const std::exception&) {
    }
    if (ribbon_) ribbon_->SaveLoadState(false);
    try {
        context->ShutDown(show_shut_down_splash_);
    } catch (const std::exception&) {
        // The window goes all the same.
    }
    release_parts();
    std::shared_ptr<BaseViewThreadContext> keep;
    try {
        keep = context->FinishShutDown();
    } catch (const std::exception&) {
        // What could not be released goes with the context.
    }
    context_ = nullptr;
    if (host) host->RemoveFrame(this);
    keep.reset();  // the context goes now, after the frame has let go of it
}

LRESULT NorvBaseViewFrame::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) {
    HWND hwnd = GetSafeHwnd();
    switch (msg) {
        case WM_CREATE:
            return on_create();
        case WM_ERASEBKGND:
            return 1;  // the ribbon and the first pane cover the client area
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            NorvPaintManager* theme = GetPaintManager();
            HBRUSH face =
                CreateSolidBrush(theme ? theme->GetRibbonColor("Face") : RGB(0xF0, 0xF0, 0xF0));
            FillRect(dc, &ps.rcPaint, face);
            DeleteObject(face);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_SIZE:
            on_size(wparam, LOWORD(lparam), HIWORD(lparam));
            return 0;
        case WM_SIZING:
            on_sizing(wparam, reinterpret_cast<RECT*>(lparam));
            return TRUE;
        case WM_GETMINMAXINFO:
            if (auto* info = reinterpret_cast<MINMAXINFO*>(lparam))
                info->ptMinTrackSize = POINT{kMinWidth, kMinHeight};
            return 0;
        case WM_CLOSE:
            if (window_context_ &&
                window_context_->GetViewModeSwitcher().GetMode() == kViewModePrintPreview) {
                window_context_->GetViewModeSwitcher().SwitchTo(kViewModeStandard);
                return 0;
            }
            ::DestroyWindow(hwnd);
            return 0;
        case WM_HELP:
            try {
                if (window_context_) window_context_->ShowHelpTopic(kHelpTopic);
            } catch (const std::exception&) {
                // The help service told the user already.
            }
            return TRUE;
        case WM_SYSCOMMAND:
            if ((wparam & 0xFFF0) == SC_MINIMIZE && window_context_ &&
                window_context_->IsMinimizeToTray()) {
                // Reachable from the tray icon.
                ShowWindow(hwnd, SW_MINIMIZE);
                ShowWindow(hwnd, SW_HIDE);
                return 0;
            }
            handled = false;
            return 0;
        case WM_SETTINGCHANGE:
            if (pane_) pane_->LayoutViews();
            handled = false;
            return 0;
        case WM_ACTIVATE:
            return on_activate(wparam, lparam);
        case WM_SETFOCUS:
            // The keyboard goes on to the map, the frame's view.
            if (NorvMap::MapView* map = GetMapViewWindow())
                if (map->GetSafeHwnd() && IsWindowVisible(map->GetSafeHwnd())) {
                    SetFocus(map->GetSafeHwnd());
                    return 0;
                }
            handled = false;
            return 0;
        case WM_COMMAND:
            if (on_command(LOWORD(wparam))) return 0;
            handled = false;
            return 0;
        case kDelayedActionMessage:
            if (wparam) try {
                    reinterpret_cast<NorvUtil::DelayedAction*>(wparam)->Run(
                        static_cast<int32_t>(lparam));
                } catch (...) {
                    // The action's owner reports its own failures.
                }
            return 0;
        case WM_DESTROY:
            on_destroy();
            return 0;
        default:
            handled = false;
            return 0;
    }
}

}  // namespace NorvShell
