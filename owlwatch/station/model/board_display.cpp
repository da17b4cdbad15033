/*
 * Turns the parameters of one slot into the cells of a BoardGrid. SLOT_Show_BOARD empties the
 * grid, sets image and alert, and lets one layout function write the cells; column widths follow,
 * and the row colours come last because they need the final row count. The layouts share a
 * read-only Ctx and find parameters by fixed position, by OID or with a running index. They read
 * through Par, which answers an index outside 1..PAR_MAX with an empty record, and write through
 * BoardGrid::Set, which drops cells outside the grid's columns. The KV-3U displays set the row
 * count themselves; for the UDP kinds DEV_2U_Show_Params does it.
 */
#include "board_display.h"

#include <charconv>

#include "alarms.h"
#include "cfg_globals.h"
#include "mib_dict.h"
#include "reg_list.h"
#include "str_utils.h"
#include "time/tdatetime.h"

// ---------------------------------------------------------------------------------
// BoardGrid

void BoardGrid::Clean() {
  // Emptying the vectors, not just the strings, brings ColumnTexts back to 0, so the row count of
  // the next display does not depend on the previous one.
  for (auto& c : cells_) c.clear();
}

// A column grows only for a non-empty text. An empty text past its end is dropped, so the "" that
// pads column 0 in most rows adds no length, while an empty text on an existing row clears that
// cell and leaves the length as it was.
void BoardGrid::Set(int col, int row, std::string text) {
  if (col < 0 || col >= BOARD_GRID_COLS || row < 0) return;
  auto& c = cells_[std::size_t(col)];
  if (std::size_t(row) >= c.size()) {
    if (text.empty()) return;
    c.resize(std::size_t(row) + 1);
  }
  c[std::size_t(row)] = std::move(text);
}

const std::string& BoardGrid::Cell(int col, int row) const {
  // A static string lets the method return a reference even where no cell exists.
  static const std::string kEmpty;
  if (col < 0 || col >= BOARD_GRID_COLS || row < 0) return kEmpty;
  const auto& c = cells_[std::size_t(col)];
  return std::size_t(row) < c.size() ? c[std::size_t(row)] : kEmpty;
}

int BoardGrid::ColumnTexts(int col) const {
  if (col < 0 || col >= BOARD_GRID_COLS) return 0;
  return int(cells_[std::size_t(col)].size());
}

int CachedTextMeasure::TextWidth(const std::string& text) const {
  auto it = widths_.find(text);
  if (it != widths_.end()) return it->second;
  // The cache is emptied before the new width goes in, so the text just measured is kept and the
  // map never holds more than cap_ texts (one, if cap_ is 0).
  if (widths_.size() >= cap_) widths_.clear();
  const int w = inner_.TextWidth(text);
  widths_.emplace(text, w);
  return w;
}

