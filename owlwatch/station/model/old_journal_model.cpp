/*
 * Decodes tab-separated journal text into records and derives the lists and rows of two views from
 * them. ReadFile and ParseLines hold the common reading steps, and one small parser per journal
 * takes the fields off a line. In the activity view a click flows downwards: the clicked list
 * changes, the lists after it are refilled and ticked, then rows_ is filtered anew from lines_.
 * The alarm view narrows from group to address to day; its addresses come from GROUPS and DEVS,
 * and its rows are computed on demand.
 */
#include "old_journal_model.h"

#include <algorithm>
#include <unordered_set>

#include "ini/ini_file.h"
#include "map_model.h"
#include "node_model.h"
#include "text/cp1251.h"
#include "time/tdatetime.h"

namespace oldlog {

namespace {

// The order must match the one in which FillRows fills a Row, because HeaderClick uses one column
// index for both caption and cells.
constexpr std::array<const char*, ActivityModel::kCols> kActivityHeader = {"Пользователь", "Дата",   "Время",
                                                                           "Группа",       "IP-адрес", "Действие"};

// Splits text into lines at CR LF, LF or CR.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      out.push_back(std::move(cur));
      // A moved-from string has unspecified contents, so it is emptied before the next line is
      // collected.
      cur.clear();
      // Skipping the LF of a CR LF pair avoids an extra empty line: "a\r\nb" gives "a" and "b",
      // while "a\r\rb" gives "a", "" and "b".
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      cur += c;
    }
  }
  // A last line without a line end is still taken; a text ending in a line break adds no empty
  // line.
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

// Takes the next field off the front of text, so the order of calls in the parsers is the column
// order of the file.
std::string Field(std::string& text) {
  std::string f;
  Extract(text, '\t', f);
  return f;
}

// "dd.mm.yyyy HH:MM:SS" into its date and time texts; false when it does not parse.
bool SplitDateTime(const std::string& field, std::string& date, std::string& time) {
  const std::string t = stattable::Trim(field);
  const std::size_t sp = t.find(' ');
  if (sp == std::string::npos) return false;
  const auto d = plat::parse_date(t.substr(0, sp));
  const auto h = plat::parse_time(stattable::Trim(t.substr(sp + 1)));
  if (!d || !h) return false;
  // Both texts are written back from the parsed values, so they have one form and can be compared
  // as plain strings with the day or the ticked dates.
  date = plat::fmt_date(*d);
  time = plat::fmt_time(*d + *h);
  return true;
}

template <class Line, class Parse>
ReadStatus ParseLines(const std::string& bytes, std::vector<Line>& out, Parse parse) {
  ReadStatus st;
  st.found = st.readable = true;
  out.clear();
  const std::vector<std::string> lines = Lines(plat::cp1251_to_utf8(bytes));
  for (std::size_t i = 1; i < lines.size(); ++i) {  // line 0 is the title
    // Blank lines count neither as taken nor as skipped.
    if (lines[i].empty()) continue;
    // The parser consumes its text, hence a copy.
    std::string text = lines[i];
    Line l;
    if (parse(text, l)) {
      out.push_back(std::move(l));
      ++st.lines;
    } else {
      ++st.skipped;
    }
  }
  if (st.skipped > 0)
    st.message = "Строк с неверной датой пропущено: " + std::to_string(st.skipped) + " (прочитано " +
                 std::to_string(st.lines) + ").";
  return st;
}

template <class Line, class Parse>
ReadStatus ReadFile(const std::filesystem::path& file, std::vector<Line>& out, Parse parse) {
  out.clear();
  ReadStatus st;
  // With an error code, exists does not throw; a failed check then counts as not found.
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    st.message = "Файл " + file.string() + " не найден.";
    return st;
  }
  st.found = true;
  std::string bytes;
  if (!plat::read_file(file, bytes)) {
    st.message = "Не удалось прочитать файл " + file.string() + ".";
    return st;
  }
  st = ParseLines(bytes, out, parse);
  // Lines were there but none parsed, so the message names the file before the count. A file with
  // just a title has both counts at zero and gets no message.
  if (st.lines == 0 && st.skipped > 0)
    st.message = "Файл " + file.string() + " не похож на журнал: ни одной строки с датой. " + st.message;
  return st;
}

