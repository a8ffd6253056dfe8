// The start-up commands of a city window: the items that follow the city on
// the program's command line, and every IBaseViewThread.ExecuteCommandLine.
//
// An item is "!" and a command name, optionally ":" and an argument (names
// compared exactly):
//   !find:map_building  CITY? STREET NUMBER   the house, added to the results
//   !show:selection     the map fits the selection
//   !zoom:selection     the same at a scale of 1:5000 .. 1:5500
//   !select[:only|show|zoom]  the results selected on the map (and shown)
//   !clear              the results emptied
// The result: nothing (VT_EMPTY), the one row found, or an array of
// VARIANTs of the rows.  An error (250 a value that is not a text, 251 an
// unknown command or argument, 252 a wrong count of find texts) is shown in
// a message box and ends the run with std::runtime_error; what ran before
// it has acted already.  Errors of the map view or the query end the run
// without a box.  Main thread only.
#pragma once

#include "api/command_line.h"
#include "api/database.h"
#include "platform/com/variant_t.h"

namespace NorvShell {

class BaseViewThreadContext;
class CityMapView;

// What the commands act on.
class ViewCommandTarget {
public:
    virtual ~ViewCommandTarget() = default;
    // The map view; null when there is none (a selection then stops).
    virtual CityMapView* CommandMapView() = 0;
    // A new building query of the city.
    virtual NorvCore::IQueryPtr CreateBuildingQuery() = 0;
};

_variant_t ExecuteViewCommands(ViewCommandTarget& target, NorvCore::ICommandLine* command_line);
// The same on the context: its map view (GetMapView) and its building query.
_variant_t ExecuteViewCommands(BaseViewThreadContext& context,
                               NorvCore::ICommandLine* command_line);

}  // namespace NorvShell