namespace {

// What every display reads.
struct Ctx {
  int node;
  const T3UDev& d;
  int slot;
  // The same slot as d.Slots[slot]. Both d and s are references, so a Ctx must not outlive the
  // node record it was built from.
  const TSLOTS& s;
};

constexpr int kStaleAge = 10;

// Parameters are numbered from 1. Layouts compute positions such as 5 * p + 5 without a range
// check and rely on the empty record returned here for an index outside the table.
const TSLOT_PARAMS& Par(const TSLOTS& s, int i) {
  static const TSLOT_PARAMS kNone;
  if (i < 1 || i > PAR_MAX) return kNone;
  return s.Params[i];
}
// Clamped to 0..PAR_MAX, so a loop from 1 to ParCount stays inside the parameter table whatever
// count the record carries.
int ParCount(const TSLOTS& s) { return s.ParCount < 0 ? 0 : s.ParCount > PAR_MAX ? PAR_MAX : s.ParCount; }
bool Stale(const TSLOT_PARAMS& p) { return p.Age >= kStaleAge; }
std::string WithUnit(const TSLOT_PARAMS& p) { return p.Value + " " + p.Units(); }
std::string ValueOrStale(const TSLOT_PARAMS& p) { return Stale(p) ? "Не обновлено" : p.Value; }
std::string WithUnitOrStale(const TSLOT_PARAMS& p) { return Stale(p) ? "Не обновлено" : WithUnit(p); }
std::string N(long v) { return std::to_string(v); }

// First parameter of the slot whose OID is oid; 0 when none.
int FindOid(const TSLOTS& s, std::string_view oid) {
  // Searching by OID lets a display find a block of parameters whose position is not fixed. Index
  // 0 can mean "none" because parameters start at 1.
  for (int i = 1; i <= ParCount(s); ++i)
    if (const TSLOT_PARAMS* p = s.Params.find(i); p && p->OID() == oid) return i;
  return 0;
}

// Texts go into consecutive columns from first_col. An empty text is still passed to Set, so it
// erases whatever an earlier step left in that cell.
void Row(BoardGrid& g, int row, std::initializer_list<std::string> texts, int first_col = 0) {
  int c = first_col;
  for (const std::string& t : texts) g.Set(c++, row, t);
}

// ---------------------------------------------------------------------------------
// Displays of the KV-3U boards

void ShowUnknown(const Ctx& x, BoardGrid& g) {
  std::vector<std::string> lines;
  if (x.s.AlrLevel == 0) {
    lines.push_back("Нет аварий");
  } else {
    lines.push_back("Аварии:");
    DEV_ALRS_SLOTTOSTR(x.d, x.d.Alarms, x.slot, lines);
  }
  // Alarm lines start at row 0, as this display has no header. The single line "Нет аварий" gives
  // a grid of 2 rows.
  for (std::size_t r = 0; r < lines.size(); ++r) g.Set(1, int(r), lines[r]);
  g.RowsFromColumn1();
}

// Parameter i lands in row i under the header. The row count follows the names in column 1: three
// named parameters give four texts and so five rows. A stale parameter loses its comment here as
// well as its value.
void ShowAllParams(const Ctx& x, BoardGrid& g) {
  Row(g, 0, {"", "Параметр", "Значение", "Комментарий"});
  for (int i = 1; i <= ParCount(x.s); ++i) {
    const TSLOT_PARAMS& p = Par(x.s, i);
    Row(g, i, {"", p.Name(), WithUnitOrStale(p), Stale(p) ? "-" : p.Comment()});
  }
  g.RowsFromColumn1();
}

// Rows from `row` on: name and value with unit (or "Не обновлено"), and the comment
// when with_comment is set.
void ParamRows(const Ctx& x, BoardGrid& g, int row, bool with_comment) {
  // Parameter number and row advance separately, so a caller can put rows of its own first: with
  // row = 2, parameter 1 is in row 2 and parameter 5 in row 6. Unlike ShowAllParams, the comment
  // stays when the value is stale.
  for (int i = 1; i <= ParCount(x.s); ++i, ++row) {
    const TSLOT_PARAMS& p = Par(x.s, i);
    Row(g, row, {"", p.Name(), WithUnitOrStale(p)});
    if (with_comment) g.Set(3, row, p.Comment());
  }
}

void ShowVQ(const Ctx& x, BoardGrid& g) {
  const bool vq48 = x.s.BrdKind == BRD_VQ48;
  std::string rating = "---";
  // The variant codes run opposite ways on the two kinds: variant 1 is 30 W on a VQ-48 but 40 W on
  // a VQ-220, and variant 2 the reverse. Any other variant leaves "---".
  if (x.s.Variant == 1) rating = vq48 ? "30 Вт" : "40 Вт";
  if (x.s.Variant == 2) rating = vq48 ? "40 Вт" : "30 Вт";
  Row(g, 0, {"", "Параметр", "Значение"});
  Row(g, 1, {"", "Исполнение", rating});
  ParamRows(x, g, 2, false);
  g.RowsFromColumn1();
}

void ShowZC(const Ctx& x, BoardGrid& g) {
  Row(g, 0, {"", "Параметр", "Значение", "Комментарий"});
  Row(g, 1, {"", "Исполнение", x.s.Variant == 1 ? "60 Вт" : "100 Вт", ""});
  ParamRows(x, g, 2, true);
  g.RowsFromColumn1();
}

void ShowVQ220D(const Ctx& x, BoardGrid& g) {
  Row(g, 0, {"", "Параметр", "Значение", "Комментарий"});
  ParamRows(x, g, 1, true);
  g.RowsFromColumn1();
}

void ShowYM01(const Ctx& x, BoardGrid& g) {
  Row(g, 0, {"", "Параметр", "Значение"});
  int row = 1;
  // Parameters 1..4 fill rows 1..4 and leave row at 5 for the first alarm. Their age is not
  // checked here, so an old value stays on view.
  for (int i = 1; i <= 4; ++i, ++row) Row(g, row, {"", Par(x.s, i).Name(), WithUnit(Par(x.s, i))});
  // The two alarm rows show only while there is something to say.
  struct Alarm {
    int par;
    const char* caption;
    const char* text;
    bool (*on)(const std::string&);
  };
  // The tests differ on purpose of the data: parameter 5 raises its row for any text but "0",
  // parameter 6 only for "1".
  static const Alarm kAlarms[] = {
      {5, "Состояние ДП", "Отключение ДП", [](const std::string& v) { return v != "0"; }},
      {6, "Перегрузка", "Длительная перегрузка", [](const std::string& v) { return v == "1"; }},
  };
  // row advances only when a line is written, so the alarms close up: if parameter 5 is "0" and
  // parameter 6 is "1", the overload line takes row 5. A stale parameter gets a line whatever its
  // value.
  for (const Alarm& a : kAlarms) {
    const TSLOT_PARAMS& p = Par(x.s, a.par);
    if (Stale(p))
      Row(g, row++, {"", a.caption, "Не обновлено"});
    else if (a.on(p.Value))
      Row(g, row++, {"", a.caption, "Авария", a.text});
  }
  g.RowsFromColumn1();
}

void ShowUH04(const Ctx& x, BoardGrid& g) {
  Row(g, 0, {"", "Интерфейс", "СУВ прием", "СУВ передача", "Блокировка"});
  // Each interface owns three consecutive parameters: interface 2 reads 4 (receive), 5 (transmit)
  // and 6 (blocking).
  for (int n = 1; n <= 4; ++n)
    Row(g, n, {"", N(n), Par(x.s, 3 * n - 2).Value, Par(x.s, 3 * n - 1).Value,
               Par(x.s, 3 * n).Value == "1" ? "Блокирован" : "Разблокирован"});
  g.rows = 10;
}

void ShowHJ08(const Ctx& x, BoardGrid& g) {
  Row(g, 0, {"", "Порт", "Состояние", "Статус"});
  // Each port owns two consecutive parameters, port 3 reading 5 and 6. The two are checked for age
  // separately, so one can be stale while its neighbour still shows.
  for (int n = 1; n <= 8; ++n)
    Row(g, n, {"", "Порт" + N(n), ValueOrStale(Par(x.s, 2 * n - 1)), ValueOrStale(Par(x.s, 2 * n))});
  g.rows = 10;
}

void ShowJL(const Ctx& x, BoardGrid& g) {
  Row(g, 0, {"", "Поток", "Блокировка", "Состояние", "CODE", "AS", "UAS"});
  for (int n = 1; n <= 8; ++n) {
    g.Set(1, n, "Поток " + N(n));
    // The stream's block is found by the OID of its first parameter, and the next four are taken
    // by position, so those five must stay adjacent and in column order. Without the block the row
    // shows just the stream's name.
    const int b = FindOid(x.s, ".5." + N(n) + ".1.0");
    if (b == 0) continue;
    // The age of the second parameter, the state, decides for all five cells of the row.
    const bool stale = Stale(Par(x.s, b + 1));
    for (int k = 0; k < 5; ++k) g.Set(2 + k, n, stale ? "Не обновлено" : Par(x.s, b + k).Value);
  }
  g.rows = 10;
}

void ShowWG04(const Ctx& x, BoardGrid& g) {
  Row(g, 0, {"", "Модуль", "Статус"});
  for (int n = 1; n <= 4; ++n) {
    // Each module has a band of five rows: module 2 starts at row 6 and ends at row 10. Four bands
    // and the header make the 21 rows set at the end.
    const int top = 5 * n - 4;
    const int t = FindOid(x.s, ".6." + N(n) + ".1.0");
    if (t == 0) continue;
    // With polling off, column 0 of the whole band says so and the other columns stay empty, so
    // old values are not shown as current.
    if (!Par(x.s, t).Poll) {
      for (int r = top; r <= 5 * n; ++r) g.Set(0, r, "Опрос откл.");
      continue;
    }
    const std::string type = Par(x.s, t).Value;
    Row(g, top, {"", N(n) + ". " + type, Par(x.s, t + 1).Name() + " " + Par(x.s, t + 1).Value});
    // The module type picks which parameters after t are read: TB-02 uses t + 2 to t + 5, XM01
    // uses t + 6 to t + 8 and so leaves the band's last row empty. Other types get dashes.
    if (type == "TB-02") {
      for (int k = 0; k < 4; ++k) {
        const TSLOT_PARAMS& p = Par(x.s, t + 2 + k);
        g.Set(2, top + 1 + k, p.Name() + (k == 0 ? ":" : ": ") + p.Value);
      }
    } else if (type == "XM01") {
      for (int k = 0; k < 3; ++k) {
        const TSLOT_PARAMS& p = Par(x.s, t + 6 + k);
        g.Set(2, top + 1 + k, p.Name() + ": " + p.Value);
      }
    } else {
      for (int k = 1; k <= 4; ++k) g.Set(2, top + k, "---");
    }
  }
  g.rows = 21;
}

// Port statistics of the switch: ports 0..9, five parameters each.
void ShowNX(const Ctx& x, BoardGrid& g) {
  Row(g, 0, {"", "Цель", "Плата", "Link", "Пакеты Rx", "Пакеты Tx", "Ошибки"});
  for (int p = 0; p <= 9; ++p) {
    // Port p reads parameters 5p + 1 to 5p + 5: port 2 reads 11 to 15 and is written to row 3.
    const int k = 5 * p;
    std::string board;
    if (p <= 7) {
      int target = 0;
      const std::string& v = Par(x.s, k + 1).Value;
      const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), target);
      // For ports 0..7 the first parameter is a slot number, used only if the whole text is an
      // integer in 1..SLOT_MAX. An empty text, "3x" or "99" leaves the board name blank and never
      // indexes outside Slots. Ports 8 and 9 are named eth1 and eth2 without reading it.
      if (ec == std::errc() && end == v.data() + v.size() && target >= 1 && target <= SLOT_MAX)
        board = x.d.Slots[target].Name;
    } else {
      board = "eth" + N(p - 7);
    }
    Row(g, p + 1, {"", N(p), board, Par(x.s, k + 2).Value, Par(x.s, k + 3).Value, Par(x.s, k + 4).Value,
                   Par(x.s, k + 5).Value});
  }
  g.rows = 15;
}

