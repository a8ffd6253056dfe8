/*
 * Turns the control container's inserts and removals into changes of the toolkit bar's control
 * list, and shares the container's items with a copy.
 */
#include "ui/ribbon/norv_ribbon_tool_bar.h"

#include "platform/win32/window.h"

NorvRibbonToolBar::~NorvRibbonToolBar() {
    ReleaseItems();
}

void NorvRibbonToolBar::InsertControl(std::unique_ptr<CXTPControl> control, uint16_t id, int index,
                                      const std::u16string&) {
    GetControls()->Add(std::move(control), id, ToolkitIndexFor(index, *GetControls()));
}

void NorvRibbonToolBar::RemoveControl(CXTPControl* control) {
    GetControls()->Remove(control);
}

void NorvRibbonToolBar::Layout() {
    // in_layout_ cuts off a nested request, which would otherwise recurse through the toolkit's
    // layout.
    if (!GetSafeHwnd() || !IsWindowVisible(GetSafeHwnd()) || in_layout_) return;
    in_layout_ = true;
    CXTPToolBar::Layout();
    in_layout_ = false;
}

void NorvRibbonToolBar::Copy(const CXTPToolBar& src) {
    CXTPToolBar::Copy(src);
    if (auto* s = dynamic_cast<const NorvRibbonToolBar*>(&src)) CopyItemsFrom(*s);
}
