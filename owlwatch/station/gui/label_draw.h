// Drawing of the labels of the group map in the label font of the settings: parameter
// labels (red while past their threshold), the statistic labels of the current group and
// the dotted circle shown while a label is dragged. Main thread only.
#pragma once

#include <wx/dc.h>

#include "map_model.h"

void DrawParamLabels(wxDC& dc);
void DrawStatLabel(wxDC& dc, const TMapCtl& label);
void DrawLabelCircle(wxDC& dc, const TMapCtl& circle);