// The five Ethernet links (rows 0 and 1), as the FW-12 display and the FW-04 one show them.
void EthLinks(const Ctx& x, BoardGrid& g) {
  for (int j = 1; j <= 5; ++j) {
    g.Set(j, 0, "Link" + N(j));
    g.Set(j, 1, Par(x.s, j).Value);
  }
}

void ShowFW04(const Ctx& x, BoardGrid& g) {
  EthLinks(x, g);
  g.rows = 3;
}

void ShowFW12(const Ctx& x, BoardGrid& g) {
  EthLinks(x, g);
  Row(g, 3, {"", "Поток/Порт", "Блокировка", "Состояние", "AS", "UAS"});
  // Writes a label and four consecutive parameters. The links use 1..5, optical ports start at 6
  // and 10, and the streams follow from 14, so stream 16 starts at 74 and ends at 77. In rows,
  // ports take 4 and 5, streams 6 to 21.
  auto four = [&](int row, const std::string& label, int first) {
    Row(g, row, {"", label, Par(x.s, first).Value, Par(x.s, first + 1).Value, Par(x.s, first + 2).Value,
                 Par(x.s, first + 3).Value});
  };
  for (int n = 1; n <= 2; ++n) four(3 + n, "Опт.порт " + N(n), 4 * n + 2);
  for (int n = 1; n <= 16; ++n) four(5 + n, "Поток " + N(n), 4 * n + 10);
  g.rows = 25;
}

