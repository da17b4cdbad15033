// The alarm side without windows: grid rows (order, columns, the "Несрочно" filter,
// colours), alarm log lines of events, pop-ups and acknowledgement, the two sounds
// on a recording player, the plate blink, the grid's double click and clearing, and a
// grid holding the events of a whole 2000-node network.
#include "alarm_desk.h"
#include "alarms.h"
#include "fixture.h"

using namespace journals;
using jtest::cp;
using jtest::file_bytes;

namespace {

// Records pop-ups instead of showing windows. A handle is the entry's position counted from 1, so
// the first one is not null, and entries are not removed on close. That keeps an old handle
// distinct from a newer one, which the tests of reopened pop-ups and reused node numbers need.
class FakePopups : public AlertPopups {
 public:
  struct Popup {
    int node;
    std::string caption, text;
  };
  std::vector<Popup> open;  // index + 1 = handle
  GuiHandle Open(int node, const std::string& caption, const std::string& text) override {
    open.push_back({node, caption, text});
    return reinterpret_cast<GuiHandle>(open.size());
  }
  void Append(GuiHandle dlg, const std::string& text) override {
    // Undoes the 1-based handle to find the entry. The handle must come from Open: a null one
    // would wrap to an index far outside the vector.
    open[reinterpret_cast<std::size_t>(dlg) - 1].text += "\r\n" + text;
  }
};

class Desk : public jtest::JournalFixture {
 protected:
  // Declaration order matters here: C++ constructs members top to bottom and destroys them in
  // reverse, so the desk is built after the journals, player and pop-ups it is given and is gone
  // before them.
  Journals journals{host};
  jtest::FakePlayer player;
  FakePopups popups;
  AlarmDesk desk{host, journals, &player, &popups};

  // Converts the CP1251 file to UTF-8 so that it can be compared with the literals of this source.
  std::string alarm_log() const { return plat::cp1251_to_utf8(file_bytes(log_dir() / ("Alarms_" + today() + ".alarms"))); }
  const AlarmGridModel& grid() const { return desk.grid(); }
};

// A TDateTime counts days, so adding 1.0 / 86400 to this value moves it one second, to 08:05:10.
const TDateTime kT = plat::tdt_from_civil({2026, 3, 14, 8, 5, 9, 0});

}  // namespace

TEST(AlarmGrid, NewestRowFirstAndOneEmptyRowBelow) {
  AlarmGridModel m;
  // Each change calls the listener with the row count and a cleared flag: five inserts and one
  // Clear make the six calls checked below, and the last one is {0, true}.
  std::vector<std::pair<std::size_t, bool>> seen;
  m.SetListener([&](std::size_t n, bool cleared) { seen.push_back({n, cleared}); });
  EXPECT_EQ(m.GridRows(), 1u);  // header + one empty row
  for (int i = 1; i <= 5; ++i) m.InsertTop({"Авария", "t" + std::to_string(i), "g", "a", "n", "", "-", "e"});
  ASSERT_EQ(m.size(), 5u);
  EXPECT_EQ(m.GridRows(), 6u);
  // Rows count from the newest: t5 was inserted last and is row 0, t1 is row 4.
  for (std::size_t r = 0; r < 5; ++r) EXPECT_EQ(m.Cell(r, COL_TIME), "t" + std::to_string(5 - r));
  EXPECT_EQ(m.Cell(5, COL_LEVEL), "");  // the empty row
  EXPECT_EQ(m.Colour(5), RowColour::Black);
  // A row or column out of range reads as empty text. The columns run from 0 to 7, so column 8 is
  // the first one outside.
  EXPECT_EQ(m.Cell(99, 0), "");
  EXPECT_EQ(m.Cell(0, 8), "");
  // Twelve distinct texts serve 40 cells: t1 to t5, and the seven values that the rows have in
  // common, the empty text among them.
  EXPECT_EQ(m.pool_size(), 12u);  // texts shared between rows

  const uint64_t gen = m.generation();
  m.Clear();
  EXPECT_EQ(m.size(), 0u);
  EXPECT_EQ(m.GridRows(), 1u);
  EXPECT_EQ(m.generation(), gen + 1);
  EXPECT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen.back(), (std::pair<std::size_t, bool>{0, true}));
  // Clear must leave the model usable: a row inserted afterwards still has to find its texts.
  m.InsertTop({"Норма", "t", "", "", "", "", "", ""});
  EXPECT_EQ(m.Cell(0, COL_LEVEL), "Норма");
}

