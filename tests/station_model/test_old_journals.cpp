// The views of old journal files without a window: natural order, the activity view's
// cascade and header sorting, the alarm view's choice, and files that are missing or
// not journals at all.
#include <gtest/gtest.h>

#include <fstream>

#include "fixture.h"
#include "old_journal_model.h"
#include "text/cp1251.h"

using namespace oldlog;
using stattable::NaturalCompare;

// Each pair is compared both ways round. A sort relies on swapped arguments giving the opposite
// sign, and on equal texts giving 0 in both directions.
TEST(NaturalOrder, RunsOfDigitsCompareAsNumbers) {
  struct Case { const char* a; const char* b; int sign; };
  const Case cases[] = {
      {"узел 2", "узел 10", -1},
      {"10.0.0.9", "10.0.0.10", -1},
      {"10.0.1.1", "10.0.0.200", 1},
      {"Админ", "админ", 0},  // case is ignored, Cyrillic too
      {"abc", "ABD", -1},
      {"a01", "a1", 0},       // equal by runs
      {"a", "a1", -1},
      {"1a", "a", -1},        // a number before text
      {"99999999999999999999999", "100000000000000000000000", -1},  // longer than any integer type
      {"09.12.2026", "10.12.2026", -1},
      {"", "", 0},
      {"", "a", -1},
  };
  for (const Case& c : cases) {
    const int r = NaturalCompare(c.a, c.b);
    // Reduced to -1, 0 or 1, because only the sign of the result matters and not its size.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    const int back = NaturalCompare(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " vs " << c.a;
  }
}

namespace {

// Builds a file image as the parsers expect it: a title line, CRLF ends and CP1251 bytes. The
// title is not a record and enters neither the read nor the skipped count.
std::string Journal(std::initializer_list<const char*> lines) {
  std::string t = "Журнал\r\n";
  for (const char* l : lines) t += std::string(l) + "\r\n";
  return plat::utf8_to_cp1251(t);
}

// Fields are user, date with time, group, address and action. The fourth line has a word in place
// of the date, so it is the one that gets skipped: five lines give 4 read and 1 skipped.
const std::string kActions = Journal({
    "admin\t09.12.2026 10:00:05\tГ1\t10.0.0.1\tВход",
    "oper\t09.12.2026 11:00:00\tГ1\t10.0.0.2\tУзел добавлен",
    "admin\t10.12.2026 08:30:00\tГ2\t10.0.0.10\tВыход",
    "admin\tвчера\tГ2\t10.0.0.3\tбез даты",
    "oper\t10.12.2026 09:00:00\tГ2\t10.0.0.9\tВход",
});

// Returns the texts whether ticked or not, with the "all" line at index 0; real items therefore
// start at 1, which is the numbering Click uses.
std::vector<std::string> Texts(const stattable::CheckList& l) {
  std::vector<std::string> v;
  for (int i = 0; i < l.Count(); ++i) v.push_back(l.Text(i));
  return v;
}

// Uses EXPECT and not ASSERT, since a fatal assertion needs a function that returns void.
ActivityModel Opened() {
  std::vector<LogLine> lines;
  const ReadStatus st = ParseActionLog(kActions, lines);
  EXPECT_EQ(st.lines, 4);
  EXPECT_EQ(st.skipped, 1);
  ActivityModel m;
  m.OpenLines(lines);
  return m;
}

}  // namespace

TEST(ActivityView, OpeningListsUsersDatesAndActions) {
  ActivityModel m = Opened();
  EXPECT_EQ(Texts(m.List(0)), (std::vector<std::string>{"Все пользователи", "admin", "oper"}));
  EXPECT_EQ(Texts(m.List(1)), (std::vector<std::string>{"Все даты", "09.12.2026", "10.12.2026"}));
  // Actions stand in order of first appearance in the journal, not alphabetically.
  EXPECT_EQ(Texts(m.List(2)), (std::vector<std::string>{"Все действия", "Вход", "Узел добавлен", "Выход"}));
  ASSERT_EQ(m.Rows().size(), 4u);
  // The journal's single date and time field becomes two cells, so five fields give six columns.
  EXPECT_EQ(m.Rows()[0], (ActivityModel::Row{"admin", "09.12.2026", "10:00:05", "Г1", "10.0.0.1", "Вход"}));
}

TEST(ActivityView, CascadeFromUsersToDatesToActions) {
  ActivityModel m = Opened();
  m.Click(ActivityModel::kUsers, 2, false);  // without "oper"
  EXPECT_FALSE(m.List(0).Ticked(0));
  EXPECT_EQ(Texts(m.List(2)), (std::vector<std::string>{"Все действия", "Вход", "Выход"}));
  EXPECT_EQ(m.Rows().size(), 2u);
  // Index 2 is still 10.12.2026, because admin has lines on both days and the date list kept its
  // two dates. What remains is admin's single entry of the 9th.
  m.Click(ActivityModel::kDates, 2, false);  // only 09.12.2026
  EXPECT_EQ(Texts(m.List(2)), (std::vector<std::string>{"Все действия", "Вход"}));
  ASSERT_EQ(m.Rows().size(), 1u);
  EXPECT_EQ(m.Rows()[0][5], "Вход");
  // Unticking the last user: only the "all" lines are left and the grid is empty.
  m.Click(ActivityModel::kUsers, 1, false);
  EXPECT_EQ(m.List(1).Count(), 1);
  EXPECT_EQ(m.List(2).Count(), 1);
  EXPECT_TRUE(m.Rows().empty());
}

