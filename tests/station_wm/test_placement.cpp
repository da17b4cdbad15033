// Where the node window opens: centred on the main window, wherever the user has put it,
// and in the same size every time.
#include <cmath>

#include "wm_support.h"

namespace gui_test {
namespace {

using NodeWindowPlacementTest = MainWindowTest;

TEST_F(NodeWindowPlacementTest, OpensCentredOnTheMainWindow) {
  wxSize first;
  for (const wxPoint at : {wxPoint(30, 20), wxPoint(260, 240)}) {
    f->Move(at);
    pump(400);
    const wxRect main = f->GetScreenRect();
    wxRect shown;
    ui.modal = [&](wxDialog& dlg) {
      pump(400);  // placed by the window manager
      shown = dlg.GetScreenRect();
      Screenshot("node_window_place_" + std::to_string(at.x));
      return wxID_CANCEL;
    };
    f->NodeWindow().Open(1, 0);
    const wxPoint want(main.x + main.width / 2, main.y + main.height / 2);
    const wxPoint got(shown.x + shown.width / 2, shown.y + shown.height / 2);
    const std::string where = "main window at " + std::to_string(main.x) + "," + std::to_string(main.y) +
                              ", node window at " + std::to_string(shown.x) + "," + std::to_string(shown.y);
    EXPECT_LE(std::abs(got.x - want.x), 30) << where;
    EXPECT_LE(std::abs(got.y - want.y), 30) << where;
    if (first == wxSize()) first = shown.GetSize();
    EXPECT_EQ(shown.GetSize(), first);
    EXPECT_GE(shown.width, 800);
  }
}

}  // namespace
}  // namespace gui_test