// DK-01 / DK-02 positions.
enum DkPar {
  DK_SUBVER = 1, DK_ETH = 2, DK_NRPA = 3, DK_NRPB = 4, DK_E1_PRESENT = 5, DK_E1_BLOCK = 6, DK_E1_MS = 7,
  DK_E1_STATE = 8, DK_E1_LAST = 13, DK_HW = 15, DK_SW = 16, DK_REGSTATE = 17, DK_LINE1 = 18, DK_LINE_STEP = 12,
};

// The E1 stream: names in row r, values in row r + 1.
void DkE1(const Ctx& x, BoardGrid& g, int r) {
  g.Set(1, r, "E1");
  g.Set(1, r + 1, "E1");
  // c moves only when put writes, so a skipped parameter leaves no gap: on a blocked stream the
  // state takes the column that the master/slave mode would have had. With everything shown,
  // columns 2 to 10 are used.
  int c = 2;
  auto put = [&](int i, const std::string& value) {
    g.Set(c, r, Par(x.s, i).Name());
    g.Set(c, r + 1, value);
    ++c;
  };
  const bool present = Par(x.s, DK_E1_PRESENT).Value == "1";
  put(DK_E1_PRESENT, present ? "Есть" : "Нет");
  // Without an E1 module the remaining parameters are not shown, and the presence column stands
  // alone.
  if (!present) return;
  put(DK_E1_BLOCK, Par(x.s, DK_E1_BLOCK).Value);
  if (Par(x.s, DK_E1_BLOCK).Value != "Блокирован") put(DK_E1_MS, Par(x.s, DK_E1_MS).Value);
  for (int i = DK_E1_STATE; i <= DK_E1_LAST; ++i) put(i, Par(x.s, i).Value);
}

