// Owlwatch, the station. For now it opens the main window as the administrator on the
// program folder's "default.ini" (or on a new map with the area "Область 1").
#include <wx/app.h>
#include <wx/image.h>

#include <filesystem>

#include "main_frame.h"
#include "map_file.h"
#include "mib_dict.h"
#include "station_settings.h"
#include "str_utils.h"

class OwlwatchApp : public wxApp {
 public:
  bool OnInit() override {
    SetAppName("3U-OVERWARDEN");
    wxInitAllImageHandlers();
    PROG_DIR_INIT();
    MIBs_INIT();
    ConfLoad();
    MapModelReset();
    IS_ADMIN = true;
    auto* f = new TFmain();
    f->ShowAdmin();
    f->Show();
    const std::string def = PROG_DIR + "default.ini";
    std::error_code ec;
    if (std::filesystem::exists(def, ec)) f->OpenMapFile(def);
    else f->BeginEmptyMap();
    GR_CHANGED = true;
    Devs_Click();
    return true;
  }
};

wxIMPLEMENT_APP(OwlwatchApp);
