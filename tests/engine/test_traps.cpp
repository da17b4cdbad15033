/*
 * Hands trap datagrams to TRAP_UDP_RECVD and checks what they do to a node: its alarms, the
 * notifications, the poll pause and the next session stage. The sender address selects the node
 * and a number in the OID selects the slot. The fixture swaps the board decoders for StoreValue,
 * which reports a change when the stored value differs. The last test sends a trap through real
 * loopback sockets and drains a queue until the alarm shows.
 */
#include <gtest/gtest.h>

#include <string>

#include "board_catalogue.h"
#include "net/udp_socket.h"
#include "session_cycle.h"
#include "session_test_support.h"
#include "trap_ber_build.h"
#include "traps.h"

using namespace trapber;

namespace {

const std::string P = "1.3.6.1.4.1.47318.9999";

// A board decoder that stores the value and reports the parameter changed when it did.
uint16_t StoreValue(uint16_t, T3UDev& dev, int slot, TChangeList& changes, bool, int index, const std::string& value,
                    const std::string&) {
  TSLOT_PARAMS& p = dev.Slots[slot].Params[index];
  // An equal value returns 0 changes, which keeps a repeated trap silent. Otherwise the count is 1
  // and changes[0] holds the parameter index.
  if (p.Value == value) return 0;
  p.Value = value;
  changes[0] = uint16_t(index);
  return 1;
}

class Traps : public sesstest::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    saved_ = BOARD_DECODERS;
    // Fills each entry, so the outcome does not depend on which decoder a board type selects.
    for (auto& dec : BOARD_DECODERS) dec = &StoreValue;
    d = &chassis(kNode, "127.0.0.1", "Шасси");
    d->Thr.LoggedIn = true;
    d->CMDN = STG_BOARD;
    CMDN_SET_NEXT_STAGE(kNode, *d);  // forget what an earlier test asked for
  }
  // The session's next stage: alarms after the board list, unless a trap asks for the
  // board list again.
  TCmdStage Next() { return CMDN_SET_NEXT_STAGE(kNode, *d); }
  // Undoes SetUp in reverse: the decoders are global and would stay replaced for later tests.
  void TearDown() override {
    BOARD_DECODERS = saved_;
    EngineFixture::TearDown();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> n;
    for (const TALARMS& a : d->Alarms) n.push_back(std::to_string(a.Slot) + ":" + a.Name + ":" + std::to_string(a.Prio));
    return n;
  }
  static constexpr int kNode = 9;
  T3UDev* d = nullptr;
  std::array<TBoardDecoder, 25> saved_{};
};

}  // namespace

TEST_F(Traps, UnknownOidRaisesAndClearsOneAlarm) {
  // After the prefix and .4. comes slot 3; the rest, .6.99.0, is the OID kept in the alarm. The
  // test puts no board into that slot, so the alarm gets the unknown-OID name.
  TRAP_UDP_RECVD("127.0.0.1", ChassisTrap(P + ".4.3.6.99.0", "2"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"3:Авария, неизвестный OID .6.99.0 (Трап):2"}));
  EXPECT_EQ(d->Alarms[0].OID, ".6.99.0");
  EXPECT_DOUBLE_EQ(d->Alarms[0].Start, Now());  // the station's time, not the trap's
  ASSERT_EQ(notify.events.size(), 1u);
  EXPECT_EQ(notify.events[0].level, 2);
  EXPECT_EQ(notify.events[0].slot, 3);
  EXPECT_EQ(d->Slots[3].AlrLevel, 2);
  EXPECT_EQ(d->AlrState, ALRS_PRESENT);
  EXPECT_EQ(int(Next()), int(STG_BOARD));  // board list, then alarms, next

  // The same trap again changes nothing; priority 0 clears it.
  TRAP_UDP_RECVD("127.0.0.1", ChassisTrap(P + ".4.3.6.99.0", "2"));
  EXPECT_EQ(notify.events.size(), 1u);
  TRAP_UDP_RECVD("127.0.0.1", ChassisTrap(P + ".4.3.6.99.0", "0"));
  EXPECT_TRUE(d->Alarms.empty());
  ASSERT_EQ(notify.events.size(), 2u);
  EXPECT_EQ(notify.events[1].level, 0);
  EXPECT_EQ(notify.norma, 1);
}

TEST_F(Traps, ParameterOidNamesTheAlarmAfterTheParameter) {
  board(*d, kNode, 5, "VQ-48");
  const std::string oid = d->Slots[5].Params[1].OID();
  // The parameter's OID is appended to the slot number below; an empty one would name no
  // parameter.
  ASSERT_FALSE(oid.empty());
  const std::string name = d->Slots[5].Params[1].Name();
  TRAP_UDP_RECVD("127.0.0.1", ChassisTrap(P + ".4.5" + oid, "2"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"5:" + name + ":2"}));
  EXPECT_EQ(d->Slots[5].Params[1].Value, "2");
  TRAP_UDP_RECVD("127.0.0.1", ChassisTrap(P + ".4.5" + oid, "0"));
  EXPECT_TRUE(d->Alarms.empty());
  EXPECT_EQ(notify.events.size(), 2u);
  // A value the board already shows reports no change: no alarm text, nothing happens.
  TRAP_UDP_RECVD("127.0.0.1", ChassisTrap(P + ".4.5" + oid, "0"));
  EXPECT_EQ(notify.events.size(), 2u);
}

