// The five journals: file names, title lines and lines byte for byte (CP1251, TAB,
// CR LF), fields that carry TAB/CR/LF, the log folder made when missing, failures
// reported once a minute and held back, daily files, the value column rules, the statistics dump and
// the regenerator statistics cycle.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <fstream>

#include "action_log_prompt.h"
#include "engine_reg_source.h"
#include "reg_list.h"
#include "fixture.h"
#include "journals.h"

using namespace journals;
using jtest::cp;
using jtest::file_bytes;

namespace {

// The test framework builds a new object for each test, so held-back lines and failure counts in j
// do not carry over from one test to the next.
class Journal : public jtest::JournalFixture {
 protected:
  Journals j{host};
};

// The titles are kept here in UTF-8. Comparisons with raw file bytes pass them through cp first;
// the others convert the file's bytes to UTF-8 instead.
const std::string kActionTitle = "Пользователь\tВременной штамп\tГруппа\tIP-адрес\tИмя узла\tДействие\r\n";
const std::string kAlarmTitle =
    "Время\tГруппа\tIP-адрес\tИмя узла\tПлата/Порт\tСостояние\tИмя аварии/Комментарий\r\n";
const std::string kParamTitle =
    "Временной штамп\tГруппа\tIP-адрес\tИмя узла\tПлата/Порт\tПараметр\tЗначение\tЕд.измерения\r\n";
// Differs from the parameter title in one column only: "Плата" in place of "Плата/Порт".
const std::string kStatTitle =
    "Временной штамп\tГруппа\tIP-адрес\tИмя узла\tПлата\tПараметр\tЗначение\tЕд.измерения\r\n";
const std::string kRegTitle =
    "Временной штамп\tГруппа\tIP-адрес\tИмя узла\tСлот\t№ регенератора\tПара\t№ порта\tПараметр\tЗначение\r\n";

}  // namespace

TEST(JournalFiles, NamesAndTitles) {
  // The last second of a day must still give that day's file name. The parameter and regenerator
  // journals carry no date and continue in one file.
  const auto t = plat::tdt_from_civil({2026, 1, 2, 23, 59, 59, 0});
  EXPECT_EQ(JournalFileName(JournalKind::Action, t), "ActionLog_02.01.2026.action");
  EXPECT_EQ(JournalFileName(JournalKind::Alarm, t), "Alarms_02.01.2026.alarms");
  EXPECT_EQ(JournalFileName(JournalKind::Param, t), "Parameters.param");
  EXPECT_EQ(JournalFileName(JournalKind::Stat, t), "Statatistic_02.01.2026.stat");
  EXPECT_EQ(JournalFileName(JournalKind::Reg, t), "RegParameters.txt");
  std::string line;
  AppendJournalLine(line, JournalTitles(JournalKind::Reg));
  EXPECT_EQ(line, cp(kRegTitle));
}

TEST(JournalFiles, FieldsNeverSplitALine) {
  std::string out;
  AppendJournalLine(out, {"a\tb", "c\r\nd", "\n", "", "Узел\rё", "日本"});
  // Each TAB, CR or LF turns into one space, so CR LF leaves two. An empty field stays empty, and
  // each character that CP1251 lacks becomes "?". The six fields thus always give five tabs.
  EXPECT_EQ(out, cp("a b\tc  d\t \t\tУзел ё\t??\r\n"));
}

