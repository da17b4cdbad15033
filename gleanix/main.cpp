// Gleanix: started without arguments it shows its window; with any argument (the daily
// task passes "start_task") it collects once and ends. Without a display the collection
// runs all the same and prints its log.
#include <wx/app.h>
#include <wx/init.h>

#include <cstdlib>
#include <iostream>

#include "core/settings.h"
#include "core/task_run.h"
#include "ui/gui_app.h"

namespace {

bool has_display() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x != nullptr && *x != '\0') || (w != nullptr && *w != '\0');
}

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(gleanix::GUIApp);

int main(int argc, char** argv) {
  const bool task = argc > 1;
  if (task && !gleanix::TaskDueToday()) {
    std::cout << "Сегодня не день опроса по расписанию задачи\n";
    return 0;
  }
  if (task && !has_display()) return gleanix::RunTaskHeadless(gleanix::ProgramFolder(), std::cout);

  if (!wxEntryStart(argc, argv)) {
    // The display could not be opened: a task still collects, a person gets the reason.
    if (task) return gleanix::RunTaskHeadless(gleanix::ProgramFolder(), std::cout);
    std::cerr << "Gleanix: the display cannot be opened\n";
    return 1;
  }
  int rc = 0;
  auto* app = static_cast<gleanix::GUIApp*>(wxTheApp);
  if (app->CallOnInit()) {
    rc = app->OnRun();
    if (app->RanTask()) rc = app->TaskExitCode();
    app->OnExit();
  } else {
    rc = app->ResultOnly() ? 0 : 1;
  }
  wxEntryCleanup();
  return rc;
}
