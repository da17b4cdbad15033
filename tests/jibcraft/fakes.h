// Fakes for driving the configurator's logic without a window or a network: a message
// sink that records, a transport that records what is sent, and a bench that steps a
// manual clock through the request timer.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "clock.h"
#include "clock_timer.h"
#include "main_form.h"

namespace jibtest {

struct Shown {
  std::string text, caption;
  jib::MsgIcon icon;
};

class RecordingUi : public jib::Ui {
 public:
  void Message(const std::string& text, const std::string& caption, jib::MsgIcon icon) override {
    messages.push_back({text, caption, icon});
  }
  bool Confirm(const std::string& text, const std::string& caption, jib::MsgIcon icon) override {
    questions.push_back({text, caption, icon});
    return answer;
  }
  std::vector<Shown> messages, questions;
  bool answer = true;
};

struct Sent {
  int64_t at_ms;
  std::string ip;
  uint16_t port;
  std::string bytes;
};

class FakeTransport : public jib::Transport {
 public:
  explicit FakeTransport(const plat::Clock& clock) : clock_(clock) {}
  bool Open(uint16_t port, std::string* err) override {
    opened.push_back(port);
    if (busy_port == port) {
      if (err) *err = "busy";
      return false;
    }
    return true;
  }
  bool SendTo(const std::string& ip, uint16_t port, std::string_view bytes, std::string* err) override {
    if (fail_send) {
      if (err) *err = "refused";
      return false;
    }
    sent.push_back({clock_.steady_ms(), ip, port, std::string(bytes)});
    return true;
  }
  std::vector<Sent> sent;
  std::vector<uint16_t> opened;
  int busy_port = -1;
  bool fail_send = false;

 private:
  const plat::Clock& clock_;
};

// The main form over fakes. Time starts at 0 ms.
struct Bench {
  plat::ManualClock clock;
  RecordingUi ui;
  FakeTransport transport{clock};
  jib::ClockTimer timer{clock};
  jib::TMainForm form{ui, transport, timer};

  Bench() {
    // only the limited broadcast and the test's own search address reach many modules
    form.is_broadcast = [](std::string_view ip) { return ip == "255.255.255.255" || ip == "127.255.255.255"; };
  }
  int64_t now() const { return clock.steady_ms(); }
  // Steps the clock by ms, running every timer tick that falls due on the way.
  void advance(int64_t ms) {
    const int64_t end = clock.steady_ms() + ms;
    while (timer.Enabled() && timer.DueMs() <= end) {
      const int64_t step = timer.DueMs() - clock.steady_ms();
      if (step > 0) clock.advance(std::chrono::milliseconds(step));
      timer.FireIfDue([this] { form.Timer1Timer(); });
    }
    const int64_t rest = end - clock.steady_ms();
    if (rest > 0) clock.advance(std::chrono::milliseconds(rest));
  }
  void receive(const std::string& bytes, const std::string& from = "192.168.1.200", uint16_t port = 6876) {
    form.IdUDPServer1UDPRead(bytes, from, port);
  }
  // A baud rate chosen, so that a packet can be built.
  void choose_baud(int index = 11) { form.f.cboBaudRate = index; }
};

// Bytes from a text of hex pairs ("01 00 ff"); blanks are skipped.
inline std::string hex(const std::string& text) {
  std::string out, pair;
  for (char c : text) {
    if (c == ' ' || c == '\n') continue;
    pair += c;
    if (pair.size() == 2) {
      out += char(std::stoi(pair, nullptr, 16));
      pair.clear();
    }
  }
  return out;
}

// A reply with its checksum appended.
inline std::string sealed(std::string b) {
  unsigned s = 0;
  for (char c : b) s += uint8_t(c);
  b += char(s & 0xFF);
  return b;
}

// A configuration reply as a module sends it: address a.b.c.d, 9600 baud, odd parity,
// MAC 02-4E-B7-00-00-01, the given firmware version.
inline std::string sample_reply(int a = 192, int b = 168, int c = 1, int d = 77, uint8_t version = 12) {
  std::string r = hex("81 00 00  00 00 00 00 00 00  00 00 00 00 00 00  00");
  r += {char(a), char(b), char(c), char(d)};
  r += hex("08 00 00 47 b6 03 30 39 03 e9 02 4e b7 00 00 01");
  for (int i = 0; i < 8; ++i) r += hex("00 00 00 00 30 39 00 00");
  r += hex("00 00 00 00 ff ff ff 00 1a dc");
  r += std::string(16, '\0');
  r += char(version);
  return sealed(r);
}

}  // namespace jibtest