TEST_F(Journal, ActionLogLines) {
  T3UDev& d = node(7, "Узел 7", NK_3U, "10.1.2.3", "Группа 1");
  host.user = "---";
  EXPECT_TRUE(j.WriteAction("Запуск программы"));
  host.user = "ivanov";
  EXPECT_TRUE(j.WriteLogAct(d, "Подтверждена авария на блоке"));
  // The flag chooses between "stopped" and "resumed". The text goes whole into the group column,
  // and address and node name become "---".
  EXPECT_TRUE(j.WriteLockLog("Группа 1(группа)", true));
  EXPECT_TRUE(j.WriteLockLog("Область 1(область)", false));
  d.Anchor = true;
  // The flag chooses which node state is reported: true reads Anchor, false reads AlrMasked. The
  // wording follows the value at the time of the call, so the state has to be changed first.
  EXPECT_TRUE(j.WriteLog(d, true));
  d.Anchor = false;
  EXPECT_TRUE(j.WriteLog(d, true));
  d.AlrMasked = true;
  EXPECT_TRUE(j.WriteLog(d, false));
  d.AlrMasked = false;
  EXPECT_TRUE(j.WriteLog(d, false));
  // The administrator flag overrides the login: host.user is still "ivanov", but the line says
  // "Администратор".
  IS_ADMIN = true;  // whatever the login name
  EXPECT_TRUE(j.WriteAction("Смена пользователя"));

  // One stamp serves every line because this test does not advance the clock.
  const std::string t = stamp();
  const std::string want = kActionTitle +                                                          //
                           "---\t" + t + "\t---\t---\t---\tЗапуск программы\r\n" +                 //
                           "ivanov\t" + t + "\tГруппа 1\t10.1.2.3\tУзел 7\tПодтверждена авария на блоке\r\n" +
                           "ivanov\t" + t + "\tГруппа 1(группа)\t---\t---\tОпрос остановлен\r\n" +
                           "ivanov\t" + t + "\tОбласть 1(область)\t---\t---\tОпрос возобновлен\r\n" +
                           "ivanov\t" + t + "\tГруппа 1\t10.1.2.3\tУзел 7\tАварии устройства замаскированы\r\n" +
                           "ivanov\t" + t + "\tГруппа 1\t10.1.2.3\tУзел 7\tАварии устройства размаскированы\r\n" +
                           "ivanov\t" + t + "\tГруппа 1\t10.1.2.3\tУзел 7\tТекущая авария замаскирована\r\n" +
                           "ivanov\t" + t + "\tГруппа 1\t10.1.2.3\tУзел 7\tТекущая авария размаскирована\r\n" +
                           "Администратор\t" + t + "\t---\t---\t---\tСмена пользователя\r\n";
  EXPECT_EQ(file_bytes(log_dir() / ("ActionLog_" + today() + ".action")), cp(want));
  EXPECT_EQ(t.size(), 19u);  // dd.mm.yyyy HH:MM:SS
}

TEST_F(Journal, AlarmLogLinesOnlyWhileSaveAlertIsOn) {
  // The level is the second argument but the sixth column of the line, after the board. TAB, CR
  // and LF inside fields become spaces, as the expected text shows.
  EXPECT_TRUE(j.LOG_Write_ALR_RAW("14.03.2026 09:26:50", "Авария", "Группа\t1", "10.0.0.5/3-A", "КВ\r\n2",
                                  "[5] FW-12", "LOS\tна порту"));
  EXPECT_TRUE(j.LOG_Write_ALR_RAW("14.03.2026 09:26:51", "Норма", "-", "-", "-", "-", "Сетевое соединение восстановлено"));
  CFG_SAVEALERT = false;
  // Switched off, the call returns false and files nothing; the exact comparison below would
  // reveal the line.
  EXPECT_FALSE(j.LOG_Write_ALR_RAW("14.03.2026 09:26:52", "Несрочно", "-", "-", "-", "-", "not filed"));
  EXPECT_EQ(file_bytes(log_dir() / ("Alarms_" + today() + ".alarms")),
            cp(kAlarmTitle + "14.03.2026 09:26:50\tГруппа 1\t10.0.0.5/3-A\tКВ  2\t[5] FW-12\tАвария\tLOS на порту\r\n" +
               "14.03.2026 09:26:51\t-\t-\t-\t-\tНорма\tСетевое соединение восстановлено\r\n"));
}

