// The window tests' program: wx is started once for every test file of this folder; with
// no display the window tests skip.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/wx.h>

#include "gui_support.h"

namespace gui_test {
bool g_display = false;

bool OnScreen(wxTopLevelWindow& w, int max_ms) {
  auto* widget = static_cast<GtkWidget*>(w.GetHandle());
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(max_ms);
  for (;;) {
    GdkWindow* window = gtk_widget_get_window(widget);
    if (gtk_widget_get_visible(widget) && window != nullptr && gdk_window_is_visible(window)) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    pump(5);  // the display's map notice, once it came, is handled before this returns
  }
}

bool ShowMapped(wxTopLevelWindow& w) {
  w.Show();
  return OnScreen(w);
}
}  // namespace gui_test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return gui_test::RunWindowTests(argc, argv);
}
