/*
 * Checks which journal rows a set of filters lets through, and the texts, colours and status lines
 * shown with them. Most tests write a journal into a temporary folder and open it with OpenLog;
 * fill_rows then turns the journal and a Filters into row numbers, and cell_text turns those into
 * texts. Filters are changed step by step within a test, so an expectation also depends on the
 * settings left by the lines above it.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/grid_model.h"
#include "core/log_folder.h"
#include "fixtures.h"
#include "time/tdatetime.h"

using namespace tally;
using fixtures::TempDir;
using fixtures::write_journal;

namespace {

// Milliseconds since midnight: hms(8, 0, 0) is 28,800,000, and a whole day fits easily.
uint32_t hms(int h, int m, int s) { return uint32_t(((h * 60 + m) * 60 + s) * 1000); }
int32_t day(int y, int m, int d) { return int32_t(plat::tdt_from_civil({y, m, d})); }

std::unique_ptr<Journal> load(const std::filesystem::path& path) {
  ReadResult res = OpenLog(path);
  EXPECT_TRUE(res.ok()) << res.error;
  return std::move(res.journal);
}

// Texts of one column of the rows that pass.
std::vector<std::string> column_of(const Journal& j, const std::vector<uint32_t>& rows, int col) {
  std::vector<std::string> out;
  for (uint32_t r : rows) out.push_back(cell_text(j, r, col));
  return out;
}

// Six rows, named t1 to t6 in their last column so that expected results read easily. The times
// sit one second either side of 08:00 and 09:00, t4 has no address and t6 no group.
class AlarmJournal : public ::testing::Test {
 protected:
  void SetUp() override {
    j = load(write_journal(
        dir / "Alarms_15.12.2024.alarms",
        {fixtures::kAlarmTitle,
         "14.12.2024 07:59:59\tМагистраль\t10.0.0.1\tУзел-1\t[3] DK-01\tАвария\tt1",
         "14.12.2024 08:00:00\tМагистраль\t10.0.0.1\tУзел-1\t[4] DK-02\tНорма\tt2",
         "15.12.2024 08:59:59\tКольцо\t10.0.0.2\tУзел-2\t[3] DK-01\tНесрочно\tt3",
         "15.12.2024 09:00:00\tКольцо\t\tУзел-2\t-\tПереход на резерв\tt4",
         "16.12.2024 09:00:01\tМагистраль\t10.0.0.3\tУзел-3\t-\tРассхождение в системном времени\tt5",
         "16.12.2024 12:00:00\t\t10.0.0.4\tУзел-4\t-\tАвария\tt6"}));
    f.show_unimportant = true;
  }
  // The rows are worked out anew on each call, so a change to f takes effect at once.
  std::vector<std::string> texts() { return column_of(*j, fill_rows(*j, f), 6); }

  TempDir dir;
  std::unique_ptr<Journal> j;
  Filters f;
};

}  // namespace

TEST_F(AlarmJournal, TimeOfDayFilterIgnoresTheDate) {
  EXPECT_EQ(texts().size(), 6u);
  f.start_time = hms(8, 0, 0);
  f.end_time = hms(9, 0, 0);
  // Both ends belong to the range: 08:00:00 and 09:00:00 pass, while 07:59:59 and 09:00:01 do not,
  // whatever their dates.
  EXPECT_EQ(texts(), (std::vector<std::string>{"t2", "t3", "t4"}));
  // An empty range shows nothing; a range that ends before it starts as well.
  f.start_time = f.end_time = hms(10, 0, 0);
  EXPECT_TRUE(texts().empty());
  f.start_time = hms(12, 0, 0);
  f.end_time = hms(12, 0, 0);
  // With equal ends the range is a single moment, and t6 lies exactly on it.
  EXPECT_EQ(texts(), (std::vector<std::string>{"t6"}));
  f.end_time = hms(11, 0, 0);
  EXPECT_TRUE(texts().empty());
  // Alarm logs ignore the date range of the parameter change log.
  f.start_time = 0;
  f.end_time = hms(23, 59, 59);
  f.start_date = f.end_date = day(2024, 12, 15);
  // If the dates counted, only t3 and t4 of 15 December would be left.
  EXPECT_EQ(texts().size(), 6u);
}

TEST_F(AlarmJournal, ColumnFilters) {
  f.set_column(1, "Магистраль");
  EXPECT_EQ(texts(), (std::vector<std::string>{"t1", "t2", "t5"}));
  f.set_column(4, "[3] DK-01");
  // Column filters add up: the group leaves t1, t2 and t5, and the board then leaves t1 alone.
  EXPECT_EQ(texts(), (std::vector<std::string>{"t1"}));
  // nullopt lifts the filter on this column, while the one on the group stays in force.
  f.set_column(4, std::nullopt);
  f.set_column(3, "Узел-3");
  EXPECT_EQ(texts(), (std::vector<std::string>{"t5"}));
  // A value that occurs nowhere lets nothing through, an empty one only empty fields.
  f.set_column(3, "узел-3");
  EXPECT_TRUE(texts().empty());
  f = Filters{};
  // The fresh Filters above dropped every setting, this one included, so it is made again.
  f.show_unimportant = true;
  f.set_column(1, "");
  EXPECT_EQ(texts(), (std::vector<std::string>{"t6"}));
}

TEST_F(AlarmJournal, UnimportantAlarmsAreHiddenUnlessAskedFor) {
  f.show_unimportant = false;
  // The two that vanish are t4, a switch to reserve, and t5, a clock difference.
  EXPECT_EQ(texts(), (std::vector<std::string>{"t1", "t2", "t3", "t6"}));
  f.show_unimportant = true;
  EXPECT_EQ(texts().size(), 6u);
}

TEST_F(AlarmJournal, CellTextsFilterItemsAndWidestTexts) {
  const auto rows = fill_rows(*j, f);
  EXPECT_EQ(cell_text(*j, rows[0], 0), "07:59:59");
  EXPECT_EQ(cell_text(*j, rows[3], 2), "");
  EXPECT_EQ(cell_text(*j, rows[3], 5), "Переход на резерв");

  // The "all" item comes first, then each value once in order of first appearance. The empty group
  // of t6 is kept as an item of its own.
  EXPECT_EQ(filter_items(*j, 1), (std::vector<std::string>{"Все группы", "Магистраль", "Кольцо", ""}));
  EXPECT_EQ(filter_items(*j, 3), (std::vector<std::string>{"Все устройства", "Узел-1", "Узел-2", "Узел-3", "Узел-4"}));
  EXPECT_EQ(filter_items(*j, 4), (std::vector<std::string>{"Все платы/порты", "[3] DK-01", "[4] DK-02", "-"}));
  EXPECT_EQ(filter_columns(JournalKind::Alarms), (std::vector<int>{1, 3, 4}));

  const auto widest = widest_texts(*j, rows, 5, 1);
  EXPECT_EQ(widest, (std::vector<std::string>{"Рассхождение в системном времени"}));
  // The six rows hold five different levels, as Авария is there twice, and five texts come back.
  EXPECT_EQ(widest_texts(*j, rows, 5).size(), 5u);
  EXPECT_TRUE(widest_texts(*j, {}, 5).empty());
  EXPECT_EQ(fit_width(0), 100);
  // A text 120 wide gets 50 more, while an empty one gets 100 and not just 50.
  EXPECT_EQ(fit_width(120), 170);
}

TEST(ActionFilters, UserAndAction) {
  TempDir dir;
  auto j = load(write_journal(dir / "a.action",
                              {fixtures::kActionTitle, "Администратор\t15.12.2024 07:00:00\t---\t---\t---\tЗапуск программы",
                               "Иванов\t15.12.2024 08:00:00\tГ\t10.0.0.1\tУ\tОпрос остановлен",
                               "Иванов\t15.12.2024 09:00:00\t---\t---\t---\tЗапуск программы",
                               "Все пользователи\t15.12.2024 10:00:00\t---\t---\t---\tВыход"}));
  Filters f;
  EXPECT_EQ(fill_rows(*j, f).size(), 4u);
  f.set_column(0, "Иванов");
  // Row numbers count data rows from 0; the title line is not among them.
  EXPECT_EQ(fill_rows(*j, f), (std::vector<uint32_t>{1, 2}));
  f.set_column(5, "Запуск программы");
  EXPECT_EQ(fill_rows(*j, f), (std::vector<uint32_t>{2}));
  f.start_time = hms(9, 30, 0);
  // The row left by the two filters is from 09:00:00, before the new start.
  EXPECT_TRUE(fill_rows(*j, f).empty());
  EXPECT_EQ(cell_text(*j, 1, 1), "08:00:00");
  EXPECT_EQ(cell_text(*j, 1, 0), "Иванов");
  // A value equal to the "all" item is already in the box.
  EXPECT_EQ(filter_items(*j, 0), (std::vector<std::string>{"Все пользователи", "Администратор", "Иванов"}));
  EXPECT_EQ(filter_items(*j, 5)[0], "Все действия");
}

TEST(ParamFilters, DateRangeWithTimesOnTheFirstAndLastDay) {
  TempDir dir;
  // Five days with seven times each give 35 rows. The value column repeats day and time, so the
  // expected lists show directly which rows passed.
  std::vector<std::string> lines = {fixtures::kParamTitle};
  for (int d : {9, 10, 11, 12, 13})
    for (const char* t : {"00:00:00", "08:59:59", "09:00:00", "09:00:01", "17:59:59", "18:00:00", "23:59:59"})
      lines.push_back(std::to_string(d) + ".12.2024 " + t + "\tГ\t1\tУ\tPW-02[1]\tU\t" + std::to_string(d) + " " +
                      t + "\tВ");
  auto j = load(write_journal(dir / "Parameters.param", lines));
  Filters f;
  f.start_date = day(2024, 12, 10);
  f.end_date = day(2024, 12, 12);
  // A start later than the end is valid here, since the two belong to different days: the 10th
  // counts from 18:00, the 11th in full and the 12th up to 09:00, which makes 2 + 7 + 3 = 12 rows.
  f.start_time = hms(18, 0, 0);
  f.end_time = hms(9, 0, 0);
  EXPECT_EQ(column_of(*j, fill_rows(*j, f), 6),
            (std::vector<std::string>{"10 18:00:00", "10 23:59:59", "11 00:00:00", "11 08:59:59", "11 09:00:00",
                                      "11 09:00:01", "11 17:59:59", "11 18:00:00", "11 23:59:59", "12 00:00:00",
                                      "12 08:59:59", "12 09:00:00"}));
  // One day: both times apply to it.
  f.start_date = f.end_date = day(2024, 12, 11);
  // On a single day the times have to be in order again; four of the seven rows lie from 09:00 to
  // 18:00, ends included.
  f.start_time = hms(9, 0, 0);
  f.end_time = hms(18, 0, 0);
  EXPECT_EQ(column_of(*j, fill_rows(*j, f), 6),
            (std::vector<std::string>{"11 09:00:00", "11 09:00:01", "11 17:59:59", "11 18:00:00"}));
  EXPECT_EQ(cell_text(*j, 0, 0), "09.12.2024 00:00:00");
  // The first and last day come from the rows of the journal, not from the filter, which is set to
  // the 11th at this point.
  EXPECT_EQ(j->first_day(), day(2024, 12, 9));
  EXPECT_EQ(j->last_day(), day(2024, 12, 13));

  // The statistics log has no date range: the times apply to every day.
  auto s = load(write_journal(dir / "Statatistic_13.12.2024.stat", lines));
  Filters g;
  g.start_date = g.end_date = day(2024, 12, 11);  // ignored
  g.start_time = hms(9, 0, 0);
  g.end_time = hms(9, 0, 1);
  // Two matching times on each of five days.
  EXPECT_EQ(fill_rows(*s, g).size(), 10u);
  // The parameter log shows the date in this column as well, the statistics log the time alone.
  EXPECT_EQ(cell_text(*s, 0, 0), "00:00:00");
}

TEST(ParamFilters, GroupNameBoardAndParameter) {
  TempDir dir;
  auto j = load(write_journal(dir / "p.param",
                              {fixtures::kParamTitle, "10.12.2024 10:00:00\tГ1\t1\tУ1\tPW-02[1]\tU\t1\tВ",
                               "10.12.2024 10:00:00\tГ1\t1\tУ1\tPW-02[1]\tI\t2\tА",
                               "10.12.2024 10:00:00\tГ2\t2\tУ2\tPW-02[1]\tU\t3\tВ",
                               "10.12.2024 10:00:00\tГ2\t2\tУ2\tDK-01[3]\tUAS\t4\tс"}));
  Filters f;
  f.set_column(5, "U");
  // The whole value has to match: row 3 holds UAS and does not pass for U.
  EXPECT_EQ(fill_rows(*j, f), (std::vector<uint32_t>{0, 2}));
  f.set_column(1, "Г2");
  EXPECT_EQ(fill_rows(*j, f), (std::vector<uint32_t>{2}));
  f.set_column(5, std::nullopt);
  f.set_column(4, "DK-01[3]");
  f.set_column(3, "У2");
  // Clearing the parameter filter lets row 3 in again, and the board then shuts out row 2; the
  // group filter still applies.
  EXPECT_EQ(fill_rows(*j, f), (std::vector<uint32_t>{3}));
  EXPECT_EQ(filter_items(*j, 5), (std::vector<std::string>{"Все параметры", "U", "I", "UAS"}));
  EXPECT_EQ(filter_columns(JournalKind::Param), (std::vector<int>{1, 3, 4, 5}));
}

TEST(Colours, RowColoursByLevel) {
  // In an alarm log the level must match exactly, so норма in small letters falls to maroon like
  // an unknown or empty one. The other kinds stay black even with a level that alarms would
  // colour.
  const struct {
    JournalKind kind;
    const char* level;
    TextColour colour;
  } cases[] = {
      {JournalKind::Alarms, "Норма", TextColour::Green},
      {JournalKind::Alarms, "Связь с устройством восстановлена", TextColour::Green},
      {JournalKind::Alarms, "Интернет-соединение восстановлено", TextColour::Green},
      {JournalKind::Alarms, "Переход на резерв", TextColour::Olive},
      {JournalKind::Alarms, "Рассхождение в системном времени", TextColour::Olive},
      {JournalKind::Alarms, "Авария", TextColour::Maroon},
      {JournalKind::Alarms, "Несрочно", TextColour::Maroon},
      {JournalKind::Alarms, "норма", TextColour::Maroon},
      {JournalKind::Alarms, "", TextColour::Maroon},
      {JournalKind::Action, "Норма", TextColour::Black},
      {JournalKind::Param, "Авария", TextColour::Black},
      {JournalKind::Stat, "Переход на резерв", TextColour::Black},
  };
  for (const auto& c : cases) EXPECT_EQ(row_text_colour(c.kind, c.level), c.colour) << c.level;
  // The title is row 0 (button face), the first data row is white.
  EXPECT_FALSE(row_is_white(0));
  EXPECT_TRUE(row_is_white(1));
  EXPECT_FALSE(row_is_white(2));
}

TEST(StatusTexts, AsShownInTheStatusBar) {
  EXPECT_EQ(shown_status(0, 0), "Показано строк: 0 из 0");
  EXPECT_EQ(shown_status(12, 345), "Показано строк: 12 из 345");
  EXPECT_EQ(reading_status(JournalKind::Alarms, 1, 20), "Записей: 1/20");
  // The action log reports just the lines read; the total of 20 is passed in but not shown.
  EXPECT_EQ(reading_status(JournalKind::Action, 7, 20), "Считано строк: 7");
  EXPECT_EQ(opened_status("Alarms_15.12.2024.alarms"), "Открыт файл: Alarms_15.12.2024.alarms");
  EXPECT_EQ(skipped_status(2, 3), "Пропущено строк с ошибкой: 2, первая — строка 3");
}

TEST(LogFolder, LogThenCapitalLogThenTheProgramFolder) {
  TempDir dir;
  const auto sys = dir / "sys";
  std::filesystem::create_directories(sys);
  // With no log folder beside it, the given folder itself comes back.
  EXPECT_EQ(initial_log_folder(sys), sys);
  std::filesystem::create_directory(dir / "Log");
  // The search looks in the parent of sys, and the result is a resolved path, hence canonical on
  // the expected side.
  EXPECT_EQ(initial_log_folder(sys), std::filesystem::canonical(dir.path()) / "Log");
  std::filesystem::create_directory(dir / "log");
  // Both folders exist now and the small-letter one wins. This needs a file system that tells log
  // from Log.
  EXPECT_EQ(initial_log_folder(sys), std::filesystem::canonical(dir.path()) / "log");
}
