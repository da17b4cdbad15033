// Where the node window opens: centred on the main window, wherever the user has put it.
#include <cmath>

#include "wm_support.h"

namespace gui_test {
namespace {

using NodeWindowPlacementTest = MainWindowTest;

TEST_F(NodeWindowPlacementTest, OpensCentredOnTheMainWindow) {
  for (const wxPoint at : {wxPoint(30, 20), wxPoint(260, 240)}) {
    f->Move(at);
    pump(400);
    const wxRect main = f->GetScreenRect();
    wxRect shown;
    ui.modal = [&](wxDialog& dlg) {
      pump(400);  // placed by the window manager
      shown = dlg.GetScreenRect();
      Screenshot("node_window_place");
      return wxID_CANCEL;
    };
    f->FDEVpars->Open(1, 0);
    const wxPoint want(main.x + main.width / 2, main.y + main.height / 2);
    const wxPoint got(shown.x + shown.width / 2, shown.y + shown.height / 2);
    EXPECT_LE(std::abs(got.x - want.x), 30) << "main window at " << main.x << "," << main.y << ": node window at "
                                           << shown.x << "," << shown.y;
    EXPECT_LE(std::abs(got.y - want.y), 30) << "main window at " << main.x << "," << main.y << ": node window at "
                                           << shown.x << "," << shown.y;
  }
}

}  // namespace
}  // namespace gui_test