bool ParseLogLine(std::string& text, LogLine& l) {
  l.user = Field(text);
  const std::string when = Field(text);
  l.group = Field(text);
  l.ip = Field(text);
  // Whatever follows the fourth tab is the action, so tabs inside it are kept.
  l.action = text;
  return SplitDateTime(when, l.date, l.time);
}

bool ParseAlertLine(std::string& text, AlertLine& l) {
  const std::string when = Field(text);
  // The second column is read and dropped to bring the address to the front.
  Field(text);
  l.address = Field(text);
  l.slot = Field(text);
  l.text = text;
  return SplitDateTime(when, l.date, l.time);
}

}  // namespace

ReadStatus ParseActionLog(const std::string& bytes, std::vector<LogLine>& out) {
  return ParseLines(bytes, out, ParseLogLine);
}
ReadStatus ParseAlarms(const std::string& bytes, std::vector<AlertLine>& out) {
  return ParseLines(bytes, out, ParseAlertLine);
}
ReadStatus ReadActionLog(const std::filesystem::path& file, std::vector<LogLine>& out) {
  return ReadFile(file, out, ParseLogLine);
}
ReadStatus ReadAlarms(const std::filesystem::path& file, std::vector<AlertLine>& out) {
  return ReadFile(file, out, ParseAlertLine);
}

// ---------------------------------------------------------------------------------
// Activity view
// ---------------------------------------------------------------------------------

ReadStatus ActivityModel::Open(const std::filesystem::path& file) {
  std::vector<LogLine> lines;
  ReadStatus st = ReadActionLog(file, lines);
  // Runs after a failed read too: lines is then empty, and the previous rows, lists and header
  // mark are replaced.
  OpenLines(std::move(lines));
  return st;
}

void ActivityModel::OpenLines(std::vector<LogLine> lines) {
  std::copy(kActivityHeader.begin(), kActivityHeader.end(), header_.begin());
  ascending_ = true;
  lines_ = std::move(lines);
  lists_[kUsers].Reset("Все пользователи");
  // Users are listed once, in the order in which they first appear.
  std::unordered_set<std::string> seen;
  for (const LogLine& l : lines_)
    if (seen.insert(l.user).second) lists_[kUsers].Add(l.user);
  // Starts the whole cascade, so lines_ and the user list must be ready by now.
  Click(kUsers, 0, true);
}

void ActivityModel::Close() {
  lines_.clear();
  rows_.clear();
  for (auto& l : lists_) l = stattable::CheckList();
}

void ActivityModel::Click(int box, int item, bool ticked) {
  if (box < 0 || box > kActions) return;
  lists_[std::size_t(box)].Click(item, ticked);
  // Upstream lists stay as they are. Dates must be refilled and ticked before actions, because
  // Fill(kActions) reads the date filter. A click on an action skips the loop and just refilters
  // the rows.
  for (int next = box + 1; next <= kActions; ++next) {
    Fill(next);
    lists_[std::size_t(next)].TickAll();
  }
  FillRows();
}

void ActivityModel::Fill(int box) {
  const auto users = lists_[kUsers].Filter();
  const std::unordered_set<std::string> u(users.begin(), users.end());
  std::unordered_set<std::string> seen;
  if (box == kDates) {
    lists_[kDates].Reset("Все даты");
    for (const LogLine& l : lines_)
      if (u.count(l.user) && seen.insert(l.date).second) lists_[kDates].Add(l.date);
    return;
  }
  const auto dates = lists_[kDates].Filter();
  const std::unordered_set<std::string> d(dates.begin(), dates.end());
  lists_[kActions].Reset("Все действия");
  for (const LogLine& l : lines_)
    if (!l.action.empty() && u.count(l.user) && d.count(l.date) && seen.insert(l.action).second)
      lists_[kActions].Add(l.action);
}

// Keeps a line when its user, date and action are all chosen; the rows come out in the order of
// lines_.
void ActivityModel::FillRows() {
  rows_.clear();
  std::array<std::unordered_set<std::string>, 3> chosen;
  for (int b = 0; b < 3; ++b) {
    const auto f = lists_[std::size_t(b)].Filter();
    chosen[std::size_t(b)].insert(f.begin(), f.end());
  }
  for (const LogLine& l : lines_)
    if (chosen[0].count(l.user) && chosen[1].count(l.date) && chosen[2].count(l.action))
      rows_.push_back({l.user, l.date, l.time, l.group, l.ip, l.action});
}

