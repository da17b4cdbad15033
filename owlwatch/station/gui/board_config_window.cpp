/*
 * Shows one board's configuration in a modal window that mirrors a model. Open installs the model
 * as the global configuration hook, starts it for a node and slot, runs the modal loop and removes
 * the hook afterwards. While the window is open, the model reports through on_change and ShowModel
 * copies its whole state into the controls. Data flows from model to controls; the buttons merely
 * call the model.
 */
#include "board_config_window.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include <algorithm>

#include "notify.h"
#include "ui_dialogs.h"
#include "wx_text.h"

using alarmgui::ToWx;

namespace {
const wxSize kOpenSize(816, 684);  // the client size the window opens with, when its content fits
}  // namespace

TFZU::TFZU(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, ToWx("Плата ZU"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  panel_ = new wxStaticBoxSizer(wxVERTICAL, this, "FW12");
  auto* pages = new wxNotebook(panel_->GetStaticBox(), wxID_ANY);
  pages->AddPage(new wxPanel(pages), "Ethernet");
  // The true argument selects this page, so the window opens on the streams although it is the
  // second tab.
  pages->AddPage(BuildStreamsPage(pages), ToWx("Потоки Е1"), true);
  pages->AddPage(new wxPanel(pages), ToWx("Оптика"));
  panel_->Add(pages, 1, wxEXPAND);
  top->Add(panel_, 1, wxEXPAND | wxALL, 2);
  top->Add(BuildButtons(), 0, wxEXPAND | wxALL, 2);
  memo_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(-1, 120),
                         wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL);
  top->Add(memo_, 0, wxEXPAND | wxALL, 2);
  SetSizer(top);
  FitToContent(*this, kOpenSize);
  // Connected last, because ShowModel uses the controls built above and would fail on a change
  // reported earlier.
  model_.on_change = [this] { ShowModel(); };
  CentreOnParent();
}

TFZU::~TFZU() {
  // The callback captures this window and the hook may point at model_, a member about to be
  // destroyed. Both links are cut first so that neither is used afterwards.
  model_.on_change = nullptr;
  BoardConfigModel::Install(nullptr);
}

wxWindow* TFZU::BuildStreamsPage(wxWindow* parent) {
  auto* page = streams_ = new wxScrolledWindow(parent);
  // A horizontal rate of 0 turns sideways scrolling off; FitStreams makes up for it by making the
  // page wide enough for all columns.
  page->SetScrollRate(0, 12);
  // Cells fill from left to right, 14 to a row, so the headings and the list of controls added for
  // each stream must have the same length and order.
  auto* grid = new wxFlexGridSizer(14, 2, 6);
  const char* heads[] = {"Поток", "Состояние", "LastAlr", "Блокир.", "Маска", "Форматир.", "Цикл",
                         "Позиция TDM", "Чередование", "Число байт", "Шлейф", "AS", "UAS", "Сброс счетчиков"};
  for (const char* h : heads) grid->Add(new wxStaticText(page, wxID_ANY, ToWx(h)));
  for (int n = 1; n <= 16; ++n) {
    Row& r = rows_[std::size_t(n - 1)];
    auto label = [&](const char* t) { return new wxStaticText(page, wxID_ANY, ToWx(t)); };
    auto box = [&] { return new wxCheckBox(page, wxID_ANY, ""); };
    auto spin = [&] {
      // the toolkit's own width: narrower ones lose their buttons
      return new wxSpinCtrl(page, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 0, 32, 0);
    };
    r.n = label(std::to_string(n).c_str());
    r.state = label("?");
    r.last = label("?");
    r.lock = box();
    r.mask = box();
    r.format = box();
    r.cycle = box();
    r.tdm = spin();
    r.inter = box();
    r.bytes = spin();
    r.df = box();
    r.as = label("?");
    r.uas = label("?");
    r.reset = box();
    // The braced list sets the column order. Moving an entry here without moving its heading would
    // put values under the wrong title.
    for (wxWindow* w : std::initializer_list<wxWindow*>{r.n, r.state, r.last, r.lock, r.mask, r.format, r.cycle,
                                                       r.tdm, r.inter, r.bytes, r.df, r.as, r.uas, r.reset})
      grid->Add(w, 0, wxALIGN_CENTER_VERTICAL);
  }
  page->SetSizer(grid);
  // Must follow SetSizer, since FitStreams measures the page through its sizer.
  FitStreams();
  return page;
}

