/*
 * Polls the UDP nodes and collects their answers. UPDSenderTimerTimer sends each polled node at
 * most one request per call, UPSUPDSenderTimer adds a rotating request for UPS nodes, and both go
 * through send_3 and SendAB, which also count towards the no-answer check. Incoming datagrams are
 * matched to nodes through an address index and only appended to DEV_BUFS, where frames are not
 * yet looked at. The Answered flags of the slots carry the position in the polling round from one
 * call to the next.
 */
#include "udp_poll.h"

#include <netdb.h>
#include <unistd.h>

#include <exception>
#include <unordered_map>
#include <vector>

#include "cfg_globals.h"
#include "mlog.h"
#include "session.h"
#include "str_utils.h"
#include "udp_frame.h"
#include "udp_pump.h"

std::string LOCAL_IP;
int RELAY_DEV = 0;
int UPS_SUBCODE = 0;

namespace {

TUdpPump g_server;
// When set, it takes every outgoing datagram in place of the socket and makes IdUDPServer_Active
// true even with no socket open.
TUdpSink g_sink = nullptr;

// Address index: node numbers of the UDP kinds by address text.
struct AddrIndex {
  bool built = false;
  uint64_t signature = 0;
  std::unordered_map<std::string, std::vector<int>> nodes;
};
AddrIndex g_index;

bool Debug() { return DEBUG_MODE.load(std::memory_order_relaxed); }

// The used nodes of the UDP kinds with their addresses, folded into one number.
uint64_t IndexSignature() {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint64_t v) {
    h ^= v;
    h *= 1099511628211ull;
  };
  for (int n = 1; n <= DEV_MAX; ++n) {
    const T3UDev& d = DEVS[n];
    if (!d.Used || !IsUdpKind(d.DevType)) continue;
    mix(uint64_t(n));
    for (unsigned char c : d.Thr.IP.str()) mix(c);
    // No byte of an address can equal 0x100, so this marks where one node's text ends and the next
    // node begins.
    mix(0x100);
  }
  return h;
}

// Several nodes may share one address, so each address keeps a list of node numbers, in rising
// order.
void RebuildIndex(uint64_t signature) {
  g_index.nodes.clear();
  for (int n = 1; n <= DEV_MAX; ++n) {
    const T3UDev& d = DEVS[n];
    if (d.Used && IsUdpKind(d.DevType)) g_index.nodes[d.Thr.IP.str()].push_back(n);
  }
  g_index.signature = signature;
  g_index.built = true;
}

// Decides which request table UDP_SLOT_REQUEST uses; this depends on what the node's own slot
// holds, not on DevType.
bool UpsTable(const T3UDev& d) {
  const TSLOTS& own = d.Slots[SLOT_MAX];
  if (own.Name.str().find("UPS") != std::string::npos) return true;
  const TSLOT_PARAMS* p = own.Params.find(1);
  return p && p->Value == "21";
}

void Send(const std::string& ip, uint16_t port, std::string_view bytes) {
  if (g_sink) {
    g_sink(ip, port, bytes);
    return;
  }
  g_server.send_to(ip, port, bytes);  // errors are left to the no-answer count
}

}  // namespace

