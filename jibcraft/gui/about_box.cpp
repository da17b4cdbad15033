/*
 * Builds the about dialog from the core's title and version texts. The platform line is a separate
 * label that is filled once at construction and again whenever the dialog is shown.
 */
#include "about_box.h"

#include "main_form.h"
#include "main_window.h"

namespace jibgui {

AboutBox::AboutBox(wxWindow* parent) : wxDialog(parent, wxID_ANY, W("О программе")) {
  auto* s = new wxBoxSizer(wxVERTICAL);
  auto* title = new wxStaticText(this, wxID_ANY, W(jib::kAppTitle));
  wxFont big = title->GetFont();
  big.SetPointSize(big.GetPointSize() + 6);
  big.MakeBold();
  title->SetFont(big);
  s->Add(title, 0, wxALL, 10);
  s->Add(new wxStaticText(this, wxID_ANY, W(jib::kVersionText)), 0, wxLEFT | wxRIGHT, 10);
  s->Add(new wxStaticText(this, wxID_ANY, W(jib::kVersionDate)), 0, wxLEFT | wxRIGHT, 10);
  s->Add(new wxStaticText(this, wxID_ANY,
                          W("Программа для настройки модуля сетевого мониторинга оборудования KT71-DSL")),
         0, wxALL, 10);
  s->Add(new wxStaticText(this, wxID_ANY, W("Платформа:")), 0, wxLEFT | wxRIGHT, 10);
  Platform = new wxStaticText(this, wxID_ANY, wxEmptyString);
  s->Add(Platform, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
  // With the id wxID_OK the dialog's standard handling closes it, so no handler is bound here.
  auto* close = new wxButton(this, wxID_OK, W("Закрыть"));
  s->Add(close, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 10);
  SetSizer(s);
  Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
    if (e.IsShown()) {
      Platform->SetLabel(W(jib::WindowsVersionText()));
      // The new text may be wider than the old one, so the dialog is sized to its contents again.
      Fit();
    }
    e.Skip();
  });
  Platform->SetLabel(W(jib::WindowsVersionText()));
  Fit();
}

}  // namespace jibgui
