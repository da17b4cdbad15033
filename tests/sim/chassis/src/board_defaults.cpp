// Default answers of each board model: every OID the station's dictionaries poll, with a
// value of the shape the station's decoders expect (numbers as decimal text, byte arrays
// of the required length), describing a healthy board.
#include <mutex>
#include <string>

#include "chassis_sim/model.h"

namespace chassis_sim {
namespace {

// Starts from json::array() so that an empty list still gives [] and not null.
json bytes(std::initializer_list<int> b) {
  json a = json::array();
  for (int v : b) a.push_back(v);
  return a;
}

json zeros(int n) {
  json a = json::array();
  for (int i = 0; i < n; ++i) a.push_back(0);
  return a;
}

std::string num(int n) { return std::to_string(n); }

// Escapes in one pass over the input, so the & of an inserted entity is not escaped again: a<b
// becomes a&lt;b. Apostrophes stay as they are, because make_config_xml puts attribute values in
// double quotes.
std::string xml_attr(const std::string& s) {
  std::string r;
  for (char c : s) {
    switch (c) {
      case '&': r += "&amp;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '"': r += "&quot;"; break;
      default: r += c;
    }
  }
  return r;
}

// Ethernet ports of FW boards: byte 0 unused, then link/duplex/speed per port.
json eth_ports() { return bytes({0, 1, 1, 2, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}); }

void dsl_board(std::map<std::string, json>& v) {
  v[".9.0"] = "3";
  v[".10.0"] = "1";  // Ethernet link up, both remote-feed sensors normal
  v[".7.1.1.0"] = "1";
  v[".7.1.2.0"] = "0";
  v[".7.1.3.0"] = "1";
  v[".7.1.4.0"] = "1";
  for (int k = 5; k <= 9; ++k) v[".7.1." + num(k) + ".0"] = "0";
  v[".8.1.1.0"] = "1";
  v[".8.1.2.0"] = "2";
  v[".8.1.3.0"] = "17";
  v[".8.1.4.0"] = "0";
  // Two groups of twelve values with the same layout, keyed .8.1.7.1.1.0 to .8.1.7.2.12.0; they
  // differ only in value 3, which is "1" for the first group and "0" for the second.
  for (int n = 1; n <= 2; ++n) {
    const std::string p = ".8.1.7." + num(n) + ".";
    v[p + "1.0"] = "1";
    v[p + "2.0"] = "0";
    v[p + "3.0"] = n == 1 ? "1" : "0";
    v[p + "4.0"] = "2";
    v[p + "5.0"] = "32";
    v[p + "6.0"] = "38";
    v[p + "7.0"] = "12";
    for (int k = 8; k <= 12; ++k) v[p + num(k) + ".0"] = "0";
  }
  for (int k = 11; k <= 15; ++k) v["." + num(k) + ".0"] = "0";
}

// Base set for the D models. Callers change single entries afterwards, so this has to run before
// their own assignments and erasures.
void power_d(std::map<std::string, json>& v, int sensors) {
  v[".6.0"] = "4820";  // 48.2 V
  v[".7.0"] = "45";    // %
  v[".8.0"] = "830";   // 0.83 A
  v[".24.0"] = "35";
  for (int n = 1; n <= sensors; ++n) v[".9." + num(n) + ".1.0"] = "0";
  v[".22.0"] = "0";
  v[".23.0"] = "0";
  v[".12.0"] = "0";
  v[".18.0"] = "0";
  v[".20.0"] = "0";
}

}  // namespace

// The list is built on the first call and lives until the program ends, so the reference stays
// valid. "Reg" is listed here but has no default values and no place in full_board_set.
const std::vector<std::string>& board_model_names() {
  static const std::vector<std::string> names = {
      "NX-01", "VQ-48",  "VQ-220", "JL-08",   "FW-12",      "UH-04",  "FW-04",  "DK-01",
      "TB-04", "YM-01",  "HJ-08",  "HK-08",   "WG-04",      "FW-108", "Reg",    "ZC-220",
      "DK-02", "VQ-220D", "VQ-220-KRT", "VQ-48D", "VQ-24D", "YM-400", "YM-650"};
  return names;
}

namespace {

// Builds the map from short OID (without the .4.slot prefix) to value. A model that matches no
// branch gets an empty map, not an error.
std::map<std::string, json> make_board_values(const std::string& m) {
  std::map<std::string, json> v;
  if (m == "VQ-48" || m == "VQ-220") {
    v[".5.0"] = m == "VQ-48" ? "600" : "2200";
    v[".6.0"] = "480";
    v[".7.0"] = "1200";
    v[".9.0"] = "0";
    v[".10.0"] = "0";
    v[".11.0"] = "0";
  } else if (m == "JL-08") {
    // Five entries for each of eight channels, 40 in all, such as .5.1.1.0, .6.1.1.0 and .8.1.1.0
    // to .8.1.3.0 for the first.
    for (int n = 1; n <= 8; ++n) {
      v[".5." + num(n) + ".1.0"] = zeros(10);
      v[".6." + num(n) + ".1.0"] = zeros(18);  // byte 5 = 0: stream OK
      for (int k = 1; k <= 3; ++k) v[".8." + num(n) + "." + num(k) + ".0"] = "0";
    }
  } else if (m == "FW-12" || m == "FW-108") {
    v[".8.0"] = eth_ports();
    for (int n = 1; n <= 2; ++n) {
      v[".15." + num(n) + ".1.0"] = zeros(2);
      v[".16." + num(n) + ".1.0"] = bytes({1, 0, 0, 0, 0, 0, 0, 0, 0});
    }
    for (int n = 1; n <= 16; ++n) {
      v[".10." + num(n) + ".1.0"] = zeros(10);
      v[".11." + num(n) + ".1.0"] = zeros(14);
    }
  } else if (m == "UH-04") {
    for (int n = 1; n <= 4; ++n) {
      v[".6." + num(n) + ".1.0"] = "0";
      v[".6." + num(n) + ".2.0"] = "0";
      v[".7." + num(n) + ".3.0"] = "0";
    }
  } else if (m == "FW-04") {
    v[".8.0"] = eth_ports();
  } else if (m == "DK-01" || m == "DK-02") {
    dsl_board(v);
  } else if (m == "TB-04") {
    for (int n = 1; n <= 4; ++n) v[".6." + num(n) + ".1.0"] = "0";
  } else if (m == "YM-01") {
    v[".5.0"] = "600";
    v[".6.0"] = "50";
    v[".7.0"] = "1200";
    v[".8.0"] = "40";
    v[".9.0"] = "0";
    v[".10.0"] = "0";
  } else if (m == "HJ-08" || m == "HK-08") {
    for (int n = 1; n <= 8; ++n) v[".6." + num(n) + ".1.0"] = bytes({2, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  } else if (m == "WG-04") {
    // One byte array per module, picked with n - 1 because the OIDs count from 1; modules 3 and 4
    // are all zeros.
    const json modules[4] = {bytes({1, 1, 0, 5, 0, 0, 0, 0}), bytes({1, 6, 0, 0, 0, 0, 0, 0}), zeros(8), zeros(8)};
    for (int n = 1; n <= 4; ++n) {
      v[".6." + num(n) + ".1.0"] = modules[n - 1];
      for (int k : {1, 2, 3, 4, 12, 13}) v[".7." + num(n) + "." + num(k) + ".0"] = "0";
    }
  } else if (m == "ZC-220") {
    v[".5.0"] = "5400";
    v[".6.0"] = "5350";
    v[".7.0"] = "120";
    v[".8.0"] = "800";
    for (int n = 1; n <= 3; ++n) v[".9." + num(n) + ".1.0"] = "0";
    v[".22.0"] = "0";
    for (int k : {10, 12, 14, 18, 20}) v["." + num(k) + ".0"] = "0";
  } else if (m == "VQ-220D") {
    power_d(v, 6);
  } else if (m == "VQ-220-KRT") {
    v[".6.0"] = "4820";
    v[".7.0"] = "45";
    v[".8.0"] = "830";
    v[".12.0"] = "0";
    v[".20.0"] = "0";
  } else if (m == "VQ-48D" || m == "VQ-24D") {
    power_d(v, 6);
    v[".5.0"] = m == "VQ-48D" ? "4800" : "2400";
    v[".10.0"] = "0";
    // Has to follow power_d, which adds this OID. Once erased, it is missing from getMIB, and
    // snmpget answers noSuchInstance for it, while VQ-220D keeps it.
    v.erase(".18.0");
  } else if (m == "YM-400" || m == "YM-650") {
    v[".5.0"] = "600";
    v[".6.0"] = "55";
    v[".7.0"] = m == "YM-400" ? "2600" : "4200";
    v[".8.0"] = "40";
    v[".15.0"] = "37";
  }
  return v;
}

}  // namespace

ValueMap default_board_values(const std::string& model) {
  // Made once per model and shared by every board of that model.
  static std::mutex mu;
  static std::map<std::string, ValueMap> cache;
  // The lock is held while the values are built, so two threads asking for the same new model
  // cannot build it twice. Unknown models are cached too, as empty maps.
  std::lock_guard lk(mu);
  auto it = cache.find(model);
  if (it == cache.end()) it = cache.emplace(model, ValueMap(make_board_values(model))).first;
  return it->second;
}

// The keys are prefixes of the value OIDs, not full ones: the name under .6.1 belongs to the value
// .6.1.1.0 of the same board. Other models have no names and give an empty map.
std::map<std::string, std::string> default_override_names(const std::string& m) {
  if (m == "TB-04") return {{".6.1", "Дверь"}, {".6.2", "Пожар"}, {".6.3", "Затопление"}, {".6.4", "Температура"}};
  if (m == "ZC-220") return {{".9.1", "Дверь"}, {".9.2", "Дым"}, {".9.3", "Вода"}};
  return {};
}

// The first four ports are in use, on slots 2 to 5, with counters that start at 1000 for the first
// and 4000 for the fourth; the rest are all zero.
std::vector<json> default_ports() {
  std::vector<json> ports;
  for (int p = 0; p < kPorts; ++p) {
    json o = json::object();
    o["slot"] = p < 4 ? p + 2 : 0;
    // Bit 0 of the status has to be set for Device::answer_portstat to let the port's counters
    // grow; 0x0B has it, 0 does not.
    o["status"] = p < 4 ? 0x0B : 0;
    for (const char* k : {"BcRx", "McRx", "UcRx", "BcTx", "McTx", "UcTx"}) o[k] = p < 4 ? 1000 * (p + 1) : 0;
    for (const char* k : {"BadCRC", "collisions", "fragments", "jabber", "RxError", "overrun", "oversize"}) o[k] = 0;
    ports.push_back(std::move(o));
  }
  return ports;
}

// Puts a different model in each slot. Slots count from 1 and the vector from 0, so order[0] lands
// in slot 1.
std::vector<Board> full_board_set() {
  static const char* const order[kSlots] = {"NX-01", "VQ-48",   "VQ-220",     "JL-08",  "FW-12",  "UH-04",
                                           "FW-04", "DK-01",   "TB-04",      "YM-01",  "HJ-08",  "HK-08",
                                           "WG-04", "FW-108",  "ZC-220",     "DK-02",  "VQ-220D", "VQ-220-KRT",
                                           "VQ-48D", "VQ-24D", "YM-400",     "YM-650"};
  std::vector<Board> boards(kSlots);
  for (int i = 0; i < kSlots; ++i) {
    Board& b = boards[i];
    b.slot = i + 1;
    b.present = true;
    b.variant = 1;
    b.name = order[i];
    b.values = default_board_values(b.name);
    b.override_names = default_override_names(b.name);
  }
  return boards;
}

// Lists the present boards with their values as XML. A size of 0 gives the natural length; any
// other size gives exactly that many bytes, by padding or cutting.
std::string make_config_xml(const ChassisState& state, std::size_t size) {
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n";
  x += "  <system address=\"" + xml_attr(state.address) + "\" login=\"" + xml_attr(state.login) + "\"/>\n";
  x += "  <boards>\n";
  for (const Board& b : state.boards) {
    if (!b.present) continue;
    x += "    <board slot=\"" + num(b.slot) + "\" name=\"" + xml_attr(b.name) + "\" variant=\"" + num(b.variant) + "\">\n";
    // Null values are left out. Strings go in bare and everything else as JSON text, so a byte
    // array appears as [0,0].
    for (const auto& [oid, val] : b.values)
      if (!val.is_null()) x += "      <param oid=\"" + oid + "\" value=\"" + xml_attr(val.is_string() ? val.get<std::string>() : val.dump()) + "\"/>\n";
    x += "    </board>\n";
  }
  x += "  </boards>\n";
  const std::string tail = "</config>\n";
  if (size == 0) return x + tail;
  // Too small a size cuts the finished text, closing tag included, so the result is then not
  // well-formed XML.
  if (x.size() + tail.size() > size) return (x + tail).substr(0, size);
  std::string pad_open = "<!--", pad_close = "-->\n";
  std::size_t room = size - x.size() - tail.size();
  // The comment marks take 8 bytes (4 to open, 4 to close with the newline). With room = 10 the
  // padding is a comment holding 2 spaces; with room = 5 no comment fits and 5 newlines are used.
  if (room >= pad_open.size() + pad_close.size()) {
    x += pad_open + std::string(room - pad_open.size() - pad_close.size(), ' ') + pad_close;
  } else {
    x += std::string(room, '\n');
  }
  return x + tail;
}

}  // namespace chassis_sim