TEST_F(Journal, ParameterChangeLogValues) {
  T3UDev& u2 = node(1, "КВ-2У", NK_2U, "10.0.0.5", "Г1");
  // On a 2U, UAS and TV are seconds written as days, hours, minutes and seconds: 90061 = 86400 +
  // 3600 + 60 + 1 becomes 1д1ч1м1c, and the negative -5 becomes all zeros. AS is not converted,
  // only stripped of its spaces.
  board(u2, 3, "E1-4", {{"UAS", "90061", "с"}, {"AS", " 12.5 ", "с"}, {"TV", "-5", ""}, {"Критическая авария", "1", ""}});
  T3UDev& u3 = node(2, "КВ-3У", NK_3U, "10.0.0.9", "Г2");
  // The same UAS value stays 90061 on a 3U, so the conversion depends on the node type as well as
  // on the parameter name. Slot 22 is the last valid one.
  board(u3, 22, "DK-01", {{"UAS", "90061", "с"}, {"Temp", "  41 ", "°C"}, {"Несрочная авария", "0", ""}});

  EXPECT_TRUE(j.WriteParamExcel(u2, 3, 1));
  EXPECT_TRUE(j.WriteParamExcel(u2, 3, 2));
  EXPECT_TRUE(j.WriteParamExcel(u2, 3, 3));
  // The parameters that carry alarm states are refused by name: "Критическая авария" here and
  // "Несрочная авария" below give false and no line.
  EXPECT_FALSE(j.WriteParamExcel(u2, 3, 4));
  EXPECT_TRUE(j.WriteParamExcel(u3, 22, 1));
  EXPECT_TRUE(j.WriteParamExcel(u3, 22, 2));
  EXPECT_FALSE(j.WriteParamExcel(u3, 22, 3));
  // Slots 0 and 23 lie just outside the valid range. These calls must return false without writing
  // anything.
  EXPECT_FALSE(j.WriteParamExcel(u3, 0, 1));
  EXPECT_FALSE(j.WriteParamExcel(u3, 23, 1));
  EXPECT_FALSE(j.WriteParamExcel(u3, 1, 91));

  const std::string t = stamp();
  EXPECT_EQ(file_bytes(log_dir() / "Parameters.param"),
            cp(kParamTitle +                                                  //
               t + "\tГ1\t10.0.0.5/3-A\tКВ-2У\tE1-4[3]\tUAS\t1д1ч1м1c\tс\r\n" +  //
               t + "\tГ1\t10.0.0.5/3-A\tКВ-2У\tE1-4[3]\tAS\t12.5\tс\r\n" +       //
               t + "\tГ1\t10.0.0.5/3-A\tКВ-2У\tE1-4[3]\tTV\t0д0ч0м0c\t\r\n" +   //
               t + "\tГ2\t10.0.0.9\tКВ-3У\tDK-01[22]\tUAS\t90061\tс\r\n" +       //
               t + "\tГ2\t10.0.0.9\tКВ-3У\tDK-01[22]\tTemp\t41\t°C\r\n"));
}

TEST_F(Journal, StatisticsDump) {
  // No used node: only the title line of a new file.
  EXPECT_TRUE(j.SaveTimerTimer());
  const auto file = log_dir() / ("Statatistic_" + today() + ".stat");
  EXPECT_EQ(file_bytes(file), cp(kStatTitle));

  T3UDev& a = node(3, "A", NK_3U, "10.0.0.1", "G");
  // A parameter with an empty value still gets its line, with nothing between the tabs.
  board(a, 1, "FW-12", {{"U", "48", "В"}, {"I", "", "А"}});
  board(a, 2, "E1-4", {{"LOS", "1", ""}});
  a.Slots[2].Present = false;  // gone: not dumped
  // A board without parameters adds no line.
  board(a, 5, "SW-8", {});
  T3UDev& b = node(9, "B", NK_UPS, "10.0.0.2", "H");
  board(b, 21, "UPS", {{"TV", "61", "с"}});
  // Only the first ParCount parameters count. This board has one, so text left in a later entry
  // must not reach the file.
  b.Slots[21].Params[3].Value = "beyond ParCount";
  node(10, "C", NK_OTHER, "10.0.0.3", "H").Poll = false;  // still dumped: no filters, no poll test

  // Still the same day, so the dump is added to the existing file and the title is not repeated.
  clock.advance(std::chrono::minutes(5));
  EXPECT_TRUE(j.SaveTimerTimer());
  const std::string t = stamp();
  EXPECT_EQ(file_bytes(file), cp(kStatTitle +                                //
                                 t + "\tG\t10.0.0.1\tA\tFW-12[1]\tU\t48\tВ\r\n" +  //
                                 t + "\tG\t10.0.0.1\tA\tFW-12[1]\tI\t\tА\r\n" +    //
                                 t + "\tH\t10.0.0.2/3-A\tB\tUPS[21]\tTV\t0д0ч1м1c\tс\r\n"));
}