TEST_F(Traps, TrapsThatChangeNothing) {
  chassis(10, "127.0.0.2", "Выключен").Poll = false;
  struct Row {
    const char* what;
    std::string sender;
    std::string bytes;
  };
  const std::string good = ChassisTrap(P + ".4.3.6.99.0", "2");
  // The rows vary the sender, prefix, type, slot or completeness of a good trap. Slots 0 and 23
  // lie just outside 1 to 22, and the garbage claims 0xFFFF content bytes.
  const Row rows[] = {
      {"unknown sender", "127.0.0.3", good},
      {"node with polling off", "127.0.0.2", good},
      {"foreign enterprise OID", "127.0.0.1", ChassisTrap("1.3.6.1.4.1.9.9999.4.3.6.99.0", "2")},
      {"foreign trap type",
       "127.0.0.1",
       V2Trap("1.3.6.1.6.3.1.1.5.3", {{P + ".1", Oid(P + ".4.3.6.99.0")}, {P + ".5", Str("2")}})},
      {"slot 0", "127.0.0.1", ChassisTrap(P + ".4.0.6.99.0", "2")},
      {"slot 23", "127.0.0.1", ChassisTrap(P + ".4.23.6.99.0", "2")},
      {"truncated", "127.0.0.1", good.substr(0, good.size() - 3)},
      {"garbage", "127.0.0.1", "\x30\x82\xff\xff garbage"},
      {"empty", "127.0.0.1", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TRAP_UDP_RECVD(r.sender, r.bytes);
    EXPECT_TRUE(d->Alarms.empty());
    EXPECT_TRUE(DEVS[10].Alarms.empty());
    EXPECT_TRUE(notify.events.empty());
    // A refused trap must not ask for the board list again, so alarms stay next.
    EXPECT_EQ(int(Next()), int(STG_ALARMS));
  }
  // The log is read once after the loop, so this shows that the code was written, not which row
  // wrote it.
  EXPECT_NE(mlog_take_pending().find("ERR = 4"), std::string::npos);
}

TEST_F(Traps, PollScheduleAfterATrap) {
  TRAP_UDP_RECVD("127.0.0.1", ChassisTrap(P + ".4.3.6.99.0", "1"));
  EXPECT_EQ(d->SleepCnt, 0);  // default pause 500 ms: untouched
  CFG_3U_SENDER_TIME = 5000;
  // Uses a new OID, since repeating the first trap would change nothing. 5000 - 3500 leaves 1500
  // ms.
  TRAP_UDP_RECVD("127.0.0.1", ChassisTrap(P + ".4.3.6.98.0", "1"));
  EXPECT_EQ(d->SleepCnt, 3500);  // the next request about 1.5 s later
}

TEST_F(Traps, ReceiverOnLoopback) {
  plat::ManualQueue queue;
  CFG_TRAP_PORT = 0;  // no port: refused with the warning
  EXPECT_FALSE(TRAPS_Init(queue, "127.0.0.1"));
  ASSERT_EQ(notify.warnings.size(), 1u);
  EXPECT_EQ(notify.warnings[0],
            "Сервер для приема SNMP-трапов не запущен.\rВозможно порт 0 занят.\rОсвободите порт(либо измените в "
            "конфиг-файле) и перезапустите программу.");

  // A port that is taken.
  plat::UdpSocket taken;
  // Port 0 here lets the system pick a free port, which stays taken while the socket is open.
  ASSERT_TRUE(taken.open("127.0.0.1", 0));
  CFG_TRAP_PORT = taken.local_port();
  EXPECT_FALSE(TRAPS_Init(queue, "127.0.0.1"));
  EXPECT_EQ(notify.warnings.size(), 2u);
  taken.close();

  ASSERT_TRUE(TRAPS_Init(queue, "127.0.0.1"));
  plat::UdpSocket agent;
  ASSERT_TRUE(agent.open("127.0.0.1", 0));
  ASSERT_TRUE(agent.send_to("127.0.0.1", TRAPS_Port(), ChassisTrap(P + ".4.7.6.99.0", "1")));
  // The trap arrives through the queue, so the loop drains it on this thread, for about 100 waits
  // of 20 ms at most, and ends once an alarm shows.
  for (int i = 0; i < 100 && d->Alarms.empty(); ++i) queue.wait_and_drain(20);
  EXPECT_EQ(Names(), (std::vector<std::string>{"7:Авария, неизвестный OID .6.99.0 (Трап):1"}));
  // Stops the receiver while queue, a local it was started with, still exists.
  TRAPS_Destroy();
  EXPECT_FALSE(TRAPS_Active());
}
