// What the result grid, its HTML cells and the page frame of a city
// window's HTML views need of their city window.  The per-city context is
// built above this folder; it implements this interface and hands it to
// the grids of the directory pages.  Operations that find the part they
// need missing answer null, and the callers then do without it.
#pragma once

#include <string>

#include "api/menus.h"
#include "platform/win32/message_pump.h"
#include "shell/options/runtime_options.h"

class NorvPaintManager;

namespace NorvDirectory {

class DirectoryViewContext {
public:
    virtual ~DirectoryViewContext() = default;
    // The frame's message loop (idle handlers, message filters); null when
    // there is none.
    virtual message_pump* GetMessageLoop() = 0;
    // The window's theme; null draws the theme's default colours.
    virtual NorvPaintManager* GetWindowTheme() = 0;
    // The frame's execution context (borrowed); with create it is made when
    // missing.  Null when the window has no action container.
    virtual NorvCore::IContextBase* GetExecContext(bool create) = 0;
    // A new empty popup menu of the city window, one reference for the
    // caller; null when there is none.
    virtual NorvCore::IPopupMenu* CreatePopupMenu() = 0;
    // The runtime option AnimationEnabled; null while the window has no
    // options.
    virtual NorvShell::IOptionValueT<bool>* GetAnimationOption() = 0;
    // The busy indicator of the window, shown while busy is set.
    virtual void SetBusy(bool busy) { (void)busy; }
    // The query description (XML) of the directory pane's current search.
    virtual std::u16string GetCurrentSearchDescription() = 0;
};

}  // namespace NorvDirectory