TEST_F(Journal, LargeDumpIsWholeOrNotAtAll) {
  // About 10 MB of lines: written in several pieces through one open file.
  for (int n = 1; n <= 150; ++n) {
    T3UDev& d = node(n, "Узел " + std::to_string(n), NK_3U, "10.0.0." + std::to_string(n), "Группа");
    for (int sl = 1; sl <= SLOT_MAX; ++sl) {
      std::vector<std::array<std::string, 3>> params;
      // 150 nodes with 22 boards of 40 parameters each make 132,000 lines, plus the title.
      for (int i = 1; i <= 40; ++i) params.push_back({"Параметр " + std::to_string(i), std::to_string(i * sl), "мВ"});
      board(d, sl, "JL-08", params);
    }
  }
  const auto file = log_dir() / ("Statatistic_" + today() + ".stat");
  ASSERT_TRUE(j.SaveTimerTimer());
  const std::string first = file_bytes(file);
  // More than two pieces, so lines meet several piece borders. The counts below would show a line
  // lost or doubled there.
  ASSERT_GT(first.size(), 2 * Journals::kDumpPiece);
  EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 1 + 150 * 22 * 40);
  // Eight columns mean seven tabs for every line, the title included.
  EXPECT_EQ(std::count(first.begin(), first.end(), '\t'), 7 * (1 + 150 * 22 * 40));
  EXPECT_EQ(first.substr(first.size() - 2), "\r\n");

  // The disk fills up half way through the next dump: the file stays as it was.
  struct rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignored, it
  // lets the write fail with an error, much as a full disk would.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit lim = old;
  // Leaves room for one more piece and 1000 bytes, so the dump fails after part of it has been
  // written. Only the soft limit is lowered, which lets the process raise it again.
  lim.rlim_cur = first.size() + Journals::kDumpPiece + 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lim), 0);
  (void)mlog_take_pending();
  // The result is kept and checked later: the limit holds for every file the process writes, so it
  // is lifted before any check can report.
  const bool ok = j.SaveTimerTimer();
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(ok);
  // What was written before the failure has been taken back: the file is byte for byte the first
  // dump.
  EXPECT_EQ(file_bytes(file), first);
  EXPECT_NE(mlog_take_pending().find("statistics log"), std::string::npos);
}

TEST_F(Journal, ExistingEmptyFileGetsNoTitle) {
  std::filesystem::create_directories(log_dir());
  for (const char* name : {"Parameters.param", "RegParameters.txt"}) std::ofstream(log_dir() / name).close();
  // The title depends on the file being newly created, not on its size, so a file that exists but
  // is empty gets only the line.
  std::ofstream(log_dir() / ("ActionLog_" + today() + ".action")).close();
  EXPECT_TRUE(j.WriteAction("x"));
  EXPECT_EQ(file_bytes(log_dir() / ("ActionLog_" + today() + ".action")), cp("---\t" + stamp() + "\t---\t---\t---\tx\r\n"));
}

TEST_F(Journal, NewDayStartsNewDailyFiles) {
  // One second before midnight; the two seconds added below lead to 00:00:01 on the 15th.
  clock.set_wall(jtest::local_instant(2026, 3, 14, 23, 59, 59));
  T3UDev& d = node(4, "N", NK_3U, "10.0.0.4", "G");
  board(d, 1, "FW-12", {{"U", "48", "В"}});
  auto write_all = [&] {
    j.WriteAction("a");
    j.LOG_Write_ALR_RAW(stamp(), "Авария", "G", "10.0.0.4", "N", "-", "e");
    j.WriteParamExcel(d, 1, 1);
    j.SaveTimerTimer();
  };
  write_all();
  clock.advance(std::chrono::seconds(2));
  write_all();
  for (const char* day : {"14.03.2026", "15.03.2026"}) {
    for (auto [prefix, ext, title] : {std::tuple{"ActionLog_", ".action", &kActionTitle},
                                      std::tuple{"Alarms_", ".alarms", &kAlarmTitle},
                                      std::tuple{"Statatistic_", ".stat", &kStatTitle}}) {
      const std::string bytes = file_bytes(log_dir() / (std::string(prefix) + day + ext));
      EXPECT_EQ(bytes.rfind(cp(*title), 0), 0u) << prefix << day;
      // The title and one line: each day's file starts with its own title and holds nothing of the
      // other day.
      EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 2) << prefix << day;
    }
  }
  const std::string params = file_bytes(log_dir() / "Parameters.param");
  EXPECT_EQ(std::count(params.begin(), params.end(), '\n'), 3);  // one title, two lines
}

