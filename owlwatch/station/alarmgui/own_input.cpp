#include "own_input.h"

#include <gtk/gtk.h>

namespace alarmgui {

namespace {
GtkWindow* Gtk(wxTopLevelWindow& window) {
  GtkWidget* w = static_cast<GtkWidget*>(window.GetHandle());
  return w && GTK_IS_WINDOW(w) ? GTK_WINDOW(w) : nullptr;
}
}  // namespace

void TakeInputOfItsOwn(wxTopLevelWindow& window) {
  GtkWindow* w = Gtk(window);
  if (!w || gtk_window_has_group(w)) return;
  GtkWindowGroup* group = gtk_window_group_new();
  gtk_window_group_add_window(group, w);
  g_object_unref(group);  // the window holds the group from now on
}

}  // namespace alarmgui
