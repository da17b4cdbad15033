// The regenerator data request of a DSL board: a login and an "snmpset" to the chassis,
// sent from a short-lived worker thread so that the main thread never waits for the
// network. The slot's DataTime is set on the main thread once both exchanges are over.
#include <pthread.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "http_api.h"
#include "mlog.h"
#include "net/http_client.h"
#include "poll_hooks.h"
#include "poll_threads.h"
#include "str_utils.h"

namespace {

struct Request {
  int node = 0;
  int slot = 0;
  std::string ip;
  std::string login_url;
  std::string set_url;
};

// The URL goes out as it is (UTF-8 JSON, no percent-encoding) except for the bytes no
// request line can carry: blanks and control characters.
std::string Sendable(const std::string& url) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7F) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

void* Worker(void* arg) {
  std::unique_ptr<Request> r(static_cast<Request*>(arg));
  {
    plat::HttpClient client(API_HttpOptions(nullptr));
    // The answers are not looked at; a failed exchange changes nothing.
    client.get(r->login_url);
    client.get(r->set_url);
  }
  const int node = r->node, slot = r->slot;
  const std::string ip = r->ip;
  PostToMain([node, slot, ip] {
    T3UDev& d = DEVS[node];
    if (d.Used && std::string(d.Thr.IP) == ip) d.Slots[slot].DataTime = Now();
  });
  return nullptr;
}

}  // namespace

void DKvar6(int node, int slot, int line) {
  T3UDev& d = DEVS[node];  // a node outside 1..DEV_MAX throws
  if (slot < 1 || slot > SLOT_MAX) ThrowIndex("slot", slot, SLOT_MAX);
  auto r = std::make_unique<Request>();
  r->node = node;
  r->slot = slot;
  r->ip = std::string(d.Thr.IP);
  if (!IsIPv4Text(r->ip)) {
    // Nothing goes to an address that is not one; the request counts as made.
    mLog(node, "DKvar6: address " + r->ip + " is not an IPv4 address, nothing sent", true);
    d.Slots[slot].DataTime = Now();
    return;
  }
  r->login_url = Sendable(API_URL_RAW(r->ip, API_LOGIN_PATH(d.Login, d.Pass)));
  r->set_url = Sendable(API_URL_RAW(r->ip, API_SNMPSET_PATH(slot, line)));
  mLog(node, "DKvar6: " + r->set_url);

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t id;
  Request* raw = r.get();
  const int rc = pthread_create(&id, &attr, &Worker, raw);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    mLog(node, "DKvar6: no worker thread, error " + std::to_string(rc), true);
    return;
  }
  r.release();  // the worker owns it now
}
