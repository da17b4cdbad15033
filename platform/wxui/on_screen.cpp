#include "on_screen.h"

#include <gtk/gtk.h>
#include <wx/toplevel.h>

namespace plat {

namespace {

// Runs after the toolkit's own handler, which has just marked the window shown.
extern "C" gboolean MapNoticeHandled(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* w = static_cast<wxTopLevelWindow*>(data);
  if (!gtk_widget_get_visible(widget) && w->IsShown()) w->Hide();
  return FALSE;
}

}  // namespace

void KeepShownMarkTrue(wxTopLevelWindow& w) {
  auto* widget = static_cast<GtkWidget*>(w.GetHandle());
  if (widget != nullptr) g_signal_connect_after(widget, "map-event", G_CALLBACK(MapNoticeHandled), &w);
}

}  // namespace plat
