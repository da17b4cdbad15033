/*
 * Feeds device answers to PAK_GET_INF as JSON text and checks what they change in the node, its
 * slots and the statistics table, and what they report to the station. The "cmd" field picks the
 * handling, and an object without one is taken as the login reply. Tests of counters, sensor names
 * and values send a board answer first, because that answer gives the slot its board kind and
 * parameter list. Results are read from the node, from notify and from the message log, which is
 * emptied by reading it. The last test calls ANSWER_LOG directly and needs no node.
 */
#include "answers.h"
#include "session.h"
#include "session_cycle.h"
#include "session_test_support.h"

namespace {

using namespace sesstest;

constexpr int kNode = 3;

class Answers : public EngineFixture {
 protected:
  // The base SetUp clears every node, so this one is filled after it. Being logged in is the
  // starting state, and the login test turns it off itself.
  void SetUp() override {
    EngineFixture::SetUp();
    d = &chassis(kNode, "127.0.0.3", "Стойка 3");
    d->Thr.LoggedIn = true;
  }
  void TearDown() override {
    // The hook is global and the base fixture does not reset it, so a hook left by one test would
    // receive the values of the next.
    ZU_GETINF_OID = nullptr;
    EngineFixture::TearDown();
  }

  // The true says that an answer arrived; a request left without one is played by calling
  // PAK_GET_INF with false.
  void answer(const std::string& body) { PAK_GET_INF(kNode, *d, true, body); }

  std::string log() { return mlog_take_pending(); }

  T3UDev* d = nullptr;
};

std::string board_json(const std::string& elements) { return "{\"cmd\":\"board\",\"boards\":[" + elements + "]}"; }

}  // namespace

TEST_F(Answers, AnswerCountingAndNoAnswer) {
  // A starting count of 5 shows both moves: a missing answer adds one, and an answer that arrives
  // puts it back to 0.
  d->NoAns = 5;
  PAK_GET_INF(kNode, *d, false, "");
  EXPECT_EQ(d->NoAns, 6u);
  EXPECT_EQ(d->Thr.AnsCount, 0);
  answer("not json at all");
  EXPECT_EQ(d->NoAns, 0u);  // reachable, even without JSON
  EXPECT_EQ(d->Thr.AnsCount, 1);
  EXPECT_NE(log().find("Невозможно распарсить JSON"), std::string::npos);
}

TEST_F(Answers, LoginAnswers) {
  d->Thr.LoggedIn = false;
  // An object without an error is a successful login.
  answer("{}");
  EXPECT_TRUE(d->Thr.LoggedIn);
  EXPECT_TRUE(notify.events.empty());

  // A rejected login: one event for the clearing, not logged in.
  d->Thr.LoggedIn = false;
  for (int i = 0; i < 3; ++i) answer("{\"error2\":\"неверное имя или пароль\"}");
  EXPECT_FALSE(d->Thr.LoggedIn);
  ASSERT_EQ(notify.events.size(), 1u);
  EXPECT_EQ(notify.events[0].text, "Ошибка аутентификации");
  EXPECT_EQ(notify.events[0].level, 1);
  EXPECT_EQ(notify.events[0].slot, 0);
  EXPECT_FALSE(notify.events[0].to_file);

  // Another error2 text changes nothing; after clearing the event comes again.
  answer("{\"error2\":\"locked\"}");
  EXPECT_FALSE(d->Thr.LoggedIn);
  DEV_CLEAR_PARAMS(*d);
  answer("{\"error2\":\"неверное имя или пароль\"}");
  EXPECT_EQ(notify.events.size(), 2u);
}

TEST_F(Answers, NotLoggedInLeavesTheBoardsAlone) {
  answer(board_json("{\"slot\":4,\"present\":true,\"name\":\"DK-01\"}"));
  ASSERT_TRUE(d->Slots[4].Present);
  // The error comes inside an otherwise ordinary board answer. It must end the login before the
  // boards are read, or slot 4 would lose its presence.
  answer("{\"error\":\"not logged in\",\"cmd\":\"board\",\"boards\":[{\"slot\":4,\"present\":false}]}");
  EXPECT_FALSE(d->Thr.LoggedIn);
  EXPECT_TRUE(d->Slots[4].Present);
  EXPECT_EQ(d->Slots[4].Name, "DK-01");
}

