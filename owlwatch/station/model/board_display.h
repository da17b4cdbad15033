// The board displays of the node window, without a window: each present slot of a node
// is laid out as a plain text table (BoardGrid) that the window copies into its grid.
//
// SLOT_Show_BOARD picks the tab image by the slot's alarm level, writes the alert label
// (the slot's last alarm) and hands the table to the display of the board kind (one
// function per kind, dispatched through a table) or, for the UDP kinds, to
// DEV_2U_Show_Params, whose layout follows the unit's model (slot 22) and the slot. Then
// every column is fitted to its texts (TAB_ResizeCol through a TextMeasure) and the
// colour of column 0 of every row is worked out from the parameters' display rows
// (TSLOT_PARAMS::ValKind), their marks and their age.
//
// Main thread only. The functions read the node record they are given (the window
// passes its own copy) and, for the regenerator display, the regenerator list; they
// change nothing.
#pragma once

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "node_model.h"
#include "text_table.h"

// Columns of every slot grid.
constexpr int BOARD_GRID_COLS = 12;

// Display colours of column 0, indexed by TSLOT_PARAMS::Mark (0xRRGGBB; entry 3 is the
// system's button face, which the window substitutes).
constexpr std::array<uint32_t, 7> PARAM_COLORS = {0x808080, 0xFF0000, 0x00FF00, 0xF0F0F0,
                                                  0x00FFFF, 0x0000FF, 0x808000};
constexpr int PARAM_COLOR_FACE = 3;

// One slot grid as text: columns 0..11 of rows 0..rows-1 (row 0 is the header row).
class BoardGrid {
 public:
  // Clean_Grid: every cell empty; the row count stays.
  void Clean();
  void Set(int col, int row, std::string text);
  const std::string& Cell(int col, int row) const;
  // Number of texts of a column (the highest row written + 1).
  int ColumnTexts(int col) const;
  const std::vector<std::string>& Column(int col) const { return cells_[std::size_t(col)]; }
  // The row count of a display that fills whole columns: texts of column 1, plus 1.
  void RowsFromColumn1() { rows = ColumnTexts(1) + 1; }

  int rows = 5;
  int image = 1;                      // tab image of the tree image list
  std::string alert;                  // the label under the grid
  std::array<int, BOARD_GRID_COLS> widths{};  // pixel width of each column
  // Per row: the PARAM_COLORS index that column 0 is painted with (row 0 unused).
  std::vector<int> row_colour;

 private:
  std::array<std::vector<std::string>, BOARD_GRID_COLS> cells_;
};

// SLOT_Show_BOARD: the whole table of slot `slot` of node record d (node number `node`).
// measure may be null (widths left 0).
void SLOT_Show_BOARD(int node, const T3UDev& d, int slot, BoardGrid& grid, const TextMeasure* measure);

// DEV_2U_Show_Params: the layout of a slot of a KV-2U, KV-1U, UPS or TP unit.
void DEV_2U_Show_Params(int node, const T3UDev& d, int slot, BoardGrid& grid, const TextMeasure* measure);

// The colour rule of column 0: for row r, the last parameter of the slot whose ValKind
// is r decides: gray when its Age is 10 or more, else its Mark; no such parameter: the
// button face.
std::vector<int> RowColours(const TSLOTS& slot, int rows);

// A measure that remembers the width of every text it was asked for (the grids show
// mostly the same texts every second). Forgets everything past `cap` texts.
class CachedTextMeasure : public TextMeasure {
 public:
  explicit CachedTextMeasure(const TextMeasure& inner, std::size_t cap = 4096) : inner_(inner), cap_(cap) {}
  int TextWidth(const std::string& text) const override;

 private:
  const TextMeasure& inner_;
  std::size_t cap_;
  mutable std::unordered_map<std::string, int> widths_;
};
