#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "e2e_fixture.h"

extern char** environ;

using namespace e2e;

namespace {

const std::string P = "1.3.6.1.4.1.47318.9999";

// Runs net-snmp's snmptrap (v2c) from `from` to the station's trap port; its exit code.
int SnmpTrap(const std::string& dir, const std::string& from, uint16_t port, const std::string& alarm_oid,
             const std::string& prio) {
  // The empty argument after the address is the uptime, which snmptrap then fills in itself. The
  // trap's OID follows, then two variables, each as OID, type and value: the alarm as an object
  // identifier and the priority as a string.
  std::vector<std::string> argv = {"snmptrap", "-v", "2c", "-c", "public", "--clientaddr=" + from,
                                   "127.0.0.1:" + std::to_string(port), "", P + ".0.1",
                                   P + ".1", "o", alarm_oid, P + ".5", "s", prio};
  std::vector<char*> args;
  // These are pointers into the strings of argv, so argv must not change until the program has
  // been started.
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  // No MIB files, configuration and state in the test's own folder.
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "MIBS=", "HOME=" + dir, "SNMPCONFPATH=" + dir,
                                  "SNMP_PERSISTENT_DIR=" + dir};
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  // The program is looked up in the PATH of this process; the env built above is only what the
  // child sees.
  const int rc = posix_spawnp(&pid, "snmptrap", &fa, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Zero means that the trap was sent, not that it was taken: a v2c trap has no reply, so the
  // tests wait for its effect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class TrapRoad : public StationTest {
 protected:
  void SetUp() override {
    StationTest::SetUp();
    CFG_TRAP_PORT = FreePortPair();
    ASSERT_TRUE(TRAPS_Init(queue, "127.0.0.1"));
    T3UDev& c = DEVS[kNode];
    // The node is filled in directly and gets no poll thread, so its alarms can come from traps
    // alone.
    c.Used = true;
    c.Poll = true;
    c.DevType = NK_3U;
    c.Name = "Шасси";
    c.Thr.IP = "127.0.0.1";
    snmp_dir = top + "/snmp";
    fs::create_directories(snmp_dir);
  }
  T3UDev& chassis() { return DEVS[kNode]; }
  int Send(const std::string& from, const std::string& oid, const std::string& prio) {
    return SnmpTrap(snmp_dir, from, CFG_TRAP_PORT, oid, prio);
  }
  static constexpr int kNode = 4;
  std::string snmp_dir;
};

const std::string kText = "Авария, неизвестный OID .6.99.0 (Трап)";

}  // namespace

TEST_F(TrapRoad, SnmptrapRaisesAndClearsOneBoardAlarm) {
  ASSERT_EQ(Send("127.0.0.1", P + ".4.3.6.99.0", "2"), 0);
  ASSERT_TRUE(Pump([&] { return !chassis().Alarms.empty(); }, 5000)) << mlog_take_pending();
  ASSERT_EQ(chassis().Alarms.size(), 1u);
  // In the tail .4.3.6.99.0 the 3 gives the slot, and .6.99.0 goes into the name as an unknown
  // OID.
  EXPECT_EQ(chassis().Alarms[0].Slot, 3);
  EXPECT_EQ(chassis().Alarms[0].Name, kText);
  EXPECT_EQ(chassis().Alarms[0].Prio, 2);
  EXPECT_EQ(chassis().Slots[3].AlrLevel, 2);
  EXPECT_EQ(station.count(2, kText), 1);

  // The same OID with priority 0 clears the alarm, which makes two events in all.
  ASSERT_EQ(Send("127.0.0.1", P + ".4.3.6.99.0", "0"), 0);
  ASSERT_TRUE(Pump([&] { return chassis().Alarms.empty(); }, 5000));
  EXPECT_EQ(station.count(0, kText), 1);
  EXPECT_EQ(station.events.size(), 2u);
  EXPECT_EQ(station.norma, 1);
}

TEST_F(TrapRoad, ForeignSendersOidsAndGarbageChangeNothing) {
  // Another address on this machine, an enterprise that is not the chassis', and bytes
  // that are no trap at all.
  ASSERT_EQ(Send("127.0.0.5", P + ".4.3.6.99.0", "2"), 0);
  ASSERT_EQ(Send("127.0.0.1", "1.3.6.1.4.1.9.9999.4.3.6.99.0", "2"), 0);
  plat::UdpSocket junk;
  ASSERT_TRUE(junk.open("127.0.0.1", 0));
  const std::string garbage[] = {"", "\x30", "\x30\x84\xFF\xFF\xFF\xFF", std::string(1400, '\x30'),
                                 "\x30\x0b\x02\x01\x01\x04\x00\xa7\x04\x02\x01"};
  for (const std::string& g : garbage) junk.send_to("127.0.0.1", CFG_TRAP_PORT, g);
  // No change is expected, so there is no condition to wait for; a full second gives the datagrams
  // time to be handled.
  PumpFor(1000);
  EXPECT_TRUE(chassis().Alarms.empty());
  EXPECT_TRUE(station.events.empty());
  EXPECT_TRUE(TRAPS_Active());

  // The receiver still takes a good trap afterwards.
  ASSERT_EQ(Send("127.0.0.1", P + ".4.3.6.99.0", "1"), 0);
  ASSERT_TRUE(Pump([&] { return !chassis().Alarms.empty(); }, 5000));
  EXPECT_EQ(station.count(1, kText), 1);
}