// The DSL header in row r and the two lines below it.
void DkLines(const Ctx& x, BoardGrid& g, int r) {
  Row(g, r, {"", "Блокировка", "Ведущий/Ведомый", "Состояние DSL", "RATE", "SQ", "LL", "BBE", "ES", "SES", "AS",
             "UAS"});
  for (int line = 1; line <= 2; ++line) {
    const int present = DK_LINE1 + DK_LINE_STEP * (line - 1);
    const int row = r + line;
    const bool on = Par(x.s, present).Value == "1";
    g.Set(0, row, on ? (line == 1 ? "DSLA" : "DSLB") : "Нет");
    for (int k = 1; k <= 11; ++k) g.Set(k, row, on ? Par(x.s, present + k).Value : "-");
  }
}

void ShowDK01(const Ctx& x, BoardGrid& g) {
  Row(g, 0, {"", "Версия", Par(x.s, DK_SUBVER).Value});
  Row(g, 2, {"ETH", "Состояние", Par(x.s, DK_ETH).Value});
  // The block takes rows 4 and 5, and DkLines below takes 9 to 11. Moving either start must keep
  // these ranges clear of the rows written here directly.
  DkE1(x, g, 4);
  Row(g, 7, {"", "Подверсия ПО", "Апп.версия", "Прог.версия", "Состояние рег-а", "НРПА", "НРПБ"});
  Row(g, 8, {"", Par(x.s, DK_SUBVER).Value, Par(x.s, DK_HW).Value, Par(x.s, DK_SW).Value,
             Par(x.s, DK_REGSTATE).Value, Par(x.s, DK_NRPA).Value, Par(x.s, DK_NRPB).Value});
  DkLines(x, g, 9);
  g.rows = 15;
}

void ShowDK02(const Ctx& x, BoardGrid& g) {
  Row(g, 1, {"", "Подверсия ПО", "Апп.версия", "Прог.версия", "Состояние"});
  Row(g, 2, {"", Par(x.s, DK_SUBVER).Value, Par(x.s, DK_HW).Value, Par(x.s, DK_SW).Value,
             Par(x.s, DK_REGSTATE).Value});
  Row(g, 3, {"ETH", "Состояние", Par(x.s, DK_ETH).Value});
  DkE1(x, g, 5);
  DkLines(x, g, 8);
  Row(g, 12, {"НРПА", Par(x.s, DK_NRPA).Value});
  Row(g, 13, {"НРПB", Par(x.s, DK_NRPB).Value});  // the last letter is the Latin B
  g.rows = 15;
}

void ShowREG(const Ctx& x, BoardGrid& g) {
  // Anything but "1" in parameter 1 replaces the whole data part with one message. The polling
  // lines in rows 13 and 14 are still written, so the next refresh can be seen meanwhile.
  if (Par(x.s, 1).Value != "1") {
    g.Set(0, 1, "Состояние неизвестно");
  } else {
    Row(g, 0, {"", "Апп.версия", "Прог.версия"});
    Row(g, 1, {"", Par(x.s, 2).Value, Par(x.s, 3).Value});
    Row(g, 5, {"", "Блокировка", "Ведущий/Ведомый", "Состояние DSL", "RATE", "SQ", "LL", "BBE", "ES", "SES", "AS",
               "UAS"});
    int row = 6;
    for (int m = 1; m <= 4; ++m) {
      // Module m has its presence parameter at 12m - 5 and its 11 values from 12m - 4: for m = 2
      // these are 19 and 20 to 30. An absent module is skipped and the next one moves up, so the
      // row does not tell the module number; the label in column 0 does.
      if (Par(x.s, 12 * m - 5).RawValue() == "0") continue;
      g.Set(0, row, "DSL" + N(m));
      for (int i = 12 * m - 4, c = 1; i <= 12 * m + 6; ++i, ++c) g.Set(c, row, Par(x.s, i).Value);
      ++row;
    }
  }
  // The board's entry of the regenerator list: when it was asked and when next.
  const int32_t left = REG_SECONDS_TO_REFRESH(CFG_TIMEPOLL_REG_SEC);
  const int line = REG_getLine(x.d.Thr.IP.str(), x.d.Thr.Slot);
  if (line < 0) {
    Row(g, 13, {"Регенератор не в списке",
                "Обновление раз в " + N(CFG_TIMEPOLL_REG) + "(час). Осталось :" + N(left) + "(сек)"});
  } else {
    // A reference into the shared regenerator list, valid only while the list is not changed; it
    // is used at once and not kept.
    const REG_LIST& e = REG_LST[std::size_t(line)];
    Row(g, 13, {"IP:", e.IP, "SLOT:" + N(e.Slot)});
    if (e.Sent) {
      Row(g, 14, {"Запрос:", plat::fmt_time(e.SentTime), "Следующий через:" + N(left),
                  x.d.RegDataOK ? "Прочитано " + plat::fmt_time(x.d.RegDataTime)
                                : "До чтения: " + N(REG_TIME_VAR6_ELAPSED(x.d))});
    } else {
      Row(g, 14, {"Запрос:", "запрос..."});
    }
  }
  g.rows = 20;
}

