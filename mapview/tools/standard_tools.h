// The standard tools of a map view, as its tool table names them.
#pragma once

class IVLMapView;
class IVLTool;

// The tool with that id and step of the view's tool table: identify (20),
// zoom in and out (2, 3), pan (4) and the step pans (24-31), print area
// (22), radius (11) and measure (5); null for another id.
IVLTool* CreateStandardTool(IVLMapView* view, int id, int step_x, int step_y);