TEST(AlarmGrid, ColoursByLevel) {
  // The level text is matched exactly, case included: the lower-case "авария" falls through to
  // black, just like the empty text.
  const std::vector<std::tuple<std::string, RowColour, uint32_t>> cases = {
      {"Авария", RowColour::Maroon, 0x800000},
      {"Несрочно", RowColour::Olive, 0x808000},
      {"Норма", RowColour::Green, 0x008000},
      {"", RowColour::Black, 0x000000},
      {"авария", RowColour::Black, 0x000000},
  };
  for (const auto& [text, colour, rgb] : cases) {
    EXPECT_EQ(RowColourOf(text), colour) << text;
    EXPECT_EQ(RowColourRGB(RowColourOf(text)), rgb) << text;
  }
  EXPECT_EQ(ALARM_GRID_CAPTIONS[3], std::string("    IP"));
}

TEST_F(Desk, EventRowsAndAlarmLogLines) {
  T3UDev& kv2 = node(12, "КВ-2У №1", NK_2U, "10.0.0.5", "Группа 1");
  board(kv2, 5, "FW-12");
  // The tab stays in the grid cell as it is. Cells need no cleaning there, unlike the fields of a
  // TAB-separated journal line.
  kv2.Slots[5].Comment = "ввод\tА";

  desk.WriteErrorLog_ALR(kv2, 5, 1, kT, "LOS", true);
  // Slot 0 stands for the whole node, so the slot column gets "-" and no slot comment. State 0
  // gives "Норма", where state 1 above gave "Авария".
  desk.WriteErrorLog_ALR(kv2, 0, 0, kT + 1.0 / 86400, "Связь с устройством восстановлена", true);
  // A state other than 0 and 1 ends up as "Несрочно", here 7, and slot -1 is shown as "-" just
  // like slot 0. The final false keeps the event out of the file, so the log below has three lines
  // for four rows.
  desk.WriteErrorLog_ALR(kv2, -1, 7, kT, "Нет платы", false);  // grid only
  desk.WriteAlarmGrid_raw("14.03.2026 08:05:12", "Несрочно", "-", true, "Потеря сетевого соединения", "", "-", "-", "-");

  // The newest row is row 0, so the first call is found in row 3 and the last in row 0.
  ASSERT_EQ(grid().size(), 4u);
  EXPECT_EQ(grid().Row(3), (AlarmRowCells{"Авария", "14.03.2026 08:05:09", "Группа 1", "10.0.0.5/3-A", "КВ-2У №1",
                                          "ввод\tА", "[5] FW-12", "LOS"}));
  EXPECT_EQ(grid().Row(2), (AlarmRowCells{"Норма", "14.03.2026 08:05:10", "Группа 1", "10.0.0.5/3-A", "КВ-2У №1", "",
                                          "-", "Связь с устройством восстановлена"}));
  EXPECT_EQ(grid().Cell(1, COL_LEVEL), "Несрочно");
  EXPECT_EQ(grid().Cell(1, COL_SLOT), "-");
  EXPECT_EQ(grid().Row(0), (AlarmRowCells{"Несрочно", "14.03.2026 08:05:12", "-", "-", "-", "", "-",
                                          "Потеря сетевого соединения"}));
  // The slot comment is not filed.
  EXPECT_EQ(alarm_log(),
            "Время\tГруппа\tIP-адрес\tИмя узла\tПлата/Порт\tСостояние\tИмя аварии/Комментарий\r\n"
            "14.03.2026 08:05:09\tГруппа 1\t10.0.0.5/3-A\tКВ-2У №1\t[5] FW-12\tАвария\tLOS\r\n"
            "14.03.2026 08:05:10\tГруппа 1\t10.0.0.5/3-A\tКВ-2У №1\t-\tНорма\tСвязь с устройством восстановлена\r\n"
            "14.03.2026 08:05:12\t-\t-\t-\t-\tНесрочно\tПотеря сетевого соединения\r\n");
}