using Display = void (*)(const Ctx&, BoardGrid&);

// Display of each board kind 0..24.
constexpr std::array<Display, 25> kDisplays = {
    ShowUnknown,     // 0 empty slot
    ShowNX,          // 1 NX-01
    ShowVQ,          // 2 VQ-48
    ShowVQ,          // 3 VQ-220
    ShowJL,          // 4 JL-08
    ShowFW12,        // 5 FW-12
    ShowUH04,        // 6 UH-04
    ShowFW04,        // 7 FW-04
    ShowDK01,        // 8 DK-01
    ShowAllParams,   // 9 TB-04
    ShowYM01,        // 10 YM-01
    ShowHJ08,        // 11 HJ-08
    ShowHJ08,        // 12 HK-08
    ShowWG04,        // 13 WG-04
    ShowFW12,        // 14 FW-108
    ShowREG,         // 15 Reg
    ShowZC,          // 16 ZC-220
    ShowDK02,        // 17 DK-02
    ShowVQ220D,      // 18 VQ-220D
    ShowVQ220D,      // 19 VQ-220-KRT (the same layout)
    ShowVQ220D,      // 20 VQ-48D
    ShowVQ220D,      // 21 VQ-24D
    ShowAllParams,   // 22 YM-400
    ShowAllParams,   // 23 YM-650
    ShowUnknown,     // 24 a name not in the table
};

// ---------------------------------------------------------------------------------
// Slots of the UDP kinds (texts of the outside decoder)

std::string Trim(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return std::string(t);
}
std::string TrimUnit(const TSLOT_PARAMS& p) { return Trim(p.Value) + " " + p.Units(); }

// Seconds written as days, hours, minutes and seconds; a text that is not an integer
// counts as 0.
std::string Seconds(const std::string& value) {
  // from_chars does not skip leading blanks, so the text is trimmed first. The whole text must be
  // used up, so "12 s" counts as 0, as does a number too large for 64 bits.
  const std::string t = Trim(value);
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || end != t.data() + t.size()) v = 0;
  return GetTime(v);
}

// The blank-separated fields of a text; the last one counts even without a blank after it.
std::vector<std::string> Fields(std::string text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    std::string f;
    // Looked up before Extract gets the text to work on. Without a blank the rest of the text
    // becomes the last field, and clearing it ends the loop.
    const bool has_sep = text.find(' ') != std::string::npos;
    Extract(text, ' ', f);
    if (!has_sep) {
      f = text;
      text.clear();
    }
    out.push_back(f);
  }
  return out;
}

void Udp22(const Ctx& x, BoardGrid& g, const std::string& model) {
  const TSLOTS& s = x.s;
  const int n = ParCount(s);
  g.Set(1, 0, Par(s, 1).Name() + ": " + Par(s, 1).Value + Par(s, 2).Value);
  // The model is compared as a whole here, while the other slots of the unit only test whether it
  // contains "UPS".
  if (model == "UPS") {
    // Parameters 3 to 10 come in pairs with the companion text first: for k = 1, parameter 4 gives
    // name and value and parameter 3 the third column. They fill rows 2 to 5, and parameter 11
    // goes on at row 6.
    for (int k = 1; k <= 4; ++k)
      Row(g, k + 1, {"", Par(s, 2 * k + 2).Name(), TrimUnit(Par(s, 2 * k + 2)), Trim(Par(s, 2 * k + 1).Value)});
    for (int j = 11; j <= n; ++j) {
      const std::string& name = Par(s, j).Name();
      Row(g, j - 5, {"", name == "Выравнивающий заряд:" ? "Выр.Заряд:" : name, TrimUnit(Par(s, j))});
    }
  } else if (model == "TP-N") {
    g.Set(2, 2, "Состояние");
    for (int i = 3; i <= n; ++i) Row(g, i, {"", Par(s, i).Name(), Trim(Par(s, i).Value)});
  } else {
    for (int i = 3; i <= n; ++i) Row(g, i - 1, {"", Par(s, i).Name(), TrimUnit(Par(s, i))});
  }
}