TEST_F(Answers, BoardSlotsAndPresence) {
  // The null element is skipped and does not end the walk: slot "7" after it is still filled.
  // Presence is accepted as text too.
  answer(board_json(
      "{\"slot\":0,\"present\":true,\"name\":\"TB-04\",\"variant\":2,\"comment\":\"щит\",\"alarm\":1,"
      "\"last_alarm\":\"Датчик\",\"last_alarm_time\":1700000000},"
      "{\"slot\":300,\"present\":\"true\",\"name\":\"DK-01\"},"
      "{\"slot\":5,\"present\":true,\"name\":\"Очень длинное имя платы XYZ\"},"
      "null,"
      "{\"slot\":\"7\",\"present\":true,\"name\":\"NX-01\"}"));
  const std::string lines = log();
  EXPECT_NE(lines.find("Slot 0 вышел за пределы. Приведен."), std::string::npos);
  // 300 is first cut to one byte, 300 - 256 = 44, and 44 is then pulled in to the last slot, 22.
  // That is why the log shows 44.
  EXPECT_NE(lines.find("Slot 44 вышел за пределы. Приведен."), std::string::npos);

  const TSLOTS& s1 = d->Slots[1];
  EXPECT_TRUE(s1.Present);
  EXPECT_EQ(s1.BrdKind, BRD_TB04);
  EXPECT_EQ(s1.Variant, 2);
  EXPECT_EQ(s1.Comment, "щит");
  EXPECT_EQ(s1.AlrLevel, 1);
  EXPECT_EQ(s1.LastAlarm, "Датчик");
  EXPECT_EQ(s1.LastAlarmTime, UnixTimeToDateTimeZ(1700000000));
  EXPECT_EQ(s1.ParCount, MIB_PARS[BRD_TB04].Count);
  EXPECT_TRUE(s1.MibAdded);
  EXPECT_TRUE(s1.HasOverride);

  EXPECT_EQ(d->Slots[22].BrdKind, BRD_DK01);
  EXPECT_EQ(d->Slots[5].Name, "Очень длинное имя пл");  // 20 characters
  // The cut name matches no known board, so the slot is present but gets no parameters.
  EXPECT_EQ(d->Slots[5].BrdKind, BRD_UNKNOWN);
  EXPECT_EQ(d->Slots[5].ParCount, 0);
  EXPECT_EQ(d->Slots[7].BrdKind, BRD_NX01);  // a number given as text

  // Absent in any spelling: the slot keeps everything but its presence.
  for (const char* absent : {"false", "\"false\"", "0", "\"\""}) {
    answer(board_json("{\"slot\":22,\"present\":" + std::string(absent) + ",\"name\":\"VQ-48\"}"));
    EXPECT_FALSE(d->Slots[22].Present) << absent;
    EXPECT_EQ(d->Slots[22].Name, "DK-01") << absent;
    // Put back, or the next spelling would pass without having done anything.
    d->Slots[22].Present = true;
  }
  // A missing key counts as absent too.
  answer(board_json("{\"slot\":22,\"name\":\"VQ-48\"}"));
  EXPECT_FALSE(d->Slots[22].Present);
  // Slots the answer does not name keep their state.
  EXPECT_TRUE(d->Slots[1].Present);
}