void TFZU::FitStreams() {
  // All columns in view, however wide the texts grow; the rows scroll.
  const int bar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, streams_);
  // GetMetric returns -1 where the metric is unknown, so at least 16 pixels are kept for the
  // scroll bar: content 700 wide then gives a minimum of 716.
  streams_->SetMinSize(wxSize(streams_->GetSizer()->GetMinSize().x + std::max(bar, 16), 200));
  streams_->FitInside();
}

wxSizer* TFZU::BuildButtons() {
  auto* box = new wxBoxSizer(wxVERTICAL);
  progress_ = new wxGauge(this, wxID_ANY, 100);
  box->Add(progress_, 0, wxEXPAND);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  read_ = new wxButton(this, wxID_ANY, ToWx("Считать"));
  read_->SetForegroundColour(wxColour(0, 128, 0));
  apply_ = new wxButton(this, wxID_ANY, ToWx("Применить"));
  apply_->Hide();  // writing is not offered
  auto* close = new wxButton(this, wxID_ANY, ToWx("Закрыть"));
  status_ = new wxStaticText(this, wxID_ANY, "");
  row->Add(read_, 0, wxALL, 2);
  row->Add(apply_, 0, wxALL, 2);
  row->Add(close, 0, wxALL, 2);
  row->Add(status_, 1, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
  box->Add(row, 0, wxEXPAND);
  read_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { model_.ButRDClick(); });
  close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    // The model is told first, then the modal loop started by Open ends, and Open removes the
    // hook.
    model_.ButCloseClick();
    EndModal(wxID_CLOSE);
  });
  return box;
}

void TFZU::Open(int node, int slot) {
  model_.memo.clear();
  // Reset together with the model's memo and the text control; a count left over from the last
  // opening would make ShowModel skip the first new lines.
  memo_lines_ = 0;
  memo_->Clear();
  BoardConfigModel::Install(&model_);
  // Show's result says whether the buttons are usable for this board. ShowModel is then called
  // directly, so the window is filled before it appears.
  const bool enabled = model_.Show(node, slot);
  read_->Enable(enabled);
  apply_->Enable(enabled);
  ShowModel();
  CentreOnParent();
  Ui().ShowModal(*this);
  BoardConfigModel::Install(nullptr);
}

void TFZU::ShowModel() {
  SetTitle(ToWx(model_.caption));
  panel_->GetStaticBox()->Show(model_.fw12_visible);
  panel_->ShowItems(model_.fw12_visible);
  // Keeps the value inside the gauge's range of 0 to 100: 130 becomes 100 and -5 becomes 0.
  progress_->SetValue(std::min(100, std::max(0, model_.progress)));
  status_->SetLabel(ToWx(model_.status));
  for (int n = 1; n <= 16; ++n) {
    Row& r = rows_[std::size_t(n - 1)];
    // Every refresh writes all sixteen rows, so a box or number the user altered goes back to the
    // model's value at the next change.
    const TZuStream& s = model_.rows[std::size_t(n - 1)];
    r.state->SetLabel(ToWx(s.state));
    r.last->SetLabel(ToWx(s.last_alarm));
    r.as->SetLabel(ToWx(s.as));
    r.uas->SetLabel(ToWx(s.uas));
    r.lock->SetValue(s.lock);
    r.mask->SetValue(s.mask);
    r.format->SetValue(s.format);
    r.cycle->SetValue(s.cycle);
    r.inter->SetValue(s.inter);
    r.df->SetValue(s.df);
    r.reset->SetValue(s.reset);
    r.tdm->SetValue(s.tdm_pos);
    r.bytes->SetValue(s.num_bytes);
  }
  // Appends just the lines not shown yet: with memo_lines_ at 3 and five lines in the model, it
  // adds indexes 3 and 4 and stops at 5. Earlier text is not rewritten.
  for (; memo_lines_ < model_.memo.size(); ++memo_lines_) memo_->AppendText(ToWx(model_.memo[memo_lines_]) + "\n");
  // New label texts can widen the columns, so the page is measured again before the dialog is
  // fitted around it.
  FitStreams();
  FitToContent(*this, kOpenSize);
}