// A slot of a UPS unit (the unit's model contains "UPS").
void UdpUpsSlot(const Ctx& x, BoardGrid& g) {
  const TSLOTS& s = x.s;
  const int n = ParCount(s);
  if (x.slot == 7) {  // batteries, breakers and contactors
    for (int i = 2; i <= 9; ++i) Row(g, i - 1, {"", Trim(Par(s, i).Name()), Trim(Par(s, i).Value)});
    for (int k = 1; k <= 7; ++k) {
      g.Set(2 + k, 10, N(k));
      // Parameters 10 to 16 lie across columns 3 to 9, each under its number in row 10.
      g.Set(2 + k, 11, Trim(Par(s, 9 + k).Value));
    }
    g.Set(2, 11, "Автоматы:");
    Row(g, 12, {"", "", "Коммутация АБ", Par(s, 17).Value == "Коммутация АБ: да" ? "Да" : "Нет"});
    Row(g, 13, {"", "", "Контакторы:", Trim(Par(s, 18).Value), Trim(Par(s, 19).Value)});
  } else if (x.slot == 2) {  // battery voltages
    // The empty second text also clears the cell in column 1 where DEV_2U_Show_Params has just put
    // parameter 1.
    Row(g, 0, {"", "", "1", "2", "3", "4", "5"});
    g.Set(1, 1, "U акк");
    const std::vector<std::string> f = Fields(Par(s, 2).Value);
    // Field 0 is passed over: field 1 goes to column 2 under the heading "1", up to field 5 in
    // column 6. With fewer fields the remaining cells stay empty.
    for (std::size_t k = 1; k <= 5 && k < f.size(); ++k) g.Set(int(k) + 1, 1, f[k]);
    for (int i = 3; i <= n; ++i) g.Set(1, i, TrimUnit(Par(s, i)));
  } else if (x.slot == 1) {
    for (int i = 2; i <= n; ++i) g.Set(1, i - 1, Par(s, i).Name() + " = " + TrimUnit(Par(s, i)));
  } else {
    for (int i = 2; i <= n; ++i) g.Set(1, i - 1, TrimUnit(Par(s, i)));
  }
}

void UdpMux(const Ctx& x, BoardGrid& g) {
  const TSLOTS& s = x.s;
  // Returning here leaves the grid with just the text of parameter 1, already in row 0; otherwise
  // the header row replaces it.
  if (Par(s, 1).Value == "Блокировано") return;
  Row(g, 0, {"", "Тип платы", "Канал 1", "Канал 2", "Канал 3", "Канал 4", "Инв.приема", "Инв.передачи"});
  // A running index, because the number of parameters per board depends on its type: 1 for "НЕТ",
  // 3 for an RS type, 7 for others. With "НЕТ" at 2 and an RS board at 3 to 5, the third board
  // starts at 6. A branch that reads too few or too many shifts all the boards after it.
  int i = 2;
  for (int row = 1; row <= 8; ++row) {
    const std::string type = Par(s, i++).Value;
    g.Set(1, row, type);
    if (type == "НЕТ") {
      for (int c = 2; c <= 7; ++c) g.Set(c, row, "---");
    } else if (type.find("RS") != std::string::npos) {
      for (int c = 2; c <= 3; ++c) g.Set(c, row, Trim(Par(s, i++).Value));
      for (int c = 4; c <= 7; ++c) g.Set(c, row, "---");
    } else {
      for (int c = 2; c <= 7; ++c) g.Set(c, row, Trim(Par(s, i++).Value));
    }
  }
}

void UdpOther(const Ctx& x, BoardGrid& g) {
  const TSLOTS& s = x.s;
  for (int i = 2; i <= ParCount(s); ++i) {
    const TSLOT_PARAMS& p = Par(s, i);
    const std::string& name = p.Name();
    std::string value;
    // The name decides the form: additional information gets a 0x prefix on its text without
    // conversion, the three time counters become days to seconds, and the rest show value and
    // unit.
    if (name == "Доп.инфо")
      value = "0x" + p.Value + " " + p.Units();
    else if (name == "AS" || name == "UAS" || name == "TV")
      value = Seconds(p.Value);
    else
      value = TrimUnit(p);
    Row(g, i - 1, {"", name, value});
  }
}