TEST_F(Journal, MissingLogFolderIsCreatedByEveryWriter) {
  T3UDev& d = node(4, "N", NK_3U, "10.0.0.4", "G");
  board(d, 1, "FW-12", {{"U", "48", "В"}});
  struct Case {
    const char* what;
    std::function<bool()> write;
    std::string file;
  };
  const std::vector<Case> cases = {
      {"action", [&] { return j.WriteLogAct(d, "x"); }, "ActionLog_" + today() + ".action"},
      {"alarm", [&] { return j.LOG_Write_ALR_RAW(stamp(), "Норма", "G", "a", "N", "-", "e"); }, "Alarms_" + today() + ".alarms"},
      {"param", [&] { return j.WriteParamExcel(d, 1, 1); }, "Parameters.param"},
      {"stat", [&] { return j.SaveTimerTimer(); }, "Statatistic_" + today() + ".stat"},
  };
  for (const Case& c : cases) {
    // Removed before every case, so that each writer has to make the folder itself instead of
    // finding one made by the writer before it.
    std::filesystem::remove_all(log_dir());
    EXPECT_TRUE(c.write()) << c.what;
    EXPECT_TRUE(std::filesystem::exists(log_dir() / c.file)) << c.what;
  }
  // A log folder several levels down that does not exist yet.
  CFG_LOG_FOLDER = (dir / "a" / "b").string();
  // The folder is given here without a closing slash, unlike in other tests, and "log" must still
  // be placed below it.
  EXPECT_TRUE(j.WriteAction("deep"));
  EXPECT_TRUE(std::filesystem::exists(dir / "a" / "b" / "log" / ("ActionLog_" + today() + ".action")));
}

TEST_F(Journal, FailureIsReportedOnceAMinute) {
  // The "log folder" cannot be made: its parent is a file.
  std::ofstream(dir / "plain").put('x');
  CFG_LOG_FOLDER = (dir / "plain").string() + "/";
  T3UDev& d = node(4, "N", NK_3U, "10.0.0.4", "G");
  board(d, 1, "FW-12", {{"U", "48", "В"}});
  (void)mlog_take_pending();

  std::vector<std::string> times;
  // Remembers the stamp of each attempt, because the lines must later appear in the file with
  // their original times and not with the time of the late write.
  const auto alarm = [&](const char* text) {
    times.push_back(stamp());
    return j.LOG_Write_ALR_RAW(times.back(), "Авария", "G", "a", "N", "-", text);
  };
  EXPECT_FALSE(alarm("1"));
  EXPECT_FALSE(alarm("2"));
  clock.advance(std::chrono::seconds(30));
  EXPECT_FALSE(alarm("3"));
  std::string log = mlog_take_pending();
  // Three failures within 30 seconds give a single debug line.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find("alarm log"), std::string::npos) << log;

  // another journal has its own minute
  EXPECT_FALSE(j.WriteParamExcel(d, 1, 1));
  EXPECT_FALSE(j.SaveTimerTimer());
  log = mlog_take_pending();
  EXPECT_NE(log.find("parameter change log"), std::string::npos) << log;
  EXPECT_NE(log.find("statistics log"), std::string::npos) << log;

  // 30 + 31 seconds put this 61 seconds after the first report, so a new one is due. Its count of
  // 3 matches the failures since then, "2" to "4", while failures() keeps the total of 4.
  clock.advance(std::chrono::seconds(31));
  EXPECT_FALSE(alarm("4"));
  log = mlog_take_pending();
  EXPECT_NE(log.find("alarm log"), std::string::npos) << log;
  EXPECT_NE(log.find("3 writes failed"), std::string::npos) << log;
  EXPECT_EQ(j.failures(JournalKind::Alarm), 4u);

  // Writable again: the lines held back come first, nothing half written.
  CFG_LOG_FOLDER = dir.string() + "/";
  // One successful write is enough: it first files the four lines held back and then its own.
  EXPECT_TRUE(j.LOG_Write_ALR_RAW(stamp(), "Норма", "G", "a", "N", "-", "5"));
  std::string lines = kAlarmTitle;
  for (std::size_t i = 0; i < times.size(); ++i)
    lines += times[i] + "\tG\ta\tN\t-\tАвария\t" + std::to_string(i + 1) + "\r\n";
  lines += stamp() + "\tG\ta\tN\t-\tНорма\t5\r\n";
  EXPECT_EQ(file_bytes(log_dir() / ("Alarms_" + today() + ".alarms")), cp(lines));
}