TEST_F(Desk, SwitchesThatKeepEventsOut) {
  T3UDev& d = node(3, "N", NK_3U, "10.0.0.3", "G");
  board(d, 2, "E1-4");

  // Polling off: no row, no line.
  d.Poll = false;
  desk.WriteErrorLog_ALR(d, 2, 1, kT, "LOS", true);
  EXPECT_EQ(grid().size(), 0u);
  // Not even the folder was made: the event is dropped before anything reaches the journal.
  EXPECT_FALSE(std::filesystem::exists(log_dir()));
  d.Poll = true;

  // "Несрочно" kept out of the grid, still filed.
  CFG_SHOWALRS_ONLY = true;
  // State 2 is "Несрочно", so the filter keeps this event from the grid, while the "Авария" after
  // it gets through.
  desk.WriteErrorLog_ALR(d, 2, 2, kT, "SLIP", true);
  desk.WriteErrorLog_ALR(d, 2, 1, kT, "LOS", true);
  ASSERT_EQ(grid().size(), 1u);
  EXPECT_EQ(grid().Cell(0, COL_TEXT), "LOS");
  EXPECT_NE(alarm_log().find("\tНесрочно\tSLIP\r\n"), std::string::npos);
  CFG_SHOWALRS_ONLY = false;

  // Alarm log off: grid row only.
  CFG_SAVEALERT = false;
  desk.WriteErrorLog_ALR(d, 2, 0, kT, "LOS", true);
  EXPECT_EQ(grid().size(), 2u);
  // The lines filed earlier in this test are "Несрочно" and "Авария", so any "Норма" line could
  // only come from the event just sent.
  EXPECT_EQ(alarm_log().find("\tНорма\t"), std::string::npos);
}

TEST_F(Desk, PopupOpensOnceAndCollectsTheNodesAlarms) {
  // The last argument is the region. It opens the pop-up's heading line, in the order region,
  // group, node.
  T3UDev& d = node(4, "Узел", NK_2U, "10.0.0.4", "Группа", "Область");
  desk.AlertMsg(4, "first");
  EXPECT_TRUE(popups.open.empty());  // pop-ups off by default
  EXPECT_FALSE(d.AlertOpen);

  CFG_SHOWMESSAGE = true;
  desk.AlertMsg(4, " • 14.03.2026 8:05:09  [1]FW-12 LOS");
  desk.AlertMsg(4, "second");
  // The second message found AlertOpen set and was appended to the same pop-up on a line of its
  // own, so one window collects everything until it is closed.
  ASSERT_EQ(popups.open.size(), 1u);
  EXPECT_EQ(popups.open[0].node, 4);
  EXPECT_EQ(popups.open[0].caption, "Авария на устройстве 10.0.0.4/3-A");
  EXPECT_EQ(popups.open[0].text, "Область-> Группа-> Узел\r\n • 14.03.2026 8:05:09  [1]FW-12 LOS\r\nsecond");
  EXPECT_TRUE(d.AlertOpen);
  // Copied because closing sets d.AlertDlg back to null.
  const GuiHandle dlg = d.AlertDlg;
  ASSERT_NE(dlg, nullptr);

  // Closed with the close box: not acknowledged; the next alarm opens a fresh pop-up.
  desk.OnAlertClosed(4, dlg);
  EXPECT_FALSE(d.AlertOpen);
  EXPECT_EQ(d.AlertDlg, nullptr);
  EXPECT_FALSE(d.AlrMasked);
  desk.AlertMsg(4, "third");
  ASSERT_EQ(popups.open.size(), 2u);

  // OK acknowledges and is written to the action log.
  host.user = "petrov";
  // OK is followed by the close event of the same window. The close must end the pop-up without
  // undoing the acknowledgement that OK has just set.
  desk.OnAlertOk(4, d.AlertDlg);
  desk.OnAlertClosed(4, d.AlertDlg);
  EXPECT_TRUE(d.AlrMasked);
  EXPECT_FALSE(d.AlertOpen);
  // The whole file is compared, so this also shows that closing the first pop-up with the close
  // box wrote no line.
  EXPECT_EQ(file_bytes(log_dir() / ("ActionLog_" + today() + ".action")),
            cp("Пользователь\tВременной штамп\tГруппа\tIP-адрес\tИмя узла\tДействие\r\n"
               "petrov\t" + stamp() + "\tГруппа\t10.0.0.4/3-A\tУзел\tПодтверждена авария на блоке\r\n"));

  // Acknowledged or locked nodes get no pop-up.
  desk.AlertMsg(4, "while acknowledged");
  // The mask is lifted before the lock is set, so the next message is stopped by Anchor alone. No
  // pop-up is open at this point, so a message let through would have added a third entry.
  d.AlrMasked = false;
  d.Anchor = true;
  desk.AlertMsg(4, "while locked");
  EXPECT_EQ(popups.open.size(), 2u);
  // Node numbers run from 1 to DEV_MAX. The values on either side are refused, and so is number 5,
  // which is in range but not in use.
  desk.AlertMsg(0, "x");
  desk.AlertMsg(DEV_MAX + 1, "x");
  desk.AlertMsg(5, "unused node");
  EXPECT_EQ(popups.open.size(), 2u);
}

