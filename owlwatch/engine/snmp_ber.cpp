/*
 * Unpacks one trap datagram from the outside in: Decode opens the message, then its PDU, then the
 * binding list, each through a new Reader over the body of the element just read, so an inner
 * length cannot reach beyond its container. ReadBindings turns each pair into text through OidText
 * and ValueText. A decoding failure at any depth is thrown as Bad and becomes false and a reason
 * in SNMP_DECODE_TRAP. Nothing is kept between calls.
 */
#include "snmp_ber.h"

#include <stdexcept>

#include "text/cp1251.h"

namespace {

constexpr uint8_t kInteger = 0x02, kOctets = 0x04, kNull = 0x05, kOid = 0x06, kSequence = 0x30;
constexpr uint8_t kIpAddress = 0x40, kCounter32 = 0x41, kGauge32 = 0x42, kTimeTicks = 0x43, kOpaque = 0x44,
                  kCounter64 = 0x46;
constexpr uint8_t kTrapV1 = 0xA4, kInform = 0xA6, kTrapV2 = 0xA7;
constexpr int kMaxOidParts = 128;

// Its own type, so that the catch in SNMP_DECODE_TRAP takes decoding failures only; other
// exceptions, such as std::bad_alloc, pass through to the caller.
struct Bad : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A window over the input; every read is checked against its end.
class Reader {
 public:
  // Holds a view, not a copy: the datagram must outlive the Reader and every Tlv body taken from
  // it.
  explicit Reader(std::string_view s) : s_(s) {}
  bool done() const { return pos_ >= s_.size(); }

