/*
 * Turns answers into text payloads and back, and wraps messages in checked, byte-stuffed frames.
 * Texts are UTF-8 in memory and are converted field by field on the way in and out. EncodePayload
 * output goes into a message that Frame closes, and Unframe recovers such messages from a byte
 * stream. SlotOfRequest links the two directions by telling which slot a request asks for.
 */
#include "udpdev_payload.h"

#include <cstdlib>

#include "text/cp1251.h"

namespace udpdev {

namespace {

// Keeps empty fields and returns at least one, so f[0] is valid for the callers even on empty
// input. "a||b" gives "a", "" and "b". The views point into s, which must outlive them.
std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t p = s.find(sep, start);
    out.push_back(s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  return out;
}

std::string Cp(std::string_view utf8) { return plat::utf8_to_cp1251(utf8); }
std::string Utf(std::string_view cp) { return plat::cp1251_to_utf8(cp); }

std::string EncodeParam(const Param& p) { return Cp(p.name) + "=" + Cp(p.value) + "=" + Cp(p.unit); }

Param DecodeParam(std::string_view s) {
  const auto f = Split(s, '=');
  Param p;
  p.name = Utf(f[0]);
  if (f.size() > 1) p.value = Utf(f[1]);
  if (f.size() > 2) p.unit = Utf(f[2]);
  return p;
}

int Num(std::string_view s) { return std::atoi(std::string(s).c_str()); }

}  // namespace

std::string EncodePayload(const Answer& a) {
  std::string s;
  if (a.kind == 'U') {
    s = "U|" + Cp(a.model) + "|";
    for (std::size_t i = 0; i < a.slots.size(); ++i) s += (i ? "," : "") + std::to_string(a.slots[i]);
  } else if (a.kind == 'S') {
    s = "S|" + std::to_string(a.slot) + "|" + Cp(a.name) + "|" + std::to_string(a.level) + "|" + Cp(a.alarm);
  } else if (a.kind == 'X') {
    return "X|" + std::to_string(a.slot);
  }
  for (const Param& p : a.params) s += "|" + EncodeParam(p);
  return s;
}

Answer DecodePayload(std::string_view payload) {
  Answer a;
  const auto f = Split(payload, '|');
  if (f[0] == "U" && f.size() >= 3) {
    a.kind = 'U';
    a.model = Utf(f[1]);
    // Splitting an empty list would give one empty field, which Num would turn into slot 0.
    if (!f[2].empty())
      for (auto n : Split(f[2], ',')) a.slots.push_back(Num(n));
    for (std::size_t i = 3; i < f.size(); ++i) a.params.push_back(DecodeParam(f[i]));
  } else if (f[0] == "S" && f.size() >= 5) {
    a.kind = 'S';
    a.slot = Num(f[1]);
    a.name = Utf(f[2]);
    a.level = Num(f[3]);
    a.alarm = Utf(f[4]);
    for (std::size_t i = 5; i < f.size(); ++i) a.params.push_back(DecodeParam(f[i]));
  } else if (f[0] == "X" && f.size() >= 2) {
    a.kind = 'X';
    a.slot = Num(f[1]);
  }
  return a;
}

int SlotOfRequest(uint8_t cmd, std::string_view payload, bool ups) {
  if (ups) {
    if (cmd != 1 || payload.empty()) return 0;
    const uint8_t b = uint8_t(payload[0]);
    // The high digit counts tens: 0x14 is 14, which is slot 15, while 0x16 is 16 and names no
    // slot.
    const int v = (b >> 4) * 10 + (b & 0x0F);
    return v <= 15 ? v + 1 : 0;
  }
  // The position in the table gives the slot: command 12 is fifth, so it asks for slot 5.
  static const int kCmd[] = {1, 2, 3, 4, 12, 13, 15, 16, 20, 21};
  for (int k = 0; k < 10; ++k)
    if (kCmd[k] == cmd) return k + 1;
  return 0;
}

std::string Frame(std::string_view msg) {
  std::string out = "~";
  uint8_t x = 0;
  auto put = [&out](char c) {
    if (c == '~')
      out += "}^";
    else if (c == '}')
      out += "}]";
    else
      out += c;
  };
  for (char c : msg) {
    x ^= uint8_t(c);
    put(c);
  }
  // The check byte is stuffed as well, since it can itself come out as '~'.
  put(char(x));
  out += "~";
  return out;
}

std::vector<std::string> Unframe(std::string& buf) {
  std::vector<std::string> out;
  for (;;) {
    const std::size_t open = buf.find('~');
    if (open == std::string::npos) {
      buf.clear();
      break;
    }
    std::size_t body = open;
    while (body < buf.size() && buf[body] == '~') ++body;
    const std::size_t close = buf.find('~', body);
    if (close == std::string::npos) {
      // Keeps one mark in front of the partial body, so the frame can be completed by later bytes.
      buf.erase(0, body - 1);
      break;
    }
    std::string raw = buf.substr(body, close - body), msg;
    buf.erase(0, close);  // the closing mark may open the next frame
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '}' && i + 1 < raw.size() && (raw[i + 1] == '^' || raw[i + 1] == ']')) {
        msg += raw[i + 1] == '^' ? '~' : '}';
        ++i;
      } else {
        msg += raw[i];
      }
    }
    uint8_t x = 0;
    for (char c : msg) x ^= uint8_t(c);
    // The XOR over a message and its own check byte is zero. Three bytes are the least for
    // address, command and check, so callers may index the first two bytes of each result.
    if (msg.size() >= 3 && x == 0) {
      msg.pop_back();
      out.push_back(msg);
    }
  }
  return out;
}

}  // namespace udpdev
