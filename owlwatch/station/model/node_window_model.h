// The node parameter window without a window: what the window shows of one node, worked
// out from its own copy of the node record (NODE_COPY) so that drawing never reads the
// live record, which the receive loop rewrites.
//
// Show (FDEVparams_SHOW) takes the copy and the caption; ShowSlots (Dev_ShowSlots) works
// out the tabs (one per present slot, with captions), the layout (alarms only with
// CFG_NO_PARAMS) and the tab to activate; Refresh (Dev_RefreshParams) takes a fresh
// copy and rebuilds the alarm list and every slot's board display (board_display.h).
// RegRefreshNow is the "Обновить сейчас" button of a regenerator node.
//
// Main thread only. The model owns its copy and the tables; the window (node_window.h)
// owns the model.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "board_display.h"
#include "node_model.h"

// One tab of the page control: a slot of the node.
struct NodeTab {
  bool visible = false;     // the slot is present
  std::string caption;      // model name "[" slot "] " comment; slot 22 of a UDP kind: the model name
  bool reg_button = false;  // "Обновить сейчас" shows (regenerator nodes)
  BoardGrid grid;
};

// One row of the alarm list (row 0 is the header).
using AlarmRow = std::array<std::string, 3>;

class NodeWindowModel {
 public:
  // FDEVparams_SHOW: caption, copy, node number and the slot whose tab is wanted (0 none).
  void Show(const T3UDev& node, int node_no, int slot);
  // Dev_ShowSlots on the copy: tabs, layout and the active tab. Returns the slot whose
  // tab is to be active, 0 to keep the current one.
  int ShowSlots();
  // Dev_RefreshParams: a fresh copy of the node; while the window is visible the alarm
  // list and the board displays follow it. measure fits the grid columns (may be null).
  void Refresh(const T3UDev& node, bool visible, const TextMeasure* measure);
  // The colour of column 0 of a grid row: the PARAM_COLORS index, or -1 to leave the
  // cell to the grid (row 0, or a grid that is not the active tab's).
  int FirstCellColour(int slot, int row) const;

  // "Обновить сейчас" of a regenerator node (node number node_no of the live table):
  // its DSL board's entry of the regenerator list asked afresh, every regenerator of
  // that board starting a new request cycle in state "unknown" with the default pause.
  // Returns the information text, empty when the node is not a regenerator.
  static std::string RegRefreshNow(int node_no);

  // The node's display texts.
  std::string caption;
  int node_no = 0;
  int wanted_slot = 0;
  int ACTIVE_TAB = 0;  // slot of the active tab (0: none)
  T3UDev NODE_COPY;
  std::array<NodeTab, SLOT_MAX + 1> tabs;  // 1..22

  // Layout: CFG_NO_PARAMS hides the page control and the window becomes 520 x 300.
  bool params_visible = true;

  // The alarm list.
  std::string alarms_label;  // "Число текущих аварий N" / "Аварий в блоке нет."
  bool alarm_grid_visible = false;
  bool circle_red = false;
  std::vector<AlarmRow> alarm_rows;  // header first
};

// The node window opens for a node that is not only pinged and has at least one board.
bool NodeWindowOpens(const T3UDev& node);