TEST_F(Answers, BoardAnswerKeepsValuesAndPollsAllForTheShownNode) {
  answer(board_json("{\"slot\":4,\"present\":true,\"name\":\"TB-04\"}"));
  d->Slots[4].Params[2].Value = "Замкнуто";
  EXPECT_FALSE(d->Slots[4].Params[2].Poll);
  // Once the node is the one shown in a visible window, the same answer turns polling on for the
  // parameter. The board kind is unchanged, so the value stays.
  CUR_DEV = kNode;
  NODE_WINDOW_VISIBLE = true;
  answer(board_json("{\"slot\":4,\"present\":true,\"name\":\"TB-04\"}"));
  EXPECT_EQ(d->Slots[4].Params[2].Value, "Замкнуто");
  EXPECT_TRUE(d->Slots[4].Params[2].Poll);

  // Another board in the slot: nothing of the old one stays.
  d->Slots[4].OverrideDone = true;
  answer(board_json("{\"slot\":4,\"present\":true,\"name\":\"ZC-220\"}"));
  // A new kind brings a new parameter list without values, and OverrideDone falls because it spoke
  // for the former board.
  EXPECT_EQ(d->Slots[4].BrdKind, BRD_ZC220);
  EXPECT_FALSE(d->Slots[4].OverrideDone);
  for (int i = 1; i <= d->Slots[4].ParCount; ++i) EXPECT_EQ(d->Slots[4].Params[i].Value, "") << i;
}

TEST_F(Answers, AlarmList) {
  answer(board_json("{\"slot\":1,\"present\":true,\"name\":\"NX-01\"}"));
  // Slot 0 is stored as 1, and numbers given as text are accepted. The bare 7 stops the reading,
  // whereas a board answer passes over a null.
  answer(
      "{\"cmd\":\"alarms\",\"alarms\":[{\"oid\":\".1.0\",\"slot\":0,\"name\":\"Питание\",\"start\":1700000000,"
      "\"prio\":1},{\"oid\":\".2.0\",\"slot\":\"9\",\"name\":\"Дверь\",\"start\":\"1700000100\",\"prio\":\"2\"},"
      "7,{\"oid\":\".3.0\",\"slot\":3,\"name\":\"after the gap\"}]}");
  EXPECT_EQ(log().find("вышел за пределы"), std::string::npos);  // alarm slots clamp silently
  ASSERT_EQ(d->Alarms.size(), 2u);  // the walk ends at the first element that is no alarm
  EXPECT_EQ(d->Alarms[0].Slot, 1);
  EXPECT_EQ(d->Alarms[0].Name, "Питание");
  EXPECT_EQ(d->Alarms[0].Start, UnixTimeToDateTimeZ(1700000000));
  EXPECT_EQ(d->Alarms[1].Slot, 9);
  EXPECT_EQ(d->Alarms[1].Prio, 2);
  EXPECT_EQ(d->Alarms[1].OID, ".2.0");
  ASSERT_EQ(notify.events.size(), 2u);
  ASSERT_EQ(notify.alerts.size(), 1u);
  EXPECT_EQ(d->Slots[9].AlrLevel, 2);

  // The same list again reports nothing; an empty one clears both.
  answer("{\"cmd\":\"alarms\",\"alarms\":[{\"oid\":\".1.0\",\"slot\":1,\"name\":\"Питание\",\"prio\":1},"
         "{\"oid\":\".2.0\",\"slot\":9,\"name\":\"Дверь\",\"prio\":2}]}");
  // The repeated list names slot 1 where the first said 0, and leaves out the start. Both alarms
  // still match, since the stored slot is the corrected one and the start is not part of the
  // identity.
  EXPECT_EQ(notify.events.size(), 2u);
  answer("{\"cmd\":\"alarms\",\"alarms\":[]}");
  // Two clearings add to the two earlier events, with one sound for the whole change.
  EXPECT_EQ(notify.events.size(), 4u);
  EXPECT_EQ(notify.norma, 1);

  // Without the array nothing changes.
  d->Alarms.push_back(TALARMS{});
  // The planted alarm would be lost if an object were taken for an empty list.
  answer("{\"cmd\":\"alarms\",\"alarms\":{}}");
  EXPECT_EQ(d->Alarms.size(), 1u);
}

