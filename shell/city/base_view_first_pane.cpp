/*
 * Builds both views during WM_CREATE and keeps them for the life of the pane, so a mode change
 * swaps visibility instead of rebuilding a window. Visibility and size are handled apart:
 * ShowViewOf takes the mode as an argument, while LayoutViews, also run on each WM_SIZE, asks the
 * context's switcher for it. After a switch, the switcher must therefore report the new mode
 * before LayoutViews is called.
 */
#include "shell/city/base_view_first_pane.h"

#include <stdexcept>

#include "platform/win32/input.h"
#include "platform/win32/window.h"
#include "platform/win32/window_constants.h"
#include "print/print_preview.h"
#include "shell/city/base_view.h"
#include "shell/city/city_window_context.h"
#include "shell/city/view_mode_switcher.h"

namespace NorvShell {

namespace {

constexpr DWORD kViewStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

}  // namespace

NorvBaseViewFirstPane::NorvBaseViewFirstPane(CityWindowContext* context) : context_(context) {}

NorvBaseViewFirstPane::~NorvBaseViewFirstPane() {
    preview_.reset();
    view_.reset();
}

bool NorvBaseViewFirstPane::Create(HWND frame, UINT id) {
    NorvUI::WindowClassSpec cls;
    cls.name = kClassName;
    cls.cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
    // The rectangle is empty here; the pane gets its real size from its frame later, through
    // WM_SIZE.
    return CreateWindowImpl(cls, 0, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                            frame, RECT{0, 0, 0, 0}, u"", id);
}

int NorvBaseViewFirstPane::on_create() {
    try {
        view_ = std::make_unique<NorvBaseView>(context_);
        if (!view_->Create(GetSafeHwnd(), kViewStyle))
            throw std::runtime_error("Can't create base view");
        preview_ = std::make_unique<NorvPrint::NorvPrintPreview>(context_);
        if (!preview_->Create(GetSafeHwnd(), kViewStyle))
            throw std::runtime_error("Can't create base view");
    } catch (const std::exception&) {
        // Drops a half-made pair, so the getters return null; the -1 makes the window creation
        // fail.
        preview_.reset();
        view_.reset();
        return -1;
    }
    int mode = context_ ? context_->GetViewModeSwitcher().GetMode() : kViewModeStandard;
    // Both views were created with WS_VISIBLE, so one has to be hidden here.
    return ShowViewOf(mode) ? 0 : -1;
}

bool NorvBaseViewFirstPane::ShowViewOf(int mode) {
    if (mode != kViewModeStandard && mode != kViewModePrintPreview) return false;
    HWND standard = view_ ? view_->GetSafeHwnd() : nullptr;
    HWND preview = preview_ ? preview_->GetSafeHwnd() : nullptr;
    if (mode == kViewModeStandard) {
        // Hiding comes first, so the two overlapping siblings are not visible together.
        if (preview) ShowWindow(preview, SW_HIDE);
        if (standard) ShowWindow(standard, SW_SHOW);
    } else {
        if (standard) ShowWindow(standard, SW_HIDE);
        if (preview) ShowWindow(preview, SW_SHOW);
    }
    return true;
}

void NorvBaseViewFirstPane::LayoutViews() {
    if (!GetSafeHwnd()) return;
    RECT client;
    // Client coordinates start at 0,0, so an 800 x 600 pane passes {0, 0, 800, 600}; the hidden
    // view gets no new layout.
    GetClientRect(GetSafeHwnd(), &client);
    int mode = context_ ? context_->GetViewModeSwitcher().GetMode() : kViewModeStandard;
    if (mode == kViewModeStandard) {
        if (view_) view_->LayoutTo(client);
    } else if (mode == kViewModePrintPreview) {
        if (preview_) preview_->LayoutTo(client);
    }
}

LRESULT NorvBaseViewFirstPane::HandleMessage(UINT msg, WPARAM, LPARAM, bool& handled) {
    switch (msg) {
        case WM_CREATE:
            return on_create();
        case WM_SIZE:
            LayoutViews();
            return 0;
        case WM_ERASEBKGND:
            return 1;  // the views cover the pane
        default:
            handled = false;
            return 0;
    }
}

}  // namespace NorvShell