TEST_F(Journal, ActionLogAsksForAnotherFolder) {
  std::ofstream(dir / "plain").put('x');
  CFG_LOG_FOLDER = (dir / "plain").string() + "/";
  int asked = 0, quits = 0;
  ActionLogPrompt prompt;
  // Used only after an OK, so the Cancel of the first question takes none: the second question
  // meets the empty choice and the third one the folder.
  std::vector<std::optional<std::string>> choices = {std::nullopt, (dir / "other").string()};
  std::vector<bool> answers = {false, true, true};
  prompt.ask = [&](const std::string& text) {
    // The question says why: "plain" is a file, so the folder "plain/log" cannot be made.
    EXPECT_EQ(text, ActionLogFailText("Папка журналов недоступна"));
    // A line written while the question is open does not ask again.
    EXPECT_FALSE(j.WriteAction("nested"));
    return answers[std::size_t(asked++)];
  };
  prompt.choose_folder = [&](const std::string& start) {
    EXPECT_EQ(start, (dir / "plain").string() + "/");
    auto c = choices.front();
    choices.erase(choices.begin());
    return c;
  };
  prompt.quit = [&] { ++quits; };
  j.SetActionFailHook(prompt);

  EXPECT_FALSE(j.WriteAction("Cancel"));  // Cancel ends the program
  EXPECT_EQ(quits, 1);
  EXPECT_FALSE(j.WriteAction("no folder"));  // OK, then no folder chosen: ends too
  EXPECT_EQ(quits, 2);
  EXPECT_TRUE(j.WriteAction("Запуск программы"));  // OK and a folder: written there
  EXPECT_EQ(quits, 2);
  EXPECT_EQ(asked, 3);
  // The chosen path had no closing slash; the setting is stored with one added.
  EXPECT_EQ(CFG_LOG_FOLDER, (dir / "other").string() + "/");
  // Every line held back meanwhile goes there too, in order.
  std::string lines = kActionTitle;
  // Each line is put in the queue before the question opens, so "nested" follows the line that
  // caused the question.
  for (const char* text : {"Cancel", "nested", "no folder", "nested", "Запуск программы", "nested"})
    lines += "---\t" + stamp() + "\t---\t---\t---\t" + text + "\r\n";
  EXPECT_EQ(file_bytes(dir / "other" / "log" / ("ActionLog_" + today() + ".action")), cp(lines));
  // Only the start-up style lines ask; node actions are held back with a debug line.
  CFG_LOG_FOLDER = (dir / "plain").string() + "/";
  T3UDev& d = node(4, "N", NK_3U, "10.0.0.4", "G");
  EXPECT_FALSE(j.WriteLogAct(d, "x"));
  // Still three, so this failure opened no question.
  EXPECT_EQ(asked, 3);
}

// ---------------------------------------------------------------------------------
// Regenerator statistics

namespace {

// Stands in for the regenerator table. Boards picked and pairs requested go into one list, so the
// tests can check their order as well as their content.
class FakeRegs : public RegStatSource {
 public:
  std::map<std::pair<int, int>, std::pair<std::string, std::string>> entries;  // (r, e) -> name, value
  std::vector<std::string> calls;
  void PickBoard(int node, int slot) override {
    calls.push_back("pick " + std::to_string(node) + "/" + std::to_string(slot));
  }
  void RequestPair(int node, int slot, int pair) override {
    calls.push_back("ask " + std::to_string(node) + "/" + std::to_string(slot) + " pair " + std::to_string(pair));
  }
  // Both outputs are always overwritten, so a missing entry reads as empty and not as the value of
  // the entry read before it.
  void Entry(int r, int e, std::string& name, std::string& value) const override {
    auto it = entries.find({r, e});
    name = it == entries.end() ? "" : it->second.first;
    value = it == entries.end() ? "" : it->second.second;
  }
  void set(int r, int e, const std::string& name, const std::string& value) { entries[{r, e}] = {name, value}; }
};

}  // namespace

