// The current-parameter table TFStat ("Текущие параметры устройств"): four cascading
// check lists over a virtual grid of the rows that stat_table_model.h chooses. The grid
// asks its table only for the cells in view, so a choice of millions of rows costs no
// more per second than a few; the rows are rebuilt when the choice changes and values
// are read afresh at each repaint.
//
// Non-modal; main thread only. The station's views component owns the window (it is
// hidden, not destroyed, when closed); the model lives while the window is shown.
#pragma once

#include <wx/checklst.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/stattext.h>

#include <array>
#include <memory>

#include "stat_table_model.h"

class TFStat : public wxFrame {
 public:
  explicit TFStat(wxWindow* parent);
  ~TFStat() override;

  // FormShow: the lists filled from the map, everything ticked, the rows built.
  void FormShow();
  // FormClose: the lists emptied and freed, the window hidden.
  void FormClose();
  // StatTab_Refresh (the 1 s tick): nothing while hidden.
  void StatTab_Refresh();
  // ChLBGrsClickCheck of any of the four boxes.
  void ClickCheck(int box, int item, bool ticked);

  stattable::StatTableModel& model() { return model_; }

  wxCheckListBox *ChLBGrs, *ChLBIPs, *ChLBBrd, *ChLBPar;
  wxStaticText* LabFil;
  wxGrid* TabPar;

 private:
  class Table;
  std::array<wxCheckListBox*, 4> boxes() const { return {ChLBGrs, ChLBIPs, ChLBBrd, ChLBPar}; }
  void BuildParamsPanel(wxWindow* parent, wxSizer* sizer);
  void SyncBoxes(int from);
  void RowsChanged();
  void FitColumns();

  stattable::StatTableModel model_;
  Table* table_ = nullptr;  // owned by the grid
  long shown_rows_ = 0;
};
