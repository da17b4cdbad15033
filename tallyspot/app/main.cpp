// Tallyspot: the station's journal viewer.
#include <wx/app.h>
#include <wx/intl.h>

#include <memory>

#include "proc/prog_dir.h"
#include "ui/tally_form.h"

class TallyspotApp : public wxApp {
 public:
  bool OnInit() override {
    SetAppName("Tallyspot");
    SetAppDisplayName(kTallyspotTitle);
    if (wxLocale::IsAvailable(wxLANGUAGE_RUSSIAN)) {
      locale_ = std::make_unique<wxLocale>();
      locale_->Init(wxLANGUAGE_RUSSIAN, wxLOCALE_DONT_LOAD_DEFAULT);
    }
    auto* form = new TTallyspotForm(plat::executable_dir());
    form->Show();
    return true;
  }

 private:
  std::unique_ptr<wxLocale> locale_;
};

wxIMPLEMENT_APP(TallyspotApp);
