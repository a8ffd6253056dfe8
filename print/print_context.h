// What the print preview and the print command need of their city window.
// The frame and the per-city context are built above this folder; the city
// window implements this interface.
#pragma once

#include "ui/menus/command_button_context.h"

namespace NorvPrint {

class PrintCityContext {
public:
    virtual ~PrintCityContext() = default;
    // Icons of the program's PNG resources.
    virtual NorvUtil::ResourceRasterFactory& GetResourceRasterFactory() = 0;
    // Switches the frame's view mode (1 standard, 2 print preview).
    virtual void SwitchViewMode(int mode) = 0;
};

}  // namespace NorvPrint
