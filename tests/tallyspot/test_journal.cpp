/*
 * Checks how text journals of alarms, actions, parameters and statistics become records in memory.
 * Most tests write a small file into a temporary directory of their own, read it with OpenLog,
 * which goes by the file's extension, and look at the records through alarm_line, action_line or
 * param_line. The first tests take the building blocks alone: the kind from the extension, cutting
 * at tabs, date parsing and the title row. Later ones feed damaged, cut short, UTF-8 and very long
 * input, then compare runs with different thread counts. A test asserts ok() before it looks into
 * the journal, because a failed read need not leave one.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/journal.h"
#include "core/str_utils.h"
#include "fixtures.h"
#include "text/cp1251.h"
#include "time/tdatetime.h"

using namespace tally;
using fixtures::TempDir;
using fixtures::write_journal;

namespace {

// The count is in copies, not bytes: repeat("Ж", 250) gives 250 characters but 500 bytes in UTF-8,
// which matters to the tests of the 200-character limit.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

plat::TDateTime at(int y, int mo, int d, int h, int mi, int s) {
  return plat::tdt_from_civil({y, mo, d, h, mi, s, 0});
}

}  // namespace

// The comparison is case-sensitive and looks at the last extension alone, so ".ALARMS" and
// ".alarms.bak" give None, and so does a bare "alarms" without a dot. The part of the name before
// the extension plays no role.
TEST(JournalKind, ToldApartByExactExtension) {
  const struct {
    const char* name;
    JournalKind kind;
  } cases[] = {
      {"Alarms_15.12.2024.alarms", JournalKind::Alarms},
      {"ActionLog_15.12.2024.action", JournalKind::Action},
      {"Parameters.param", JournalKind::Param},
      {"Statatistic_15.12.2024.stat", JournalKind::Stat},
      {"Alarms_15.12.2024.ALARMS", JournalKind::None},
      {"Parameters.Param", JournalKind::None},
      {"RegParameters.txt", JournalKind::None},
      {"Alarms_15.12.2024.alarms.bak", JournalKind::None},
      {"alarms", JournalKind::None},
  };
  for (const auto& c : cases) EXPECT_EQ(kind_from_path(c.name), c.kind) << c.name;
  // The time column is counted too, and in action logs the user column before it. Code that walks
  // the other columns of a parameter log therefore runs from 1 to 7.
  EXPECT_EQ(column_count(JournalKind::Alarms), 7);
  EXPECT_EQ(column_count(JournalKind::Action), 6);
  EXPECT_EQ(column_count(JournalKind::Param), 8);
  EXPECT_EQ(column_count(JournalKind::Stat), 8);
}

TEST(CutField, SplitsAtEveryTabAndTakesTheRestWithoutOne) {
  // CutField changes both arguments: the field gets the text before the first tab, and the text
  // keeps what follows that tab. "a\t" and "abc" both leave an empty rest, so the rest alone does
  // not tell whether a tab was there.
  const struct {
    const char* text;
    const char* field;
    const char* rest;
  } cases[] = {
      {"a\tb\tc", "a", "b\tc"},
      {"a\t\tb", "a", "\tb"},  // an empty field keeps its column
      {"\tb", "", "b"},
      {"a\t", "a", ""},
      {"abc", "abc", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    // The field starts as "old" so that a case with an empty result fails if CutField leaves its
    // output untouched.
    std::string text = c.text, field = "old";
    CutField(text, '\t', field);
    EXPECT_EQ(field, c.field) << c.text;
    EXPECT_EQ(text, c.rest) << c.text;
  }
  EXPECT_TRUE(fInList({"Норма", "Авария"}, "Авария"));
  // Matching is exact, with no case folding, and an empty list holds nothing, not even the empty
  // string.
  EXPECT_FALSE(fInList({"Норма", "Авария"}, "авария"));
  EXPECT_FALSE(fInList({}, ""));
}

TEST(JournalTime, ReadsDatesWithoutTheLocale) {
  // The order is day, month, four-digit year. The time or just its seconds may be left out and
  // count as zero, single digits and extra spaces are accepted, and a fraction of a second is
  // kept. A day the month does not have, hour 24, minute 60 or trailing text makes the whole stamp
  // fail instead of rolling over to a neighbouring date.
  const struct {
    const char* text;
    bool ok;
    plat::TDateTime expect;
  } cases[] = {
      {"15.12.2024 08:00:01", true, at(2024, 12, 15, 8, 0, 1)},
      {"1.2.2024 8:05:03", true, at(2024, 2, 1, 8, 5, 3)},
      {"29.02.2024 23:59:59", true, at(2024, 2, 29, 23, 59, 59)},
      {"15.12.2024 08:00", true, at(2024, 12, 15, 8, 0, 0)},
      {"15.12.2024", true, at(2024, 12, 15, 0, 0, 0)},
      {" 15.12.2024  08:00:01 ", true, at(2024, 12, 15, 8, 0, 1)},
      {"15.12.2024 08:00:01.250", true, at(2024, 12, 15, 8, 0, 1) + 0.25 / 86400.0},
      {"", false, 0},
      {"31.02.2024 10:00:00", false, 0},
      {"29.02.2023 10:00:00", false, 0},
      {"15.12.24 10:00:00", false, 0},
      {"2024-12-15 10:00:00", false, 0},
      {"12/15/2024 10:00:00", false, 0},
      {"15.12.2024 24:00:00", false, 0},
      {"15.12.2024 10:60:00", false, 0},
      {"15.12.2024 10:00:00 PM", false, 0},
      {"15.12.2024T10:00:00", false, 0},
      {"Время", false, 0},
  };
  for (const auto& c : cases) {
    int32_t day = -1;
    uint32_t ms = 0;
    EXPECT_EQ(parse_journal_time(c.text, day, ms), c.ok) << c.text;
    if (c.ok) {
      // The parser gives a whole day and the milliseconds within it, while the expected value is
      // one number of days. For 08:00:01.250 ms is 28801250, and dividing by 86400000 turns it
      // into the fraction of the day. The tolerance of 1e-9 day is about 0.09 ms, so an error of a
      // single millisecond would show.
      EXPECT_NEAR(day + ms / 86400000.0, c.expect, 1e-9) << c.text;
    }
  }
}

TEST(TitleRow, CellsPerColumnAndTheRestInTheLast) {
  // The row goes in as CP1251 bytes, as it stands in a file, and the cells come out as UTF-8.
  const std::string title = plat::utf8_to_cp1251(fixtures::kAlarmTitle);
  auto cells = ReadTitleRow(title, 7);
  ASSERT_EQ(cells.size(), 7u);
  EXPECT_EQ(cells[0], "Время");
  EXPECT_EQ(cells[6], "Имя аварии/Комментарий");
  // The number of cells is the number of columns asked for, whatever the row holds: missing cells
  // are filled with empty strings, and surplus tabs stay inside the last cell. Code may therefore
  // index titles by column without checking the size.
  cells = ReadTitleRow("a\tb", 4);
  EXPECT_EQ(cells, (std::vector<std::string>{"a", "b", "", ""}));
  cells = ReadTitleRow("a\tb\tc\td", 3);
  EXPECT_EQ(cells, (std::vector<std::string>{"a", "b", "c\td"}));
}

TEST(ReadAlarmLog, FieldsEmptyFieldsShortLinesAndTabsInTheText) {
  TempDir dir;
  const auto path = write_journal(dir / "Alarms_15.12.2024.alarms",
                                  {fixtures::kAlarmTitle,
                                   "15.12.2024 08:00:01\tМагистраль\t10.0.0.5\tУзел-1\t[3] DK-01\tАвария\tНет сигнала",
                                   "15.12.2024 08:00:02\tМагистраль\t\tУзел-2\t-\tНорма\tСвязь есть",
                                   "15.12.2024 08:00:03\tМагистраль\t10.0.0.7\tУзел-3\t-\tАвария\tтекст\tс\tтабуляцией",
                                   "15.12.2024 08:00:04\tКольцо"});
  const ReadResult res = ReadAlarmLog(path);
  ASSERT_TRUE(res.ok()) << res.error;
  const Journal& j = *res.journal;
  ASSERT_EQ(j.size(), 4u);
  EXPECT_EQ(j.titles[5], "Состояние");

  TAlarmLine a = alarm_line(j, 0);
  EXPECT_NEAR(a.Time, at(2024, 12, 15, 8, 0, 1), 1e-9);
  EXPECT_EQ(a.Group, "Магистраль");
  EXPECT_EQ(a.Address, "10.0.0.5");
  EXPECT_EQ(a.Name, "Узел-1");
  EXPECT_EQ(a.Board, "[3] DK-01");
  EXPECT_EQ(a.Level, "Авария");
  EXPECT_EQ(a.Text, "Нет сигнала");

  // Two tabs in a row: the address stays empty and nothing moves to the left.
  a = alarm_line(j, 1);
  EXPECT_EQ(a.Address, "");
  EXPECT_EQ(a.Name, "Узел-2");
  EXPECT_EQ(a.Level, "Норма");
  EXPECT_EQ(a.Text, "Связь есть");

  // The seventh column takes the rest of the line, so tabs typed into an alarm text survive and do
  // not count as further columns.
  EXPECT_EQ(alarm_line(j, 2).Text, "текст\tс\tтабуляцией");

  // This line has two fields out of seven but ends with a line end, so it is kept and its missing
  // fields read as empty. A last line that is short and has no line end is dropped instead, as
  // BlankLinesLfEndsAndALastLineCutShort shows.
  a = alarm_line(j, 3);
  EXPECT_EQ(a.Group, "Кольцо");
  EXPECT_EQ(a.Address, "");
  EXPECT_EQ(a.Text, "");
}

// The limit counts characters, not bytes. 250 times "Ж" becomes 200 letters, which are 400 bytes
// in UTF-8, and 150 times "ab" becomes 100 times "ab". The second record has exactly 200
// characters in both fields and must come through unchanged.
TEST(ReadAlarmLog, LongFieldsAreCutTo200Characters) {
  TempDir dir;
  const std::string long_group = repeat("Ж", 250);
  const std::string long_text = repeat("ab", 150);
  const auto path = write_journal(
      dir / "a.alarms",
      {fixtures::kAlarmTitle, "15.12.2024 08:00:01\t" + long_group + "\t1.1.1.1\tУзел\t-\tАвария\t" + long_text,
       "15.12.2024 08:00:02\t" + repeat("Ж", 200) + "\t1.1.1.1\tУзел\t-\tАвария\t" + repeat("ab", 100)});
  const ReadResult res = ReadAlarmLog(path);
  ASSERT_TRUE(res.ok()) << res.error;
  const Journal& j = *res.journal;
  EXPECT_EQ(alarm_line(j, 0).Group, repeat("Ж", 200));
  EXPECT_EQ(alarm_line(j, 0).Text, repeat("ab", 100));
  // The cut texts equal the 200-character ones, so the filter box lists them once.
  EXPECT_EQ(j.pool(1).size(), 1u);
  // chars() gives the length in characters: the stored group is 400 bytes long in UTF-8, yet 200
  // is expected.
  EXPECT_EQ(j.pool(1).chars(0), 200u);
}

// An action line has the user in the first column and the time in the second, unlike the other
// kinds. Its last field is exempt from the 200-character cut, so all 360 characters come back, and
// a tab inside it is kept as well.
TEST(ReadActionLog, UserFirstAndActionsOfAnyLength) {
  TempDir dir;
  const std::string long_action = repeat("действие ", 40);  // 360 characters
  const auto path = write_journal(dir / "ActionLog_15.12.2024.action",
                                  {fixtures::kActionTitle,
                                   "Администратор\t15.12.2024 07:59:00\t---\t---\t---\tЗапуск программы",
                                   "Иванов\t15.12.2024 08:10:00\tМагистраль\t10.0.0.5\tУзел-1\t" + long_action,
                                   "Иванов\t15.12.2024 08:11:00\tМагистраль\t10.0.0.5\tУзел-1\tшаг\t2"});
  const ReadResult res = OpenLog(path);
  ASSERT_TRUE(res.ok()) << res.error;
  const Journal& j = *res.journal;
  ASSERT_EQ(j.kind, JournalKind::Action);
  ASSERT_EQ(j.size(), 3u);
  ActLine a = action_line(j, 0);
  EXPECT_EQ(a.User, "Администратор");
  EXPECT_NEAR(a.Time, at(2024, 12, 15, 7, 59, 0), 1e-9);
  EXPECT_EQ(a.Group, "---");
  EXPECT_EQ(a.Action, "Запуск программы");
  EXPECT_EQ(action_line(j, 1).Action, long_action);
  EXPECT_EQ(action_line(j, 1).IP, "10.0.0.5");
  EXPECT_EQ(action_line(j, 2).Action, "шаг\t2");
}

TEST(ReadParamLog, ParameterAndStatisticsLogs) {
  TempDir dir;
  const std::vector<std::string> lines = {
      fixtures::kParamTitle,
      "10.12.2024 18:30:00\tМагистраль\t10.0.0.5\tУзел-1\tDK-01[3]\tUAS\t1 д. 01:01:01\tс",
      "11.12.2024 01:00:00\tМагистраль\t10.0.0.5\tУзел-1\tPW-02[1]\tНапряжение\t-48,2\tВ\tлишнее",
      "12.12.2024 09:00:00\tКольцо\t10.0.1.1/3-A\tУзел-2\tPW-02[1]\tТок\t\t"};
  // The same lines are written under both extensions, so nothing in the content can tell the kinds
  // apart and j.kind has to follow from the file name.
  for (JournalKind kind : {JournalKind::Param, JournalKind::Stat}) {
    const auto path = write_journal(dir / (kind == JournalKind::Param ? "Parameters.param" : "S.stat"), lines);
    const ReadResult res = OpenLog(path);
    ASSERT_TRUE(res.ok()) << res.error;
    const Journal& j = *res.journal;
    EXPECT_EQ(j.kind, kind);
    ASSERT_EQ(j.size(), 3u);
    TParamLine p = param_line(j, 0);
    EXPECT_EQ(p.Board, "DK-01[3]");
    EXPECT_EQ(p.Param, "UAS");
    EXPECT_EQ(p.Value, "1 д. 01:01:01");
    EXPECT_EQ(p.Units, "с");
    // The line has one field more than the eight columns; the surplus joins the units with its tab
    // instead of being lost.
    EXPECT_EQ(param_line(j, 1).Units, "В\tлишнее");
    p = param_line(j, 2);
    EXPECT_EQ(p.Address, "10.0.1.1/3-A");
    EXPECT_EQ(p.Value, "");
    EXPECT_EQ(p.Units, "");
    // The time of day is dropped: the first record is from 18:30 on the 10th, and first_day is
    // still the whole day number of the 10th.
    EXPECT_EQ(j.first_day(), int32_t(at(2024, 12, 10, 0, 0, 0)));
    EXPECT_EQ(j.last_day(), int32_t(at(2024, 12, 12, 0, 0, 0)));
  }
}

TEST(ReadJournal, TitleOnlyAndEmptyFiles) {
  TempDir dir;
  ReadResult res = OpenLog(write_journal(dir / "t.alarms", {fixtures::kAlarmTitle}));
  ASSERT_TRUE(res.ok()) << res.error;
  EXPECT_EQ(res.journal->size(), 0u);
  EXPECT_EQ(res.journal->titles[0], "Время");

  // Without a line end the title is also the last line of the file, and it must still be taken as
  // the title and not lost as an unfinished record.
  res = OpenLog(write_journal(dir / "t2.alarms", {fixtures::kAlarmTitle}, false));
  ASSERT_TRUE(res.ok()) << res.error;
  EXPECT_EQ(res.journal->size(), 0u);
  EXPECT_EQ(res.journal->titles[6], "Имя аварии/Комментарий");

  // An empty file is a valid journal without records; its column count can come from nothing but
  // the kind.
  fixtures::write_bytes(dir / "empty.param", "");
  res = OpenLog(dir / "empty.param");
  ASSERT_TRUE(res.ok()) << res.error;
  EXPECT_EQ(res.journal->size(), 0u);
  EXPECT_EQ(res.journal->columns(), 8);
}

TEST(ReadJournal, AFirstLineThatIsARecordIsNotTakenForTheTitle) {
  TempDir dir;
  ReadResult res = OpenLog(write_journal(dir / "a.alarms", {"15.12.2024 08:00:01\tГ\t1\tУ\t-\tАвария\tт",
                                                            "15.12.2024 08:00:02\tГ\t1\tУ\t-\tНорма\tт"}));
  ASSERT_TRUE(res.ok()) << res.error;
  ASSERT_EQ(res.journal->size(), 2u);
  // With no title in the file the journal gets the standard titles of its kind, so a reader of
  // titles finds them filled either way.
  EXPECT_EQ(res.journal->titles, standard_titles(JournalKind::Alarms));
  EXPECT_EQ(alarm_line(*res.journal, 0).Level, "Авария");

  res = OpenLog(write_journal(dir / "a.action", {"Иванов\t15.12.2024 08:00:01\t---\t---\t---\tВыход", "bad"}));
  ASSERT_TRUE(res.ok()) << res.error;
  EXPECT_EQ(res.journal->size(), 1u);
  EXPECT_EQ(res.first_skipped_line, 2u);  // line numbers still count from the first line of the file
  // Joins the standard titles of a kind with tabs to rebuild its title line. This ties the
  // fixtures to standard_titles: if one of them changes alone, these checks fail, and so would the
  // tests that write the one and expect the other.
  const auto joined = [](JournalKind kind) {
    std::string out;
    for (const auto& t : standard_titles(kind)) out += (out.empty() ? "" : "\t") + t;
    return out;
  };
  EXPECT_EQ(joined(JournalKind::Alarms), fixtures::kAlarmTitle);
  EXPECT_EQ(joined(JournalKind::Action), fixtures::kActionTitle);
  EXPECT_EQ(joined(JournalKind::Param), fixtures::kParamTitle);
  EXPECT_EQ(joined(JournalKind::Stat), fixtures::kStatTitle);
}

// A damaged line (a crash, a disk error, a hand edit) is left out and counted; every
// readable line around it is read.
TEST(ReadJournal, DamagedLinesAreSkippedAndCounted) {
  // The good lines end in т1, т2 and т3, so the list of texts shows which records survived and in
  // what order. The junk line has all seven fields and fails through its time stamp alone.
  const std::string a = "15.12.2024 08:00:01\tГ\t1\tУ\t-\tАвария\tт1";
  const std::string b = "15.12.2024 08:00:02\tГ\t1\tУ\t-\tНорма\tт2";
  const std::string c = "15.12.2024 08:00:03\tГ\t1\tУ\t-\tАвария\tт3";
  const std::string junk = "мусор строка\tГ\t1\tУ\t-\tАвария\tт";
  const struct {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::string> texts;  // alarm texts of the records read
    std::size_t skipped, first;
    std::string first_text;
  } cases[] = {
      {"first", {junk, a, b, c}, {"т1", "т2", "т3"}, 1, 2, "мусор строка"},
      {"middle", {a, b, "32.12.2024 08:00:03\tГ\t1\tУ\t-\tАвария\tт", c}, {"т1", "т2", "т3"}, 1, 4,
       "32.12.2024 08:00:03"},
      {"last", {a, b, c, junk}, {"т1", "т2", "т3"}, 1, 5, "мусор строка"},
      // A line cut short by a crash, with the next start's line written after it.
      {"cut short", {a, "15.12.2024 08:0" + b, c}, {"т1", "т3"}, 1, 3, "15.12.2024 08:015.12.2024 08:00:02"},
      {"several", {a, junk, b, "только текст", "", c, "99.99.9999"}, {"т1", "т2", "т3"}, 3, 3, "мусор строка"},
      {"all", {junk, "только текст", "15.12.2024 25:00:00\tГ"}, {}, 3, 2, "мусор строка"},
  };
  TempDir dir;
  for (const auto& tc : cases) {
    std::vector<std::string> lines = {fixtures::kAlarmTitle};
    lines.insert(lines.end(), tc.lines.begin(), tc.lines.end());
    // Counts, line numbers and the message must be the same whether one thread reads the file or
    // three, although a thread that starts in the middle cannot know its line number from its own
    // part.
    for (unsigned threads : {1u, 3u}) {
      const ReadResult res = OpenLog(write_journal(dir / "a.alarms", lines), nullptr, ReadOptions{threads, 1});
      ASSERT_TRUE(res.ok()) << tc.what << ": " << res.error;
      std::vector<std::string> texts;
      for (std::size_t r = 0; r < res.journal->size(); ++r) texts.emplace_back(alarm_line(*res.journal, r).Text);
      EXPECT_EQ(texts, tc.texts) << tc.what;
      EXPECT_EQ(res.skipped_lines, tc.skipped) << tc.what;
      EXPECT_EQ(res.first_skipped_line, tc.first) << tc.what;
      // The message names the file without its directory, the line of the first damage and the
      // text of that line's time field. Later damage shows in the count alone.
      EXPECT_EQ(res.skipped_message, "Ошибка в строке " + std::to_string(tc.first) + " журнала «a.alarms»: «" +
                                         tc.first_text + "» не является датой и временем.")
          << tc.what;
      EXPECT_EQ(res.journal->titles, standard_titles(JournalKind::Alarms)) << tc.what;
    }
  }

  // A journal without damage says nothing of skipped lines.
  const ReadResult res = OpenLog(write_journal(dir / "b.action", {fixtures::kActionTitle, "только текст"}));
  ASSERT_TRUE(res.ok()) << res.error;
  // Damage is not a failure: even when no data line can be read, ok() holds and the journal is
  // empty. A caller that wants to warn the user has to look at skipped_lines.
  EXPECT_EQ(res.journal->size(), 0u);
  EXPECT_EQ(res.skipped_lines, 1u);
  const ReadResult clean = OpenLog(write_journal(dir / "c.alarms", {fixtures::kAlarmTitle, a, b}));
  ASSERT_TRUE(clean.ok()) << clean.error;
  EXPECT_EQ(clean.skipped_lines, 0u);
  EXPECT_EQ(clean.first_skipped_line, 0u);
  EXPECT_TRUE(clean.skipped_message.empty());
}

TEST(ReadJournal, BlankLinesLfEndsAndALastLineCutShort) {
  TempDir dir;
  // LF alone ends a line as well; blank lines hold no record.
  fixtures::write_bytes(dir / "a.alarms", plat::utf8_to_cp1251(fixtures::kAlarmTitle +
                                                                "\n15.12.2024 08:00:01\tГ\t1\tУ\t-\tАвария\tт\n"
                                                                "\r\n\n15.12.2024 08:00:02\tГ\t1\tУ\t-\tНорма\tт\n"));
  ReadResult res = OpenLog(dir / "a.alarms");
  ASSERT_TRUE(res.ok()) << res.error;
  ASSERT_EQ(res.journal->size(), 2u);
  EXPECT_EQ(alarm_line(*res.journal, 1).Level, "Норма");
  EXPECT_EQ(alarm_line(*res.journal, 0).Text, "т");

  // The station may be writing the last line: cut short of its fields it is left out,
  // whether the cut falls inside the time stamp or later; a whole last line without its
  // line end is kept.
  res = OpenLog(write_journal(dir / "b.alarms",
                              {fixtures::kAlarmTitle, "15.12.2024 08:00:01\tГ\t1\tУ\t-\tАвария\tт", "15.12.2024 08:0"},
                              false));
  ASSERT_TRUE(res.ok()) << res.error;
  EXPECT_EQ(res.journal->size(), 1u);
  res = OpenLog(write_journal(dir / "c.alarms",
                              {fixtures::kAlarmTitle, "15.12.2024 08:00:01\tГ\t1\tУ\t-\tАвария\tт",
                               "15.12.2024 08:00:05\tГ\t1\tУ"},
                              false));
  ASSERT_TRUE(res.ok()) << res.error;
  // The unfinished line has a valid time stamp but four of its seven fields, so the missing line
  // end together with the field count gives it away.
  ASSERT_EQ(res.journal->size(), 1u);
  EXPECT_EQ(alarm_line(*res.journal, 0).Level, "Авария");
  res = OpenLog(write_journal(dir / "d.action",
                              {fixtures::kActionTitle, "Иванов\t15.12.2024 08:00:01\t---\t---\t---\tВход",
                               "Иванов\t15.12.2024 08:00:02\t---\t---\t---\tВых"},
                              false));
  ASSERT_TRUE(res.ok()) << res.error;
  ASSERT_EQ(res.journal->size(), 2u);
  // The cut falls inside the sixth and last field, so the line has all its fields and cannot be
  // told from a whole one. It is kept with the text as far as it was written.
  EXPECT_EQ(action_line(*res.journal, 1).Action, "Вых");
}

TEST(ReadJournal, EmptyFilesShowTheTitlesOfTheirKind) {
  TempDir dir;
  for (const char* name : {"e.alarms", "e.action", "e.param", "e.stat"}) {
    SCOPED_TRACE(name);
    fixtures::write_bytes(dir / name, "");
    const ReadResult res = OpenLog(dir / name);
    ASSERT_TRUE(res.ok()) << res.error;
    EXPECT_EQ(res.journal->size(), 0u);
    EXPECT_EQ(res.journal->titles, standard_titles(kind_from_path(dir / name)));
  }
}

TEST(ReadJournal, AJournalSavedAsUtf8IsReadAsUtf8) {
  TempDir dir;
  const std::string long_text = repeat("Ж", 250);
  // The bytes are put together by hand and written as they are, so the file really holds UTF-8.
  const std::string utf8 = fixtures::kAlarmTitle + "\r\n" +
                           "15.12.2024 08:00:01\tМагистраль\t10.0.0.5\tУзел-1\t-\tАвария\tНет сигнала\r\n" +
                           "15.12.2024 08:00:02\tКольцо\t10.0.0.6\tУзел-2\t-\tНорма\t" + long_text + "\r\n";
  fixtures::write_bytes(dir / "u.alarms", utf8);
  ReadResult res = OpenLog(dir / "u.alarms");
  ASSERT_TRUE(res.ok()) << res.error;
  ASSERT_EQ(res.journal->size(), 2u);
  EXPECT_EQ(res.journal->titles, standard_titles(JournalKind::Alarms));
  EXPECT_EQ(alarm_line(*res.journal, 0).Group, "Магистраль");
  EXPECT_EQ(alarm_line(*res.journal, 0).Text, "Нет сигнала");
  // Short fields keep 200 whole characters.
  EXPECT_EQ(alarm_line(*res.journal, 1).Text, repeat("Ж", 200));

  // The same text in CP1251 stays CP1251, and so does a file where only some texts would
  // pass for UTF-8.
  fixtures::write_bytes(dir / "c.alarms", plat::utf8_to_cp1251(utf8));
  res = OpenLog(dir / "c.alarms");
  ASSERT_TRUE(res.ok()) << res.error;
  EXPECT_EQ(alarm_line(*res.journal, 0).Group, "Магистраль");
  fixtures::write_bytes(dir / "m.alarms", plat::utf8_to_cp1251(fixtures::kAlarmTitle) + "\r\n" +
                                               "15.12.2024 08:00:01\t\xD0\xB0\t1\tУ\t-\tA\tB\r\n");
  res = OpenLog(dir / "m.alarms");
  ASSERT_TRUE(res.ok()) << res.error;
  // The bytes D0 B0 alone would be a valid UTF-8 letter, but the title and other fields in CP1251
  // rule UTF-8 out for the whole file. The pair is then read as two CP1251 characters, "Р" and
  // "°". Judging each field by itself would mix two codings in one journal.
  EXPECT_EQ(alarm_line(*res.journal, 0).Group, "Р°");
  EXPECT_EQ(res.journal->titles[0], "Время");
}

TEST(TextCoding, AsciiUtf8AndEverythingElse) {
  EXPECT_EQ(text_coding("abc\t1"), TextCoding::Ascii);
  EXPECT_EQ(text_coding("Узел"), TextCoding::Utf8);
  EXPECT_EQ(text_coding(plat::utf8_to_cp1251("Узел")), TextCoding::Other);
  EXPECT_EQ(text_coding("\xC0\x80"), TextCoding::Other);          // overlong
  EXPECT_EQ(text_coding("\xED\xA0\x80"), TextCoding::Other);      // surrogate
  EXPECT_EQ(text_coding("\xD0"), TextCoding::Other);               // cut
  // Combines the findings for two pieces of one text. Plain ASCII fits either coding and gives way
  // to the other finding, while Other wins over Utf8, since one invalid place is enough to rule
  // UTF-8 out.
  EXPECT_EQ(combine(TextCoding::Ascii, TextCoding::Utf8), TextCoding::Utf8);
  EXPECT_EQ(combine(TextCoding::Utf8, TextCoding::Other), TextCoding::Other);
}

TEST(ReadJournal, LinesLongerThanTheReadBuffer) {
  TempDir dir;
  const std::string huge = repeat("Щ", 700000);  // far more than one read block
  const auto path = write_journal(dir / "a.action", {fixtures::kActionTitle,
                                                     "Иванов\t15.12.2024 08:10:00\tГ\t1\tУ\t" + huge,
                                                     "Петров\t15.12.2024 08:11:00\tГ\t1\tУ\tВыход"});
  ReadResult res = OpenLog(path);
  ASSERT_TRUE(res.ok()) << res.error;
  ASSERT_EQ(res.journal->size(), 2u);
  // The action comes back whole, all 700000 letters, and the line after it must start at the right
  // place. The alarm text below runs through the same long reading but is cut to 200 characters.
  EXPECT_EQ(action_line(*res.journal, 0).Action, huge);
  EXPECT_EQ(action_line(*res.journal, 1).User, "Петров");

  // The title line itself is some 500000 characters long here; its surplus cells go into the last
  // title, and the record after it is still found.
  const auto path2 = write_journal(dir / "a.alarms", {repeat("Заголовок\t", 50000),
                                                      "15.12.2024 08:00:01\tГ\t1\tУ\t-\tАвария\t" + huge});
  res = OpenLog(path2);
  ASSERT_TRUE(res.ok()) << res.error;
  EXPECT_EQ(alarm_line(*res.journal, 0).Text, repeat("Щ", 200));
  EXPECT_EQ(res.journal->titles[0], "Заголовок");
}

TEST(ReadJournal, UnsupportedAndMissingFiles) {
  TempDir dir;
  const auto path = write_journal(dir / "RegParameters.txt", {"a\tb"});
  ReadResult res = OpenLog(path);
  EXPECT_FALSE(res.ok());
  EXPECT_TRUE(res.unsupported);
  res = OpenLog(write_journal(dir / "Alarms.ALARMS", {fixtures::kAlarmTitle}));
  // A wrong extension sets unsupported, while a missing file or a directory under a known
  // extension fails with that flag clear and the reason in the error text. Callers can tell "not a
  // journal" from "could not be read" by it.
  EXPECT_TRUE(res.unsupported);

  res = OpenLog(dir / "missing.alarms");
  EXPECT_FALSE(res.ok());
  EXPECT_FALSE(res.unsupported);
  EXPECT_NE(res.error.find("missing.alarms"), std::string::npos);
  EXPECT_NE(res.error.find("файл не найден"), std::string::npos) << res.error;

  std::filesystem::create_directory(dir / "folder.alarms");
  res = OpenLog(dir / "folder.alarms");
  EXPECT_FALSE(res.ok());
  EXPECT_NE(res.error.find("каталог"), std::string::npos) << res.error;
}

// A big file is read in stretches by several threads; the result must not depend on how
// it was cut: same records, values numbered in order of first occurrence, right line
// numbers in errors, and blank lines anywhere.
TEST(ReadJournal, StretchesReadInParallelGiveTheSameJournal) {
  TempDir dir;
  std::vector<std::string> lines = {fixtures::kParamTitle};
  for (int i = 0; i < 3000; ++i) {
    // Puts a blank line before records 7, 408, 809 and so on up to 2814, eight in all.
    if (i % 401 == 7) lines.push_back("");
    // The days run through 1, 8, 15 and 22 over and over, so the records are not sorted by time
    // and must keep the order of the file. Record 9, for example, is stamped 08.11.2024 09:19:00.
    const int day = 1 + (i * 7) % 28;
    lines.push_back((day < 10 ? "0" : "") + std::to_string(day) + ".11.2024 " + (i % 24 < 10 ? "0" : "") +
                    std::to_string(i % 24) + ":" + std::to_string(10 + i % 50) + ":00\tГруппа " +
                    std::to_string(i % 13) + "\t10.0.0." + std::to_string(i % 97) + "\tУзел " +
                    std::to_string((i * 31) % 211) + "\tPW-02[" + std::to_string(i % 22) + "]\tПараметр " +
                    std::to_string(i % 17) + "\t" + std::to_string(i) + "\tВ");
  }
  const auto path = write_journal(dir / "big.param", lines);
  const ReadResult one = OpenLog(path, nullptr, ReadOptions{1, 1});
  ASSERT_TRUE(one.ok()) << one.error;
  ASSERT_EQ(one.journal->size(), 3000u);
  for (unsigned threads : {2u, 7u, 16u}) {
    ReadProgress progress;
    const ReadResult many = OpenLog(path, &progress, ReadOptions{threads, 1});
    ASSERT_TRUE(many.ok()) << many.error;
    const Journal& a = *one.journal;
    const Journal& b = *many.journal;
    ASSERT_EQ(a.size(), b.size());
    // The total counts the lines after the title, blank ones included: 3000 records and 8 blanks.
    // The count of lines done must reach it by the end, or a progress bar would stop short.
    EXPECT_EQ(progress.lines_total.load(), 3000u + 8u);
    EXPECT_EQ(progress.lines_done.load(), progress.lines_total.load());
    EXPECT_EQ(a.first_day(), b.first_day());
    EXPECT_EQ(a.last_day(), b.last_day());
    for (int col = 1; col < 8; ++col) {
      ASSERT_EQ(a.pool(col).size(), b.pool(col).size()) << col;
      // An id is an index into its column's pool. Pools that agree value by value, together with
      // equal ids in each record, mean that both journals hold the same texts and also number them
      // alike. Column 0 is the time, which has no part in this loop and is compared through
      // time().
      for (uint32_t id = 0; id < a.pool(col).size(); ++id) EXPECT_EQ(a.pool(col).value(id), b.pool(col).value(id));
    }
    for (std::size_t r = 0; r < a.size(); ++r) {
      ASSERT_EQ(a.time(r), b.time(r)) << r;
      for (int col = 1; col < 8; ++col) ASSERT_EQ(a.id(r, col), b.id(r, col)) << r << " " << col;
    }
  }
  EXPECT_EQ(one.journal->pool(1).value(0), "Группа 0");
  EXPECT_EQ(one.journal->pool(1).value(12), "Группа 12");
  EXPECT_EQ(param_line(*one.journal, 2999).Value, "2999");

  lines[2500] = "bad\tline";
  lines[2900] = "bad\tline";
  const auto bad = write_journal(dir / "bad.param", lines);
  for (unsigned threads : {1u, 5u}) {
    const ReadResult res = OpenLog(bad, nullptr, ReadOptions{threads, 1});
    ASSERT_TRUE(res.ok()) << res.error;
    EXPECT_EQ(res.journal->size(), 2998u) << threads;
    EXPECT_EQ(res.skipped_lines, 2u) << threads;
    EXPECT_EQ(res.first_skipped_line, 2501u) << threads;
  }
}

// The room for a stretch's records is guessed from its first lines: long lines first and
// many short ones after them overflow the guess, and every record still comes in order.
TEST(ReadJournal, ShortLinesAfterLongOnesOverflowTheGuessedRoom) {
  TempDir dir;
  std::vector<std::string> lines = {fixtures::kAlarmTitle};
  // The first 40 lines carry 3000 characters of text each, and the 5960 after them about ten. Room
  // estimated from the long ones is far too small for the number of records that follow.
  const std::string long_text(3000, 'x');
  for (int i = 0; i < 6000; ++i) {
    const std::string node = std::to_string(i % 37);
    lines.push_back("01.12.2024 10:00:" + std::string(i % 60 < 10 ? "0" : "") + std::to_string(i % 60) +
                    "\tГруппа\t10.0.0." + node + "\tУзел " + node + "\t-\tАвария\t" +
                    (i < 40 ? long_text : "Текст " + std::to_string(i)));
  }
  const auto path = write_journal(dir / "mixed.alarms", lines);
  for (unsigned threads : {1u, 3u}) {
    ReadProgress progress;
    const ReadResult res = OpenLog(path, &progress, ReadOptions{threads, 1});
    ASSERT_TRUE(res.ok()) << res.error;
    const Journal& j = *res.journal;
    ASSERT_EQ(j.size(), 6000u) << threads;
    EXPECT_EQ(progress.lines_total.load(), 6000u);
    for (std::size_t r = 0; r < j.size(); ++r) {
      const TAlarmLine a = alarm_line(j, r);
      ASSERT_EQ(a.Address, "10.0.0." + std::to_string(r % 37)) << r;
      ASSERT_EQ(a.Name, "Узел " + std::to_string(r % 37)) << r;
      // The long text is cut to kShortFieldChars, while the short ones carry their record number,
      // so a lost, doubled or swapped record shows at the first wrong row.
      ASSERT_EQ(a.Text, r < 40 ? long_text.substr(0, kShortFieldChars) : "Текст " + std::to_string(r)) << r;
    }
  }
}

// Values that differ in one byte only, at every place and for every length, stay apart;
// equal values share one number.
TEST(ReadJournal, DistinctValuesDifferingInOneByte) {
  TempDir dir;
  std::vector<std::string> lines = {fixtures::kAlarmTitle};
  std::vector<std::string> names;
  // Each length gives one value of plain "a" and one for each place changed, so lengths 0 to 40
  // make 41 + 820 = 861 distinct values. The empty string is among them and has to get a number
  // like the others.
  for (int len = 0; len <= 40; ++len) {
    names.push_back(std::string(std::size_t(len), 'a'));
    for (int pos = 0; pos < len; ++pos) {
      std::string v(std::size_t(len), 'a');
      v[std::size_t(pos)] = pos % 2 ? 'b' : '\xC6';  // a Cyrillic letter in CP1251 on odd places
      names.push_back(plat::cp1251_to_utf8(v));
    }
  }
  // The second pass repeats all the names in the same order. Row 861 is the empty name again and
  // must get number 0, as row 0 did, and no value may enter the pool twice.
  for (int pass = 0; pass < 2; ++pass)
    for (const auto& n : names) lines.push_back("15.12.2024 08:00:01\tГ\t1\t" + n + "\t-\tАвария\tт");
  const ReadResult res = OpenLog(write_journal(dir / "a.alarms", lines), nullptr, ReadOptions{3, 1});
  ASSERT_TRUE(res.ok()) << res.error;
  const Journal& j = *res.journal;
  ASSERT_EQ(j.size(), 2 * names.size());
  EXPECT_EQ(j.pool(3).size(), names.size());
  for (std::size_t r = 0; r < j.size(); ++r) {
    ASSERT_EQ(j.text(r, 3), names[r % names.size()]) << r;
    ASSERT_EQ(j.id(r, 3), uint32_t(r % names.size())) << r;
  }
}

TEST(ReadJournal, CancelledReadingKeepsNothing) {
  TempDir dir;
  const auto path = write_journal(dir / "a.alarms", {fixtures::kAlarmTitle, "15.12.2024 08:00:01\tГ\t1\tУ\t-\tАвария\tт"});
  ReadProgress progress;
  // The flag is set before reading starts, so the outcome does not hang on timing. A cancelled
  // read is not ok(), and callers need the cancelled flag to tell it from a real failure.
  progress.cancel = true;
  const ReadResult res = OpenLog(path, &progress);
  EXPECT_FALSE(res.ok());
  EXPECT_TRUE(res.cancelled);
}
