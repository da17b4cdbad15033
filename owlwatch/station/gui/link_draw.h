// Drawing of the links of the maps (DrawConnections on the group map, DrawGroupConnections
// on the area map) from the link tables and the plates of the model, and the clamp that
// keeps plates inside the map before a redraw. The shapes come from map_geometry; this
// file only paints them. Main thread only.
#pragma once

#include <wx/dc.h>

#include <functional>
#include <vector>

#include "map_geometry.h"

// Paints link shapes: lines and outlines in the current pen; filled polygons black, open
// polygons and rings in the button face colour.
void DrawShapes(wxDC& dc, const std::vector<TShape>& shapes);
// The links between the nodes of a group with the symbols of their kinds (black pen of
// width 2). picture_width(node) gives the width of a node's plate picture.
void DrawConnections(wxDC& dc, int group, const std::function<int(int)>& picture_width);
// Plain lines between the linked groups of an area (black pen of width 1).
void DrawGroupConnections(wxDC& dc, int area);
// Plates (with their names and frames) placed above or left of the map are put back at
// content x or y 1.
void KeepNodePlatesInside(int group);
void KeepGroupPlatesInside(int area);
