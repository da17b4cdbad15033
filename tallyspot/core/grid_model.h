// What the grid shows of a journal: the filters, the rows that pass them, cell texts,
// colours, filter box items and the status texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "journal.h"

namespace tally {

// Levels of events that matter little; hidden unless "Показывать неважные аварии" is on.
extern const std::vector<std::string> kUnimportantLevels;

// Column of the level in the alarm log.
constexpr int kAlarmLevelColumn = 5;

struct Filters {
  // Time of day, milliseconds from midnight, both ends included.
  uint32_t start_time = 0;
  uint32_t end_time = (23 * 3600 + 59 * 60 + 59) * 1000;
  // Date range (day numbers) of the parameter change log; there StartTime applies on the
  // first day only and EndTime on the last day only.
  int32_t start_date = INT32_MIN;
  int32_t end_date = INT32_MAX;
  bool show_unimportant = false;
  // Column filters by grid column: no value lets every record through, a value lets only
  // records whose field equals it exactly.
  std::vector<std::optional<std::string>> column;

  void set_column(int col, std::optional<std::string> value) {
    if (int(column.size()) <= col) column.resize(std::size_t(col) + 1);
    column[std::size_t(col)] = std::move(value);
  }
  bool operator==(const Filters&) const = default;
};

// Grid columns that have a filter box, for each kind: alarm group, node name, board;
// action user, action; parameter group, node name, board, parameter.
std::vector<int> filter_columns(JournalKind kind);
// Item 0 of the filter box of that column ("Все группы", ...).
std::string_view filter_all_item(JournalKind kind, int col);
// Items of a filter box: the "all" item, then each distinct value of the column in record
// order.
std::vector<std::string> filter_items(const Journal& j, int col);

// Records that pass the filters, in file order, into rows (its memory is reused).
void FillAlarmGrid(const Journal& j, const Filters& f, std::vector<uint32_t>& rows);
void FillActionGrid(const Journal& j, const Filters& f, std::vector<uint32_t>& rows);
void FillParamGrid(const Journal& j, const Filters& f, std::vector<uint32_t>& rows);
void FillStatGrid(const Journal& j, const Filters& f, std::vector<uint32_t>& rows);
// The fill routine of the journal's kind.
void fill_rows(const Journal& j, const Filters& f, std::vector<uint32_t>& rows);
inline std::vector<uint32_t> fill_rows(const Journal& j, const Filters& f) {
  std::vector<uint32_t> rows;
  fill_rows(j, f, rows);
  return rows;
}

// Text of a grid cell of record r: the time of day for alarm, action and statistics logs,
// date and time for the parameter change log, else the field.
std::string cell_text(const Journal& j, uint32_t r, int col);

// Candidates for the widest text of a column among the given rows: every distinct value
// when there are few, else the ones with most characters.
std::vector<std::string> widest_texts(const Journal& j, const std::vector<uint32_t>& rows, int col,
                                      std::size_t limit = 64);
// Width of a column from the widest text of its data rows (title not measured).
inline int fit_width(int widest_text) { return (widest_text > 50 ? widest_text : 50) + 50; }

// Colours of the grid.
enum class TextColour { Black, Olive, Green, Maroon };
// Text colour of a row below the title by the text of its level cell; black for the
// journals other than the alarm log.
TextColour row_text_colour(JournalKind kind, std::string_view level);
// Rows counted with the title as row 0: odd rows are white, even ones button face.
inline bool row_is_white(int row) { return row % 2 == 1; }

// Status bar texts.
std::string opened_status(std::string_view file_name);  // "Открыт файл: " + name
std::string reading_status(JournalKind kind, uint64_t done, uint64_t total);
std::string shown_status(std::size_t shown, std::size_t total);  // "Показано строк: n из m"
// "Пропущено строк с ошибкой: n, первая — строка k"
std::string skipped_status(std::size_t skipped, std::size_t first_line);

}  // namespace tally