void Resize(BoardGrid& g, const TextMeasure* measure) {
  for (int c = 0; c < BOARD_GRID_COLS; ++c) g.widths[std::size_t(c)] = measure ? TAB_ResizeCol(*measure, g.Column(c), 10) : 0;
}

}  // namespace

std::vector<int> RowColours(const TSLOTS& slot, int rows) {
  std::vector<int> colour(std::size_t(rows > 0 ? rows : 0), PARAM_COLOR_FACE);
  for (int i = 1; i <= ParCount(slot); ++i) {
    const TSLOT_PARAMS* p = slot.Params.find(i);
    // ValKind is the row a parameter colours. 0 means none, and the upper bound keeps the write
    // inside the vector, which has exactly `rows` entries.
    if (!p || p->ValKind == 0 || p->ValKind >= rows) continue;
    // Age is tested before Mark, so a stale parameter is gray even when it carries an alarm mark.
    // The cap keeps the result a valid index of PARAM_COLORS: a Mark of 9 becomes 6.
    colour[p->ValKind] = Stale(*p) ? 0 : std::min<int>(p->Mark, int(PARAM_COLORS.size()) - 1);
  }
  return colour;
}

// Expects a grid already cleaned, as SLOT_Show_BOARD does, and a slot number that is valid for
// d.Slots.
void DEV_2U_Show_Params(int node, const T3UDev& d, int slot, BoardGrid& g, const TextMeasure* measure) {
  const TSLOTS& s = d.Slots[slot];
  const Ctx x{node, d, slot, s};
  g.alert = s.LastAlarm.empty() ? "Аварии: нет" : s.LastAlarm;
  const std::string unit = d.Slots[SLOT_MAX].Name.str();
  if (slot == SLOT_MAX) {
    Udp22(x, g, unit);
  } else {
    // Written before the layout is chosen, since some layouts replace this cell with a header of
    // their own and others keep it as the title.
    g.Set(1, 0, Trim(Par(s, 1).Value));
    if (unit.find("UPS") != std::string::npos)
      UdpUpsSlot(x, g);
    else if (s.Name.str() != "MUX")
      UdpOther(x, g);
    else
      UdpMux(x, g);
  }
  // A unit with more parameters than rows would hide the last ones: the grid grows.
  g.rows = 15;
  // Starting again from 15 lets a grid that grew for an earlier slot shrink. A longest column of
  // 20 texts gives 21 rows; up to 14 texts keep the 15.
  for (int c = 0; c < BOARD_GRID_COLS; ++c) g.rows = std::max(g.rows, g.ColumnTexts(c) + 1);
  Resize(g, measure);
}

void SLOT_Show_BOARD(int node, const T3UDev& d, int slot, BoardGrid& g, const TextMeasure* measure) {
  g.Clean();
  const TSLOTS& s = d.Slots[slot];
  // Alarm level 0 gives image 1, level 1 gives image 3 and any other level image 2. For the UDP
  // kinds a blocked slot overrides this with image 9, whatever its alarm level.
  g.image = s.AlrLevel == 0 ? 1 : s.AlrLevel == 1 ? 3 : 2;
  if (IsUdpKind(d.DevType)) {
    const TSLOT_PARAMS& first = Par(s, 1);
    if (first.Name() == "Блокировка" && first.Value == "Блокирован") g.image = 9;
    DEV_2U_Show_Params(node, d, slot, g, measure);
  } else {
    g.alert = s.LastAlarm.empty() ? "Посл. авария: Нет"
                                  : "Посл. авария: " + plat::fmt_date_time(s.LastAlarmTime) + " " + s.LastAlarm;
    // A kind above BRD_UNKNOWN is treated as BRD_UNKNOWN, which keeps the index within the display
    // table.
    const int kind = s.BrdKind <= BRD_UNKNOWN ? int(s.BrdKind) : int(BRD_UNKNOWN);
    kDisplays[std::size_t(kind)](Ctx{node, d, slot, s}, g);
    Resize(g, measure);
  }
  // Done last, as both branches settle g.rows before this point and the colour list must have one
  // entry per row.
  g.row_colour = RowColours(s, g.rows);
}
