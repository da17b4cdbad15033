// The SNMP trap decoder, and a whole trap datagram through the intake from a sender
// that is a polled chassis of the table.
#include <cstdint>
#include <string>
#include <string_view>

#include "cfg_globals.h"
#include "mib_dict.h"
#include "mlog.h"
#include "node_model.h"
#include "snmp_ber.h"
#include "traps.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MIBs_INIT();
  CFG_SET_DEFAULTS();
  T3UDev& d = DEVS[1];
  d.Used = true;
  d.DevType = NK_3U;
  d.Thr.IP = "127.0.0.9";
  d.Poll = true;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  TSnmpTrap trap;
  std::string why;
  (void)SNMP_DECODE_TRAP(bytes, trap, &why);
  TRAP_UDP_RECVD("127.0.0.9", bytes);
  mlog_take_pending();
  return 0;
}
