/*
 * Builds and checks module datagrams and converts the values they carry. MakeRequest joins the
 * kind, the password bytes and the checksum, and SumIsValid tests the same kind of sum on a whole
 * datagram. The word, UART, version and MAC functions turn single values into bytes, list indexes
 * or text and back. Apart from the constant item arrays no state is kept.
 */
#include "packet.h"

#include "text/cp1251.h"

namespace jib {

const std::array<const char*, kBaudCount> kBaudItems = {
    "75",   "110",  "134",  "150",         "300",   "600",   "1200",  "1800",   "2400",
    "4800", "7200", "9600 (KT71)", "14400", "19200", "38400", "57600", "115200 (FW, UPS)", "230400"};
const std::array<const char*, 3> kParityItems = {"none", "even", "odd"};
const std::array<const char*, 2> kStopBitsItems = {"1", "2"};

uint8_t Checksum(std::string_view bytes) {
  unsigned sum = 0;
  for (char c : bytes) sum += uint8_t(c);
  return uint8_t(sum & 0xFF);
}

bool SumIsValid(std::string_view datagram) {
  if (datagram.size() <= 1) return false;
  // The cast matters where char is signed: a stored sum of 0x80 or more would otherwise compare as
  // a negative number.
  return Checksum(datagram.substr(0, datagram.size() - 1)) == uint8_t(datagram.back());
}

void AppendChecksum(Bytes& bytes) { bytes += char(Checksum(bytes)); }

Bytes PasswordBytes(std::string_view utf8) {
  // Converts before cutting, so the limit of 6 counts Windows-1251 bytes, one per Cyrillic letter,
  // and not UTF-8 bytes.
  Bytes b = plat::utf8_to_cp1251(utf8);
  b.resize(kPasswordSize, '\0');
  return b;
}

Bytes MakeRequest(uint8_t kind, std::string_view password_utf8) {
  Bytes r;
  r += char(kind);
  r += PasswordBytes(password_utf8);
  AppendChecksum(r);
  return r;
}

uint16_t GetWord(std::string_view bytes, std::size_t at) {
  if (at + 1 >= bytes.size()) return 0;
  return uint16_t((uint8_t(bytes[at]) << 8) | uint8_t(bytes[at + 1]));
}

void PutWord(Bytes& bytes, std::size_t at, uint16_t value) {
  if (bytes.size() < at + 2) bytes.resize(at + 2, '\0');
  bytes[at] = char(value >> 8);
  bytes[at + 1] = char(value & 0xFF);
}

int BaudOfItem(std::string_view item) {
  long v = 0;
  std::size_t i = 0;
  // The bound on v ends the loop after nine significant digits, so the result fits an int.
  for (; i < item.size() && item[i] >= '0' && item[i] <= '9' && v < 100000000; ++i) v = v * 10 + (item[i] - '0');
  return int(v);
}

int BaudDivisor(int baud) {
  if (baud <= 0) return -1;
  // Integer division drops the remainder: 9600 gives 72 - 1 = 71, and BaudIndexFromDivisor turns
  // 71 back into 9600. Rates above 691200 also give -1.
  return int(11059200L / (16L * baud) - 1);
}

int BaudIndexFromDivisor(int divisor) {
  if (divisor < 0) return -1;
  const long baud = 11059200L / (16L * (long(divisor) + 1));
  for (int i = 0; i < kBaudCount; ++i)
    if (BaudOfItem(kBaudItems[std::size_t(i)]) == baud) return i;
  return -1;
}

uint8_t UartFormatByte(int parity_index, int stop_index) {
  uint8_t b = 0x86;  // bit 7, bits 2 and 1
  // Even parity with two stop bits gives 0x86 | 0x20 | 0x08 = 0xAE.
  if (parity_index == 1) b |= 0x20;
  if (parity_index == 2) b |= 0x30;
  if (stop_index == 1) b |= 0x08;
  return b;
}

int ParityIndexFromFormat(uint8_t format) {
  switch ((format >> 4) & 0x03) {
    case 0: return 0;
    case 2: return 1;
    case 3: return 2;
    default: return -1;
  }
}

int StopIndexFromFormat(uint8_t format) { return (format & 0x08) ? 1 : 0; }

std::string VersionText(uint8_t version) {
  std::string t = std::to_string(unsigned(version));
  if (version <= 9) t = "0" + t;
  return t;
}

std::string IncrementMAC(std::string_view mac_tail) {
  Bytes b = MACToBytes(std::string(kMACPrefix) + std::string(mac_tail));
  uint32_t n = (uint32_t(uint8_t(b[3])) << 16) | (uint32_t(uint8_t(b[4])) << 8) | uint8_t(b[5]);
  // The mask drops a carry out of the 24 bits, so the prefix stays as it is: 00-00-FF becomes
  // 00-01-00.
  n = (n + 1) & 0xFFFFFF;
  b[3] = char(n >> 16);
  b[4] = char((n >> 8) & 0xFF);
  b[5] = char(n & 0xFF);
  const std::string text = BytesToMAC(b);
  return text.substr(text.size() - 8);
}

}  // namespace jib
