// The two views of old journal files without a window: the user activity view over
// "ActionLog.txt" (three cascading check lists: users, dates, actions; a grid sorted in
// natural order on a header click) and the alarm view over "Alarms.txt" (a group, one of
// its nodes and a day choose the rows). Both files lie directly in the log folder, are
// TAB-separated Windows-1251 text whose first line is a title, and are only read.
//
// A missing or unreadable file leaves a view empty and a line whose date-time does not
// parse is skipped; either way the view gets a message saying so (never a crash).
// Main thread only; each window owns its model while it is open.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "check_cascade.h"
#include "str_utils.h"

namespace oldlog {

// How a read went: found and readable, and how many lines were skipped.
struct ReadStatus {
  bool found = false;
  bool readable = false;
  int lines = 0;    // lines taken
  int skipped = 0;  // lines whose date-time did not parse
  // "" when every line was taken; else the message for the window.
  std::string message;
};

struct LogLine {
  std::string user, date, time, group, ip, action;
};
struct AlertLine {
  std::string date, time, address, slot, text;
};

// The lines of a journal's text (Windows-1251 bytes); the title line is skipped.
ReadStatus ParseActionLog(const std::string& bytes, std::vector<LogLine>& out);
ReadStatus ParseAlarms(const std::string& bytes, std::vector<AlertLine>& out);
// Reads a file of the log folder; fills status.found/readable and the message.
ReadStatus ReadActionLog(const std::filesystem::path& file, std::vector<LogLine>& out);
ReadStatus ReadAlarms(const std::filesystem::path& file, std::vector<AlertLine>& out);

// The user activity view.
class ActivityModel {
 public:
  enum Box { kUsers = 0, kDates = 1, kActions = 2 };
  static constexpr int kCols = 6;
  using Row = std::array<std::string, kCols>;

  // On show: header reset, the lines read from file, the user box filled and all ticked.
  ReadStatus Open(const std::filesystem::path& file);
  // Same over lines already read (tests).
  void OpenLines(std::vector<LogLine> lines);
  void Close();

  // The click-check step of a box; every step ends by refilling the rows.
  void Click(int box, int item, bool ticked);
  const stattable::CheckList& List(int box) const { return lists_.at(std::size_t(box)); }

  const std::array<std::string, kCols>& Header() const { return header_; }
  const std::vector<Row>& Rows() const { return rows_; }
  // A left click on a header cell: that column sorted, ascending unless its caption
  // already ends in "^"; its caption marked "  ^" or "  v", the others plain.
  void HeaderClick(int col);
  // A right click: sorted again by the first column in the current direction.
  void RightClick();

 private:
  void Fill(int box);
  void FillRows();
  void Sort(int col, bool ascending);

  std::vector<LogLine> lines_;
  std::array<stattable::CheckList, 3> lists_;
  std::array<std::string, kCols> header_;
  std::vector<Row> rows_;
  bool ascending_ = true;
};

// The alarm view.
class AlarmViewModel {
 public:
  static constexpr int kCols = 3;
  using Row = std::array<std::string, kCols>;
  static const std::array<const char*, kCols> kHeader;

  // On show: the day (dd.mm.yyyy), the groups of the map, the first group and its first
  // node chosen, then the file read.
  ReadStatus Open(const std::filesystem::path& file, const std::string& day);
  void OpenLines(std::vector<AlertLine> lines, const std::string& day);
  void Close();

  const std::vector<std::string>& Groups() const { return groups_; }
  const std::vector<std::string>& Addresses() const { return addresses_; }
  // Choosing a group refills the addresses and chooses the first.
  void ChooseGroup(int index);
  void ChooseAddress(int index);
  void SetDay(const std::string& day) { day_ = day; }
  int Group() const { return group_; }
  int Address() const { return address_; }

  // The rows of the chosen address and day, in file order.
  std::vector<Row> Rows() const;

 private:
  void FillGroups();
  std::vector<AlertLine> lines_;
  std::vector<std::string> groups_, addresses_;
  std::vector<int> group_index_;  // index in GROUPS of each listed group
  int group_ = -1, address_ = -1;
  std::string day_;
};

}  // namespace oldlog