TEST_F(Answers, ClockDifference) {
  // The clock is stepped by hand, so UnixNow() gives the same second here and in the handler, and
  // the offset is exact.
  auto ntp = [&](int64_t offset) {
    answer("{\"cmd\":\"ntplist\",\"systime\":" + std::to_string(UnixNow() + offset) + "}");
  };
  // A difference of 150 seconds is still accepted in both directions; 151 is reported.
  ntp(150);
  ntp(-150);
  EXPECT_TRUE(notify.events.empty());
  EXPECT_EQ(d->StateTime, UnixTimeToDateTimeZ(UnixNow() - 150));
  ntp(151);
  ASSERT_EQ(notify.events.size(), 1u);
  EXPECT_EQ(notify.events[0].text, "Расхождение в системном времени");
  EXPECT_EQ(notify.events[0].level, 2);
  EXPECT_TRUE(notify.events[0].to_file);
  EXPECT_TRUE(notify.warnings.empty());  // no box for an ordinary user
  // The event is given once: a larger difference stays unreported until DEV_CLEAR_PARAMS.
  ntp(300);
  EXPECT_EQ(notify.events.size(), 1u);

  DEV_CLEAR_PARAMS(*d);
  d->Thr.LoggedIn = true;
  IS_ADMIN = true;
  CFG_SHOWMESSAGE = true;
  // An hour behind counts like an hour ahead. With the administrator flag and CFG_SHOWMESSAGE set,
  // the warning box comes along with the event.
  ntp(-3600);
  EXPECT_EQ(notify.events.size(), 2u);
  ASSERT_EQ(notify.warnings.size(), 1u);
  // rfind with position 0 tests for a prefix; the time that follows it is not compared.
  EXPECT_EQ(notify.warnings[0].rfind("Время устройства Стойка 3 [127.0.0.3] отлично от времени рабочей станции!\r"
                                     "Текущее время на устройстве: ",
                                     0),
            0u);
  EXPECT_NE(notify.warnings[0].find("\rТекущее время на рабочей станции: "), std::string::npos);

  // A clock answer without the time warns about nothing.
  DEV_CLEAR_PARAMS(*d);
  d->Thr.LoggedIn = true;
  answer("{\"cmd\":\"ntplist\"}");
  EXPECT_EQ(notify.events.size(), 2u);
}

TEST_F(Answers, PortCounters) {
  answer(board_json("{\"slot\":2,\"present\":true,\"name\":\"NX-01\"}"));
  answer(
      "{\"cmd\":\"portstat\",\"ports\":["
      "{\"slot\":\"CPU\",\"status\":11,\"BcRx\":1,\"McRx\":2,\"UcRx\":\"3\",\"BcTx\":10,\"McTx\":0,\"UcTx\":5,"
      "\"BadCRC\":1,\"collisions\":1,\"fragments\":1,\"jabber\":1,\"RxError\":1,\"overrun\":1,\"oversize\":1},"
      "{\"status\":5},{\"slot\":3,\"status\":0},{\"slot\":true,\"status\":1},"
      "{\"status\":3,\"UcRx\":18446744073709551615,\"BcRx\":5}]}");
  const TSLOTS& s = d->Slots[2];
  struct Row {
    int par;
    const char* value;
  };
  // Each port has five parameters from port * 5 + 1: target, link, received, sent, errors. Port 0
  // sums 1 + 2 + 3 = 6 received, 10 + 0 + 5 = 15 sent and seven errors of 1. In the status, 11 = 8
  // + 2 + 1 gives full duplex, 1000M and link up, while 5 = 4 + 1 gives 100M half duplex and 0 is
  // down. On port 4 the sum stops at the 64-bit maximum instead of wrapping round to 4.
  const Row rows[] = {
      {1, "CPU"}, {2, "1000M/FD"}, {3, "6"}, {4, "15"}, {5, "7"},    // port 0
      {6, "0"},   {7, "100M/HD"},  {8, "0"},                          // port 1: no target given
      {11, "3"},  {12, "Down"},                                       // port 2
      {16, "true"}, {17, "10M/HD"},                                   // port 3
      {22, "1000M/HD"}, {23, "18446744073709551615"},                 // port 4: saturates
      {26, ""},                                                      // port 5: not in the answer
  };
  for (const Row& r : rows) EXPECT_EQ(s.Params[r.par].Value, r.value) << r.par;
  // Read is set for the ports the answer lacks as well, so an empty value there counts as read.
  for (int i = 1; i <= s.ParCount; ++i) EXPECT_TRUE(s.Params[i].Read) << i;
}

