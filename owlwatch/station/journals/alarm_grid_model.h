// The rows of the alarm grid: every alarm event the station shows, newest first.
//
// The grid has a header row with eight captions and, below it, the event rows; the
// newest event is always the first row and every older row moves one place down, so
// no event is ever overwritten. Below the events there is always one empty row (the
// grid starts as header + one empty row, and clearing it goes back to that). Rows
// accumulate until the user clears the grid.
//
// Rows are kept compactly: each text is stored once in a pool and a row holds eight
// numbers into it, so a day of events from a large network stays small; inserting a
// row costs the same whatever the number of rows.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace journals {

// Columns of the grid, in order.
enum AlarmColumn : int {
  COL_LEVEL = 0,    // "Норма", "Авария", "Несрочно"
  COL_TIME = 1,     // dd.mm.yyyy HH:MM:SS
  COL_GROUP = 2,    // the node's group (the header says "Область")
  COL_ADDRESS = 3,  // node address text
  COL_NAME = 4,     // node name
  COL_COMMENT = 5,  // the slot's comment
  COL_SLOT = 6,     // "-" or "[n] model"
  COL_TEXT = 7,     // event text
};
constexpr int kAlarmColumns = 8;

// Header captions and default column widths in pixels.
extern const std::array<const char*, kAlarmColumns> ALARM_GRID_CAPTIONS;
extern const std::array<int, kAlarmColumns> ALARM_GRID_WIDTHS;
constexpr int kAlarmGridRowHeight = 18;

// Text colour of a row, chosen by its level cell.
enum class RowColour { Black, Maroon, Olive, Green };
// "Авария" maroon, "Несрочно" olive, "Норма" green, anything else (an empty row) black.
RowColour RowColourOf(std::string_view level_text);
// 0xRRGGBB of each colour: black 000000, maroon 800000, olive 808000, green 008000.
uint32_t RowColourRGB(RowColour c);

using AlarmRowCells = std::array<std::string, kAlarmColumns>;

class AlarmGridModel {
 public:
  AlarmGridModel() = default;
  AlarmGridModel(const AlarmGridModel&) = delete;
  AlarmGridModel& operator=(const AlarmGridModel&) = delete;

  // Puts the row at the top (row 1 of the grid); every other row moves down one.
  void InsertTop(const AlarmRowCells& cells);
  // Back to no event rows (the grid then shows header + one empty row).
  void Clear();

  // Event rows (the trailing empty row not counted).
  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  // Rows of the grid below the header: the event rows and the empty row.
  std::size_t GridRows() const { return rows_.size() + 1; }

  // Cell of grid row r (0 = newest event; r == size() is the empty row: "").
  std::string_view Cell(std::size_t r, int col) const;
  AlarmRowCells Row(std::size_t r) const;
  RowColour Colour(std::size_t r) const { return RowColourOf(Cell(r, COL_LEVEL)); }

  // Called after every change with the number of rows inserted at the top (0 after a
  // clear, with cleared = true). The grid view uses it to follow.
  using Listener = std::function<void(std::size_t inserted, bool cleared)>;
  void SetListener(Listener l) { listener_ = std::move(l); }

  // Expires when the model is destroyed (a window that outlives it then leaves it alone).
  std::weak_ptr<const void> lifetime() const { return life_; }
  // Number of clears so far, so a view can tell that its rows were replaced.
  uint64_t generation() const { return generation_; }
  // Distinct texts held, and an estimate of the memory used, in bytes.
  std::size_t pool_size() const { return texts_.size(); }
  std::size_t memory_bytes() const;

 private:
  uint32_t intern(std::string_view text);

  std::deque<std::array<uint32_t, kAlarmColumns>> rows_;
  std::deque<std::string> texts_;  // id -> text (elements never move)
  std::unordered_map<std::string_view, uint32_t> index_;
  std::size_t text_bytes_ = 0;
  uint64_t generation_ = 0;
  Listener listener_;
  std::shared_ptr<const void> life_ = std::make_shared<int>(0);
};

}  // namespace journals
