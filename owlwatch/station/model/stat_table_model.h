// The current-parameter table without a window: its four cascading check lists (groups,
// nodes, boards, parameters; the cascade of check_cascade.h), the rows they choose from
// the node table, the texts of each cell, the column widths, and the expander of E1
// alarm codes (getDescription).
//
// Scale: with every node of a full map chosen the table holds millions of rows, so a row
// is a compact reference (group, node, slot, parameter) and its texts are read from the
// live node record only when the window asks for a cell (the grid asks only for the rows
// in view). The rows are rebuilt when the choice changes, and by the 1 s tick only when
// the map under the choice changed (groups, their nodes, a node's name, address, or a
// slot's presence, board name or parameter count); values are always read afresh.
//
// Main thread only (it reads DEVS and GROUPS). The window owns one model while it is
// open.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "check_cascade.h"
#include "node_model.h"
#include "text_table.h"

namespace stattable {

// The value with every E1 alarm code expanded (LOF, AIS, RA, SLIP, RemA, SEGa, LOSd,
// SEGd, LOS, in this order, any case). A code is replaced only where it stands as a
// whole word, bounded by non-letters: "LOS LOF" expands both, "CLOSED" stays.
std::string getDescription(std::string_view text);

// The "Значение" and "Примечание" cells of one parameter of a node of the given kind.
struct ValueNote {
  std::string value, note;
};
ValueNote ParamCells(int kind, const std::string& name, const std::string& value);

// The entry of a node in the node list: name + "-" + address text.
std::string NodeEntry(const T3UDev& dev);

// The rows the filter lists choose, and their cells.
class StatTableModel {
 public:
  static constexpr int kCols = 7;
  static const std::array<const char*, kCols> kHeader;

  // The four check lists (check_cascade.h) with what the table offers.
  CheckCascade& cascade() { return cascade_; }
  const CheckCascade& cascade() const { return cascade_; }

  // Rebuilds the rows from the current filter lists.
  void Rebuild();
  // The 1 s tick: rebuilds only when the map under the choice changed since the last
  // build. True when the rows changed.
  bool Tick();

  long Rows() const { return long(params_.size()); }
  // The text of a cell; "" for a row or column out of range or a record that has gone.
  std::string Cell(long row, int col) const;

  // Column widths (TAB_ResizeCol, margin 10): the fixed columns over every row (their
  // texts measured once per build), "Значение" and "Примечание" over the rows
  // first..last (the rows in view). The header captions are measured with header (the
  // grid draws them in its label font).
  std::array<int, kCols> Widths(const TextMeasure& measure, const TextMeasure& header, long first, long last);
  std::array<int, kCols> Widths(const TextMeasure& measure, long first, long last) {
    return Widths(measure, measure, first, last);
  }

 private:
  struct Segment {
    uint32_t first;  // first row
    uint16_t group;  // index in GROUPS
    uint16_t node;   // 1..DEV_MAX
    uint8_t slot;    // 1..SLOT_MAX
  };
  const Segment* SegmentOf(long row) const;
  uint64_t Signature() const;

  CheckCascade cascade_{CascadePolicy::ParameterTable()};
  std::vector<Segment> segments_;
  std::vector<uint8_t> params_;  // parameter index of each row
  uint64_t signature_ = 0;
  // Groups (by index) and nodes (by number) the last build chose.
  std::vector<char> chosen_groups_, chosen_nodes_;
  // Distinct texts of the fixed columns, and their widths once measured.
  std::array<std::vector<std::string>, 5> fixed_texts_;
  std::array<int, 5> fixed_widths_{};
  bool fixed_measured_ = false;
};

}  // namespace stattable
