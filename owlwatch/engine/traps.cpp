/*
 * Takes a trap from its datagram to the node's alarm list. The pump opened in TRAPS_Init calls
 * TRAP_UDP_RECVD, which drops traps of unknown or unpolled senders, has the bindings checked and
 * passes a good trap to TRAP_PROCESS; that turns it into alarm texts and adds or deletes each of
 * them. The receiver is the only state kept here, while the nodes and their alarms live in DEVS.
 */
#include "traps.h"

#include "alarms.h"
#include "board_catalogue.h"
#include "cfg_globals.h"
#include "mib_dict.h"
#include "mlog.h"
#include "notify.h"
#include "session_cycle.h"
#include "snmp_ber.h"
#include "trap_fields.h"
#include "udp_poll.h"
#include "udp_pump.h"

namespace {

TUdpPump g_traps;

}  // namespace

std::string TRAP_PORT_BUSY_TEXT(uint16_t port) {
  return "Сервер для приема SNMP-трапов не запущен.\rВозможно порт " + std::to_string(port) +
         " занят.\rОсвободите порт(либо измените в конфиг-файле) и перезапустите программу.";
}

void TRAPS_SRV_CREATE() { mLog("Traps SNMP recv created ", true); }

bool TRAPS_Init(plat::MainQueue& queue, const std::string& bind_ip) {
  g_traps.close();
  std::string err;
  // Port 0 is never opened and ends like a failed open: the warning is shown and false returned,
  // with err left empty.
  const bool ok = CFG_TRAP_PORT != 0 &&
                  g_traps.open(
                      queue, bind_ip, CFG_TRAP_PORT,
                      [](const plat::UdpDatagram& dg) { TRAP_UDP_RECVD(dg.from_ip, dg.data); }, &err, 2000);
  if (!ok) {
    mLog("trap receiver: " + err, true);
    Notify().ShowWarning(TRAP_PORT_BUSY_TEXT(CFG_TRAP_PORT));
  }
  mLog("Trap Started at " + LOCAL_IP, true);
  return ok;
}

void TRAPS_Destroy() { g_traps.close(); }
bool TRAPS_Active() { return g_traps.is_open(); }
uint16_t TRAPS_Port() { return g_traps.port(); }

int TRAP_SENDER_NODE(const std::string& sender) {
  const int node = FindDevBy_IP(sender);
  if (node == 0) {
    mLog("No deviceID=" + std::to_string(node));
    return 0;
  }
  if (!DEVS[node].Poll) {
    mLog("Poll OFF DeviceID=" + std::to_string(node));
    return 0;
  }
  return node;
}

void TRAP_UDP_RECVD(const std::string& sender, const std::string& datagram) {
  TSnmpTrap trap;
  std::string why;
  const bool decoded = SNMP_DECODE_TRAP(datagram, trap, &why);
  mLog("_______ Trap Received " + sender + "______");
  // A failed decode is only logged; whatever bindings trap holds still go through TRAP_FIELDS,
  // which refuses a set without alarm OID or time.
  if (!decoded) mLog("trap not decoded: " + why);

  const int node = TRAP_SENDER_NODE(sender);
  if (node == 0) return;
  T3UDev& d = DEVS[node];
  const TTrapFields f = TRAP_FIELDS(trap.VarBinds);
  mLog(node, "Count : " + std::to_string(trap.VarBinds.size()));
  for (const std::string& line : f.Lines) mLog(node, line);
  if (f.Err != TRAP_OK) {
    mLog(node, "ERR = " + std::to_string(f.Err));
    return;
  }
  mLog(node, "All params: time=" + f.Time + " OID:" + f.Oid + " Type:" + f.Type + " Prior:" + f.Prio, true);
  try {
    TRAP_PROCESS(node, d, f.Slot, f.Prio, f.Type, Now(), OID_MAKE_SHORT(f.Oid));
  } catch (const std::exception& e) {
    mLog(node, std::string("trap not applied: ") + e.what(), true);
  }
}

void TRAP_PROCESS(int node, T3UDev& d, int slot, const std::string& prio_text, const std::string& type,
                  TDateTime time, const std::string& oid) {
  // A trap without a priority binding arrives with empty text and therefore clears: "" becomes
  // "0", which gives prio 0, below 1.
  const std::string prio_s = prio_text.empty() ? "0" : prio_text;
  mLog(node, "Process trap: OID:" + oid + " Slot=" + std::to_string(slot) + " Type:" + type + " Prior:" + prio_s,
       true);
  // Copied before the alarms are touched, because DEV_ALRS_CHECK_CHANGES below needs the old state
  // to report from.
  TarTALRS old_set;
  DEV_ALRS_COPY(old_set, d.Alarms);
  const int prio = TRAP_PRIO_VALUE(prio_s);

  std::vector<std::string> texts;
  int index = 1;
  if (OID_FIND_PARAM_INDEX(d, slot, oid, index)) {
    TChangeList changes{};
    // When no parameter is reported changed, texts stays empty: the loop below touches no alarm,
    // but the change check and the session step still run.
    const uint16_t n = SLOT_GETINF_ALL(uint16_t(node), d, slot, changes, true, "OK", prio_s, oid);
    for (uint16_t i = 0; i < n && i < changes.size(); ++i) texts.push_back(d.Slots[slot].Params[changes[i]].Name());
  } else {
    texts.push_back("Авария, неизвестный OID " + oid + " (Трап)");
  }
  for (const std::string& text : texts) {
    if (prio < 1)
      DEV_ALRS_DEL(d, slot, text, oid, prio, time);
    else
      DEV_ALRS_ADDNEW(d, slot, text, oid, prio, time);
  }
  DEV_ALRS_CHECK_CHANGES(node, d, old_set);
  SESSION_AFTER_TRAP(node, d);
}