TEST_F(Journal, RegeneratorDumpNumbersThePresentPorts) {
  FakeRegs regs;
  j.SetRegStatSource(&regs);
  node(5, "Шасси", NK_3U, "10.0.0.7", "Г");
  // Only parameters with these names are dumped, so "Ток" and "Ошибки" leave no line.
  CFG_FILTER_REG = {"Напряжение", "SNR"};
  // regenerator 2: present, ports 1 and 3 (state of port 2 "0", port 4 empty)
  regs.set(2, 1, "Наличие", "1");
  // Entry 1 says whether the regenerator is present, and the entries up to 6 are its own. Ports
  // follow every 12 entries, at 7, 19, 31 and 43, each beginning with its state. A state of "0" or
  // an empty one drops the port with its parameters, so 99 and 98 are not written.
  regs.set(2, 2, "Напряжение", "60");
  regs.set(2, 3, "Ток", "12");
  regs.set(2, 7, "Состояние", "2");
  regs.set(2, 8, "SNR", "30");
  regs.set(2, 9, "Ошибки", "0");
  regs.set(2, 19, "Состояние", "0");
  regs.set(2, 20, "SNR", "99");
  regs.set(2, 31, "Состояние", "1");
  regs.set(2, 32, "SNR", "27\t5");
  regs.set(2, 43, "Состояние", "");
  regs.set(2, 44, "SNR", "98");
  // regenerator 3: absent
  regs.set(3, 1, "Наличие", "0");
  regs.set(3, 2, "Напряжение", "1");

  EXPECT_TRUE(j.WriteRegStat(5, 4, "A"));
  const std::string t = stamp();
  // Ports are numbered by counting those present, so the third port is written as 2. The
  // regenerator's own parameters come after the ports, with "---" in the port column.
  EXPECT_EQ(file_bytes(log_dir() / "RegParameters.txt"),
            cp(kRegTitle +                                           //
               t + "\tГ\t10.0.0.7\tШасси\t4\t2\tA\t1\tSNR\t30\r\n" +  //
               t + "\tГ\t10.0.0.7\tШасси\t4\t2\tA\t2\tSNR\t27 5\r\n" +
               t + "\tГ\t10.0.0.7\tШасси\t4\t2\tA\t---\tНапряжение\t60\r\n"));
  EXPECT_FALSE(j.WriteRegStat(6, 4, "A"));  // no such node
}

