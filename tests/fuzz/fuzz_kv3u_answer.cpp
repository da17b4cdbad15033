// Decoding of the chassis' answers: the first byte picks the HTTP status class and the
// node's session state, the rest is the answer body. Every board kind is seated first so
// that the board decoders see the values too.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "answers.h"
#include "cfg_globals.h"
#include "json_lenient.h"
#include "mib_dict.h"
#include "mlog.h"
#include "node_model.h"
#include "session.h"

namespace {
constexpr int kNode = 7;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MIBs_INIT();
  CFG_SET_DEFAULTS();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  // The answer reader accepts what the library's strict parser accepts, with the same
  // tree (its streamed "result" and flat lists aside), and the flat lists read as the
  // tree's arrays do.
  const std::optional<TJson> tree = JsonParseObject(body);
  const std::optional<TJsonAnswer> answer = JsonParseAnswer(body);
  if (tree.has_value() != answer.has_value()) std::abort();
  if (tree) {
    TJson rest = *tree;
    const TJson* result = JFind(rest, "result");
    if (result && result->is_object()) rest["result"] = TJson::object();
    for (std::string_view name : kJsonListed) {
      const TJson* listed = JFind(*tree, name);
      if (!listed || !listed->is_array()) continue;
      rest[std::string(name)] = TJson::array();
      const auto elems = answer->list(name);
      if (elems.size() != listed->size()) std::abort();
      for (std::size_t i = 0; i < elems.size(); ++i) {
        const TJson& want = (*listed)[i];
        if (elems[i].object != want.is_object()) std::abort();
        if (!want.is_object()) continue;
        for (const auto& m : want.items()) {
          const TJsonFlat* got = answer->member(elems[i], m.key());
          if (!got || JText(got) != JText(&m.value()) || JInt(got) != JInt(&m.value()) ||
              JUInt(got) != JUInt(&m.value()))
            std::abort();
        }
      }
    }
    if (rest != answer->top) std::abort();
  }
  T3UDev& d = DEVS[kNode];
  DEV_CLEAR_FULL(d);
  d.Used = true;
  d.DevType = (mode & 0x40) ? NK_REG : NK_3U;
  d.Thr.IP = "127.0.0.7";
  d.Poll = true;
  d.Thr.LoggedIn = (mode & 0x01) != 0;
  const long status = (mode & 0x02) ? 500 : 200;
  PAK_GET_INF_HTTP(kNode, d, status, body);
  // the same body once more with the state it left: a second answer in a session
  PAK_GET_INF_HTTP(kNode, d, 200, body);
  mlog_take_pending();
  return 0;
}
