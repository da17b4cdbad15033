// The module configuration protocol on the byte level: request and reply kinds, the
// checksum, the 8-byte requests, the UART divisor and format byte, and small texts that
// the 128-byte module configuration packet carries.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "convert.h"

namespace jib {

constexpr std::size_t kPacketSize = 128;  // module configuration packet and file
constexpr std::size_t kRequestSize = 8;   // read and write-open requests
constexpr std::size_t kPasswordSize = 6;

// First byte of a datagram.
constexpr uint8_t kKindWriteOpen = 0x00;  // request: open a write, answered by a ticket
constexpr uint8_t kKindRead = 0x01;       // request: read the configuration
constexpr uint8_t kKindPacket = 0x02;     // configuration packet sent or stored
constexpr uint8_t kKindTicket = 0x80;     // reply: write-open accepted, bytes 1-2 the ticket
constexpr uint8_t kKindConfig = 0x81;     // reply: the module's 128-byte configuration
constexpr uint8_t kKindWritten = 0x82;    // reply: packet written, bytes 1-2 its ticket

constexpr uint16_t kFileTicket = 0x0002;  // ticket of a module configuration file
constexpr uint16_t kFixedWord26 = 12345;  // bytes 26-27 of every packet
constexpr uint16_t kFixedWord108 = 6876;  // bytes 108-109 of every packet

// Offsets inside the packet.
namespace off {
constexpr std::size_t kKind = 0, kTicket = 1, kPassword = 3, kNewPassword = 9, kIP = 16, kOptions = 20,
                      kAccessEnable = 21, kDivisor = 22, kUartFormat = 24, kDelay = 25, kFixed26 = 26,
                      kDataPort = 28, kMAC = 30, kAccessList = 36, kGateway = 100, kMask = 104, kFixed108 = 108,
                      kVersion = 126, kChecksum = 127;
}  // namespace off

// Bits of the option byte (20).
constexpr int kBitAccessList = 0, kBitVLAN = 1, kBitPrior = 2, kBitProtuh = 3, kBitPortAnswer = 4;

// Sum of the bytes modulo 256.
uint8_t Checksum(std::string_view bytes);
// Longer than 1 byte and the last byte is the sum of all bytes before it.
bool SumIsValid(std::string_view datagram);
// Appends the checksum of bytes to bytes.
void AppendChecksum(Bytes& bytes);

// The password as it goes into a request or packet: its Windows-1251 bytes, cut to 6 and
// padded with 0x00.
Bytes PasswordBytes(std::string_view utf8);
// An 8-byte request of the given kind (read or write-open) carrying the password.
Bytes MakeRequest(uint8_t kind, std::string_view password_utf8);

uint16_t GetWord(std::string_view bytes, std::size_t at);  // high byte first
void PutWord(Bytes& bytes, std::size_t at, uint16_t value);

// Baud rate items of the UART list, in order.
constexpr int kBaudCount = 18;
extern const std::array<const char*, kBaudCount> kBaudItems;
extern const std::array<const char*, 3> kParityItems;    // "none", "even", "odd"
extern const std::array<const char*, 2> kStopBitsItems;  // "1", "2"

// The number at the start of an item text ("9600 (KT71)" -> 9600); 0 when none.
int BaudOfItem(std::string_view item);
// 11059200 / (16 x baud) - 1; -1 for a baud rate of 0 or less.
int BaudDivisor(int baud);
// The item whose rate equals 11059200 / (16 x (divisor + 1)); -1 when none.
int BaudIndexFromDivisor(int divisor);

// UART format byte: bit 7 set, parity in bits 5-4 (00 none, 10 even, 11 odd), bit 3 for
// two stop bits, bits 2 and 1 set.
uint8_t UartFormatByte(int parity_index, int stop_index);
// Parity list index from bits 5-4 of the format byte; -1 for 01 (leave the list alone).
int ParityIndexFromFormat(uint8_t format);
int StopIndexFromFormat(uint8_t format);

// Firmware version as text: decimal digits, with a leading "0" for 9 or less.
std::string VersionText(uint8_t version);

// The three MAC pairs after "02-4E-B7-" increased by one as a 24-bit number (FF-FF-FF
// wraps to 00-00-00); the argument and result are "XX-XX-XX" texts.
std::string IncrementMAC(std::string_view mac_tail);

// Fixed first three bytes of a module's MAC address.
constexpr const char* kMACPrefix = "02-4E-B7-";

}  // namespace jib
