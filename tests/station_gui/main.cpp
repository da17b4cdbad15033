// The window tests' program: wx is started once for every test file of this folder; with
// no display the window tests skip.
#include <gtest/gtest.h>
#include <wx/wx.h>

#include "gui_support.h"

namespace gui_test {
bool g_display = false;
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return gui_test::RunWindowTests(argc, argv);
}