TEST_F(Desk, OkOnAPopupOfADeletedNodeAcknowledgesNothing) {
  CFG_SHOWMESSAGE = true;
  T3UDev& d = node(6, "N", NK_3U, "10.0.0.6", "G");
  desk.AlertMsg(6, "a");
  const GuiHandle old = d.AlertDlg;
  // The handle still matches the node here, so it is DelReq alone that makes OK do nothing.
  d.DelReq = true;  // being deleted
  desk.OnAlertOk(6, old);
  EXPECT_FALSE(d.AlrMasked);

  // Deleted and its number taken by another node: the old pop-up is a stranger.
  node(6, "M", NK_3U, "10.0.0.7", "G");
  desk.AlertMsg(6, "b");
  // The two handles must differ, otherwise the calls below would act on the node's current pop-up
  // and prove nothing.
  ASSERT_NE(DEVS[6].AlertDlg, old);
  // A handle that is not the node's current AlertDlg is ignored by both handlers: the new node
  // stays unacknowledged and its own pop-up stays open.
  desk.OnAlertOk(6, old);
  desk.OnAlertClosed(6, old);
  EXPECT_FALSE(DEVS[6].AlrMasked);
  EXPECT_TRUE(DEVS[6].AlertOpen);
  EXPECT_FALSE(std::filesystem::exists(log_dir() / ("ActionLog_" + today() + ".action")));
}

