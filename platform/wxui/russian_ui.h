// The toolkit's own texts in Russian, as the programs themselves speak. Called once by
// each program's wxApp::OnInit, on the main thread, before its first window:
// - wx's Russian catalog is loaded whatever the system locale, for wx's own texts (stock
//   buttons, progress and text-entry boxes, "Failed to open URL" and the like);
// - where the system has a Russian UTF-8 locale, the GTK windows (file and folder
//   choosers, font chooser) and the calendar take it for their texts and month names;
// - number formatting is never touched: LC_NUMERIC is left at "C" (whatever the toolkit
//   set from the environment), so no file writer or parser can meet a decimal comma.
#pragma once

#include <string>

namespace plat {

struct RussianUi {
  bool catalog = false;  // wx's Russian catalog was found and loaded
  std::string locale;    // the Russian locale the GTK part uses, empty when there is none
};

RussianUi UseRussianUi();

// The first Russian UTF-8 locale the system has ("ru_RU.UTF-8", ...), or empty.
std::string FindRussianLocale();

}  // namespace plat
