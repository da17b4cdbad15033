// Journal lines that cannot be written are held back in order, written first when
// writing works again, and counted when the bounded queue overflows; the window is told
// once when journals stop being written and once when they are written again.
#include <fstream>

#include "fixture.h"
#include "journal_queue.h"
#include "journals.h"

using namespace journals;
using jtest::cp;
using jtest::file_bytes;

namespace {

class HeldBack : public jtest::JournalFixture {
 protected:
  void SetUp() override {
    JournalFixture::SetUp();
    j.SetWriteStateHook([this](bool failing) { states.push_back(failing); });
  }
  // The log folder cannot be made (its parent is a file), as good as a full disk.
  void break_disk() {
    std::ofstream(dir / "plain").put('x');
    CFG_LOG_FOLDER = (dir / "plain").string() + "/";
  }
  void mend_disk() { CFG_LOG_FOLDER = dir.string() + "/"; }

  Journals j{host};
  std::vector<bool> states;
};

const std::string kAlarmTitle =
    "Время\tГруппа\tIP-адрес\tИмя узла\tПлата/Порт\tСостояние\tИмя аварии/Комментарий\r\n";

}  // namespace

TEST_F(HeldBack, AlarmLinesOfAFullDiskAreWrittenInOrderWhenItWorksAgain) {
  break_disk();
  std::string expected = kAlarmTitle;
  for (int i = 1; i <= 15; ++i) {
    EXPECT_FALSE(j.LOG_Write_ALR_RAW(stamp(), "Авария", "G", "a", "N", "-", std::to_string(i)));
    expected += stamp() + "\tG\ta\tN\t-\tАвария\t" + std::to_string(i) + "\r\n";
    clock.advance(std::chrono::seconds(8));
  }
  EXPECT_TRUE(j.Failing());
  EXPECT_EQ(states, std::vector<bool>{true});  // told once, not per line
  EXPECT_EQ(j.pending(JournalKind::Alarm).lines(), 15u);
  EXPECT_NE(j.WarningText().find("аварий"), std::string::npos);
  EXPECT_FALSE(j.RetryPending());

  // Writable again: the tick's retry writes them all, before any newer line.
  mend_disk();
  EXPECT_TRUE(j.RetryPending());
  EXPECT_FALSE(j.Failing());
  EXPECT_EQ(states, (std::vector<bool>{true, false}));
  EXPECT_TRUE(j.LOG_Write_ALR_RAW(stamp(), "Норма", "G", "a", "N", "-", "16"));
  expected += stamp() + "\tG\ta\tN\t-\tНорма\t16\r\n";
  EXPECT_EQ(file_bytes(log_dir() / ("Alarms_" + today() + ".alarms")), cp(expected));
}

TEST_F(HeldBack, ActionParameterAndStatisticsLinesAreHeldBackToo) {
  T3UDev& d = node(4, "N", NK_3U, "10.0.0.4", "G");
  board(d, 1, "FW-12", {{"U", "48", "В"}});
  break_disk();
  const std::string t1 = stamp();
  EXPECT_FALSE(j.WriteAction("первое"));
  EXPECT_FALSE(j.WriteParamExcel(d, 1, 1));
  EXPECT_FALSE(j.SaveTimerTimer());
  clock.advance(std::chrono::minutes(1));
  EXPECT_FALSE(j.SaveTimerTimer());  // a second dump while the first waits
  const std::string t2 = stamp();

  mend_disk();
  clock.advance(std::chrono::minutes(1));
  const std::string t3 = stamp();
  // The next line of a journal writes what it held back first.
  EXPECT_TRUE(j.WriteAction("второе"));
  EXPECT_EQ(file_bytes(log_dir() / ("ActionLog_" + today() + ".action")),
            cp("Пользователь\tВременной штамп\tГруппа\tIP-адрес\tИмя узла\tДействие\r\n---\t" + t1 +
               "\t---\t---\t---\tпервое\r\n---\t" + t3 + "\t---\t---\t---\tвторое\r\n"));
  EXPECT_TRUE(j.Failing());  // the other two still wait for the tick
  EXPECT_TRUE(j.RetryPending());
  const std::string stat = plat::cp1251_to_utf8(file_bytes(log_dir() / ("Statatistic_" + today() + ".stat")));
  EXPECT_NE(stat.find(t1 + "\tG\t10.0.0.4\tN\tFW-12[1]\tU\t48\tВ\r\n" + t2), std::string::npos) << stat;
  const std::string param = plat::cp1251_to_utf8(file_bytes(log_dir() / "Parameters.param"));
  EXPECT_NE(param.find(t1 + "\tG\t10.0.0.4\tN\tFW-12[1]\tU\t48\tВ\r\n"), std::string::npos) << param;
}

