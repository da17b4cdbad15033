#include "ui_dialogs.h"

#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

void UiDialogs::Message(wxWindow* parent, const std::string& text, const std::string& caption, BoxIcon icon) {
  long style = wxOK;
  switch (icon) {
    case BoxIcon::Info: style |= wxICON_INFORMATION; break;
    case BoxIcon::Warning: style |= wxICON_WARNING; break;
    case BoxIcon::Error: style |= wxICON_ERROR; break;
    case BoxIcon::Question: style |= wxICON_QUESTION; break;
  }
  wxMessageBox(W(text), W(caption), style, parent);
}

Answer UiDialogs::Ask(wxWindow* parent, const std::string& text, const std::string& caption, bool with_cancel) {
  wxMessageDialog d(parent, W(text), W(caption),
                    (with_cancel ? wxYES_NO | wxCANCEL : wxYES_NO) | (with_cancel ? wxICON_WARNING : wxICON_QUESTION));
  d.SetYesNoCancelLabels("Да", "Нет", "Отмена");
  switch (d.ShowModal()) {
    case wxID_YES: return Answer::Yes;
    case wxID_NO: return Answer::No;
    default: return Answer::Cancel;
  }
}

bool UiDialogs::Input(wxWindow* parent, const std::string& title, const std::string& prompt, std::string& value) {
  wxTextEntryDialog d(parent, W(prompt), W(title), W(value));
  if (d.ShowModal() != wxID_OK) return false;
  value = U(d.GetValue());
  return true;
}

std::string UiDialogs::OpenFile(wxWindow* parent, const std::string& title, const std::string& filter,
                                const std::string&) {
  wxFileDialog d(parent, W(title), "", "", W(filter), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (d.ShowModal() != wxID_OK) return {};
  return U(d.GetPath());
}

std::string UiDialogs::SaveFile(wxWindow* parent, const std::string& title, const std::string& filter,
                                const std::string& default_ext) {
  wxFileDialog d(parent, W(title), "", "", W(filter), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (d.ShowModal() != wxID_OK) return {};
  std::string p = U(d.GetPath());
  if (!default_ext.empty() && p.find('.', p.rfind('/') == std::string::npos ? 0 : p.rfind('/')) == std::string::npos)
    p += "." + default_ext;
  return p;
}

int UiDialogs::ShowModal(wxDialog& dialog) { return dialog.ShowModal(); }

namespace {
UiDialogs g_real;
UiDialogs* g_ui = &g_real;
}  // namespace

UiDialogs& Ui() { return *g_ui; }
void SetUi(UiDialogs* ui) { g_ui = ui ? ui : &g_real; }

wxSizer* OkCancelRow(wxWindow* dialog, wxButton*& ok, wxButton*& cancel, wxWindowID ok_id) {
  ok = new wxButton(dialog, ok_id, W("ОК"));
  cancel = new wxButton(dialog, wxID_CANCEL, W("Отмена"));
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(ok, 0, wxALL, 4);
  row->Add(cancel, 0, wxALL, 4);
  return row;
}