TEST_F(Desk, Sounds) {
  // The alarm sound follows ALARM_SOUND and never cuts a sound under way.
  ALARM_SOUND = true;
  desk.PlayAlarmSound();
  desk.PlayAlarmSound();
  // Each call asks for the loop again without stopping anything first, so no "stopall" appears
  // between them.
  EXPECT_EQ(player.calls, (std::vector<std::string>{"loop alarm.wav", "loop alarm.wav"}));
  EXPECT_TRUE(player.looping);

  // The last alarm clears: the norma sound replaces the loop and plays out even when
  // the next tick finds no alarm.
  player.calls.clear();
  desk.PlayNormaSound();
  ALARM_SOUND = false;
  desk.PlayAlarmSound();
  // With ALARM_SOUND false the tick sends "stoploop" and not "stopall". The norma sound is played
  // once rather than looped, so it survives that call; a "stopall" here would cut it short.
  EXPECT_EQ(player.calls, (std::vector<std::string>{"stopall", "once norma.wav", "stoploop"}));
  EXPECT_TRUE(player.playing);
  // Ends the single sound, so that the next part starts with nothing playing.
  player.finish_once();

  // Administrator with sound off: silent, and the tick stops any sound; an ordinary
  // user with the same setting hears it.
  CFG_SOUNDOFF = true;
  IS_ADMIN = true;
  player.calls.clear();
  desk.PlayNormaSound();
  ALARM_SOUND = true;
  desk.SoundTick();
  // ALARM_SOUND is true at this point, yet the tick stops the player instead of starting the loop,
  // and the norma call before it left no trace.
  EXPECT_EQ(player.calls, (std::vector<std::string>{"stopall"}));
  IS_ADMIN = false;
  player.calls.clear();
  desk.PlayNormaSound();
  desk.SoundTick();
  EXPECT_EQ(player.calls, (std::vector<std::string>{"stopall", "once norma.wav", "loop alarm.wav"}));

  // Closing: silent.
  host.closing = true;
  player.calls.clear();
  desk.PlayNormaSound();
  desk.SoundTick();
  EXPECT_EQ(player.calls, (std::vector<std::string>{"stopall"}));
  // The recorded calls show bare file names; the full path lies in the "sys" folder under the test
  // directory.
  EXPECT_EQ(desk.AlarmSoundFile(), dir / "sys" / "alarm.wav");
  ALARM_SOUND = false;
}

TEST_F(Desk, WhichNodesCallForTheAlarmSound) {
  struct Case {
    const char* what;
    std::function<void(T3UDev&)> set;
    bool calls;
  };
  // Three things call for the sound: alarms, a lost link, and a 3U or regenerator that has
  // answered but is not logged in. An acknowledged alarm, a locked node or polling switched off
  // silences it. A 2U without a login does not count.
  const std::vector<Case> cases = {
      {"normal", [](T3UDev& d) { d.AlrState = ALRS_NONE; }, false},
      {"alarms", [](T3UDev& d) { d.AlrState = ALRS_PRESENT; }, true},
      {"no link", [](T3UDev& d) { d.LinkOK = false; }, true},
      {"alarms acknowledged", [](T3UDev& d) { d.AlrState = ALRS_PRESENT, d.AlrMasked = true; }, false},
      {"no link, locked", [](T3UDev& d) { d.LinkOK = false, d.Anchor = true; }, false},
      {"polling off", [](T3UDev& d) { d.AlrState = ALRS_PRESENT, d.Poll = false; }, false},
      {"3U not logged in, no answer yet", [](T3UDev& d) { d.DevType = NK_3U, d.Thr.AnsCount = 0; }, false},
      {"3U not logged in after an answer", [](T3UDev& d) { d.DevType = NK_3U, d.Thr.AnsCount = 1; }, true},
      {"regenerator not logged in", [](T3UDev& d) { d.DevType = NK_REG, d.Thr.AnsCount = 3; }, true},
      {"3U logged in", [](T3UDev& d) { d.DevType = NK_3U, d.Thr.AnsCount = 3, d.Thr.LoggedIn = true; }, false},
      {"2U not logged in", [](T3UDev& d) { d.DevType = NK_2U, d.Thr.AnsCount = 3; }, false},
  };
  for (const Case& c : cases) {
    // The node is made anew for every case, so a lock or a switched-off poll of one case does not
    // leak into the next. NK_OTHER keeps the login rule out of the cases that do not set a type.
    T3UDev& d = node(20, "N", NK_OTHER, "10.0.0.20", "G");
    d.AlrState = ALRS_NONE;
    c.set(d);
    EXPECT_EQ(AlarmDesk::NodeCallsForAlarmSound(d), c.calls) << c.what;
    // Node 20 is the only one that could call, so the answer for the whole network must equal its
    // own. The result is returned and also stored in ALARM_SOUND.
    EXPECT_EQ(AlarmDesk::ComputeAlarmSound(), c.calls) << c.what;
    EXPECT_EQ(ALARM_SOUND, c.calls) << c.what;
  }
  DEVS[20].Used = false;
  EXPECT_FALSE(AlarmDesk::ComputeAlarmSound());
}

