/*
 * Maps a tool id to a newly allocated tool object, handing the view to each one.
 */
#include "mapview/tools/standard_tools.h"

#include "mapview/tools/measure_tool.h"
#include "mapview/tools/navigation_tools.h"
#include "mapview/tools/print_tool.h"
#include "mapview/tools/radius_tool.h"

// Each tool comes from new and is kept nowhere here, so the caller takes ownership and must expect
// null for an unknown id.
IVLTool* CreateStandardTool(IVLMapView* view, int id, int step_x, int step_y) {
    switch (id) {
        case 20:
            return new VLToolIdentifyAndDrag(view, id);
        case 2:
        case 3:
            return new VLToolZoom(view, id);
        case 22:
            return new VLToolPrint(view, id);
        case 11:
            return new VLToolDrawCircle(view);
        case 5:
            return new VLToolMeaser(view, id);
        case 4:
        case 24:
        case 25:
        case 26:
        case 27:
        case 28:
        case 29:
        case 30:
        case 31:
            // Only this case passes the steps on.
            return new VLToolShift(view, id, step_x, step_y);
        default:
            return nullptr;
    }
}
