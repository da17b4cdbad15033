// The current-parameter table and the old journal views on a display: opened as a user
// opens them (the main menu, the debug panel's buttons), filled from the sample map and
// from journal files, with screenshots into the test's artefact folder; the debug
// panel's administrator buttons refused to a plain user.
#include <fstream>

#include "../station_model/board_fill.h"
#include "gui_support.h"
#include "mlog.h"

using namespace gui_test;

namespace {

void Shot(const char* name) {
  const std::string cmd = "import -window root '" + std::string(OW_TEST_ARTEFACTS) + "/" + name + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) std::printf("no screenshot %s\n", name);
}

class StatTableWindowTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    if (!f) return;
    FillBoard(1, 1, "DK-01", {"LOS", "AS", "BER"}, {" LOS LOF ", "120", "0"});
    FillBoard(1, 4, "JL-08", {"Порт 1", "Скорость"}, {"LINK UP", "100M/FD"});
    FillBoard(2, 2, "ПВ", {"UAS", "Напряжение"}, {"90061", "48.1"});
    FillBoard(8, 1, "DK-01", {"LOS", "AS", "BER"}, {"", "5", "1e-6"});
  }
  void Menu(const char* top, const char* item) {
    const int id = f->Menu->FindMenuItem(W(top), W(item));
    ASSERT_NE(id, wxNOT_FOUND) << item;
    wxCommandEvent e(wxEVT_MENU, id);
    e.SetEventObject(f);
    f->ProcessWindowEvent(e);
    pump(200);
  }
  std::vector<std::string> Column(wxGrid* g, int col) {
    std::vector<std::string> v;
    for (int r = 0; r < g->GetNumberRows(); ++r) v.push_back(U(g->GetCellValue(r, col)));
    return v;
  }
};

}  // namespace

TEST_F(StatTableWindowTest, MenuOpensTheTableWhichFollowsTheChoiceAndTheValues) {
  Menu("Параметры мониторинга", "Просмотр параметров устройств");
  TFStat* t = f->views().stat();
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(t->IsShown());
  EXPECT_EQ(U(t->GetTitle()), "Текущие параметры устройств");
  EXPECT_EQ(U(t->ChLBGrs->GetString(0)), "Все группы");
  EXPECT_EQ(t->ChLBGrs->GetCount(), 4u);  // three groups
  EXPECT_TRUE(t->ChLBPar->IsChecked(0));
  ASSERT_EQ(t->TabPar->GetNumberRows(), 10);
  EXPECT_EQ(U(t->TabPar->GetColLabelValue(6)), "Примечание");
  EXPECT_EQ(U(t->TabPar->GetCellValue(0, 5)), "LOS LOF");
  EXPECT_EQ(U(t->TabPar->GetCellValue(0, 6)), "Потеря входного сигнала Потеря циклового синхросигнала");
  EXPECT_EQ(U(t->TabPar->GetCellValue(5, 5)), "1д1ч1м1c");  // UAS of the KV-2U node as time
  EXPECT_EQ(U(t->TabPar->GetCellValue(1, 5)), "120");        // AS of the KV-3U node as it is
  EXPECT_GT(t->TabPar->GetColSize(6), t->TabPar->GetColSize(0));
  pump(300);
  Shot("stat_table.png");

  // Unticking the node of the third group drops its rows at once.
  const int other = t->ChLBIPs->FindString(W("Другой-127.0.0.8"));
  ASSERT_NE(other, wxNOT_FOUND);
  t->ChLBIPs->Check(unsigned(other), false);
  t->ClickCheck(1, other, false);
  EXPECT_FALSE(t->ChLBIPs->IsChecked(0));
  EXPECT_EQ(t->TabPar->GetNumberRows(), 7);
  // A new value shows at the next tick without rebuilding the rows.
  DEVS[1].Slots[1].Params[3].Value = "AIS";
  f->ViewsRefresh();
  EXPECT_EQ(U(t->TabPar->GetCellValue(2, 6)), "Прием сигнала индикации аварийного состояния");
  // A board that goes takes its rows with it at the next tick.
  DEVS[1].Slots[4].Present = false;
  f->ViewsRefresh();
  EXPECT_EQ(t->TabPar->GetNumberRows(), 5);

  // Closing hides the window and empties its lists; the menu opens it afresh.
  t->Close();
  pump();
  EXPECT_FALSE(t->IsShown());
  EXPECT_EQ(t->ChLBGrs->GetCount(), 0u);
  Menu("Параметры мониторинга", "Просмотр параметров устройств");
  EXPECT_TRUE(t->IsShown());
  EXPECT_EQ(t->TabPar->GetNumberRows(), 8);
}

