// The board configuration window TFZU: reads one board's configuration OIDs through the
// node's request cycle (BoardConfigModel) and shows an FW-12 board's sixteen E1 streams
// (state, last alarm, the configuration flags, AS and UAS), the progress, the status and
// the window's own log. Opened modally for CUR_DEV and a slot by the node window's
// "Параметры..." button, which stays hidden while no board kind has configuration OIDs.
// Main thread only; the model is the engine's configuration hook while the window is
// open.
#pragma once

#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <array>

#include "board_config_model.h"

class TFZU : public wxDialog {
 public:
  explicit TFZU(wxWindow* parent);
  ~TFZU() override;
  // FormShow and the modal loop for the node and slot; "Закрыть" ends the read.
  void Open(int node, int slot);
  BoardConfigModel& model() { return model_; }
  wxStaticText* Status() { return status_; }
  wxTextCtrl* Memo() { return memo_; }
  wxStaticText* StateLabel(int stream) { return rows_[std::size_t(stream - 1)].state; }

 private:
  // One row of the stream page.
  struct Row {
    wxStaticText *n, *state, *last, *as, *uas;
    wxCheckBox *lock, *mask, *format, *cycle, *inter, *df, *reset;
    wxSpinCtrl *tdm, *bytes;
  };
  wxWindow* BuildStreamsPage(wxWindow* parent);
  wxSizer* BuildButtons();
  void ShowModel();
  void FitStreams();

  BoardConfigModel model_;
  wxStaticBoxSizer* panel_ = nullptr;
  std::array<Row, 16> rows_{};
  wxButton *read_ = nullptr, *apply_ = nullptr;
  wxGauge* progress_ = nullptr;
  wxStaticText* status_ = nullptr;
  wxTextCtrl* memo_ = nullptr;
  wxScrolledWindow* streams_ = nullptr;
  std::size_t memo_lines_ = 0;
};
