// The 1 s tick with a hand-driven clock: what runs before and after login, node states
// and tree images, the alarm sound rule, boards that disappear, network presence events,
// a failing duty, and node deletion through the real poll threads.
#include <thread>

#include "display_state.h"
#include "exit_wait.h"
#include "fixture.h"
#include "poll_hooks.h"
#include "poll_threads.h"
#include "reg_list.h"
#include "thr_http.h"

using namespace sesstest;

namespace {

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class TickTest : public StationFixture {};

TEST_F(TickTest, BeforeLoginOnlyTheCounterTheCaptionMarkAndTheLoginPrompt) {
  // Remembered instead of assumed, since the start value comes from the defaults. The tick must
  // add exactly one.
  const int32_t counter = CFG_TIMEPOLL_REG_SEC;
  MAP_MODIFIED = true;
  tick->Run();
  EXPECT_EQ(view.login_asks, 1);
  EXPECT_EQ(view.caption, "3U-OVERWARDEN 2.0*");
  EXPECT_EQ(CFG_TIMEPOLL_REG_SEC, counter + 1);
  EXPECT_TRUE(view.status.empty());
  // Not even a stop call may reach the player before login, so the sound duty must be skipped as a
  // whole and not merely find no alarm.
  EXPECT_TRUE(player.calls.empty());
  EXPECT_EQ(view.alert_timer, 0);
  MAP_MODIFIED = false;
  tick->Run();
  EXPECT_EQ(view.caption, "3U-OVERWARDEN 2.0");
  // The prompt is asked for again at every tick until someone logs in; the view has to cope with
  // repeated calls.
  EXPECT_EQ(view.login_asks, 2);
}

TEST_F(TickTest, CaptionMarkFollowsTheModifiedFlag) {
  struct Case {
    const char* caption;
    bool modified;
    const char* expected;
  };
  // The mark is set or removed but never doubled: a caption that already ends in "*" stays as it
  // is while the map is modified.
  const Case cases[] = {
      {"3U-OVERWARDEN 2.0 - /x/a.ini", true, "3U-OVERWARDEN 2.0 - /x/a.ini*"},
      {"3U-OVERWARDEN 2.0 - /x/a.ini*", true, "3U-OVERWARDEN 2.0 - /x/a.ini*"},
      {"3U-OVERWARDEN 2.0 - /x/a.ini*", false, "3U-OVERWARDEN 2.0 - /x/a.ini"},
      {"3U-OVERWARDEN 2.0", false, "3U-OVERWARDEN 2.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(StationTick::CaptionMarked(c.caption, c.modified), c.expected) << c.caption;
  // Only the last line break goes, whether "\r\n" or "\n"; the one between "a" and "b" stays.
  EXPECT_EQ(StationTick::MemoText("a\r\nb\r\n"), "a\r\nb");
  EXPECT_EQ(StationTick::MemoText("a\n"), "a");
  EXPECT_EQ(StationTick::MemoText(""), "");
}

TEST_F(TickTest, LoggedInTickRunsEveryDutyAndFillsTheStatusBar) {
  LogIn();
  CFG_SAVE = true;
  const int n = Node("Шасси", NK_3U, "127.0.0.2");
  // Selects the node as a click in the tree would, which moves the area, group and node that the
  // panels describe.
  MainTreeClick({TreeRefKind::Node, n, 0});
  mLog("строка", true);
  tick->Run();
  EXPECT_EQ(view.login_asks, 0);
  EXPECT_EQ(NOW_TIME_TEXT, "10:20:30");
  EXPECT_EQ(NOW_STAMP_TEXT, "04.05.2026 10:20:30");
  EXPECT_EQ(view.status[0], "Время 10:20:30");
  EXPECT_EQ(view.status[1], "Потоки: 1 шт.");
  // Area, group, address and board in this order; "---" stands for the part that isn't selected,
  // here the board.
  EXPECT_EQ(view.status[2], "Центр Станция 1 127.0.0.2 ---");
  EXPECT_EQ(view.status[3].find("Пакеты:0/0 State:"), view.status[3].find("Пакеты:"));
  EXPECT_NE(view.status[3].find(" Poll:True"), std::string::npos);
  EXPECT_EQ(view.status[5], "Администратор");
  // count() is used because reading status[4] would create the entry. This panel must not be
  // written at all.
  EXPECT_EQ(view.status.count(4), 0u);
  EXPECT_EQ(view.save_timer, 1);
  EXPECT_EQ(view.alert_timer, 1);
  EXPECT_EQ(view.watchdog, 1);
  EXPECT_EQ(view.tree, 1);
  // The text sent to mLog before the tick arrives as one block, taken over by the tick.
  ASSERT_EQ(view.memo.size(), 1u);
  EXPECT_NE(view.memo[0].find("строка"), std::string::npos);
  // An ordinary user's name in the last panel; nothing selected.
  IS_ADMIN = false;
  CUR_USER = "oper";
  // The root is neither an area nor a node, so all four parts of panel 2 fall back to "---".
  MainTreeClick({TreeRefKind::Root, 0, 0});
  tick->Run();
  EXPECT_EQ(view.status[3], "Устройство не выбрано");
  EXPECT_EQ(view.status[2], "--- --- --- ---");
  EXPECT_EQ(view.status[5], "oper");
}

TEST_F(TickTest, NodeStatesPlatesAndTreeImages) {
  LogIn();
  const int chassis = Node("Шасси", NK_3U, "127.0.0.2");
  const int server = Node("Сервер", NK_OTHER, "127.0.0.3");
  const int off = Node("Выкл", NK_2U, "127.0.0.4");
  // Polling is switched off before the first tick, so this node gets its verdict at once, while
  // the chassis has to wait for an answer.
  PollControl().PollOnOff(off, 0);
  // Nothing heard yet: the first verdict is open.
  tick->Run();
  EXPECT_EQ(DEVS[chassis].State, DS_UNKNOWN);
  EXPECT_EQ(DEVS[off].State, DS_OFF);
  EXPECT_EQ(NodeTreeImage(DEVS[off], -1), IMG_STOPPED);
  // The tick itself sets Pending for a polled node that has not been heard. While it is set, the
  // waiting image wins over the image of the node's kind.
  ASSERT_TRUE(DEVS[chassis].Pending);
  EXPECT_EQ(NodeTreeImage(DEVS[chassis], IMG_3U), IMG_WAITING);
  EXPECT_FALSE(GROUPS[0].HasAlarm);  // still waiting: no group mark
  EXPECT_EQ(std::count(view.plates.begin(), view.plates.end(), chassis), 1);

  // The chassis answers, logs in and reports an alarm: red, alarm image, group marked.
  view.plates.clear();
  // A reference into DEVS, so the changes below are what the next tick sees. Together they stand
  // for a poll report: heard, logged in and with an alarm.
  T3UDev& c = DEVS[chassis];
  c.Pending = false;
  c.Thr.AnsCount = 3;
  c.Thr.LoggedIn = true;
  c.AlrState = ALRS_PRESENT;
  tick->Run();
  EXPECT_EQ(c.State, DS_ALARM);
  EXPECT_EQ(NODE_CTLS[chassis].ShapeColor, COL_RED);
  // Only the chassis changed its state in this tick, so no other plate may be in the list.
  EXPECT_EQ(view.plates, std::vector<int>{chassis});
  EXPECT_EQ(NodeTreeImage(c, IMG_3U), IMG_ALARM);
  EXPECT_TRUE(GROUPS[0].HasAlarm);
  EXPECT_EQ(GroupTreeImage(0), IMG_GROUP_ALARM);
  // The mark climbs from the node to its group and from there to the area.
  EXPECT_EQ(AreaTreeImage(0), IMG_AREA_ALARM);
  // An unchanged state repaints nothing.
  view.plates.clear();
  tick->Run();
  EXPECT_TRUE(view.plates.empty());

  // A pinged node with no-answers up to its limit keeps its image; past it, 15.
  T3UDev& s = DEVS[server];
  // NodeTreeImage is asked directly from here on; it works from the node's fields and needs no
  // tick in between.
  s.Pending = false;
  // The limit itself still counts as answering: with NoAns equal to it the result is -1, and one
  // more gives the no-answer image.
  s.NoAns = uint32_t(CFG_ALIEN_REQ_COUNTER);
  EXPECT_EQ(NodeTreeImage(s, IMG_OTHER), -1);
  s.NoAns = uint32_t(CFG_ALIEN_REQ_COUNTER) + 1;
  EXPECT_EQ(NodeTreeImage(s, IMG_OTHER), IMG_OTHER_NOANS);
}

TEST_F(TickTest, AlarmSoundRule) {
  LogIn();
  const int n = Node("Шасси", NK_3U, "127.0.0.2");
  T3UDev& d = DEVS[n];
  d.LinkOK = true;
  struct Case {
    const char* what;
    int alr;
    bool link, logged, masked, anchor, poll;
    uint32_t answers;
    bool sound;
  };
  // Each row sets every input of the rule, so nothing is left over from the row before. An alarm,
  // a lost link or a lost login after answers sounds, unless the node is masked, anchored or not
  // polled.
  const Case cases[] = {
      {"normal", ALRS_NONE, true, true, false, false, true, 5, false},
      {"alarm", ALRS_PRESENT, true, true, false, false, true, 5, true},
      {"no link", ALRS_NONE, false, true, false, false, true, 5, true},
      {"alarm acknowledged", ALRS_PRESENT, true, true, true, false, true, 5, false},
      {"alarm locked", ALRS_PRESENT, true, true, false, true, true, 5, false},
      {"polling off", ALRS_PRESENT, false, true, false, false, false, 5, false},
      {"not logged in, no answer yet", ALRS_NONE, true, false, false, false, true, 0, false},
      {"not logged in after answers", ALRS_NONE, true, false, false, false, true, 2, true},
  };
  for (const Case& c : cases) {
    d.AlrState = TAlrState(c.alr);
    d.LinkOK = c.link;
    d.Thr.LoggedIn = c.logged;
    d.AlrMasked = c.masked;
    d.Anchor = c.anchor;
    d.Poll = c.poll;
    d.Thr.AnsCount = c.answers;
    // Cleared for each row, so the last call belongs to this tick alone.
    player.calls.clear();
    tick->Run();
    EXPECT_EQ(ALARM_SOUND, c.sound) << c.what;
    ASSERT_FALSE(player.calls.empty()) << c.what;
    // Silence is an active call as well: with nothing to report the loop is stopped at every tick,
    // not only when an alarm ends.
    EXPECT_EQ(player.calls.back(), c.sound ? "loop alarm.wav" : "stoploop") << c.what;
  }
  // The administrator with sound off, and exit: silence whatever the nodes say.
  d.Poll = true;
  d.AlrState = ALRS_PRESENT;
  d.AlrMasked = d.Anchor = false;
  CFG_SOUNDOFF = true;
  player.calls.clear();
  tick->Run();
  // This is "stopall", not "stoploop": sounds played once are cut off as well.
  EXPECT_EQ(player.calls, std::vector<std::string>{"stopall"});
  // CFG_SOUNDOFF is still set, but it holds for the administrator only. The same alarm sounds
  // again as soon as an ordinary user is logged in.
  IS_ADMIN = false;
  CUR_USER = "oper";
  player.calls.clear();
  tick->Run();
  EXPECT_EQ(player.calls, std::vector<std::string>{"loop alarm.wav"});
  // Closing silences the station for every user, so the ordinary user who heard the loop a moment
  // ago gets "stopall" too.
  CLOSING = true;
  player.calls.clear();
  tick->Run();
  EXPECT_EQ(player.calls, std::vector<std::string>{"stopall"});
}

TEST_F(TickTest, ABoardThatDisappearsIsReportedOnceAndLosesItsItem) {
  LogIn();
  const int n = Node("Шасси", NK_3U, "127.0.0.2");
  // A reference, so the checks on Node below see what the tick and the view write into the slot.
  TSLOTS& slot = DEVS[n].Slots[4];
  slot.Present = true;
  slot.Name = "JL-08";
  tick->Run();
  // A present slot without an item makes the tick call SlotsChanged; the view answers by giving it
  // one. That is why the second tick has nothing to report.
  EXPECT_EQ(view.slots_changed, std::vector<int>{n});
  ASSERT_NE(slot.Node, nullptr);
  view.slots_changed.clear();
  tick->Run();
  EXPECT_TRUE(view.slots_changed.empty());

  // Only Present goes and the name stays, which is how the event can still say which board is
  // missing.
  slot.Present = false;
  tick->Run();
  EXPECT_EQ(slot.Node, nullptr);
  EXPECT_EQ(view.slots_changed, std::vector<int>{n});
  EXPECT_EQ(grid_events(), std::vector<std::string>{"Нет платы"});
  EXPECT_EQ(desk->grid().Cell(0, 0), "Несрочно");
  // The slot number in brackets, then the board's name: slot 4 with "JL-08" gives "[4] JL-08".
  EXPECT_EQ(desk->grid().Cell(0, 6), "[4] JL-08");
  EXPECT_NE(alarm_log().find("Шасси\t[4] JL-08\tНесрочно\tНет платы\r\n"), std::string::npos);
  // The item was taken away with the first report, and the board is still absent; a further tick
  // must not add a second event.
  tick->Run();
  EXPECT_EQ(grid_events().size(), 1u);
}

TEST_F(TickTest, NetworkLossAndReturnAreEventsOfNoNode) {
  LogIn();
  network_alive = false;
  tick->Run();
  // The network is still down, but only a change is an event: two ticks without it give one entry.
  tick->Run();
  network_alive = true;
  // Moves the stamp of the return to 10:20:35, while the loss keeps 10:20:30.
  clock.advance(std::chrono::seconds(5));
  tick->Run();
  // The view is told "no network", the opposite of what the probe returns: false from the probe
  // arrives as true.
  EXPECT_EQ(view.network, (std::vector<bool>{true, false}));
  // The newest event is row 0, so the return stands above the loss, and the loss is read from row
  // 1 below.
  EXPECT_EQ(grid_events(), (std::vector<std::string>{NET_BACK_TEXT, NET_LOST_TEXT}));
  EXPECT_EQ(desk->grid().Cell(1, 0), "Несрочно");
  EXPECT_EQ(desk->grid().Cell(0, 0), "Норма");
  EXPECT_EQ(desk->grid().Cell(0, 1), "04.05.2026 10:20:35");
  // The columns that would name the place, node and board hold "-", since the event belongs to
  // none.
  for (int col : {2, 3, 4, 6}) EXPECT_EQ(desk->grid().Cell(0, col), "-") << col;
  EXPECT_NE(alarm_log().find("04.05.2026 10:20:30\t-\t-\t-\t-\tНесрочно\tПотеря сетевого соединения\r\n"),
            std::string::npos);
}

TEST_F(TickTest, AFailingDutySkipsNothingElse) {
  LogIn();
  const int n = Node("Шасси", NK_3U, "127.0.0.2");
  // Gives the tick a reason to sound, so that the alarm duty has visible work to do despite the
  // failure.
  DEVS[n].LinkOK = false;
  view.throw_in_status = true;
  tick->Run();
  // At least one: how many status texts are tried before the tick gives up on them is not fixed
  // here.
  EXPECT_GE(tick->failures(), 1u);
  EXPECT_TRUE(ALARM_SOUND);
  EXPECT_EQ(player.calls.back(), "loop alarm.wav");
  EXPECT_EQ(view.tree, 1);
  EXPECT_EQ(view.alert_timer, 1);
  // The text of the exception reaches the user through the memo, in the same tick in which it was
  // thrown.
  ASSERT_EQ(view.memo.size(), 1u);
  EXPECT_NE(view.memo[0].find("status bar gone"), std::string::npos);
}

// Node deletion through the engine's poll threads, as at exit: the wait asks every node
// to go, the tick starts the deletions, the threads end and their last report removes
// the nodes.
class DeletionTest : public StationFixture {
 protected:
  // The base comes first because it installs a poll control that only keeps flags; the last line
  // replaces it with the engine, which runs real threads.
  void SetUp() override {
    StationFixture::SetUp();
    ResetPollHooks();
    // Answers without touching the network. The short period lets the threads go round often, so
    // that they notice a request to end soon.
    PollHooks().Ping = [](const std::string&, const std::atomic<bool>&) { return true; };
    PollHooks().PingPeriodMs = 20;
    NO_MONITOR = true;
    // What the threads report waits in this queue until the test drains it, so the map changes at
    // points the test chooses.
    SetPollQueue(&queue);
    SetPollControl(&engine);
  }
  void TearDown() override {
    // Threads still polling are told to end first: the hooks they read are reset below.
    for (int n = 1; n <= DEV_MAX; ++n)
      if (DEV_THREADS[n]) DEV_THREADS[n]->Terminate();
    // Draining goes on while the threads end, since their last reports still come through the
    // queue. The loop is bounded, so a thread that hangs fails the test instead of blocking it.
    for (int i = 0; i < 300 && PollThreadsAlive() > 0; ++i) queue.wait_and_drain(10);
    EXPECT_EQ(PollThreadsAlive(), 0) << "poll threads left running";
    // Both are taken out of use while the queue and the engine still exist; the base clears the
    // poll control.
    SetPollQueue(nullptr);
    ResetPollHooks();
    StationFixture::TearDown();
  }
  plat::ManualQueue queue;
  EnginePollControl engine;
};

TEST_F(DeletionTest, ExitWaitEndsOnceEveryThreadHasEnded) {
  LogIn();
  const int a = Node("Сервер", NK_OTHER, "127.0.0.3");
  const int b = Node("Блок", NK_2U, "127.0.0.4");
  // Adding a polled node has started its thread, one for each node. The deletion checks make no
  // sense without both.
  ASSERT_EQ(PollThreadsAlive(), 2);
  queue.wait_and_drain(100);  // the threads run

  TCloseCheck c = Check_Close(0);
  // The first check asks the nodes to go but cannot be done yet, because they leave only when
  // their threads have reported.
  EXPECT_FALSE(c.done);
  // One line for each node still present: its number in brackets, the address and the name.
  EXPECT_EQ(c.lines, (std::vector<std::string>{"[" + std::to_string(a) + "] 127.0.0.3 Сервер",
                                               "[" + std::to_string(b) + "] 127.0.0.4 Блок"}));
  EXPECT_TRUE(DEVS[a].DelReq);
  EXPECT_EQ(NodeTreeText(a), "Удаление...");
  // The exit starts the deletions itself, without waiting for the tick.
  EXPECT_TRUE(DEVS[a].DelStarted);
  EXPECT_TRUE(DEVS[b].DelStarted);
  // Waits for the nodes first. A node can leave the map a little before its thread has ended, so
  // the threads get a wait of their own below.
  for (int i = 0; i < 300 && (DEVS[a].Used || DEVS[b].Used); ++i) queue.wait_and_drain(10);
  EXPECT_FALSE(DEVS[a].Used);
  EXPECT_FALSE(DEVS[b].Used);
  for (int i = 0; i < 300 && PollThreadsAlive() > 0; ++i) queue.wait_and_drain(10);
  EXPECT_EQ(PollThreadsAlive(), 0);
  EXPECT_TRUE(GROUPS[0].Nodes.empty());
  // With no node left, the same check now reports that the exit may go on.
  EXPECT_TRUE(Check_Close(0).done);
  // Without the list (the checks between two listings) nothing is listed.
  const int c2 = Node("Сервер 2", NK_OTHER, "127.0.0.5");
  // The false argument drops only the text lines: the new node is asked to go and its deletion
  // starts as before.
  c = Check_Close(0, false);
  EXPECT_FALSE(c.done);
  EXPECT_TRUE(c.lines.empty());
  EXPECT_TRUE(DEVS[c2].DelStarted);
  for (int i = 0; i < 300 && DEVS[c2].Used; ++i) queue.wait_and_drain(10);
  EXPECT_TRUE(Check_Close(0, false).done);
  // Map loading and plain waits are ended by whoever opened them.
  EXPECT_FALSE(Check_Close(1).done);
  EXPECT_EQ(WaitCaption(0), "Завершение работы. Подождите...");
  EXPECT_EQ(WaitCaption(2), "Удаление устройств. Подождите...");
  // A kind without a caption of its own falls back to the plain text.
  EXPECT_EQ(WaitCaption(7), "Подождите...");
}

TEST_F(DeletionTest, ANodeDeletedFromTheMenuGoesAtTheNextTicks) {
  LogIn();
  const int a = Node("Сервер", NK_OTHER, "127.0.0.3");
  const int keep = Node("Второй", NK_OTHER, "127.0.0.5");
  // Only asks for the deletion; the tick below starts it, unlike the exit check, which does both
  // by itself.
  PollControl().NeedDest(a);
  tick->Run();
  for (int i = 0; i < 300 && DEVS[a].Used; ++i) queue.wait_and_drain(10);
  EXPECT_FALSE(DEVS[a].Used);
  // The neighbour is untouched, so removing one node must not end or renumber the others.
  EXPECT_TRUE(DEVS[keep].Used);
  // The text with the thread count is refreshed by a tick, so one more is needed after the node
  // has gone; "1" is the thread of the node that was kept.
  tick->Run();
  EXPECT_EQ(THREAD_COUNT_TEXT, "1");
}

}  // namespace