TEST(ActivityView, HeaderClicksSortNaturallyUpThenDown) {
  ActivityModel m = Opened();
  m.HeaderClick(4);  // "IP-адрес"
  EXPECT_EQ(m.Header()[4], "IP-адрес  ^");
  std::vector<std::string> ips;
  for (const auto& r : m.Rows()) ips.push_back(r[4]);
  EXPECT_EQ(ips, (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.9", "10.0.0.10"}));
  m.HeaderClick(1);  // "Дата": ascending, the other caption plain again
  EXPECT_EQ(m.Header()[1], "Дата  ^");
  EXPECT_EQ(m.Header()[4], "IP-адрес");
  EXPECT_EQ(m.Rows().front()[1], "09.12.2026");
  // A second click on the same column turns the direction round, while a click on another column
  // starts ascending.
  m.HeaderClick(1);
  EXPECT_EQ(m.Header()[1], "Дата  v");
  EXPECT_EQ(m.Rows().front()[1], "10.12.2026");
  // A right click sorts by the first column in the current (descending) direction.
  m.RightClick();
  EXPECT_EQ(m.Rows().front()[0], "oper");
  EXPECT_EQ(m.Rows().back()[0], "admin");
}

TEST(OldJournalFiles, MissingAndMalformedFilesSaySoAndLeaveTheViewEmpty) {
  // mkdtemp writes the final name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char tmpl[] = "/tmp/owl-oldlog-XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(tmpl);
  ActivityModel m;
  ReadStatus st = m.Open(dir / "ActionLog.txt");
  EXPECT_FALSE(st.found);
  EXPECT_NE(st.message.find("не найден"), std::string::npos);
  EXPECT_TRUE(m.Rows().empty());
  // Only the "all" line is left, as for a journal without lines.
  EXPECT_EQ(m.List(0).Count(), 1);

  {
    // The inner block closes the stream, so the bytes are on disk before Open reads them.
    std::ofstream out(dir / "ActionLog.txt", std::ios::binary);
    static const char kGarbage[] = "\x00\xff\x01\tgarbage\t\t\n\xfe\xfe";
    // The length is passed explicitly because the data starts with a zero byte; built from the
    // pointer alone the string would be empty.
    out << "title\n" << std::string(kGarbage, sizeof kGarbage - 1) << "\n\n\n";
  }
  st = m.Open(dir / "ActionLog.txt");
  EXPECT_TRUE(st.found);
  EXPECT_EQ(st.lines, 0);
  EXPECT_GT(st.skipped, 0);
  EXPECT_NE(st.message.find("не похож на журнал"), std::string::npos);
  EXPECT_TRUE(m.Rows().empty());

  // The path exists but cannot be read as a journal. The failure must come back as a message in
  // the status, with no alerts added.
  std::filesystem::create_directory(dir / "Alarms.txt");  // not a file at all
  std::vector<AlertLine> alerts;
  st = ReadAlarms(dir / "Alarms.txt", alerts);
  EXPECT_FALSE(st.message.empty());
  EXPECT_TRUE(alerts.empty());
  std::filesystem::remove_all(dir);
}

// Nodes belong to the group added just before them: the first two to "Г1", the third to "Г2".
TEST_F(MapTest, AlarmViewShowsTheChosenNodeAndDay) {
  AddArea("A");
  Group_Add("Г1", 16, 16, "");
  AddNode("Шасси", NK_3U, "10.0.0.1");
  AddNode("Блок", NK_2U, "10.0.0.2");
  Group_Add("Г2", 16, 60, "");
  AddNode("Другой", NK_3U, "10.0.0.3");
  std::vector<AlertLine> lines;
  const ReadStatus st = ParseAlarms(Journal({
      "09.12.2026 10:00:00\tx\t10.0.0.1\t3\tLOS",
      "09.12.2026 10:05:00\tx\t10.0.0.2/0-A\t1\tНет связи",
      "10.12.2026 10:00:00\tx\t10.0.0.1\t4\tAIS",
      "09.12.2026 12:00:00\tx\t10.0.0.1\t0\tНорма",
      "junk",
  }), lines);
  EXPECT_EQ(st.skipped, 1);
  AlarmViewModel m;
  m.OpenLines(lines, "09.12.2026");
  EXPECT_EQ(m.Groups(), (std::vector<std::string>{"Г1", "Г2"}));
  EXPECT_EQ(m.Addresses(), (std::vector<std::string>{"10.0.0.1", "10.0.0.2/0-A"}));
  EXPECT_EQ(m.Rows(), (std::vector<AlarmViewModel::Row>{{"3", "10:00:00", "LOS"}, {"0", "12:00:00", "Норма"}}));
  // Changing the day keeps the chosen group and address, leaving just the AIS line.
  m.SetDay("10.12.2026");
  EXPECT_EQ(m.Rows().size(), 1u);
  m.ChooseGroup(1);
  EXPECT_EQ(m.Addresses(), (std::vector<std::string>{"10.0.0.3"}));
  EXPECT_TRUE(m.Rows().empty());
}