TEST_F(Desk, PlatesOfTroubledNodesBlink) {
  const std::vector<std::pair<TDevState, bool>> states = {
      {DS_NORMA, false}, {DS_ALARM, true}, {DS_UNKNOWN, false}, {DS_NOLINK, true},
      {DS_NOLOGIN, true}, {DS_OFF, false}, {DS_INIT, false}};
  // Nodes 30 to 36 take the states in table order, so DS_ALARM, DS_NOLINK and DS_NOLOGIN fall on
  // 31, 33 and 34.
  int n = 30;
  std::vector<int> want;
  for (const auto& [state, blinks] : states) {
    node(n, "N" + std::to_string(n), NK_3U, "10.0.1.1", "G").State = state;
    if (blinks) want.push_back(n);
    ++n;
  }
  node(n++, "masked", NK_3U, "10.0.1.2", "G").State = DS_ALARM;
  // n has already moved on, so n - 1 is the node just made: 37 here and 38 for the locked one.
  DEVS[n - 1].AlrMasked = true;
  node(n++, "locked", NK_3U, "10.0.1.3", "G").State = DS_NOLINK;
  DEVS[n - 1].Anchor = true;

  ASSERT_EQ(want, (std::vector<int>{31, 33, 34}));
  EXPECT_EQ(desk.AlertTimerTimer(), want);
  for (int i = 30; i < n; ++i) {
    const bool white = i == 31 || i == 33 || i == 34;
    EXPECT_EQ(desk.PlateWhite(i), white) << i;
    if (white) {
      // A blink step sets the state to DS_INIT, which is not a blinking state. That is why a
      // second step finds nothing until the states are computed again.
      EXPECT_EQ(DEVS[i].State, DS_INIT) << i;
    }
  }
  // Node 37, acknowledged: it was skipped, so its state was not overwritten either.
  EXPECT_EQ(DEVS[n - 2].State, DS_ALARM);
  // The next tick repaints the plates in their colour: the white ends.
  desk.PlateRepainted(31);
  EXPECT_FALSE(desk.PlateWhite(31));
  EXPECT_TRUE(desk.PlateWhite(33));
  // Until the tick has recomputed the states, a second blink step finds nothing.
  EXPECT_TRUE(desk.AlertTimerTimer().empty());
  // Node 33 is still white at this point, since only 31 was repainted; this drops whatever blink
  // is left.
  desk.ClearBlink();
  EXPECT_FALSE(desk.PlateWhite(33));
  EXPECT_FALSE(desk.PlateWhite(0));
}

TEST_F(Desk, DoubleClickOpensTheRowsNode) {
  T3UDev& a = node(15, "Узел", NK_2U, "10.0.0.15", "G");
  node(16, "Узел", NK_3U, "10.0.0.15", "G");  // same name, another address text
  desk.WriteErrorLog_ALR(a, 0, 1, kT, "x", false);
  desk.WriteAlarmGrid_raw("t", "Несрочно", "-", false, "Потеря сетевого соединения", "", "-", "-", "-");
  desk.WriteErrorLog_ALR(DEVS[16], 0, 1, kT, "x", false);
  (void)mlog_take_pending();

  // The newest row is first, so row 2 is the event of node 15 and row 0 that of node 16.
  desk.AlarmGridDblClick(2);
  desk.AlarmGridDblClick(0);
  EXPECT_EQ(host.selected, (std::vector<int>{15, 16}));
  desk.AlarmGridDblClick(1);  // a row of no node
  desk.AlarmGridDblClick(3);  // the empty row
  EXPECT_EQ(host.selected.size(), 2u);
  const std::string log = mlog_take_pending();
  // Each of the two clicks that found no node left one debug line and selected nothing.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
  EXPECT_NE(log.find("No deviceID=0"), std::string::npos);
}