void ActivityModel::Sort(int col, bool ascending) {
  const std::size_t c = std::size_t(col);
  std::stable_sort(rows_.begin(), rows_.end(), [c, ascending](const Row& a, const Row& b) {
    const int r = stattable::NaturalCompare(a[c], b[c]);
    if (r != 0) return ascending ? r < 0 : r > 0;
    // Cells that compare equal are ordered by folded text when ascending; when descending they
    // keep their present order, as the sort is stable.
    return ascending && stattable::FoldCase(a[c]) < stattable::FoldCase(b[c]);
  });
}

void ActivityModel::HeaderClick(int col) {
  if (col < 0 || col >= kCols) return;
  const std::string& h = header_[std::size_t(col)];
  // The caption itself holds the state: plain or "v" leads to ascending, "^" to descending. It
  // must be read before the captions are reset, because h refers into header_.
  ascending_ = h.empty() || h.back() != '^';
  std::copy(kActivityHeader.begin(), kActivityHeader.end(), header_.begin());
  header_[std::size_t(col)] += ascending_ ? "  ^" : "  v";
  Sort(col, ascending_);
}

void ActivityModel::RightClick() { Sort(0, ascending_); }

// ---------------------------------------------------------------------------------
// Alarm view
// ---------------------------------------------------------------------------------

const std::array<const char*, AlarmViewModel::kCols> AlarmViewModel::kHeader = {"Слот", "Время", "Авария"};

void AlarmViewModel::FillGroups() {
  groups_.clear();
  group_index_.clear();
  for (std::size_t g = 0; g < GROUPS.size(); ++g) {
    // Unused groups are left out, so list and table positions differ: with entry 1 of three
    // unused, group_index_ becomes 0, 2.
    if (!GROUPS[g].Used) continue;
    groups_.push_back(GROUPS[g].Name);
    group_index_.push_back(int(g));
  }
  group_ = -1;
  addresses_.clear();
  address_ = -1;
  if (!groups_.empty()) ChooseGroup(0);
}

ReadStatus AlarmViewModel::Open(const std::filesystem::path& file, const std::string& day) {
  day_ = day;
  lines_.clear();
  FillGroups();
  return ReadAlarms(file, lines_);
}

void AlarmViewModel::OpenLines(std::vector<AlertLine> lines, const std::string& day) {
  day_ = day;
  FillGroups();
  lines_ = std::move(lines);
}

void AlarmViewModel::Close() {
  lines_.clear();
  groups_.clear();
  addresses_.clear();
  group_index_.clear();
  group_ = address_ = -1;
}

void AlarmViewModel::ChooseGroup(int index) {
  // A bad index leaves the present choice untouched.
  if (index < 0 || index >= int(groups_.size())) return;
  group_ = index;
  addresses_.clear();
  address_ = -1;
  const int g = group_index_[std::size_t(index)];
  // GROUPS may have become shorter since FillGroups stored the index; the group then shows no
  // addresses.
  if (g < 0 || g >= int(GROUPS.size())) return;
  for (int n : GROUPS[std::size_t(g)].Nodes)
    if (n >= 1 && n <= DEV_MAX && DEVS[n].Used) addresses_.push_back(MakeIP(DEVS[n]));
  if (!addresses_.empty()) address_ = 0;
}

void AlarmViewModel::ChooseAddress(int index) {
  if (index >= 0 && index < int(addresses_.size())) address_ = index;
}

std::vector<AlarmViewModel::Row> AlarmViewModel::Rows() const {
  std::vector<Row> rows;
  // Stays -1 while the chosen group has no used node; otherwise it is a valid index into
  // addresses_.
  if (address_ < 0) return rows;
  const std::string& addr = addresses_[std::size_t(address_)];
  for (const AlertLine& l : lines_)
    if (l.address == addr && l.date == day_) rows.push_back({l.slot, l.time, l.text});
  return rows;
}

}  // namespace oldlog
