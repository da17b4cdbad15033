// Input of a top-level window that no modal dialog can take away. Under GTK a modal
// dialog grabs the input of every window in its window group, and all windows share one
// group unless told otherwise; a window put in a group of its own keeps its mouse and
// keyboard while a modal dialog of the station (a message box, the settings) is open.
// Main thread only.
#pragma once

#include <wx/toplevel.h>

namespace alarmgui {

// Moves window into a window group of its own (the group lives as long as the window).
void TakeInputOfItsOwn(wxTopLevelWindow& window);

}  // namespace alarmgui
