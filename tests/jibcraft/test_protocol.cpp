/*
 * Plays whole exchanges with a module on a clock moved by hand: a click starts one, advance() lets
 * the timer tick, and receive() hands in a reply. A read ends with the first valid configuration
 * from the module addressed. A write goes from esWriteOpen to esWriteData when a ticket arrives,
 * and ends when a confirmation with that ticket comes back. Requests, send times, messages and the
 * state are then compared. A form must be started first, and a write also needs a baud rate.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <random>

#include "fakes.h"
#include "packet.h"

using namespace jib;
using jibtest::Bench;
using jibtest::hex;
using jibtest::sample_reply;
using jibtest::sealed;

namespace {

const std::string kModule = "192.168.1.200";  // the default module address

// The settings file does not exist, so the form holds its defaults, among them the address in
// kModule.
void start(Bench& b) {
  ASSERT_TRUE(b.form.FormCreate({}, "/nonexistent/Jibcraft.INI", 0));
  b.form.FormShow();
}

// The times are those of the test clock, so a whole schedule of repeats can be compared exactly in
// one line.
std::vector<int64_t> send_times(const Bench& b) {
  std::vector<int64_t> t;
  for (const auto& s : b.transport.sent) t.push_back(s.at_ms);
  return t;
}

// Kind byte, ticket with the high byte first, then the checksum that sealed appends: ticket 0x1234
// gives 80 12 34 C6.
std::string ticket_reply(uint16_t t) { return sealed({char(kKindTicket), char(t >> 8), char(t & 0xFF)}); }
// Same layout as a ticket reply; the form can tell them apart just by the first byte.
std::string written_reply(uint16_t t) { return sealed({char(kKindWritten), char(t >> 8), char(t & 0xFF)}); }

// A window ready to write: a baud rate chosen.
void ready_to_write(Bench& b) {
  // A fresh form has no baud rate chosen, and btnWriteClick would refuse to start with an error
  // message.
  start(b);
  b.choose_baud();
}

}  // namespace

// The first tick comes after 10 ms and the later ones every 1500 ms, so five requests end at 10 +
// 4 * 1500 = 6010.
TEST(Exchange, ReadRetriesThenTimesOut) {
  Bench b;
  start(b);
  b.form.btnReadClick();
  EXPECT_EQ(b.form.ExchangeState, esRead);
  // One millisecond short of the sixth tick at 10 + 5 * 1500 = 7510, to show that the form is
  // still waiting for an answer.
  b.advance(7509);
  EXPECT_EQ(send_times(b), (std::vector<int64_t>{10, 1510, 3010, 4510, 6010}));
  for (const auto& s : b.transport.sent) {
    EXPECT_EQ(s.ip, kModule);
    EXPECT_EQ(s.port, 6876);
    // With an empty password the kind byte 01 is the whole sum, so it appears again as the
    // checksum.
    EXPECT_EQ(s.bytes, hex("01 00 00 00 00 00 00 01"));
  }
  EXPECT_FALSE(b.form.f.ButtonsEnabled);
  // The bar moves one step for each request sent.
  EXPECT_EQ(b.form.f.ProgressBar1, 5);
  EXPECT_TRUE(b.ui.messages.empty());

  b.advance(1);  // the sixth tick, 7.5 s after the start
  ASSERT_EQ(b.ui.messages.size(), 1u);
  EXPECT_EQ(b.ui.messages[0].text,
            "Не удается считать конфигурацию. Проверьте правильность настроек и пароль.");
  EXPECT_EQ(b.ui.messages[0].caption, "Чтение конфигурации Xelbox");
  EXPECT_EQ(b.ui.messages[0].icon, MsgIcon::Warning);
  EXPECT_EQ(b.form.ExchangeState, esIdle);
  EXPECT_TRUE(b.form.f.ButtonsEnabled);
  EXPECT_EQ(b.form.f.ProgressBar1, 0);
  EXPECT_FALSE(b.timer.Enabled());
  // The timer is off, so even much later no sixth request goes out.
  b.advance(10000);
  EXPECT_EQ(b.transport.sent.size(), 5u);
}

TEST(Exchange, ReadAnsweredOnceFillsTheWindow) {
  Bench b;
  start(b);
  b.form.SetPassword("abc");
  b.form.btnReadClick();
  // Covers the ticks at 10 and 1510, so the module may answer twice.
  b.advance(1600);  // two requests out
  ASSERT_EQ(b.transport.sent.size(), 2u);
  // 01 + 61 + 62 + 63 = 127 hex, which leaves 27 as the checksum.
  EXPECT_EQ(b.transport.sent[0].bytes, hex("01 61 62 63 00 00 00 27"));

  // The sender is compared with the address that was asked, while the address shown afterwards
  // comes from inside the packet. That is why a reply from kModule can fill in 192.168.1.77.
  b.receive(sample_reply(192, 168, 1, 77, 7), kModule);
  EXPECT_EQ(b.form.ExchangeState, esIdle);
  EXPECT_FALSE(b.timer.Enabled());
  EXPECT_TRUE(b.form.f.ButtonsEnabled);
  EXPECT_EQ(b.form.f.ProgressBar1, 0);
  EXPECT_EQ(b.form.found.FoundCount, 1);
  EXPECT_TRUE(b.form.found.Visible);
  EXPECT_TRUE(b.form.found.PlaceNow);
  EXPECT_EQ(b.form.found.SelectedRow, 1);
  EXPECT_EQ(b.form.found.CellText(1, 3), "07");
  EXPECT_EQ(b.form.f.txtLocalIP, "192.168.1.77");
  EXPECT_EQ(b.form.f.cboBaudRate, 11);

  // the answer to the second request comes too: not listed twice
  b.receive(sample_reply(192, 168, 1, 77, 7), kModule);
  EXPECT_EQ(b.form.found.FoundCount, 1);
  EXPECT_TRUE(b.ui.messages.empty());
}

TEST(Exchange, StrayAndBrokenRepliesAreIgnored) {
  Bench b;
  start(b);
  // before any exchange: a configuration nobody asked for
  b.receive(sample_reply(), kModule);
  EXPECT_EQ(b.form.found.FoundCount, 0);

  b.form.btnReadClick();
  b.advance(10);
  std::string bad_sum = sample_reply();
  // Flipping one bit of the checksum is sure to make it wrong, while the rest of the reply stays
  // valid.
  bad_sum.back() = char(uint8_t(bad_sum.back()) ^ 1);
  // Sealed again after the cut, so its checksum is right and the length alone can get it refused.
  const std::string short_config = sealed(sample_reply().substr(0, 100));
  // Replies of the wrong sender, form or kind. None may change the state or reach the list, and
  // since they are handed in one after another, the read must survive them all.
  struct Case {
    const char* what;
    std::string bytes;
    std::string from;
  } cases[] = {
      {"another module", sample_reply(), "192.168.1.201"},
      {"wrong checksum", bad_sum, kModule},
      {"short configuration", short_config, kModule},
      {"empty", "", kModule},
      {"ticket while reading", ticket_reply(0x1234), kModule},
      {"confirmation while reading", written_reply(0), kModule},
      {"short ticket", sealed(hex("80 12")), kModule},
      {"unknown kind", sealed(hex("83 00 00")), kModule},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    b.receive(c.bytes, c.from);
    EXPECT_EQ(b.form.ExchangeState, esRead);
    EXPECT_EQ(b.form.found.FoundCount, 0);
  }
  // The ignored replies neither stop nor restart the timer: the read gives up at 7510 as if
  // nothing had come in.
  b.advance(7500);
  ASSERT_EQ(b.ui.messages.size(), 1u);
  EXPECT_EQ(b.ui.messages[0].caption, "Чтение конфигурации Xelbox");
}

TEST(Exchange, WriteWithTicketAndConfirmation) {
  Bench b;
  ready_to_write(b);
  // SetPassword fills in both passwords, so the new one is changed after it. It is the difference
  // between the two that brings up the question.
  b.form.SetPassword("old");
  b.form.f.txtNewPassword = "new";
  b.form.f.txtNewLocalIP = "192.168.1.50";
  b.form.f.chkIncMAC = true;
  b.form.f.txtMAC = "FF-FF-FF";

  b.form.btnWriteClick();
  ASSERT_EQ(b.ui.questions.size(), 1u);  // the password changes
  EXPECT_EQ(b.ui.questions[0].text, "После записи изменится пароль ");
  EXPECT_EQ(b.ui.questions[0].caption, "Password");
  EXPECT_EQ(b.form.ExchangeState, esWriteOpen);
  b.advance(10);
  ASSERT_EQ(b.transport.sent.size(), 1u);
  // The request that opens the write carries the current password, since the module does not have
  // the new one yet.
  EXPECT_EQ(b.transport.sent[0].bytes, sealed(hex("00 6f 6c 64 00 00 00")));

  const std::string ticket = ticket_reply(0x1234);
  EXPECT_EQ(uint8_t(ticket[3]), 0xC6);
  b.receive(ticket, kModule);
  EXPECT_EQ(b.form.Ticket, 0x1234);
  EXPECT_EQ(b.form.ExchangeState, esWriteData);
  // The ticket restarts the timer with the short first delay, so the packet goes out at 20 and not
  // at the next regular tick, 1510.
  b.advance(10);  // the packet follows the ticket at once
  ASSERT_EQ(b.transport.sent.size(), 2u);
  EXPECT_EQ(b.transport.sent[1].at_ms, 20);
  const std::string& packet = b.transport.sent[1].bytes;
  ASSERT_EQ(packet.size(), kPacketSize);
  // Kind 02, the ticket as received, then the current password and after it the new one.
  EXPECT_EQ(packet.substr(0, 15), hex("02 12 34 6f 6c 64 00 00 00 6e 65 77 00 00 00"));
  EXPECT_EQ(b.form.f.ProgressBar1, 2);  // both phases share the five requests

  b.receive(written_reply(0x4321), kModule);  // another ticket: the exchange goes on
  EXPECT_EQ(b.form.ExchangeState, esWriteData);
  EXPECT_TRUE(b.ui.messages.empty());

  b.receive(written_reply(0x1234), kModule);
  EXPECT_EQ(b.form.ExchangeState, esIdle);
  EXPECT_FALSE(b.timer.Enabled());
  EXPECT_TRUE(b.form.f.ButtonsEnabled);
  ASSERT_EQ(b.ui.messages.size(), 1u);
  EXPECT_EQ(b.ui.messages[0].text, "Запись конфигурации успешно завершена.");
  EXPECT_EQ(b.ui.messages[0].caption, "Запись конфигурации Xelbox");
  EXPECT_EQ(b.ui.messages[0].icon, MsgIcon::Information);
  EXPECT_EQ(b.form.f.txtMAC, "00-00-00");            // FF-FF-FF wrapped
  // Address and password move into the connection fields after the confirmation, not before, so a
  // write that fails leaves the old ones in use.
  EXPECT_EQ(b.form.f.txtLocalIP, "192.168.1.50");    // the next exchange uses the new address
  EXPECT_EQ(b.form.f.txtPassword, "new");

  // A ticket arriving after the write ended starts nothing.
  b.receive(ticket_reply(0x5555), "192.168.1.50");
  EXPECT_EQ(b.form.ExchangeState, esIdle);
  b.advance(3000);
  // Two datagrams in the whole write: the opening request and the packet.
  EXPECT_EQ(b.transport.sent.size(), 2u);
}

// A ticket counts when it comes from the module being written to, and a later one replaces it. The
// confirmation must match in both sender and ticket.
TEST(Exchange, TicketsOnlyFromTheModuleWritten) {
  Bench b;
  ready_to_write(b);
  b.form.btnWriteClick();
  b.advance(10);
  b.receive(ticket_reply(0x1111), "192.168.1.99");
  EXPECT_EQ(b.form.ExchangeState, esWriteOpen);

  b.receive(ticket_reply(0x1111), kModule);
  b.advance(10);
  ASSERT_EQ(b.transport.sent.size(), 2u);
  // the module opened the write again (it answered a repeated request): its newest ticket counts
  b.receive(ticket_reply(0x2222), kModule);
  // A new ticket triggers the packet again after 10 ms, just as the first one did.
  b.advance(10);
  ASSERT_EQ(b.transport.sent.size(), 3u);
  EXPECT_EQ(b.transport.sent[2].bytes.substr(0, 3), hex("02 22 22"));
  b.receive(written_reply(0x1111), kModule);  // the old ticket confirms nothing
  EXPECT_EQ(b.form.ExchangeState, esWriteData);
  b.receive(written_reply(0x2222), "192.168.1.99");  // nor does another module
  EXPECT_EQ(b.form.ExchangeState, esWriteData);
  b.receive(written_reply(0x2222), kModule);
  EXPECT_EQ(b.form.ExchangeState, esIdle);
}

TEST(Exchange, WriteTimesOutAfterFiveRequestsOverBothPhases) {
  Bench b;
  ready_to_write(b);
  b.form.btnWriteClick();
  b.advance(2000);
  b.receive(ticket_reply(0x0102), kModule);
  b.advance(6000);
  // Two opening requests, then the ticket at 2000 starts the packet at 2010 with repeats every
  // 1500 ms. The count goes on across both phases, so after three packets the limit of five is
  // reached and the next tick, at 6510, gives up.
  EXPECT_EQ(send_times(b), (std::vector<int64_t>{10, 1510, 2010, 3510, 5010}));
  ASSERT_EQ(b.ui.messages.size(), 1u);
  EXPECT_EQ(b.ui.messages[0].text, "Не удается записать конфигурацию. Проверьте сетевые настройки и пароль.");
  EXPECT_EQ(b.ui.messages[0].caption, "Запись конфигурации Xelbox");
  EXPECT_EQ(b.form.ExchangeState, esIdle);
}

TEST(Exchange, SearchListsEveryModuleThatAnswers) {
  Bench b;
  start(b);
  // The search asks before it sends a broadcast; with a refusal the address field must keep its
  // value.
  b.ui.answer = false;
  b.form.ButFindClick();
  EXPECT_EQ(b.form.ExchangeState, esIdle);  // cancelled
  EXPECT_EQ(b.form.f.txtLocalIP, kModule);

  b.ui.answer = true;
  b.form.ButFindClick();
  ASSERT_EQ(b.ui.questions.size(), 2u);
  // rfind with position 0 tests that the text starts with these words.
  EXPECT_EQ(b.ui.questions[1].text.rfind("Внимание!\rБудет произведена отправка широковещательного запроса.", 0), 0u);
  // A search is a read sent to the broadcast address, so the field itself changes and the usual
  // read follows.
  EXPECT_EQ(b.form.f.txtLocalIP, "255.255.255.255");
  b.advance(10);
  ASSERT_EQ(b.transport.sent.size(), 1u);
  EXPECT_EQ(b.transport.sent[0].ip, "255.255.255.255");

  b.receive(sample_reply(10, 0, 0, 1), "10.0.0.1");
  // The first answer has already ended the exchange, but after a broadcast the form goes on adding
  // modules that report later.
  b.receive(sample_reply(10, 0, 0, 2), "10.0.0.2");
  b.receive(sample_reply(10, 0, 0, 2), "10.0.0.2");  // the same module twice
  b.advance(5000);                                    // the exchange ended with the first answer
  b.receive(sample_reply(10, 0, 0, 3), "10.0.0.3");  // a late module
  EXPECT_EQ(b.transport.sent.size(), 1u);
  EXPECT_EQ(b.form.found.FoundCount, 3);
  EXPECT_EQ(b.form.found.LabFinded(), "Обнаружено устройств: 3");
  EXPECT_EQ(b.form.found.CellText(3, 0), "3");
  EXPECT_EQ(b.form.found.CellText(3, 1), "10.0.0.3");
  EXPECT_EQ(b.form.f.txtLocalIP, "10.0.0.1");  // the first one is shown
  // Choosing a row loads that module into the window, so its address is also the target of the
  // read below.
  b.form.tabDEVClick(3);
  EXPECT_EQ(b.form.f.txtLocalIP, "10.0.0.3");
  EXPECT_EQ(b.form.found.SelectedRow, 3);

  // A new read empties the list and closes the window; answers to the old search are
  // no longer taken.
  b.form.btnReadClick();
  EXPECT_EQ(b.form.found.FoundCount, 0);
  EXPECT_FALSE(b.form.found.Visible);
  b.advance(10);
  EXPECT_EQ(b.transport.sent.back().ip, "10.0.0.3");
  // After a read from a single address, an answer from any other sender is dropped, even though it
  // is valid.
  b.receive(sample_reply(10, 0, 0, 4), "10.0.0.4");
  EXPECT_EQ(b.form.found.FoundCount, 0);
  // Sent by the module that was asked but holding another address: the sender decides whether it
  // counts, the packet decides what the list shows.
  b.receive(sample_reply(10, 0, 0, 9), "10.0.0.3");
  EXPECT_EQ(b.form.found.FoundCount, 1);  // the module read: row 1 again
  EXPECT_EQ(b.form.found.CellText(1, 1), "10.0.0.9");
}

// The table holds 100 modules. Of the 105 answers the first 100 stay in their order, and the other
// five are just counted in Dropped.
TEST(Exchange, FoundListNeverGrowsBeyondItsTable) {
  Bench b;
  start(b);
  b.form.SetLocalIP("255.255.255.255");
  b.form.btnReadClick();
  b.advance(10);
  // The addresses all differ, because a repeated module would not take up a row.
  for (int i = 1; i <= 105; ++i) b.receive(sample_reply(10, 0, 1, i), "10.0.1." + std::to_string(i));
  EXPECT_EQ(b.form.found.FoundCount, FoundList::kCapacity);
  EXPECT_EQ(b.form.found.Dropped, 5);
  EXPECT_EQ(b.form.found.CellText(100, 1), "10.0.1.100");
}

TEST(Exchange, NoWriteToABroadcastAddress) {
  Bench b;
  ready_to_write(b);
  // The broadcast address of the loopback network is refused as well as the general one.
  for (const char* target : {"255.255.255.255", "127.255.255.255"}) {
    b.form.SetLocalIP(target);
    b.form.btnWriteClick();
    EXPECT_EQ(b.form.ExchangeState, esIdle);
    ASSERT_FALSE(b.ui.messages.empty());
    EXPECT_EQ(b.ui.messages.back().caption, "Запись конфигурации Xelbox");
  }
  // Long enough for a first request and a repeat, so a timer left running would show up here.
  b.advance(3000);
  EXPECT_TRUE(b.transport.sent.empty());

  // the address turned into a broadcast while the write was running
  b.form.SetLocalIP(kModule);
  b.form.btnWriteClick();
  // Set directly and after the click, so the check at the click has already passed. The target is
  // checked again at the tick that would send.
  b.form.f.txtLocalIP = "255.255.255.255";
  b.advance(10);
  EXPECT_TRUE(b.transport.sent.empty());
  EXPECT_EQ(b.ui.messages.back().text,
            "Укажите правильный сетевой и MAC-адрес и программный порт модуля сетевого управления!");
}

// The click itself does not check the target. The first tick finds the wrong field and ends the
// read with a message before anything is sent.
TEST(Exchange, BadTargetEndsTheExchange) {
  struct Case {
    const char* what;
    std::function<void(MainFields&)> set;
    bool mac_reset;
  } cases[] = {
      {"address", [](MainFields& f) { f.txtLocalIP = "1.2.3"; }, false},
      {"control port 0", [](MainFields& f) { f.txtLocalPort = "0"; }, false},
      {"control port 70000", [](MainFields& f) { f.txtLocalPort = "70000"; }, false},
      {"MAC", [](MainFields& f) { f.chkMAC = true; f.txtMAC = "ZZ-00-00"; }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bench b;
    start(b);
    // Spoils one field after the start, so the form is otherwise ready to send.
    c.set(b.form.f);
    b.form.btnReadClick();
    b.advance(10);
    EXPECT_TRUE(b.transport.sent.empty());
    ASSERT_EQ(b.ui.messages.size(), 1u);
    EXPECT_EQ(b.ui.messages[0].text,
              "Укажите правильный сетевой и MAC-адрес и программный порт модуля сетевого управления!");
    EXPECT_EQ(b.ui.messages[0].caption, "Чтение конфигурации Xelbox");
    EXPECT_EQ(b.form.ExchangeState, esIdle);
    EXPECT_TRUE(b.form.f.ButtonsEnabled);
    EXPECT_EQ(b.form.f.ProgressBar1, 1);  // the bar keeps one step
    EXPECT_FALSE(b.timer.Enabled());
    // An unusable MAC is also put back to zeros; the other cases leave that field alone.
    if (c.mac_reset) {
      EXPECT_EQ(b.form.f.txtMAC, "00-00-00");
    }
  }
}

TEST(Exchange, SendFailureEndsTheExchange) {
  Bench b;
  start(b);
  // Makes the test transport report an error on sending. The form gives up at the first request
  // and does not use its repeats.
  b.transport.fail_send = true;
  b.form.btnReadClick();
  b.advance(10);
  ASSERT_EQ(b.ui.messages.size(), 1u);
  EXPECT_EQ(b.ui.messages[0].text, "Не удалось отправить пакет. Проверьте настройки подключений.");
  EXPECT_EQ(b.ui.messages[0].caption, "Xelbox Config");
  EXPECT_EQ(b.form.ExchangeState, esIdle);
  EXPECT_FALSE(b.timer.Enabled());
}

TEST(Exchange, FieldsSpoiledDuringAWriteStopItBeforeThePacket) {
  Bench b;
  ready_to_write(b);
  b.form.btnWriteClick();
  b.advance(10);
  // The fields were checked at the click, but the packet is built from them after the ticket has
  // come. A change in between must therefore be caught a second time.
  b.form.f.txtNewLocalPort = "1-2";
  b.receive(ticket_reply(0x0A0B), kModule);
  b.advance(10);
  EXPECT_EQ(b.transport.sent.size(), 1u);  // only the write-open request
  EXPECT_EQ(b.form.ExchangeState, esIdle);
  ASSERT_EQ(b.ui.messages.size(), 1u);
  EXPECT_EQ(b.ui.messages[0].text.rfind("Ошибка в параметрах:", 0), 0u);
}

// The click first repairs what it can in the rows and then lists the remaining errors in the order
// of the rows. The write starts only if there are none.
TEST(WriteChecks, AccessListRows) {
  {
    // the only ticked row has no address: unticked, and the access list has no row left
    Bench b;
    ready_to_write(b);
    b.form.f.CheckRemoteIPs = true;
    b.form.f.row(2) = {true, "0.0.0.0", "12345", "0"};
    b.form.btnWriteClick();
    EXPECT_FALSE(b.form.f.row(2).chk);
    ASSERT_EQ(b.ui.messages.size(), 1u);
    EXPECT_EQ(b.ui.messages[0].text,
              "Выбран список доступа, но не разрешен ни один IP\r\nРазрешите доступ с IP-адресов или отключите "
              "список доступа ");
    EXPECT_EQ(b.form.ExchangeState, esIdle);
  }
  {
    Bench b;
    ready_to_write(b);
    b.form.f.CheckRemoteIPs = true;
    b.form.f.row(1) = {true, "10. 0.0 .1", "0", "0"};
    // 65535 is the highest port allowed, so this row adds nothing to the error text.
    b.form.f.row(2) = {true, "10.0.0.2", "65535", "0"};
    b.form.f.row(3) = {false, "", "65536", "0"};
    b.form.f.row(4) = {false, "10.0.0", "1", "0"};
    b.form.btnWriteClick();
    EXPECT_EQ(b.form.f.row(1).ip, "10.0.0.1");  // blanks removed
    EXPECT_EQ(b.form.f.row(1).port, "12345");   // port 0 of a ticked row
    EXPECT_EQ(b.form.f.row(3).ip, "0.0.0.0");
    ASSERT_EQ(b.ui.messages.size(), 1u);
    EXPECT_EQ(b.ui.messages[0].text, "Ошибка в параметрах:\r\n3.Port 65536\r\n4.IP 10.0.0");
    EXPECT_EQ(b.form.ExchangeState, esIdle);
  }
  {
    // a port that is no integer: the conversion error, and the click ends
    Bench b;
    ready_to_write(b);
    // The row is not ticked and the access list is off, but its port is converted all the same.
    b.form.f.row(5).port = "12a";
    b.form.btnWriteClick();
    ASSERT_EQ(b.ui.messages.size(), 1u);
    EXPECT_EQ(b.ui.messages[0].text, "'12a' не является целым числом");
    EXPECT_EQ(b.form.ExchangeState, esIdle);
  }
}

TEST(WriteChecks, ParametersAndPassword) {
  // Each case changes one thing in a form that could be written, so the error text must consist of
  // the heading and at most one line.
  struct Case {
    const char* what;
    std::function<void(MainFields&)> set;
    const char* errors;  // empty: the write starts
  } cases[] = {
      {"all fine", [](MainFields&) {}, ""},
      {"new address", [](MainFields& f) { f.txtNewLocalIP = "10.0.0"; }, "\r\nНовый IP 10.0.0"},
      {"gateway", [](MainFields& f) { f.txtGate = "x"; }, "\r\nIP шлюза: x"},
      {"mask is not checked", [](MainFields& f) { f.txtMask = "x"; }, ""},
      {"no baud rate", [](MainFields& f) { f.cboBaudRate = -1; }, "\r\nUART: не выбрана скорость"},
      {"data port 0", [](MainFields& f) { f.txtNewLocalPort = "0"; }, "\r\nUDP порт 0"},
      {"data port 65536", [](MainFields& f) { f.txtNewLocalPort = "65536"; }, "\r\nUDP порт 65536"},
      {"buffer time", [](MainFields& f) { f.EditDelay = "1-2"; }, "\r\nT буфера, мс: 1-2"},
      {"buffer time is clamped", [](MainFields& f) { f.EditDelay = "999"; }, ""},
      {"VLAN out of range",
       [](MainFields& f) {
         // 4096 is one above the highest VLAN number. The last case has the same number without
         // CheckVLANs, and there it is not looked at.
         f.CheckVLANs = true;
         f.row(1) = {true, "10.0.0.1", "1", "4096"};
       },
       "\r\n1.VLAN 4096"},
      {"VLAN of a row without VLAN", [](MainFields& f) { f.row(1) = {true, "10.0.0.1", "1", "4096"}; }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bench b;
    ready_to_write(b);
    c.set(b.form.f);
    b.form.btnWriteClick();
    if (*c.errors == '\0') {
      EXPECT_TRUE(b.ui.messages.empty());
      // For the cases without an error the state shows that the write has really begun, not just
      // that no message came.
      EXPECT_EQ(b.form.ExchangeState, esWriteOpen);
    } else {
      ASSERT_EQ(b.ui.messages.size(), 1u);
      EXPECT_EQ(b.ui.messages[0].text, std::string("Ошибка в параметрах:") + c.errors);
      EXPECT_EQ(b.ui.messages[0].icon, MsgIcon::Error);
      EXPECT_EQ(b.form.ExchangeState, esIdle);
    }
  }

  Bench b;
  ready_to_write(b);
  b.form.f.txtNewPassword = "other";
  // Refusing the question about the changed password cancels the write before it starts.
  b.ui.answer = false;
  b.form.btnWriteClick();
  EXPECT_EQ(b.ui.questions.size(), 1u);
  EXPECT_EQ(b.form.ExchangeState, esIdle);
}

// An address on the command line means a read without a click, and the settings file is left out.
TEST(Exchange, StartedWithAnAddressReadsAtOnce) {
  Bench b;
  ASSERT_TRUE(b.form.FormCreate({"10.0.0.7"}, "/nonexistent/Jibcraft.INI", 0));
  b.form.FormShow();
  EXPECT_FALSE(b.form.UseIniFile);
  EXPECT_TRUE(b.form.AutoRead);
  b.advance(20);
  ASSERT_EQ(b.transport.sent.size(), 1u);
  EXPECT_EQ(b.transport.sent[0].at_ms, 20);  // the first tick starts the read, the second sends
  EXPECT_EQ(b.transport.sent[0].ip, "10.0.0.7");

  Bench c;
  // An unusable address falls back to the default, but the read still starts by itself. FormShow
  // is not needed for that.
  ASSERT_TRUE(c.form.FormCreate({"not-an-address", "999", "0"}, "/nonexistent/Jibcraft.INI", 0));
  c.advance(20);
  ASSERT_EQ(c.transport.sent.size(), 1u);
  EXPECT_EQ(c.transport.sent[0].ip, kModule);
  EXPECT_EQ(c.transport.sent[0].port, 6876);  // the second argument never changes the control port
}

// Random datagrams, most with a valid checksum, in every state of the exchange: nothing
// breaks, nothing is listed that was not asked for, and no write is confirmed by chance.
TEST(Exchange, RandomDatagramsInEveryState) {
  // A fixed seed gives the same datagrams on each run, so a failure can be repeated.
  std::mt19937 rng(12345);
  // The first byte is drawn from these few values; left to chance, a given kind would come up once
  // in 256 datagrams.
  const uint8_t kinds[] = {0x00, 0x01, 0x02, 0x80, 0x81, 0x82, 0xFF};
  // State 0 is idle, 1 a read, 2 a write waiting for its ticket, and 3 a write that has its ticket
  // and has sent the packet.
  for (int state = 0; state < 4; ++state) {
    Bench b;
    ready_to_write(b);
    if (state == 1) b.form.btnReadClick();
    if (state >= 2) b.form.btnWriteClick();
    b.advance(10);
    if (state == 3) {
      b.receive(ticket_reply(0x7777), kModule);
      b.advance(10);
    }
    // Kept from before the flood, because a datagram may end the exchange or move it on.
    const TExchangeState before = b.form.ExchangeState;
    // The clock stands still in this loop, so changes of state come from the datagrams and not
    // from the timer.
    for (int i = 0; i < 3000; ++i) {
      // Lengths from 0 to 139, so the 128 bytes of a full configuration can occur.
      std::string d(std::size_t(rng() % 140), '\0');
      for (auto& c : d) c = char(rng());
      if (!d.empty()) d[0] = char(kinds[rng() % std::size(kinds)]);
      // Three out of four get a correct checksum in place of their last byte, which keeps the
      // length; otherwise nearly all would fail at the checksum and never reach the later checks.
      if (d.size() > 1 && rng() % 4 != 0) d = sealed(d.substr(0, d.size() - 1));
      // About half come from the module addressed and the rest from a stranger.
      b.receive(d, rng() % 2 ? kModule : "10.1.1.1");
    }
    // only a configuration of exactly 128 bytes from the module read ends a read
    if (before == esRead) {
      EXPECT_LE(b.form.found.FoundCount, 1);
    } else {
      EXPECT_EQ(b.form.found.FoundCount, 0);
    }
    // Other messages are allowed; the one that reports a finished write must not appear.
    for (const auto& m : b.ui.messages) EXPECT_NE(m.text, "Запись конфигурации успешно завершена.");
  }
}
