// The node parameter window TFDEVpars: a tab per present slot with the board's display
// in a grid, the alert label under it and the regenerator's "Обновить сейчас" button,
// and the list of the node's current alarms with its circle. It shows NodeWindowModel
// (node_window_model.h), which works from the window's own copy of the node; the grids
// read the model's text tables through a virtual table, column 0 painted by the
// model's colour rule.
//
// Opened modally (through Ui().ShowModal) by Open; while it is shown the main tick
// calls RefreshNode every second and NODE_WINDOW_VISIBLE is set, so the engine polls
// the shown node fully. NodeWindowLinks wires the ways of opening it (tree double click,
// plate double click, the plate menu's "Параметры узла", the alarm grid's double
// click). Main thread only; the window is a child of the main window, which owns it.
#pragma once

#include <wx/dialog.h>
#include <wx/grid.h>
#include <wx/imaglist.h>
#include <wx/notebook.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/treectrl.h>
#include <wx/button.h>
#include <wx/sizer.h>

#include <array>
#include <functional>
#include <memory>

#include "board_display.h"
#include "node_window_model.h"

class BoardGridTable;
class TMapCanvas;
namespace alarmgui {
class AlarmGridView;
}

class TFDEVpars : public wxDialog {
 public:
  explicit TFDEVpars(wxWindow* parent);
  ~TFDEVpars() override;

  // FDEVparams_SHOW: the window for node number node_no and slot (0: none). When the
  // window is already shown only its tabs follow the node; otherwise it opens modally
  // and returns when it is closed.
  void Open(int node_no, int slot);
  // Dev_RefreshParams from the main tick: the shown node afresh (nothing while hidden).
  void RefreshNode();
  // Back to the default size (after "only alarms" was switched off in the settings).
  void ResetSize();
  // The grids take the table font of the settings (FONTS[2]): face, size, style, colour.
  void ApplyTableFont();

  NodeWindowModel& model() { return model_; }
  wxNotebook* PageControl() { return pages_; }
  wxGrid* SlotGrid(int slot) { return slot_grids_[std::size_t(slot)]; }
  wxGrid* AlarmList() { return alarms_; }
  wxStaticText* AlarmLabel() { return alarm_label_; }
  wxButton* RegButton(int slot) { return reg_buttons_[std::size_t(slot)]; }
  // "Параметры..." of a slot (the board configuration window); the button stays hidden.
  std::function<void(int slot)> on_board_config;

 private:
  wxWindow* BuildSlotPage(int slot);
  wxSizer* BuildAlarmBox();
  void ShowSlots();
  void ShowRefreshed();
  void FillAlarms();
  void FitAlarmTextColumn();
  void PageChanged();
  void RegBtnClick(int slot);

  NodeWindowModel model_;
  wxNotebook* pages_ = nullptr;
  wxStaticBoxSizer* params_box_ = nullptr;
  wxStaticBoxSizer* alarm_box_ = nullptr;
  wxWindow* circle_ = nullptr;
  wxStaticText* alarm_label_ = nullptr;
  wxGrid* alarms_ = nullptr;
  std::unique_ptr<wxImageList> images_;
  std::array<wxWindow*, SLOT_MAX + 1> slot_pages_{};
  std::array<wxGrid*, SLOT_MAX + 1> slot_grids_{};
  std::array<BoardGridTable*, SLOT_MAX + 1> slot_tables_{};
  std::array<wxStaticText*, SLOT_MAX + 1> alert_labels_{};
  std::array<wxButton*, SLOT_MAX + 1> reg_buttons_{};
  std::unique_ptr<TextMeasure> measure_;
  std::unique_ptr<CachedTextMeasure> cached_;
  bool syncing_pages_ = false;
  wxTimer placing_;  // from opening until the window is on screen and centred
  int placing_ticks_ = 0;
  wxRect wanted_place_;  // position of the window, size of its client area
};

// The ways to open the node window from the main window.
class NodeWindowLinks {
 public:
  // Binds the tree's double click and the group map's plate double click.
  // window gives the node window (built when first asked for).
  NodeWindowLinks(std::function<TFDEVpars&()> window, wxTreeCtrl& tree, TMapCanvas& group_map,
                  std::function<wxTreeItemId(int node)> node_item);
  // MainTreeDblClick / CM_ShowParamNodeClick: the window for CUR_DEV and CUR_SLOT.
  void OpenSelected();
  // PlateThreadDblClick: the window for the plate's node, no slot.
  void OpenPlate(int node);
  // The alarm grid's double click has selected a node (0: none found).
  void OpenFromAlarm(int node);

 private:
  bool Opens(int node) const;
  std::function<TFDEVpars&()> window_;
  wxTreeCtrl& tree_;
  std::function<wxTreeItemId(int node)> node_item_;
};