TEST_F(Answers, ChangeLogFiltersOfPortCounters) {
  answer(board_json("{\"slot\":2,\"present\":true,\"name\":\"NX-01\"}"));
  CFG_SAVECHANGE = true;
  const std::string ports = "{\"cmd\":\"portstat\",\"ports\":[{\"slot\":1,\"status\":1}]}";
  answer(ports);
  EXPECT_TRUE(notify.params.empty());  // every list empty: nothing through

  // Now all four lists hold a match. The node is listed as its name and IP joined by a hyphen.
  // Going from status 1 to 9 then changes parameter 2, the link of port 0.
  CFG_FILTER_GROUP = {"Группа 1"};
  CFG_FILTER_IP = {"Стойка 3-127.0.0.3"};
  CFG_FILTER_BRD = {"NX-01"};
  CFG_FILTER_PARAM = {"Link порта0"};
  answer("{\"cmd\":\"portstat\",\"ports\":[{\"slot\":1,\"status\":9}]}");
  EXPECT_EQ(notify.params, (std::vector<std::pair<int, int>>{{2, 2}}));  // only the listed parameter changed
  answer("{\"cmd\":\"portstat\",\"ports\":[{\"slot\":1,\"status\":9}]}");
  EXPECT_EQ(notify.params.size(), 1u);  // no change, no line
}

TEST_F(Answers, SensorNames) {
  answer(board_json("{\"slot\":3,\"present\":true,\"name\":\"TB-04\"},{\"slot\":4,\"present\":true,\"name\":\"ZC-220\"},"
                    "{\"slot\":5,\"present\":true,\"name\":\"DK-01\"}"));
  const std::string names = "{\"cmd\":\"getMIBOverride\",\"MIBOverride\":{\".6.1\":\"Дверь\",\".6.3\":\"Окно\","
                            "\".9.1\":\"Ввод\",\".9.3\":\"Щит\"}}";
  // The answer does not say which slot it is for. MibSlot holds the slot that was asked, and goes
  // back to 0 once the answer is used.
  d->MibSlot = 3;
  answer(names);
  EXPECT_EQ(d->MibSlot, 0);
  EXPECT_TRUE(d->Slots[3].OverrideDone);
  // For TB-04 the name under ".6.n" goes to parameter n. The answer has no ".6.2", so parameter 2
  // stays without a name.
  EXPECT_EQ(d->Slots[3].Params[1].Comment(), "Дверь");
  EXPECT_EQ(d->Slots[3].Params[2].Comment(), "");
  EXPECT_EQ(d->Slots[3].Params[3].Comment(), "Окно");

  d->MibSlot = 4;
  answer(names);
  int i1 = 0, i3 = 0;
  // ZC-220 takes its names from ".9.n", which belongs to the parameter with OID ".9.n.1.0". The
  // index is looked up, so the test does not depend on the parameter's position.
  ASSERT_TRUE(OID_FIND_PARAM_INDEX(*d, 4, ".9.1.1.0", i1));
  ASSERT_TRUE(OID_FIND_PARAM_INDEX(*d, 4, ".9.3.1.0", i3));
  EXPECT_EQ(d->Slots[4].Params[i1].Comment(), "Ввод");
  EXPECT_EQ(d->Slots[4].Params[i3].Comment(), "Щит");

  d->MibSlot = 5;
  answer(names);
  // A board kind without sensor names is logged, yet the slot is still marked as done.
  EXPECT_NE(log().find("Unknown BRD MIB override"), std::string::npos);
  EXPECT_TRUE(d->Slots[5].OverrideDone);

  d->MibSlot = 0;  // no request under way: nothing happens
  d->Slots[3].OverrideDone = false;
  answer(names);
  EXPECT_FALSE(d->Slots[3].OverrideDone);
}

