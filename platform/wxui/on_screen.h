// A top-level window's shown mark kept true to the display.
//
// The toolkit maps a window some time after Show(): the display answers with a map notice
// later. When the window was hidden again before that notice arrived (a wait window around
// a task of a few milliseconds), the toolkit marks it shown once more while the display
// keeps it hidden; its next Show() then does nothing and a modal loop runs with no window
// to see.
#pragma once

class wxTopLevelWindow;

namespace plat {

// From now on, a map notice that finds w hidden again leaves w marked hidden. Main thread,
// once per window, for the window's whole life.
void KeepShownMarkTrue(wxTopLevelWindow& w);

}  // namespace plat
