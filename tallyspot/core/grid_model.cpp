/*
 * Turns a journal already in memory and a set of filters into what the grid displays. fill_rows
 * reduces the journal to a list of record numbers; cell_text and widest_texts then take such
 * numbers and produce strings. Column filters work on the ids of the column pools, so a wanted
 * text is searched for once per call and not once per record. Nothing is remembered between calls.
 */
#include "grid_model.h"

#include <algorithm>

#include "str_utils.h"

namespace tally {

const std::vector<std::string> kUnimportantLevels = {"Переход на резерв", "Рассхождение в системном времени"};

namespace {
const std::vector<std::string> kNormalLevels = {"Норма", "Связь с устройством восстановлена",
                                                "Интернет-соединение восстановлено"};
}

// The time column (1 for actions, 0 for the other kinds) is left out: it is filtered by range and
// has no pool of distinct texts.
std::vector<int> filter_columns(JournalKind kind) {
  switch (kind) {
    case JournalKind::Alarms: return {1, 3, 4};
    case JournalKind::Action: return {0, 5};
    case JournalKind::Param:
    case JournalKind::Stat: return {1, 3, 4, 5};
    case JournalKind::None: break;
  }
  return {};
}

std::string_view filter_all_item(JournalKind kind, int col) {
  if (kind == JournalKind::Action) return col == 0 ? "Все пользователи" : "Все действия";
  switch (col) {
    case 1: return "Все группы";
    case 3: return "Все устройства";
    case 4: return "Все платы/порты";
    case 5: return "Все параметры";
    default: return {};
  }
}

// A value spelled like the "all" item is left out, so that item appears only once, at index 0. An
// empty pool gives just that item.
std::vector<std::string> filter_items(const Journal& j, int col) {
  const std::string_view all = filter_all_item(j.kind, col);
  const ColumnPool& pool = j.pool(col);
  std::vector<std::string> items;
  items.reserve(pool.size() + 1);
  items.emplace_back(all);
  for (uint32_t id = 0; id < pool.size(); ++id) {
    const std::string_view v = pool.value(id);
    if (v != all) items.emplace_back(v);
  }
  return items;
}

void fill_rows(const Journal& j, const Filters& f, std::vector<uint32_t>& rows) {
  constexpr uint32_t kNoMatch = UINT32_MAX;
  struct ColumnTest {
    int col;
    uint32_t id;
  };
  std::vector<ColumnTest> tests;
  for (int col = 0; col < int(f.column.size()) && col < j.columns(); ++col) {
    if (!f.column[std::size_t(col)] || j.is_time_column(col)) continue;
    const std::string& want = *f.column[std::size_t(col)];
    const ColumnPool& pool = j.pool(col);
    // A wanted text that no record has leaves this value in place. It equals no record's id, so
    // the filter then lets nothing through instead of being ignored.
    uint32_t id = kNoMatch;
    for (uint32_t v = 0; v < pool.size(); ++v) {
      if (pool.value(v) == want) {
        id = v;
        break;
      }
    }
    tests.push_back({col, id});
  }
  // One flag per distinct level, so each level text is compared with the list once. Left empty, it
  // means that no level is hidden.
  std::vector<uint8_t> hidden_level;
  if (j.kind == JournalKind::Alarms && !f.show_unimportant) {
    const ColumnPool& levels = j.pool(kAlarmLevelColumn);
    hidden_level.resize(levels.size());
    for (uint32_t v = 0; v < levels.size(); ++v) hidden_level[v] = fInList(kUnimportantLevels, levels.value(v));
  }
  const bool date_range = j.kind == JournalKind::Param;

  rows.clear();
  rows.reserve(j.size());
  for (std::size_t r = 0; r < j.size(); ++r) {
    const uint32_t ms = j.msec(r);
    if (date_range) {
      // With a range from day 10 at 08:00 to day 12 at 17:00, a record of day 10 at 07:59 is
      // dropped, day 11 passes at any hour, and day 12 passes up to 17:00. When both dates are
      // equal, both time limits apply to that day.
      const int32_t day = j.day(r);
      if (day < f.start_date || day > f.end_date) continue;
      if (day == f.start_date && ms < f.start_time) continue;
      if (day == f.end_date && ms > f.end_time) continue;
    } else if (ms < f.start_time || ms > f.end_time) {
      continue;
    }
    bool pass = true;
    for (const auto& t : tests) {
      if (j.id(r, t.col) != t.id) {
        pass = false;
        break;
      }
    }
    if (!pass) continue;
    if (!hidden_level.empty() && hidden_level[j.id(r, kAlarmLevelColumn)]) continue;
    rows.push_back(uint32_t(r));
  }
}

// The four fills do the same work: the journal's kind, not the function called, decides how dates
// and levels are treated.
void FillAlarmGrid(const Journal& j, const Filters& f, std::vector<uint32_t>& rows) { fill_rows(j, f, rows); }
void FillActionGrid(const Journal& j, const Filters& f, std::vector<uint32_t>& rows) { fill_rows(j, f, rows); }
void FillParamGrid(const Journal& j, const Filters& f, std::vector<uint32_t>& rows) { fill_rows(j, f, rows); }
void FillStatGrid(const Journal& j, const Filters& f, std::vector<uint32_t>& rows) { fill_rows(j, f, rows); }

std::string cell_text(const Journal& j, uint32_t r, int col) {
  if (j.is_time_column(col)) {
    const plat::TDateTime t = j.time(r);
    return j.kind == JournalKind::Param ? plat::fmt_date_time(t) : plat::fmt_time(t);
  }
  return std::string(j.text(r, col));
}

std::vector<std::string> widest_texts(const Journal& j, const std::vector<uint32_t>& rows, int col,
                                      std::size_t limit) {
  std::vector<std::string> out;
  if (rows.empty()) return out;
  if (j.is_time_column(col)) {
    out.push_back(cell_text(j, rows.front(), col));
    return out;
  }
  // Ids index the seen flags directly, so finding the distinct values takes one pass over the rows
  // without comparing texts.
  const ColumnPool& pool = j.pool(col);
  std::vector<uint8_t> seen(pool.size(), 0);
  std::vector<uint32_t> ids;
  for (uint32_t r : rows) {
    const uint32_t id = j.id(r, col);
    if (!seen[id]) {
      seen[id] = 1;
      ids.push_back(id);
    }
  }
  if (ids.size() > limit) {
    // Puts the ids with the most characters in the first places, in no particular order, without a
    // full sort. Characters are counted, not bytes: "Норма" is 5 characters but 10 bytes in UTF-8.
    std::nth_element(ids.begin(), ids.begin() + std::ptrdiff_t(limit), ids.end(),
                     [&](uint32_t a, uint32_t b) { return pool.chars(a) > pool.chars(b); });
    ids.resize(limit);
  }
  out.reserve(ids.size());
  for (uint32_t id : ids) out.emplace_back(pool.value(id));
  return out;
}

// An alarm level found in neither list comes out maroon, so a level not known here stands out as
// an alarm.
TextColour row_text_colour(JournalKind kind, std::string_view level) {
  if (kind != JournalKind::Alarms) return TextColour::Black;
  if (fInList(kUnimportantLevels, level)) return TextColour::Olive;
  if (fInList(kNormalLevels, level)) return TextColour::Green;
  return TextColour::Maroon;
}

std::string opened_status(std::string_view file_name) { return "Открыт файл: " + std::string(file_name); }

std::string reading_status(JournalKind kind, uint64_t done, uint64_t total) {
  // For actions the total is ignored and only the running count is shown.
  if (kind == JournalKind::Action) return "Считано строк: " + std::to_string(done);
  return "Записей: " + std::to_string(done) + "/" + std::to_string(total);
}

std::string shown_status(std::size_t shown, std::size_t total) {
  return "Показано строк: " + std::to_string(shown) + " из " + std::to_string(total);
}

std::string skipped_status(std::size_t skipped, std::size_t first_line) {
  return "Пропущено строк с ошибкой: " + std::to_string(skipped) + ", первая — строка " + std::to_string(first_line);
}

}  // namespace tally