TEST_F(Answers, ValuesReachTheSlotParameters) {
  answer(board_json("{\"slot\":6,\"present\":true,\"name\":\"FW-04\"}"));
  // The OID ".4.6.8.0" is made of the prefix ".4", slot 6 and the parameter's own OID ".8.0".
  // Entries with a slot out of range, an unreadable OID or no object at all must not stop the
  // others.
  answer(
      "{\"cmd\":\"snmpget\",\"result\":{"
      "\"a\":{\"oid\":\".4.6.8.0\",\"value\":\"[1,2]\",\"status\":\"OK\"},"
      "\"b\":{\"oid\":\".4.6.9.0\",\"value\":\"x\",\"status\":\"OK\"},"
      "\"c\":{\"oid\":\".4.30.8.0\",\"value\":\"1\",\"status\":\"OK\"},"
      "\"d\":{\"oid\":\"garbage\",\"value\":\"1\",\"status\":\"OK\"},"
      "\"e\":5}}");
  // One value reaches five parameters, since all of them are asked with the OID ".8.0".
  for (int i = 1; i <= 5; ++i) {
    EXPECT_TRUE(d->Slots[6].Params[i].Read);
    EXPECT_EQ(d->Slots[6].Params[i].Age, 0);
  }
  EXPECT_NE(log().find("!!! ERROR SLOT .4.30.8.0 slot=-1 status=OK"), std::string::npos);

  answer("{\"cmd\":\"snmpget\",\"result\":{\"a\":{\"oid\":\".4.6.8.0\",\"value\":[1,2],\"status\":\"noSuchObject\"}}}");
  // With a status other than OK, the status text takes the place of the value.
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(d->Slots[6].Params[i].Value, "noSuchObject");

  answer("{\"cmd\":\"snmpget\"}");  // no result: nothing
  EXPECT_NE(log().find("no \"result\""), std::string::npos);
}

TEST_F(Answers, SlotsWithTheSameTextsShareAnOidIndexThatFollowsTheirTexts) {
  answer(board_json("{\"slot\":6,\"present\":true,\"name\":\"FW-04\"},{\"slot\":7,\"present\":true,\"name\":\"FW-04\"}"));
  std::vector<int> with_8;  // the parameters asked with ".8.0"
  for (int i = 1; i <= d->Slots[6].ParCount; ++i)
    if (d->Slots[6].Params[i].OID() == ".8.0") with_8.push_back(i);
  ASSERT_GE(with_8.size(), 1u);
  // Clears the marks in both slots, so that Read afterwards shows what the next values reached.
  auto unread = [&] {
    for (int k : {6, 7})
      for (int i = 1; i <= d->Slots[k].ParCount; ++i) d->Slots[k].Params[i].Read = false;
  };
  auto value = [&](const std::string& oid) {
    answer("{\"cmd\":\"snmpget\",\"result\":{\"a\":{\"oid\":\"" + oid + "\",\"value\":\"1\",\"status\":\"OK\"}}}");
  };

  unread();
  value(".4.7.8.0");
  for (int i : with_8) {
    EXPECT_TRUE(d->Slots[7].Params[i].Read) << i;
    EXPECT_FALSE(d->Slots[6].Params[i].Read) << i;
  }

  // A parameter of slot 7 asked with another OID from now on: slot 7 no longer matches
  // slot 6's texts, and each slot finds its own parameters.
  const int moved = with_8.front();
  d->Slots[7].Params[moved].SetOID(".77.0");
  unread();
  value(".4.7.8.0");
  // A stale index would still lead ".8.0" to the moved parameter and ".77.0" to none.
  EXPECT_FALSE(d->Slots[7].Params[moved].Read);
  for (int i : with_8) {
    if (i != moved) {
      EXPECT_TRUE(d->Slots[7].Params[i].Read) << i;
    }
  }
  value(".4.7.77.0");
  EXPECT_TRUE(d->Slots[7].Params[moved].Read);
  // Slot 6 must still find the same parameter under ".8.0": the new text of slot 7 may not leak
  // into its neighbour.
  value(".4.6.8.0");
  for (int i : with_8) EXPECT_TRUE(d->Slots[6].Params[i].Read) << i;
  EXPECT_FALSE(d->Slots[6].Params[moved].OID() == ".77.0");
}

