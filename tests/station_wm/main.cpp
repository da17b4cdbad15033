// The program of the window tests that need a display of their own: it starts a private
// Xvfb (with openbox when given --window-manager), then wx on it. Exit code 77 (a skip
// for CTest) when openbox is asked for and not installed.
#include <gtest/gtest.h>
#include <wx/wx.h>

#include <cstring>
#include <iostream>

#include "gui_support.h"
#include "private_display.h"
#include "wm_support.h"

namespace gui_test {
bool g_display = false;
bool g_window_manager = false;
}  // namespace gui_test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--window-manager") == 0) gui_test::g_window_manager = true;
  test_support::PrivateDisplay display;
  std::string error;
  if (!display.Start(gui_test::g_window_manager, &error)) {
    std::cerr << "station_wm_tests: " << error << "\n";
    return gui_test::g_window_manager && error.find("openbox") != std::string::npos ? 77 : 1;
  }
  int wx_argc = 1;
  char* wx_argv[] = {argv[0], nullptr};
  wxApp::SetInstance(new wxApp());
  gui_test::g_display = wxEntryStart(wx_argc, wx_argv);
  if (!gui_test::g_display) {
    std::cerr << "station_wm_tests: wx could not open " << display.name() << "\n";
    return 1;
  }
  wxTheApp->CallOnInit();
  wxInitAllImageHandlers();
  const int r = RUN_ALL_TESTS();
  wxEntryCleanup();
  return r;
}
