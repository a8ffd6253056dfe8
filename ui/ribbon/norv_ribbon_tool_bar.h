// NorvRibbonToolBar: a toolkit tool bar whose controls come from command
// objects (its control container), drawn on the theme's tool-bar face.
// NorvRibbonToolBarExternal is the personal tool bar that a directory page
// offers plug-ins; the theme leaves it the toolkit's face.
#pragma once

#include <memory>

#include "platform/toolkit/command_bar.h"
#include "ui/ribbon/control_container.h"
#include "ui/theme/norv_paint_manager.h"

class NorvRibbonToolBar : public CXTPToolBar,
                          public NorvXTPControlContainer,
                          public NorvThemedToolBar {
public:
    explicit NorvRibbonToolBar(NorvRibbonContext* context) : context_(context) {}
    ~NorvRibbonToolBar() override;

    NorvRibbonContext* GetContext() override { return context_; }
    void InsertControl(std::unique_ptr<CXTPControl> control, uint16_t id, int index,
                       const std::u16string& code) override;
    void RemoveControl(CXTPControl* control) override;
    using NorvXTPControlContainer::RemoveControl;

    // Lays out for its window's width when it has a visible window and is
    // not already laying out (a control's change of size may ask again).
    void Layout() override;
    // The toolkit's copy, then the items are shared.
    void Copy(const CXTPToolBar& src) override;
    bool IsExternalToolBar() const override { return false; }

private:
    NorvRibbonContext* context_;
    bool in_layout_ = false;
};

class NorvRibbonToolBarExternal : public NorvRibbonToolBar {
public:
    static std::unique_ptr<NorvRibbonToolBarExternal> Create(NorvRibbonContext* context) {
        return std::make_unique<NorvRibbonToolBarExternal>(context);
    }
    explicit NorvRibbonToolBarExternal(NorvRibbonContext* context) : NorvRibbonToolBar(context) {}
    bool IsExternalToolBar() const override { return true; }
};
