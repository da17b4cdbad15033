/*
 * Pools the cell texts and keeps each row as ids into that pool. InsertTop() turns the eight texts
 * into ids through intern(), puts the row at the front and then calls the listener; Cell() follows
 * an id back to its text. The pool only grows until Clear(), which empties it together with the
 * rows, so a stored id stays valid as long as its row exists.
 */
#include "alarm_grid_model.h"

namespace journals {

const std::array<const char*, kAlarmColumns> ALARM_GRID_CAPTIONS = {
    "Критичность", "Время", "Область", "    IP", "Узел", "Комментарий", "Плата", "Авария"};
const std::array<int, kAlarmColumns> ALARM_GRID_WIDTHS = {82, 111, 91, 119, 155, 112, 164, 126};

RowColour RowColourOf(std::string_view level_text) {
  if (level_text == "Авария") return RowColour::Maroon;
  if (level_text == "Несрочно") return RowColour::Olive;
  if (level_text == "Норма") return RowColour::Green;
  return RowColour::Black;
}

uint32_t RowColourRGB(RowColour c) {
  switch (c) {
    case RowColour::Maroon: return 0x800000;
    case RowColour::Olive: return 0x808000;
    case RowColour::Green: return 0x008000;
    case RowColour::Black: break;
  }
  return 0x000000;
}

uint32_t AlarmGridModel::intern(std::string_view text) {
  auto it = index_.find(text);
  if (it != index_.end()) return it->second;
  const uint32_t id = uint32_t(texts_.size());
  texts_.emplace_back(text);
  text_bytes_ += text.size();
  // The key must view the pooled copy, since the caller's text may be gone after the call; a deque
  // leaves existing elements in place at emplace_back, so earlier keys stay valid.
  index_.emplace(std::string_view(texts_.back()), id);
  return id;
}

void AlarmGridModel::InsertTop(const AlarmRowCells& cells) {
  std::array<uint32_t, kAlarmColumns> row;
  for (int c = 0; c < kAlarmColumns; ++c) row[std::size_t(c)] = intern(cells[std::size_t(c)]);
  rows_.push_front(row);
  if (listener_) listener_(1, false);
}

void AlarmGridModel::Clear() {
  // Rows and index refer into texts_, so they are emptied first. Views that Cell() returned dangle
  // once texts_ is cleared.
  rows_.clear();
  index_.clear();
  texts_.clear();
  text_bytes_ = 0;
  ++generation_;
  if (listener_) listener_(0, true);
}

std::string_view AlarmGridModel::Cell(std::size_t r, int col) const {
  if (r >= rows_.size() || col < 0 || col >= kAlarmColumns) return {};
  return texts_[rows_[r][std::size_t(col)]];
}

AlarmRowCells AlarmGridModel::Row(std::size_t r) const {
  AlarmRowCells out;
  for (int c = 0; c < kAlarmColumns; ++c) out[std::size_t(c)] = std::string(Cell(r, c));
  return out;
}

std::size_t AlarmGridModel::memory_bytes() const {
  // rows, plus per text its string object, its bytes beyond the inline buffer and an
  // index entry (about four words)
  return rows_.size() * sizeof(rows_.front()) + texts_.size() * (sizeof(std::string) + 4 * sizeof(void*)) +
         text_bytes_;
}

}  // namespace journals
