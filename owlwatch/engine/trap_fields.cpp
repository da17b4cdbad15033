/*
 * Turns a trap's variable bindings into checked fields and its priority text into a number.
 * TRAP_FIELDS first collects the values in one pass and only then checks them, so the order of the
 * bindings does not matter; the first check that fails sets Err and ends the chain.
 */
#include "trap_fields.h"

#include <climits>

#include "mib_dict.h"

const char* const TRAP_OID_TIME = "1.3.6.1.2.1.1.3.0";
const char* const TRAP_OID_TYPE = "1.3.6.1.6.3.1.1.4.1.0";
const char* const TRAP_OID_ALARM = "1.3.6.1.4.1.47318.9999.1";
const char* const TRAP_OID_PRIO = "1.3.6.1.4.1.47318.9999.5";
const char* const TRAP_ENTERPRISE = "1.3.6.1.4.1.47318.9999";

namespace {

// The dot after the prefix stays in rest: "1.3.6.1.4.1.47318.9999.4.3" gives ".4.3". On false,
// rest is left as it was.
bool StripPrefix(const std::string& text, std::string& rest) {
  const std::string_view prefix(TRAP_ENTERPRISE);
  if (text.compare(0, prefix.size(), prefix) != 0) return false;
  rest = text.substr(prefix.size());
  return true;
}

}  // namespace

TTrapFields TRAP_FIELDS(const std::vector<TSnmpVarBind>& binds) {
  TTrapFields f;
  std::string oid, type;
  for (const TSnmpVarBind& b : binds) {
    f.Lines.push_back(b.Name + " = " + b.Value);
    if (b.Name == TRAP_OID_TIME) {
      f.Time = b.Value;
      f.HasTime = true;
    } else if (b.Name == TRAP_OID_TYPE) {
      type = b.Value;
      f.HasType = true;
    } else if (b.Name == TRAP_OID_ALARM) {
      oid = b.Value;
      f.HasOid = true;
    } else if (b.Name == TRAP_OID_PRIO) {
      f.Prio = b.Value;
    } else {
      f.Lines.push_back("Unknown OID type");
    }
  }
  if (!f.HasOid || !f.HasTime) {
    f.Err = TRAP_ERR_MISSING;
  } else if (!StripPrefix(oid, f.Oid)) {
    f.Err = TRAP_ERR_OID_PREFIX;
  } else if (!StripPrefix(type, f.Type)) {
    // A missing type binding ends here too: type is then empty and cannot begin with the prefix.
    f.Err = TRAP_ERR_TYPE_PREFIX;
  } else if (!OID_FIND_SLOT(f.Oid, f.Slot)) {
    f.Err = TRAP_ERR_SLOT;
  } else {
    f.Err = TRAP_OK;
  }
  return f;
}

int TRAP_PRIO_VALUE(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool neg = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) neg = text[i++] == '-';
  if (i >= text.size()) return 0;
  long long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    v = v * 10 + (text[i] - '0');
    // Stopping past 2147483648 keeps v from overflowing however many digits follow, yet lets
    // "-2147483648" through; without the minus sign that number is refused below.
    if (v > INT_MAX + 1LL) return 0;
  }
  if (neg) v = -v;
  if (v > INT_MAX || v < INT_MIN) return 0;
  return int(v);
}
