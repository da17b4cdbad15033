// Tallyspot: the station's journal viewer.
#include <wx/app.h>

#include "proc/prog_dir.h"
#include "ui/tally_form.h"
#include "wxui/russian_ui.h"

class TallyspotApp : public wxApp {
 public:
  bool OnInit() override {
    SetAppName("Tallyspot");
    SetAppDisplayName(kTallyspotTitle);
    // The form is constructed only after this, so the stock texts it creates already find the
    // Russian catalog in place.
    plat::UseRussianUi();
    auto* form = new TTallyspotForm(plat::executable_dir());
    form->Show();
    return true;
  }
};

wxIMPLEMENT_APP(TallyspotApp);
