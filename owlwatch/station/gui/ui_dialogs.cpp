#include "ui_dialogs.h"

#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

#include "mlog.h"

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

std::unique_ptr<wxMessageDialog> QuestionDialog(wxWindow* parent, const std::string& text, const std::string& caption,
                                                bool with_cancel) {
  auto d = std::make_unique<wxMessageDialog>(
      parent, W(text), W(caption),
      (with_cancel ? wxYES_NO | wxCANCEL : wxYES_NO) | (with_cancel ? wxICON_WARNING : wxICON_QUESTION));
  // The labels must reach wx as UTF-8: a plain char literal is read in the C locale's
  // charset and dropped, leaving wx's own English buttons.
  if (!d->SetYesNoCancelLabels(W("Да"), W("Нет"), W("Отмена")))
    mLog("question: this toolkit keeps its own button labels", true);
  return d;
}

Answer UiDialogs::Ask(wxWindow* parent, const std::string& text, const std::string& caption, bool with_cancel) {
  const auto d = QuestionDialog(parent, text, caption, with_cancel);
  switch (d->ShowModal()) {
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

namespace {

// A panel lays out its own sizer only when its size changes: after a child's text or
// font changed, each is laid out again, from the window down.
void LayoutInside(wxWindow& window) {
  if (window.GetSizer()) window.Layout();
  for (wxWindow* child : window.GetChildren())
    if (!child->IsTopLevel()) LayoutInside(*child);
}

void FitNow(wxTopLevelWindow& window, wxSize least_client) {
  wxSizer* sizer = window.GetSizer();
  if (!sizer) return;
  window.Layout();
  const wxSize need = sizer->GetMinSize();
  window.SetMinClientSize(need);
  least_client.IncTo(need);
  if (window.IsShown()) least_client.IncTo(window.GetClientSize());  // never shrinks under the user
  if (least_client != window.GetClientSize()) window.SetClientSize(least_client);
  LayoutInside(window);
}

}  // namespace

void FitToContent(wxTopLevelWindow& window, wxSize least_client) {
  FitNow(window, least_client);
  // A control just shown or given another font may measure its text anew once the
  // toolkit has styled it: once more from the event loop (dropped with the window).
  window.CallAfter([&window] { FitNow(window, wxSize(0, 0)); });
}

wxSizer* OkCancelRow(wxWindow* dialog, wxButton*& ok, wxButton*& cancel, wxWindowID ok_id) {
  ok = new wxButton(dialog, ok_id, W("ОК"));
  cancel = new wxButton(dialog, wxID_CANCEL, W("Отмена"));
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(ok, 0, wxALL, 4);
  row->Add(cancel, 0, wxALL, 4);
  return row;
}
