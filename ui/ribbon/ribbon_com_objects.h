// The ribbon of a city window in the object model: the public COM objects
// of the ribbon bar, its tabs, the groups that plug-ins create and the
// personal tool bars of directory pages.
//
// Each object wraps one internal object (api/com_wrapper.h): made on the
// first request and the same object on every later one; once its internal
// object is gone every method answers E_FAIL.  Null out-pointers answer
// E_POINTER, missing arguments E_INVALIDARG, "nothing" S_FALSE, and errors
// of the ribbon (caught, never shown) E_FAIL.  Main thread only.
#pragma once

#include "api/ribbon.h"

class NorvRibbonBar;
class NorvRibbonTab;
class NorvRibbonGroup;
class NorvRibbonToolBarExternal;

// Each returns the object with a new reference for the caller.
NorvCore::IRibbonBar* GetRibbonBarObject(NorvRibbonBar* bar);
NorvCore::IRibbonTab* GetRibbonTabObject(NorvRibbonTab* tab);
// The object of a plug-in group (simple, info-positioning or search); null
// for every other group (the standard groups, the search panels' own).
NorvCore::IRibbonGroup* GetRibbonGroupObject(NorvRibbonGroup* group);
NorvCore::IControlSet* GetRibbonToolBarObject(NorvRibbonToolBarExternal* bar);
