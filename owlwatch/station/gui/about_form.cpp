/*
 * Builds a small dialog with a program name, a version and, in debug mode, a panel that dumps
 * internal state as text. The constructor leaves the two value labels empty; FormShow fills them
 * and picks the size, so it must run before the user sees the dialog. The Debug button hands
 * NOW_TIME_TEXT to DebugListing, which reads the globals REG_LST and DEVS and returns lines that
 * the handler appends to the memo.
 */
#include "about_form.h"

#include <wx/sizer.h>
#include <wx/statbox.h>

#include "map_file.h"
#include "mlog.h"
#include "notify.h"
#include "reg_list.h"
#include "ui_dialogs.h"

TFAbout::TFAbout(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, W("О программе"), wxDefaultPosition, wxSize(300, 180),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  auto* grid = new wxFlexGridSizer(2, 6, 12);
  grid->Add(new wxStaticText(this, wxID_ANY, W("Программа")));
  LabelName = new wxStaticText(this, wxID_ANY, "");
  LabelName->SetFont(LabelName->GetFont().Bold());
  grid->Add(LabelName);
  grid->Add(new wxStaticText(this, wxID_ANY, W("Версия")));
  LabelVersion = new wxStaticText(this, wxID_ANY, "");
  grid->Add(LabelVersion);
  PanelDebug = new wxPanel(this);
  auto* box = new wxStaticBoxSizer(wxVERTICAL, PanelDebug, "Debug");
  DebugBtn = new wxButton(box->GetStaticBox(), wxID_ANY, "Debug");
  MemoDebug = new wxTextCtrl(box->GetStaticBox(), wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                             wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL | wxTE_DONTWRAP);
  box->Add(DebugBtn, 0, wxALL, 4);
  box->Add(MemoDebug, 1, wxEXPAND | wxALL, 4);
  PanelDebug->SetSizer(box);
  auto* ok = new wxButton(this, wxID_OK, "OK");
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(grid, 0, wxALL, 16);
  top->Add(PanelDebug, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
  top->Add(ok, 0, wxALIGN_CENTER | wxALL, 8);
  SetSizer(top);
  // Nothing empties the memo here, so a second press adds its listing below the first.
  DebugBtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    for (const auto& l : DebugListing(NOW_TIME_TEXT)) MemoDebug->AppendText(W(l) + "\n");
  });
}

void TFAbout::FormShow() {
  LabelName->SetLabel("3U-OVERWARDEN");
  LabelVersion->SetLabel(W(VERSION_TEXT + " " + "011223"));
  PanelDebug->Show(DEBUG_MODE);
  SetSize(DEBUG_MODE ? wxSize(600, 800) : wxSize(300, 180));
  // Showing or hiding the panel does not move its neighbours, and SetSize may change nothing when
  // the size is already 300x180, so the sizers are run explicitly.
  Layout();
  CentreOnParent();
}

std::vector<std::string> TFAbout::DebugListing(const std::string& time_text) {
  std::vector<std::string> out;
  auto line = [&](const std::string& s) { out.push_back(time_text + " " + s); };
  // The highest index, not the count: 3 entries print 2. The cast to int comes before the
  // subtraction, so an empty list prints -1 instead of wrapping round.
  line("NUM REGS: (from [0])" + std::to_string(int(REG_LST.size()) - 1));
  for (std::size_t i = 0; i < REG_LST.size(); ++i) {
    const REG_LIST& r = REG_LST[i];
    line("REG_LIST[" + std::to_string(i) + "] " + r.IP + "/" + std::to_string(r.Slot));
    line(r.Sent ? "  Time sended: " + plat::fmt_date_time(r.SentTime) : std::string("  Not sended "));
  }
  for (int n = 1; n <= DEV_MAX; ++n) {
    const T3UDev& d = DEVS[n];
    if (!d.Used) continue;
    for (int s = 1; s <= SLOT_MAX; ++s) {
      const TSLOTS& slot = d.Slots[s];
      // Numbering starts at 1, and PAR_MAX ends the loop even if ParCount is larger.
      for (int p = 1; p <= slot.ParCount && p <= PAR_MAX; ++p) {
        const TSLOT_PARAMS& par = slot.Params[p];
        // Skipped parameters still use up their number, so the printed param numbers can have
        // gaps.
        if (par.ValKind == 0) continue;
        line("   DEV[" + std::to_string(n) + "] slot:" + std::to_string(s) + " param" + std::to_string(p) +
             " color=" + std::to_string(int(par.Mark)) + " tabind=" + std::to_string(int(par.ValKind)));
      }
    }
  }
  return out;
}
