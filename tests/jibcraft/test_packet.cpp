/*
 * Checks the 128-byte configuration packet in both directions, and the files that hold one.
 * BuildPacket turns the fields of the form into bytes and writes corrected values back into the
 * fields, while ParsePacket fills the fields from a module's reply; SaveModuleFile and
 * OpenModuleFile carry the same layout to and from disk. The small conversions for checksum, baud
 * rate, UART format and MAC have tests of their own. Tests that use a form call start() first, and
 * a packet can be built just when a baud rate is chosen.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "fakes.h"
#include "ini/ini_file.h"
#include "packet.h"

using namespace jib;
using jibtest::Bench;
using jibtest::hex;
using jibtest::sealed;

namespace {

namespace fs = std::filesystem;

// Being in the unnamed namespace, this type does not clash with the one of the same name in
// another test file.
struct TempDir {
  fs::path path;
  TempDir() {
    char tmpl[] = "/tmp/jibcraft-test-XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
};

std::string read_all(const fs::path& p) {
  std::string b;
  plat::read_file(p, b);
  return b;
}

// A form as the program shows it at start, without command line or settings file.
void start(Bench& b) {
  // A failed ASSERT leaves just this helper, not the test that called it, and needs a function
  // returning void.
  ASSERT_TRUE(b.form.FormCreate({}, "/nonexistent/Jibcraft.INI", 0));
  b.form.FormShow();
}

}  // namespace

TEST(Packet, ChecksumAndRequests) {
  // A request is the kind byte, six password bytes padded with zeros, and the sum of those seven
  // modulo 256. With kind 0 and "abc" the sum is 61 + 62 + 63 = 126 hex, so the last byte is 26.
  EXPECT_EQ(MakeRequest(kKindRead, ""), hex("01 00 00 00 00 00 00 01"));
  EXPECT_EQ(MakeRequest(kKindWriteOpen, "abc"), hex("00 61 62 63 00 00 00 26"));
  // the password travels as Windows-1251 bytes, cut to six
  EXPECT_EQ(MakeRequest(kKindRead, "пароль1").substr(1, 6), hex("ef e0 f0 ee eb fc"));

  // 80 + 12 + 34 = C6 hex, the last byte; the next line is off by one.
  EXPECT_TRUE(SumIsValid(hex("80 12 34 c6")));
  EXPECT_FALSE(SumIsValid(hex("80 12 34 c7")));
  EXPECT_FALSE(SumIsValid(hex("00")));  // one byte is never valid
  EXPECT_FALSE(SumIsValid(""));
  EXPECT_TRUE(SumIsValid(hex("ff ff fe")));  // the sum wraps at 256
}

TEST(Packet, BaudDivisorsBothWays) {
  // The values fit 691200 / baud - 1 in whole numbers: 9600 gives 72 - 1 = 71, and 230400 gives 3
  // - 1 = 2. The order is that of the items in the list, because the index is checked too.
  const int divisors[kBaudCount] = {9215, 6282, 5157, 4607, 2303, 1151, 575, 383, 287,
                                    143,  95,   71,   47,   35,   17,   11,   5,   2};
  for (int i = 0; i < kBaudCount; ++i) {
    SCOPED_TRACE(kBaudItems[std::size_t(i)]);
    EXPECT_EQ(BaudDivisor(BaudOfItem(kBaudItems[std::size_t(i)])), divisors[i]);
    EXPECT_EQ(BaudIndexFromDivisor(divisors[i]), i);
  }
  // The remark after the number in an item is ignored.
  EXPECT_EQ(BaudOfItem("115200 (FW, UPS)"), 115200);
  // A baud rate of 0 gives -1 and no division by zero.
  EXPECT_EQ(BaudDivisor(0), -1);
  EXPECT_EQ(BaudIndexFromDivisor(1000), -1);  // 691 baud: no item
}

TEST(Packet, UartFormatByte) {
  // Parity sits in bits 5-4 as 00, 10 and 11 for the indexes 0, 1 and 2, and the stop bit index in
  // bit 3: 0x86 with parity 1 becomes 0xA6, and with two stop bits 0xAE.
  struct Case {
    int parity, stop;
    uint8_t byte;
  } cases[] = {{0, 0, 0x86}, {1, 0, 0xA6}, {2, 0, 0xB6}, {0, 1, 0x8E}, {1, 1, 0xAE}, {2, 1, 0xBE}};
  for (const auto& c : cases) {
    EXPECT_EQ(UartFormatByte(c.parity, c.stop), c.byte);
    EXPECT_EQ(ParityIndexFromFormat(c.byte), c.parity);
    EXPECT_EQ(StopIndexFromFormat(c.byte), c.stop);
  }
  EXPECT_EQ(ParityIndexFromFormat(0x96), -1);  // bits 5-4 = 01
}

TEST(Packet, MacIncrementAndVersionText) {
  struct Case {
    // The three bytes count as one number with the highest byte first: 12-AB-FF carries into AB
    // and gives 12-AC-00, and the largest value starts again at zero.
    const char *in, *out;
  } cases[] = {{"00-00-00", "00-00-01"}, {"00-00-FF", "00-01-00"}, {"12-AB-FF", "12-AC-00"}, {"FF-FF-FF", "00-00-00"}};
  for (const auto& c : cases) EXPECT_EQ(IncrementMAC(c.in), c.out) << c.in;
  // Decimal, with a leading zero up to two digits; larger versions keep their three digits.
  EXPECT_EQ(VersionText(7), "07");
  EXPECT_EQ(VersionText(12), "12");
  EXPECT_EQ(VersionText(0), "00");
  EXPECT_EQ(VersionText(255), "255");
}

// The module configuration file for the settings a fresh window shows (with a baud rate
// chosen, which a packet needs), byte for byte; the passwords stay out of the file.
TEST(ModuleFile, DefaultSettingsByteForByte) {
  Bench b;
  start(b);
  b.form.f.cboBaudRate = 11;  // "9600 (KT71)"
  // SetPassword also sets the new password, so the same six bytes are expected twice in the
  // packet.
  b.form.SetPassword("abc");
  TempDir dir;
  EXPECT_EQ(b.form.SaveModuleFile(dir.path / "conf"), TMainForm::FileResult::Done);

  std::string expected = hex(
      "02 00 02  61 62 63 00 00 00  61 62 63 00 00 00  00"
      "c0 a8 01 c8  08 00  00 47  b6  03  30 39  03 e9  00 00 00 00 00 00");
  // Eight access entries of eight bytes: address, port 3039 = 12345 and VLAN. Entries that are not
  // ticked still take up their place.
  for (int i = 0; i < 8; ++i) expected += hex("00 00 00 00 30 39 00 00");
  expected += hex("00 00 00 00  ff ff ff 00  1a dc");
  expected += std::string(17, '\0');
  // The first 127 bytes add up to 3609, and 3609 - 14 * 256 = 25 = 19 hex.
  expected += hex("19");
  const fs::path file = dir.path / "conf.xbc";
  // The whole packet: a module restored from the file gets its passwords back.
  EXPECT_EQ(read_all(file), expected);
  EXPECT_TRUE(SumIsValid(expected));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The file contains both passwords, so access is limited to its owner.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(b.ui.messages.size(), 1u);
  // The name as chosen in the dialog, without the added extension.
  EXPECT_EQ(b.ui.messages[0].text, "Файл сохранен: " + (dir.path / "conf").string());

  // the packet sent to a module carries both passwords
  const auto packet = b.form.BuildPacket(0x1234);
  ASSERT_TRUE(packet);
  EXPECT_EQ(packet->substr(0, 15), hex("02 12 34 61 62 63 00 00 00 61 62 63 00 00 00"));
  EXPECT_TRUE(SumIsValid(*packet));
}

TEST(Packet, BuildPlacesEveryField) {
  Bench b;
  start(b);
  MainFields& f = b.form.f;
  f.cboBaudRate = 17;  // 230400
  f.cboParity = 1;
  f.cboStopbits = 1;
  // The delay has one byte in the packet, so 999 is cut to 255 and the field is corrected to
  // match.
  f.EditDelay = "999";
  f.txtNewLocalIP = "10.0.0.5";
  f.txtNewLocalPort = "4001";
  f.txtGate = "10.0.0.1";
  f.txtMask = "255.0.0.0";
  f.CheckRemoteIPs = true;
  f.CheckVLANs = true;
  f.ChbPrior = true;
  f.ChPortAnswer = true;
  f.row(1) = {true, "10.0.0.9", "5000", "100"};
  f.row(2) = {true, "0.0.0.0", "12345", "0"};  // ticked without an address
  f.row(8) = {true, "172.16.0.1", "70000", "4095"};
  f.chkMAC = true;
  f.txtMAC = "A1-B2-C3";

  // The call also changes the fields, which is why the tick of row 2 and EditDelay are looked at
  // afterwards.
  const auto p = b.form.BuildPacket(7);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->size(), kPacketSize);
  EXPECT_EQ(p->substr(16, 4), hex("0a 00 00 05"));
  // A fresh form, with ChbProtuh ticked, gives 08; the four options ticked above supply the other
  // bits.
  EXPECT_EQ(uint8_t((*p)[20]), 0x1F);                  // all five options
  // Entry n sets bit n - 1, so entries 1 and 8 give 01 + 80. Entry 2 has no address and drops out.
  EXPECT_EQ(uint8_t((*p)[21]), 0x81);                  // entries 1 and 8
  EXPECT_FALSE(f.row(2).chk);                          // unticked
  EXPECT_EQ(p->substr(22, 4), hex("00 02 ae ff"));     // divisor 2, even, two stop bits, delay 255
  EXPECT_EQ(f.EditDelay, "255");
  EXPECT_EQ(p->substr(28, 2), hex("0f a1"));
  // Ticking chkMAC sends the three bytes entered behind the prefix 02 4e b7; without the tick this
  // place holds zeros.
  EXPECT_EQ(p->substr(30, 6), hex("02 4e b7 a1 b2 c3"));
  EXPECT_EQ(p->substr(36, 8), hex("0a 00 00 09 13 88 00 64"));
  // Entry 8 starts at 36 + 7 * 8 = 92. Its port is 70000 - 65536 = 4464 = 1170 hex.
  EXPECT_EQ(p->substr(92, 8), hex("ac 10 00 01 11 70 0f ff"));  // port 70000 keeps its low 16 bits
  EXPECT_EQ(p->substr(100, 10), hex("0a 00 00 01 ff 00 00 00 1a dc"));
  EXPECT_EQ(p->substr(110, 17), std::string(17, '\0'));
  EXPECT_TRUE(SumIsValid(*p));

  f.EditDelay = "-4";
  ASSERT_TRUE(b.form.BuildPacket(7));
  EXPECT_EQ(f.EditDelay, "0");

  // remembered for the panel of new parameters
  EXPECT_EQ(f.SavedBaudIndex, 17);
  EXPECT_EQ(f.SavedDataPort, "4001");
  EXPECT_EQ(f.SavedGateway, "10.0.0.1");

  f.cboBaudRate = -1;
  std::string err;
  EXPECT_FALSE(b.form.BuildPacket(7, &err));
  EXPECT_FALSE(err.empty());
  // Index 0 is a real baud rate, so the failure that follows comes from the port alone.
  f.cboBaudRate = 0;
  f.txtNewLocalPort = "1-2";
  EXPECT_FALSE(b.form.BuildPacket(7, &err));
}

TEST(Packet, ParseFillsTheWindow) {
  Bench src;
  start(src);
  MainFields& s = src.form.f;
  s.cboBaudRate = 15;
  s.cboParity = 0;
  s.cboStopbits = 1;
  s.EditDelay = "40";
  s.txtNewLocalIP = "10.1.2.3";
  s.txtNewLocalPort = "2000";
  s.txtGate = "10.1.2.254";
  s.txtMask = "255.255.0.0";
  s.CheckRemoteIPs = true;
  s.CheckVLANs = true;
  s.ChbProtuh = false;
  s.ChPortAnswer = true;
  s.row(3) = {true, "10.9.9.9", "6000", "12"};
  // A reply shares the layout of the packet that is written, so the test builds one with a second
  // form and then replaces the kind, the MAC, the version in byte 126 and the checksum.
  std::string reply = *src.form.BuildPacket(0);
  reply[0] = char(kKindConfig);
  reply[30] = 0x02, reply[31] = 0x4E, reply[32] = char(0xB7), reply[33] = 0x00, reply[34] = 0x11, reply[35] = 0x22;
  reply[126] = 7;
  // sealed appends the checksum, so 127 bytes are passed in to get 128.
  reply = sealed(reply.substr(0, 127));

  Bench b;
  start(b);
  // Passwords are not taken from the reply: the new password must follow the one entered here.
  b.form.SetPassword("pw");
  const PacketInfo info = b.form.ParsePacket(reply, ParseMode::Full);
  EXPECT_EQ(info.ip, "10.1.2.3");
  EXPECT_EQ(info.mac, "02-4E-B7-00-11-22");
  EXPECT_EQ(info.version, "07");
  // A reference, so the checks after the panel is closed see the changed fields.
  const MainFields& f = b.form.f;
  EXPECT_EQ(f.caption, "Jibcraft ver 1.13  Xelbox:  v.07      MAC Adress: 02-4E-B7-00-11-22");
  EXPECT_EQ(f.txtLocalIP, "10.1.2.3");
  EXPECT_EQ(f.txtNewLocalIP, "10.1.2.3");
  EXPECT_EQ(f.txtNewPassword, "pw");
  EXPECT_EQ(f.cboBaudRate, 15);
  EXPECT_EQ(f.cboParity, 0);
  EXPECT_EQ(f.cboStopbits, 1);
  EXPECT_EQ(f.EditDelay, "40");
  EXPECT_EQ(f.txtNewLocalPort, "2000");
  EXPECT_EQ(f.txtGate, "10.1.2.254");
  EXPECT_EQ(f.txtMask, "255.255.0.0");
  EXPECT_TRUE(f.NewParamBox);  // the panel of new parameters opens
  EXPECT_TRUE(f.CheckRemoteIPs);
  EXPECT_TRUE(f.CheckVLANs);
  EXPECT_FALSE(f.ChbProtuh);
  EXPECT_TRUE(f.ChPortAnswer);
  EXPECT_TRUE(f.row(3).chk);
  EXPECT_EQ(f.row(3).ip, "10.9.9.9");
  EXPECT_EQ(f.row(3).port, "6000");
  EXPECT_EQ(f.row(3).vlan, "12");
  EXPECT_EQ(f.row(1).port, "12345");
  EXPECT_TRUE(b.ui.messages.empty());

  // Closing the panel restores what the module has, the UART lists included.
  b.form.f.cboBaudRate = 2;
  b.form.f.txtGate = "1.1.1.1";
  b.form.f.NewParamBox = false;
  b.form.NewParamBoxClick();
  // ParsePacket has stored the module's choice, so closing returns to 15 and not to the -1 of a
  // form that has read nothing.
  EXPECT_EQ(f.cboBaudRate, 15);
  EXPECT_EQ(f.cboStopbits, 1);
  EXPECT_EQ(f.txtGate, "10.1.2.254");
  EXPECT_EQ(f.txtNewLocalPort, "2000");
}

TEST(Packet, ParseLeavesUnknownValuesAndWarnsOnChecksum) {
  Bench b;
  start(b);
  // These differ from what a fresh form holds, so values that survive the parse show that unknown
  // codes change nothing.
  b.form.f.cboBaudRate = 4;
  b.form.f.cboParity = 1;
  std::string p = jibtest::sample_reply();
  p[24] = char(0x96);                  // parity bits 01
  p[22] = 0x03, p[23] = char(0xE8);    // divisor 1000: no item
  p[127] = char(uint8_t(p[127]) + 1);  // wrong checksum
  b.form.ParsePacket(p, ParseMode::Full);
  EXPECT_EQ(b.form.f.cboParity, 1);
  EXPECT_EQ(b.form.f.cboBaudRate, 4);
  ASSERT_EQ(b.ui.messages.size(), 1u);
  EXPECT_EQ(b.ui.messages[0].text, "Контрольная сумма не сошлась!");
  EXPECT_EQ(b.form.f.txtLocalIP, "192.168.1.77");  // filled all the same

  // a packet of another length fills nothing
  Bench c;
  start(c);
  // The length is checked before anything is taken over, so even the address and the caption stay
  // as they were.
  c.form.ParsePacket(p.substr(0, 100), ParseMode::Full);
  EXPECT_EQ(c.form.f.txtLocalIP, kDefaultModuleIP);
  EXPECT_EQ(c.form.f.caption, kStartCaption);
}

// Bytes after the first 128 are ignored, but one byte too few is a failure. A missing file is
// different again: the dialog stays open for another choice.
TEST(ModuleFile, OpenReadsTheFirst128Bytes) {
  TempDir dir;
  const std::string packet = jibtest::sample_reply();
  ASSERT_TRUE(plat::write_file_atomic(dir.path / "m.xbc", packet + "trailing", 0600));
  ASSERT_TRUE(plat::write_file_atomic(dir.path / "short.xbc", packet.substr(0, 127), 0600));

  Bench b;
  start(b);
  EXPECT_EQ(b.form.OpenModuleFile(dir.path / "missing.xbc"), TMainForm::FileResult::KeepDialog);
  ASSERT_EQ(b.ui.messages.size(), 1u);
  EXPECT_EQ(b.ui.messages[0].text, "Файл не найден !");

  EXPECT_EQ(b.form.OpenModuleFile(dir.path / "short.xbc"), TMainForm::FileResult::Failed);
  EXPECT_EQ(b.form.f.txtLocalIP, kDefaultModuleIP);  // nothing taken from a short file
  EXPECT_EQ(b.ui.messages.size(), 2u);

  EXPECT_EQ(b.form.OpenModuleFile(dir.path / "m.xbc"), TMainForm::FileResult::Done);
  EXPECT_EQ(b.form.f.txtLocalIP, "192.168.1.77");
  // A packet opened from a file gets a caption of its own, without version and MAC.
  EXPECT_EQ(b.form.f.caption, "Xelbox : Открыто из файла...");
  EXPECT_EQ(b.ui.messages.size(), 2u);  // checksum fine: no warning
}

// The extension is added even to a name that already ends in it. The exception is a chosen file
// that exists under exactly that name: it is replaced as it is, with no extension added.
TEST(ModuleFile, SaveNamesAndReplacing) {
  TempDir dir;
  Bench b;
  start(b);
  b.form.f.cboBaudRate = 11;

  EXPECT_EQ(b.form.SaveModuleFile(dir.path / "conf.xbc"), TMainForm::FileResult::Done);
  EXPECT_TRUE(fs::exists(dir.path / "conf.xbc.xbc"));
  // Neither name existed, so there was nothing to ask about.
  EXPECT_TRUE(b.ui.questions.empty());

  // an existing file chosen: asked, and Cancel keeps the dialog and the file
  ASSERT_TRUE(plat::write_file_atomic(dir.path / "old", "old", 0644));
  b.ui.answer = false;
  EXPECT_EQ(b.form.SaveModuleFile(dir.path / "old"), TMainForm::FileResult::KeepDialog);
  EXPECT_EQ(read_all(dir.path / "old"), "old");
  ASSERT_EQ(b.ui.questions.size(), 1u);
  EXPECT_EQ(b.ui.questions[0].text, "Заменить имеющийся файл?");
  b.ui.answer = true;
  EXPECT_EQ(b.form.SaveModuleFile(dir.path / "old"), TMainForm::FileResult::Done);
  EXPECT_EQ(read_all(dir.path / "old").size(), kPacketSize);
  EXPECT_FALSE(fs::exists(dir.path / "old.xbc"));

  // "conf" chosen while only "conf.xbc" exists: the file written is conf.xbc, so the
  // question comes before it is replaced
  ASSERT_TRUE(plat::write_file_atomic(dir.path / "conf.xbc", "keep", 0644));
  // The question depends on the name finally written, not just on the name chosen.
  b.ui.answer = false;
  EXPECT_EQ(b.form.SaveModuleFile(dir.path / "conf"), TMainForm::FileResult::KeepDialog);
  EXPECT_EQ(read_all(dir.path / "conf.xbc"), "keep");
  EXPECT_FALSE(fs::exists(dir.path / "conf"));
}

// With no baud rate the packet cannot be built, so the save ends with one message and leaves no
// file behind.
TEST(ModuleFile, SaveWithoutBaudRateEndsInOrder) {
  TempDir dir;
  Bench b;
  start(b);
  EXPECT_EQ(b.form.SaveModuleFile(dir.path / "conf"), TMainForm::FileResult::Failed);
  EXPECT_FALSE(fs::exists(dir.path / "conf.xbc"));
  ASSERT_EQ(b.ui.messages.size(), 1u);
  EXPECT_NE(b.ui.messages[0].text.find("UART"), std::string::npos);
}
