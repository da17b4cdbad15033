// The journal viewer reads what the station writes: every journal it opens is read
// back with the viewer's own reader, field by field, including fields that held TAB,
// CR or LF and empty fields.
#include <gtest/gtest.h>

#ifdef HAVE_TALLYSPOT_READER

#include "core/journal.h"
#include "fixture.h"
#include "journals.h"

using namespace journals;

namespace {

// Writes journal lines through the station's Journals object, then opens the files with the
// viewer's tally reader and compares titles, line counts and fields. A test prepares nodes and
// boards with the fixture's helpers, writes, and passes the file name to read(); the action, alarm
// and statistics names carry today's date, the parameter one does not. read() reports a failed
// open but still returns the result, so a test must stop on ok() itself before it dereferences the
// journal. Without the reader in the build, a single skipped test takes the place of these.
class ReadBack : public jtest::JournalFixture {
 protected:
  // Built on the fixture's host before a test sets host.user; ActionLog expects the name set later
  // to appear in its lines.
  Journals j{host};

  tally::ReadResult read(const std::string& name) {
    tally::ReadResult r = tally::OpenLog(log_dir() / name);
    // A fatal ASSERT cannot be used in a function that returns a value, so this only records the
    // reader's error and leaves stopping to the caller.
    EXPECT_TRUE(r.ok()) << name << ": " << r.error;
    return r;
  }
  std::string t() const { return stamp(); }
  static std::string time_text(plat::TDateTime t) { return plat::fmt_date_time(t); }
};

}  // namespace

TEST_F(ReadBack, ActionLog) {
  // The separators are planted here: the TAB must come back as one space, and CR LF as two, which
  // gives the double space in the group below.
  T3UDev& d = node(7, "Узел\t7", NK_2U, "10.1.2.3", "Группа\r\n1");
  host.user = "Оператор";
  j.WriteAction("Запуск программы");
  j.WriteLogAct(d, "Подтверждена\tавария на блоке");
  // Switched on only before the third line, so that line must carry the administrator's name while
  // the first two keep host.user.
  IS_ADMIN = true;
  j.WriteLockLog("Группа 1(группа)", true);

  auto r = read("ActionLog_" + today() + ".action");
  ASSERT_TRUE(r.ok());
  const tally::Journal& jr = *r.journal;
  EXPECT_EQ(jr.titles, tally::standard_titles(tally::JournalKind::Action));
  ASSERT_EQ(jr.size(), 3u);
  auto a = tally::action_line(jr, 1);
  EXPECT_EQ(a.User, "Оператор");
  EXPECT_EQ(time_text(a.Time), t());
  EXPECT_EQ(a.Group, "Группа  1");
  EXPECT_EQ(a.IP, "10.1.2.3/3-A");
  EXPECT_EQ(a.Name, "Узел 7");
  EXPECT_EQ(a.Action, "Подтверждена авария на блоке");
  a = tally::action_line(jr, 0);
  EXPECT_EQ(a.User, "Оператор");
  // A line written without a node has dashes for its group.
  EXPECT_EQ(a.Group, "---");
  EXPECT_EQ(a.Action, "Запуск программы");
  a = tally::action_line(jr, 2);
  EXPECT_EQ(a.User, "Администратор");
  EXPECT_EQ(a.Group, "Группа 1(группа)");
  EXPECT_EQ(a.Action, "Опрос остановлен");
}

TEST_F(ReadBack, AlarmLog) {
  j.LOG_Write_ALR_RAW("14.03.2026 09:26:50", "Авария", "Г1", "10.0.0.5/3-A", "КВ", "[5] FW-12", "LOS\tпорт 2");
  j.LOG_Write_ALR_RAW("14.03.2026 09:26:51", "Норма", "-", "", "-", "-", "Сетевое соединение восстановлено");

  auto r = read("Alarms_" + today() + ".alarms");
  ASSERT_TRUE(r.ok());
  const tally::Journal& jr = *r.journal;
  EXPECT_EQ(jr.titles, tally::standard_titles(tally::JournalKind::Alarms));
  ASSERT_EQ(jr.size(), 2u);
  auto a = tally::alarm_line(jr, 0);
  EXPECT_EQ(time_text(a.Time), "14.03.2026 09:26:50");
  EXPECT_EQ(a.Group, "Г1");
  EXPECT_EQ(a.Address, "10.0.0.5/3-A");
  EXPECT_EQ(a.Name, "КВ");
  EXPECT_EQ(a.Board, "[5] FW-12");
  EXPECT_EQ(a.Level, "Авария");
  EXPECT_EQ(a.Text, "LOS порт 2");
  a = tally::alarm_line(jr, 1);
  EXPECT_EQ(a.Address, "");  // an empty field stays in its column
  EXPECT_EQ(a.Name, "-");
  EXPECT_EQ(a.Level, "Норма");
}

TEST_F(ReadBack, ParameterAndStatisticsLogs) {
  T3UDev& d = node(2, "КВ-2У", NK_2U, "10.0.0.5", "Г");
  // 90061 seconds is 86400 + 3600 + 60 + 1, read back as one day, hour, minute and second. The
  // second parameter has an empty value in front of a unit with a TAB, so a lost column would
  // shift the unit.
  board(d, 3, "E1-4", {{"UAS", "90061", "с"}, {"Ошибки", "", "шт\tук"}});
  j.WriteParamExcel(d, 3, 1);
  j.WriteParamExcel(d, 3, 2);
  j.SaveTimerTimer();

  // The first name is wrapped in std::string so that both pairs have the same type; a braced list
  // of differing types would not compile in a range for.
  for (const auto& [name, kind] : {std::pair{std::string("Parameters.param"), tally::JournalKind::Param},
                                   std::pair{"Statatistic_" + today() + ".stat", tally::JournalKind::Stat}}) {
    auto r = read(name);
    ASSERT_TRUE(r.ok());
    const tally::Journal& jr = *r.journal;
    EXPECT_EQ(jr.kind, kind);
    EXPECT_EQ(jr.titles, tally::standard_titles(kind));
    ASSERT_EQ(jr.size(), 2u) << name;
    auto p = tally::param_line(jr, 0);
    EXPECT_EQ(time_text(p.Time), t());
    EXPECT_EQ(p.Group, "Г");
    EXPECT_EQ(p.Address, "10.0.0.5/3-A");
    EXPECT_EQ(p.Name, "КВ-2У");
    EXPECT_EQ(p.Board, "E1-4[3]");
    EXPECT_EQ(p.Param, "UAS");
    EXPECT_EQ(p.Value, "1д1ч1м1c");
    EXPECT_EQ(p.Units, "с");
    p = tally::param_line(jr, 1);
    EXPECT_EQ(p.Value, "");
    EXPECT_EQ(p.Units, "шт ук");
  }
}

#else

TEST(ReadBack, NeedsTheJournalViewerInTheBuild) { GTEST_SKIP() << "the journal viewer's reader is not in this build"; }

#endif