TEST_F(Desk, ClearingTheGridKeepsTheAlarmLog) {
  T3UDev& d = node(2, "N", NK_3U, "10.0.0.2", "G");
  for (int i = 0; i < 3; ++i) desk.WriteErrorLog_ALR(d, 0, 1, kT, "e" + std::to_string(i), true);
  const std::string before = alarm_log();
  desk.ButClrLOGClick();
  EXPECT_EQ(grid().size(), 0u);
  EXPECT_EQ(grid().GridRows(), 1u);
  // The button clears the host's memo along with the grid; only the file is left alone.
  EXPECT_EQ(host.memo_clears, 1);
  EXPECT_EQ(alarm_log(), before);
  desk.WriteErrorLog_ALR(d, 0, 0, kT, "back", false);
  EXPECT_EQ(grid().Cell(0, COL_TEXT), "back");
}

TEST_F(Desk, AWholeNetworkOfEventsStaysInOrder) {
  // Every node of a full table loses and regains its link 25 times.
  for (int n = 1; n <= DEV_MAX; ++n) {
    // The table is filled directly, so everything the rows need is set by hand. The group is
    // looked up by name, hence a name of its own for each node. Addresses are distinct too: node
    // 2000 gets 10.0.7.208.
    T3UDev& d = DEVS[n];
    d.Used = true;
    d.Poll = true;
    d.Name = "Узел " + std::to_string(n);
    d.DevType = NK_3U;
    d.Thr.IP = "10.0." + std::to_string(n / 256) + "." + std::to_string(n % 256);
    host.group_of[d.Name.str()] = "Группа " + std::to_string(n % 40);
    used.push_back(n);
  }
  // With nothing filed, the test exercises the grid alone.
  CFG_SAVEALERT = false;
  for (int round = 0; round < 25; ++round)
    for (int n = 1; n <= DEV_MAX; ++n)
      desk.WriteErrorLog_ALR(DEVS[n], 0, round % 2 ? 0 : 1, kT + round / 86400.0,
                             round % 2 ? "Связь с устройством восстановлена" : "Нет связи с устройством", false);
  // Rounds 0 to 24 alternate between loss and return, so the last one is a loss at 08:05:33. Row
  // DEV_MAX is the newest row of round 23: a return, one second earlier.
  ASSERT_EQ(grid().size(), std::size_t(25 * DEV_MAX));
  EXPECT_EQ(grid().Cell(0, COL_NAME), "Узел 2000");
  EXPECT_EQ(grid().Cell(0, COL_LEVEL), "Авария");
  EXPECT_EQ(grid().Cell(DEV_MAX, COL_LEVEL), "Норма");
  EXPECT_EQ(grid().Cell(grid().size() - 1, COL_NAME), "Узел 1");
  EXPECT_EQ(grid().Cell(grid().size() - 1, COL_LEVEL), "Авария");
  EXPECT_EQ(grid().Cell(DEV_MAX, COL_TIME), "14.03.2026 08:05:32");
  // Repeated texts are held once: a row costs a few dozen bytes.
  EXPECT_LT(grid().memory_bytes() / grid().size(), 64u);
}

TEST_F(Desk, AlarmMaskSubmenuChangesTheSelectedNodesMask) {
  T3UDev& d = node(8, "N", NK_2U, "10.0.0.8", "G");
  const std::string item = "\"LOS\"          [3]E1-4";
  CUR_DEV = 0;
  // Administrator but no node selected, then node selected but no administrator: each condition
  // must be enough on its own to refuse the click.
  IS_ADMIN = true;
  desk.CM_Alrs0Click(ALR_IMG_UNMASKED, item);  // no node selected
  EXPECT_EQ(host.map_modified, 0);
  CUR_DEV = 8;
  IS_ADMIN = false;  // an ordinary user changes no mask, whatever menu he reached
  desk.CM_Alrs0Click(ALR_IMG_UNMASKED, item);
  EXPECT_EQ(d.MaskALR, "");
  EXPECT_EQ(host.map_modified, 0);
  IS_ADMIN = true;
  desk.CM_Alrs0Click(ALR_IMG_UNMASKED, item);
  // The image tells the item's present state, and the click reverses it: an unmasked item is added
  // to the mask, a masked one is taken out. Either change marks the map as modified.
  EXPECT_EQ(d.MaskALR, item);
  EXPECT_EQ(host.map_modified, 1);
  desk.CM_Alrs0Click(ALR_IMG_MASKED, item);
  EXPECT_EQ(d.MaskALR, "");
  EXPECT_EQ(host.map_modified, 2);
  CUR_DEV = 0;
  IS_ADMIN = false;
}