std::string GetLocalIP() {
  // One byte is held back so that the zeroed buffer stays terminated even if the host name fills
  // it.
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) return {};
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  if (::getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return {};
  char text[NI_MAXHOST] = {};
  std::string ip;
  if (::getnameinfo(res->ai_addr, res->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0) ip = text;
  ::freeaddrinfo(res);
  return ip;
}

// Slots that are not present do not hold up the result; a node with no present slot gives true.
bool check_2u(int node) {
  const T3UDev& d = DEVS[node];
  for (int k = 1; k <= SLOT_MAX; ++k) {
    const TSLOTS& s = d.Slots[k];
    if (s.Present && !s.Answered) return false;
  }
  return true;
}

void refresh_2u(int node) {
  T3UDev& d = DEVS[node];
  for (int k = 1; k <= SLOT_MAX; ++k) d.Slots[k].Answered = false;
}

bool UDP_SLOT_REQUEST(const T3UDev& d, int slot, uint8_t& cmd, std::string& payload) {
  payload.clear();
  if (UpsTable(d)) {
    if (slot < 1 || slot > 16) return false;
    const int v = slot - 1;
    cmd = 1;
    // The slot number less one goes out as two decimal digits, one per half byte: slot 12 gives
    // 0x11, slot 16 gives 0x15.
    payload.push_back(char(((v / 10) << 4) | (v % 10)));
    return true;
  }
  // Indexed by slot, with entry 0 as a filler: slot 5 asks with command 12, slot 10 with 21.
  static constexpr uint8_t kCmd[11] = {0, 1, 2, 3, 4, 12, 13, 15, 16, 20, 21};
  if (slot < 1 || slot > 10) return false;
  cmd = kCmd[slot];
  return true;
}

// Answered is set here when a request is built, not when its answer comes, so a silent slot does
// not stop the round. With slots 2 and 5 present on a node outside the UPS table, successive calls
// build commands 0, 2 and 12, and the next call starts again with 0.
bool UDP_NEXT_REQUEST(T3UDev& d, std::string& msg) {
  msg.clear();
  TSLOTS& own = d.Slots[SLOT_MAX];
  bool send = false;
  if (!own.Answered) {
    own.Answered = true;
    msg = CRT_MSG(d, 0);
    send = true;
  } else if (own.Name != "TP-N") {
    for (int k = 1; k <= SLOT_MAX; ++k) {
      TSLOTS& s = d.Slots[k];
      if (!s.Present || s.Answered) continue;
      s.Answered = true;
      uint8_t cmd = 0;
      std::string payload;
      if (UDP_SLOT_REQUEST(d, k, cmd, payload)) {
        msg = CRT_MSG(d, cmd, payload);
        send = true;
      }
      // One slot is used up per call, even one without a request; that call then returns false and
      // the next slot waits for the next call.
      break;
    }
  }
  bool all = true;
  for (int k = 1; k <= SLOT_MAX && all; ++k) all = !d.Slots[k].Present || d.Slots[k].Answered;
  // Cleared in the same call that takes the last slot, so no call is lost between two rounds.
  if (all)
    for (int k = 1; k <= SLOT_MAX; ++k) d.Slots[k].Answered = false;
  return send;
}

void send_3(const std::string& msg, int node) {
  T3UDev& d = DEVS[node];
  const TUdpFrames f = UDP_FRAMES_FOR_PAIR(msg, d.Thr.Pair.str());
  SendAB(f.A, f.B, node);
}

void SendAB(const std::string& a, const std::string& b, int node) {
  if (a.empty() && b.empty()) return;
  T3UDev& d = DEVS[node];
  if (IdUDPServer_Active()) {
    const std::string& ip = d.Thr.IP.str();
    if (IsIPv4Text(ip) && d.Thr.Port != 0) {
      if (!a.empty()) Send(ip, d.Thr.Port, a);
      if (!b.empty()) Send(ip, d.Thr.Port, b);
    } else if (Debug()) {
      mLog(node, "UDP_Send: no valid address " + ip + ":" + std::to_string(d.Thr.Port));
    }
  }
  // Counted even when nothing could be sent, so a node with a bad address or a closed server also
  // moves towards no answer. A request on "AB" counts once in NoAns but twice in Tick.
  fInc(d.NoAns);
  if (!a.empty()) fInc(d.Thr.Tick);
  if (!b.empty()) fInc(d.Thr.Tick);
  DEV_CHECK_ANS_OR_NO(node, d);
  if (Debug()) mLog(node, "UDP_Send: " + d.Name + " A:" + sBinToH(a) + " B:" + sBinToH(b));
}

void UPDSenderTimerTimer() {
  // Done before the requests go out, so that answers from a node whose address has changed find it
  // in the index.
  UDP_INDEX_REFRESH();
  std::string msg;
  for (int n = 1; n <= DEV_MAX; ++n) {
    T3UDev& d = DEVS[n];
    if (!d.Used || !d.Poll || !IsUdpKind(d.DevType)) continue;
    // Caught per node, so that one failing node does not keep the rest from being asked.
    try {
      if (UDP_NEXT_REQUEST(d, msg)) send_3(msg, n);
    } catch (const std::exception& e) {
      mLog(n, std::string("UDP request: ") + e.what(), true);
    }
  }
}

// One subcode per call for all UPS nodes: starting from 0, the first call sends nothing, then 1 to
// 7 follow and 8 wraps to 1. These requests leave the Answered flags alone but do count in NoAns.
void UPSUPDSenderTimer() {
  if (UPS_SUBCODE > 7) UPS_SUBCODE = 1;
  if (UPS_SUBCODE >= 1) {
    const std::string payload(1, char(UPS_SUBCODE));
    for (int n = 1; n <= DEV_MAX; ++n) {
      T3UDev& d = DEVS[n];
      if (!d.Used || !d.Poll || d.DevType != NK_UPS) continue;
      // Nodes whose own slot is named exactly "UPS" are asked subcodes 1 to 4 only.
      if (UPS_SUBCODE >= 5 && d.Slots[SLOT_MAX].Name == "UPS") continue;
      try {
        send_3(CRT_MSG(d, 24, payload), n);
      } catch (const std::exception& e) {
        mLog(n, std::string("UPS request: ") + e.what(), true);
      }
    }
  }
  ++UPS_SUBCODE;
}

// ---------------------------------------------------------------------------------

bool IdUDPServer_Open(plat::MainQueue& queue, const std::string& bind_ip, uint16_t port, std::string* err) {
  return g_server.open(
      queue, bind_ip, port, [](const plat::UdpDatagram& dg) { IdUDPServerUDPRead(dg.data, dg.from_ip); }, err);
}

void IdUDPServer_Close() { g_server.close(); }
bool IdUDPServer_Active() { return g_sink != nullptr || g_server.is_open(); }
uint16_t IdUDPServer_Port() { return g_server.port(); }

void SetUdpSink(TUdpSink sink) { g_sink = sink; }

void UDP_INDEX_REFRESH() {
  const uint64_t sig = IndexSignature();
  // The signature covers number, use, kind and address, so a change of port or Poll causes no
  // rebuild.
  if (!g_index.built || sig != g_index.signature) RebuildIndex(sig);
}

void IdUDPServerUDPRead(const std::string& data, const std::string& peer_ip) {
  if (Debug()) mLog("  UDP recvd: " + peer_ip + " " + sBinToH(data));
  if (!g_index.built) UDP_INDEX_REFRESH();
  const auto it = g_index.nodes.find(peer_ip);
  if (it == g_index.nodes.end()) return;
  // Nodes sharing the address each get the full datagram; the trakt number in a frame tells later
  // whose it is.
  for (int n : it->second) {
    T3UDev& d = DEVS[n];
    // The index may be one tick old: take only nodes that still have this address.
    if (!d.Used || !IsUdpKind(d.DevType) || d.Thr.IP.str() != peer_ip) continue;
    TBUFS& b = DEV_BUFS[n];
    // A datagram that would pass the cap is dropped whole, and what the buffer already holds is
    // kept.
    if (b.Buf.size() + data.size() <= UDP_NODE_BUF_CAP)
      b.Buf += data;
    else if (Debug())
      mLog(n, "UDP buffer full: datagram dropped");
    // The relay copy is the datagram as received, sent even when the node's buffer had no room for
    // it.
    if (n == RELAY_DEV && IsIPv4Text(LOCAL_IP) && CFG_RELAY_PORT != 0) Send(LOCAL_IP, CFG_RELAY_PORT, data);
  }
}