TEST_F(HeldBack, LinesOfADayGoToThatDaysFile) {
  clock.set_wall(jtest::local_instant(2026, 3, 14, 23, 59, 50));
  break_disk();
  EXPECT_FALSE(j.LOG_Write_ALR_RAW(stamp(), "Авария", "G", "a", "N", "-", "вечер"));
  clock.advance(std::chrono::seconds(20));
  mend_disk();
  EXPECT_TRUE(j.LOG_Write_ALR_RAW(stamp(), "Норма", "G", "a", "N", "-", "утро"));
  EXPECT_NE(plat::cp1251_to_utf8(file_bytes(log_dir() / "Alarms_14.03.2026.alarms")).find("вечер"), std::string::npos);
  EXPECT_NE(plat::cp1251_to_utf8(file_bytes(log_dir() / "Alarms_15.03.2026.alarms")).find("утро"), std::string::npos);
}

// The queue itself: bounded, whole lines only, the gap counted where it is.
TEST(PendingLines, OverflowIsCountedAndReportedAfterTheKeptLines) {
  PendingLines q(40);
  const auto t = plat::tdt_from_civil({2026, 1, 2, 10, 0, 0, 0});
  q.Keep(t, "line-1 ........\r\n");  // 17 bytes
  q.Keep(t, "line-2 ........\r\n");
  q.Keep(t, "line-3 ........\r\nline-4\r\n");  // no room: both lost
  q.Keep(t, "x\r\n");                          // would fit, but comes after the gap
  EXPECT_EQ(q.lines(), 2u);
  EXPECT_EQ(q.lost(), 3u);
  EXPECT_LE(q.bytes(), q.max_bytes());

  std::vector<std::string> written;
  bool disk_ok = false;
  const auto write = [&](plat::TDateTime, std::string_view b) {
    if (disk_ok) written.emplace_back(b);
    return disk_ok;
  };
  const auto lost = [](uint64_t n) { return "lost " + std::to_string(n) + "\r\n"; };
  EXPECT_FALSE(q.Flush(write, t, lost));
  EXPECT_EQ(q.lines(), 2u);  // a failed write keeps everything
  disk_ok = true;
  EXPECT_TRUE(q.Flush(write, t, lost));
  EXPECT_TRUE(q.empty());
  ASSERT_EQ(written.size(), 2u);  // one day's lines go in one write
  EXPECT_EQ(written[0], "line-1 ........\r\nline-2 ........\r\n");
  EXPECT_EQ(written[1], "lost 3\r\n");
}

TEST_F(HeldBack, LostLineNamesTheCountInTheJournalsColumns) {
  EXPECT_EQ(j.LostLineText(JournalKind::Alarm, 7), stamp() + "\t---\t---\t---\t---\t---\tСтрок журнала не записано: 7");
  EXPECT_EQ(j.LostLineText(JournalKind::Action, 2), "---\t" + stamp() + "\t---\t---\t---\tСтрок журнала не записано: 2");
  // Hours of a busy station fit: 100 lines a minute of 120 bytes for a day.
  EXPECT_GE(Journals::QueueLimit(JournalKind::Alarm), std::size_t(100) * 120 * 60 * 24);
}