  // One element: tag and contents.
  struct Tlv {
    uint8_t tag;
    std::string_view body;
  };
  Tlv next() {
    if (pos_ >= s_.size()) throw Bad("element missing");
    const uint8_t tag = uint8_t(s_[pos_++]);
    if ((tag & 0x1F) == 0x1F) throw Bad("multi-byte tag");
    if (pos_ >= s_.size()) throw Bad("length missing");
    std::size_t len = uint8_t(s_[pos_++]);
    // Long form: the low seven bits give the number of length bytes, most significant first. 82 01
    // 00 has n = 2 and yields length 256.
    if (len & 0x80) {
      const std::size_t n = len & 0x7F;
      if (n == 0) throw Bad("indefinite length");
      if (n > 4) throw Bad("length too long");
      if (s_.size() - pos_ < n) throw Bad("length cut short");
      len = 0;
      for (std::size_t i = 0; i < n; ++i) len = (len << 8) | uint8_t(s_[pos_++]);
    }
    // Compared with the remainder, since pos_ + len could wrap where size_t has 32 bits; pos_
    // never exceeds the size, so the subtraction cannot go below zero.
    if (len > s_.size() - pos_) throw Bad("element longer than its container");
    Tlv t{tag, s_.substr(pos_, len)};
    pos_ += len;
    return t;
  }
  Tlv expect(uint8_t tag, const char* what) {
    Tlv t = next();
    if (t.tag != tag) throw Bad(std::string("not ") + what);
    return t;
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

// The first byte brings the sign and the others are shifted in behind it: FF 7F goes from -1 to
// -129, while 00 80 gives 128.
int64_t Signed(std::string_view b) {
  if (b.empty() || b.size() > 8) throw Bad("integer size");
  int64_t v = int8_t(b[0]);  // sign from the first byte
  for (std::size_t i = 1; i < b.size(); ++i) v = int64_t(uint64_t(v) << 8 | uint8_t(b[i]));
  return v;
}

uint64_t Unsigned(std::string_view b) {
  if (b.empty()) throw Bad("integer size");
  // A leading zero byte keeps a value with the top bit set positive.
  if (b.size() > 9 || (b.size() == 9 && b[0] != 0)) throw Bad("integer size");
  uint64_t v = 0;
  for (char c : b) v = (v << 8) | uint8_t(c);
  return v;
}

std::string OidText(std::string_view b) {
  if (b.empty()) throw Bad("empty OID");
  std::string out;
  uint64_t part = 0;
  int parts = 0, bytes = 0;
  bool first = true;
  for (std::size_t i = 0; i < b.size(); ++i) {
    const uint8_t c = uint8_t(b[i]);
    // Nine bytes of seven bits make 63 bits, so part cannot overflow its 64 bits.
    if (++bytes > 9) throw Bad("OID part too large");
    part = (part << 7) | (c & 0x7F);
    if (c & 0x80) {
      if (i + 1 == b.size()) throw Bad("OID cut short");
      continue;
    }
    if (++parts > kMaxOidParts) throw Bad("OID too long");
    if (first) {
      // The first encoded number holds two parts as 40 * x + y. Only x = 2 allows y above 39, so
      // everything from 80 up belongs to it: 43 becomes "1.3", 136 becomes "2.56".
      const uint64_t x = part < 40 ? 0 : part < 80 ? 1 : 2;
      out = std::to_string(x) + "." + std::to_string(part - 40 * x);
      first = false;
    } else {
      out += "." + std::to_string(part);
    }
    part = 0;
    bytes = 0;
  }
  return out;
}

// A malformed number or OID throws and so refuses the whole message, whereas an unknown tag merely
// gives an empty text; the binding's Type still tells that apart from an empty string.
std::string ValueText(const Reader::Tlv& v) {
  switch (v.tag) {
    case kInteger:
      return std::to_string(Signed(v.body));
    case kCounter32:
    case kGauge32:
    case kTimeTicks:
    case kCounter64:
      return std::to_string(Unsigned(v.body));
    case kOctets:
    case kOpaque:
      return plat::cp1251_to_utf8(v.body);
    case kOid:
      return OidText(v.body);
    case kIpAddress: {
      std::string s;
      for (std::size_t i = 0; i < v.body.size(); ++i) {
        if (i) s += ".";
        s += std::to_string(uint8_t(v.body[i]));
      }
      return s;
    }
    default:  // NULL, noSuchObject, noSuchInstance, endOfMibView, anything else
      return {};
  }
}

void ReadBindings(Reader& list, std::vector<TSnmpVarBind>& out) {
  while (!list.done()) {
    // The two bindings made from a v1 header are already in out and count towards the limit, which
    // leaves 510 for the message's own.
    if (out.size() >= SNMP_MAX_VARBINDS) throw Bad("too many bindings");
    Reader vb(list.expect(kSequence, "a binding").body);
    TSnmpVarBind b;
    b.Name = OidText(vb.expect(kOid, "a binding name").body);
    const Reader::Tlv v = vb.next();
    b.Type = v.tag;
    b.Value = ValueText(v);
    if (!vb.done()) throw Bad("binding with extra elements");
    out.push_back(std::move(b));
  }
}

void Decode(std::string_view bytes, TSnmpTrap& trap) {
  Reader top(bytes);
  Reader msg(top.expect(kSequence, "a message").body);
  const int64_t version = Signed(msg.expect(kInteger, "a version").body);
  if (version != 0 && version != 1) throw Bad("version " + std::to_string(version));
  trap.Version = int(version);
  trap.Community = std::string(msg.expect(kOctets, "a community").body);
  // Taken with next() because the allowed tag depends on the version; it is checked in the
  // branches below.
  const Reader::Tlv pdu = msg.next();
  trap.PduType = pdu.tag;
  Reader p(pdu.body);
  trap.VarBinds.clear();
  if (version == 0) {
    if (pdu.tag != kTrapV1) throw Bad("not a trap");
    const std::string enterprise = OidText(p.expect(kOid, "an enterprise").body);
    // Read only to step over it: the header fields have a fixed order, and the generic code
    // follows.
    p.expect(kIpAddress, "an agent address");
    const int64_t generic = Signed(p.expect(kInteger, "a generic code").body);
    const int64_t specific = Signed(p.expect(kInteger, "a specific code").body);
    const uint64_t stamp = Unsigned(p.expect(kTimeTicks, "a time stamp").body);
    trap.VarBinds.push_back({"1.3.6.1.2.1.1.3.0", std::to_string(stamp), kTimeTicks});
    // Generic code 6 means enterprise-specific: enterprise 1.3.6.1.4.1.9 with specific code 5
    // gives "1.3.6.1.4.1.9.0.5". The standard traps are numbered from 0 in v1 but from 1 in v2c,
    // so linkUp, 3, ends in ".5.4".
    const std::string kind = generic == 6 ? enterprise + ".0." + std::to_string(specific)
                                          : "1.3.6.1.6.3.1.1.5." + std::to_string(generic + 1);
    trap.VarBinds.push_back({"1.3.6.1.6.3.1.1.4.1.0", kind, kOid});
  } else {
    if (pdu.tag != kTrapV2 && pdu.tag != kInform) throw Bad("not a trap");
    p.expect(kInteger, "a request id");
    p.expect(kInteger, "an error status");
    p.expect(kInteger, "an error index");
  }
  Reader list(p.expect(kSequence, "a binding list").body);
  ReadBindings(list, trap.VarBinds);
}

}  // namespace

bool SNMP_DECODE_TRAP(std::string_view bytes, TSnmpTrap& trap, std::string* why) {
  try {
    Decode(bytes, trap);
    return true;
  } catch (const Bad& e) {
    // Drops the bindings collected before the failure, so no partial list gets out. Version,
    // Community and PduType are not reset and may hold values from this message or from before the
    // call.
    trap.VarBinds.clear();
    if (why) *why = e.what();
    return false;
  }
}