TEST_F(Journal, RegeneratorCycleOverTheDk01Boards) {
  FakeRegs regs;
  j.SetRegStatSource(&regs);
  CFG_FILTER_REG = {"P"};
  // The name here is not "Наличие", and the regenerator is still dumped: presence is judged by the
  // value of entry 1.
  regs.set(1, 1, "x", "1");
  regs.set(1, 2, "P", "v");
  T3UDev& a = node(3, "A", NK_3U, "10.0.0.1", "G");
  board(a, 2, "DK-01");
  board(a, 4, "DK-02");  // takes no part
  board(a, 9, "DK-01");
  T3UDev& b = node(8, "B", NK_3U, "10.0.0.2", "G");
  board(b, 1, "DK-01");

  CFG_REG_STAT = false;
  EXPECT_FALSE(j.RegTimerTimer());
  EXPECT_TRUE(regs.calls.empty());
  CFG_REG_STAT = true;

  // RegTimer walks the boards, then starts again from the first.
  std::vector<std::pair<int, int>> picks;
  // The fifth call shows the wrap: after 8/1 the walk gives 0/0 and returns false once, then
  // starts again at 3/2. The return value is true only when a board was picked.
  for (int i = 0; i < 5; ++i) {
    const bool start = j.RegTimerTimer();
    picks.push_back({j.REGS2_DEV(), j.REGS2_SLOT()});
    EXPECT_EQ(start, j.REGS2_DEV() != 0);
  }
  EXPECT_EQ(picks, (std::vector<std::pair<int, int>>{{3, 2}, {3, 9}, {8, 1}, {0, 0}, {3, 2}}));
  regs.calls.clear();

  // One cycle: ask pair 1; 70 s later dump "A" and ask pair 2; "B" at the next cycle.
  EXPECT_TRUE(j.QTimer111Timer());
  // Stage 2 means pair 1 has been asked for and its dump is due. The next call writes "A", asks
  // for pair 2 and goes to stage 1, where "B" is due.
  EXPECT_EQ(j.REG_STAT_STAGE(), 2);
  EXPECT_FALSE(j.QTimer111Timer());
  EXPECT_EQ(j.REG_STAT_STAGE(), 1);
  EXPECT_TRUE(j.RegTimerTimer());  // next board: 3/9
  // This call first writes the "B" data of 3/2 and only then asks for pair 1 of 3/9. The board of
  // the last request is therefore remembered apart from the current pick.
  EXPECT_TRUE(j.QTimer111Timer());
  EXPECT_FALSE(j.QTimer111Timer());
  EXPECT_EQ(regs.calls, (std::vector<std::string>{"ask 3/2 pair 1", "ask 3/2 pair 2", "pick 3/9", "ask 3/9 pair 1",
                                                  "ask 3/9 pair 2"}));
  // Three lines after four calls: the first call had nothing to dump yet, and the "B" data of 3/9
  // would be written by the next cycle.
  const std::string bytes = plat::cp1251_to_utf8(file_bytes(log_dir() / "RegParameters.txt"));
  const std::string t = stamp();
  // The "B" dump names the board its data were asked from (3/2), not the new pick.
  EXPECT_EQ(bytes, kRegTitle +                                 //
                       t + "\tG\t10.0.0.1\tA\t2\t1\tA\t---\tP\tv\r\n" +  //
                       t + "\tG\t10.0.0.1\tA\t2\t1\tB\t---\tP\tv\r\n" +  //
                       t + "\tG\t10.0.0.1\tA\t9\t1\tA\t---\tP\tv\r\n");
  j.RegStatReset();
  EXPECT_EQ(j.REG_STAT_STAGE(), 0);
  EXPECT_EQ(j.REGS2_DEV(), 0);
}

TEST_F(Journal, RegeneratorStatisticsOverTheEnginesTable) {
  std::vector<std::string> asked;
  // Requests go to this function, while entries are read straight from the global REGS2 table that
  // the test fills below.
  EngineRegStatSource regs([&](int n, int sl, int pair) {
    asked.push_back(std::to_string(n) + "/" + std::to_string(sl) + ":" + std::to_string(pair));
  });
  j.SetRegStatSource(&regs);
  CFG_REG_STAT = true;
  CFG_FILTER_REG = {"Uпит"};
  T3UDev& a = node(12, "A", NK_3U, "10.0.0.12", "G");
  board(a, 6, "DK-01");
  REGS2.Par(16, 1).Value = "1";
  // The fields are name, unit and value. The journal has no unit column, so only "Uпит" and 58
  // appear in the line.
  REGS2.Par(16, 3) = TREGS_PAR{"Uпит", "В", "58"};

  ASSERT_TRUE(j.RegTimerTimer());
  // These are the engine's globals, not the methods of j with the same names: picking a board must
  // set both.
  EXPECT_EQ(REGS2_DEV, 12);  // the picked board owns the table
  EXPECT_EQ(REGS2_SLOT, 6);
  EXPECT_TRUE(j.QTimer111Timer());
  EXPECT_FALSE(j.QTimer111Timer());
  EXPECT_EQ(asked, (std::vector<std::string>{"12/6:1", "12/6:2"}));
  EXPECT_EQ(plat::cp1251_to_utf8(file_bytes(log_dir() / "RegParameters.txt")),
            kRegTitle + stamp() + "\tG\t10.0.0.12\tA\t6\t16\tA\t---\tUпит\t58\r\n");
  std::string name, value;
  regs.Entry(17, 1, name, value);  // outside the table: nothing
  EXPECT_EQ(name + value, "");
  // The only board has been handled, so the walk reaches its end and the table is left without an
  // owner.
  EXPECT_FALSE(j.RegTimerTimer());
  EXPECT_EQ(REGS2_DEV, 0);
  // REGS2 is global and outlives the test, so the values set here are wiped.
  REGS2 = TREGS{};
}
