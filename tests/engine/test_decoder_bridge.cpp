/*
 * Exercises the exchange of records between the station and its decoder, in both directions. The
 * first group of tests builds an answer from the node's own state, alters it and hands it to
 * WMCopyData, then checks the node's alarm list, slots and counters and the events caught by
 * notify. The second group runs the same exchange over a local socket: the test plays the decoder
 * by accepting the connection, reading records and sending one back, and drains a queue so that
 * received records are mapped on its own thread. Both groups work on the global DEVS entry kNode,
 * so each test starts from the state SetUp gives it.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "alarms.h"
#include "decoder_bridge.h"
#include "proc/local_socket.h"
#include "session_test_support.h"

namespace fs = std::filesystem;

namespace {

class DecoderBridge : public sesstest::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // Address, Trakt and Pair identify the node: an answer that differs in one of them is refused,
    // so they must be set before Answer() copies them.
    T3UDev& d = DEVS[kNode];
    d.Used = true;
    d.Poll = true;
    d.DevType = NK_2U;
    d.Name = "КВ узел";
    d.Thr.IP = "10.0.0.5";
    d.Thr.Trakt = 3;
    d.Thr.Pair = "A";
    TP_SENSOR_NAMES = nullptr;
  }
  void TearDown() override {
    TP_SENSOR_NAMES = nullptr;
    EngineFixture::TearDown();
  }

  static constexpr int kNode = 12;
  T3UDev& dev() { return DEVS[kNode]; }

  // An answer as the decoder builds it: the node's state with changes.
  TDecoderRec Answer() {
    TDecoderRec r;
    fake_copy(r, dev());
    r.DevNum = kNode;
    // fake_copy brings over the node's own NoAns, which is 7 in the first test; an answer carries
    // 0, and the node is expected to hold 0 afterwards.
    r.NoAns = 0;
    return r;
  }
  // Fills slot k, counted from 1. The list of parameters counts from 0 but lands on the node from
  // 1, so params[0] becomes Params[1] there. HasAlarms is worked out again from the levels of all
  // slots, so a test that wants another value has to set it after this call.
  static void Board(TDecoderRec& r, int k, const char* name, int level, const char* alarm,
                    std::vector<TDecoderParam> params = {}) {
    TDecoderSlot& s = r.Slot(k);
    s.Present = 1;
    s.Name = name;
    s.AlrLevel = uint16_t(level);
    s.LastAlarm = alarm;
    s.Params = std::move(params);
    s.ParCount = int32_t(s.Params.size());
    r.HasAlarms = 0;
    for (const auto& x : r.Slots) r.HasAlarms |= x.AlrLevel != 0 ? 1 : 0;
  }
  // Gives "slot:name" in list order, so comparing the result checks the order of the alarms as
  // well as their number.
  std::vector<std::string> Names() const {
    std::vector<std::string> n;
    for (const TALARMS& a : DEVS[kNode].Alarms) n.push_back(std::to_string(a.Slot) + ":" + a.Name);
    return n;
  }
};

}  // namespace

TEST_F(DecoderBridge, AlarmAppearsOnceAndClearsOnce) {
  dev().AlrState = ALRS_UNKNOWN;  // after a link loss
  dev().NoAns = 7;
  TDecoderRec r = Answer();
  Board(r, 1, "ПВ-4", 1, "", {{"U", "47.0", "В"}});
  ASSERT_TRUE(WMCopyData(r));
  EXPECT_EQ(dev().Slots[1].LastAlarm, "АВАРИЯ");  // level without text
  EXPECT_EQ(Names(), (std::vector<std::string>{"1:АВАРИЯ"}));
  ASSERT_EQ(notify.events.size(), 1u);
  EXPECT_EQ(notify.events[0].level, 1);
  EXPECT_EQ(notify.events[0].slot, 1);
  EXPECT_EQ(notify.events[0].text, "АВАРИЯ");
  ASSERT_EQ(notify.alerts.size(), 1u);  // from state 2 to 1
  EXPECT_EQ(notify.alerts[0].first, kNode);
  EXPECT_EQ(notify.alerts[0].second, NOW_STAMP_TEXT + " Общая авария блока");
  EXPECT_EQ(dev().AlrState, ALRS_PRESENT);
  EXPECT_EQ(dev().NoAns, 0u);
  EXPECT_EQ(dev().Slots[1].Params[1].Value, "47.0");
  EXPECT_EQ(dev().Slots[1].Params[1].Units(), "В");

  // The same answer again: nothing new.
  clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(WMCopyData(r));
  EXPECT_EQ(notify.events.size(), 1u);
  EXPECT_EQ(notify.alerts.size(), 1u);
  EXPECT_EQ(dev().NoAns, 0u);

  // It clears: one "Норма" event, the norma sound, the acknowledgement ends.
  dev().AlrMasked = true;
  Board(r, 1, "ПВ-4", 0, "");
  ASSERT_TRUE(WMCopyData(r));
  ASSERT_EQ(notify.events.size(), 2u);
  EXPECT_EQ(notify.events[1].level, 0);
  // The second answer carries an empty alarm text, so this name can only come from the alarm the
  // node had stored.
  EXPECT_EQ(notify.events[1].text, "АВАРИЯ");
  EXPECT_EQ(notify.norma, 1);
  EXPECT_TRUE(dev().Alarms.empty());
  EXPECT_FALSE(dev().AlrMasked);
  EXPECT_EQ(dev().Slots[1].LastAlarm, "");
}

TEST_F(DecoderBridge, NoSoundFromUndeterminedToNormal) {
  dev().AlrState = ALRS_UNKNOWN;
  TDecoderRec r = Answer();
  Board(r, 2, "E1-4", 0, "");
  ASSERT_TRUE(WMCopyData(r));
  EXPECT_EQ(dev().AlrState, ALRS_NONE);
  // The norma sound belongs to the end of an alarm, and here the node was never known to have one.
  EXPECT_EQ(notify.norma, 0);
  EXPECT_TRUE(notify.events.empty());
}

TEST_F(DecoderBridge, MaskedAlarmsAreKeptButNotReported) {
  TDecoderRec r = Answer();
  Board(r, 1, "ПВ-4", 1, "Нет питания");
  // The mask text is built from the node before an answer has named the slot, so the board name is
  // filled in by hand first.
  dev().Slots[1].Name = "ПВ-4";
  dev().MaskALR = MakeAlrStr_2U(dev(), "Нет питания", 1);
  ASSERT_TRUE(WMCopyData(r));
  EXPECT_EQ(Names(), (std::vector<std::string>{"1:Нет питания"}));
  EXPECT_TRUE(notify.events.empty());
  Board(r, 1, "ПВ-4", 0, "");
  ASSERT_TRUE(WMCopyData(r));
  EXPECT_TRUE(dev().Alarms.empty());
  EXPECT_TRUE(notify.events.empty());
}

TEST_F(DecoderBridge, SlotTwoAlarmsOfAnEthernetBoard) {
  TDecoderRec r = Answer();
  Board(r, 5, "Eth1 + Eth2", 1, "[1]:Down [2]:Down");
  ASSERT_TRUE(WMCopyData(r));
  // The numbers in brackets pick a part of the board name: [1] gives "Eth1" and [2] gives "Eth2",
  // so one slot holds two separate alarms, and one can clear while the other stays.
  EXPECT_EQ(Names(), (std::vector<std::string>{"5:Eth1:Down", "5:Eth2:Down"}));
  Board(r, 5, "Eth1 + Eth2", 1, "[2]:Down");
  ASSERT_TRUE(WMCopyData(r));
  EXPECT_EQ(Names(), (std::vector<std::string>{"5:Eth2:Down"}));
  // An absent board raises nothing whatever it reports.
  Board(r, 6, "ПВ-4", 1, "x");
  // Cleared after Board(), which sets it to 1; the level and text stay in the record and must be
  // ignored.
  r.Slot(6).Present = 0;
  ASSERT_TRUE(WMCopyData(r));
  EXPECT_EQ(Names(), (std::vector<std::string>{"5:Eth2:Down"}));
}

TEST_F(DecoderBridge, UpsListsItsOwnAlarms) {
  dev().DevType = NK_UPS;
  TDecoderRec r = Answer();
  r.Slot(21).Code = 132;
  Board(r, 22, "UPS", 1, "");  // a UPS's own slot raises no slot alarm
  r.HasAlarms = 1;
  r.AlrCount = 4;
  r.Alarms[0] = {45000.0, 2, "Разряд АБ", 2, ".1"};
  r.Alarms[1] = {45000.5, 2, "Разряд АБ", 1, ".1"};  // the same alarm again
  r.Alarms[2] = {45001.0, 30, "Неизвестный модуль", 1, ""};  // no such slot: on the unit
  r.Alarms[3] = {45001.0, 22, "Сеть", 1, ""};
  ASSERT_TRUE(WMCopyData(r));
  // Four entries give three alarms. The second repeats the slot and name of the first and is
  // dropped, so the first one's priority 2 and start 45000.0 remain. The entry for slot 30 moves
  // to slot 0, and the level of slot 22 adds no alarm of its own.
  EXPECT_EQ(Names(), (std::vector<std::string>{"2:Разряд АБ", "0:Неизвестный модуль", "22:Сеть"}));
  EXPECT_EQ(dev().Alarms[0].Prio, 2);
  EXPECT_DOUBLE_EQ(dev().Alarms[0].Start, 45000.0);
  EXPECT_EQ(dev().Slots[22].LastAlarm, "АВАРИЯ");
  EXPECT_EQ(notify.events.size(), 3u);
  for (const auto& e : notify.events) EXPECT_EQ(e.level, 1);  // "Авария" whatever the priority
}

TEST_F(DecoderBridge, TpSensorsKeepTheirNamesAndFirstStart) {
  dev().DevType = NK_TP;
  TP_SENSOR_NAMES = [](int) {
    return std::array<std::string, 8>{"Ввод", "АКБ", "Выпрямитель", "АТС-1", "АТС-2", "Пожар", "Охрана", "ЛКС"};
  };
  TDecoderRec r = Answer();
  std::vector<TDecoderParam> p = {{"Код", "6", ""}, {"Версия", "1", ""}};
  // Two parameters come before the sensors, so sensor i sits at p[1 + i]: sensor 6 is p[7] here
  // and Params[8] on the node.
  for (int i = 1; i <= 8; ++i) p.push_back({"Датчик " + std::to_string(i), "Норма", ""});
  p[2 + 5].Value = " Авария ";  // sensor 6, blanks around
  Board(r, 22, "TP-N", 0, "", p);
  // Board() was given level 0 and left this at 0, so the alarm of the sensor has to be announced
  // by hand.
  r.HasAlarms = 1;
  // Taken before the call; the test clock moves only through advance(), so the start can be
  // compared with it exactly.
  const TDateTime t0 = Now();
  ASSERT_TRUE(WMCopyData(r));
  EXPECT_EQ(dev().Slots[22].Params[8].Name(), "Пожар");  // names from the station, not the decoder
  EXPECT_EQ(dev().Slots[22].Params[1].Name(), "Код");
  EXPECT_EQ(Names(), (std::vector<std::string>{"22:Пожар"}));
  EXPECT_DOUBLE_EQ(dev().Alarms[0].Start, t0);
  ASSERT_EQ(notify.events.size(), 1u);

  clock.advance(std::chrono::minutes(5));
  ASSERT_TRUE(WMCopyData(r));
  ASSERT_EQ(dev().Alarms.size(), 1u);
  EXPECT_DOUBLE_EQ(dev().Alarms[0].Start, t0);  // the sensor stays in alarm: first start kept
  EXPECT_EQ(notify.events.size(), 1u);

  r.Slot(22).Params[7].Value = "Норма";
  r.HasAlarms = 0;
  ASSERT_TRUE(WMCopyData(r));
  EXPECT_TRUE(dev().Alarms.empty());
  // The second event is the end of the sensor alarm; the repeated answer in between added none.
  EXPECT_EQ(notify.events.size(), 2u);
}

TEST_F(DecoderBridge, ChangedValuesGoToTheChangeLogThroughItsFilters) {
  dev().Slots[1].Name = "ПВ-4";
  TDecoderRec r = Answer();
  Board(r, 1, "ПВ-4", 0, "", {{"U", "48.0", "В"}, {"I", "1", "A"}});
  ASSERT_TRUE(WMCopyData(r));  // first values: change log off
  EXPECT_TRUE(notify.params.empty());
  CFG_SAVECHANGE = true;
  // Group, node and board all match this node, which leaves the parameter list as the one filter
  // that can hold back "I".
  CFG_FILTER_GROUP = {notify.group};
  CFG_FILTER_IP = {dev().Name + "-" + MakeIP(dev())};
  CFG_FILTER_BRD = {"ПВ-4"};
  CFG_FILTER_PARAM = {"U"};
  // Both values change, but the log gets the single pair {1, 1}, slot 1 and parameter 1; "I" is
  // still stored on the node.
  r.Slot(1).Params[0].Value = "47.5";
  r.Slot(1).Params[1].Value = "2";
  ASSERT_TRUE(WMCopyData(r));
  EXPECT_EQ(notify.params, (std::vector<std::pair<int, int>>{{1, 1}}));  // "I" is not in the filter
  EXPECT_EQ(dev().Slots[1].Params[2].Value, "2");
}

TEST_F(DecoderBridge, AnswersOfAnotherDeviceChangeNothing) {
  TDecoderRec good = Answer();
  Board(good, 1, "ПВ-4", 1, "Авария входа");
  struct Row {
    const char* what;
    std::function<void(TDecoderRec&)> spoil;
  };
  const Row rows[] = {
      {"other address", [](TDecoderRec& r) { r.IP = "10.0.0.6"; }},
      {"other number in the line", [](TDecoderRec& r) { r.Trakt = 4; }},
      {"other channel", [](TDecoderRec& r) { r.Pair = "B"; }},
      {"node 0", [](TDecoderRec& r) { r.DevNum = 0; }},
      {"node beyond the table", [](TDecoderRec& r) { r.DevNum = DEV_MAX + 1; }},
      {"free entry", [](TDecoderRec& r) { r.DevNum = kNode + 1; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A fresh copy for each row, so exactly one field is wrong. Both forms of WMCopyData, record
    // and raw bytes, must refuse it.
    TDecoderRec r = good;
    row.spoil(r);
    EXPECT_FALSE(WMCopyData(r));
    EXPECT_FALSE(WMCopyData(DecoderRecEncode(r)));
  }
  // A node of another kind with the same address data.
  dev().DevType = NK_3U;
  EXPECT_FALSE(WMCopyData(good));
  dev().DevType = NK_2U;

  // Counts out of range: the record is refused whole.
  std::string bytes = DecoderRecEncode(good);
  // The low byte of a four-byte count in an empty slot, whose other bytes are 0, so the count
  // becomes 91, one above the limit of 90.
  bytes[44 + 9808 * 2 + 9804] = char(91);  // ParCount of slot 3
  EXPECT_FALSE(WMCopyData(bytes));
  bytes = DecoderRecEncode(good);
  // One above the ten alarms a record can hold.
  bytes[215824] = char(11);  // AlrCount
  EXPECT_FALSE(WMCopyData(bytes));

  // Nothing of the refused records may have reached the node, not even the fields that were valid.
  EXPECT_TRUE(dev().Alarms.empty());
  EXPECT_FALSE(dev().Slots[1].Present);
  EXPECT_TRUE(notify.events.empty());
  EXPECT_EQ(dev().Thr.IP, "10.0.0.5");

  // The good one is taken, and its counters never go negative.
  good.Tick = 5;
  EXPECT_TRUE(WMCopyData(DecoderRecEncode(good)));
  EXPECT_EQ(dev().Thr.Tick, 5);
  EXPECT_EQ(Names(), (std::vector<std::string>{"1:Авария входа"}));
}

TEST_F(DecoderBridge, NodeStateIntoARecord) {
  T3UDev& d = dev();
  d.AlrState = ALRS_PRESENT;
  d.NoAns = 4;
  d.Thr.Tick = 9;
  d.Thr.AnsCount = 8;
  d.Slots[2].Present = true;
  d.Slots[2].Code = 17;
  d.Slots[2].Name = "E1-4";
  d.Slots[2].AlrLevel = 1;
  // Longer than the 100 bytes the wire allows, like the 40-character parameter name below with its
  // limit of 30. The cut is made when the record is encoded.
  d.Slots[2].LastAlarm = std::string(120, 'x');
  d.Slots[2].ParCount = 2;
  d.Slots[2].Params[1].SetTexts("AS", "c", "");
  d.Slots[2].Params[1].Value = "90061";
  d.Slots[2].Params[2].SetTexts(std::string(40, 'n'), "", "");
  // Two more than a record holds: "А0" to "А9" are copied, "А10" and "А11" are left out.
  for (int i = 0; i < 12; ++i) DEV_ALRS_ADDNEW(d, 2, "А" + std::to_string(i), ".1", 1, 45000.0 + i);
  TDecoderRec r;
  fake_copy(r, d);
  EXPECT_EQ(r.HasAlarms, 1);
  EXPECT_EQ(r.NoAns, 4);
  EXPECT_EQ(r.IP, "10.0.0.5");
  EXPECT_EQ(r.Trakt, 3);
  EXPECT_EQ(r.Pair, "A");
  EXPECT_EQ(r.Tick, 9);
  EXPECT_EQ(r.AnsCount, 8);
  EXPECT_EQ(r.Slot(2).Code, 17);
  EXPECT_EQ(r.Slot(2).ParCount, 2);
  // Parameter 1 of the node is entry 0 of the record, and its value is copied as stored.
  EXPECT_EQ(r.Slot(2).Params[0].Value, "90061");
  EXPECT_EQ(r.AlrCount, 10);  // the first ten
  EXPECT_EQ(r.Alarms[9].Name, "А9");
  // The wire cuts the long texts.
  TDecoderRec back;
  ASSERT_TRUE(DecoderRecDecode(DecoderRecEncode(r), back));
  EXPECT_EQ(back.Slot(2).LastAlarm.size(), 100u);
  EXPECT_EQ(back.Slot(2).Params[1].Name.size(), 30u);
}

// Records reach a decoder listening on the station's socket.
class DecoderLink : public DecoderBridge {
 protected:
  // The order matters: the runtime directory must be set before the socket path is formed from it,
  // and the listener must be open before a test looks for the decoder.
  void SetUp() override {
    DecoderBridge::SetUp();
    char tmpl[] = "/tmp/ow-dec-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    top_ = tmpl;
    ::setenv("OWLWATCH_RUNTIME_DIR", (top_ + "/run").c_str(), 1);
    saved_dir_ = PROG_DIR;
    PROG_DIR = top_ + "/";
    std::ofstream(top_ + "/Linkwatch") << "";  // present, never started here
    ASSERT_TRUE(lis_.open(plat::local_socket_path(DECODER_TITLE)));
    DECODER_SET_QUEUE(&queue_);
  }
  void TearDown() override {
    // The connection goes first, then the listener; the queue is detached before the fixture
    // destroys it, and the directory is removed once nothing uses it.
    if (MONITOR_WND) MONITOR_WND.reset();
    lis_.close();
    DECODER_SET_QUEUE(nullptr);
    PROG_DIR = saved_dir_;
    ::unsetenv("OWLWATCH_RUNTIME_DIR");
    fs::remove_all(top_);
    DecoderBridge::TearDown();
  }
  // Reads one record from the accepted connection.
  static bool ReadRecord(int fd, TDecoderRec& rec) {
    std::string b(DEC_REC_SIZE, '\0');
    std::size_t have = 0;
    // A stream socket may deliver a record of more than 218,000 bytes in pieces, so reading goes
    // on until it is whole. A closed connection (0) or an error (-1) ends it with failure.
    while (have < b.size()) {
      const ssize_t n = ::recv(fd, b.data() + have, b.size() - have, 0);
      if (n <= 0) return false;
      have += std::size_t(n);
    }
    return DecoderRecDecode(b, rec);
  }
  std::string top_, saved_dir_;
  plat::LocalListener lis_;
  plat::ManualQueue queue_;
};

TEST_F(DecoderLink, DataSettingsAndAnswerOverTheSocket) {
  // Connecting succeeds before accept() is called, because the listening socket holds the
  // connection in its backlog; that lets one thread play both ends.
  TDecoderHandle wnd = FIND_MONITOR(1000);
  ASSERT_TRUE(wnd);
  const int fd = lis_.accept(1000);
  ASSERT_GE(fd, 0);

  const std::string frame = "~" + std::string(100, 'p') + "~";
  SEND_UDP_MONITOR(kNode, frame, wnd);
  TDecoderRec got;
  ASSERT_TRUE(ReadRecord(fd, got));
  EXPECT_EQ(got.Cmd, DEC_CMD_DATA);
  EXPECT_EQ(got.DevNum, kNode);
  // The frame has 102 bytes, so the closing "~" is lost and what arrives is "~" with 89 letters.
  EXPECT_EQ(got.Text, frame.substr(0, 90));  // cut to its first 90 bytes
  EXPECT_EQ(got.IP, "10.0.0.5");

  dev().Thr.Port = 1001;
  SHOW_MONITOR(dev(), wnd);
  ASSERT_TRUE(ReadRecord(fd, got));
  EXPECT_EQ(got.Cmd, DEC_CMD_SETTINGS);
  EXPECT_EQ(got.Text, "Overwarden@UDP//10.0.0.5:1001");
  // A settings record carries its text and command alone, so node number and address stay at their
  // defaults.
  EXPECT_EQ(got.DevNum, 0);
  EXPECT_EQ(got.IP, "");

  // The decoder's answer comes back on the same connection and is mapped on the main
  // thread.
  TDecoderRec ans = Answer();
  Board(ans, 1, "ПВ-4", 1, "Нет входа");
  const std::string bytes = DecoderRecEncode(ans);
  // MSG_NOSIGNAL turns a closed peer into an error result instead of a signal that would end the
  // test program.
  ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
  // Waits up to 100 rounds of 20 ms, about two seconds, and stops as soon as the alarm shows.
  for (int i = 0; i < 100 && dev().Alarms.empty(); ++i) queue_.wait_and_drain(20);
  EXPECT_EQ(Names(), (std::vector<std::string>{"1:Нет входа"}));

  // The decoder goes away: the connection is dropped, records find no recipient.
  MONITOR_WND = wnd;
  ::close(fd);
  // The closed connection is handled while the queue is drained, so the handle is watched here
  // rather than checked at once.
  for (int i = 0; i < 100 && MONITOR_WND; ++i) queue_.wait_and_drain(20);
  EXPECT_FALSE(MONITOR_WND);
  SEND_UDP_MONITOR(kNode, frame, MONITOR_WND);  // no box, no crash: a debug line
  EXPECT_NE(mlog_take_pending().find("No Recipient found!"), std::string::npos);
}

TEST_F(DecoderLink, KillAllMonitorsSendsQuitUntilNoneListens) {
  std::atomic<int> quits{0};
  std::thread decoder([&] {
    // The listener stays open after the first quit, so KillAllMonitors has to find it again and
    // send another. It is closed at the second, before the connection is, so that no third attempt
    // can succeed. The timeout of accept() keeps join() from hanging if no quit comes.
    for (;;) {
      const int fd = lis_.accept(2000);
      if (fd < 0) return;
      TDecoderRec r;
      if (ReadRecord(fd, r) && r.Cmd == DEC_CMD_QUIT && ++quits == 2) lis_.close();  // ends at the second
      ::close(fd);
      if (quits == 2) return;
    }
  });
  KillAllMonitors(3000);
  decoder.join();
  EXPECT_EQ(quits.load(), 2);
  // With nobody listening it returns at once.
  const auto t0 = std::chrono::steady_clock::now();
  KillAllMonitors(3000);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
  EXPECT_FALSE(FIND_MONITOR(0));
}

TEST_F(DecoderLink, CommandLineOfTheDecoder) {
  CFG_RELAY_PORT = 12346;
  EXPECT_EQ(DECODER_ARGV(),
            (std::vector<std::string>{top_ + "/Linkwatch", "@UDP//127.0.0.1:1001", "12346", "/ovrmode"}));
  const std::string saved = CFG_DECODER_IP;
  CFG_DECODER_IP = "127.0.0.1 --evil";
  // An address with a blank and an extra option yields no command line at all.
  EXPECT_TRUE(DECODER_ARGV().empty());
  CFG_DECODER_IP = saved;
  fs::remove(top_ + "/Linkwatch");
  EXPECT_FALSE(DECODER_FILE_EXISTS());
  EXPECT_FALSE(CRT_MONITOR());
  // The listener from SetUp is still open, yet no handle is given back once the program file is
  // gone.
  EXPECT_FALSE(FIND_MONITOR(0));
}