TEST_F(Answers, ValuesOfTheStatisticsBoardFillItsTable) {
  answer(board_json("{\"slot\":8,\"present\":true,\"name\":\"DK-01\"}"));
  // Values go to the table when node and slot match this pair. Its OIDs leave out the ".4.8" in
  // front, so ".4.8.8.2.1.0" is looked up as ".8.2.1.0". The answer lists them in another order
  // than the table, so matching cannot rest on position.
  REGS2_DEV = kNode;
  REGS2_SLOT = 8;
  REGS2.Count = 2;
  REGS2.Oids[0].OID = ".8.1.1.0";
  REGS2.Oids[1].OID = ".8.2.1.0";
  REGS2.Oids[1].Age = 9;
  answer("{\"cmd\":\"snmpget\",\"result\":{\"a\":{\"oid\":\".4.8.8.2.1.0\",\"value\":\"1\",\"status\":\"OK\"},"
         "\"b\":{\"oid\":\".4.8.8.1.1.0\",\"value\":\"\",\"status\":\"timeout\"},"
         "\"c\":{\"oid\":\".4.8.8.3.1.0\",\"value\":\"1\",\"status\":\"OK\"}}}");
  EXPECT_EQ(REGS2.Oids[1].Value, "1");
  EXPECT_TRUE(REGS2.Oids[1].Read);
  EXPECT_EQ(REGS2.Oids[1].Age, 0);
  EXPECT_EQ(REGS2.Oids[0].Value, "timeout");
  EXPECT_NE(log().find(".8.3.1.0 не найден в базе"), std::string::npos);
  // The fixture does not reset these globals; left set, they would still claim slot 8 of this node
  // in later tests.
  REGS2_DEV = REGS2_SLOT = 0;
  REGS2.Count = 0;
}

TEST_F(Answers, ConfigurationReadTakesTheValues) {
  // Static, so that the lambda reaches it without a capture, and cleared because it outlives a run
  // of the test.
  static std::vector<std::string> got;
  got.clear();
  ZU_GETINF_OID = [](int, int slot, const std::string& oid, const std::string& value) {
    got.push_back(std::to_string(slot) + oid + "=" + value);
  };
  answer(board_json("{\"slot\":6,\"present\":true,\"name\":\"FW-04\"}"));
  // While a configuration read is active, values go to the hook, with the slot split off the OID
  // and an array given as its JSON text. The entry with status "bad" is not passed on.
  d->CfgReadActive = true;
  answer("{\"cmd\":\"snmpget\",\"result\":{\"a\":{\"oid\":\".4.6.8.0\",\"value\":[1,2],\"status\":\"OK\"},"
         "\"b\":{\"oid\":\".4.6.9.0\",\"value\":\"1\",\"status\":\"bad\"}}}");
  EXPECT_EQ(got, (std::vector<std::string>{"6.8.0=[1,2]"}));
  EXPECT_FALSE(d->Slots[6].Params[1].Read);  // not taken as a board value
}