TEST_F(StatTableWindowTest, DebugPanelOpensTheActivityViewSortedByAHeaderClick) {
  CFG_LOG_FOLDER = dir.string();
  {
    std::ofstream out(dir / "ActionLog.txt", std::ios::binary);
    out << plat::utf8_to_cp1251(
        "Журнал активности\r\n"
        "admin\t09.12.2026 10:00:05\tСтанция 1\t127.0.0.2\tВход\r\n"
        "oper\t09.12.2026 11:00:00\tСтанция 1\t127.0.0.10\tУзел добавлен\r\n"
        "admin\t10.12.2026 08:30:00\tСтанция 2\t127.0.0.9\tВыход\r\n"
        "испорченная строка\r\n");
  }
  f->SetDebugMode(true);
  pump();
  auto* panel = dynamic_cast<TDebugPanel*>(f->PanelDebug);
  ASSERT_NE(panel, nullptr);
  bool seen = false;
  ui.modal = [&](wxDialog& d) {
    auto* v = dynamic_cast<TActLogForm*>(&d);
    if (!v) return wxID_CANCEL;
    seen = true;
    EXPECT_EQ(U(v->GetTitle()), "Журнал активности пользователей");
    EXPECT_EQ(v->TabLog->GetNumberRows(), 3);
    EXPECT_TRUE(v->Status->IsShown());  // the broken line is reported
    v->HeaderClick(4);
    EXPECT_EQ(U(v->TabLog->GetColLabelValue(4)), "IP-адрес  ^");
    EXPECT_EQ(Column(v->TabLog, 4), (std::vector<std::string>{"127.0.0.2", "127.0.0.9", "127.0.0.10"}));
    v->ChLBUser->Check(2, false);
    v->ClickCheck(0, 2, false);  // without "oper"
    EXPECT_EQ(v->TabLog->GetNumberRows(), 2);
    pump(200);
    Shot("old_action_log.png");
    return wxID_CANCEL;
  };
  wxCommandEvent click(wxEVT_BUTTON, panel->ButActionLog->GetId());
  click.SetEventObject(panel->ButActionLog);
  panel->ButActionLog->ProcessWindowEvent(click);
  EXPECT_TRUE(seen);
}

TEST_F(StatTableWindowTest, AlarmViewShowsTheFirstNodeOfTheFirstGroupForToday) {
  CFG_LOG_FOLDER = dir.string();
  const std::string today = U(wxDateTime::Today().Format("%d.%m.%Y"));
  {
    std::ofstream out(dir / "Alarms.txt", std::ios::binary);
    out << plat::utf8_to_cp1251("Аварии\r\n" + today + " 10:00:00\tx\t127.0.0.2\t3\tLOS\r\n" +
                                "01.01.2020 10:00:00\tx\t127.0.0.2\t3\tстарая\r\n" + today +
                                " 11:00:00\tx\t127.0.0.4\t0\tНет связи\r\n");
  }
  f->SetDebugMode(true);
  auto* panel = dynamic_cast<TDebugPanel*>(f->PanelDebug);
  ASSERT_NE(panel, nullptr);
  wxCommandEvent click(wxEVT_BUTTON, panel->ButAlarmLog->GetId());
  panel->ButAlarmLog->ProcessWindowEvent(click);
  pump(200);
  TFAlertLog2* v = f->views().alarm_log();
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(v->IsShown());
  EXPECT_EQ(U(v->GetTitle()), "Журнал аварий");
  EXPECT_EQ(U(v->GroupBox->GetValue()), "Станция 1");
  EXPECT_EQ(U(v->IPBox->GetValue()), "127.0.0.2");
  ASSERT_EQ(v->AlrLog->GetNumberRows(), 1);
  EXPECT_EQ(U(v->AlrLog->GetCellValue(0, 2)), "LOS");
  EXPECT_FALSE(v->Status->IsShown());
  v->IPBox->SetSelection(2);  // 127.0.0.4
  wxCommandEvent pick(wxEVT_COMBOBOX, v->IPBox->GetId());
  v->IPBox->ProcessWindowEvent(pick);
  ASSERT_EQ(v->AlrLog->GetNumberRows(), 1);
  EXPECT_EQ(U(v->AlrLog->GetCellValue(0, 2)), "Нет связи");
  pump(200);
  Shot("old_alarm_log.png");
  v->Close();
  pump();

  // Without the file the view opens empty and says why.
  std::filesystem::remove(dir / "Alarms.txt");
  panel->ButAlarmLog->ProcessWindowEvent(click);
  pump(100);
  EXPECT_EQ(v->AlrLog->GetNumberRows(), 0);
  EXPECT_TRUE(v->Status->IsShown());
  EXPECT_NE(U(v->Status->GetLabel()).find("не найден"), std::string::npos);
  v->Close();
  pump();
}

