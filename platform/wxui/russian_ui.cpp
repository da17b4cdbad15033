#include "russian_ui.h"

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/translation.h>

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace plat {

std::string FindRussianLocale() {
  for (const char* name : {"ru_RU.UTF-8", "ru_RU.utf8", "ru_UA.UTF-8", "ru_UA.utf8"}) {
    if (locale_t loc = ::newlocale(LC_ALL_MASK, name, locale_t(0))) {
      ::freelocale(loc);
      return name;
    }
  }
  return {};
}

RussianUi UseRussianUi() {
  RussianUi ui;
  ui.locale = FindRussianLocale();
  if (!ui.locale.empty()) {
    // Messages of GTK's own windows and the calendar's month and day names. A LANGUAGE
    // list of the user's would win over LC_MESSAGES, so it names Russian as well.
    std::setlocale(LC_CTYPE, ui.locale.c_str());
    std::setlocale(LC_MESSAGES, ui.locale.c_str());
    std::setlocale(LC_TIME, ui.locale.c_str());
    ::setenv("LANGUAGE", "ru", 1);
  }
  // Numbers are written and read the same way whatever the locale.
  std::setlocale(LC_NUMERIC, "C");

  auto* translations = new wxTranslations;
  translations->SetLanguage(wxLANGUAGE_RUSSIAN);
  {
    wxLogNull quiet;  // a machine without the catalog keeps wx's English texts
    ui.catalog = translations->AddStdCatalog();
  }
  wxTranslations::Set(translations);
  return ui;
}

}  // namespace plat