TEST_F(Answers, CommandsAndBrokenAnswers) {
  answer("{\"cmd\":\"reboot\"}");
  EXPECT_NE(log().find("Unknown cmd  = reboot"), std::string::npos);
  answer(board_json("{\"slot\":2,\"present\":true,\"name\":\"DK-01\"}"));
  const std::string before = d->Slots[2].Name.str();

  // The bodies break different rules: no JSON, a wrong type for a list or its elements, numbers
  // beyond any integer type, text after the object, bytes that are not UTF-8.
  const char* broken[] = {
      "",
      "{",
      "[1,2]",
      "null",
      "\"text\"",
      "{\"cmd\":\"board\",\"boards\":5}",
      "{\"cmd\":\"board\",\"boards\":[1,\"x\",[],{}]}",
      "{\"cmd\":\"alarms\",\"alarms\":null}",
      "{\"cmd\":\"portstat\",\"ports\":[[],null]}",
      "{\"cmd\":\"snmpget\",\"result\":[]}",
      "{\"cmd\":\"getMIBOverride\",\"MIBOverride\":7}",
      "{\"cmd\":\"ntplist\",\"systime\":\"soon\"}",
      "{\"cmd\":\"ntplist\",\"systime\":1e300}",
      "{\"cmd\":\"board\",\"boards\":[{\"slot\":1e300,\"present\":true,\"name\":\"\\u0000\"}]}",
      "{\"cmd\":\"board\"} trailing",
      "{\"cmd\":\"b\xff\xfe\"}",
      "{\"cmd\":5}",
  };
  for (const char* body : broken) {
    EXPECT_NO_THROW(answer(body)) << body;
    // A broken answer must not end the login either.
    EXPECT_TRUE(d->Thr.LoggedIn) << body;
  }
  EXPECT_EQ(d->Slots[2].Name, before);
  EXPECT_TRUE(d->Slots[2].Present);
}

// The answer's debug line, as the memo shows it: size in bytes, the body cut at 1000
// characters (never inside one), every character the memo cannot show as '~'.
TEST(AnswerLog, LineOfAnAnswer) {
  // There is no fixture here, so leftover lines are taken and the settings made by hand. The
  // answer line is written even with DEBUG_MODE off, and the fixed time text lets whole lines be
  // compared.
  mlog_take_pending();
  DEBUG_MODE = false;
  mlog_set_time_text("09:08:07");
  const std::string a1000(1000, 'a');
  std::string zh1001;
  // 1001 letters of two bytes each, so a cut at 1000 characters leaves 2000 bytes.
  for (int i = 0; i < 1001; ++i) zh1001 += "ж";
  // One tilde replaces one character whatever its length, but a byte that is not valid UTF-8
  // counts as a character of its own: five CP1251 bytes give five tildes. So 999 letters and a
  // broken byte make exactly 1000 and are not cut. The literal "\x7f" "d" is split because the hex
  // escape would otherwise take in the d.
  const struct {
    std::string body;
    std::string shown;  // between Ans[..b]=" and the end of the line
  } cases[] = {
      {"{\"cmd\":\"board\"}", "{\"cmd\":\"board\"}\""},
      {"", "\""},
      {"{\"name\":\"Норма Ёж ' ` 中 €\"}", "{\"name\":\"Норма ~ж ~ ~ ~ ~\"}\""},
      {"\xcd\xee\xf0\xec\xe0 ok", "~~~~~ ok\""},                  // CP1251 bytes, not UTF-8
      {"a\tb\r\nc\x01\x7f" "d", "a~b~~c~~d\""},                 // control characters
      {a1000, a1000 + "\""},                                    // exactly 1000: whole
      {a1000 + "ж", a1000 + "...\""},                           // cut after 1000
      {std::string(999, 'a') + "\xd0", std::string(999, 'a') + "~\""},  // a broken last byte
      {std::string(999, 'a') + "жz", std::string(999, 'a') + "ж...\""},
      {zh1001, zh1001.substr(0, 2000) + "...\""},               // 1000 characters, 2000 bytes
  };
  for (const auto& c : cases) {
    ANSWER_LOG(kNode, c.body);
    // The size is that of the whole body in bytes, before the cut: 1000 letters "a" and one "ж"
    // show as 1002b.
    EXPECT_EQ(mlog_take_pending(),
              "09:08:07 [3] GET_INF:  Ans[" + std::to_string(c.body.size()) + "b]=\"" + c.shown + "\r\n")
        << c.body.substr(0, 40);
  }
  ANSWER_LOG(0, "{}");  // no node: no node in front
  EXPECT_EQ(mlog_take_pending(), "09:08:07 GET_INF:  Ans[2b]=\"{}\"\r\n");
}