TEST_F(StatTableWindowTest, SendAndJsonTestAreTheAdministrators) {
  f->SetDebugMode(true);
  auto* panel = dynamic_cast<TDebugPanel*>(f->PanelDebug);
  ASSERT_NE(panel, nullptr);
  IS_ADMIN = false;
  EXPECT_FALSE(panel->ButTest2Click());
  EXPECT_FALSE(panel->DebugBut1Click());
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[0], "У вас нет прав для этого действия!");
  IS_ADMIN = true;
  mlog_take_pending();
  EXPECT_TRUE(panel->ButTest2Click());
  const std::string log = mlog_take_pending();
  EXPECT_NE(log.find("[.3.0]=Порт 1"), std::string::npos) << log;
  EXPECT_NE(log.find("[cmd]=getMIBOverride"), std::string::npos);
  EXPECT_NE(log.find("[]=3 slot 3"), std::string::npos);
  // The request line's password never reaches the debug log.
  panel->EditDebug->SetValue("http://127.0.0.1:9/login.php?json={\"cmd\":\"login\",\"login\":\"a\",\"password\":\"secret\"}");
  EXPECT_TRUE(panel->DebugBut1Click());
  panel->WaitSend();
  const std::string sent = mlog_take_pending();
  EXPECT_NE(sent.find(">>> s=http://127.0.0.1:9/login.php"), std::string::npos) << sent;
  EXPECT_NE(sent.find("URLENCODE >>>s="), std::string::npos);
  EXPECT_EQ(sent.find("secret"), std::string::npos);
  panel->EditDebug->SetValue("file:///etc/passwd");
  EXPECT_FALSE(panel->DebugBut1Click());
}

// The panel opens for anyone (Ctrl+Shift+click on "Поиск"), but its plate moves are map
// edits: a user's click on "<<", ">>", "^ " or "v " is refused and moves nothing.
TEST_F(StatTableWindowTest, PlateMovesAreTheAdministrators) {
  f->SetDebugMode(true);
  auto* panel = dynamic_cast<TDebugPanel*>(f->PanelDebug);
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->MoveButtons.size(), 4u);
  MainTreeClick({TreeRefKind::Group, 0, 0});
  const std::vector<int> nodes = GROUPS[0].Nodes;
  ASSERT_FALSE(nodes.empty());
  auto places = [&] {
    std::vector<std::pair<int, int>> v;
    for (int n : nodes) v.emplace_back(NODE_CTLS[n].Plate.Left, NODE_CTLS[n].Plate.Top);
    return v;
  };
  auto click = [](wxButton* b) {
    wxCommandEvent e(wxEVT_BUTTON, b->GetId());
    e.SetEventObject(b);
    b->ProcessWindowEvent(e);
  };
  const auto before = places();
  IS_ADMIN = false;
  f->ShowAdmin();
  ui.messages.clear();
  for (wxButton* b : panel->MoveButtons) click(b);
  EXPECT_EQ(places(), before);
  EXPECT_EQ(ui.messages, std::vector<std::string>(4, "У вас нет прав для этого действия!"));
  IS_ADMIN = true;
  f->ShowAdmin();
  ui.messages.clear();
  click(panel->MoveButtons[1]);  // ">>"
  click(panel->MoveButtons[3]);  // "v "
  EXPECT_TRUE(ui.messages.empty());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    EXPECT_EQ(places()[i].first, before[i].first + 10);
    EXPECT_EQ(places()[i].second, before[i].second + 10);
  }
}

TEST_F(StatTableWindowTest, AFullMapOpensAndScrollsToItsLastRow) {
  // 8 nodes of the sample map, each with 22 boards of 90 parameters: the grid only ever
  // asks for the rows in view.
  std::vector<std::string> names;
  for (int i = 1; i <= PAR_MAX; ++i) names.push_back("Параметр " + std::to_string(i));
  int nodes = 0;
  for (int n = 1; n <= DEV_MAX; ++n) {
    if (!DEVS[n].Used) continue;
    ++nodes;
    for (int k = 1; k <= SLOT_MAX; ++k) FillBoard(n, k, "JL-08", names);
  }
  Menu("Параметры мониторинга", "Просмотр параметров устройств");
  TFStat* t = f->views().stat();
  ASSERT_NE(t, nullptr);
  const int rows = nodes * SLOT_MAX * PAR_MAX;
  ASSERT_EQ(t->TabPar->GetNumberRows(), rows);
  t->TabPar->MakeCellVisible(rows - 1, 0);
  f->ViewsRefresh();
  pump(200);
  EXPECT_TRUE(t->TabPar->IsVisible(rows - 1, 4, false));
  EXPECT_EQ(U(t->TabPar->GetCellValue(rows - 1, 4)), "Параметр 90");
  EXPECT_EQ(U(t->TabPar->GetCellValue(rows - 1, 3)), "JL-08[22]");
}