namespace {
// The station's notification target as the main window builds it: the alarm half
// from AlarmNotify, the rest silent.
class StationNotify : public AlarmNotify {
 public:
  using AlarmNotify::AlarmNotify;
  // These four do nothing. NodeGroupName returns an empty text, so the group seen in the rows
  // below must come from another source.
  void Thr_Panel_Destroy(int) override {}
  std::string NodeGroupName(int) override { return {}; }
  void ClearGroupSurvey(int) override {}
  void ShowWarning(const std::string&) override {}
};
}  // namespace

TEST_F(Desk, EngineAlarmChangesReachGridLogPopupAndSound) {
  StationNotify notify(desk, journals);
  // The engine reports through this pointer to a local object, so it is set back to null before
  // the test ends.
  SetStationNotify(&notify);
  CFG_SHOWMESSAGE = true;
  T3UDev& d = node(21, "КВ-3У", NK_3U, "10.0.0.21", "Группа", "Область");
  board(d, 4, "E1-4");
  d.AlrState = ALRS_NONE;

  TarTALRS old;
  // The check compares a copy of the old alarms with the present ones, so the copy must be taken
  // before the table changes. Here it is empty, and both additions count as new.
  DEV_ALRS_COPY(old, d.Alarms);
  DEV_ALRS_ADDNEW(d, 4, "LOS", ".1", 1, kT);
  DEV_ALRS_ADDNEW(d, 0, "Перегрев", ".2", 2, kT);
  DEV_ALRS_CHECK_CHANGES(21, d, old);

  ASSERT_EQ(grid().size(), 2u);
  EXPECT_EQ(grid().Row(1), (AlarmRowCells{"Авария", "14.03.2026 08:05:09", "Группа", "10.0.0.21", "КВ-3У", "",
                                          "[4] E1-4", "LOS"}));
  EXPECT_EQ(grid().Cell(0, COL_LEVEL), "Несрочно");
  ASSERT_EQ(popups.open.size(), 1u);
  EXPECT_EQ(popups.open[0].caption, "Авария на устройстве 10.0.0.21");
  EXPECT_EQ(popups.open[0].text.rfind("Область-> Группа-> КВ-3У\r\n", 0), 0u) << popups.open[0].text;
  EXPECT_NE(popups.open[0].text.find("[4]E1-4 LOS"), std::string::npos) << popups.open[0].text;

  // All alarms clear: "Норма" rows and lines, then the norma sound.
  DEV_ALRS_COPY(old, d.Alarms);
  // With the table empty, every alarm in the copy counts as cleared, and the node has none left,
  // which is what brings the norma sound.
  d.Alarms.clear();
  DEV_ALRS_CHECK_CHANGES(21, d, old);
  ASSERT_EQ(grid().size(), 4u);
  EXPECT_EQ(grid().Cell(0, COL_LEVEL), "Норма");
  EXPECT_EQ(grid().Cell(1, COL_LEVEL), "Норма");
  // The player has recorded since the test began, so the new alarms started no sound on this path;
  // the loop is left to the sound tick.
  EXPECT_EQ(player.calls, (std::vector<std::string>{"stopall", "once norma.wav"}));
  const std::string log = alarm_log();
  // One title line, two alarm lines and two "Норма" lines.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 5) << log;
  SetStationNotify(nullptr);
}
