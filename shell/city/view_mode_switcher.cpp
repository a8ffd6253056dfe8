/*
 * Moves a city frame between its standard view and print preview by changing the ribbon, the first
 * pane and the map's extra windows together. SwitchTo is the entry: it sends the first event, runs
 * enter_preview or leave_preview, records the mode and sends the second event. enter_preview keeps
 * the selected tab and the state of the layers window in members, which leave_preview uses and
 * resets, so the two have to run in pairs. Frame, ribbon, pane and views are looked up again on
 * each switch, and a null one is skipped.
 */
#include "shell/city/view_mode_switcher.h"

#include <stdexcept>

#include "mapview/map_view.h"
#include "platform/toolkit/command_bars.h"
#include "platform/win32/window.h"
#include "print/print_preview.h"
#include "shell/city/base_view.h"
#include "shell/city/base_view_first_pane.h"
#include "shell/city/base_view_frame.h"
#include "shell/city/base_view_thread_context.h"
#include "shell/city/city_window_context.h"
#include "ui/ribbon/norv_main_ribbon_bar.h"
#include "ui/ribbon/norv_ribbon_tab.h"
#include "util/resource_string.h"

namespace NorvShell {

namespace {

constexpr const char16_t* kPreviewTab = u"Norv.PrintPreviewTab";
constexpr int kOptionsPopup = 32824;

// A null window leaves the rectangle zero-initialised, so callers get an empty area and need no
// check of their own.
RECT client_of(HWND hwnd) {
    RECT r{};
    if (hwnd) GetClientRect(hwnd, &r);
    return r;
}

}  // namespace

// mode_ changes only after the enter or leave step has returned: a handler of the first event
// still reads the old mode from GetMode, one of the second reads the new mode, and an exception in
// between keeps the old one.
void ViewModeSwitcher::SwitchTo(int32_t mode) {
    if (mode == mode_) return;
    NorvBaseViewFrame* frame = context_.GetFrame();
    CityWindowContext* window = frame ? frame->GetCityWindowContext() : nullptr;
    if (window) window->OnViewModeChange(true, mode);
    if (mode == kViewModeStandard)
        leave_preview();
    else if (mode == kViewModePrintPreview)
        enter_preview();
    else
        throw std::runtime_error("Bad mode to switch");
    mode_ = mode;
    if (window) window->OnViewModeChange(false, mode);
}

void ViewModeSwitcher::enter_preview() {
    NorvBaseViewFrame* frame = context_.GetFrame();
    if (!frame) return;
    if (NorvMainRibbonBar* ribbon = frame->GetMainRibbonBar()) {
        // Read before the loop below hides the tabs, since the selection could move with them.
        // With no tab selected it is -1, which leave_preview takes as nothing to restore.
        saved_tab_ = ribbon->GetSelectedTab() ? ribbon->IndexOf(ribbon->GetSelectedTab()) : -1;
        NorvRibbonTab* preview = nullptr;
        for (NorvRibbonTab* tab : ribbon->GetNorvTabs()) {
            bool is_preview = tab->GetTag() == kPreviewTab;
            tab->SetVisible(is_preview);
            if (is_preview) preview = tab;
        }
        // The selection moves only when the loop has hidden the selected tab or there was none.
        if (preview && (!ribbon->GetSelectedTab() || !ribbon->GetSelectedTab()->IsVisible()))
            ribbon->SetCurSel(preview);
        if (CXTPControlPopup* app = ribbon->GetSystemButton()) {
            app->SetVisible(false);
            app->SetCaption(u"");
        }
        ribbon->SetQuickAccessVisible(false);
        if (CXTPControl* options = ribbon->GetControls()->FindControl(kOptionsPopup))
            options->SetVisible(false);
        if (CXTPCommandBars* bars = frame->GetCommandBars()) bars->RecalcFrameLayout();
    }
    NorvBaseViewFirstPane* pane = frame->GetFirstPane();
    NorvBaseView* view = pane ? pane->GetBaseView() : nullptr;
    // The map's floating windows go with the standard view.
    if (NorvMap::MapView* map = view ? view->GetMapView() : nullptr) map->ShowMeasureDialog(false);
    // The result is kept so that leave_preview calls ShowInfoLayersWindow only when this call
    // reported a hidden window.
    if (CityWindowContext* window = frame->GetCityWindowContext())
        layers_window_hidden_ = window->HideInfoLayersWindow();
    if (pane) pane->ShowViewOf(kViewModePrintPreview);
    if (NorvPrint::NorvPrintPreview* preview = pane ? pane->GetPrintPreview() : nullptr) {
        if (CityWindowContext* window = frame->GetCityWindowContext()) window->PreparePrint();
        preview->Activate();
        preview->LayoutTo(client_of(pane->GetSafeHwnd()));
    }
    frame->RecalcLayout();
}

void ViewModeSwitcher::leave_preview() {
    NorvBaseViewFrame* frame = context_.GetFrame();
    if (!frame) return;
    if (NorvMainRibbonBar* ribbon = frame->GetMainRibbonBar()) {
        for (NorvRibbonTab* tab : ribbon->GetNorvTabs())
            tab->SetVisible(tab->GetTag() != kPreviewTab);
        // The tabs are visible again by now, so the saved one can be selected. With 5 tabs a saved
        // 2 is selected, while -1, or 5 and above after tabs were removed, leaves the selection
        // alone.
        if (saved_tab_ >= 0 && saved_tab_ < ribbon->GetTabCount())
            ribbon->SetCurSel(ribbon->GetTab(saved_tab_));
        saved_tab_ = -1;
        if (CXTPControlPopup* app = ribbon->GetSystemButton()) {
            app->SetVisible(true);
            app->SetCaption(unicore::load_resource_string(265));
        }
        ribbon->SetQuickAccessVisible(true);
        if (CXTPControl* options = ribbon->GetControls()->FindControl(kOptionsPopup)) {
            options->SetVisible(true);
            options->SetEnabled(true);
        }
        if (CXTPCommandBars* bars = frame->GetCommandBars()) bars->RecalcFrameLayout();
    }
    NorvBaseViewFirstPane* pane = frame->GetFirstPane();
    if (pane) pane->ShowViewOf(kViewModeStandard);
    NorvBaseView* view = pane ? pane->GetBaseView() : nullptr;
    if (NorvMap::MapView* map = view ? view->GetMapView() : nullptr) map->ShowMeasureDialog(true);
    if (layers_window_hidden_)
        if (CityWindowContext* window = frame->GetCityWindowContext())
            window->ShowInfoLayersWindow();
    layers_window_hidden_ = false;
    if (NorvPrint::NorvPrintPreview* preview = pane ? pane->GetPrintPreview() : nullptr)
        preview->Deactivate();
    // Laid out afresh, as the pane may have changed size while the preview covered it.
    if (view && pane) view->LayoutTo(client_of(pane->GetSafeHwnd()));
    frame->RecalcLayout();
}

}  // namespace NorvShell
