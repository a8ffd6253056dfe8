// The "Организации" tab of a building's callout: the organisations of the
// directory's current result that have a branch in the building (the found
// section), then the building's other organisations, each row expanding in
// place to the rubrics, phones, faxes, sites and mail addresses of its
// branches in that building, and a footer link that lists the whole
// building in the directory pane.  It is the callout controller of both
// organisation blocks of the buildings' information layer.
//
// At the first idle pass after a fill it either shows the card of the
// first found organisation in the directory (and counts the found ones as
// opened), or, when another tab of the callout is active by then, collapses
// what the fill expanded.
#pragma once

#include <memory>

#include "api/map_info.h"
#include "api/sdk/norv_core.h"

namespace NorvDirectory {

struct OrgDirectoryState;

// One reference for the caller.  The controller registers its idle pass in
// the message loop of the state's window (when there is one) and removes it
// when it goes.
NorvCore::IMapInfoController* MakeOrgCalloutController(std::weak_ptr<OrgDirectoryState> state);

// Runs the controller's idle pass now (for a window without a loop, and
// for tests).
void RunOrgCalloutIdle(NorvCore::IMapInfoController* controller);

}  // namespace NorvDirectory
